// Standard output at the end of a run. What a program printed there may not
// have arrived (a full disk, a closed stream); the run then fails, so that
// its exit status still tells a report was lost. The standard library only.
#pragma once

#include <cstdio>
#include <iostream>
#include <string_view>

namespace quorvel {

// The exit status to end with: status, or 1 in place of 0 when standard
// output could not be written, said in a line on standard error.
inline int finishStandardOutput(int status, std::string_view program) {
    std::cout.flush();
    const bool written = std::cout.good() && std::fflush(stdout) == 0 && std::ferror(stdout) == 0;
    if (written) return status;
    std::cerr << program << ": standard output could not be written; what this run said there is lost" << std::endl;
    return status == 0 ? 1 : status;
}

}  // namespace quorvel
