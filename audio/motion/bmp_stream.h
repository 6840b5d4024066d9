// A stream of BMP files one after another, as a video tool writes them to a
// pipe, split into the files: each is as long as the size its own header
// declares.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quorvel::audio {

class BmpStreamSplitter {
public:
    // A file declaring more bytes than this is taken for a broken stream,
    // not waited for.
    explicit BmpStreamSplitter(std::uint64_t largestFile) : largest(largestFile) {}

    // Bytes as they come from the stream.
    void add(std::span<const std::uint8_t> bytes);

    // The next whole file, when its bytes are all here; none otherwise, and
    // then broken() says whether the stream can go on at all.
    std::optional<std::vector<std::uint8_t>> next();

    // Why the stream cannot be split further (no BMP signature where a file
    // should start, or a size no file can have); empty while it can.
    const std::string& broken() const { return fault; }

    // At the end of the stream: what is left over that is no whole file, in
    // bytes (0 when the stream ended between files).
    std::size_t leftOver() const { return pending.size() - start; }
    // The size the file being gathered declares, once its header is here.
    std::optional<std::uint64_t> declaredSize() const;

private:
    std::vector<std::uint8_t> pending;
    std::size_t start = 0;  // where the next file begins in pending
    std::uint64_t largest;
    std::string fault;
};

}  // namespace quorvel::audio
