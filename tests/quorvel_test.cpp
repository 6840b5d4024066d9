// The quorvel converter, mostly through the built executable: its console
// streams, exit status and output file; the trace encoding also directly.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "hostile.h"
#include "test_support.h"
#include "tool_runner.h"
#include "trace.h"

namespace {

namespace fs = std::filesystem;
using namespace quorvel::testing;
using quorvel::rasterHeight;
using quorvel::rasterWidth;
using vellumar::BMP;
using vellumar::Pixel;

constexpr std::uintmax_t rasterFileSize = 2359350;

const std::string usageText =
    "quorvel 1.0 Copyright (C) the quorvel authors\n"
    "https://quorvel.example.org/\n"
    "\n"
    "Using Vellumar Version 1.06\n"
    "Copyright (C) the Vellumar authors\n"
    "https://vellumar.example.org/\n"
    "\n"
    "Usage: quorvel input output \n"
    "    input  = 256*256  'monochrome' bitmap file \n"
    "    output = 1024*768  24bit color bitmap file \n"
    "\n";

const std::string couldNotRead = "Nothing to trace: the input could not be read; no output written.";
const std::string noDarkPixels = "Nothing to trace: the input has no dark pixels (red value 0); no output written.";
// How the line that gives the command begins: quorvel-prepare's where it
// is built, ImageMagick's otherwise; the command itself may be refined.
#ifdef QUORVEL_NAMES_PREPARE
const std::string recipeLead =
    "Make a 256 x 256 input from any picture with quorvel-prepare (cmake --build build --target quorvel-prepare): "
    "quorvel-prepare ";
// The line of a picture without dots, which may have faint strokes.
const std::string lightStrokesLead =
    "Make a 256 x 256 input from any picture with quorvel-prepare (cmake --build build --target quorvel-prepare), "
    "which sets the threshold by the picture's own greys, so that light strokes come out black: quorvel-prepare ";
// The changes each command makes, as they stand in the line.
const std::string negateChange = " --negate ";
const std::string localChange = "quorvel-prepare measures each pixel against the light around it: ";
const std::string plainCommand = " quorvel-prepare picture.png input.bmp ";
const std::string lightChange = "light strokes come out black: quorvel-prepare picture.png";
#else
const std::string recipeLead = "Make a 256 x 256 input from any picture with ImageMagick: convert ";
const std::string lightStrokesLead =
    "Make a 256 x 256 input from any picture with ImageMagick, with the threshold raised to 85% for light strokes: "
    "convert ";
const std::string negateChange = " -negate ";
const std::string localChange = " -lat 15x15-10% ";
const std::string plainCommand = " -threshold 50% ";
const std::string lightChange = " -threshold 85% ";
#endif
const std::string sameFileRefused =
    "The output is the same file as the input, which is never overwritten; no output written.";

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The line that gives the input's size: the sentence, then the recipe.
void expectSizeLine(const std::string& line, const std::string& sentence) {
    EXPECT_TRUE(line.starts_with(sentence + " " + recipeLead)) << line;
    EXPECT_TRUE(line.ends_with(".")) << line;
}

// "0\n1\n...(height - 1)\n": the row numbers of a conversion.
std::string rowNumbers(int height) {
    std::string lines;
    for (int y = 0; y < height; ++y) lines += std::to_string(y) + "\n";
    return lines;
}

using DarkTest = std::function<bool(int x, int y)>;

// A white 1-bit picture with the pixels that isDark picks black, written by the library.
void writeInput(const fs::path& path, int width, int height, const DarkTest& isDark) {
    BMP picture;
    ASSERT_TRUE(picture.resize(width, height));
    ASSERT_TRUE(picture.changeBitDepth(1));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (isDark(x, y)) picture.pixelAt(x, y) = Pixel{0, 0, 0, 0};
        }
    }
    ASSERT_TRUE(picture.save(path.c_str()));
}

using Painter = std::function<Pixel(int x, int y)>;

// A 24-bit picture painted pixel by pixel, written by the library.
void writeColorInput(const fs::path& path, int width, int height, const Painter& paint) {
    BMP picture;
    ASSERT_TRUE(picture.resize(width, height));
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) picture.pixelAt(x, y) = paint(x, y);
    }
    ASSERT_TRUE(picture.save(path.c_str()));
}

struct Rgb {
    int red;
    int green;
    int blue;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

std::ostream& operator<<(std::ostream& out, const Rgb& rgb) {
    return out << "(red " << rgb.red << ", green " << rgb.green << ", blue " << rgb.blue << ")";
}

// The output file as bytes, read without the library: 54 header bytes, then
// rows of 3072 bytes, bottom row first, each pixel blue, green, red.
class Raster {
public:
    explicit Raster(const fs::path& path) : bytes(readFileBytes(path)) {}

    bool isTraceRaster() const {
        return bytes.size() == rasterFileSize && bytes[0] == 'B' && bytes[1] == 'M' && le32(bytes, 10) == 54 &&
               le32(bytes, 18) == rasterWidth && le32(bytes, 22) == rasterHeight && le16(bytes, 28) == 24;
    }

    Rgb at(int x, int y) const {
        const std::size_t offset = 54 + static_cast<std::size_t>(rasterHeight - 1 - y) * 3072 + 3 * x;
        return Rgb{bytes[offset + 2], bytes[offset + 1], bytes[offset]};
    }

private:
    Bytes bytes;
};

// The input position previewed at an output position along one axis, if any.
std::optional<int> previewedInput(int outputPosition, int offset, int inputSize) {
    const int relative = outputPosition - offset;
    if (relative < 0 || relative >= inputSize) return std::nullopt;
    return relative;
}

// Checks every pixel of the raster: pixel n shows dot (n / 8) mod count in red
// and green, and blue is the preview of the input placed at (384, 256), cut at
// the raster's edges.
void expectTrace(const Raster& raster, const std::vector<quorvel::Dot>& dots, int inputWidth, int inputHeight,
                 const DarkTest& isDark) {
    ASSERT_TRUE(raster.isTraceRaster());
    const auto count = static_cast<std::int64_t>(dots.size());
    for (int y = 0; y < rasterHeight; ++y) {
        const std::optional<int> inputY = previewedInput(y, 256, inputHeight);
        for (int x = 0; x < rasterWidth; ++x) {
            const std::int64_t n = std::int64_t{y} * rasterWidth + x;
            const quorvel::Dot& dot = dots[static_cast<std::size_t>(n / 8 % count)];
            const std::optional<int> inputX = previewedInput(x, 384, inputWidth);
            const bool preview = inputX && inputY && isDark(*inputX, *inputY);
            const Rgb expected{dot.x & 0xFF, 255 - (dot.y & 0xFF), preview ? 255 : 0};
            if (raster.at(x, y) != expected) {
                ADD_FAILURE() << "output pixel (" << x << ", " << y << ") is " << raster.at(x, y) << ", expected "
                              << expected;
                return;
            }
        }
    }
}

std::vector<quorvel::Dot> darkPixelsInScanOrder(int width, int height, const DarkTest& isDark, std::size_t limit) {
    std::vector<quorvel::Dot> dots;
    for (int y = 0; y < height && dots.size() < limit; ++y) {
        for (int x = 0; x < width && dots.size() < limit; ++x) {
            if (isDark(x, y)) dots.push_back({x, y});
        }
    }
    return dots;
}

class QuorvelRun : public ::testing::Test {
protected:
    RunResult quorvel(const std::vector<std::string>& arguments, Streams streams = Streams::Separate) {
        return runTool(QUORVEL_EXE, arguments, dir.path(), streams);
    }

    // Converts a picture that must go through cleanly, and checks the console
    // streams up to the dot line and every output pixel. What standard output
    // holds after the dot line must be expectedTail, or is left to the caller
    // when that is nullopt.
    struct Conversion {
        Raster raster;
        std::string tail;
    };
    Conversion convertCleanly(int width, int height, const DarkTest& isDark,
                              const std::optional<std::string>& expectedTail = "") {
        const fs::path input = dir / "in.bmp";
        const fs::path output = dir / "out.bmp";
        writeInput(input, width, height, isDark);
        const std::vector<quorvel::Dot> dots = darkPixelsInScanOrder(width, height, isDark, 65536);
        const RunResult result = quorvel({input, output});
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.err, std::to_string(height) + "\n");
        const std::string upToDotLine = rowNumbers(height) + "dot = " + std::to_string(dots.size()) + "\n";
        EXPECT_TRUE(result.out.starts_with(upToDotLine)) << "standard output begins:\n"
                                                          << result.out.substr(0, 2000);
        Conversion conversion{Raster(output), result.out.substr(std::min(upToDotLine.size(), result.out.size()))};
        if (expectedTail) {
            EXPECT_EQ(conversion.tail, *expectedTail);
        }
        expectTrace(conversion.raster, dots, width, height, isDark);
        return conversion;
    }

    const ScratchDir dir;
};

bool isAnyOf(int x, int y, std::initializer_list<quorvel::Dot> dots) {
    for (const quorvel::Dot& dot : dots) {
        if (dot.x == x && dot.y == y) return true;
    }
    return false;
}

TEST_F(QuorvelRun, WrongArgumentCountPrintsUsageAndTouchesNoFile) {
    const fs::path input = dir / "in.bmp";
    writeInput(input, 256, 256, [](int x, int y) { return x == y; });
    const std::string inputBytes = readFileText(input);
    const fs::path output = dir / "out.bmp";
    const fs::path third = dir / "third.bmp";

    const std::vector<std::vector<std::string>> commandLines = {{}, {input}, {input, output, third}};
    for (const auto& arguments : commandLines) {
        SCOPED_TRACE(std::to_string(arguments.size()) + " arguments");
        const RunResult result = quorvel(arguments);
        EXPECT_EQ(result.out, usageText);
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(result.status, 255);
        EXPECT_EQ(readFileText(input), inputBytes);
        EXPECT_FALSE(fs::exists(output));
        EXPECT_FALSE(fs::exists(third));
    }
}

// 256 x 256 inputs whose every output pixel is checked against the dot list,
// and a few pixels worked out by hand.
TEST_F(QuorvelRun, DarkPixelsGiveTheWorkedRaster) {
    struct Expected {
        int x, y;
        Rgb rgb;
    };
    struct Case {
        const char* name;
        DarkTest isDark;
        std::vector<Expected> pixels;
        std::optional<std::string> tail = "";  // what follows the dot line, when it is checked here
    };
    const Case cases[] = {
        {"three dots",
         [](int x, int y) { return isAnyOf(x, y, {{10, 20}, {200, 5}, {255, 255}}); },
         {
             {0, 0, {200, 250, 0}},       {7, 0, {200, 250, 0}},       {8, 0, {10, 235, 0}},
             {15, 0, {10, 235, 0}},       {16, 0, {255, 0, 0}},        {23, 0, {255, 0, 0}},
             {24, 0, {200, 250, 0}},      {31, 0, {200, 250, 0}},      {1016, 0, {10, 235, 0}},
             {1023, 0, {10, 235, 0}},     {0, 1, {255, 0, 0}},         {7, 1, {255, 0, 0}},
             {384, 256, {255, 0, 0}},     {584, 261, {10, 235, 255}},  {394, 276, {10, 235, 255}},
             {639, 511, {200, 250, 255}}, {1023, 767, {255, 0, 0}},
         }},
        {"one dot fills the whole raster",
         [](int x, int y) { return x == 10 && y == 20; },
         {{0, 0, {10, 235, 0}}, {1023, 767, {10, 235, 0}}, {394, 276, {10, 235, 255}}}},
        // Dot k is (k mod 256, k / 256). Row 511 starts with dot 65408, row 512
        // starts the second pass at dot 0, and the last run shows dot 32767.
        {"a black input walks the full list one and a half times",
         [](int, int) { return true; },
         {{0, 511, {128, 0, 0}},
          {0, 512, {0, 255, 0}},
          {1023, 767, {255, 128, 0}},
          {384, 256, {48, 127, 255}},
          {639, 511, {207, 0, 255}}},
         std::nullopt},  // the line after the dot count, all dots, is the picture table's
        // Five dots: a row holds 128 runs, and 128 mod 5 = 3.
        {"the walk carries on across rows",
         [](int x, int y) { return y == 7 && x < 5; },
         {{0, 0, {0, 248, 0}}, {0, 1, {3, 248, 0}}, {0, 2, {1, 248, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Raster raster = convertCleanly(256, 256, c.isDark, c.tail).raster;
        for (const Expected& pixel : c.pixels) {
            EXPECT_EQ(raster.at(pixel.x, pixel.y), pixel.rgb) << "at (" << pixel.x << ", " << pixel.y << ")";
        }
    }
}

TEST_F(QuorvelRun, SmallInputStaysWithinItsOwnRange) {
    // Every third pixel dark, both far corners included.
    const auto isDark = [](int x, int y) { return (x + y) % 3 == 0 || (x == 99 && y == 49); };
    const Raster raster = convertCleanly(100, 50, isDark, std::nullopt).raster;
    for (int y = 0; y < rasterHeight; ++y) {
        for (int x = 0; x < rasterWidth; ++x) {
            const Rgb pixel = raster.at(x, y);
            const bool covered = x >= 384 && x <= 483 && y >= 256 && y <= 305;
            ASSERT_LE(pixel.red, 99);
            ASSERT_GE(pixel.green, 206);
            if (!covered) {
                ASSERT_EQ(pixel.blue, 0) << "at (" << x << ", " << y << ")";
            }
        }
    }
    EXPECT_EQ(raster.at(483, 305).blue, 255);
}

TEST_F(QuorvelRun, LargeCoordinatesKeepTheirLowByte) {
    const Raster raster =
        convertCleanly(301, 257, [](int x, int y) { return x == 300 && y == 256; }, std::nullopt).raster;
    EXPECT_EQ(raster.at(0, 0), (Rgb{44, 255, 0}));
    EXPECT_EQ(raster.at(684, 512), (Rgb{44, 255, 255}));
}

TEST_F(QuorvelRun, AnInputNotOf256By256HasItsSizeSaidOnce) {
    const std::string wraps = "its parts beyond 256 wrap onto the picture, as coordinates are taken modulo 256.";
    const std::string fillsCorner = "it fills only the top-left part of the screen.";
    struct Case {
        int width, height;
        std::string consequence;
    };
    const Case cases[] = {{512, 512, wraps}, {300, 100, wraps}, {100, 300, wraps}, {100, 60, fillsCorner},
                          {256, 100, fillsCorner}};
    // Dark pixels in every quadrant of the 512 x 512 input, some of them
    // landing on the same position modulo 256.
    const auto isDark = [](int x, int y) { return x % 256 == y % 256 || (x == 300 && y == 44); };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
        const std::string tail = convertCleanly(c.width, c.height, isDark, std::nullopt).tail;
        const std::vector<std::string> lines = splitLines(tail);
        ASSERT_EQ(lines.size(), 1u) << tail;
        expectSizeLine(lines[0], "The input is " + std::to_string(c.width) + " x " + std::to_string(c.height) +
                                     " pixels, not 256 x 256: " + c.consequence);
    }
}

// Pictures that are probably not what their user meant. Each gets one line
// after the described lines saying what was seen, in numbers, with what mends
// it, where a change tried on its own pixels makes line art of them; the exit
// status stays what the dots make it.
TEST_F(QuorvelRun, AnUnlikelyPictureIsNamedWithWhatMendsIt) {
    const Pixel darkGrey = rgb(64, 64, 64);
    const Pixel edgeGrey = rgb(100, 100, 100);
    const Pixel red = rgb(255, 0, 0);
    const Pixel blue = rgb(0, 0, 255);  // red value 0: a dot
    const Pixel lightGrey = rgb(200, 200, 200);
    const auto ring = [](int x, int y, double inner, double outer) {
        const double distance = std::hypot(x - 128, y - 128);
        return distance >= inner && distance < outer;
    };
    const auto inBox = [](int x, int y, int left, int top, int right, int bottom) {
        return x >= left && x < right && y >= top && y < bottom;
    };
    // A black ring with grey edges on both sides, as smoothing draws it: the
    // grey touches the dots, so it is not a part left out.
    const auto smoothedRing = [=](int x, int y) {
        return ring(x, y, 62, 66) ? black : ring(x, y, 61, 67) ? edgeGrey : white;
    };
    // A grey gradient darkening downwards, never quite black, with eight black specks.
    const auto gradient = [](int x, int y) {
        if (y == 200 && x % 32 == 0) return black;
        const auto level = static_cast<std::uint8_t>(std::max(250 - y, 6));
        return rgb(level, level, level);
    };
    // Granite: each pixel's grey from a hash of its place, 20 to 240.
    const auto speckle = [](int x, int y) {
        const auto mixed = static_cast<std::uint32_t>(x) * 73856093u ^ static_cast<std::uint32_t>(y) * 19349663u;
        return static_cast<std::uint8_t>(20 + (mixed * 2654435761u >> 24) % 221);
    };
    // Of the colours painted here, red and the greys from 127 down are darker than mid-grey.
    const auto darkNotBlack = [=](const Pixel& pixel) {
        const bool grey = pixel.red == pixel.green && pixel.green == pixel.blue;
        return pixel == red || (grey && pixel.red != 0 && pixel.red <= 127);
    };
    const std::string mostly = " of the input's 65536 pixels are dots, more than half: ";
    const std::string notTraced = " pixels darker than mid-grey are not traced, since only pure black counts";
    const std::string texture = " spread over the whole picture as a texture (dots and gaps in ";
    const std::string noThreshold = "no threshold makes line art of it; draw it from a picture of lines or shapes.";

    struct Case {
        const char* name;
        Painter paint;
        // What the line says first, {dots} and {dark} standing for the counts;
        // empty: no line.
        std::string seen;
        std::vector<std::string> says;  // each in the line
        bool command;                   // it ends in a command for your picture
        int status;
    };
    const Case cases[] = {
        {"light lines on a dark border",
         [=](int x, int y) { return ring(x, y, 80, 90) || inBox(x, y, 100, 120, 156, 136) ? white : black; },
         "{dots}" + mostly + "probably light lines on a dark background, as its edge is dark too, or a photo of paper.",
         {negateChange, localChange}, true, 0},
        {"filled icon on a light border, 52% dots", [=](int x, int y) { return ring(x, y, 0, 103.5) ? black : white; },
         "", {}, false, 0},
        {"granite, black and white", [=](int x, int y) { return speckle(x, y) < 110 ? black : white; },
         "{dots} of the input's 65536 pixels are dots," + texture, {noThreshold}, false, 0},
        {"granite in greys", [=](int x, int y) { return rgb(speckle(x, y), speckle(x, y), speckle(x, y)); },
         "{dark}" + notTraced + "; made black, they and the dots would" + texture, {noThreshold}, false, 1},
        {"dark-grey drawing", [=](int x, int y) { return ring(x, y, 60, 64) ? darkGrey : white; },
         "{dark}" + notTraced + "; ", {plainCommand}, true, 1},
        {"red disc beside a blue square",
         [=](int x, int y) {
             return std::hypot(x - 70, y - 128) < 50 ? red : inBox(x, y, 150, 80, 230, 180) ? blue : white;
         },
         "{dark}" + notTraced + "; ", {plainCommand}, true, 0},
        {"photo-like gradient, its edge dark in part", gradient,
         "{dark}" + notTraced + "; made black, they and the dots would be {dots+dark} of the input's 65536 pixels, "
         "more than half: probably a photo of paper in uneven light, as its edge is dark in part: ",
         {localChange}, true, 0},
        {"no dots, light strokes", [=](int x, int y) { return ring(x, y, 60, 64) ? lightGrey : white; },
         lightStrokesLead, {lightChange}, true, 1},
        {"smoothed black drawing", smoothedRing, "", {}, false, 0},
        {"smoothed drawing and 63 dark-grey pixels apart",
         [=](int x, int y) { return inBox(x, y, 10, 10, 17, 19) ? darkGrey : smoothedRing(x, y); }, "", {}, false, 0},
        {"smoothed drawing and 64 dark-grey pixels apart",
         [=](int x, int y) { return inBox(x, y, 10, 10, 18, 18) ? darkGrey : smoothedRing(x, y); },
         "{dark}" + notTraced + "; ", {plainCommand}, true, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        int dots = 0;
        int dark = 0;
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const Pixel pixel = c.paint(x, y);
                dots += pixel.red == 0 ? 1 : 0;
                dark += darkNotBlack(pixel) ? 1 : 0;
            }
        }
        const fs::path input = dir / "in.bmp";
        writeColorInput(input, 256, 256, c.paint);
        const RunResult result = quorvel({input, dir / "out.bmp"});

        EXPECT_EQ(result.status, c.status);
        EXPECT_EQ(result.err, "256\n");
        const std::string described = rowNumbers(256) + "dot = " + std::to_string(dots) + "\n";
        ASSERT_TRUE(result.out.starts_with(described)) << result.out.substr(0, 300);
        std::vector<std::string> tail = splitLines(result.out.substr(described.size()));
        if (dots == 0) {
            ASSERT_FALSE(tail.empty());
            EXPECT_EQ(tail.back(), noDarkPixels);
            tail.pop_back();
        }
        if (c.seen.empty()) {
            EXPECT_TRUE(tail.empty()) << tail.front();
            continue;
        }
        ASSERT_EQ(tail.size(), 1u) << result.out.substr(described.size());
        std::string seen = c.seen;
        const auto fill = [&seen](const std::string& field, int value) {
            const auto at = seen.find(field);
            if (at != std::string::npos) seen.replace(at, field.size(), std::to_string(value));
        };
        fill("{dots+dark}", dots + dark);
        fill("{dots}", dots);
        fill("{dark}", dark);
        EXPECT_TRUE(tail[0].starts_with(seen)) << tail[0] << "\nexpected it to begin with\n" << seen;
        for (const std::string& part : c.says) {
            EXPECT_NE(tail[0].find(part), std::string::npos) << part << " missing from " << tail[0];
        }
        EXPECT_EQ(tail[0].ends_with("picture.png being your picture)."), c.command) << tail[0];
        // A texture gets no change to try, nor a mostly dark picture one that leaves it so.
        if (!c.command) {
            for (const char* change : {"negate", "-threshold", "-lat"}) {
                EXPECT_EQ(tail[0].find(change), std::string::npos) << tail[0];
            }
        }
    }
}

TEST_F(QuorvelRun, AnOutputThatIsTheInputIsRefusedAfterTheDescribedLines) {
    const fs::path input = dir / "in.bmp";
    writeInput(input, 256, 256, [](int x, int y) { return x == y; });
    const std::string inputBytes = readFileText(input);
    fs::create_symlink("in.bmp", dir / "link.bmp");
    fs::create_hard_link(input, dir / "hard.bmp");

    // Relative names are taken in the scratch folder, where the tool runs.
    for (const std::string& output : std::vector<std::string>{"in.bmp", "./in.bmp", "link.bmp", "hard.bmp", input}) {
        SCOPED_TRACE(output);
        const RunResult result = quorvel({"in.bmp", output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "256\n");
        EXPECT_EQ(result.out, rowNumbers(256) + "dot = 256\n" + sameFileRefused + "\n");
        EXPECT_EQ(readFileText(input), inputBytes);
        EXPECT_TRUE(fs::is_symlink(dir / "link.bmp"));
    }
}

TEST_F(QuorvelRun, PreviewOfAnInputReachingPastTheRasterIsCut) {
    // 800 x 600 reaches 160 columns and 88 rows past the raster. The preview
    // shows input columns 0 to 639 and rows 0 to 511; dark lines on both
    // sides of those edges tell a cut from a clamp.
    const auto isDark = [](int x, int y) { return x == y || x == 639 || x == 700 || y == 511 || y == 550; };
    const Conversion conversion = convertCleanly(800, 600, isDark, std::nullopt);
    const std::vector<std::string> lines = splitLines(conversion.tail);
    ASSERT_EQ(lines.size(), 2u) << conversion.tail.substr(0, 2000);
    expectSizeLine(lines[0],
                   "The input is 800 x 600 pixels, not 256 x 256: its parts beyond 256 wrap onto the picture, as "
                   "coordinates are taken modulo 256.");
    EXPECT_EQ(lines[1],
              "The blue preview shows only the top-left 640 x 512 pixels of the input; the rest lies outside the "
              "raster.");
    EXPECT_EQ(conversion.raster.at(1023, 300).blue, 255);  // input column 639
    EXPECT_EQ(conversion.raster.at(700, 767).blue, 255);   // input row 511
}

TEST_F(QuorvelRun, DarkPixelsBeyondTheListAreCountedAndLeftOut) {
    // 90,000 dark pixels: the first 65,536 in scan order are traced.
    const Conversion conversion = convertCleanly(300, 300, [](int, int) { return true; }, std::nullopt);
    const std::vector<std::string> lines = splitLines(conversion.tail);
    ASSERT_EQ(lines.size(), 3u) << conversion.tail;
    EXPECT_EQ(lines[0], "Left out 24464 dark pixels beyond the first 65536.");
    // The dots left out count too. No threshold mends an all-dark picture,
    // which the line says, and the size line gives no command either.
    EXPECT_EQ(lines[1], "90000 of the input's 90000 pixels are dots: the whole picture is dark, and no threshold "
                        "makes line art of it.");
    EXPECT_EQ(lines[2],
              "The input is 300 x 300 pixels, not 256 x 256: its parts beyond 256 wrap onto the picture, as "
              "coordinates are taken modulo 256.");
    // The last dot kept is number 65535: (135, 218).
    EXPECT_EQ(conversion.raster.at(1016, 511), (Rgb{135, 255 - 218, 0}));
}

TEST_F(QuorvelRun, UnreadableInputEndsWithItsCauseAndTheRecipe) {
    // Files that everyday tools write and the reader refuses.
    const auto headersOnly = [](std::int32_t width, std::int32_t height, std::uint16_t depth,
                                std::uint32_t compression) {
        Headers headers;
        headers.biWidth = width;
        headers.biHeight = height;
        headers.biBitCount = depth;
        headers.biCompression = compression;
        return headers.start().repeat(0, 1024).bytes;
    };
    // The last line names the cause where the library's message does not say it plainly.
    const auto couldNotReadAs = [](const std::string& cause) {
        return "Nothing to trace: the input could not be read, as " + cause + "; no output written.";
    };
    struct Case {
        const char* name;
        std::optional<Bytes> contents;  // none: the file does not exist
        std::string firstMessage;       // after "Vellumar Error: " and the file's name
        std::string lastLine;
    };
    const Case cases[] = {
        {"missing", std::nullopt, "", couldNotRead},
        {"png", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n', 0, 0, 0, 13}, " is not a Windows BMP file!",
         couldNotRead},
        {"rle8", headersOnly(256, 256, 8, 1), " is (RLE) compressed.", couldNotReadAs("it is compressed")},
        {"jpeg inside", headersOnly(256, 256, 24, 4), " is in an unsupported format.",
         couldNotReadAs("it is compressed")},
        {"masked32", headersOnly(256, 256, 32, 3), " uses bit fields and is not a",
         couldNotReadAs("its colours are stored through colour masks, which quorvel reads only at 16 bits")},
        {"topdown", headersOnly(256, -256, 1, 0), " has a non-positive width or height.",
         couldNotReadAs("its rows are stored top-down")},
        {"zero width", headersOnly(0, 256, 1, 0), " has a non-positive width or height.", couldNotRead},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path input = dir / (std::string(c.name) + ".bmp");
        const fs::path output = dir / "out.bmp";
        std::string firstMessage = "Vellumar Error: Cannot open file " + input.string() + " for input.";
        if (c.contents) {
            ASSERT_TRUE(writeFileBytes(input, *c.contents));
            firstMessage = "Vellumar Error: " + input.string() + c.firstMessage;
        }

        const RunResult result = quorvel({input, output});
        EXPECT_EQ(result.status, 1);
        EXPECT_EQ(result.err, "1\n");
        EXPECT_FALSE(fs::exists(output));
        const std::vector<std::string> lines = splitLines(result.out);
        ASSERT_GE(lines.size(), 5u) << result.out;
        EXPECT_EQ(lines.front(), firstMessage);
        const std::size_t last = lines.size() - 1;
        EXPECT_EQ(lines[last - 3], "0");
        EXPECT_EQ(lines[last - 2], "dot = 0");
        EXPECT_TRUE(lines[last - 1].starts_with(recipeLead)) << lines[last - 1];
        EXPECT_EQ(lines[last], c.lastLine);
    }
}

TEST_F(QuorvelRun, MissingInputPrintsEveryLineInItsPlace) {
    const fs::path input = dir / "missing.bmp";
    const fs::path output = dir / "out.bmp";
    // Both streams on one file: the height comes after the reader's message
    // and before the row numbers.
    const RunResult merged = quorvel({input, output}, Streams::Merged);
    const std::vector<std::string> lines = splitLines(merged.out);
    ASSERT_EQ(lines.size(), 6u) << merged.out;
    EXPECT_EQ(lines[0], "Vellumar Error: Cannot open file " + input.string() + " for input.");
    EXPECT_EQ(lines[1], "1");
    EXPECT_EQ(lines[2], "0");
    EXPECT_EQ(lines[3], "dot = 0");
    EXPECT_TRUE(lines[4].starts_with(recipeLead)) << lines[4];
    EXPECT_EQ(lines[5], couldNotRead);
}

TEST_F(QuorvelRun, WhiteInputLeavesAnExistingOutputAlone) {
    const fs::path input = dir / "white.bmp";
    const fs::path output = dir / "out.bmp";
    writeInput(input, 256, 256, [](int, int) { return false; });
    writeFileText(output, "earlier contents");

    const RunResult result = quorvel({input, output});
    const std::vector<std::string> lines = splitLines(result.out);
    ASSERT_EQ(lines.size(), 256u + 3u) << result.out;
    EXPECT_EQ(result.out.substr(0, rowNumbers(256).size()), rowNumbers(256));
    EXPECT_EQ(lines[256], "dot = 0");
    EXPECT_TRUE(lines[257].starts_with(lightStrokesLead)) << lines[257];
    EXPECT_EQ(lines[258], noDarkPixels);
    EXPECT_EQ(result.err, "256\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(readFileText(output), "earlier contents");
}

TEST_F(QuorvelRun, UnwritableOutputFailsAfterTheDotLine) {
    const fs::path input = dir / "in.bmp";
    const fs::path output = dir / "no such folder" / "out.bmp";
    writeInput(input, 256, 256, [](int x, int y) { return x == 10 && y == 20; });

    const RunResult result = quorvel({input, output});
    EXPECT_EQ(result.out, rowNumbers(256) + "dot = 1\nVellumar Error: Cannot open file " + output.string() +
                              " for output.\n"
                              "The output could not be written: No such file or directory; check that its folder "
                              "exists and can be written to.\n");
    EXPECT_EQ(result.err, "256\n");
    EXPECT_EQ(result.status, 1);
    EXPECT_FALSE(fs::exists(output));
}

// Hostile inputs and faults around a run: each ends in its line and
// status, quickly, and leaves an earlier output and no part of a file.
TEST_F(QuorvelRun, HostileInputsAndFaultsEndInTheirLineAndSpareTheOutput) {
    const std::string sample = QUORVEL_SAMPLE;
    const std::string longName(300, 'n');
    const std::string earlier = "earlier output";
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string shell;                          // a setup the run goes through /bin/sh for
        std::function<void(const fs::path&)> make;  // the fixture, in the run's folder
        int status;
        std::vector<std::string> said;  // lines standard output must hold, in order
        std::function<void(const fs::path&)> check = [](const fs::path&) {};
    };
    const auto earlierOutput = [&](const fs::path& folder) { ASSERT_TRUE(writeFileText(folder / "out.bmp", earlier)); };
    const auto earlierKept = [&](const fs::path& folder) { EXPECT_EQ(readFileText(folder / "out.bmp"), earlier); };
    const auto wholeRaster = [](const fs::path& file) { EXPECT_EQ(fs::file_size(file), rasterFileSize); };
    const Case cases[] = {
        {"62 bytes declaring 1 x 268435456 pixels", {"tall.bmp", "out.bmp"}, "",
         [](const fs::path& folder) { ASSERT_TRUE(writeFileBytes(folder / "tall.bmp", declaringPicture(1, 1 << 28))); },
         1,
         {"Vellumar Error: tall.bmp holds only 0 of the 1073741824 bytes its 1 x 268435456 pixels need.", "0",
          "dot = 0", couldNotRead}},
        {"62 bytes declaring 16384 x 16384 pixels", {"square.bmp", "out.bmp"}, "",
         [](const fs::path& folder) {
             ASSERT_TRUE(writeFileBytes(folder / "square.bmp", declaringPicture(16384, 16384)));
         },
         1,
         {"Vellumar Error: square.bmp holds only 0 of the 33554432 bytes its 16384 x 16384 pixels need.",
          couldNotRead}},
        {"a folder as input", {"folder", "out.bmp"}, "", [](const fs::path& folder) { fs::create_directory(folder / "folder"); },
         1,
         {"Vellumar Error: Cannot open file folder for input.",
          "Nothing to trace: the input could not be read, as it is a folder; no output written."}},
        {"an input name too long for the system", {longName, "out.bmp"}, "", [](const fs::path&) {}, 1,
         {"Nothing to trace: the input could not be read, as its name is too long for the system; no output "
          "written."}},
        {"a disk that fills", {sample, "out.bmp"}, fullDisk, earlierOutput, 1,
         {"dot = 1631", "Vellumar Error: Could not write proper amount of data.",
          "The output could not be written: File too large; write it where files so large are taken."},
         earlierKept},
        {"a full device", {sample, "/dev/full"}, "", [](const fs::path&) {}, 1,
         {"Vellumar Error: Could not write proper amount of data.",
          "The output could not be written: No space left on device; free some space on its disk, or write it "
          "elsewhere."}},
        {"a folder as output", {sample, "folder"}, "", [](const fs::path& folder) { fs::create_directory(folder / "folder"); },
         1, {"The output could not be written: Is a directory; name a file, not a folder."},
         [](const fs::path& folder) { EXPECT_TRUE(fs::is_empty(folder / "folder")); }},
        {"an output name too long for the system", {sample, longName}, "", [](const fs::path&) {}, 1,
         {"Vellumar Error: Cannot open file " + longName + " for output.",
          "The output could not be written: File name too long; give it a shorter name."}},
        {"a symbolic link as output, to a private file", {sample, "link.bmp"}, "",
         [&](const fs::path& folder) {
             earlierOutput(folder);
             fs::permissions(folder / "out.bmp", fs::perms::owner_read | fs::perms::owner_write);
             fs::create_symlink("out.bmp", folder / "link.bmp");
         },
         0, {"dot = 1631"},
         [&](const fs::path& folder) {
             EXPECT_TRUE(fs::is_symlink(folder / "link.bmp"));
             wholeRaster(folder / "out.bmp");
             EXPECT_EQ(fs::status(folder / "out.bmp").permissions(), fs::perms::owner_read | fs::perms::owner_write);
         }},
        {"/dev/null as output", {sample, "/dev/null"}, "", [](const fs::path&) {}, 0, {"dot = 1631"},
         [](const fs::path&) { EXPECT_TRUE(fs::is_character_file("/dev/null")); }},
        {"standard output full", {sample, "out.bmp"}, "exec >/dev/full;", [](const fs::path&) {}, 1, {},
         [&](const fs::path& folder) { wholeRaster(folder / "out.bmp"); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.arguments[1] == "/dev/full" && !fs::exists("/dev/full")) continue;
        const ScratchDir folder("hostile");
        c.make(folder.path());
        const RunResult result = c.shell.empty() ? runTool(QUORVEL_EXE, c.arguments, folder.path())
                                                 : runUnderShell(QUORVEL_EXE, c.shell, c.arguments, folder.path());
        EXPECT_EQ(result.status, c.status) << result.out.substr(0, 2000) << result.err;
        EXPECT_LE(result.peakMemoryMiB, hostileMemoryLimitMiB);
        std::size_t from = 0;
        for (const std::string& line : c.said) {
            const std::size_t at = result.out.find(line + "\n", from);
            EXPECT_NE(at, std::string::npos) << "no line \"" << line << "\" in order in:\n" << result.out.substr(0, 2000);
            if (at != std::string::npos) from = at + line.size();
        }
        if (c.shell.starts_with("exec >/dev/full")) {
            EXPECT_NE(result.err.find("quorvel: standard output could not be written"), std::string::npos) << result.err;
        }
        EXPECT_EQ(partialFiles(folder.path()), std::vector<std::string>{});
        c.check(folder.path());
    }

    // A FIFO is written through, and stays a FIFO.
    const ScratchDir folder("fifo");
    FifoReader reader(folder / "out.bmp");
    const RunResult result = quorvel({sample, (folder / "out.bmp").string()});
    EXPECT_EQ(result.status, 0) << result.out.substr(result.out.size() - std::min<std::size_t>(500, result.out.size()));
    EXPECT_EQ(reader.finish().size(), rasterFileSize);
    EXPECT_TRUE(fs::is_fifo(folder / "out.bmp"));
}

// A file the user may not write is refused, even in a folder that lets it be
// replaced; as root every file may be written, so the case cannot be made.
TEST_F(QuorvelRun, AnOutputTheUserMayNotWriteIsRefused) {
    if (runningAsRoot()) GTEST_SKIP() << "running as root, who may write every file";
    const fs::path output = dir / "locked.bmp";
    ASSERT_TRUE(writeFileText(output, "kept"));
    fs::permissions(output, fs::perms::owner_read);
    const RunResult result = quorvel({QUORVEL_SAMPLE, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_NE(result.out.find("The output could not be written: Permission denied; "), std::string::npos) << result.out;
    EXPECT_EQ(readFileText(output), "kept");
    EXPECT_EQ(partialFiles(dir.path()), std::vector<std::string>{});
}

TEST_F(QuorvelRun, ShortInputTracesTheRowsItHasAndSaysSo) {
    // Rows are stored bottom-up: cutting the file keeps the bottom rows, whose
    // dark pixels are still traced.
    const fs::path input = dir / "short.bmp";
    const fs::path output = dir / "out.bmp";
    writeInput(input, 256, 256, [](int x, int y) { return x == y; });
    const std::string whole = readFileText(input);
    constexpr int rowsKept = 100;
    writeFileText(input, whole.substr(0, whole.size() - (256 - rowsKept) * 32));

    const RunResult result = quorvel({input, output});
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "256\n");
    const std::string messageAndRows =
        "Vellumar Error: Could not read proper amount of data.\n" + rowNumbers(256) + "dot = 100\n";
    ASSERT_TRUE(result.out.starts_with(messageAndRows)) << result.out.substr(0, 300);
    const std::vector<std::string> tail = splitLines(result.out.substr(messageAndRows.size()));
    ASSERT_EQ(tail.size(), 2u) << result.out.substr(messageAndRows.size());
    EXPECT_TRUE(tail[0].starts_with(recipeLead)) << tail[0];
    EXPECT_EQ(tail[1],
              "Traced in part: the input's pixel data ended early, and its missing rows count as white; output "
              "written.");

    // The 100 dots are the diagonal's bottom rows, 156 to 255.
    const std::vector<quorvel::Dot> dots =
        darkPixelsInScanOrder(256, 256, [](int x, int y) { return x == y && y >= 256 - rowsKept; }, 65536);
    expectTrace(Raster(output), dots, 256, 256, [](int x, int y) { return x == y && y >= 256 - rowsKept; });
}

TEST_F(QuorvelRun, BundledSampleIsRedrawnExactlyAndConverts) {
    const fs::path redrawn = dir / "logo.bmp";
    ASSERT_EQ(runTool(QUORVEL_MAKE_SAMPLE, {redrawn}, dir.path()).status, 0);
    EXPECT_TRUE(readFileText(redrawn) == readFileText(QUORVEL_SAMPLE))
        << "examples/logo.bmp differs from what its generator draws";

    BMP sample;
    ASSERT_TRUE(sample.load(QUORVEL_SAMPLE));
    EXPECT_EQ(sample.getWidth(), 256);
    EXPECT_EQ(sample.getHeight(), 256);
    EXPECT_EQ(sample.getBitDepth(), 1);

    const RunResult result = quorvel({QUORVEL_SAMPLE, dir / "out.bmp"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.rfind(rowNumbers(256) + "dot = ", 0), 0u);
    EXPECT_TRUE(Raster(dir / "out.bmp").isTraceRaster());
}

// The trace encoding called directly.

TEST(TraceEncoding, WorkingPixelHasAlphaZeroAndAnEmptyListWritesNothing) {
    BMP output;
    ASSERT_TRUE(output.resize(64, 4));
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 64; ++x) output.pixelAt(x, y) = Pixel{1, 2, 3, 77};
    }
    quorvel::DotList dots{};
    dots[0] = {258, 3};

    quorvel::fillTraceRaster(output, dots, 0);
    EXPECT_EQ(output.pixelAt(17, 2), (Pixel{1, 2, 3, 77}));

    quorvel::fillTraceRaster(output, dots, 1);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 64; ++x) ASSERT_EQ(output.pixelAt(x, y), (Pixel{0, 252, 2, 0}));
    }
}

TEST(TraceEncoding, PreviewIsCutAtTheOutputsEdgesWithoutWarnings) {
    // An input reaching 2 columns and 2 rows past the output. Its last
    // previewed column and row, 639 and 511, decide the output's last column
    // and row; the pixels beyond them change nothing.
    BMP input;
    ASSERT_TRUE(input.resize(642, 514));
    input.pixelAt(639, 511) = black;  // shown at (1023, 767)
    input.pixelAt(641, 101) = black;  // beyond; (639, 101) is white
    input.pixelAt(20, 513) = black;   // beyond; (20, 511) is white
    BMP output;
    ASSERT_TRUE(output.resize(1024, 768));
    const Pixel unset{7, 5, 6, 0};
    for (int y = 0; y < 768; ++y) {
        for (int x = 0; x < 1024; ++x) output.pixelAt(x, y) = unset;
    }

    quorvel::PreviewArea shown;
    const std::string printed = captureStdout([&] { shown = quorvel::overlayPreview(input, output); });
    EXPECT_EQ(printed, "");
    EXPECT_EQ(shown.width, 640);
    EXPECT_EQ(shown.height, 512);
    EXPECT_EQ(output.pixelAt(1023, 767), (Pixel{255, 5, 6, 0}));
    EXPECT_EQ(output.pixelAt(1023, 357), (Pixel{0, 5, 6, 0}));
    EXPECT_EQ(output.pixelAt(404, 767), (Pixel{0, 5, 6, 0}));
    EXPECT_EQ(output.pixelAt(383, 767), unset);  // left of the preview
    EXPECT_EQ(output.pixelAt(1023, 255), unset);  // above it
}

}  // namespace
