// Byte-order check: a plain driver, no test framework, so that it can be
// cross-built for a big-endian host and run under an emulator.
//
//   check DIR [--host big|little]  absolute checks; files go to DIR
//   write DIR                      writes the comparison pictures to DIR
//   dump FILE...                   loads each file and lists what it holds
//
// scripts/bigendian.sh runs `write` and `dump` on both hosts and compares the
// results; `check` stands on its own on either host.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "bmp_builder.h"
#include "byte_order.h"
#include "bytes.h"
#include "pictures.h"

namespace {

using quorvel::testing::afterRoundTrip;
using quorvel::testing::ByteWriter;
using quorvel::testing::Bytes;
using quorvel::testing::Headers;
using quorvel::testing::paintNoise;
using quorvel::testing::readFileBytes;
using quorvel::testing::writeFileBytes;
using vellumar::BITMAPFILEHEADER;
using vellumar::BITMAPINFOHEADER;
using vellumar::BMP;
using vellumar::Pixel;

int failures = 0;

#define CHECK(condition)                                                                   \
    do {                                                                                   \
        if (!(condition)) {                                                                \
            ++failures;                                                                    \
            std::cerr << __FILE__ << ":" << __LINE__ << ": CHECK failed: " #condition "\n"; \
        }                                                                                  \
    } while (false)

// Resolutions whose every byte differs, so that a missed or doubled swap shows.
constexpr std::int32_t craftedXPelsPerMeter = 0x00012345;
constexpr std::int32_t craftedYPelsPerMeter = 0x00023456;

// The two headers of a file whose rows start right after tableBytes.
ByteWriter headers(int width, int height, int depth, std::uint32_t compression, std::uint32_t tableBytes,
                   std::uint32_t imageBytes) {
    Headers fields;
    fields.bfSize = 54 + tableBytes + imageBytes;
    fields.bfOffBits = 54 + tableBytes;
    fields.biWidth = width;
    fields.biHeight = height;
    fields.biBitCount = static_cast<std::uint16_t>(depth);
    fields.biCompression = compression;
    fields.biSizeImage = imageBytes;
    fields.biXPelsPerMeter = craftedXPelsPerMeter;
    fields.biYPelsPerMeter = craftedYPelsPerMeter;
    return fields.start();
}

// A 3 x 2 16-bit file of the given words, top row first, with 5-6-5 masks
// (compression 3) or without masks (compression 0, read as 5-5-5).
Bytes sixteenBitFile(const std::uint16_t (&words)[6], bool withMasks) {
    constexpr int rowBytes = 8;  // 3 words, padded to 4
    ByteWriter out = headers(3, 2, 16, withMasks ? 3 : 0, withMasks ? 12 : 0, 2 * rowBytes);
    if (withMasks) out.u32(0xF800).u32(0x07E0).u32(0x001F);
    for (int row : {1, 0}) {  // bottom-up
        ByteWriter pixels;
        for (int x = 0; x < 3; ++x) pixels.u16(words[3 * row + x]);
        out.row(pixels.bytes);
    }
    return out.bytes;
}

// A 24-bit 1 x 1 file that exists to carry the crafted resolution.
Bytes resolutionCarrier() {
    return headers(1, 1, 24, 0, 0, 4).row({10, 20, 30}).bytes;
}

// The words the 16-bit reads are checked with, top row first.
constexpr std::uint16_t sixteenBitWords[6] = {0x1234, 0xF800, 0x07E0, 0x001F, 0xABCD, 0x8001};

struct Picture {
    int depth;
    int width;
    int height;
};

// Odd sizes, so that every depth writes row padding.
constexpr Picture pictures[] = {{1, 37, 5}, {4, 29, 7}, {8, 31, 9}, {16, 19, 11}, {24, 23, 13}, {32, 17, 3}};

// One picture: the crafted resolution, custom table entries at the indexed
// depths (alpha included, which the table keeps) and noise pixels, the same
// on every host.
void makePicture(BMP& image, const Picture& picture, const std::filesystem::path& carrier) {
    CHECK(image.load(carrier.string().c_str()));
    CHECK(image.changeBitDepth(picture.depth));
    CHECK(image.resize(picture.width, picture.height));
    if (picture.depth <= 8) {
        const int last = image.colorCount() - 1;
        CHECK(image.setTableColor(0, Pixel{0x11, 0x22, 0x33, 0x44}));
        CHECK(image.setTableColor(last, Pixel{0xEE, 0xDD, 0xCC, 0xBB}));
        if (last > 2) CHECK(image.setTableColor(last / 2, Pixel{0x01, 0x80, 0xFE, 0x7F}));
    }
    paintNoise(image, static_cast<std::uint32_t>(picture.depth));
}

std::string pictureName(int depth) { return "depth" + std::to_string(depth) + ".bmp"; }

// Writes the crafted inputs and the six pictures into directory.
bool writeAll(const std::filesystem::path& directory) {
    std::filesystem::create_directories(directory);
    const auto carrier = directory / "resolution.bmp";
    bool written = writeFileBytes(carrier, resolutionCarrier());
    written &= writeFileBytes(directory / "words565.bmp", sixteenBitFile(sixteenBitWords, true));
    written &= writeFileBytes(directory / "words555.bmp", sixteenBitFile(sixteenBitWords, false));
    for (const Picture& picture : pictures) {
        BMP image;
        makePicture(image, picture, carrier);
        written &= image.save((directory / pictureName(picture.depth)).string().c_str());
    }
    return written;
}

// ---- check ----

void checkHost(const std::string& expectedHost) {
    const bool big = vellumar::detail::hostIsBigEndian();
    // The library's run-time test must agree with the compiler's view of the target.
    CHECK(big == (std::endian::native == std::endian::big));
    if (!expectedHost.empty()) CHECK(big == (expectedHost == "big"));
    std::cout << "host byte order: " << (big ? "big" : "little") << "-endian\n";
}

void checkSwaps() {
    // Little-endian bytes give the same values on every host, and back.
    using vellumar::detail::fromLittleEndian;
    using vellumar::detail::toLittleEndian;
    const std::uint8_t bytes[4] = {0x78, 0x56, 0x34, 0xF2};
    CHECK(fromLittleEndian<std::uint16_t>(bytes) == 0x5678);
    CHECK(fromLittleEndian<std::uint32_t>(bytes) == 0xF2345678u);
    CHECK(fromLittleEndian<std::int32_t>(bytes) == -231451016);  // 0xF2345678
    std::uint8_t out[4] = {};
    toLittleEndian(std::int32_t{-231451016}, out);
    CHECK(std::equal(out, out + 4, bytes));
    toLittleEndian(std::uint16_t{0x1234}, out);
    CHECK(out[0] == 0x34 && out[1] == 0x12 && out[2] == 0x34);

    BITMAPFILEHEADER file;
    file.bfSize = 54;
    file.swapByteOrder();
    CHECK(file.bfType == 16973);
    CHECK(file.bfSize == 905969664u);
    file.swapByteOrder();
    CHECK(file.bfType == 19778);
    CHECK(file.bfSize == 54);

    BITMAPINFOHEADER info;
    info.biWidth = -1;
    info.biHeight = 256;
    info.biXPelsPerMeter = craftedXPelsPerMeter;
    info.swapByteOrder();
    CHECK(info.biWidth == -1);
    CHECK(info.biHeight == 65536);
    CHECK(info.biPlanes == 0x0100);
    CHECK(info.biXPelsPerMeter == 0x45230100);
    info.swapByteOrder();
    CHECK(info.biHeight == 256);
    CHECK(info.biXPelsPerMeter == craftedXPelsPerMeter);
}

// Files the writer must produce byte for byte: headers, masks, pixel words, table.
void checkWrittenBytes(const std::filesystem::path& directory) {
    const auto carrier = directory / "resolution.bmp";
    CHECK(writeFileBytes(carrier, resolutionCarrier()));

    // 16 bits: each pixel chosen to give the word beside it.
    struct WordCase {
        int x, y;
        Pixel pixel;
        std::uint16_t word;
    };
    const WordCase wordCases[] = {
        {0, 0, Pixel{160, 68, 16, 9}, 0x1234},   {1, 0, Pixel{104, 120, 168, 0}, 0xABCD},
        {2, 0, Pixel{255, 255, 255, 0}, 0xFFFF}, {0, 1, Pixel{7, 3, 7, 255}, 0x0000},
        {1, 1, Pixel{0, 0, 255, 0}, 0xF800},     {2, 1, Pixel{255, 0, 0, 0}, 0x001F},
    };
    BMP sixteen;
    CHECK(sixteen.load(carrier.string().c_str()));
    CHECK(sixteen.changeBitDepth(16));
    CHECK(sixteen.resize(3, 2));
    std::uint16_t words[6] = {};
    for (const WordCase& c : wordCases) {
        sixteen.pixelAt(c.x, c.y) = c.pixel;
        words[3 * c.y + c.x] = c.word;
    }
    const auto sixteenPath = directory / "written16.bmp";
    CHECK(sixteen.save(sixteenPath.string().c_str()));
    CHECK(readFileBytes(sixteenPath) == sixteenBitFile(words, true));

    // 1 bit: table entries are byte sequences blue, green, red, alpha.
    BMP oneBit;
    CHECK(oneBit.load(carrier.string().c_str()));
    CHECK(oneBit.changeBitDepth(1));
    CHECK(oneBit.resize(3, 1));
    const Pixel dark{1, 2, 3, 4};
    const Pixel light{250, 251, 252, 253};
    CHECK(oneBit.setTableColor(0, dark));
    CHECK(oneBit.setTableColor(1, light));
    oneBit.pixelAt(0, 0) = light;
    oneBit.pixelAt(1, 0) = dark;
    oneBit.pixelAt(2, 0) = light;
    const auto oneBitPath = directory / "written1.bmp";
    CHECK(oneBit.save(oneBitPath.string().c_str()));
    ByteWriter expected = headers(3, 1, 1, 0, 8, 4);
    expected.u8(1).u8(2).u8(3).u8(4).u8(250).u8(251).u8(252).u8(253);
    expected.u8(0b1010'0000).u8(0).u8(0).u8(0);
    CHECK(readFileBytes(oneBitPath) == expected.bytes);
}

void checkSixteenBitReads(const std::filesystem::path& directory) {
    struct Expected {
        std::uint8_t red, green, blue;
    };
    // By hand from the words above: each channel keeps its field's top five bits, times 8.
    const Expected as565[6] = {{16, 64, 160}, {248, 0, 0}, {0, 248, 0}, {0, 0, 248}, {168, 120, 104}, {128, 0, 8}};
    const Expected as555[6] = {{32, 136, 160}, {240, 0, 0}, {8, 248, 0}, {0, 0, 248}, {80, 240, 104}, {0, 0, 8}};
    for (const bool withMasks : {true, false}) {
        const auto path = directory / (withMasks ? "read565.bmp" : "read555.bmp");
        CHECK(writeFileBytes(path, sixteenBitFile(sixteenBitWords, withMasks)));
        BMP image;
        CHECK(image.load(path.string().c_str()));
        CHECK(image.getWidth() == 3 && image.getHeight() == 2 && image.getBitDepth() == 16);
        CHECK(image.getXPelsPerMeter() == craftedXPelsPerMeter);
        CHECK(image.getYPelsPerMeter() == craftedYPelsPerMeter);
        for (int i = 0; i < 6; ++i) {
            const Expected& e = withMasks ? as565[i] : as555[i];
            const bool right = image.pixelAt(i % 3, i / 3) == Pixel{e.blue, e.green, e.red, 0};
            if (!right) std::cerr << (withMasks ? "5-6-5" : "5-5-5") << " word " << i << " read wrong\n";
            CHECK(right);
        }
    }
}

// Every depth saved and loaded again keeps what its format can hold.
void checkRoundTrips(const std::filesystem::path& directory) {
    const auto carrier = directory / "resolution.bmp";
    for (const Picture& picture : pictures) {
        BMP original;
        makePicture(original, picture, carrier);
        const auto path = directory / pictureName(picture.depth);
        CHECK(original.save(path.string().c_str()));
        BMP loaded;
        CHECK(loaded.load(path.string().c_str()));
        CHECK(loaded.getWidth() == picture.width && loaded.getHeight() == picture.height);
        CHECK(loaded.getBitDepth() == picture.depth);
        CHECK(loaded.getXPelsPerMeter() == craftedXPelsPerMeter);
        CHECK(loaded.getYPelsPerMeter() == craftedYPelsPerMeter);
        for (int i = 0; i < (picture.depth <= 8 ? original.colorCount() : 0); ++i) {
            CHECK(loaded.tableColor(i) == original.tableColor(i));
        }
        int wrongPixels = 0;
        for (int y = 0; y < picture.height; ++y) {
            for (int x = 0; x < picture.width; ++x) {
                if (!(loaded.pixelAt(x, y) == afterRoundTrip(original, original.pixelAt(x, y)))) ++wrongPixels;
            }
        }
        if (wrongPixels != 0) std::cerr << "depth " << picture.depth << ": " << wrongPixels << " pixels differ\n";
        CHECK(wrongPixels == 0);
    }
}

int runCheck(const std::filesystem::path& directory, const std::string& expectedHost) {
    std::filesystem::create_directories(directory);
    checkHost(expectedHost);
    checkSwaps();
    checkWrittenBytes(directory);
    checkSixteenBitReads(directory);
    checkRoundTrips(directory);
    std::cout << (failures == 0 ? "all checks passed\n" : std::to_string(failures) + " checks failed\n");
    return failures == 0 ? 0 : 1;
}

// ---- dump ----

void printPixel(const Pixel& pixel) {
    char text[10];
    std::snprintf(text, sizeof text, " %02x%02x%02x%02x", pixel.red, pixel.green, pixel.blue, pixel.alpha);
    std::cout << text;
}

// Everything a load leaves in the object, in a form two hosts can diff.
void dump(const char* fileName) {
    std::cout << "== " << fileName << "\n";
    BMP image;
    const bool loaded = image.load(fileName);
    std::cout << "loaded " << loaded << ", " << image.getWidth() << " x " << image.getHeight() << ", depth "
              << image.getBitDepth() << ", resolution " << image.getXPelsPerMeter() << " "
              << image.getYPelsPerMeter() << "\n";
    if (image.getBitDepth() <= 8) {
        std::cout << "table";
        for (int i = 0; i < image.colorCount(); ++i) printPixel(image.tableColor(i));
        std::cout << "\n";
    }
    for (int y = 0; y < image.getHeight(); ++y) {
        std::cout << "row " << y << ":";
        for (int x = 0; x < image.getWidth(); ++x) printPixel(image.pixelAt(x, y));
        std::cout << "\n";
    }
}

int usage() {
    std::cerr << "usage: vellumar_byte_order_check check DIR [--host big|little]\n"
                 "       vellumar_byte_order_check write DIR\n"
                 "       vellumar_byte_order_check dump FILE...\n";
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    if (args.size() >= 2 && args[0] == "check") {
        std::string expectedHost;
        if (args.size() == 4 && args[2] == "--host" && (args[3] == "big" || args[3] == "little")) {
            expectedHost = args[3];
        } else if (args.size() != 2) {
            return usage();
        }
        return runCheck(args[1], expectedHost);
    }
    if (args.size() == 2 && args[0] == "write") return writeAll(args[1]) ? 0 : 1;
    if (args.size() >= 2 && args[0] == "dump") {
        for (int i = 2; i < argc; ++i) dump(argv[i]);
        return 0;
    }
    return usage();
}
