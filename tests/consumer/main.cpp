// What a program outside the tree does with Vellumar: writes a small picture,
// reads it back, moves it and reads it through a const reference; loads it
// under a limit and sees the refusal's code; gives a null file name.
#include <vellumar/bmp.h>

#include <iostream>
#include <string>
#include <utility>

// Built once as C++23 through pkg-config, whose flags must leave that
// standard as the build asked for it.
#ifdef CONSUMER_EXPECTS_CXX23
static_assert(__cplusplus > 202002L, "built as C++23");
#endif

namespace {

bool check(bool holds, const std::string& what) {
    if (!holds) std::cerr << "consumer: " << what << "\n";
    return holds;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::cerr << "usage: consumer scratch.bmp\n";
        return 2;
    }
    const char* scratch = argv[1];
    const vellumar::Pixel marked{10, 20, 30, 0};
    const vellumar::Pixel white{255, 255, 255, 0};
    std::string version = VELLUMAR_VERSION_STRING;
    bool ok = check(version.size() == 4 && version[0] == '0' + VELLUMAR_VERSION_MAJOR, "version " + version);

    vellumar::BMP picture;
    ok &= check(picture.resize(3, 2), "resize");
    picture.pixelAt(2, 1) = marked;
    ok &= check(picture.save(scratch), "save");

    vellumar::BMP loaded;
    ok &= check(loaded.load(scratch), "load");
    const vellumar::BMP moved = std::move(loaded);
    const vellumar::BMP& view = moved;
    ok &= check(view.getWidth() == 3 && view.getHeight() == 2, "size after the move");
    ok &= check(view.pixelAt(2, 1) == marked && view.row(0)[0] == white, "pixels through a const reference");
    ok &= check(loaded.getWidth() == 1 && loaded.getHeight() == 1, "the object moved from is a new one");

    vellumar::Message last;
    vellumar::messageHandler = [&last](const vellumar::Message& message) { last.code = message.code; };
    vellumar::LoadLimits limits;
    limits.maxPixels = 5;
    vellumar::BMP limited;
    ok &= check(!limited.load(scratch, limits), "a load over the limit");
    ok &= check(limited.getLoadError() == vellumar::MessageCode::OverLimit, "the limit's code");
    ok &= check(last.code == vellumar::MessageCode::OverLimit, "the limit's code in the message");

    ok &= check(!limited.load(nullptr) && limited.getLoadError() == vellumar::MessageCode::NoFileName, "null name");
    ok &= check(!picture.save(nullptr), "null name to save");
    vellumar::MessageCode refusal = vellumar::MessageCode::None;
    ok &= check(!vellumar::readBmpInfo(nullptr, refusal) && refusal == vellumar::MessageCode::NoFileName,
                "null name to readBmpInfo");

    std::cout << (ok ? "consumer ok" : "consumer failed") << "\n";
    return ok ? 0 : 1;
}
