/*
 * Lays out --text as strokes in a picture whose longer side is `side` pixels. Lines are split on
 * newlines or a typed backslash-n, split again into characters, and measured; every line is scaled
 * by one factor and centred. Characters the font lacks are gathered once each into `missing` and
 * drawn as "?" when the font has it.
 */
#include "text/text_layout.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quorvel::audio {

namespace {

// There is always at least one line; "ab\ncd", with a typed backslash and n, gives "ab" and "cd",
// and a trailing newline gives an empty last line.
std::vector<std::string> linesOf(std::string_view text) {
    std::vector<std::string> lines(1);
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' || (text[i] == '\\' && i + 1 < text.size() && text[i + 1] == 'n')) {
            // Steps over the n of the two-character escape.
            if (text[i] == '\\') ++i;
            lines.emplace_back();
        } else if (text[i] != '\r') {
            lines.back() += text[i];
        }
    }
    return lines;
}

// The line's characters, each one byte or, beyond ASCII, the bytes of one
// UTF-8 sequence.
std::vector<std::string> charactersOf(const std::string& line) {
    std::vector<std::string> characters;
    for (const char byte : line) {
        const bool continuation = (static_cast<unsigned char>(byte) & 0xC0) == 0x80;
        // A continuation byte joins only a character that began with a lead byte of 0xC0 or above;
        // a stray one stands alone. "é" (C3 A9) is one character of two bytes.
        if (continuation && !characters.empty() && static_cast<unsigned char>(characters.back()[0]) >= 0xC0) {
            characters.back() += byte;
        } else {
            characters.emplace_back(1, byte);
        }
    }
    return characters;
}

// A character's glyph: its own, a "?" in its place, or none.
const Glyph* glyphFor(const std::string& character, const StrokeFont& font, std::string& missing) {
    const auto code = static_cast<unsigned char>(character[0]);
    // Only single bytes can have a glyph, so every multi-byte character falls to "?".
    if (character.size() == 1 && code < font.glyphs.size() && font.glyphs[code]) return &*font.glyphs[code];
    if (missing.find(character) == std::string::npos) missing += character;
    // With no "?" either, the character is skipped and takes no width.
    return font.glyphs['?'] ? &*font.glyphs['?'] : nullptr;
}

double widthOf(const std::string& line, const StrokeFont& font, std::string& missing) {
    double width = 0;
    for (const std::string& character : charactersOf(line)) {
        if (const Glyph* glyph = glyphFor(character, font, missing)) width += glyph->advance;
    }
    return width;
}

}  // namespace

TextDrawing layOutText(std::string_view text, const StrokeFont& font, int side) {
    TextDrawing laid;
    const std::vector<std::string> lines = linesOf(text);
    std::vector<double> widths;
    double widest = 0;
    for (const std::string& line : lines) {
        widths.push_back(widthOf(line, font, laid.missing));
        widest = std::max(widest, widths.back());
    }
    const double tall = font.lineHeight * static_cast<double>(lines.size());
    const double longer = std::max(widest, tall);
    if (!(longer > 0)) return laid;
    // For example, a widest line of 200 units and two lines of 50 units each, with side 400, give
    // a scale of 2 and a 400 by 200 picture.
    const double scale = side / longer;
    // At least one pixel each way, even when the text is very thin or `side` is small.
    laid.width = std::max(1, static_cast<int>(std::lround(widest * scale)));
    laid.height = std::max(1, static_cast<int>(std::lround(tall * scale)));
    // Pixel (i, j) stands at (i, j) and the picture's box spans -0.5 to
    // width - 0.5: the text's box is centred in it.
    const double left = (laid.width - widest * scale) / 2 - 0.5;
    // Splits between top and bottom whatever the rounding of height left over.
    const double top = (laid.height - tall * scale) / 2 - 0.5;
    // Missing characters were already gathered while measuring; this pass would only add them
    // again.
    std::string ignored;
    for (std::size_t row = 0; row < lines.size(); ++row) {
        // Each line is centred within the widest.
        double x = left + (widest - widths[row]) / 2 * scale;
        // The font's y grows upward while the picture's rows grow downward, so a point at
        // `highest` lands at the top of its row.
        const double baseline = top + (font.highest + font.lineHeight * static_cast<double>(row)) * scale;
        for (const std::string& character : charactersOf(lines[row])) {
            const Glyph* glyph = glyphFor(character, font, ignored);
            if (glyph == nullptr) continue;
            for (const std::vector<Place>& fontStroke : glyph->strokes) {
                Stroke stroke;
                for (const Place point : fontStroke) stroke.places.push_back({x + point.x * scale, baseline - point.y * scale});
                laid.strokes.push_back(std::move(stroke));
            }
            // Moves right by the glyph's advance, the same amount widthOf added for it.
            x += glyph->advance * scale;
        }
    }
    return laid;
}

}  // namespace quorvel::audio
