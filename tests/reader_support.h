// Helpers shared by the reader tests: files on disk, loads with their console
// output captured, and a full copy of an object's visible state.
#pragma once

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ostream>
#include <string>
#include <vector>

#include "bmp.h"
#include "bmp_builder.h"

namespace vellumar {

inline void PrintTo(const Pixel& pixel, std::ostream* out) {
    *out << "{b " << int{pixel.blue} << ", g " << int{pixel.green} << ", r " << int{pixel.red} << ", a "
         << int{pixel.alpha} << "}";
}

}  // namespace vellumar

namespace vellumar::testing {

// The files a test process made, removed when it ends.
struct TempFiles {
    std::vector<std::string> paths;
    ~TempFiles() {
        for (const std::string& path : paths) std::remove(path.c_str());
    }
};

inline TempFiles& tempFiles() {
    static TempFiles files;
    return files;
}

// A path in the temporary directory of its own: tests run in parallel
// processes, and other checkouts may run the same tests at the same time.
inline std::string tempPath(const std::string& stem) {
    std::string path = ::testing::TempDir() + "vellumar_reader_" + std::to_string(::getpid()) + "_" + stem + ".bmp";
    tempFiles().paths.push_back(path);
    return path;
}

// Writes bytes to a new file in the temporary directory; returns its path.
inline std::string writeTempFile(const std::string& stem, const Bytes& bytes) {
    const std::string path = tempPath(stem);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path;
}

struct LoadOutcome {
    bool result = false;
    std::string output;  // everything printed to standard output
};

inline LoadOutcome loadCapturing(BMP& image, const std::string& path) {
    ::testing::internal::CaptureStdout();
    LoadOutcome outcome;
    outcome.result = image.load(path.c_str());
    outcome.output = ::testing::internal::GetCapturedStdout();
    return outcome;
}

// The same load with warningsEnabled off, restored afterwards.
inline LoadOutcome loadSilenced(BMP& image, const std::string& path) {
    warningsEnabled = false;
    LoadOutcome outcome = loadCapturing(image, path);
    warningsEnabled = true;
    return outcome;
}

// Everything a user of the object can observe.
struct Snapshot {
    int width = 0;
    int height = 0;
    int bitDepth = 0;
    int xPelsPerMeter = 0;
    int yPelsPerMeter = 0;
    std::vector<Pixel> pixels;  // row by row
    std::vector<Pixel> table;

    explicit Snapshot(BMP& image)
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

constexpr Pixel whitePixel{255, 255, 255, 0};
constexpr Pixel blackPixel{0, 0, 0, 0};

// One white pixel at depth 1 with the black-and-white table.
inline void expectResetState(BMP& image) {
    EXPECT_EQ(image.getWidth(), 1);
    EXPECT_EQ(image.getHeight(), 1);
    EXPECT_EQ(image.getBitDepth(), 1);
    EXPECT_EQ(image.pixelAt(0, 0), whitePixel);
    EXPECT_EQ(image.tableColor(0), blackPixel);
    EXPECT_EQ(image.tableColor(1), (Pixel{255, 255, 255, 0}));
}

}  // namespace vellumar::testing
