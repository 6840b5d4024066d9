// quorvel-audio through the built executable: the WAV files it writes, read
// back with libsndfile; its refusals; live play through ALSA's file plugin in
// a configuration of the test's own; and quorvel-scope's view of its sound.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <numbers>
#include <optional>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vellumar/bmp.h>
#include "beam.h"
#include "bmp_builder.h"
#include "dot_pictures.h"
#include "hostile.h"
#include "sound_file.h"
#include "test_support.h"
#include "tool_runner.h"
#ifdef QUORVEL_AUDIO_READS_PICTURES
#include "picture_files.h"
#endif

// The process's environment: copied into the played child's with ALSA_CONFIG_PATH replaced, and
// handed unchanged to the children of the signal test.
extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace quorvel::testing;
using vellumar::BMP;

// The dots and deflections as the man page states them, computed here.
struct Expectation {
    // Each field mirrors an option of the program; dots are the pixels whose red is 0, or with
    // invert those whose red is not.
    bool invert = false;
    bool outline = false;
    // The share of full scale that half the picture's longer side spans, as --amplitude sets.
    double amplitude = 0.9;
    bool swap = false;
    bool flipX = false;
    bool flipY = false;
};

// A point of the beam: left is the X deflection, right the Y, in fractions of full scale.
struct Place {
    double left;
    double right;
};

std::vector<Place> expectedPlaces(const BMP& picture, const Expectation& e) {
    const int width = picture.getWidth();
    const int height = picture.getHeight();
    const auto isDot = [&](int x, int y) {
        // Positions outside the picture count as no dot, so the outline test can ask about
        // neighbours beyond the edge.
        return x >= 0 && y >= 0 && x < width && y < height && ((picture.row(y)[x].red == 0) != e.invert);
    };
    const double side = std::max(width, height);
    std::vector<Place> places;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (!isDot(x, y)) continue;
            const bool edge = x == 0 || y == 0 || x == width - 1 || y == height - 1;
            // With outline, a dot is dropped only when it lies inside the picture's border and all
            // four neighbours are dots; dots on the border are always kept.
            if (e.outline && !edge && isDot(x - 1, y) && isDot(x + 1, y) && isDot(x, y - 1) && isDot(x, y + 1)) continue;
            double left = e.amplitude * (2 * (x + 0.5 + (side - width) / 2) / side - 1);
            double right = e.amplitude * (1 - 2 * (y + 0.5 + (side - height) / 2) / side);
            if (e.flipX) left = -left;
            if (e.flipY) right = -right;
            // The flips act on the picture's own axes before swap exchanges the channels.
            places.push_back(e.swap ? Place{right, left} : Place{left, right});
        }
    }
    return places;
}

// What libsndfile reads back of a file, to compare with what the program reports.
struct Sound {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<double> samples;  // interleaved, as libsndfile reads them: full scale is 1
    bool hasPeak = false;         // a peak record, as float files may carry
    double peak = 0;
    std::string comment;
};

// Reads all the frames the header declares as doubles, and a short read is a test failure. On an
// open failure it returns an empty Sound with channels 0, so the caller's checks fail as well.
Sound readSound(const fs::path& path) {
    Sound sound;
    SF_INFO info{};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (file == nullptr) {
        ADD_FAILURE() << "libsndfile cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    sound.samples.resize(static_cast<std::size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_double(file, sound.samples.data(), info.frames), info.frames);
    // hasPeak records whether libsndfile had a peak value to give for this file.
    sound.hasPeak = sf_command(file, SFC_GET_SIGNAL_MAX, &sound.peak, sizeof sound.peak) == SF_TRUE;
    if (const char* comment = sf_get_string(file, SF_STR_COMMENT)) sound.comment = comment;
    sf_close(file);
    return sound;
}

// The number after label in the program's report, 0 when it is not there.
double reportedNumber(const std::string& out, const std::string& label) {
    // stod reads the number right after the label and stops at the first character that cannot
    // belong to it, so "frame: 800 samples" gives 800; it throws when no number follows the label.
    const auto at = out.find(label);
    if (at == std::string::npos) return 0;
    return std::stod(out.substr(at + label.size()));
}

// Distance from p to the segment a-b.
double toSegment(Place p, Place a, Place b) {
    // Projects p onto the line through a and b, clamps t to the segment and measures to that
    // point; a segment of no length measures to a. Example: a (0, 0), b (2, 0), p (3, 1): t = 6 /
    // 4 clamps to 1, and the distance to (2, 0) is about 1.414.
    const double dx = b.left - a.left, dy = b.right - a.right, squared = dx * dx + dy * dy;
    const double t = squared > 0 ? std::clamp(((p.left - a.left) * dx + (p.right - a.right) * dy) / squared, 0.0, 1.0) : 0;
    return std::hypot(p.left - a.left - t * dx, p.right - a.right - t * dy);
}

// Distance from p to the closed line through the frame's samples.
double toFrame(Place p, const std::vector<Place>& frame) {
    double nearest = std::numeric_limits<double>::infinity();
    // The segment from the last sample back to the first counts as well, as the frame repeats.
    for (std::size_t i = 0; i < frame.size(); ++i) nearest = std::min(nearest, toSegment(p, frame[i], frame[(i + 1) % frame.size()]));
    return nearest;
}

// A final newline adds no empty line: "a\nb\n" gives two lines.
std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> all;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
}

// Files in dir, by name.
std::set<std::string> folderContents(const fs::path& dir) {
    std::set<std::string> names;
    // Only the names directly in dir, not what lies in folders below it.
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// ASSERT_TRUE in a void helper ends only the helper, so a failed save is recorded but the calling
// test runs on.
void savePicture(const BMP& picture, const fs::path& path) { ASSERT_TRUE(picture.save(path.c_str())); }

// A 60 x 24 picture: a frame round its edge, a filled block and a diagonal.
void drawWide(BMP& picture) {
    ASSERT_TRUE(picture.resize(60, 24));
    for (int x = 0; x < 60; ++x) {
        picture.pixelAt(x, 0) = inkBlack;
        picture.pixelAt(x, 23) = inkBlack;
    }
    // The left and right columns; with the two rows above, a border one pixel wide.
    for (int y = 0; y < 24; ++y) picture.pixelAt(0, y) = picture.pixelAt(59, y) = inkBlack;
    for (int y = 5; y < 15; ++y) {
        for (int x = 8; x < 20; ++x) picture.pixelAt(x, y) = inkBlack;
    }
    // A diagonal of 18 dots from (30, 3) to (47, 20).
    for (int i = 0; i < 18; ++i) picture.pixelAt(30 + i, 3 + i) = inkBlack;
}

// A 20 x 50 picture: a filled disc and a few single dots.
void drawTall(BMP& picture) {
    ASSERT_TRUE(picture.resize(20, 50));
    for (int y = 0; y < 50; ++y) {
        for (int x = 0; x < 20; ++x) {
            // A disc of radius 6 about (10, 20), and single dots where y is 4 mod 9 and x is 3 mod
            // 7, such as (3, 4) and (10, 13).
            if ((x - 10) * (x - 10) + (y - 20) * (y - 20) <= 36 || (y % 9 == 4 && x % 7 == 3)) {
                picture.pixelAt(x, y) = inkBlack;
            }
        }
    }
}

// One run of the program on a picture, with what the file it writes must hold.
struct WavCase {
    const char* name;
    void (*draw)(BMP&);
    std::vector<std::string> options;
    Expectation expected;
    int rate;
    int format;               // libsndfile's subtype
    double leastStep;         // of the format, in fractions of full scale
    double refresh = 60;
    double jumpCeiling = 1;   // the largest share of the frame the jumps may take
    double reach = 0;         // pixels beyond the one every dot is within, for centre lines
    const char* output = "out.wav";
    int container = SF_FORMAT_WAV;
};

// gtest prints a failing case by its name, not its bytes.
void PrintTo(const WavCase& c, std::ostream* out) { *out << c.name; }

class AudioWav : public ::testing::TestWithParam<WavCase> {};

TEST_P(AudioWav, FramesOfTheBudgetDrawingEveryDotJumpsWithinTheirShare) {
    const WavCase& c = GetParam();
    ScratchDir dir;
    BMP picture;
    c.draw(picture);
    savePicture(picture, dir / "in.bmp");
    std::vector<std::string> arguments = c.options;
    // The options first, then a short length, the picture and the output, so the file stays small.
    arguments.insert(arguments.end(), {"--seconds", "0.2", "in.bmp", c.output});
    const auto run = runTool(QUORVEL_AUDIO_PATH, arguments, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    // Only the input and the output are in the folder: nothing written beside the output was left.
    EXPECT_EQ(folderContents(dir.path()), (std::set<std::string>{"in.bmp", c.output}));

    const Sound sound = readSound(dir / c.output);
    EXPECT_EQ(sound.channels, 2);
    EXPECT_EQ(sound.rate, c.rate);
    EXPECT_EQ(sound.format, c.container | c.format);
    // A peak record the file carries must equal the largest magnitude among the samples read back.
    if (sound.hasPeak) {
        double largest = 0;
        for (const double sample : sound.samples) largest = std::max(largest, std::abs(sample));
        EXPECT_DOUBLE_EQ(sound.peak, largest) << "the file's peak record";
    }
    const auto frameSize = static_cast<std::size_t>(reportedNumber(run.out, "frame: "));
    // A frame is the rate over the refresh, rounded: 48000 / 60 gives 800, 44100 / 60 gives 735.
    EXPECT_EQ(frameSize, static_cast<std::size_t>(std::lround(c.rate / c.refresh))) << run.out;
    ASSERT_GT(frameSize, 0u) << run.out;
    const std::size_t count = sound.samples.size() / 2;
    ASSERT_GT(count, 0u);
    // The file holds whole frames: 9600 pairs, for instance, are 12 frames of 800.
    EXPECT_EQ(count % frameSize, 0u) << count << " samples, frames of " << frameSize;
    // Frame after frame the same, so that a player on repeat loops without a seam.
    for (std::size_t i = 2 * frameSize; i < sound.samples.size(); ++i) {
        // The offset of 2 * frameSize samples is one frame of interleaved pairs, so each frame is
        // compared with the one before, and so with the first.
        ASSERT_EQ(sound.samples[i], sound.samples[i - 2 * frameSize]) << "sample " << i / 2;
    }

    // Every dot lies within a pixel of the beam, the samples joined by
    // straight lines; for centre lines, within the pen's width, as a line's
    // end stops about half the pen short of its round cap. A sample more than
    // a pixel from every dot is on a jump.
    std::vector<Place> frame;
    // The first frame as points, left from the even samples and right from the odd.
    for (std::size_t i = 0; i < frameSize; ++i) frame.push_back({sound.samples[2 * i], sound.samples[2 * i + 1]});
    const std::vector<Place> dots = expectedPlaces(picture, c.expected);
    ASSERT_FALSE(dots.empty());
    // A pixel of the picture in full-scale units: the longer side spans 2 * amplitude, so 60
    // pixels at 0.9 make 0.03.
    const double pixel = 2 * c.expected.amplitude / std::max(picture.getWidth(), picture.getHeight());
    for (const Place dot : dots) {
        // The allowance grows by reach pixels for centre lines, and by the format's least step for
        // the rounding of the samples.
        ASSERT_LE(toFrame(dot, frame), (1 + c.reach) * pixel + c.leastStep)
            << "dot at (" << dot.left << ", " << dot.right << ")";
    }
    // A sample more than a pixel, plus a step, from every dot counts as off the picture.
    std::size_t offThePicture = 0;
    for (const Place sample : frame) {
        const bool nearADot = std::any_of(dots.begin(), dots.end(), [&](Place dot) {
            return std::hypot(sample.left - dot.left, sample.right - dot.right) <= pixel + c.leastStep;
        });
        if (!nearADot) ++offThePicture;
    }
    // The report gives the jumps' share as a percentage after "samples (", taken here as a
    // fraction; the samples off the picture must fit within it, with half a sample for rounding.
    const double jumpShare = reportedNumber(run.out, "samples (") / 100;
    EXPECT_LE(static_cast<double>(offThePicture), jumpShare * static_cast<double>(frameSize) + 0.5) << run.out;
    EXPECT_LE(jumpShare, c.jumpCeiling) << run.out;
}

// A sample's step in each integer format as a fraction of full scale, 2^-15 and 2^-23.
constexpr double pcm16Step = 1.0 / 32768;
constexpr double pcm24Step = 1.0 / 8388608;

// Thick letters "HOL", as a round pen 7 pixels wide draws them, 256 x 256.
void drawThickLetters(BMP& picture) {
    blankPicture(picture);
    // The pen inks every pixel within 3 of the point: a disc 7 pixels across.
    const auto pen = [&](int x, int y) {
        for (int dy = -3; dy <= 3; ++dy) {
            for (int dx = -3; dx <= 3; ++dx) {
                if (dx * dx + dy * dy <= 9) ink(picture, x + dx, y + dy);
            }
        }
    };
    // The uprights of H at x 30 and 80 and of L at 190, each from row 90 to 170.
    for (int y = 90; y <= 170; ++y) {
        pen(30, y);
        pen(80, y);
        pen(190, y);
    }
    // H's crossbar at row 130 and L's foot at row 170.
    for (int x = 30; x <= 80; ++x) pen(x, 130);
    for (int x = 190; x <= 235; ++x) pen(x, 170);
    // The O as an ellipse about (135, 130) with radii 25 across and 40 up, traced a degree at a
    // time.
    for (int degree = 0; degree < 360; ++degree) {
        const double angle = degree * std::numbers::pi / 180;
        pen(static_cast<int>(std::lround(135 + 25 * std::cos(angle))), static_cast<int>(std::lround(130 + 40 * std::sin(angle))));
    }
}

// A 256 x 256 filled disc.
void drawDisc(BMP& picture) {
    blankPicture(picture);
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            // A disc of radius 100 about the centre, whose rim --outline keeps.
            if ((x - 128) * (x - 128) + (y - 128) * (y - 128) <= 100 * 100) picture.pixelAt(x, y) = inkBlack;
        }
    }
}

// Fields follow WavCase: name, drawing, options, expectation, rate, format and least step, then
// refresh, jump ceiling, reach, output and container where given. ThickLettersThin allows 6 pixels
// more for centre lines; the Sample, ThickLettersThin and DiscOutline cases let jumps take at most
// a tenth of the frame.
INSTANTIATE_TEST_SUITE_P(
    Pictures, AudioWav,
    ::testing::Values(
        WavCase{"Sample", [](BMP& p) { ASSERT_TRUE(p.load(QUORVEL_SAMPLE)); }, {}, {}, 48000, SF_FORMAT_PCM_16, pcm16Step,
                60, 0.1},
        WavCase{"ThickLettersThin", drawThickLetters, {"--thin"}, {}, 48000, SF_FORMAT_PCM_16, pcm16Step, 60, 0.1, 6},
        WavCase{"DiscOutline", drawDisc, {"--outline"}, {false, true}, 48000, SF_FORMAT_PCM_16, pcm16Step, 60, 0.1},
        WavCase{"SparseField", [](BMP& p) { drawScatter(p, 50); }, {}, {}, 48000, SF_FORMAT_PCM_16, pcm16Step},
        WavCase{"WidePcm24", drawWide, {"--format", "pcm24", "--rate", "96000"}, {}, 96000, SF_FORMAT_PCM_24, pcm24Step},
        WavCase{"TallFloatHalfAmplitude", drawTall, {"--format=float", "--rate=44100", "--amplitude=0.5"},
                {false, false, 0.5}, 44100, SF_FORMAT_FLOAT, 1e-6},
        WavCase{"Outline", drawWide, {"--outline", "--refresh", "30"}, {false, true}, 48000, SF_FORMAT_PCM_16, pcm16Step,
                30},
        WavCase{"Invert", drawTall, {"--invert"}, {true}, 48000, SF_FORMAT_PCM_16, pcm16Step},
        WavCase{"InvertedOutline", drawTall, {"--invert", "--outline"}, {true, true}, 48000, SF_FORMAT_PCM_16, pcm16Step},
        WavCase{"Swap", drawWide, {"--swap"}, {false, false, 0.9, true}, 48000, SF_FORMAT_PCM_16, pcm16Step},
        WavCase{"FlipX", drawWide, {"--flip-x"}, {false, false, 0.9, false, true}, 48000, SF_FORMAT_PCM_16, pcm16Step},
        WavCase{"FlipY", drawTall, {"--flip-y", "--hold", "3"}, {false, false, 0.9, false, false, true}, 48000,
                SF_FORMAT_PCM_16, pcm16Step},
        WavCase{"FlacPcm24", drawWide, {"--format", "pcm24"}, {}, 48000, SF_FORMAT_PCM_24, pcm24Step, 60, 1, 0,
                "out.flac", SF_FORMAT_FLAC},
        WavCase{"AiffFloat", drawTall, {"--format", "float"}, {}, 48000, SF_FORMAT_FLOAT, 1e-6, 60, 1, 0, "out.AIFF",
                SF_FORMAT_AIFF},
        WavCase{"SwapAndBothFlips", drawWide, {"--swap", "--flip-x", "--flip-y"}, {false, false, 0.9, true, true, true},
                48000, SF_FORMAT_PCM_16, pcm16Step}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(AudioReport, SaysDotsDrawingFrameSpeedJumpsAndWhatWasDoneOverBudget) {
    ScratchDir dir;
    // The sample at the defaults: 48000 samples a second, refreshed 60 times a second.
    const auto run = runTool(QUORVEL_AUDIO_PATH, {"--seconds", "0.1", QUORVEL_SAMPLE, "out.wav"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    const std::vector<std::string> said = lines(run.out);
    // Six lines: dots, drawing, frame, speed, jumps, and what was written.
    ASSERT_EQ(said.size(), 6u) << run.out;
    EXPECT_EQ(said[0], "dots: 1631");
    EXPECT_EQ(said[1], "drawing: dots, one closed path through every dot");
    EXPECT_EQ(said[2], "frame: 800 samples, refreshed 60.00 times a second at 48000 samples a second");
    const double speed = reportedNumber(said[3], "speed: ");
    const double drawn = reportedNumber(said[3], "a sample along ");
    EXPECT_TRUE(said[3].ends_with(" pixels of lines")) << said[3];
    const double jumpSamples = reportedNumber(said[4], "crossed in ");
    EXPECT_TRUE(said[4].starts_with("jumps: ")) << said[4];
    // The jumps' percentage must agree with their sample count over the 800 of a frame, to within
    // the rounding of the printed share.
    EXPECT_NEAR(reportedNumber(said[4], "samples ("), 100 * jumpSamples / 800, 0.05) << said[4];
    // The lines are drawn in the samples the jumps leave, a sample a stretch between jumps aside.
    const double jumps = reportedNumber(said[4], "jumps: ");
    EXPECT_NEAR(drawn / speed, 800 - jumpSamples, jumps + 1) << said[3] << "\n" << said[4];
    // 0.1 s at 60 refreshes a second makes 6 frames.
    EXPECT_TRUE(said[5].starts_with("wrote out.wav: 6 frames, ")) << said[5];

    const auto thin = runTool(QUORVEL_AUDIO_PATH, {"--thin", "--seconds", "0.1", QUORVEL_SAMPLE, "thin.wav"}, dir.path());
    ASSERT_EQ(thin.status, 0) << thin.err;
    const std::string thinDrawing = lines(thin.out).at(1);
    EXPECT_TRUE(thinDrawing.starts_with("drawing: thin, ") && thinDrawing.ends_with(" pixels), each drawn once"))
        << thinDrawing;
    EXPECT_GT(reportedNumber(thinDrawing, "drawing: thin, "), 1) << thinDrawing;

    // --hold 2 caps the speed at half a pixel a sample: the frame grows, and says so.
    const auto held =
        runTool(QUORVEL_AUDIO_PATH, {"--hold", "2", "--seconds", "0.1", QUORVEL_SAMPLE, "held.wav"}, dir.path());
    ASSERT_EQ(held.status, 0) << held.err;
    const std::vector<std::string> heldSaid = lines(held.out);
    // A seventh line, the advice that the frame grew, comes before the line of what was written.
    ASSERT_EQ(heldSaid.size(), 7u) << held.out;
    const double heldSamples = reportedNumber(heldSaid[2], "frame: ");
    // At half a pixel a sample the drawn length takes at least twice its pixels in samples.
    EXPECT_GE(heldSamples, 2 * reportedNumber(heldSaid[3], "a sample along "));
    EXPECT_LE(reportedNumber(heldSaid[3], "speed: "), 0.5);
    // The refresh in the advice is the five characters after "refreshed " in the frame line, as it
    // is printed there with two decimals.
    EXPECT_EQ(heldSaid[5], "At 0.50 pixels a sample, as --hold 2 asks, the picture takes " +
                               std::to_string(static_cast<int>(heldSamples)) + " samples, more than the 800 of --refresh 60: it is refreshed " +
                               heldSaid[2].substr(heldSaid[2].find("refreshed ") + 10, 5) +
                               " times a second instead, and flickers; what helps: --thin, --outline, a smaller --hold, a higher "
                               "--rate (up to 384000) or a picture with fewer dots.");

    // Asked for 30 frames a second, which the picture fits: the flicker line names the highest refresh it fits.
    const auto slow =
        runTool(QUORVEL_AUDIO_PATH, {"--refresh", "30", "--seconds", "0.1", QUORVEL_SAMPLE, "slow.wav"}, dir.path());
    ASSERT_EQ(slow.status, 0) << slow.err;
    const std::vector<std::string> slowSaid = lines(slow.out);
    ASSERT_EQ(slowSaid.size(), 7u) << slow.out;
    // At 30 a second a frame is 48000 / 30 = 1600 samples.
    EXPECT_EQ(slowSaid[2], "frame: 1600 samples, refreshed 30.00 times a second at 48000 samples a second");
    EXPECT_TRUE(slowSaid[5].starts_with("Below 50 frames a second the picture flickers on a scope; what helps: a higher "
                                        "--refresh (the picture fits in up to ")) << slowSaid[5];
    // The picture fits at more than the default 60 frames a second.
    EXPECT_GT(reportedNumber(slowSaid[5], "fits in up to "), 60) << slowSaid[5];
}

struct FailureCase {
    const char* name;
    std::vector<std::string> arguments;  // "in.bmp" has dots, "white.bmp" none, "dark.bmp" only dots
    const char* says;
    int status;
    const char* input = "";  // standard input: "cut.stream" is in.bmp and the start of another
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class AudioFailure : public ::testing::TestWithParam<FailureCase> {};

TEST_P(AudioFailure, OneLineNamingCauseAndNextStepNothingWritten) {
    const FailureCase& c = GetParam();
    ScratchDir dir;
    BMP picture;
    drawWide(picture);
    savePicture(picture, dir / "in.bmp");
    // white.bmp and dark.bmp, the case table's pictures without dots and of only dots, are written
    // from one 8 x 8 BMP.
    ASSERT_TRUE(picture.resize(8, 8));
    savePicture(picture, dir / "white.bmp");
    drawAllBlack(picture);
    savePicture(picture, dir / "dark.bmp");
    ASSERT_TRUE(writeFileText(dir / "text.bmp", "not a picture"));
    ASSERT_TRUE(writeFileText(dir / "broken.svg", "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"10\""));
    // A picture the library refuses with a message of two lines: bit fields at 24 bits.
    Headers bitFields;
    // Compression 3 is BMP's bit fields.
    bitFields.biCompression = 3;
    ByteWriter bitFieldsFile = bitFields.start();
    bitFieldsFile.u32(0);
    ASSERT_TRUE(writeFileBytes(dir / "bitfields.bmp", bitFieldsFile.bytes));
    // A picture under a .wav name, for the output that names its own input.
    fs::copy_file(dir / "in.bmp", dir / "picture.wav");
    fs::create_directory(dir / "folder");
    // A folder named like an output must stay empty: the program writes nothing into it.
    fs::create_directory(dir / "folder.wav");
    const Bytes input = readFileBytes(dir / "in.bmp");
    Bytes cut = input;
    // cut.stream is in.bmp whole followed by its first 100 bytes, a second picture cut short.
    cut.insert(cut.end(), input.begin(), input.begin() + 100);
    ASSERT_TRUE(writeFileBytes(dir / "cut.stream", cut));
    // The folder as it was before the run, as every refusal must leave it.
    const auto before = folderContents(dir.path());

    // A case with an input names the file fed to standard input; without one an empty path goes to
    // runTool.
    const auto run = runTool(QUORVEL_AUDIO_PATH, c.arguments, dir.path(), Streams::Separate,
                             *c.input == '\0' ? fs::path() : dir / c.input);
    // Misuse of the command line ends with 2, a failure with the files with 1, as the table gives
    // them.
    EXPECT_EQ(run.status, c.status);
    const std::vector<std::string> said = lines(run.err);
    // The refusal is exactly one line, starting with the program's name and holding the case's
    // words.
    ASSERT_EQ(said.size(), 1u) << run.err;
    EXPECT_TRUE(said[0].starts_with("quorvel-audio: ")) << said[0];
    EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
    EXPECT_EQ(folderContents(dir.path()), before);
    EXPECT_TRUE(fs::is_directory(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder"));
    EXPECT_TRUE(fs::is_empty(dir / "folder.wav"));
    EXPECT_EQ(readFileBytes(dir / "in.bmp"), input);
}

// A function, so that cases are added only where the program is built with text or with play.
std::vector<FailureCase> refusals() {
    std::vector<FailureCase> cases{
        {"NoArguments", {}, "expected two file names", 2},
        {"OneName", {"in.bmp"}, "expected two file names", 2},
        {"PlayWithTwoNames", {"--play", "in.bmp", "out.wav"}, "--play takes one file name", 2},
        {"UnknownOption", {"--loud", "in.bmp", "out.wav"}, "unknown option --loud", 2},
        {"RateTooLow", {"--rate", "8000", "in.bmp", "out.wav"}, "--rate needs", 2},
        {"RateNotANumber", {"--rate=fast", "in.bmp", "out.wav"}, "--rate needs", 2},
        {"RateWithoutValue", {"in.bmp", "out.wav", "--rate"}, "--rate needs a value", 2},
        {"UnknownFormat", {"--format", "mp3", "in.bmp", "out.wav"}, "--format needs", 2},
        {"AmplitudeAboveFullScale", {"--amplitude", "1.5", "in.bmp", "out.wav"}, "--amplitude needs", 2},
        {"NoHold", {"--hold", "0", "in.bmp", "out.wav"}, "--hold needs", 2},
        {"ThinAndOutline", {"--thin", "--outline", "in.bmp", "out.wav"}, "give one of them", 2},
        {"RefreshTooHigh", {"--refresh", "1001", "in.bmp", "out.wav"}, "--refresh needs frames a second from 10 to 1000", 2},
        {"NegativeSeconds", {"--seconds", "-1", "in.bmp", "out.wav"}, "--seconds needs", 2},
        {"DeviceWithoutPlay", {"--device", "hw:0", "in.bmp", "out.wav"}, "--device names", 2},
        {"MoreThanAWavHolds", {"--seconds", "10000", "--rate", "384000", "--format", "float", "in.bmp", "out.wav"},
         "more than a WAV file holds", 2},
        {"MissingInput", {"missing.bmp", "out.wav"}, "cannot read missing.bmp", 1},
        {"NotAPicture", {"text.bmp", "out.wav"}, "cannot read text.bmp", 1},
#ifdef QUORVEL_AUDIO_READS_PICTURES
        {"NotAPictureNamesTheFormats", {"text.bmp", "out.wav"},
         "cannot read text.bmp: it is in no picture format libvips knows; give a PNG, JPEG, GIF, WebP, TIFF, HEIF, "
         "SVG, PDF or BMP file",
         1},
        {"SvgLibvipsRefuses", {"broken.svg", "out.wav"}, "cannot read broken.svg: libvips refuses it as an SVG", 1},
#else
        {"NotAPictureGetsTheRecipe", {"text.bmp", "out.wav"},
         "is no BMP file, and this quorvel-audio was built without libvips, which reads PNG, JPEG, GIF, WebP, TIFF, "
         "HEIF, SVG and PDF; install libvips-dev and build again, or make a BMP of it with ImageMagick: convert "
         "picture.png -delete 1--1 -auto-orient -background white -alpha remove -alpha off -resize 256x256",
         1},
#endif
        {"LibraryMessageWhole", {"bitfields.bmp", "out.wav"},
         "(bitfields.bmp uses bit fields and is not a 16-bit file. This is not supported);", 1},
        {"NoDarkPixels", {"white.bmp", "out.wav"}, "has no dark pixels", 1},
#ifdef QUORVEL_AUDIO_READS_PICTURES
        {"NoDarkPixelsGetsTheThreshold", {"white.bmp", "out.wav"},
         "has no dark pixels (red value 0) to draw; give --threshold N to draw the pixels darker than N (1 to 255), "
         "or the picture it was made from",
         1},
#else
        {"NoDarkPixelsGetsTheThreshold", {"white.bmp", "out.wav"},
         "has no dark pixels (red value 0) to draw. Make a 256 x 256 input from any picture with ImageMagick, with "
         "the threshold raised to 85% for light strokes: convert picture.png",
         1},
#endif
        {"NoLightPixels", {"--invert", "dark.bmp", "out.wav"}, "has no light pixels", 1},
        {"OutputIsTheInput", {"picture.wav", "./picture.wav"}, "is the input picture itself", 1},
        {"OutputFolderMissing", {"in.bmp", "nowhere/out.wav"}, "cannot write nowhere/out.wav", 1},
        {"OutputIsAFolder", {"in.bmp", "folder.wav"}, "cannot write folder.wav", 1},
        {"LossyOutput", {"in.bmp", "out.mp3"},
         "out.mp3 is no WAV, FLAC or AIFF file: name the output .wav, .flac, .aif or .aiff (a lossy format such as "
         "MP3 or Ogg moves the samples, and with them the picture)",
         2},
        {"OutputWithoutExtension", {"in.bmp", "out"}, "out is no WAV, FLAC or AIFF file", 2},
        {"FlacOfFloats", {"--format", "float", "in.bmp", "out.flac"}, "FLAC holds no float samples", 2},
        {"SeveralPicturesWithoutFps", {"in.bmp", "in.bmp", "out.wav"},
         "2 pictures make an animation: give --fps F, the pictures a second", 2},
        {"FramesWithoutFps", {"--frames", "-", "out.wav"}, "--frames needs --fps F", 2},
        {"FpsAboveTheRefresh", {"--fps", "100", "in.bmp", "in.bmp", "out.wav"},
         "--fps 100 is above the 60.00 frames a second of the refresh", 2},
        {"BrokenPictureInAStream", {"--fps", "10", "--frames", "-", "out.wav"},
         "picture 2 of standard input is cut short: its header declares", 1, "cut.stream"},
        {"BrokenPictureInAStreamFile", {"--fps", "10", "--frames", "cut.stream", "out.wav"},
         "picture 2 of cut.stream is cut short", 1},
        {"UnreadablePictureInAnAnimation", {"--fps", "10", "in.bmp", "text.bmp", "out.wav"}, "cannot read text.bmp",
         1},
    };
#ifdef QUORVEL_AUDIO_TEXT
    // Only with text built in: a font name the program does not have.
    cases.push_back({"UnknownFont", {"--text", "Hi", "--font", "nope", "out.wav"},
                     "there is no font \"nope\"; give --font one of ", 1});
#endif
#ifdef QUORVEL_AUDIO_PLAYS
    // Only with play built in: a device name ALSA cannot open.
    cases.push_back({"NoSuchSoundDevice", {"--play", "--device", "quorvel-no-such-device", "in.bmp"},
                     "cannot open the sound device \"quorvel-no-such-device\"", 1});
#endif
    return cases;
}

// The case's name names the test, so each must be unique and of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Refusals, AudioFailure, ::testing::ValuesIn(refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Where a view's light lies across, weighted by its brightness; none when it is dark.
std::optional<double> litMiddleX(const BMP& view) {
    // The mean x of the pixels' centres weighted by green: light on the left gives less than half
    // the width.
    double sum = 0;
    double weight = 0;
    for (int y = 0; y < view.getHeight(); ++y) {
        for (int x = 0; x < view.getWidth(); ++x) {
            sum += (x + 0.5) * view.pixelAt(x, y).green;
            weight += view.pixelAt(x, y).green;
        }
    }
    if (weight == 0) return std::nullopt;
    return sum / weight;
}

// A hollow square of side 30, its top-left corner at (x, 40), in a 128 x 128 picture.
void drawSquareAt(BMP& picture, int x) {
    blankPicture(picture, 128);
    // Each step inks one pixel of each of the four sides, 31 pixels a side, from x to x + 30 and
    // from row 40 to 70.
    for (int i = 0; i <= 30; ++i) {
        ink(picture, x + i, 40);
        ink(picture, x + i, 70);
        ink(picture, x, 40 + i);
        ink(picture, x + 30, 40 + i);
    }
}

TEST(AudioAnimation, AMovingSquareEachPictureInItsPlaceStartingNearTheLastAPipeGivesTheSameFile) {
    ScratchDir dir;
    // Five squares 20 pixels apart, their left sides at x 10, 30, 50, 70 and 90.
    constexpr int pictures = 5;
    constexpr int step = 20;
    // 20 pictures a second at the default refresh of 60 holds each picture 3 frames.
    std::vector<std::string> arguments{"--fps", "20"};
    Bytes stream;
    for (int k = 0; k < pictures; ++k) {
        BMP picture;
        drawSquareAt(picture, 10 + step * k);
        const std::string name = "square" + std::to_string(k) + ".bmp";
        savePicture(picture, dir / name);
        arguments.push_back(name);
        const Bytes file = readFileBytes(dir / name);
        // The same files one after another, for the run from standard input at the end.
        stream.insert(stream.end(), file.begin(), file.end());
    }
    arguments.push_back("files.wav");
    const auto run = runTool(QUORVEL_AUDIO_PATH, arguments, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_NE(run.out.find("pictures: 5 at 20 a second, each held 3 frames\n"), std::string::npos) << run.out;
    EXPECT_NE(run.out.find("wrote files.wav: 5 pictures, 15 frames, 0.25 seconds"), std::string::npos) << run.out;

    const Sound sound = readSound(dir / "files.wav");
    // The default frame of 48000 / 60 samples.
    constexpr std::size_t frame = 800;
    // Five pictures of 3 frames of 800 pairs: 24000 samples.
    ASSERT_EQ(sound.samples.size(), 2 * frame * 3 * pictures);
    const double pixel = 2 * 0.9 / 128;
    const auto at = [&](std::size_t sample) { return Place{sound.samples[2 * sample], sound.samples[2 * sample + 1]}; };
    for (int k = 0; k < pictures; ++k) {
        // The first pair of picture k's first frame: picture 2's is pair 4800.
        const std::size_t first = frame * 3 * static_cast<std::size_t>(k);
        // Each picture's three frames the same, and its samples on its square.
        for (std::size_t i = 0; i < 2 * frame; ++i) {
            // i runs over two frames' worth of pairs, so this compares the first frame with the
            // second and the second with the third.
            ASSERT_EQ(at(first + i).left, at(first + frame + i).left);
            ASSERT_EQ(at(first + i).right, at(first + frame + i).right);
        }
        // The square's left and top edges as expectedPlaces maps pixel column 10 + 20k and row 40;
        // side is its 30 pixels.
        const double left = 0.9 * (2 * (10 + step * k + 0.5) / 128 - 1);
        const double top = 0.9 * (1 - 2 * (40 + 0.5) / 128);
        const double side = 30 * pixel;
        std::size_t onTheSquare = 0;
        for (std::size_t i = 0; i < frame; ++i) {
            const Place p = at(first + i);
            // A sample is on the square when it lies within a pixel of one of the four edges and
            // within the square's box widened by a pixel.
            const double fromEdge = std::min({std::abs(p.left - left), std::abs(p.left - left - side),
                                              std::abs(p.right - top), std::abs(p.right - top + side)});
            if (fromEdge <= pixel && p.left >= left - pixel && p.left <= left + side + pixel &&
                p.right <= top + pixel && p.right >= top - side - pixel) {
                ++onTheSquare;
            }
        }
        // Every sample of the frame must count, so none strays off the outline.
        EXPECT_EQ(onTheSquare, frame) << "picture " << k;
        if (k > 0) {
            // Where the last picture's frame started again, moved with the square.
            const Place start = at(first);
            // The start of the frame three frames back, the previous picture's, whose square lay
            // 20 pixels to the left.
            const Place before = at(first - 3 * frame);
            // The allowance is the 20 pixels the square moved and one more.
            EXPECT_LE(std::hypot(start.left - before.left, start.right - before.right), (step + 1) * pixel) << k;
        }
    }

    // quorvel-scope draws a view of each picture, the square's middle where it was.
    const auto scope = runTool(QUORVEL_SCOPE_PATH, {"--beam", "--frames", "views", "files.wav"}, dir.path());
    ASSERT_EQ(scope.status, 0) << scope.err;
    EXPECT_NE(scope.out.find("views: 5, views/000001.bmp to views/000005.bmp"), std::string::npos) << scope.out;
    EXPECT_EQ(folderContents(dir / "views"),
              (std::set<std::string>{"000001.bmp", "000002.bmp", "000003.bmp", "000004.bmp", "000005.bmp"}));
    for (int k = 0; k < pictures; ++k) {
        BMP view;
        // k + 1 is a single digit here, so "00000" before it gives the six-digit names.
        ASSERT_TRUE(view.load((dir / "views" / ("00000" + std::to_string(k + 1) + ".bmp")).c_str()));
        const std::optional<double> middleOfLight = litMiddleX(view);
        ASSERT_TRUE(middleOfLight) << k;
        const double middle = 0.9 * (2 * (10 + step * k + 15.5) / 128 - 1);
        // Full scale -1..1 is taken over 512 pixels: for picture 0 the middle, 0.9 * (2 * 25.5 /
        // 128 - 1) = -0.54, lands at about x 117.
        EXPECT_NEAR(*middleOfLight, (middle + 1) / 2 * 512, 3) << "view " << k + 1;
    }

    // A still picture's file says no picture rate: one line, and no folder.
    ASSERT_EQ(runTool(QUORVEL_AUDIO_PATH, {"--seconds", "0.1", "square0.bmp", "still.wav"}, dir.path()).status, 0);
    const auto unsaid = runTool(QUORVEL_SCOPE_PATH, {"--beam", "--frames", "stills", "still.wav"}, dir.path());
    EXPECT_EQ(unsaid.status, 1);
    EXPECT_EQ(lines(unsaid.err).size(), 1u) << unsaid.err;
    EXPECT_NE(unsaid.err.find("does not say how many pictures a second it shows"), std::string::npos) << unsaid.err;
    // A refused run makes no view folder.
    EXPECT_FALSE(fs::exists(dir / "stills"));

    ASSERT_TRUE(writeFileBytes(dir / "pictures.stream", stream));
    // The same pictures piped in must give a file identical byte for byte.
    const auto piped = runTool(QUORVEL_AUDIO_PATH, {"--fps", "20", "--frames", "-", "piped.wav"}, dir.path(),
                               Streams::Separate, dir / "pictures.stream");
    ASSERT_EQ(piped.status, 0) << piped.err;
    EXPECT_EQ(readFileBytes(dir / "piped.wav"), readFileBytes(dir / "files.wav"));
}

#ifdef QUORVEL_AUDIO_READS_PICTURES
// A light ring on black, given straight in: as quorvel-prepare does, the
// program draws the dark ground it sees and says what --negate would do;
// with --negate it draws the ring and has nothing to add.
TEST(AudioPicture, LightLinesOnDarkGetTheNegateAdviceAndNegateDrawsThem) {
    ScratchDir dir;
    // Painted black wherever the predicate holds, everything but the ring between radii 40 and 43,
    // which stays light.
    Raster ring(128, 128, 3);
    ring.paint(
        [](double x, double y) {
            const double r = std::hypot(x - 64, y - 64);
            return r < 40 || r > 43;
        },
        {0, 0, 0});
    writePicture(ring, (dir / "ring.png").string());

    const auto asItIs = runTool(QUORVEL_AUDIO_PATH, {"--seconds", "0.1", "ring.png", "ground.wav"}, dir.path());
    ASSERT_EQ(asItIs.status, 0) << asItIs.err;
    const std::vector<std::string> said = lines(asItIs.out);
    ASSERT_GE(said.size(), 3u) << asItIs.out;
    EXPECT_TRUE(said[0].starts_with("picture: ring.png, PNG 128x128")) << said[0];
    // Without --negate the black ground is what the program draws, and it says so.
    EXPECT_EQ(said[1], "Most of the picture and of its edge are dots: for light lines on a dark ground, add --negate.");

    const auto negated =
        runTool(QUORVEL_AUDIO_PATH, {"--seconds", "0.1", "--negate", "ring.png", "ring.wav"}, dir.path());
    ASSERT_EQ(negated.status, 0) << negated.err;
    const std::vector<std::string> saidNegated = lines(negated.out);
    ASSERT_GE(saidNegated.size(), 2u) << negated.out;
    EXPECT_TRUE(saidNegated[1].starts_with("dots: ")) << saidNegated[1];
    // With --negate the dots are the ring's alone, fewer than a quarter of the ground's in the
    // first run.
    EXPECT_LT(reportedNumber(saidNegated[1], "dots: "), reportedNumber(said[2], "dots: ") / 4);
}

// An animated GIF whose frames are shown for times of their own: quorvel-audio
// lists the times in the file's comment, and quorvel-scope --frames draws a
// view of each picture over the very frames that show it, with the list of
// the views' times that ffmpeg's concat demuxer makes a video of.
struct OwnTimes {
    const char* name;
    std::vector<int> delays;  // milliseconds, whole hundredths as a GIF holds them
    // Frames a second given as --refresh.
    int refresh;
    // As the delays come to at the refresh, and the list's times; empty when not worked out.
    std::vector<std::int64_t> framesHeld;
    std::vector<std::string> durations;
};

void PrintTo(const OwnTimes& c, std::ostream* out) { *out << c.name; }

class AudioOwnTimes : public ::testing::TestWithParam<OwnTimes> {};

TEST_P(AudioOwnTimes, ScopeViewsFollowThePicturesFrameForFrame) {
    const OwnTimes& c = GetParam();
    ScratchDir dir;
    // A hollow square on the left in the odd pictures, on the right in the even.
    constexpr int side = 128;
    const auto pictures = static_cast<int>(c.delays.size());
    // All the pictures in one raster, one band side pixels high for each.
    Raster frames(side, side * pictures, 3);
    for (int k = 0; k < pictures; ++k) {
        // The square's left at 20 or 78, so it lies wholly left or right of the middle column 64.
        const double left = k % 2 == 0 ? 20 : 78;
        const double top = side * k + 49;
        frames.paint(
            [&](double x, double y) {
                // A 30-pixel box less the box a pixel inside it: a hollow square.
                const bool inside = x > left && x < left + 30 && y > top && y < top + 30;
                const bool within = x > left + 1 && x < left + 29 && y > top + 1 && y < top + 29;
                return inside && !within;
            },
            {0, 0, 0});
    }
    writePicture(frames, (dir / "anim.gif").string(), {0, side, c.delays});

    const auto audio = runTool(QUORVEL_AUDIO_PATH, {"--refresh", std::to_string(c.refresh), "anim.gif", "anim.wav"},
                               dir.path());
    ASSERT_EQ(audio.status, 0) << audio.err;
    const Sound sound = readSound(dir / "anim.wav");
    // The timing in the file's comment must list the GIF's delays in order.
    const std::optional<quorvel::sound::AnimationTiming> timing = quorvel::sound::parseTimingComment(sound.comment);
    ASSERT_TRUE(timing.has_value()) << sound.comment;
    EXPECT_EQ(timing->shownMilliseconds, c.delays);
    const std::size_t frame = timing->samplesPerFrame;
    // Integer division: 800 samples a frame at 48000 and 60.
    ASSERT_EQ(frame, static_cast<std::size_t>(sound.rate / c.refresh));

    // Where quorvel-audio put each picture: a frame unlike the one before starts the next.
    const std::size_t frameCount = sound.samples.size() / (2 * frame);
    const auto sameFrames = [&](std::size_t a, std::size_t b) {
        return std::equal(sound.samples.begin() + static_cast<std::ptrdiff_t>(2 * frame * a),
                          sound.samples.begin() + static_cast<std::ptrdiff_t>(2 * frame * (a + 1)),
                          sound.samples.begin() + static_cast<std::ptrdiff_t>(2 * frame * b));
    };
    // A run of equal frames is one picture and held counts the frames of each run; the squares'
    // alternating sides keep neighbouring pictures from merging.
    std::vector<std::int64_t> held{1};
    for (std::size_t f = 1; f < frameCount; ++f) {
        if (sameFrames(f - 1, f)) {
            ++held.back();
        } else {
            held.push_back(1);
        }
    }
    // As many runs as pictures.
    ASSERT_EQ(held.size(), c.delays.size());
    if (!c.framesHeld.empty()) {
        // At 60 a second, 100 ms is 6 frames and 500 ms is 30.
        EXPECT_EQ(held, c.framesHeld);
    }

    const auto scope = runTool(QUORVEL_SCOPE_PATH, {"--beam", "--frames", "views", "anim.wav"}, dir.path());
    ASSERT_EQ(scope.status, 0) << scope.err;
    EXPECT_NE(scope.out.find("A video of them: ffmpeg -f concat -safe 0 -i views/views.txt"), std::string::npos)
        << scope.out;
    std::vector<std::string> views;
    for (int k = 1; k <= pictures; ++k) {
        char name[16];
        // Six digits from 000001.bmp, the names the views must have.
        std::snprintf(name, sizeof name, "%06d.bmp", k);
        views.push_back(name);
    }
    std::set<std::string> files(views.begin(), views.end());
    files.insert("views.txt");
    EXPECT_EQ(folderContents(dir / "views"), files);

    // The list: each view with its time, the last named again; its times in
    // frames are the frames quorvel-audio held each picture.
    const std::vector<std::string> list = lines(readFileText(dir / "views" / "views.txt"));
    ASSERT_FALSE(list.empty());
    EXPECT_EQ(list.front(), "ffconcat version 1.0");
    std::vector<std::string> named;
    std::vector<std::string> durations;
    std::vector<std::int64_t> listed;
    for (const std::string& line : list) {
        // The name between "file '" and the closing quote.
        if (line.starts_with("file '") && line.ends_with("'")) named.push_back(line.substr(6, line.size() - 7));
        if (line.starts_with("duration ")) {
            durations.push_back(line.substr(9));
            // A duration times the refresh, rounded, gives frames: "0.1" at 60 is 6.
            listed.push_back(std::llround(std::stod(durations.back()) * c.refresh));
        }
    }
    // The list names the last view once more after its duration, so it appears twice at the end.
    std::vector<std::string> namedTwiceAtTheEnd = views;
    namedTwiceAtTheEnd.push_back(views.back());
    EXPECT_EQ(named, namedTwiceAtTheEnd);
    // The views' times in frames must match the runs found in the samples.
    EXPECT_EQ(listed, held);
    if (!c.durations.empty()) {
        EXPECT_EQ(durations, c.durations);
    }

    // Each view shows its own picture: the square on its side.
    for (int k = 0; k < pictures; ++k) {
        BMP view;
        ASSERT_TRUE(view.load((dir / "views" / views[static_cast<std::size_t>(k)]).c_str()));
        const std::optional<double> middleOfLight = litMiddleX(view);
        ASSERT_TRUE(middleOfLight) << k;
        // Even k were drawn with the square on the left, odd on the right.
        if (k % 2 == 0) {
            EXPECT_LT(*middleOfLight, view.getWidth() / 2.0) << "view " << k + 1;
        } else {
            EXPECT_GT(*middleOfLight, view.getWidth() / 2.0) << "view " << k + 1;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Gifs, AudioOwnTimes,
    ::testing::Values(OwnTimes{"TenthThenHalfSecond", {100, 500}, 60, {6, 30}, {"0.1", "0.5"}},
                      // At 50 frames a second every odd hundredth ends on a half frame,
                      // where the two programs' sums must round alike.
                      OwnTimes{"HalfFramesAtFifty", {30, 130, 30, 70, 30, 90, 50, 110}, 50, {}, {}}),
    [](const ::testing::TestParamInfo<OwnTimes>& info) { return std::string(info.param.name); });
#endif

TEST(AudioCommand, HelpPrintsUsageWithSuccess) {
    ScratchDir dir;
    const auto run = runTool(QUORVEL_AUDIO_PATH, {"--help"}, dir.path());
    EXPECT_EQ(run.status, 0);
    EXPECT_TRUE(run.out.starts_with("Usage: quorvel-audio [options] picture output.wav\n")) << run.out;
    EXPECT_EQ(run.err, "");
    // Help writes nothing into the folder.
    EXPECT_TRUE(fs::is_empty(dir.path()));
}

#ifdef QUORVEL_AUDIO_PLAYS
// Runs quorvel-audio --play with ALSA's default device sent through the file
// plugin into a pipe that this test reads; after `wanted` bytes it presses
// Ctrl-C (SIGINT) and reads on until the program closes the pipe.
struct Played {
    // status is the exit code, or -1 when the program ended otherwise or never ran; bytes are the
    // raw samples the pipe gave.
    int status = -1;
    std::string out;
    std::vector<std::uint8_t> bytes;
};

// With stall, the test stops reading once it has `wanted` bytes, so that the
// device blocks the program's writes, and only then sends the signal; it
// waits for the program to end without reading on, for at most 20 s.
Played playThroughFilePlugin(const fs::path& dir, const std::string& input, std::size_t wanted, int signal = SIGINT,
                             bool stall = false) {
    Played played;
    const fs::path pipe = dir / "played";
    // The file plugin writes into this FIFO, and the test reads it as the device's output.
    if (mkfifo(pipe.c_str(), 0600) != 0) {
        ADD_FAILURE() << "cannot make a pipe";
        return played;
    }
    const fs::path configuration = dir / "asound.conf";
    // An ALSA configuration whose default device is the file plugin writing raw samples to the
    // pipe, with a null device as its slave.
    EXPECT_TRUE(writeFileText(configuration, "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" +
                                                 pipe.string() + "\"\n  format \"raw\"\n}\n"));
    // The reading end first and without waiting, so the plugin's open of the
    // pipe for writing does not block.
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    EXPECT_GE(reader, 0);

    // The child's environment: the test's own with ALSA_CONFIG_PATH pointing at the configuration
    // written above.
    std::vector<std::string> environment{"ALSA_CONFIG_PATH=" + configuration.string()};
    for (char** variable = environ; *variable != nullptr; ++variable) {
        if (!std::string(*variable).starts_with("ALSA_CONFIG_PATH=")) environment.emplace_back(*variable);
    }
    std::vector<char*> envp;
    // envp points into environment's strings, which must outlive the spawn.
    for (std::string& variable : environment) envp.push_back(variable.data());
    envp.push_back(nullptr);
    // Copies, as posix_spawn takes argv as non-const char pointers.
    std::string program = QUORVEL_AUDIO_PATH;
    std::string playFlag = "--play";
    std::string inputName = input;
    std::vector<char*> argv{program.data(), playFlag.data(), inputName.data(), nullptr};
    const fs::path outPath = dir / "stdout.txt";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output goes to a file, read once the program has ended; standard error stays the
    // test's own.
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) {
        ADD_FAILURE() << "cannot start " << program;
        close(reader);
        return played;
    }

    bool interrupted = false;
    bool writerSeen = false;
    // At most 60 s for the whole play; the loop ends sooner once the pipe closes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    std::vector<std::uint8_t> buffer(1 << 16);
    while (std::chrono::steady_clock::now() < deadline) {
        // The reader does not block: with a writer and nothing to read, read returns -1 and the
        // loop sleeps a millisecond.
        const ssize_t got = read(reader, buffer.data(), buffer.size());
        if (got > 0) {
            writerSeen = true;
            played.bytes.insert(played.bytes.end(), buffer.begin(), buffer.begin() + got);
            // Once wanted bytes are in, the signal is sent once, and reading goes on so the
            // program can end its play and close the pipe; with stall, reading stops here to block
            // it.
            if (!interrupted && played.bytes.size() >= wanted) {
                if (stall) break;
                kill(pid, signal);
                interrupted = true;
            }
            continue;
        }
        // A read of 0 means no writer holds the pipe: once one was seen, the program closed it;
        // before that, the loop ends only when the program has exited without opening it.
        if (got == 0 && (writerSeen || waitpid(pid, nullptr, WNOHANG) == pid)) break;  // closed, or never opened
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int waitStatus = 0;
    if (stall && played.bytes.size() >= wanted) {
        // The pipe fills within milliseconds; the program is then blocked in a write.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        kill(pid, signal);
        interrupted = true;
        const auto stallDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls for the exit every 10 ms; past 20 s the program is killed and the test fails.
        while (waitpid(pid, &waitStatus, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > stallDeadline) {
                ADD_FAILURE() << "the program did not end while its device was stalled";
                kill(pid, SIGKILL);
                waitpid(pid, &waitStatus, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        // The reader is closed only after the program has ended, so the blocked write is ended by
        // the signal and not by a broken pipe.
        close(reader);
    } else {
        close(reader);
        // Killed only when no signal was sent, because it never played enough.
        if (!interrupted) kill(pid, SIGKILL);
        waitpid(pid, &waitStatus, 0);
    }
    // An end by a signal counts as -1, so status 0 shows the program caught the interrupt and
    // exited on its own.
    played.status = WIFEXITED(waitStatus) ? WEXITSTATUS(waitStatus) : -1;
    played.out = readFileText(outPath);
    EXPECT_TRUE(interrupted) << "the program played less than " << wanted << " bytes";
    return played;
}

TEST(AudioPlay, PlaysTheFilesFramesUntilCtrlCThenEndsWithSuccess) {
    ScratchDir dir;
    ASSERT_EQ(runTool(QUORVEL_AUDIO_PATH, {"--seconds", "0.2", QUORVEL_SAMPLE, "out.wav"}, dir.path()).status, 0);
    const Bytes wav = readFileBytes(dir / "out.wav");
    // A 44-byte header before the samples: format 1, 2 channels, 16 bits.
    ASSERT_GT(wav.size(), 44u);
    // The samples alone, everything after the header.
    const Bytes data(wav.begin() + 44, wav.end());

    // The stop comes once the pipe has given as many bytes as the file's samples.
    const Played played = playThroughFilePlugin(dir.path(), QUORVEL_SAMPLE, data.size());
    EXPECT_EQ(played.status, 0) << played.out;
    EXPECT_NE(played.out.find("Playing on \"default\"; Ctrl-C stops.\n"), std::string::npos) << played.out;
    EXPECT_TRUE(played.out.ends_with("Stopped.\n")) << played.out;
    ASSERT_GE(played.bytes.size(), data.size());
    // The file holds whole frames, so what was played begins with all of it.
    EXPECT_TRUE(std::equal(data.begin(), data.end(), played.bytes.begin()));
}
#endif

#ifdef QUORVEL_AUDIO_PLAYS
// A device that stops taking samples holds the program in a write that
// alsa-lib retries when a signal interrupts it; a stop request still ends
// the play, for SIGINT and SIGTERM alike, as stopped.
TEST(AudioPlay, AStopEndsPlayOnAStalledDevice) {
    // Each signal in a folder of its own; 64 KiB are read before the test stops reading.
    for (const int signal : {SIGINT, SIGTERM}) {
        SCOPED_TRACE(signal);
        ScratchDir dir;
        const Played played = playThroughFilePlugin(dir.path(), QUORVEL_SAMPLE, 1 << 16, signal, true);
        EXPECT_EQ(played.status, 0) << played.out;
        EXPECT_TRUE(played.out.ends_with("Stopped.\n")) << played.out;
    }
}
#endif

// A picture of about half a million dots in a pattern, whose ordering takes seconds.
void drawManyDots(BMP& picture) {
    ASSERT_TRUE(picture.resize(1024, 1024));
    ASSERT_TRUE(picture.changeBitDepth(1));
    for (int y = 0; y < 1024; ++y) {
        for (int x = 0; x < 1024; ++x) {
            // Dots where (7x + 13y) mod 5 is 0 or 1, or where (x * x + 3y) mod 7 is 0.
            if ((x * 7 + y * 13) % 5 < 2 || (x * x + 3 * y) % 7 == 0) picture.pixelAt(x, y) = inkBlack;
        }
    }
}

// Hostile inputs, outputs and faults, each ending in one line and its status
// with nothing left behind but what the row keeps: an earlier output as it
// was, a device or link in its place.
TEST(AudioHostile, EachEndsInItsLineAndLeavesNoPartOfAFile) {
    const std::string sample = QUORVEL_SAMPLE;
    const std::string earlier = "earlier output";
    // One hostile setup: its arguments, an optional shell prefix, what it puts in the folder, and
    // the status, words and final check the run must give.
    struct Case {
        const char* name;
        std::vector<std::string> arguments;
        std::string shell;  // a setup the run goes through /bin/sh for
        std::function<void(const fs::path&)> make;
        int status;
        std::string says;  // in the line on standard error; empty for a run that succeeds
        // By default nothing more is checked.
        std::function<void(const fs::path&)> check = [](const fs::path&) {};
    };
    // earlierOutput puts text in out.wav before the run; earlierKept checks that the text is still
    // there after it.
    const auto earlierOutput = [&](const fs::path& folder) { ASSERT_TRUE(writeFileText(folder / "out.wav", earlier)); };
    const auto earlierKept = [&](const fs::path& folder) { EXPECT_EQ(readFileText(folder / "out.wav"), earlier); };
    const auto nothingWritten = [](const fs::path& folder) { EXPECT_FALSE(fs::exists(folder / "out.wav")); };
    // Writes big.bmp from declaringPicture for the given width and height.
    const auto declaring = [](std::int32_t width, std::int32_t height) {
        return [=](const fs::path& folder) { ASSERT_TRUE(writeFileBytes(folder / "big.bmp", declaringPicture(width, height))); };
    };
    // Makes device.wav a symbolic link to the device, so the output is written through it.
    const auto linkTo = [](const char* device) {
        return [=](const fs::path& folder) { fs::create_symlink(device, folder / "device.wav"); };
    };
    const Case cases[] = {
        {"62 bytes declaring 1 x 268435456 pixels", {"big.bmp", "out.wav"}, "", declaring(1, 1 << 28), 1,
         "cannot read big.bmp (big.bmp is over the size limit (1 x 268435456 pixels; the limit is 16777216 pixels)): "
         "a scope shows no finer detail than 4096 x 4096 pixels",
         nothingWritten},
        {"62 bytes declaring 4096 x 4096 pixels", {"big.bmp", "out.wav"}, "", declaring(4096, 4096), 1,
         "cannot read big.bmp (big.bmp holds only 0 of the 2097152 bytes its 4096 x 4096 pixels need)", nothingWritten},
        {"a folder as input", {"folder", "out.wav"}, "", [](const fs::path& folder) { fs::create_directory(folder / "folder"); },
         1, "cannot read folder: it is a folder; name a picture file", nothingWritten},
        {"a disk that fills", {"--seconds", "60", sample, "out.wav"}, fullDisk, earlierOutput, 1,
         "cannot write out.wav: File too large; write it where files so large are taken", earlierKept},
        {"a full device", {sample, "device.wav"}, "", linkTo("/dev/full"), 1,
         "cannot write device.wav: No space left on device; free some space on its disk, or write it elsewhere"},
        {"a device as output", {sample, "device.wav"}, "", linkTo("/dev/null"), 0, "",
         [](const fs::path& folder) { EXPECT_TRUE(fs::is_character_file(folder / "device.wav")); }},
        {"a FIFO as output", {sample, "fifo.wav"}, "",
         [](const fs::path& folder) { ASSERT_EQ(mkfifo((folder / "fifo.wav").c_str(), 0600), 0); }, 1,
         "a pipe cannot take a sound file",
         [](const fs::path& folder) { EXPECT_TRUE(fs::is_fifo(folder / "fifo.wav")); }},
        {"a symbolic link as output", {sample, "link.wav"}, "",
         [&](const fs::path& folder) {
             // The link's target out.wav holds the earlier text; the sound must replace it, and
             // the link must stay a link.
             earlierOutput(folder);
             fs::create_symlink("out.wav", folder / "link.wav");
         },
         0, "",
         [](const fs::path& folder) {
             EXPECT_TRUE(fs::is_symlink(folder / "link.wav"));
             EXPECT_GT(fs::file_size(folder / "out.wav"), 44u);
         }},
        {"--seconds 1e18", {"--seconds", "1e18", sample, "out.wav"}, "", earlierOutput, 2, "more than a WAV file holds",
         earlierKept},
        {"--seconds 1e300", {"--seconds", "1e300", sample, "out.wav"}, "", earlierOutput, 2,
         "more than a WAV file holds", earlierKept},
        {"--seconds that wrap the bytes of a short frame",
         {"--seconds", "96076792061820.58", "--refresh", "1000", sample, "out.wav"}, "", earlierOutput, 2,
         "more than a WAV file holds", earlierKept},
        {"-- before names that begin with -", {"--seconds", "0.1", "--", "-in.bmp", "-out.wav"}, "",
         [&](const fs::path& folder) { fs::copy_file(sample, folder / "-in.bmp"); }, 0, "",
         [](const fs::path& folder) { EXPECT_GT(fs::file_size(folder / "-out.wav"), 44u); }},
        {"standard output full", {"--seconds", "0.1", sample, "out.wav"}, "exec >/dev/full;", [](const fs::path&) {}, 1,
         "standard output could not be written",
         [](const fs::path& folder) { EXPECT_GT(fs::file_size(folder / "out.wav"), 44u); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Skipped where the system has no /dev/full.
        if (c.name == std::string("a full device") && !fs::exists("/dev/full")) continue;
        ScratchDir dir;
        c.make(dir.path());
        const RunResult run = c.shell.empty() ? runTool(QUORVEL_AUDIO_PATH, c.arguments, dir.path())
                                              : runUnderShell(QUORVEL_AUDIO_PATH, c.shell, c.arguments, dir.path());
        EXPECT_EQ(run.status, c.status) << run.err;
        // Every case stays within the memory limit, hostile sizes included.
        EXPECT_LE(run.peakMemoryMiB, hostileMemoryLimitMiB);
        if (c.says.empty()) {
            EXPECT_EQ(run.err, "");
        } else {
            const std::vector<std::string> said = lines(run.err);
            ASSERT_EQ(said.size(), 1u) << run.err;
            EXPECT_TRUE(said[0].starts_with("quorvel-audio: ")) << said[0];
            EXPECT_NE(said[0].find(c.says), std::string::npos) << said[0];
        }
        // partialFiles must find nothing in the folder after any case.
        EXPECT_EQ(partialFiles(dir.path()), std::vector<std::string>{});
        c.check(dir.path());
    }
}

// Ctrl-C while the dots are ordered, and SIGTERM and SIGHUP while a long file
// is written: each ends the run at once with its status, and nothing of the
// file is left. The program is stopped once the work has begun: once its
// frame line is out, or once the file beside the output exists.
TEST(AudioHostile, SignalsEndTheRunWithTheirStatusAndLeaveNoFile) {
    struct Case {
        const char* name;
        int signal;
        std::vector<std::string> arguments;
        bool whileWriting;  // else while ordering
        std::string says;
    };
    const Case cases[] = {
        {"SIGINT while ordering", SIGINT, {"many.bmp", "out.wav"}, false, "interrupted; out.wav was not written"},
        {"SIGTERM while writing", SIGTERM, {"--seconds", "2000", "--rate", "384000", QUORVEL_SAMPLE, "out.wav"}, true,
         "stopped by SIGTERM; out.wav was not written"},
        {"SIGHUP while writing", SIGHUP, {"--seconds", "2000", "--rate", "384000", QUORVEL_SAMPLE, "out.wav"}, true,
         "stopped by SIGHUP; out.wav was not written"},
    };
    // The many-dot picture is drawn once and saved into each case's folder.
    BMP many;
    drawManyDots(many);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScratchDir dir;
        savePicture(many, dir / "many.bmp");
        std::vector<std::string> argumentCopies{QUORVEL_AUDIO_PATH};
        argumentCopies.insert(argumentCopies.end(), c.arguments.begin(), c.arguments.end());
        std::vector<char*> argv;
        for (std::string& argument : argumentCopies) argv.push_back(argument.data());
        argv.push_back(nullptr);
        const fs::path errPath = dir / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // The child starts in the case's folder, so the relative names are found there; standard
        // output is thrown away and standard error kept.
        posix_spawn_file_actions_addchdir_np(&actions, dir.path().c_str());
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t pid = 0;
        ASSERT_EQ(posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        // The work has begun: the picture is read and being ordered, or the file is being written.
        const auto begun = [&] {
            return c.whileWriting ? !partialFiles(dir.path()).empty() : true;
        };
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        // Polls every 2 ms, for at most 20 s.
        while (!begun() && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        // While ordering there is nothing to wait for, as begun is true at once, so a fixed 200 ms
        // lets the program read the picture and start ordering before the signal.
        if (!c.whileWriting) std::this_thread::sleep_for(std::chrono::milliseconds(200));
        kill(pid, c.signal);
        int waitStatus = 0;
        waitpid(pid, &waitStatus, 0);
        // The program must catch the signal and exit itself, not be ended by it.
        ASSERT_TRUE(WIFEXITED(waitStatus)) << "ended by a signal";
        // The status is 128 plus the signal's number, as a shell reports an end by signal: 130 for
        // SIGINT.
        EXPECT_EQ(WEXITSTATUS(waitStatus), 128 + c.signal);
        // Standard error is exactly the one line.
        EXPECT_EQ(readFileText(errPath), "quorvel-audio: " + c.says + "\n");
        EXPECT_EQ(partialFiles(dir.path()), std::vector<std::string>{});
        EXPECT_FALSE(fs::exists(dir / "out.wav"));
    }
}

// The screen of quorvel-scope --beam from the sample's WAV: each dot lit, and
// the light of the jumps between strokes dimmer than the lines.
TEST(AudioScope, BeamOnTheSampleWavLightsEveryDotJumpsDimmer) {
    ScratchDir dir;
    ASSERT_EQ(runTool(QUORVEL_AUDIO_PATH, {"--seconds", "0.2", QUORVEL_SAMPLE, "logo.wav"}, dir.path()).status, 0);
    const auto run = runTool(QUORVEL_SCOPE_PATH, {"--beam", "logo.wav", "view.bmp"}, dir.path());
    ASSERT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.err, "");
    BMP view;
    ASSERT_TRUE(view.load((dir / "view.bmp").c_str()));
    // The side of the square view, which must be the width of the saved picture.
    const int side = quorvel::scope::soundScreenSize;
    ASSERT_EQ(view.getWidth(), side);

    BMP sample;
    ASSERT_TRUE(sample.load(QUORVEL_SAMPLE));
    std::vector<bool> nearDot(static_cast<std::size_t>(side) * side, false);
    std::vector<int> dotLevels;
    for (const Place dot : expectedPlaces(sample, {})) {
        const quorvel::scope::BeamPlace at = quorvel::scope::soundPlace(dot.left, dot.right, side);
        const int x = static_cast<int>(at.x);
        const int y = static_cast<int>(at.y);
        // A dot is about two screen pixels wide, and the beam passes within a
        // pixel of the picture of its centre; what lies more than two pixels
        // of the picture from every dot is on a jump.
        int level = 0;
        // The brightest green within 2 pixels of the dot's place is its level.
        for (int dy = -2; dy <= 2; ++dy) {
            for (int dx = -2; dx <= 2; ++dx) level = std::max<int>(level, view.pixelAt(x + dx, y + dy).green);
        }
        dotLevels.push_back(level);
        // A 9 x 9 box round each dot is marked near, wider than the 5 x 5 looked at, so light at a
        // dot's rim is not taken for a jump.
        for (int dy = -4; dy <= 4; ++dy) {
            for (int dx = -4; dx <= 4; ++dx) nearDot[static_cast<std::size_t>((y + dy) * side + x + dx)] = true;
        }
    }
    // Every dot is lit: the dimmest has some green.
    const int dimmestDot = *std::min_element(dotLevels.begin(), dotLevels.end());
    EXPECT_GT(dimmestDot, 0);
    std::sort(dotLevels.begin(), dotLevels.end());
    // The median dot level, against which the jumps' light is weighed.
    const int typicalDot = dotLevels[dotLevels.size() / 2];
    std::vector<int> elsewhere;
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            // Unlit pixels are skipped; what remains is light away from every dot.
            if (nearDot[static_cast<std::size_t>(y * side + x)] || view.pixelAt(x, y).green == 0) continue;
            elsewhere.push_back(view.pixelAt(x, y).green);
        }
    }
    ASSERT_FALSE(elsewhere.empty());  // the jumps show, faintly
    // A short jump is crossed about as fast as the lines are drawn; the rest
    // are fainter.
    std::sort(elsewhere.begin(), elsewhere.end());
    // Nine tenths of that light must be under half the median dot, so most of it is faint.
    EXPECT_LT(elsewhere[elsewhere.size() * 9 / 10], typicalDot / 2) << "dots " << dimmestDot << " to " << dotLevels.back();
}

// A file refreshed 10 times a second: the default view, 1/25 s, sees 40 % of
// a frame drawn, so part of the picture stays dark, as on a scope that
// flickers; --exposure all sees every dot, and names an exposure that shows it.
TEST(AudioScope, DefaultExposureOfASlowFileLightsPartOfThePictureAllOfItLightsEverything) {
    ScratchDir dir;
    BMP picture;
    drawWide(picture);
    savePicture(picture, dir / "in.bmp");
    // At 10 refreshes a second a frame is 48000 / 10 = 4800 samples.
    ASSERT_EQ(runTool(QUORVEL_AUDIO_PATH, {"--refresh", "10", "--seconds", "0.5", "in.bmp", "slow.wav"}, dir.path()).status, 0);
    // Gives the share of dots with some green within 2 pixels of their place on the view, and the
    // scope's report.
    const auto litDots = [&](const std::vector<std::string>& options) {
        std::vector<std::string> arguments{"--beam"};
        arguments.insert(arguments.end(), options.begin(), options.end());
        arguments.insert(arguments.end(), {"slow.wav", "view.bmp"});
        const auto run = runTool(QUORVEL_SCOPE_PATH, arguments, dir.path());
        EXPECT_EQ(run.status, 0) << run.err;
        EXPECT_TRUE(run.out.starts_with("refresh: 10.00 frames a second (the samples repeat every 4800, at 48000 "
                                        "samples a second)\n"))
            << run.out;
        BMP view;
        EXPECT_TRUE(view.load((dir / "view.bmp").c_str()));
        std::size_t lit = 0;
        const std::vector<Place> dots = expectedPlaces(picture, {});
        for (const Place dot : dots) {
            const quorvel::scope::BeamPlace at = quorvel::scope::soundPlace(dot.left, dot.right, view.getWidth());
            bool seen = false;
            for (int dy = -2; dy <= 2; ++dy) {
                for (int dx = -2; dx <= 2; ++dx) {
                    seen = seen || view.pixelAt(static_cast<int>(at.x) + dx, static_cast<int>(at.y) + dy).green > 0;
                }
            }
            lit += seen ? 1 : 0;
        }
        return std::pair{static_cast<double>(lit) / static_cast<double>(dots.size()), run.out};
    };
    // The default view is 0.040 s, 1920 of the frame's 4800 samples: 0.40 of a frame.
    const auto [glimpse, said] = litDots({});
    // About 40 % of the dots should be lit; the bounds 0.2 to 0.7 leave room for where the frame
    // starts.
    EXPECT_GT(glimpse, 0.2);
    EXPECT_LT(glimpse, 0.7);
    EXPECT_NE(said.find("\nview: 0.040 seconds from the start, 1920 samples, 0.40 frames\n"
                        "Below 50 frames a second a scope's picture flickers: in the view's 0.040 seconds the beam "
                        "draws 40 % of a frame.\n"),
              std::string::npos)
        << said;
    // --exposure all sees a frame or more, so every dot must be lit.
    const auto [everything, saidOfAll] = litDots({"--exposure", "all"});
    EXPECT_EQ(everything, 1.0);
    EXPECT_NE(saidOfAll.find("Below 50 frames a second a scope's picture flickers, which a view of a frame or more "
                             "does not show; --exposure 0.050, half a frame, does.\n"),
              std::string::npos)
        << saidOfAll;
}

}  // namespace
