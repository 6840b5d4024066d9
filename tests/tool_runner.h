// Runs a built tool as a child process with its console streams captured, in a
// scratch directory of its own.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace quorvel::testing {

struct ToolRun {
    int status = -1;  // the exit status, or -1 when the tool did not exit normally
    std::string out;
    std::string err;
};

inline std::string readText(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A directory that exists for one test and is removed after it.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& name)
        : path_(std::filesystem::temp_directory_path() /
                ("quorvel-" + name + "-" + std::to_string(::getpid()))) {
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

    // Runs `executable arguments` inside the directory (arguments already
    // quoted as the shell needs them).
    ToolRun run(const std::string& executable, const std::string& arguments) const {
        const auto outFile = path_ / "run.out";
        const auto errFile = path_ / "run.err";
        const std::string command = "cd '" + path_.string() + "' && '" + executable + "' " + arguments + " >'" + outFile.string() + "' 2>'" +
                                    errFile.string() + "'";
        const int raw = std::system(command.c_str());
        ToolRun result;
        result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
        result.out = readText(outFile);
        result.err = readText(errFile);
        return result;
    }

private:
    std::filesystem::path path_;
};

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

}  // namespace quorvel::testing
