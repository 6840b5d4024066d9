// Runs a fuzz target over files and directories named on the command line,
// without libFuzzer, so that the seed corpus and the regression inputs run
// as ordinary tests in every build. Each target's prepareForReplay turns on
// the checks it samples when fuzzing: replays are few, and a sampled check
// must not depend on luck.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "replay.h"

namespace {

namespace fs = std::filesystem;

void runOne(const fs::path& file) {
    std::printf("%s\n", file.c_str());  // names the input of a crash
    std::fflush(stdout);
    std::ifstream in(file, std::ios::binary);
    const std::vector<std::uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    LLVMFuzzerTestOneInput(bytes.data(), bytes.size());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s file-or-directory...\n", argv[0]);
        return 2;
    }
    quorvel::fuzzing::prepareForReplay();
    int inputs = 0;
    for (int i = 1; i < argc; ++i) {
        const fs::path target = argv[i];
        if (fs::is_directory(target)) {
            for (const auto& entry : fs::recursive_directory_iterator(target)) {
                if (!entry.is_regular_file()) continue;
                runOne(entry.path());
                ++inputs;
            }
        } else if (fs::is_regular_file(target)) {
            runOne(target);
            ++inputs;
        } else {
            std::fprintf(stderr, "%s: no such file or directory\n", argv[i]);
            return 2;
        }
    }
    std::printf("%d inputs replayed\n", inputs);
    return inputs > 0 ? 0 : 1;
}
