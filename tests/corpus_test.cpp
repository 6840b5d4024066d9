// The public BMP corpus: good (g), questionable (q) and bad (b) files.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "allocation_probe.h"
#include <vellumar/bmp.h>
#include "memory_forms.h"
#include "reader_support.h"

#ifndef QUORVEL_BMPSUITE_DIR
#error "QUORVEL_BMPSUITE_DIR names the corpus folder"
#endif

namespace {

namespace fs = std::filesystem;
using vellumar::BMP;
using vellumar::Pixel;
using namespace quorvel::testing;

// The corpus folder comes from the build through QUORVEL_BMPSUITE_DIR; the #error above stops any
// build that does not define it.
const fs::path corpus{QUORVEL_BMPSUITE_DIR};

// Gathers the .bmp files of the g, q and b folders. A folder that is not there is passed over, so
// with no corpus the list is empty and each test skips instead of failing.
std::vector<fs::path> corpusFiles() {
    std::vector<fs::path> files;
    for (const char* folder : {"g", "q", "b"}) {
        if (!fs::is_directory(corpus / folder)) continue;
        for (const fs::directory_entry& entry : fs::directory_iterator(corpus / folder)) {
            // The extension is compared exactly, so only names ending in lower-case .bmp are
            // taken.
            if (entry.path().extension() == ".bmp") files.push_back(entry.path());
        }
    }
    // directory_iterator gives no fixed order. Sorting makes the files, and so the first failure
    // reported, the same on every run.
    std::sort(files.begin(), files.end());
    return files;
}

// rfind from position 0 can only match at the start, so this is true exactly when text begins with
// prefix. An empty prefix always matches.
bool startsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// Every file is read or refused: the object stays whole, nothing large is
// allocated for pictures of at most 127 x 64, and each printed line has the
// library's form.
TEST(Corpus, EveryFileLoadsOrIsRefusedWithoutHarm) {
    const std::vector<fs::path> files = corpusFiles();
    // An empty list means no corpus, so the test is marked skipped rather than passing with
    // nothing checked.
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        BMP image;
        // Cleared before each load so that the largest allocation checked below belongs to this
        // file alone.
        resetLargestAllocation();
        const LoadOutcome outcome = loadCapturing(image, file.string());
        // The bound is 1 << 20 = 1,048,576 bytes. That is far above what the corpus's 127 x 64 =
        // 8,128 pixels need, so reaching it would mean memory sized beyond what the picture holds.
        EXPECT_LT(largestAllocation(), std::size_t{1} << 20);
        // Whether the file is read or refused, the object must keep a size of at least 1 x 1 and
        // one of the depths 1, 4, 8, 16, 24 or 32.
        EXPECT_GE(image.getWidth(), 1);
        EXPECT_GE(image.getHeight(), 1);
        const int depth = image.getBitDepth();
        EXPECT_TRUE(depth == 1 || depth == 4 || depth == 8 || depth == 16 || depth == 24 || depth == 32) << depth;

        // Each printed line must open with the error or warning prefix. The following lines of a
        // message must open with 15 spaces.
        std::istringstream lines(outcome.output);
        for (std::string line; std::getline(lines, line);) {
            EXPECT_TRUE(startsWith(line, "Vellumar Error: ") || startsWith(line, "Vellumar Warning: ") ||
                        startsWith(line, std::string(15, ' ')))
                << line;
        }
        // A load that stops on short data fails, yet keeps the size and depth its headers gave, as
        // the crafted EightBitTableCutShort case expects. So only the other refusals are held to
        // the reset state.
        const bool shortData = outcome.output.find("Could not read proper amount of data.") != std::string::npos;
        if (outcome.result) {
            // A successful load may warn, but it must print no error.
            EXPECT_EQ(outcome.output.find("Vellumar Error: "), std::string::npos);
        } else if (!shortData) {
            expectResetState(image);
        }
    }
}

// Given a file's bytes and its name, the memory form of load leaves what the
// file form leaves: the result, the messages and the whole picture.
TEST(Corpus, EveryFileLoadsFromMemoryAsFromTheFile) {
    const std::vector<fs::path> files = corpusFiles();
    if (files.empty()) GTEST_SKIP() << "no corpus at " << corpus;
    for (const fs::path& file : files) {
        SCOPED_TRACE(file.string());
        expectMemoryLoadLikeFile(file.string());
    }
}

// One pixel to check: x and y as pixelAt takes them, and the colour expected there.
struct Spot {
    int x;
    int y;
    Pixel color;
};

// One file of the g folder, named without its extension. Depth, width, height and spots are
// checked only when refusal is empty.
struct GoodFile {
    std::string name;
    std::string refusal;  // the first line's text after the file name; empty when the file is read
    int depth = 0;
    int width = 0;
    int height = 0;
    std::vector<Spot> spots;
};

// A file the library refuses. Only its name and message text matter, so the numbers stay 0 and
// there are no spots.
GoodFile refused(const std::string& name, const std::string& message) { return {name, message, 0, 0, 0, {}}; }

// Lets gtest print a parameter by its file name instead of as the raw bytes of the struct.
void PrintTo(const GoodFile& good, std::ostream* out) { *out << good.name; }

class GoodCorpus : public ::testing::TestWithParam<GoodFile> {};

TEST_P(GoodCorpus, ReadsThePixelsOrRefusesWithItsMessage) {
    const GoodFile& good = GetParam();
    // Only the g folder is listed here, by base name.
    const fs::path file = corpus / "g" / (good.name + ".bmp");
    // A missing file skips this one case, so a partial corpus still runs the rest.
    if (!fs::exists(file)) GTEST_SKIP() << "no corpus file " << file;

    BMP image;
    const LoadOutcome outcome = loadCapturing(image, file.string());
    if (!good.refusal.empty()) {
        EXPECT_FALSE(outcome.result);
        // The first line must be the error prefix, the full path and the refusal text; for rgb32bf
        // that is the path followed by " uses bit fields and is not a". The startsWith check
        // ignores the following lines.
        EXPECT_TRUE(startsWith(outcome.output, "Vellumar Error: " + file.string() + good.refusal + "\n"))
            << outcome.output;
        expectResetState(image);
        return;
    }
    EXPECT_TRUE(outcome.result) << outcome.output;
    EXPECT_EQ(outcome.output.find("Vellumar Error: "), std::string::npos) << outcome.output;
    EXPECT_EQ(image.getBitDepth(), good.depth);
    // ASSERT, not EXPECT: with a wrong size, the spot reads below could fall outside the picture.
    ASSERT_EQ(image.getWidth(), good.width);
    ASSERT_EQ(image.getHeight(), good.height);
    for (const Spot& spot : good.spots) {
        EXPECT_EQ(image.pixelAt(spot.x, spot.y), spot.color) << "pixel " << spot.x << ", " << spot.y;
    }
}

// Spot values as blue, green, red, alpha. Table entries carry the file's
// fourth byte (0 in these files) as alpha; 16-bit channels are the top five
// bits of each field times 8.
INSTANTIATE_TEST_SUITE_P(
    Reader, GoodCorpus,
    ::testing::Values(
        GoodFile{"pal1", "", 1, 127, 64,
                 {{0, 0, {255, 255, 255, 0}}, {126, 63, {0, 0, 0, 0}}, {10, 16, {0, 0, 0, 0}},
                  {100, 48, {255, 255, 255, 0}}}},
        GoodFile{"pal1bg", "", 1, 127, 64,
                 {{0, 0, {64, 255, 64, 0}}, {126, 63, {255, 64, 64, 0}}, {10, 16, {255, 64, 64, 0}},
                  {100, 48, {64, 255, 64, 0}}}},
        GoodFile{"pal1wb", "", 1, 127, 64,
                 {{0, 0, {255, 255, 255, 0}}, {0, 63, {0, 0, 0, 0}}, {10, 16, {0, 0, 0, 0}},
                  {100, 48, {255, 255, 255, 0}}}},
        GoodFile{"pal4", "", 4, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {255, 128, 255, 0}}, {126, 63, {0, 0, 0, 0}},
                  {10, 16, {0, 128, 255, 0}}}},
        GoodFile{"pal4gs", "", 4, 127, 64,
                 {{0, 0, {139, 139, 139, 0}}, {126, 0, {162, 162, 162, 0}}, {126, 63, {93, 93, 93, 0}},
                  {10, 16, {116, 116, 116, 0}}}},
        refused("pal4rle", " is (RLE) compressed."),
        GoodFile{"pal8-0", "", 8, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {204, 170, 153, 0}}, {126, 63, {102, 85, 102, 0}},
                  {10, 16, {102, 85, 204, 0}}}},
        GoodFile{"pal8", "", 8, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {204, 170, 153, 0}}, {126, 63, {102, 85, 102, 0}},
                  {100, 48, {153, 128, 153, 0}}}},
        GoodFile{"pal8gs", "", 8, 127, 64,
                 {{0, 0, {128, 128, 128, 0}}, {126, 0, {162, 162, 162, 0}}, {126, 63, {99, 99, 99, 0}},
                  {100, 48, {112, 112, 112, 0}}}},
        GoodFile{"pal8nonsquare", "", 8, 127, 32,
                 {{0, 0, {0, 0, 255, 0}}, {126, 31, {102, 85, 102, 0}}, {10, 8, {102, 85, 204, 0}},
                  {100, 24, {153, 128, 153, 0}}}},
        refused("pal8os2", " has an unsupported info header size of 12 bytes."),
        refused("pal8rle", " is (RLE) compressed."),
        refused("pal8topdown", " has a non-positive width or height."),
        GoodFile{"pal8v4", "", 8, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {204, 170, 153, 0}}, {126, 63, {102, 85, 102, 0}},
                  {10, 16, {102, 85, 204, 0}}}},
        GoodFile{"pal8v5", "", 8, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {204, 170, 153, 0}}, {126, 63, {102, 85, 102, 0}},
                  {100, 48, {153, 128, 153, 0}}}},
        GoodFile{"pal8w124", "", 8, 124, 61,
                 {{0, 0, {0, 0, 255, 0}}, {123, 0, {153, 128, 153, 0}}, {0, 60, {0, 0, 51, 0}},
                  {123, 60, {102, 85, 51, 0}}}},
        GoodFile{"pal8w125", "", 8, 125, 62,
                 {{0, 0, {0, 0, 255, 0}}, {124, 0, {204, 170, 204, 0}}, {124, 61, {102, 85, 102, 0}},
                  {10, 15, {51, 85, 204, 0}}}},
        GoodFile{"pal8w126", "", 8, 126, 63,
                 {{0, 0, {0, 0, 255, 0}}, {125, 0, {153, 128, 153, 0}}, {125, 62, {102, 85, 51, 0}},
                  {100, 47, {102, 85, 102, 0}}}},
        GoodFile{"rgb16-565", "", 16, 127, 64,
                 {{0, 0, {0, 0, 248, 0}}, {126, 0, {184, 152, 152, 0}}, {126, 63, {120, 96, 96, 0}},
                  {100, 48, {112, 104, 104, 0}}}},
        GoodFile{"rgb16-565pal", "", 16, 127, 64,
                 {{0, 0, {0, 0, 248, 0}}, {126, 0, {184, 152, 152, 0}}, {126, 63, {120, 96, 96, 0}},
                  {10, 16, {80, 80, 184, 0}}}},
        GoodFile{"rgb16", "", 16, 127, 64,
                 {{0, 0, {0, 0, 248, 0}}, {126, 0, {184, 152, 152, 0}}, {126, 63, {120, 96, 96, 0}},
                  {100, 48, {112, 104, 104, 0}}}},
        GoodFile{"rgb16bfdef", "", 16, 127, 64,
                 {{0, 0, {0, 0, 248, 0}}, {126, 0, {184, 152, 152, 0}}, {126, 63, {120, 96, 96, 0}},
                  {10, 16, {80, 80, 184, 0}}}},
        GoodFile{"rgb24", "", 24, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {189, 159, 159, 0}}, {126, 63, {126, 96, 96, 0}},
                  {100, 48, {115, 111, 111, 0}}}},
        GoodFile{"rgb24pal", "", 24, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {189, 159, 159, 0}}, {126, 63, {126, 96, 96, 0}},
                  {10, 16, {82, 82, 190, 0}}}},
        GoodFile{"rgb32", "", 32, 127, 64,
                 {{0, 0, {0, 0, 255, 0}}, {126, 0, {189, 159, 159, 0}}, {126, 63, {126, 96, 96, 0}},
                  {100, 48, {115, 111, 111, 0}}}},
        refused("rgb32bf", " uses bit fields and is not a"),
        refused("rgb32bfdef", " uses bit fields and is not a")),
    [](const ::testing::TestParamInfo<GoodFile>& info) {
        // gtest names may hold only letters, digits and underscores, so "rgb16-565" becomes
        // "rgb16_565". Other names pass unchanged.
        std::string name = info.param.name;
        std::replace(name.begin(), name.end(), '-', '_');
        return name;
    });

}  // namespace
