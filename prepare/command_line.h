// quorvel-prepare's command line.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace quorvel::prepare {

struct CommandLine {
    std::optional<int> threshold;
    bool negate = false;
    int page = 1;  // counted from 1, as people count pages
    std::string picture;
    std::string output;
};

// A refusal of the command line: what is wrong, as one line.
struct BadCommand {
    std::string reason;
};

// The words after the program's name; throws BadCommand.
CommandLine parseCommandLine(std::span<const std::string_view> words);

bool asksForHelp(std::span<const std::string_view> words);

extern const char* const usageText;

}  // namespace quorvel::prepare
