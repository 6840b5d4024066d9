#include "color_choice.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "row_codecs.h"

namespace vellumar::detail {

namespace {

int squaredLength(const Pixel& color) {
    return color.blue * color.blue + color.green * color.green + color.red * color.red;
}

}  // namespace

TwoEntryChoice::TwoEntryChoice(const Pixel& entry0, const Pixel& entry1)
    : blueWeight(2 * (entry0.blue - entry1.blue)),
      greenWeight(2 * (entry0.green - entry1.green)),
      redWeight(2 * (entry0.red - entry1.red)),
      threshold(squaredLength(entry0) - squaredLength(entry1)) {}

namespace {

#if VELLUMAR_X86_VECTORS
using Ints8 = std::int32_t __attribute__((vector_size(32)));

// Eight pixels, one output byte, at a time: the test on eight lanes, each
// lane's result masked to its bit, the leftmost pixel in bit 7.
VELLUMAR_TARGET("avx2")
void encodeRow1Avx2(const Pixel* row, int width, const TwoEntryChoice& choice, std::uint8_t* bytes) {
    const Ints8 bitOfLane = {128, 64, 32, 16, 8, 4, 2, 1};
    const int wholeBytes = width / 8;
    for (int i = 0; i < wholeBytes; ++i, row += 8) {
        Ints8 pixels;
        std::memcpy(&pixels, row, sizeof pixels);
        const Ints8 blue = pixels & 0xFF;
        const Ints8 green = (pixels >> 8) & 0xFF;
        const Ints8 red = (pixels >> 16) & 0xFF;
        const Ints8 bits =
            (blue * choice.blueWeight + green * choice.greenWeight + red * choice.redWeight < choice.threshold) &
            bitOfLane;
        bytes[i] = static_cast<std::uint8_t>(bits[0] | bits[1] | bits[2] | bits[3] | bits[4] | bits[5] | bits[6] |
                                             bits[7]);
    }
    if (width % 8 != 0) encodeIndexedRow<1>(row, width % 8, choice, bytes + wholeBytes);
}
#endif

}  // namespace

void encodeRow1(const Pixel* row, int width, const TwoEntryChoice& choice, std::uint8_t* bytes,
                [[maybe_unused]] VectorPath path) {
#if VELLUMAR_X86_VECTORS
    if (path >= VectorPath::Avx2) return encodeRow1Avx2(row, width, choice, bytes);
#endif
    encodeIndexedRow<1>(row, width, choice, bytes);
}

namespace {

constexpr std::uint32_t colorBits = 0xFFFFFF;

// Red, green and blue as one number, from the pixel's four bytes in memory.
std::uint32_t keyOfBytes(std::uint32_t bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        return bytes & colorBits;
    } else {
        return bytes >> 8;
    }
}

std::uint32_t keyOf(const Pixel& color) {
    std::uint32_t bytes;
    std::memcpy(&bytes, &color, sizeof bytes);
    return keyOfBytes(bytes);
}

// The first multipliers tried for the hash, one after another; any odd number
// spreads the keys, and the first gives no shared slot for most tables.
constexpr std::uint32_t firstMultiplier = 0x9E3779B1;
constexpr int multipliersTried = 64;

// A lookup for each pixel of a run: the slot's index, right or not, and the
// bits in which a slot's colour differed from its pixel's, all gathered in
// one value, so that a run is checked once. No branch inside, so that the
// loop can work on several pixels at once.
VELLUMAR_INLINE_BODY std::uint32_t lookUpRun(const Pixel* VELLUMAR_RESTRICT row, int count,
                                             const std::uint32_t* VELLUMAR_RESTRICT slots, std::uint32_t multiplier,
                                             int shift, std::uint8_t* VELLUMAR_RESTRICT indices) {
    std::uint32_t differences = 0;
    for (int x = 0; x < count; ++x) {
        std::uint32_t bytes;
        std::memcpy(&bytes, row + x, sizeof bytes);
        const std::uint32_t key = keyOfBytes(bytes);
        const std::uint32_t slot = slots[(key * multiplier) >> shift];
        indices[x] = static_cast<std::uint8_t>(slot >> 24);
        differences |= (slot ^ key) & colorBits;
    }
    return differences;
}

std::uint32_t lookUpRunPlain(const Pixel* row, int count, const std::uint32_t* slots, std::uint32_t multiplier,
                             int shift, std::uint8_t* indices) {
    return lookUpRun(row, count, slots, multiplier, shift, indices);
}

#if VELLUMAR_X86_VECTORS
VELLUMAR_TARGET("avx2")
std::uint32_t lookUpRunAvx2(const Pixel* row, int count, const std::uint32_t* slots, std::uint32_t multiplier,
                            int shift, std::uint8_t* indices) {
    return lookUpRun(row, count, slots, multiplier, shift, indices);
}
#endif

}  // namespace

NearestIndexCache::NearestIndexCache(const BMP& picture)
    : image(picture), slots(std::size_t{1} << slotBits) {
    const int count = picture.colorCount();
    std::vector<std::uint32_t> keys;
    for (int i = 0; i < count; ++i) keys.push_back(keyOf(picture.tableColor(i)));
    std::vector<std::uint32_t> distinct = keys;
    std::sort(distinct.begin(), distinct.end());
    distinct.erase(std::unique(distinct.begin(), distinct.end()), distinct.end());

    // The first multiplier that gives every distinct colour a slot of its
    // own, or the last one tried; either way the slots hold true pairs.
    std::vector<bool> taken(slots.size());
    multiplier = firstMultiplier;
    for (int tried = 1;; ++tried) {
        std::fill(taken.begin(), taken.end(), false);
        bool shared = false;
        for (std::uint32_t key : distinct) {
            const std::uint32_t slot = slotOf(key);
            shared = shared || taken[slot];
            taken[slot] = true;
        }
        if (!shared || tried == multipliersTried) break;
        multiplier += 2 * firstMultiplier;
    }

    std::fill(slots.begin(), slots.end(), keys[0]);  // entry 0's colour, index 0
    for (int i = count - 1; i >= 0; --i) {
        const auto index = static_cast<std::uint32_t>(i);
        slots[slotOf(keys[index])] = keys[index] | index << 24;
    }
}

std::uint8_t NearestIndexCache::search(const Pixel& color, std::uint32_t key) {
    const std::uint8_t index = image.nearestTableIndex(color);
    slots[slotOf(key)] = key | std::uint32_t{index} << 24;
    return index;
}

std::uint8_t NearestIndexCache::operator()(const Pixel& color) {
    const std::uint32_t key = keyOf(color);
    const std::uint32_t slot = slots[slotOf(key)];
    if (((slot ^ key) & colorBits) == 0) return static_cast<std::uint8_t>(slot >> 24);
    return search(color, key);
}

void NearestIndexCache::indicesOf(const Pixel* row, int width, std::uint8_t* indices,
                                  [[maybe_unused]] VectorPath path) {
    // Runs of a fixed length, each looked up whole first and gone over pixel
    // by pixel only when some pixel missed its slot.
    constexpr int run = 64;
    for (int x = 0; x < width; x += run) {
        const int count = std::min(run, width - x);
        std::uint32_t differences;
#if VELLUMAR_X86_VECTORS
        if (path >= VectorPath::Avx2) {
            differences = lookUpRunAvx2(row + x, count, slots.data(), multiplier, 32 - slotBits, indices + x);
        } else
#endif
        {
            differences = lookUpRunPlain(row + x, count, slots.data(), multiplier, 32 - slotBits, indices + x);
        }
        if (differences == 0) continue;
        for (int k = x; k < x + count; ++k) indices[k] = (*this)(row[k]);
    }
}

}  // namespace vellumar::detail
