// The bytes the reader takes and the writer gives, strictly in sequence and
// never repositioned: a C stream, or bytes in memory. The reader and the
// writer are written once, over these two.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

namespace vellumar::detail {

class ByteSource {
public:
    // A stream, with the whole size of its file when that is known beforehand.
    ByteSource(std::FILE* stream, std::optional<std::uint64_t> fileSize) : file(stream), knownSize(fileSize) {}
    explicit ByteSource(std::span<const std::uint8_t> memory) : bytes(memory), knownSize(memory.size()) {}

    // All the bytes there are, counted from the start; empty when unknown.
    std::optional<std::uint64_t> size() const { return knownSize; }

    // Copies up to count bytes to destination and gives how many came; fewer
    // than count only where the bytes end, which is then met.
    std::size_t read(void* destination, std::size_t count) {
        if (file != nullptr) return std::fread(destination, 1, count, file);
        const std::size_t taken = takeUpTo(count);
        if (taken > 0) std::memcpy(destination, bytes.data() + at - taken, taken);
        return taken;
    }

    // Up to count bytes where they can be decoded: in place for bytes in
    // memory, else copied into scratch, which holds count bytes. arrived says
    // how many; fewer than count only where the bytes end.
    const std::uint8_t* view(std::size_t count, std::uint8_t* scratch, std::size_t& arrived) {
        if (file != nullptr) {
            arrived = std::fread(scratch, 1, count, file);
            return scratch;
        }
        arrived = takeUpTo(count);
        return bytes.data() + at - arrived;
    }

    // Consumes up to count bytes, stopping where they end. A file is read
    // through a small buffer, so the count alone cannot inflate an allocation.
    void skip(std::int64_t count) {
        if (count <= 0) return;
        if (file == nullptr) {
            const std::size_t remaining = bytes.size() - at;
            takeUpTo(static_cast<std::uint64_t>(count) <= remaining ? static_cast<std::size_t>(count) : remaining + 1);
            return;
        }
        unsigned char scratch[4096];
        while (count > 0) {
            const auto chunk = static_cast<std::size_t>(std::min<std::int64_t>(count, sizeof scratch));
            if (std::fread(scratch, 1, chunk, file) != chunk) return;
            count -= static_cast<std::int64_t>(chunk);
        }
    }

    // True once a read has asked for more than there was, as feof.
    bool endMet() const { return file != nullptr ? std::feof(file) != 0 : endReached; }

    // True when view needs scratch memory.
    bool copies() const { return file != nullptr; }

private:
    std::size_t takeUpTo(std::size_t count) {
        const std::size_t taken = std::min(count, bytes.size() - at);
        at += taken;
        if (taken < count) endReached = true;
        return taken;
    }

    std::FILE* file = nullptr;
    std::span<const std::uint8_t> bytes;
    std::optional<std::uint64_t> knownSize;
    std::size_t at = 0;
    bool endReached = false;
};

class ByteSink {
public:
    explicit ByteSink(std::FILE* stream) : file(stream) {}
    // Appends to bytes, whose capacity the writer reserves beforehand.
    explicit ByteSink(std::vector<std::uint8_t>& memory) : bytes(&memory) {}

    // False when not all count bytes were taken.
    bool write(const void* data, std::size_t count) {
        if (file != nullptr) return std::fwrite(data, 1, count, file) == count;
        const auto* first = static_cast<const std::uint8_t*>(data);
        bytes->insert(bytes->end(), first, first + count);
        return true;
    }

private:
    std::FILE* file = nullptr;
    std::vector<std::uint8_t>* bytes = nullptr;
};

}  // namespace vellumar::detail
