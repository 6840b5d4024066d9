// What a scope's beam draws: a line from each place of the beam to the next,
// each screen pixel lit in proportion to the time the beam spends on it, so
// that a fast move is faint and a held dot bright. From a sound card the beam
// follows the signal as the card's reconstruction filter shapes it; from a
// raster it follows the video timing, blanking included.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include <vellumar/bmp.h>

namespace quorvel::scope {

// A place on the screen in pixels: pixel (i, j) covers x from i to i + 1 and
// y from j to j + 1, y growing downwards.
struct BeamPlace {
    double x = 0;
    double y = 0;
};

// The time the beam spends on each pixel of a square screen.
class Exposure {
public:
    explicit Exposure(int side);

    int side() const { return size; }
    double at(int x, int y) const { return time[index(x, y)]; }

    // The beam moving in a straight line from one place to the other in the
    // given time, spread evenly along the line. What lies off the screen is
    // lost.
    void sweep(BeamPlace from, BeamPlace to, double duration);
    // The beam resting at one place for the given time.
    void rest(BeamPlace at, double duration);

private:
    std::size_t index(int x, int y) const {
        return static_cast<std::size_t>(y) * static_cast<std::size_t>(size) + static_cast<std::size_t>(x);
    }

    int size;
    std::vector<double> time;
};

// The side of the screen drawn from a sound file: full scale across it on
// both axes, so that a picture of 256 x 256 dots at the default amplitude
// has about two screen pixels a dot.
inline constexpr int soundScreenSize = 512;

// The place of a sample pair (left = X, right = Y, fractions of full scale)
// on a screen of the given side: -1 at the left and bottom edges, 1 at the
// right and top ones.
BeamPlace soundPlace(double left, double right, int side);

// A sound card's reconstruction filter: a low-pass near 0.45 times the sample
// rate. The beam is traced at this many places a sample, so that its ringing
// between the samples shows.
inline constexpr int oversampling = 8;
inline constexpr double cutoff = 0.45;

// Some of the samples of a sound played in a loop: count of them from the
// first, on from the start again after the last.
struct SampleWindow {
    std::size_t first = 0;
    std::size_t count = 0;
};

// The samples (left and right interleaved, fractions of full scale) as the
// filter shapes them, played in a loop as a player set to repeat does: each
// channel band-limited, at oversampling places a sample, handed to visit in
// order (left, right), for the samples of the window (all of them without).
void reconstructSound(std::span<const float> interleaved, const std::function<void(double, double)>& visit);
void reconstructSound(std::span<const float> interleaved, SampleWindow window,
                      const std::function<void(double, double)>& visit);

// The beam of a sound card playing the samples (left and right interleaved,
// fractions of full scale) in a loop, as a player set to repeat does: each
// channel band-limited by the filter above, then traced, for the samples of
// the window (all of them without): what a camera or the eye takes in during
// that time. One sample period is one unit of time.
void exposeSound(std::span<const float> interleaved, Exposure& exposure);
void exposeSound(std::span<const float> interleaved, SampleWindow window, Exposure& exposure);

// How many samples the sound takes to repeat: the fewest, p, with every
// sample (left and right) the same as the one p later, to the end; all of
// them when it does not repeat. A file of whole frames repeats every frame.
std::size_t repeatPeriod(std::span<const float> interleaved);

// The beam resting at each sample's place for one unit of time, as if the
// card had no filter and the beam jumped: the view without --beam.
void exposeSamples(std::span<const float> interleaved, Exposure& exposure);

// A standard 1024 x 768 video mode at 60 frames a second: 1344 pixel clocks a
// line (1024 shown, 320 blanked) and 806 lines a frame (768 shown).
inline constexpr int videoLineClocks = 1344;
inline constexpr int videoFrameLines = 806;

// The beam of a video output sending the raster once: each shown pixel steers
// it to x = red, y = 255 - green for one pixel clock (one unit of time). While
// blanking the red and green lines are at 0 V, so the beam rests at the
// lower-left spot (0, 255) until the next line's first pixel. The screen has
// 256 x 256 pixels.
void exposeRaster(const vellumar::BMP& raster, Exposure& exposure);

// Brightness of a pixel the beam spent the given time on: 0 for none, in
// proportion to the time up to the reference time, full (255) from there on.
int beamBrightness(double time, double reference);

// Makes view the screen at 24 bits: black where the beam never was, phosphor
// green (green = brightness, red = blue = brightness / 4) where it was. Full
// brightness is reached at the time of the brightest lit pixel but one in a
// hundred: a spot where the beam rests long (blanking) does not leave the
// rest dim, and the dots, where the beam spends the most time, set the
// scale even when long faint moves light most of the screen.
void drawExposure(const Exposure& exposure, vellumar::BMP& view);

}  // namespace quorvel::scope
