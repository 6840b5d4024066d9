#include "output_file.h"

#include <cerrno>
#include <cstdio>
#include <random>

namespace quorvel {

namespace fs = std::filesystem;

namespace {

std::error_code lastError() { return {errno, std::generic_category()}; }

// Links are followed as the system follows them, and as far.
constexpr int mostLinksFollowed = 40;

// The file a chain of symbolic links ends at, existing or not.
fs::path followLinks(fs::path name, std::error_code& error) {
    for (int followed = 0; followed < mostLinksFollowed; ++followed) {
        const fs::file_status link = fs::symlink_status(name, error);
        if (!fs::is_symlink(link)) {
            error.clear();  // a name that does not exist yet is no error here
            return name;
        }
        const fs::path next = fs::read_symlink(name, error);
        if (error) return name;
        name = next.is_absolute() ? next : name.parent_path() / next;
    }
    error = std::make_error_code(std::errc::too_many_symbolic_link_levels);
    return name;
}

// Whether the user may write the file: opened to append, which changes
// nothing in it. A folder that may be written to would otherwise let a
// read-only file be replaced.
std::error_code writable(const fs::path& file) {
    std::FILE* probe = std::fopen(file.c_str(), "ab");
    if (probe == nullptr) return lastError();
    std::fclose(probe);
    return {};
}

// A new, empty file of its own name in the folder: made exclusively, so it
// never is one that was there, nor a link planted in its place.
std::string makePartialFile(const fs::path& target, std::error_code& error) {
    // The name keeps within the system's 255 bytes however long the output's is.
    constexpr std::size_t longestKept = 200;
    // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) of "." + a string.
    std::string base(1, '.');
    base.append(target.filename().string(), 0, longestKept);
    base.append(".partial-");
    const fs::path folder = target.parent_path();
    static constexpr char letters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device seed;
    std::mt19937 random(seed());
    std::uniform_int_distribution<std::size_t> pick(0, sizeof letters - 2);
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string tail(6, ' ');
        for (char& letter : tail) letter = letters[pick(random)];
        const std::string name = (folder / (base + tail)).string();
        if (std::FILE* file = std::fopen(name.c_str(), "wbx")) {
            std::fclose(file);
            error.clear();
            return name;
        }
        error = lastError();
        if (error != std::errc::file_exists) return {};
    }
    return {};
}

}  // namespace

OutputFile::OutputFile(const fs::path& output) : target(output) {
    const fs::file_status named = fs::status(output, failure);
    if (fs::is_character_file(named) || fs::is_block_file(named) || fs::is_fifo(named) || fs::is_socket(named)) {
        failure.clear();
        writeName = output.string();
        return;
    }
    if (failure && named.type() != fs::file_type::not_found) return;
    target = followLinks(output, failure);
    if (failure) return;
    const fs::file_status status = fs::status(target, failure);
    if (fs::is_directory(status)) {
        failure = std::make_error_code(std::errc::is_a_directory);
        return;
    }
    const bool replaces = fs::exists(status);
    if (replaces) {
        failure = writable(target);
        if (failure) return;
    }
    partialName = makePartialFile(target, failure);
    if (partialName.empty()) return;
    if (replaces) {
        std::error_code unchanged;  // a new file's own permissions serve as well
        fs::permissions(partialName, status.permissions(), unchanged);
    }
    writeName = partialName;
}

OutputFile::~OutputFile() {
    if (partialName.empty()) return;
    std::error_code ignored;
    fs::remove(partialName, ignored);
}

bool OutputFile::keep() {
    if (partialName.empty()) return ready();
    fs::rename(partialName, target, failure);
    if (failure) return false;
    partialName.clear();
    return true;
}

bool replaceFile(const fs::path& output, std::span<const std::uint8_t> bytes, std::string& reason) {
    OutputFile file(output);
    if (!file.ready()) {
        reason = systemReason(file.error());
        return false;
    }
    std::FILE* stream = std::fopen(file.name().c_str(), "wb");
    if (stream == nullptr) {
        reason = systemReason(lastError());
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), stream) == bytes.size();
    std::error_code error = written ? std::error_code{} : lastError();
    // Buffered bytes reach the file only at closing, so closing can fail too.
    if (std::fclose(stream) != 0 && !error) error = lastError();
    if (!written || error) {
        reason = systemReason(error);
        return false;
    }
    if (!file.keep()) {
        reason = systemReason(file.error());
        return false;
    }
    return true;
}

std::string systemReason(const std::error_code& error, const std::string& fallback) {
    return error ? error.message() : fallback;
}

std::string writeAdvice(const std::error_code& error) {
    if (!error) return "";  // the failure was not the system's: nothing here helps
    if (error == std::errc::no_space_on_device) return "free some space on its disk, or write it elsewhere";
    if (error == std::errc::file_too_large) return "write it where files so large are taken";
#ifdef EDQUOT
    if (error.value() == EDQUOT && error.category() == std::generic_category()) {
        return "free some space on its disk, or write it elsewhere";
    }
#endif
    if (error == std::errc::read_only_file_system) return "write it to another disk";
    if (error == std::errc::is_a_directory) return "name a file, not a folder";
    if (error == std::errc::filename_too_long) return "give it a shorter name";
    if (error == std::errc::permission_denied || error == std::errc::operation_not_permitted) {
        return "write it where you may, or let yourself write the file";
    }
    return "check that its folder exists and can be written to";
}

}  // namespace quorvel
