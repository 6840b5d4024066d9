// quorvel-prepare run as a user runs it, on pictures drawn here: where the
// source is dark the output has its dots, and every failure is one line, a
// status and no file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "bytes.h"
#include "picture_file.h"
#include "picture_files.h"
#include "pictures.h"
#include "test_support.h"
#include "tool_runner.h"

namespace {

using quorvel::testing::Raster;
using quorvel::testing::RunResult;
using quorvel::testing::SaveExtras;
using quorvel::testing::ScratchDir;

constexpr int side = 256;
const std::string prepareProgram = QUORVEL_PREPARE_PATH;

// Whether a point, in the pixels of the grid a shape is drawn on, is dark.
using Shape = std::function<bool(double x, double y)>;

bool inDisc(double x, double y, double cx, double cy, double r) { return std::hypot(x - cx, y - cy) <= r; }
bool inRing(double x, double y, double cx, double cy, double inner, double outer) {
    const double distance = std::hypot(x - cx, y - cy);
    return distance >= inner && distance <= outer;
}
bool inBox(double x, double y, double left, double top, double right, double bottom) {
    return x >= left && x < right && y >= top && y < bottom;
}
// Within half a width of the segment from (x0, y0) to (x1, y1).
bool onSegment(double x, double y, double x0, double y0, double x1, double y1, double width) {
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    const double along = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
    return std::hypot(x - x0 - along * dx, y - y0 - along * dy) <= width / 2;
}
// Inside the triangle of the three corners.
bool inTriangle(double x, double y, double ax, double ay, double bx, double by, double cx, double cy) {
    const auto turn = [&](double px, double py, double qx, double qy) { return (qx - px) * (y - py) - (qy - py) * (x - px); };
    const double first = turn(ax, ay, bx, by);
    const double second = turn(bx, by, cx, cy);
    const double third = turn(cx, cy, ax, ay);
    return (first >= 0 && second >= 0 && third >= 0) || (first <= 0 && second <= 0 && third <= 0);
}

// 256 x 256 booleans, by column and row.
struct Mask {
    std::vector<char> dark = std::vector<char>(side * side, 0);
    bool at(int x, int y) const { return dark[static_cast<std::size_t>(y * side + x)] != 0; }
    void set(int x, int y) { dark[static_cast<std::size_t>(y * side + x)] = 1; }
    bool near(int x, int y, int reach) const {
        for (int ny = std::max(0, y - reach); ny <= std::min(side - 1, y + reach); ++ny) {
            for (int nx = std::max(0, x - reach); nx <= std::min(side - 1, x + reach); ++nx) {
                if (at(nx, ny)) return true;
            }
        }
        return false;
    }
    int count() const { return static_cast<int>(std::count(dark.begin(), dark.end(), 1)); }
};

// The dots of a 256 x 256 1-bit BMP file.
Mask readDots(const std::filesystem::path& file) {
    vellumar::BMP picture;
    Mask dots;
    if (!picture.load(file.c_str())) {
        ADD_FAILURE() << "cannot load " << file;
        return dots;
    }
    EXPECT_EQ(picture.getWidth(), side);
    EXPECT_EQ(picture.getHeight(), side);
    EXPECT_EQ(picture.getBitDepth(), 1);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (picture.pixelAt(x, y).red == 0) dots.set(x, y);
        }
    }
    return dots;
}

// Where the output should be dark: each output pixel is dark when the shape
// holds the centre of any grid pixel the output pixel overlaps. The
// grid (gridWidth x gridHeight) fills the square's middle, aspect kept, each
// grid pixel `scale` output pixels wide.
Mask expectedDots(const Shape& shape, int gridWidth, int gridHeight, double scale) {
    const double left = std::floor((side - std::round(gridWidth * scale)) / 2);
    const double top = std::floor((side - std::round(gridHeight * scale)) / 2);
    Mask mask;
    // The grid pixels the output pixel overlaps.
    for (int y = 0; y < side; ++y) {
        const int firstRow = static_cast<int>(std::floor((y - top) / scale));
        const int lastRow = static_cast<int>(std::ceil((y + 1 - top) / scale)) - 1;
        for (int x = 0; x < side; ++x) {
            const int firstColumn = static_cast<int>(std::floor((x - left) / scale));
            const int lastColumn = static_cast<int>(std::ceil((x + 1 - left) / scale)) - 1;
            bool dark = false;
            for (int row = std::max(0, firstRow); row <= std::min(gridHeight - 1, lastRow) && !dark; ++row) {
                for (int column = std::max(0, firstColumn); column <= std::min(gridWidth - 1, lastColumn) && !dark;
                     ++column) {
                    dark = shape(column + 0.5, row + 0.5);
                }
            }
            if (dark) mask.set(x, y);
        }
    }
    return mask;
}

// The shares of expected dark pixels with no dot within `reach`, and of dots
// with no expected dark pixel within it.
struct Agreement {
    double missing;
    double extra;
};
Agreement compare(const Mask& dots, const Mask& expected, int reach) {
    int missing = 0;
    int extra = 0;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            if (expected.at(x, y) && !dots.near(x, y, reach)) ++missing;
            if (dots.at(x, y) && !expected.near(x, y, reach)) ++extra;
        }
    }
    return {missing / std::max(1.0, double(expected.count())), extra / std::max(1.0, double(dots.count()))};
}

// A grey that every pixel gets its own of, from -spread to spread, as a
// camera's noise.
int noise(int x, int y, int spread) {
    return static_cast<int>(quorvel::testing::mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) %
                            static_cast<std::uint32_t>(2 * spread + 1)) -
           spread;
}

std::uint8_t clampGrey(double value) { return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L)); }

// A PDF file of pages of the given sizes (in points), each with its content
// stream of drawing operators.
std::string pdfFile(const std::vector<std::pair<std::string, std::string>>& pages) {
    std::vector<std::string> objects = {"<< /Type /Catalog /Pages 2 0 R >>", ""};
    std::string kids;
    for (const auto& [mediaBox, content] : pages) {
        const std::size_t page = objects.size() + 1;
        kids += std::to_string(page) + " 0 R ";
        objects.push_back("<< /Type /Page /Parent 2 0 R /MediaBox [" + mediaBox + "] /Contents " +
                          std::to_string(page + 1) + " 0 R >>");
        objects.push_back("<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content +
                          "\nendstream");
    }
    objects[1] = "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages.size()) + " >>";
    std::string file = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(file.size());
        file += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t table = file.size();
    file += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (const std::size_t offset : offsets) {
        const std::string digits = std::to_string(offset);
        file += std::string(10 - digits.size(), '0') + digits + " 00000 n \n";
    }
    return file + "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(table) + "\n%%EOF\n";
}

struct PictureCase {
    const char* name;
    // Writes the picture into the folder and gives the arguments before the output's name.
    std::function<std::vector<std::string>(const ScratchDir&)> write;
    Shape shape;  // dark where the output should be, on the grid below
    int gridWidth;
    int gridHeight;
    double scale;    // output pixels for each grid pixel
    bool exact;      // every output pixel as expected, edges included
    const char* said;  // a part of the line printed
};

// Pictures a user brings, each drawn here with the shape it shows.
std::vector<PictureCase> pictureCases() {
    // A black ring and triangle on a transparent ground whose colour is black
    // too: only the alpha tells them apart.
    const Shape icon = [](double x, double y) {
        return inRing(x, y, 256, 256, 180, 204) || inTriangle(x, y, 256, 120, 380, 360, 132, 360);
    };
    // A frame and a dot in a 24 x 24 viewBox, drawn at 256.
    const Shape svgIcon = [](double x, double y) {
        const double u = x * 24 / 256;
        const double v = y * 24 / 256;
        const bool frame = inBox(u, v, 2, 2, 22, 22) && !inBox(u, v, 4, 4, 20, 20);
        return frame || inDisc(u, v, 12, 12, 4);
    };
    // A 21 x 21 grid of one-pixel modules, each dark or light by a hash.
    const Shape grid = [](double x, double y) {
        return quorvel::testing::mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 2 == 0;
    };
    // Lines 3 pixels wide across a 2000 x 200 drawing, a 7.8th of the pixel
    // each becomes, beside a filled disc that sets the level.
    const Shape lines = [](double x, double y) {
        for (int i = 0; i < 12; ++i) {
            const double across = 80 + 160 * i;
            if (onSegment(x, y, across, 20, across, 180, 3)) return true;
            if (onSegment(x, y, across + 20, 180, across + 120, 20, 3)) return true;
        }
        return onSegment(x, y, 40, 100, 1960, 100, 3) || inDisc(x, y, 960, 100, 60);
    };
    // Red, orange, green and blue shapes on white: the orange square is light
    // (luminance 172), the others dark.
    struct Coloured {
        Shape shape;
        std::vector<std::uint8_t> colour;
    };
    const std::vector<Coloured> logoParts = {
        {[](double x, double y) { return inDisc(x, y, 180, 200, 140); }, {220, 30, 30}},
        {[](double x, double y) { return inBox(x, y, 360, 80, 560, 280); }, {255, 165, 0}},
        {[](double x, double y) { return inTriangle(x, y, 600, 320, 760, 320, 680, 120); }, {30, 160, 60}},
        {[](double x, double y) { return inBox(x, y, 100, 350, 700, 380); }, {40, 60, 200}},
    };
    const Shape logo = [logoParts](double x, double y) {
        return std::any_of(logoParts.begin(), logoParts.end(), [&](const Coloured& part) { return part.shape(x, y); });
    };
    // Bars of "words" on a page whose light falls from the left to a third.
    const Shape words = [](double x, double y) {
        for (int line = 0; line < 5; ++line) {
            const double top = 150 + 200 * line;
            for (int word = 0; word < 5; ++word) {
                const double left = 120 + 280 * word;
                if (inBox(x, y, left, top, left + 200, top + 60)) return true;
            }
        }
        return false;
    };
    const auto pageLight = [](double x, double y) { return 250 - 170 * (x / 1600) * (0.7 + 0.3 * y / 1200); };
    // Two 64 x 64 frames: a square, then a disc.
    const Shape square = [](double x, double y) { return inBox(x, y, 10, 10, 40, 40); };
    const Shape disc = [](double x, double y) { return inDisc(x, y, 38, 38, 18); };
    // A bar on the second page of a document, which is larger than the first.
    const Shape bar = [](double x, double y) { return inBox(x, y, 15, 15, 135, 60); };
    // An L, upright, in a camera's picture stored on its side.
    const Shape letterL = [](double x, double y) {
        return inBox(x, y, 160, 80, 240, 400) || inBox(x, y, 160, 320, 480, 400);
    };

    return {
        {"TransparentPng",
         [icon](const ScratchDir& dir) {
             Raster picture(512, 512, 4, 0);
             picture.paint(icon, {0, 0, 0, 255});
             quorvel::testing::writePicture(picture, (dir / "icon.png").string());
             return std::vector<std::string>{"icon.png"};
         },
         icon, 512, 512, 0.5, false, "PNG 512x512: scaled down 2.00 times"},
        {"SvgIcon",
         [](const ScratchDir& dir) {
             quorvel::testing::writeFileText(
                 dir / "icon.svg",
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"24\" height=\"24\" viewBox=\"0 0 24 24\">"
                 "<rect x=\"3\" y=\"3\" width=\"18\" height=\"18\" fill=\"none\" stroke=\"black\" stroke-width=\"2\"/>"
                 "<circle cx=\"12\" cy=\"12\" r=\"4\"/></svg>\n");
             return std::vector<std::string>{"icon.svg"};
         },
         svgIcon, side, side, 1, false, "SVG 24x24: drawn at 256x256, 10.67 times its size"},
        {"QrLikeGrid",
         [grid](const ScratchDir& dir) {
             Raster picture(21, 21, 1);
             picture.paint(grid, {0});
             quorvel::testing::writePicture(picture, (dir / "grid.png").string());
             return std::vector<std::string>{"grid.png"};
         },
         grid, 21, 21, 12, true, "enlarged 12 times to 252x252, unsmoothed"},
        {"ThinLines",
         [lines](const ScratchDir& dir) {
             Raster picture(2000, 200, 1);
             picture.paint(lines, {0});
             quorvel::testing::writePicture(picture, (dir / "lines.png").string());
             return std::vector<std::string>{"lines.png"};
         },
         lines, 2000, 200, 0.128, false, "each dot the darkest of its block"},
        {"ColourLogo",
         [logoParts](const ScratchDir& dir) {
             Raster picture(800, 400, 3);
             for (const Coloured& part : logoParts) picture.paint(part.shape, part.colour);
             quorvel::testing::writePicture(picture, (dir / "logo.png").string());
             return std::vector<std::string>{"logo.png"};
         },
         logo, 800, 400, 0.32, false, "moved up past light shapes"},
        {"PageInUnevenLight",
         [words, pageLight](const ScratchDir& dir) {
             Raster picture(1600, 1200, 3);
             for (int y = 0; y < picture.height; ++y) {
                 for (int x = 0; x < picture.width; ++x) {
                     const double reflected = words(x + 0.5, y + 0.5) ? 0.15 : 0.95;
                     const std::uint8_t grey = clampGrey(pageLight(x, y) * reflected + noise(x, y, 6));
                     std::fill_n(picture.at(x, y), 3, grey);
                 }
             }
             quorvel::testing::writePicture(picture, (dir / "page.jpg[Q=90]").string());
             return std::vector<std::string>{"page.jpg"};
         },
         words, 1600, 1200, 0.16, false, "of the light around each pixel (uneven light"},
        {"SecondFrameOfGif",
         [square, disc](const ScratchDir& dir) {
             Raster frames(64, 128, 1);
             frames.paint([&](double x, double y) { return y < 64 ? square(x, y) : disc(x, y - 64); }, {0});
             quorvel::testing::writePicture(frames, (dir / "anim.gif").string(), {0, 64, {100, 200}});
             return std::vector<std::string>{"--page", "2", "anim.gif"};
         },
         disc, 64, 64, 4, true, "GIF 64x64, frame 2 of 2: enlarged 4 times"},
        {"SecondPageOfPdf",
         [](const ScratchDir& dir) {
             quorvel::testing::writeFileText(dir / "pages.pdf",
                                             pdfFile({{"0 0 18 18", "0 0 0 rg 3 3 12 12 re f"},
                                                      {"0 0 150 75", "0 0 0 rg 15 15 120 45 re f"}}));
             return std::vector<std::string>{"--page", "2", "pages.pdf"};
         },
         bar, 150, 75, 256.0 / 150, false, "PDF 150x75, page 2 of 2: drawn at 256x128, 1.71 times its size"},
        {"CameraPictureOnItsSide",
         [letterL](const ScratchDir& dir) {
             // Stored turned a quarter to the left; the tag says to turn it back.
             Raster stored(480, 640, 3);
             stored.paint([&](double x, double y) { return letterL(640 - y, x); }, {20, 20, 20});
             SaveExtras extras;
             extras.orientation = 6;
             quorvel::testing::writePicture(stored, (dir / "photo.jpg[Q=95]").string(), extras);
             return std::vector<std::string>{"photo.jpg"};
         },
         letterL, 640, 480, 0.4, false, "JPEG 640x480: scaled down 2.50 times"},
    };
}

class PreparedPicture : public ::testing::TestWithParam<PictureCase> {};

// Every dark part of the source shows within a pixel, and no dot lies more
// than a pixel from one, for 99 % of them; pictures whose pixels are
// enlarged whole come out exactly, their edges sharp.
TEST_P(PreparedPicture, HasItsDotsWhereTheSourceIsDark) {
    const PictureCase& picture = GetParam();
    const ScratchDir dir;
    std::vector<std::string> arguments = picture.write(dir);
    arguments.push_back("input.bmp");
    const RunResult run = quorvel::testing::runTool(prepareProgram, arguments, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    EXPECT_TRUE(run.out.starts_with("wrote input.bmp from ")) << run.out;
    EXPECT_NE(run.out.find(picture.said), std::string::npos) << run.out;

    const Mask dots = readDots(dir / "input.bmp");
    const Mask expected = expectedDots(picture.shape, picture.gridWidth, picture.gridHeight, picture.scale);
    ASSERT_GT(expected.count(), 0);
    if (picture.exact) {
        EXPECT_EQ(compare(dots, expected, 0).missing, 0);
        EXPECT_EQ(compare(dots, expected, 0).extra, 0);
    } else {
        const Agreement agreement = compare(dots, expected, 1);
        EXPECT_LE(agreement.missing, 0.01) << run.out;
        EXPECT_LE(agreement.extra, 0.01) << run.out;
    }
}

INSTANTIATE_TEST_SUITE_P(Pictures, PreparedPicture, ::testing::ValuesIn(pictureCases()),
                         [](const ::testing::TestParamInfo<PictureCase>& info) { return info.param.name; });

// The pictures module hands an animation's frames over in one pass, each
// with its delay, for the programs that draw them in turn.
TEST(PictureFile, GivesEveryFrameWithItsDelay) {
    const ScratchDir dir;
    Raster frames(32, 96, 1);
    frames.paint([](double x, double y) { return inBox(x, std::fmod(y, 32), 0, 0, 1 + std::floor(y / 32) * 8, 32); },
                 {0});
    quorvel::testing::writePicture(frames, (dir / "anim.gif").string(), {0, 32, {40, 80, 120}});

    const quorvel::pictures::PictureFile file((dir / "anim.gif").string());
    EXPECT_EQ(file.info().format, "GIF");
    EXPECT_EQ(file.info().pages, 3);
    EXPECT_EQ(file.info().delays, (std::vector<int>{40, 80, 120}));
    std::vector<int> darkColumns;
    file.forEachPage({64, false}, [&](int page, quorvel::pictures::Cells&& cells) {
        EXPECT_EQ(page, static_cast<int>(darkColumns.size()));
        EXPECT_EQ(cells.enlargement, 2);
        darkColumns.push_back(static_cast<int>(std::count(cells.mean.begin(), cells.mean.begin() + 32, 0)));
    });
    EXPECT_EQ(darkColumns, (std::vector<int>{1, 9, 17}));
}

// A page over the caller's limits is refused from its header, before its
// pixels are decoded.
TEST(PictureFile, RefusesAPageOverTheLimits) {
    const ScratchDir dir;
    quorvel::testing::writePicture(Raster(40, 30, 3), (dir / "small.png").string());
    quorvel::pictures::Limits limits;
    limits.maxPixels = 40 * 30 - 1;
    try {
        const quorvel::pictures::PictureFile file((dir / "small.png").string(), limits);
        ADD_FAILURE() << "a picture over the limits was opened";
    } catch (const quorvel::pictures::PictureError& error) {
        EXPECT_EQ(error.failure, quorvel::pictures::Failure::TooLarge);
        EXPECT_NE(std::string(error.what()).find("its 40 x 30 pixels are more than the 1199 read here"),
                  std::string::npos)
            << error.what();
    }
    limits.maxPixels = 40 * 30;
    EXPECT_NO_THROW(quorvel::pictures::PictureFile((dir / "small.png").string(), limits));
}

struct FailureCase {
    const char* name;
    // Sets the folder up and gives the arguments.
    std::function<std::vector<std::string>(const ScratchDir&)> arrange;
    int status;
    const char* said;
};

void writeWhitePng(const ScratchDir& dir, const std::string& name) {
    quorvel::testing::writePicture(Raster(40, 30, 3), (dir / name).string());
}

void writeSquarePng(const ScratchDir& dir, const std::string& name) {
    Raster picture(40, 30, 3);
    picture.paint([](double x, double y) { return inBox(x, y, 10, 10, 20, 20); }, {0, 0, 0});
    quorvel::testing::writePicture(picture, (dir / name).string());
}

std::vector<FailureCase> failureCases() {
    return {
        {"MissingPicture", [](const ScratchDir&) { return std::vector<std::string>{"missing.png", "input.bmp"}; }, 1,
         "cannot read missing.png: there is no such file; check its name"},
        {"NotAPicture",
         [](const ScratchDir& dir) {
             quorvel::testing::writeFileText(dir / "notes.txt", "not a picture\n");
             return std::vector<std::string>{"notes.txt", "input.bmp"};
         },
         1, "cannot read notes.txt: it is in no picture format libvips knows"},
        {"SvgLibvipsRefuses",
         [](const ScratchDir& dir) {
             quorvel::testing::writeFileText(dir / "broken.svg",
                                             "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" height=\"9\"><rect");
             return std::vector<std::string>{"broken.svg", "input.bmp"};
         },
         1, "cannot read broken.svg: libvips refuses it as an SVG ("},
        {"PngCutShort",
         [](const ScratchDir& dir) {
             Raster picture(300, 300, 3);
             picture.paint([](double x, double y) { return quorvel::testing::mix(static_cast<std::uint32_t>(x),
                                                                                 static_cast<std::uint32_t>(y)) %
                                                              2 ==
                                                          0; },
                           {0, 0, 0});
             quorvel::testing::writePicture(picture, (dir / "whole.png").string());
             quorvel::testing::Bytes bytes = quorvel::testing::readFileBytes(dir / "whole.png");
             bytes.resize(bytes.size() / 2);
             quorvel::testing::writeFileBytes(dir / "cut.png", bytes);
             return std::vector<std::string>{"cut.png", "input.bmp"};
         },
         1, "cannot read cut.png as PNG ("},
        {"BmpTheLibraryRefusesInTwoLines",
         [](const ScratchDir& dir) {
             quorvel::testing::Headers bitFields;  // bit fields at 24 bits
             bitFields.biCompression = 3;
             quorvel::testing::ByteWriter file = bitFields.start();
             file.u32(0);
             quorvel::testing::writeFileBytes(dir / "bitfields.bmp", file.bytes);
             return std::vector<std::string>{"bitfields.bmp", "input.bmp"};
         },
         1,
         "cannot read bitfields.bmp as BMP (bitfields.bmp uses bit fields and is not a 16-bit file. This is not "
         "supported); check that it opens"},
        {"NoDots",
         [](const ScratchDir& dir) {
             writeWhitePng(dir, "white.png");
             return std::vector<std::string>{"white.png", "input.bmp"};
         },
         1, "white.png gives no dots"},
        {"OutputFolderMissing",
         [](const ScratchDir& dir) {
             writeSquarePng(dir, "square.png");
             return std::vector<std::string>{"square.png", "missing/input.bmp"};
         },
         1, "cannot write missing/input.bmp ("},
        {"OutputIsThePicture",
         [](const ScratchDir& dir) {
             writeSquarePng(dir, "square.png");
             return std::vector<std::string>{"square.png", "./square.png"};
         },
         1, "the output ./square.png is the picture itself"},
        {"WrongCommandLine", [](const ScratchDir&) { return std::vector<std::string>{"picture.png"}; }, 2,
         "expected two file names"},
        {"PageItLacks",
         [](const ScratchDir& dir) {
             writeSquarePng(dir, "square.png");
             return std::vector<std::string>{"--page", "2", "square.png", "input.bmp"};
         },
         2, "square.png has one page only; leave out --page"},
    };
}

class PrepareFailure : public ::testing::TestWithParam<FailureCase> {};

// One line on standard error naming the cause, the status, nothing on
// standard output, and the folder as it was: an earlier output intact and no
// file left beside it.
TEST_P(PrepareFailure, SaysWhyInOneLineAndWritesNothing) {
    const FailureCase& failure = GetParam();
    const ScratchDir dir;
    const std::vector<std::string> arguments = failure.arrange(dir);
    quorvel::testing::writeFileText(dir / "input.bmp", "an earlier output");
    std::vector<std::filesystem::path> before;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) before.push_back(entry.path());
    std::sort(before.begin(), before.end());
    std::vector<quorvel::testing::Bytes> contents;
    for (const auto& file : before) contents.push_back(quorvel::testing::readFileBytes(file));

    const RunResult run = quorvel::testing::runTool(prepareProgram, arguments, dir.path());
    EXPECT_EQ(run.status, failure.status);
    EXPECT_EQ(run.out, "");
    EXPECT_TRUE(run.err.starts_with(std::string("quorvel-prepare: ") + failure.said)) << run.err;
    EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    EXPECT_TRUE(run.err.ends_with("\n"));

    std::vector<std::filesystem::path> after;
    for (const auto& entry : std::filesystem::directory_iterator(dir.path())) after.push_back(entry.path());
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, before);
    for (std::size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(quorvel::testing::readFileBytes(before[i]), contents[i]) << before[i];
    }
}

INSTANTIATE_TEST_SUITE_P(Failures, PrepareFailure, ::testing::ValuesIn(failureCases()),
                         [](const ::testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace
