// The pictures quorvel-audio draws, as pictures whose black pixels (red
// value 0) are the dots: a BMP file as quorvel reads it, through Vellumar;
// any other picture, and any picture to be thresholded, made black and white
// within pictureBox x pictureBox as quorvel-prepare makes it: a larger one
// scaled down, a smaller one enlarged by whole factors, without the square
// margins, which the mapping to the screen makes anyway.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "cells.h"

namespace quorvel::audio {

inline constexpr int pictureBox = 256;

struct Thresholding {
    std::optional<int> level;  // the threshold given, or chosen from each picture
    bool negate = false;
};

// A failure as one line: the cause and what to do.
struct PictureFailure {
    std::string line;
};

// Whether this build reads the formats besides BMP (through libvips).
bool readsEveryFormat();

// Whether the file starts as a BMP file does; in a build without libvips,
// also when it cannot be opened (which Vellumar then reports).
bool isBmpFile(const std::string& name);

struct ReadPicture {
    vellumar::BMP picture;
    std::string description;  // what was done to make it black and white
    std::string advice;       // a line for a picture that is probably light on dark; empty otherwise
};

// A still picture from a file, thresholded: the first page or frame. Throws
// PictureFailure, also when it gives no dots.
ReadPicture readStill(const std::string& name, const Thresholding& thresholding);

// A picture of an animation, thresholded; it may be empty (no black pixel).
vellumar::BMP thresholdCells(pictures::Cells cells, const Thresholding& thresholding);
vellumar::BMP thresholdBmp(const vellumar::BMP& picture, const Thresholding& thresholding);

// A BMP file, or a BMP file's bytes, read through Vellumar. Throws
// PictureFailure. Vellumar's messages are caught for the failure's line
// while it reads: call these on one thread at a time.
vellumar::BMP loadBmpFile(const std::string& name);
vellumar::BMP loadBmpBytes(std::span<const std::uint8_t> bytes, const std::string& name, const std::string& nextStep);

// How many pictures a file holds, and whether they carry their own timing
// (an animated GIF or WebP). Throws PictureFailure.
struct FilePages {
    int pages = 1;
    bool timed = false;
    // Each picture's time in seconds when all are shown as long; 0 otherwise.
    double steadySeconds = 0;
    // Each picture's time in milliseconds as it is shown, a too short delay
    // lengthened; empty when the pictures carry no timing.
    std::vector<int> shownMilliseconds;
};
FilePages pagesOf(const std::string& name);

// Every picture of the file, in one pass, each handed over with the seconds
// its own timing shows it for; take returns false to stop. Throws
// PictureFailure.
void forEachPicture(const std::string& name, const Thresholding& thresholding,
                    const std::function<bool(pictures::Cells&& cells, double seconds)>& take);

// A file's first picture, not a BMP file, thresholded. Throws PictureFailure.
vellumar::BMP readPictureFile(const std::string& name, const Thresholding& thresholding);

}  // namespace quorvel::audio
