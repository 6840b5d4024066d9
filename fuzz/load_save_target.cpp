// The fuzz target: arbitrary bytes go to `load` from memory; the picture it
// leaves is saved into memory at its own depth and read back, and what must
// survive the trip is checked. readBmpInfo must agree with load on the same
// bytes, and on a sample of inputs the file forms of load, readBmpInfo and
// save must agree with the memory forms. Shared by the libFuzzer binary and
// the replay driver.
#include "load_save_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "pictures.h"

namespace quorvel::fuzzing {
bool crossCheckEveryInput = false;

void prepareForReplay() { crossCheckEveryInput = true; }
}  // namespace quorvel::fuzzing

namespace {

using Bytes = std::span<const std::uint8_t>;

// The scratch file's name once it exists: a failed check removes the file,
// as the process then ends without running destructors.
const char* scratchName = nullptr;

[[noreturn]] void fail() {
    if (scratchName != nullptr) std::remove(scratchName);
    std::abort();
}

[[noreturn]] void fatal(const char* what) {
    std::perror(what);
    fail();
}

void check(bool holds, const char* what) {
    if (holds) return;
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    fail();
}

// A real file, one per process, rewritten for each input that is
// cross-checked and removed when the process ends.
class ScratchFile {
public:
    ScratchFile() {
        std::string pattern = (std::filesystem::temp_directory_path() / "vellumar-fuzz-XXXXXX").string();
        descriptor = mkstemp(pattern.data());
        if (descriptor < 0) fatal("mkstemp");
        path = pattern;
        scratchName = path.c_str();
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;
    ~ScratchFile() {
        scratchName = nullptr;
        close(descriptor);
        std::remove(path.c_str());
    }

    const char* name() const { return path.c_str(); }

    void replaceContents(Bytes bytes) {
        if (ftruncate(descriptor, 0) != 0) fatal("ftruncate");
        std::size_t written = 0;
        while (written < bytes.size()) {
            const ssize_t n =
                pwrite(descriptor, bytes.data() + written, bytes.size() - written, static_cast<off_t>(written));
            if (n <= 0) fatal("pwrite");
            written += static_cast<std::size_t>(n);
        }
    }

    // What is in the file now, whoever wrote it: `save` reopens it by name.
    std::vector<std::uint8_t> contents() const {
        struct stat status {};
        if (fstat(descriptor, &status) != 0) fatal("fstat");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(status.st_size));
        std::size_t done = 0;
        while (done < bytes.size()) {
            const ssize_t n = pread(descriptor, bytes.data() + done, bytes.size() - done, static_cast<off_t>(done));
            if (n <= 0) fatal("pread");
            done += static_cast<std::size_t>(n);
        }
        return bytes;
    }

private:
    int descriptor;
    std::string path;
};

ScratchFile& scratchFile() {
    static ScratchFile file;
    return file;
}

// What the library reported since the last clear(). Nothing is printed: the
// handler replaces standard output and its flush per line. Texts of every
// message are kept only while a cross-check needs them; the last error's is
// always kept, as load's refusal is compared with readBmpInfo's.
struct Reports {
    bool keepTexts = false;
    int count = 0;
    std::string lastError;
    std::vector<std::string> texts;

    void clear() {
        count = 0;
        lastError.clear();
        texts.clear();
    }
};

Reports reports;

bool installMessageHandler() {
    vellumar::warningsEnabled = true;
    vellumar::messageHandler = [](const vellumar::Message& message) {
        ++reports.count;
        if (message.severity == vellumar::Severity::Error) reports.lastError = message.text();
        if (reports.keepTexts) reports.texts.push_back(message.text());
    };
    return true;
}

void printReports(const char* form, const std::vector<std::string>& texts) {
    std::fprintf(stderr, "%s reported %zu message(s):\n", form, texts.size());
    for (const std::string& text : texts) std::fprintf(stderr, "%s", text.c_str());
}

// The reader allocates the whole picture its header declares, so a header of
// a few bytes could ask for hundreds of megabytes, and every pixel is then
// saved and read back. Such inputs would dominate the run while exercising
// nothing but the fill, so load is given a limit of no more pixels than a
// 1-bit file of the input's length could carry, plus some slack for files
// cut short: it refuses the others before allocating anything.
constexpr std::int64_t slackPixels = std::int64_t{1} << 16;
// Saving and reading back cost far more per pixel than reading.
constexpr std::int64_t saveLimit = 1'000'000;

vellumar::LoadLimits limitsFor(Bytes bytes) {
    vellumar::LoadLimits limits;
    limits.maxPixels = 8 * static_cast<std::int64_t>(bytes.size()) + slackPixels;
    return limits;
}

// FNV-1a: the same bytes are always sampled alike, so a failing
// cross-check is found again when its input is replayed.
std::uint32_t fingerprint(Bytes bytes) {
    std::uint32_t hash = 2166136261u;
    for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 16777619u;
    return hash;
}

bool crossChecked(Bytes bytes) {
    return quorvel::fuzzing::crossCheckEveryInput || fingerprint(bytes) % 16 == 0;
}

// Same size, depth, colour table and pixels, all four bytes of each; the
// resolution too when asked.
bool samePicture(const vellumar::BMP& a, const vellumar::BMP& b, bool resolutionToo) {
    if (a.getWidth() != b.getWidth() || a.getHeight() != b.getHeight() || a.getBitDepth() != b.getBitDepth()) {
        return false;
    }
    if (resolutionToo &&
        (a.getXPelsPerMeter() != b.getXPelsPerMeter() || a.getYPelsPerMeter() != b.getYPelsPerMeter())) {
        return false;
    }
    const int depth = a.getBitDepth();
    if (depth == 1 || depth == 4 || depth == 8) {
        for (int i = 0; i < a.colorCount(); ++i) {
            if (a.tableColor(i) != b.tableColor(i)) return false;
        }
    }
    for (int y = 0; y < a.getHeight(); ++y) {
        if (!std::equal(a.row(y), a.row(y) + a.getWidth(), b.row(y))) return false;
    }
    return true;
}

// What load leaves after refusing a file that has a BMP signature.
bool isRefusedPicture(const vellumar::BMP& picture) {
    vellumar::BMP refused;
    check(refused.changeBitDepth(1), "changeBitDepth(1)");
    return samePicture(picture, refused, false);
}

bool sameInfo(const std::optional<vellumar::BmpInfo>& a, const std::optional<vellumar::BmpInfo>& b) {
    if (a.has_value() != b.has_value()) return false;
    return !a || (a->width == b->width && a->height == b->height && a->bitDepth == b->bitDepth);
}

// readBmpInfo on the bytes and limits load was given must answer exactly when
// load got past the headers, with the size and depth load produced, and must
// refuse with load's code and message. What load leaves after a refusal is
// checked here too: the object as it was without a BMP signature, else a
// 1 x 1, 1-bit picture.
void checkInfoAgreesWithLoad(Bytes bytes, const char* name, const vellumar::BMP& picture, bool loaded,
                             const std::string& loadError) {
    reports.clear();
    vellumar::MessageCode refusal = vellumar::MessageCode::None;
    const std::optional<vellumar::BmpInfo> info = vellumar::readBmpInfo(bytes, refusal, limitsFor(bytes), name);
    const vellumar::MessageCode loadRefusal = picture.getLoadError();
    check(loaded == (loadRefusal == vellumar::MessageCode::None), "load's result and its error code disagree");
    if (info) {
        check(reports.count == 0, "readBmpInfo reported a message for headers it accepted");
        check(refusal == vellumar::MessageCode::None, "readBmpInfo gave info and a refusal");
        const bool asDeclared = picture.getWidth() == info->width && picture.getHeight() == info->height &&
                                picture.getBitDepth() == info->bitDepth;
        // Rows that end early leave the declared picture; only the memory
        // for it, refused after the headers, leaves another.
        const bool memoryRefused = loadRefusal == vellumar::MessageCode::NoMemory && isRefusedPicture(picture);
        check(asDeclared || memoryRefused, "readBmpInfo and load disagree on the size or depth");
        check(loaded || memoryRefused || loadRefusal == vellumar::MessageCode::PixelDataShort,
              "load refused headers that readBmpInfo accepted");
        return;
    }
    check(!loaded, "readBmpInfo refused headers that load accepted");
    check(refusal == loadRefusal, "readBmpInfo and load refused with different codes");
    check(reports.lastError == loadError && !loadError.empty(), "readBmpInfo and load refused with different messages");
    const bool withoutSignature = bytes.size() >= 2 && (bytes[0] != 'B' || bytes[1] != 'M');
    if (withoutSignature) {
        const vellumar::BMP untouched;
        check(samePicture(picture, untouched, true), "a file without a BMP signature changed the picture");
    } else {
        check(isRefusedPicture(picture), "refused headers did not leave a 1 x 1, 1-bit picture");
    }
}

// The file forms of load and readBmpInfo on the same bytes, now in file,
// against the memory forms given the file's name: the same results, pictures
// and messages.
void checkFileFormsAgree(Bytes bytes, const ScratchFile& file, const vellumar::BMP& fromMemory, bool loadedFromMemory,
                         const std::vector<std::string>& memoryReports) {
    reports.clear();
    vellumar::BMP fromFile;
    const bool loadedFromFile = fromFile.load(file.name(), limitsFor(bytes));
    check(loadedFromFile == loadedFromMemory && fromFile.getLoadError() == fromMemory.getLoadError(),
          "load from a file and from memory gave different results");
    check(samePicture(fromFile, fromMemory, true), "load from a file and from memory gave different pictures");
    if (reports.texts != memoryReports) {
        printReports("load from a file", reports.texts);
        printReports("load from memory", memoryReports);
        check(false, "load from a file and from memory reported different messages");
    }

    reports.clear();
    vellumar::MessageCode fileRefusal = vellumar::MessageCode::None;
    const std::optional<vellumar::BmpInfo> infoFromFile =
        vellumar::readBmpInfo(file.name(), fileRefusal, limitsFor(bytes));
    const std::vector<std::string> fileInfoReports = reports.texts;
    reports.clear();
    vellumar::MessageCode memoryRefusal = vellumar::MessageCode::None;
    const std::optional<vellumar::BmpInfo> infoFromMemory =
        vellumar::readBmpInfo(bytes, memoryRefusal, limitsFor(bytes), file.name());
    check(sameInfo(infoFromFile, infoFromMemory) && fileRefusal == memoryRefusal,
          "readBmpInfo of a file and of memory disagree");
    check(fileInfoReports == reports.texts, "readBmpInfo of a file and of memory reported different messages");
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
    [[maybe_unused]] static const bool handlerInstalled = installMessageHandler();

    const Bytes bytes(data, size);
    ScratchFile* file = crossChecked(bytes) ? &scratchFile() : nullptr;
    if (file != nullptr) file->replaceContents(bytes);
    const char* name = file != nullptr ? file->name() : vellumar::memoryName;

    // Whatever load made of the input, refused or cut short, is a picture
    // that must survive being saved and read back.
    reports.clear();
    reports.keepTexts = file != nullptr;
    vellumar::BMP picture;
    const bool loaded = picture.load(bytes, limitsFor(bytes), name);
    const std::string loadError = reports.lastError;
    const std::vector<std::string> loadReports = reports.texts;

    checkInfoAgreesWithLoad(bytes, name, picture, loaded, loadError);
    if (file != nullptr) checkFileFormsAgree(bytes, *file, picture, loaded, loadReports);
    reports.keepTexts = false;
    if (std::int64_t{picture.getWidth()} * picture.getHeight() > saveLimit) return 0;

    std::vector<std::uint8_t> saved;
    check(picture.save(saved), "save");
    if (file != nullptr) {
        check(picture.save(file->name()), "save to a file");
        check(file->contents() == saved, "save to a file and into memory wrote different bytes");
    }
    vellumar::BMP reread;
    check(reread.load(saved), "load of a saved picture");
    checkRoundTrip(picture, reread);
    return 0;
}
