// Writes the project's own seed files for the fuzz target: one small picture
// at each depth that `save` writes, with sizes that leave row padding, and two
// damaged copies of one of them, so that the replay meets a file cut in its
// rows and one without a BMP signature even without the BMP corpus.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>

namespace {

bool writeFile(const std::string& name, const std::vector<std::uint8_t>& bytes, std::size_t count) {
    std::ofstream out(name, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(count));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s directory\n", argv[0]);
        return 2;
    }
    const std::string directory = argv[1];
    std::filesystem::create_directories(directory);
    struct Seed {
        int depth;
        int width;
        int height;
    };
    constexpr Seed seeds[] = {{1, 9, 5}, {4, 3, 7}, {8, 5, 3}, {16, 3, 4}, {24, 5, 2}, {32, 3, 3}};
    for (const Seed& seed : seeds) {
        vellumar::BMP picture;
        if (!picture.resize(seed.width, seed.height) || !picture.changeBitDepth(seed.depth)) return 1;
        for (int x = 0; x < seed.width; ++x) {
            for (int y = 0; y < seed.height; ++y) {
                vellumar::Pixel& pixel = picture.pixelAt(x, y);
                pixel.red = static_cast<std::uint8_t>(40 * x);
                pixel.green = static_cast<std::uint8_t>(60 * y);
                pixel.blue = static_cast<std::uint8_t>(25 * (x + y));
                pixel.alpha = static_cast<std::uint8_t>(x * y);
            }
        }
        std::vector<std::uint8_t> bytes;
        if (!picture.save(bytes)) return 1;
        const std::string name = directory + "/own-" + std::to_string(seed.depth) + "bit";
        if (!writeFile(name + ".bmp", bytes, bytes.size())) return 1;
        if (seed.depth == 24) {
            if (!writeFile(name + "-cut.bmp", bytes, bytes.size() - 3)) return 1;
            bytes[1] = 'X';
            if (!writeFile(name + "-unsigned.bmp", bytes, bytes.size())) return 1;
        }
    }
    return 0;
}
