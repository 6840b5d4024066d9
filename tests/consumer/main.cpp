// Writes a small picture through Vellumar, reads it back and compares.
#include <vellumar/bmp.h>

#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: consumer scratch.bmp\n";
        return 2;
    }
    const vellumar::Pixel marked{10, 20, 30, 0};

    vellumar::BMP picture;
    picture.resize(3, 2);
    picture.pixelAt(2, 1) = marked;
    if (!picture.save(argv[1])) return 1;

    vellumar::BMP copy;
    if (!copy.load(argv[1])) return 1;
    const bool same = copy.getWidth() == 3 && copy.getHeight() == 2 && copy.pixelAt(2, 1) == marked &&
                      copy.pixelAt(0, 0) == vellumar::Pixel{255, 255, 255, 0};
    std::cout << (same ? "round trip ok" : "round trip changed the picture") << "\n";
    return same ? 0 : 1;
}
