// A small command-line front to Vellumar for the tests that check it against
// other BMP implementations:
//
//   vellumar_cli write <depth> <width> <height> <seed> <file>
//       saves a random picture, the same for the same arguments, and prints it
//   vellumar_cli dump <file>
//       loads the file and prints what it holds
//
// The picture goes to standard output as one JSON line, after whatever the
// library printed: {"loaded", "width", "height", "depth", "rgba"}, where
// "rgba" is the hex of red, green, blue, alpha for every pixel, rows from the
// top, each row left to right.
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <random>
#include <string>

#include <vellumar/bmp.h>

namespace {

int usage() {
    std::cerr << "usage: vellumar_cli write <depth> <width> <height> <seed> <file>\n"
                 "       vellumar_cli dump <file>\n";
    return 2;
}

void printPicture(vellumar::BMP& picture, bool loaded) {
    static constexpr char hexDigits[] = "0123456789abcdef";
    std::string rgba;
    rgba.reserve(static_cast<std::size_t>(picture.getWidth()) * static_cast<std::size_t>(picture.getHeight()) * 8);
    for (int y = 0; y < picture.getHeight(); ++y) {
        for (int x = 0; x < picture.getWidth(); ++x) {
            const vellumar::Pixel& pixel = picture.pixelAt(x, y);
            for (const std::uint8_t byte : {pixel.red, pixel.green, pixel.blue, pixel.alpha}) {
                rgba += hexDigits[byte >> 4];
                rgba += hexDigits[byte & 15];
            }
        }
    }
    std::cout << "{\"loaded\": " << (loaded ? "true" : "false") << ", \"width\": " << picture.getWidth()
              << ", \"height\": " << picture.getHeight() << ", \"depth\": " << picture.getBitDepth()
              << ", \"rgba\": \"" << rgba << "\"}" << std::endl;
}

// The engine's raw output is the same on every platform; the standard
// distributions are not, so none is used.
int write(int depth, int width, int height, unsigned seed, const char* fileName) {
    vellumar::BMP picture;
    if (!picture.changeBitDepth(depth) || !picture.resize(width, height)) return 1;
    std::mt19937 random(seed);
    const bool indexed = depth <= 8;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const std::uint32_t bits = random();
            vellumar::Pixel pixel;
            if (indexed) {
                // Table colours only, so that every pixel has an exact index to be written as.
                pixel = picture.tableColor(static_cast<int>(bits % static_cast<std::uint32_t>(picture.colorCount())));
            } else {
                pixel = {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8),
                         static_cast<std::uint8_t>(bits >> 16), static_cast<std::uint8_t>(bits >> 24)};
            }
            picture.pixelAt(x, y) = pixel;
        }
    }
    const bool saved = picture.save(fileName);
    printPicture(picture, saved);
    return saved ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    if (command == "write" && argc == 7) {
        return write(std::stoi(argv[2]), std::stoi(argv[3]), std::stoi(argv[4]),
                     static_cast<unsigned>(std::stoul(argv[5])), argv[6]);
    }
    if (command == "dump" && argc == 3) {
        vellumar::BMP picture;
        const bool loaded = picture.load(argv[2]);
        printPicture(picture, loaded);
        return 0;
    }
    return usage();
}
