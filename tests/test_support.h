// Helpers shared by the GoogleTest programs: scratch files and directories,
// captured standard output, the library's messages as printed, the warnings
// switch and the message handler, colours and how a failing check prints a
// Pixel.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <vellumar/bmp.h>
#include "bytes.h"

namespace quorvel::testing {

// A name of its own for the running test in the temporary directory: tests
// run in parallel processes, and other checkouts may run the same tests at the
// same time.
inline std::filesystem::path scratchPath(const std::string& tag) {
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const std::string owner =
        test != nullptr ? std::string(test->test_suite_name()) + "." + test->name() : std::string("no-test");
    std::string name = "quorvel." + owner + "." + tag + "." + std::to_string(::getpid());
    std::replace(name.begin(), name.end(), '/', '_');  // parameterised names hold a '/'
    return std::filesystem::path(::testing::TempDir()) / name;
}

// A file name for the running test, removed again when the guard ends.
class ScratchFile {
public:
    explicit ScratchFile(const std::string& tag = "out") : path(scratchPath(tag).string() + ".bmp") {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    // The file, holding contents.
    ScratchFile(const std::string& tag, const Bytes& contents) : ScratchFile(tag) {
        if (!writeFileBytes(path, contents)) ADD_FAILURE() << "cannot write " << path;
    }
    ~ScratchFile() {
        std::error_code ignored;
        std::filesystem::remove(path, ignored);
    }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const char* name() const { return path.c_str(); }
    bool exists() const { return std::filesystem::exists(path); }

private:
    std::string path;
};

// An empty directory for the running test, removed with everything in it
// when the guard ends.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& tag = "dir") : root(std::filesystem::absolute(scratchPath(tag))) {
        std::filesystem::remove_all(root);
        std::filesystem::create_directories(root);
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;

    const std::filesystem::path& path() const { return root; }
    std::filesystem::path operator/(const std::filesystem::path& name) const { return root / name; }

private:
    std::filesystem::path root;
};

// What `action` printed on standard output.
template <typename Action>
std::string captureStdout(Action&& action) {
    ::testing::internal::CaptureStdout();
    std::forward<Action>(action)();
    return ::testing::internal::GetCapturedStdout();
}

// A library message as printed: "<label> " before the first line, as many
// spaces as the label has characters before each further line, a newline
// after each.
inline std::string libraryMessage(const std::string& label, const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? label + " " : std::string(label.size(), ' ')) + line + "\n";
    }
    return text;
}

inline std::string errorMessage(const std::vector<std::string>& lines) {
    return libraryMessage("Vellumar Error:", lines);
}

inline std::string warningMessage(const std::vector<std::string>& lines) {
    return libraryMessage("Vellumar Warning:", lines);
}

// Sets warningsEnabled for one scope and restores the old value after.
class WarningsSetting {
public:
    explicit WarningsSetting(bool enabled) : saved(vellumar::warningsEnabled) {
        vellumar::warningsEnabled = enabled;
    }
    ~WarningsSetting() { vellumar::warningsEnabled = saved; }
    WarningsSetting(const WarningsSetting&) = delete;
    WarningsSetting& operator=(const WarningsSetting&) = delete;

private:
    bool saved;
};

// Sets messageHandler for one scope and restores the old one after.
class HandlerSetting {
public:
    explicit HandlerSetting(std::function<void(const vellumar::Message&)> handler)
        : saved(std::exchange(vellumar::messageHandler, std::move(handler))) {}
    ~HandlerSetting() { vellumar::messageHandler = std::move(saved); }
    HandlerSetting(const HandlerSetting&) = delete;
    HandlerSetting& operator=(const HandlerSetting&) = delete;

private:
    std::function<void(const vellumar::Message&)> saved;
};

// Keeps the text and code of every message reported while it lives; nothing
// is printed.
class MessageLog {
public:
    MessageLog()
        : setting([this](const vellumar::Message& message) {
              texts.push_back(message.text());
              kinds.push_back(message.code);
          }) {}

    const std::vector<std::string>& messages() const { return texts; }
    const std::vector<vellumar::MessageCode>& codes() const { return kinds; }

private:
    std::vector<std::string> texts;  // before setting, which refers to them
    std::vector<vellumar::MessageCode> kinds;
    HandlerSetting setting;
};

// Colours are given red, green, blue, as people write them.
constexpr vellumar::Pixel rgb(std::uint8_t red, std::uint8_t green, std::uint8_t blue, std::uint8_t alpha = 0) {
    return vellumar::Pixel{blue, green, red, alpha};
}

constexpr vellumar::Pixel white = rgb(255, 255, 255);
constexpr vellumar::Pixel black = rgb(0, 0, 0);

}  // namespace quorvel::testing

namespace vellumar {
// Found by argument lookup, so failing checks show colours readably; in the
// order of the fields, each named.
inline void PrintTo(const Pixel& pixel, std::ostream* out) {
    *out << "{blue " << int{pixel.blue} << ", green " << int{pixel.green} << ", red " << int{pixel.red}
         << ", alpha " << int{pixel.alpha} << "}";
}

inline void PrintTo(MessageCode code, std::ostream* out) { *out << "MessageCode " << static_cast<int>(code); }
}  // namespace vellumar
