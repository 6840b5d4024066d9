#include <gtest/gtest.h>

#include "bmp.h"

namespace {

using vellumar::BMP;

TEST(BitmapObject, NewObjectIsOneWhitePixelAt24Bits) {
    BMP image;
    EXPECT_EQ(image.getWidth(), 1);
    EXPECT_EQ(image.getHeight(), 1);
    EXPECT_EQ(image.colorCount(), 16777216);
    EXPECT_EQ(image.pixelAt(0, 0), (vellumar::Pixel{255, 255, 255, 0}));
}

}  // namespace
