/*
 * Lists, checks and loads the Hershey stroke fonts named by the .jhf files in
 * QUORVEL_HERSHEY_FONT_DIR, turning libhersheyfont's glyph paths into StrokeFont glyphs of point
 * strokes. The font's vertical extent is gathered over every glyph, giving the lineHeight and
 * highest values that layOutText uses to place its rows. Without QUORVEL_HAVE_HERSHEY the listing
 * is empty and loading always throws FontFailure.
 */
#include "stroke_font.h"

#include <algorithm>
#include <filesystem>
#include <limits>
#include <memory>
#include <system_error>

#ifdef QUORVEL_HAVE_HERSHEY
// A C library whose header does not say so.
extern "C" {
#include <hersheyfont.h>
}
#endif

namespace quorvel::audio {

namespace {

#ifdef QUORVEL_HAVE_HERSHEY
// Deleter for the unique_ptr below, so the library's font is freed on every way out, a thrown
// FontFailure included.
struct FreeFont {
    void operator()(hershey_font* font) const { hershey_font_free(font); }
};

constexpr const char* fontExtension = ".jhf";
#endif

// Joins names with ", ": {"futural", "rowmans"} gives "futural, rowmans", and an empty list gives
// "".
std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
    return text;
}

}  // namespace

bool hasStrokeFonts() {
#ifdef QUORVEL_HAVE_HERSHEY
    return true;
#else
    return false;
#endif
}

std::vector<std::string> strokeFontNames() {
    std::vector<std::string> names;
#ifdef QUORVEL_HAVE_HERSHEY
    std::error_code error;
    // With the error_code overload, a missing or unreadable folder gives no names instead of
    // throwing; loadStrokeFont then reports that there are no fonts.
    for (const auto& entry : std::filesystem::directory_iterator(QUORVEL_HERSHEY_FONT_DIR, error)) {
        // The stem, without ".jhf", is the name --font takes and the name hershey_font_load is
        // given.
        if (entry.path().extension() == fontExtension) names.push_back(entry.path().stem().string());
    }
    std::sort(names.begin(), names.end());
#endif
    return names;
}

StrokeFont loadStrokeFont(const std::string& name) {
#ifdef QUORVEL_HAVE_HERSHEY
    const std::vector<std::string> names = strokeFontNames();
    // Only the installed fonts, by name: never a path.
    if (std::find(names.begin(), names.end(), name) == names.end()) {
        if (names.empty()) {
            throw FontFailure{std::string("no fonts in ") + QUORVEL_HERSHEY_FONT_DIR +
                                 "; install hershey-fonts-data"};
        }
        throw FontFailure{"there is no font \"" + name + "\"; give --font one of " + listed(names)};
    }
    const std::unique_ptr<hershey_font, FreeFont> loaded(hershey_font_load(name.c_str()));
    if (!loaded) {
        throw FontFailure{"cannot read the font \"" + name + "\" in " + QUORVEL_HERSHEY_FONT_DIR +
                             "; reinstall hershey-fonts-data, or give another --font"};
    }
    StrokeFont font;
    double lowest = std::numeric_limits<double>::infinity();
    double highest = -std::numeric_limits<double>::infinity();
    // Codes below the space are never filled, and the loop stops one short of the last slot of
    // font.glyphs.
    for (unsigned code = ' '; code < font.glyphs.size() - 1; ++code) {
        const hershey_glyph* glyph = hershey_font_glyph(loaded.get(), static_cast<unsigned char>(code));
        // A glyph that is absent or has no width is left empty, so layOutText draws "?" in its
        // place.
        if (glyph == nullptr || glyph->width == 0) continue;
        Glyph made;
        made.advance = glyph->width;
        for (const hershey_path* path = glyph->paths; path != nullptr; path = path->next) {
            std::vector<Place> stroke;
            for (unsigned short i = 0; i < path->nverts; ++i) {
                const Place point{static_cast<double>(path->verts[i].x), static_cast<double>(path->verts[i].y)};
                // The extremes are taken over every point of every glyph, so the line height spans
                // the font's highest and lowest points.
                lowest = std::min(lowest, point.y);
                highest = std::max(highest, point.y);
                stroke.push_back(point);
            }
            if (!stroke.empty()) made.strokes.push_back(std::move(stroke));
        }
        font.glyphs[code] = std::move(made);
    }
    // The negated test also catches the infinities left when no glyph had a point, as well as a
    // font whose points all share one height.
    if (!(highest > lowest)) {
        throw FontFailure{"the font \"" + name + "\" has no letters to draw; give another --font"};
    }
    font.highest = highest;
    font.lineHeight = highest - lowest;
    return font;
#else
    (void)name;
    throw FontFailure{"this quorvel-audio was built without libhersheyfont, which --text draws with; install "
                         "libhersheyfont-dev and hershey-fonts-data and build again"};
#endif
}

}  // namespace quorvel::audio
