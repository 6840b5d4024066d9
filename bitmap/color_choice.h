// How save turns pixels into colour-table indices. The rule is
// nearestTableIndex's: the entry nearest in red, green and blue, the lowest
// index among entries equally near. Scanning the table for every pixel is
// what makes indexed saves slow, so the same answer is found another way:
// with two entries by one linear test, with more by remembering the index of
// each colour met.
#pragma once

#include <cstdint>
#include <vector>

#include <vellumar/bmp.h>
#include "vector_path.h"

namespace vellumar::detail {

// The choice between two entries e0 and e1. A colour c is nearer e1 exactly
// when |e1 - c|^2 < |e0 - c|^2, which expands to the linear test
//   2 (e0 - e1) . c < |e0|^2 - |e1|^2.
// Equal distances fail the test and give entry 0, as an exact match of entry
// 0 does; every value fits in 32 bits.
class TwoEntryChoice {
public:
    TwoEntryChoice(const Pixel& entry0, const Pixel& entry1);

    std::uint8_t operator()(const Pixel& color) const {
        return color.blue * blueWeight + color.green * greenWeight + color.red * redWeight < threshold ? 1 : 0;
    }

    int blueWeight;
    int greenWeight;
    int redWeight;
    int threshold;
};

// One 1-bit row, eight pixels to a byte from the left, as encodeIndexedRow<1>
// packs them.
void encodeRow1(const Pixel* row, int width, const TwoEntryChoice& choice, std::uint8_t* bytes,
                VectorPath path = availableVectorPath());

// The index of each colour met, in a table of slots keyed on the colour's
// red, green and blue. Each slot holds one colour and its index, so a lookup
// is one hash and one comparison; a colour missing from its slot is searched
// for in the colour table and then takes the slot over. Every slot always
// holds a true pair: at first all hold entry 0's colour with index 0, then
// the table's own colours are entered from the highest index down, so that a
// colour the table holds twice keeps its lower index. The hash is chosen so
// that the table's own colours do not share slots where that can be had.
// Not for two threads at once: a lookup may change a slot.
class NearestIndexCache {
public:
    explicit NearestIndexCache(const BMP& picture);

    std::uint8_t operator()(const Pixel& color);

    // One index a byte for each pixel of a row: one 8-bit row.
    void indicesOf(const Pixel* row, int width, std::uint8_t* indices, VectorPath path = availableVectorPath());

private:
    static constexpr int slotBits = 14;

    std::uint32_t slotOf(std::uint32_t key) const { return (key * multiplier) >> (32 - slotBits); }
    std::uint8_t search(const Pixel& color, std::uint32_t key);

    const BMP& image;
    std::vector<std::uint32_t> slots;  // key | index << 24
    std::uint32_t multiplier = 0;
};

}  // namespace vellumar::detail
