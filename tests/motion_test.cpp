// The pieces of quorvel-audio's animations without audio I/O: the pipeline
// that orders pictures on several threads, when each picture is shown, how
// each picture's path follows the last, and the splitting of a stream of BMP
// files.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <vellumar/bmp.h>
#include "frame/picture_drawing.h"
#include "motion/bmp_stream.h"
#include "motion/ordered_pipeline.h"
#include "motion/picture_sequence.h"
#include "motion/showing.h"

namespace {

using namespace quorvel::audio;

TEST(OrderedPipeline, ResultsInOrderWithAtMostTheWindowInFlight) {
    constexpr int items = 400;
    // `window()` below bounds how many items may be pushed and not yet consumed.
    OrderedPipeline<int, int> pipeline(4, 8);
    // Raised by the producer before each push and lowered by the consumer, so it counts items
    // between the two.
    std::atomic<int> inFlight{0};
    std::atomic<int> mostInFlight{0};
    std::vector<int> consumed;
    // A fixed seed, so the same pauses repeat on every run.
    std::mt19937 random(7);
    std::vector<int> pauses(items);
    // Pauses of 0 to 299 microseconds, uneven enough to finish items out of order.
    for (int& pause : pauses) pause = static_cast<int>(random() % 300);
    const bool completed = pipeline.run(
        [&](const auto& push) {
            for (int i = 0; i < items; ++i) {
                // Counted before the push, which may wait for room.
                const int now = ++inFlight;
                int most = mostInFlight;
                // Raises `mostInFlight` to `now` if it is higher. On a failed exchange, `most` is
                // reloaded and the loop retries until `now` is no longer above it.
                while (now > most && !mostInFlight.compare_exchange_weak(most, now)) {
                }
                // A false push means the run has ended, so the producer stops.
                if (!push(int{i})) return;
            }
        },
        [&](int&& item) {
            // Later items often finish first.
            std::this_thread::sleep_for(std::chrono::microseconds(pauses[static_cast<std::size_t>(item)]));
            // Doubling lets the consumer's check tell each result apart by its item.
            return item * 2;
        },
        [&](int&& result) {
            consumed.push_back(result);
            --inFlight;
            // True asks for more results.
            return true;
        });
    EXPECT_TRUE(completed);
    std::vector<int> expected(items);
    for (int i = 0; i < items; ++i) expected[static_cast<std::size_t>(i)] = 2 * i;
    // Results arrive in push order, whatever order the workers finished in.
    EXPECT_EQ(consumed, expected);
    // Counted before the push that waits for room: one more than the window.
    EXPECT_LE(mostInFlight.load(), static_cast<int>(pipeline.window()) + 1);
}

TEST(OrderedPipeline, AFailureOrAStopEndsTheRunEarly) {
    OrderedPipeline<int, int> failing(2, 4);
    std::atomic<int> pushed{0};
    // Pushes until a push is refused, so only the pipeline can end it.
    const auto endless = [&](const auto& push) {
        for (int i = 0; push(int{i}); ++i) ++pushed;
    };
    // The worker's exception at item 50 ends the run and is rethrown from `run`.
    EXPECT_THROW(failing.run(endless,
                             [](int&& item) {
                                 if (item == 50) throw std::runtime_error("broken picture");
                                 return item;
                             },
                             [](int&&) { return true; }),
                 std::runtime_error);

    OrderedPipeline<int, int> stopped(2, 4);
    int taken = 0;
    // The consumer refuses once it has taken 10. `run` then reports false, and `taken` shows that
    // nothing more was consumed.
    EXPECT_FALSE(stopped.run(endless, [](int&& item) { return item; }, [&](int&&) { return ++taken < 10; }));
    EXPECT_EQ(taken, 10);
}

TEST(PictureClock, EachPictureHeldWholeFramesTheAverageRateExact) {
    struct Case {
        double refresh;
        double fps;
        std::vector<std::int64_t> held;  // the first pictures'
    };
    // Expected counts match frame boundaries rounded to nearest. At 50 Hz and 30 fps, the picture
    // ends fall at 1.67, 3.33, 5, 6.67, 8.33 and 10, which round to 2, 3, 5, 7, 8 and 10, giving
    // 2, 1, 2, 2, 1, 2. At 60 and 24, the ends 2.5, 5, 7.5 and 10 give 3, 2, 3, 2.
    for (const Case& c : {Case{60, 30, {2, 2, 2, 2}}, Case{60, 24, {3, 2, 3, 2}}, Case{60, 60, {1, 1, 1, 1}},
                          Case{50, 30, {2, 1, 2, 2, 1, 2}}}) {
        const PictureClock clock(c.refresh);
        std::vector<std::int64_t> held;
        std::int64_t total = 0;
        for (int k = 0; k < 3000; ++k) {
            // Each picture spans one 1/fps interval, measured from its start time to the next
            // picture's.
            const std::int64_t frames = clock.framesBetween(k / c.fps, (k + 1) / c.fps);
            EXPECT_GE(frames, 1) << c.fps;
            if (held.size() < c.held.size()) held.push_back(frames);
            total += frames;
        }
        EXPECT_EQ(held, c.held) << c.refresh << " " << c.fps;
        // The total stays within half a frame of exact. For example, 3000 pictures at 24 fps on 60
        // Hz make 7500 frames.
        EXPECT_NEAR(static_cast<double>(total), 3000 / c.fps * c.refresh, 0.5) << c.fps;
    }
}

// A 64 x 64 picture with a hollow square of side 10 at (x, y).
vellumar::BMP squareAt(int x, int y) {
    vellumar::BMP picture;
    EXPECT_TRUE(picture.resize(64, 64));
    // Eleven pixels a side, so the square covers `x` to `x + 10` and `y` to `y + 10`.
    for (int i = 0; i <= 10; ++i) {
        for (const auto& [px, py] : {std::pair{x + i, y}, {x + i, y + 10}, {x, y + i}, {x + 10, y + i}}) {
            picture.pixelAt(px, py) = {0, 0, 0, 0};
        }
    }
    return picture;
}

// The distance between two samples, taking left and right as two axes.
double gap(const StereoSample& a, const StereoSample& b) { return std::hypot(a.left - b.left, a.right - b.right); }

TEST(PictureSequence, EachPictureStartsWhereTheLastLeftOffStillOnesRepeatEmptyOnesPark) {
    const Mapping mapping;
    // 24000 samples a second at 400 a frame is 60 frames a second. A picture each 1/30 s is
    // therefore held for 2 frames.
    PictureSequence sequence(400, 24000, mapping, highestDrawingSpeed);
    // A pixel of a 64-pixel picture in deflection.
    const double pixel = 2 * mapping.amplitude / 64;
    std::vector<RepeatedFrame> previous;
    int k30 = 0;  // pictures shown, at 30 a second
    for (int k = 0; k < 12; ++k) {
        // The square moves 3 pixels right and 1 down each picture.
        const OrderedPicture ordered = orderPicture(squareAt(5 + 3 * k, 20 + k), {}, false, 1 << 20);
        const std::vector<RepeatedFrame> shown = sequence.show(ordered, ++k30 / 30.0);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].count, 2);
        ASSERT_EQ(shown[0].samples.size(), 400u);
        if (!previous.empty()) {
            // The last frame ended heading back to its first sample; this one
            // starts within the square's move of it.
            EXPECT_LE(gap(shown[0].samples.front(), previous[0].samples.front()), 4 * pixel) << k;
        }
        previous = shown;
    }
    // A square appearing at the top left: the path still starts at the
    // square that was there, where a still picture would start at the new one.
    vellumar::BMP two = squareAt(38, 31);
    for (int i = 0; i <= 10; ++i) {
        // Black pixels outlining a second square from (0, 0) to (10, 10).
        two.pixelAt(i, 0) = two.pixelAt(i, 10) = two.pixelAt(0, i) = two.pixelAt(10, i) = {0, 0, 0, 0};
    }
    const std::vector<RepeatedFrame> both = sequence.show(orderPicture(two, {}, false, 1 << 20), ++k30 / 30.0);
    EXPECT_LE(gap(both[0].samples.front(), previous[0].samples.front()), 4 * pixel);
    // The same picture again draws the same frame.
    const OrderedPicture still = orderPicture(two, {}, false, 1 << 20);
    // Identical pictures must give identical samples.
    EXPECT_EQ(sequence.show(still, ++k30 / 30.0)[0].samples, both[0].samples);

    vellumar::BMP blank;
    ASSERT_TRUE(blank.resize(64, 64));
    // A picture with no black pixels has nothing to draw.
    const std::vector<RepeatedFrame> parked = sequence.show(orderPicture(blank, {}, false, 1 << 20), ++k30 / 30.0);
    ASSERT_EQ(parked.size(), 1u);
    // Every sample is held at the centre.
    for (const StereoSample& sample : parked[0].samples) EXPECT_LT(gap(sample, {0, 0}), 1e-12);
    const SequenceFigures& figures = sequence.figures();
    // 12 moving pictures plus the two-square, still and blank ones make 15, each held 2 frames: 30
    // frames of 400 samples.
    EXPECT_EQ(figures.pictures, 15);
    EXPECT_EQ(figures.frames, 30);
    EXPECT_EQ(figures.empty, 1);
    EXPECT_EQ(figures.samples, 30u * 400u);
}

TEST(PictureSequence, APictureOverTheBudgetFillsItsTimeInFewerFrames) {
    // 100 samples a frame at 6000 a second is 60 frames a second, so 0.1 s is 6 frames, or 600
    // samples.
    PictureSequence sequence(100, 6000, {}, highestDrawingSpeed);
    vellumar::BMP full;
    ASSERT_TRUE(full.resize(40, 40));
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 40; ++x) full.pixelAt(x, y) = {0, 0, 0, 0};
    }
    // 1600 dots at 2.75 pixels a sample need about 580 samples: 6 frames of 100 hold 1 of 600.
    const std::vector<RepeatedFrame> shown = sequence.show(orderPicture(full, {}, false, 1 << 20), 0.1);
    std::size_t samples = 0;
    // Samples shown times their repeats, totalling the picture's whole time.
    for (const RepeatedFrame& frame : shown) samples += frame.samples.size() * static_cast<std::size_t>(frame.count);
    EXPECT_EQ(samples, 600u);
    EXPECT_EQ(shown.size(), 1u);
    EXPECT_EQ(sequence.figures().fewerFrames, 1);
    EXPECT_EQ(sequence.figures().cut, 0);
}

std::vector<std::uint8_t> bmpFile(int width, int height) {
    vellumar::BMP picture;
    EXPECT_TRUE(picture.resize(width, height));
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(picture.save(bytes));
    return bytes;
}

TEST(BmpStream, SplitsFilesByTheirOwnSizeWhateverTheChunks) {
    // Three files of different sizes, so each one's length must come from its own header.
    const std::vector<std::vector<std::uint8_t>> files{bmpFile(3, 2), bmpFile(17, 5), bmpFile(1, 1)};
    std::vector<std::uint8_t> stream;
    for (const auto& file : files) stream.insert(stream.end(), file.begin(), file.end());
    // One byte at a time, chunks that split the headers, and the whole stream at once.
    for (const std::size_t chunk : {std::size_t{1}, std::size_t{7}, std::size_t{100}, stream.size()}) {
        BmpStreamSplitter splitter(1 << 20);
        std::vector<std::vector<std::uint8_t>> split;
        for (std::size_t at = 0; at < stream.size(); at += chunk) {
            // The last chunk is only what remains of the stream.
            splitter.add({stream.data() + at, std::min(chunk, stream.size() - at)});
            while (auto file = splitter.next()) split.push_back(std::move(*file));
        }
        EXPECT_EQ(split, files) << chunk;
        // Nothing waits once the stream is used up.
        EXPECT_EQ(splitter.leftOver(), 0u);
        EXPECT_TRUE(splitter.broken().empty());
    }
}

TEST(BmpStream, ABrokenOrCutFileIsSaidSo) {
    // A single file followed by two stray bytes.
    std::vector<std::uint8_t> stream = bmpFile(4, 4);
    const std::size_t whole = stream.size();
    stream.push_back('X');  // no signature where the next file should start
    stream.push_back('Y');
    BmpStreamSplitter notBmp(1 << 20);
    notBmp.add(stream);
    // The whole file still comes out before the stray bytes are judged.
    EXPECT_TRUE(notBmp.next());
    EXPECT_FALSE(notBmp.next());
    EXPECT_NE(notBmp.broken().find("no BMP file starts there"), std::string::npos);

    std::vector<std::uint8_t> huge = bmpFile(4, 4);
    // Offset 5 is the top byte of the little-endian `bfSize` at offsets 2 to 5, far over the 1 MiB
    // given to the splitter.
    huge[5] = 0x7f;  // declares about 2 GiB
    BmpStreamSplitter tooLarge(1 << 20);
    tooLarge.add(huge);
    EXPECT_FALSE(tooLarge.next());
    EXPECT_NE(tooLarge.broken().find("its header declares"), std::string::npos);

    BmpStreamSplitter cut(1 << 20);
    // Three bytes short of a whole file.
    cut.add({stream.data(), whole - 3});
    EXPECT_FALSE(cut.next());
    // A cut file is not broken: the splitter keeps it and waits for more bytes.
    EXPECT_TRUE(cut.broken().empty());
    EXPECT_EQ(cut.leftOver(), whole - 3);
    // The size from the file's header, though only part of the file has come.
    EXPECT_EQ(cut.declaredSize(), whole);
}

}  // namespace
