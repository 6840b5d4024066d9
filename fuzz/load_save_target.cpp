// The fuzz target: arbitrary bytes go to `load` as a file; the picture it
// leaves is saved at its own depth and read back, and what must survive the
// trip is checked. Shared by the libFuzzer binary and the replay driver.
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vellumar/bmp.h>
#include "format.h"

#include "pictures.h"

namespace {

// An anonymous in-memory file, reached by name through /proc so that `load`
// and `save` open it like any other file; nothing is left behind on a crash.
class MemoryFile {
public:
    explicit MemoryFile(const char* label) : descriptor(memfd_create(label, 0)) {
        if (descriptor < 0) {
            std::perror("memfd_create");
            std::abort();
        }
        path = "/proc/self/fd/" + std::to_string(descriptor);
    }
    MemoryFile(const MemoryFile&) = delete;
    MemoryFile& operator=(const MemoryFile&) = delete;
    ~MemoryFile() { close(descriptor); }

    const char* name() const { return path.c_str(); }

    void replaceContents(const std::uint8_t* data, std::size_t size) {
        if (ftruncate(descriptor, 0) != 0) fatal("ftruncate failed");
        std::size_t written = 0;
        while (written < size) {
            const ssize_t n = pwrite(descriptor, data + written, size - written, static_cast<off_t>(written));
            if (n <= 0) fatal("pwrite failed");
            written += static_cast<std::size_t>(n);
        }
    }

    [[noreturn]] static void fatal(const char* what) {
        std::perror(what);
        std::abort();
    }

private:
    int descriptor;
    std::string path;
};

// The reader allocates and whitens the whole picture its header declares, so
// a header of a few bytes can ask for hundreds of megabytes, and every pixel
// is then saved and read back. Such inputs would dominate the run while
// exercising nothing but the fill, so an input is skipped when it declares
// more pixels than a 1-bit file of its length could carry, plus some slack for
// files cut short. Headers above the reader's own limit of 2^28 pixels are
// refused before any allocation and stay in.
constexpr std::int64_t slackPixels = std::int64_t{1} << 16;
constexpr std::int64_t readerLimit = vellumar::detail::maximumLoadPixels;
// Saving and reading back cost far more per pixel than reading.
constexpr std::int64_t saveLimit = 1'000'000;

std::int32_t littleEndian32(const std::uint8_t* bytes) {
    const std::uint32_t value = bytes[0] | bytes[1] << 8 | bytes[2] << 16 | std::uint32_t{bytes[3]} << 24;
    return static_cast<std::int32_t>(value);
}

bool declaresCostlyPicture(const std::uint8_t* data, std::size_t size) {
    constexpr std::size_t widthOffset = 18;
    constexpr std::size_t heightOffset = 22;
    if (size < heightOffset + 4) return false;
    const std::int64_t width = littleEndian32(data + widthOffset);
    const std::int64_t height = littleEndian32(data + heightOffset);
    if (width <= 0 || height <= 0) return false;
    const std::int64_t pixels = width * height;
    const std::int64_t carried = 8 * static_cast<std::int64_t>(size) + slackPixels;
    return pixels > carried && pixels <= readerLimit;
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "round trip broken: %s\n", what);
    std::abort();
}

// What a saved picture must give back when it is read again: its size, depth
// and resolution, the whole colour table, and every pixel as much as its
// depth keeps of it.
void checkRoundTrip(vellumar::BMP& original, vellumar::BMP& reread) {
    check(reread.getWidth() == original.getWidth(), "width");
    check(reread.getHeight() == original.getHeight(), "height");
    check(reread.getBitDepth() == original.getBitDepth(), "bit depth");
    const auto writtenResolution = [](int value) { return value != 0 ? value : 3780; };
    check(reread.getXPelsPerMeter() == writtenResolution(original.getXPelsPerMeter()), "horizontal resolution");
    check(reread.getYPelsPerMeter() == writtenResolution(original.getYPelsPerMeter()), "vertical resolution");

    const int depth = original.getBitDepth();
    if (depth == 1 || depth == 4 || depth == 8) {
        for (int i = 0; i < original.colorCount(); ++i) {
            check(reread.tableColor(i) == original.tableColor(i), "color table entry");
        }
    }
    for (int y = 0; y < original.getHeight(); ++y) {
        for (int x = 0; x < original.getWidth(); ++x) {
            const vellumar::Pixel expected = quorvel::testing::afterRoundTrip(original, original.pixelAt(x, y));
            check(reread.pixelAt(x, y) == expected, "pixel");
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static MemoryFile input("vellumar-fuzz-input");
    static MemoryFile output("vellumar-fuzz-output");
    vellumar::warningsEnabled = false;  // messages cost a flush per line

    if (declaresCostlyPicture(data, size)) return 0;
    input.replaceContents(data, size);

    // Whatever load made of the input, refused or cut short, is a picture
    // that must survive being saved and read back.
    vellumar::BMP picture;
    picture.load(input.name());
    if (std::int64_t{picture.getWidth()} * picture.getHeight() > saveLimit) return 0;

    check(picture.save(output.name()), "save");
    vellumar::BMP reread;
    check(reread.load(output.name()), "load of a saved picture");
    checkRoundTrip(picture, reread);
    return 0;
}
