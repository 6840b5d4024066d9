// Helpers shared by the reader tests: loads with their console output
// captured, and a full copy of an object's visible state.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "test_support.h"

namespace quorvel::testing {

struct LoadOutcome {
    bool result = false;
    std::string output;  // everything printed to standard output
};

inline LoadOutcome loadCapturing(vellumar::BMP& image, const std::string& path) {
    LoadOutcome outcome;
    outcome.output = captureStdout([&] { outcome.result = image.load(path.c_str()); });
    return outcome;
}

// The same load with warningsEnabled off, restored afterwards.
inline LoadOutcome loadSilenced(vellumar::BMP& image, const std::string& path) {
    const WarningsSetting quiet(false);
    return loadCapturing(image, path);
}

// Everything a user of the object can observe.
struct Snapshot {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    std::vector<vellumar::Pixel> pixels;  // row by row
    std::vector<vellumar::Pixel> table;

    explicit Snapshot(vellumar::BMP& image)
        : width(image.getWidth()),
          height(image.getHeight()),
          bitDepth(image.getBitDepth()),
          xPelsPerMeter(image.getXPelsPerMeter()),
          yPelsPerMeter(image.getYPelsPerMeter()) {
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) pixels.push_back(image.pixelAt(x, y));
        }
        if (bitDepth <= 8) {
            for (int i = 0; i < image.colorCount(); ++i) table.push_back(image.tableColor(i));
        }
    }

    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

// One white pixel at depth 1 with the black-and-white table.
inline void expectResetState(vellumar::BMP& image) {
    EXPECT_EQ(image.getWidth(), 1);
    EXPECT_EQ(image.getHeight(), 1);
    EXPECT_EQ(image.getBitDepth(), 1);
    EXPECT_EQ(image.pixelAt(0, 0), white);
    EXPECT_EQ(image.tableColor(0), black);
    EXPECT_EQ(image.tableColor(1), (vellumar::Pixel{255, 255, 255, 0}));
}

}  // namespace quorvel::testing
