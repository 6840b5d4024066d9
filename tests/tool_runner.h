// Runs a built program as a child process, in a directory of the test's, with
// its console streams captured and its exit status.
#pragma once

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "bytes.h"

extern char** environ;

namespace quorvel::testing {

struct RunResult {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;  // empty when merged into out
    long peakMemoryMiB = 0;  // the program's peak resident memory
};

// Standard error in a stream of its own, or merged into standard output in
// the order the program wrote them.
enum class Streams { Separate, Merged };

// Runs program with arguments, each passed as it is (no shell), with
// workingDir as its current directory. The streams go through files in
// workingDir, so a program that writes megabytes cannot stall on a full pipe.
// Standard input is the file `input` when one is named.
inline RunResult runTool(const std::string& program, const std::vector<std::string>& arguments,
                         const std::filesystem::path& workingDir, Streams streams = Streams::Separate,
                         const std::filesystem::path& input = {}) {
    const std::filesystem::path dir = std::filesystem::absolute(workingDir);
    const std::filesystem::path outPath = dir / "stdout.txt";
    const std::filesystem::path errPath = dir / "stderr.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
    if (!input.empty()) {
        const std::filesystem::path inputPath = std::filesystem::absolute(input);
        posix_spawn_file_actions_addopen(&actions, 0, inputPath.c_str(), O_RDONLY, 0);
    }
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (streams == Streams::Merged) {
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
    } else {
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    }
    std::vector<std::string> argumentCopies;
    argumentCopies.push_back(program);
    argumentCopies.insert(argumentCopies.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& argument : argumentCopies) argv.push_back(argument.data());
    argv.push_back(nullptr);

    RunResult result;
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        return result;
    }
    int waitStatus = 0;
    rusage usage{};
    wait4(pid, &waitStatus, 0, &usage);
    result.peakMemoryMiB = usage.ru_maxrss / 1024;
    result.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    result.out = readFileText(outPath);
    if (streams == Streams::Separate) result.err = readFileText(errPath);
    std::error_code ignored;
    std::filesystem::remove(outPath, ignored);
    std::filesystem::remove(errPath, ignored);
    return result;
}

}  // namespace quorvel::testing
