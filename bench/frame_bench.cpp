// quorvel-audio's frame budget, measured through the scope's model of a sound
// card (the reconstruction filter at 0.45 times the rate, 8 times
// oversampled), in pixels of a 256 x 256 picture:
//
// 1. the jump rules: for each rule, the sample periods a jump of a given
//    length takes, and how far the filtered beam strays from the lines
//    between the samples around jumps of 2 to 256 pixels between two strokes
//    drawn at 0.5 to 2.75 pixels a sample, at five angles; beside it the
//    stray of the same corners crossed slowly (the strokes' own);
// 2. the drawing speeds: each picture drawn at a fixed speed, and the share of
//    its dots within a pixel of the filtered beam, and the farthest;
// 3. the targets, each picture at the defaults (48000 samples a second, 60
//    frames a second): the samples a frame, the refresh rate, the speed, the
//    dots within a pixel of the samples joined by lines, the jumps' share of
//    the frame, the path beside the dots' spanning tree, and the time from
//    the dots to the frame's bytes (median and spread over repetitions,
//    processor time of the one thread);
// 4. on a sparse star field, the light per pixel on the jumps beside that on
//    the stars.
//
//     frame_bench [--repetitions N] [NAME=FILE[:thin|:outline]]...
//
// The pictures given on the command line (a BMP file each, drawn as dots,
// --thin or --outline) join the sample and the test pictures. Prints
// Markdown tables.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <functional>
#include <iostream>
#include <limits>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "audio_signal.h"
#include "beam.h"
#include "dot_order.h"
#include "dot_pictures.h"
#include "frame/centre_strokes.h"
#include "frame/frame_layout.h"
#include "frame/jump.h"
#include "frame/stroke_order.h"
#include "frame/thinning.h"
#include "spanning_tree.h"
#include "statistics.h"

namespace {

using bench::median;
using bench::threadMilliseconds;
using quorvel::Dot;
using namespace quorvel::audio;
using vellumar::BMP;

constexpr std::size_t budget = 800;  // 48000 samples a second at 60 frames a second
constexpr int side = 256;

std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// The beam a sound card draws from the frame's places, in the picture's pixels.
std::vector<Place> filteredBeam(const std::vector<Place>& frame, int width, int height) {
    const Mapping mapping;
    std::vector<float> samples;
    for (const StereoSample& sample : signalOf(frame, width, height, mapping)) {
        samples.push_back(static_cast<float>(sample.left));
        samples.push_back(static_cast<float>(sample.right));
    }
    const double longest = std::max(width, height);
    std::vector<Place> beam;
    quorvel::scope::reconstructSound(samples, [&](double left, double right) {
        beam.push_back({(left / mapping.amplitude + 1) * longest / 2 - 0.5 - (longest - width) / 2,
                        (1 - right / mapping.amplitude) * longest / 2 - 0.5 - (longest - height) / 2});
    });
    return beam;
}

// The segments of a closed line of places, bucketed in cells of 4 pixels, for
// the distance from a place to the line, looked for up to `reach` pixels.
class LineIndex {
public:
    LineIndex(const std::vector<Place>& line, double reach) : places(line), reach(reach) {
        double maxX = 0, maxY = 0;
        originX = originY = std::numeric_limits<double>::infinity();
        for (const Place place : line) {
            originX = std::min(originX, place.x);
            originY = std::min(originY, place.y);
            maxX = std::max(maxX, place.x);
            maxY = std::max(maxY, place.y);
        }
        columns = static_cast<int>((maxX - originX) / cellSize) + 1;
        rows = static_cast<int>((maxY - originY) / cellSize) + 1;
        buckets.resize(static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows));
        for (std::size_t i = 0; i < line.size(); ++i) {
            const Place a = line[i], b = line[(i + 1) % line.size()];
            for (int y = row(std::min(a.y, b.y)); y <= row(std::max(a.y, b.y)); ++y) {
                for (int x = column(std::min(a.x, b.x)); x <= column(std::max(a.x, b.x)); ++x) {
                    buckets[static_cast<std::size_t>(y * columns + x)].push_back(i);
                }
            }
        }
    }

    // The distance to the line, or reach when it is farther.
    double distanceFrom(Place p) const {
        double nearest = reach;
        const auto cellsAway = [&](double v) { return static_cast<int>(std::floor(v / cellSize)); };
        for (int y = std::max(0, cellsAway(p.y - reach - originY)); y <= std::min(rows - 1, cellsAway(p.y + reach - originY)); ++y) {
            for (int x = std::max(0, cellsAway(p.x - reach - originX));
                 x <= std::min(columns - 1, cellsAway(p.x + reach - originX)); ++x) {
                for (const std::size_t i : buckets[static_cast<std::size_t>(y * columns + x)]) {
                    nearest = std::min(nearest, distanceToSegment(p, places[i], places[(i + 1) % places.size()]));
                }
            }
        }
        return nearest;
    }

private:
    static constexpr double cellSize = 4;
    int column(double x) const { return std::clamp(static_cast<int>((x - originX) / cellSize), 0, columns - 1); }
    int row(double y) const { return std::clamp(static_cast<int>((y - originY) / cellSize), 0, rows - 1); }

    const std::vector<Place>& places;
    double reach;
    double originX = 0, originY = 0;
    int columns = 1, rows = 1;
    std::vector<std::vector<std::size_t>> buckets;
};

struct Reach {
    double withinPixel = 0;  // share of the dots within a pixel
    double farthest = 0;     // pixels, up to 8
};

Reach reachOf(const std::vector<Dot>& dots, const std::vector<Place>& line) {
    const LineIndex index(line, 8);
    Reach reach;
    std::size_t within = 0;
    for (const Dot dot : dots) {
        const double away = index.distanceFrom(placeOf(dot));
        within += away <= 1 ? 1 : 0;
        reach.farthest = std::max(reach.farthest, away);
    }
    reach.withinPixel = static_cast<double>(within) / static_cast<double>(dots.size());
    return reach;
}

enum class Kind { dots, outline, thin };

struct Picture {
    std::string name;
    Kind kind = Kind::dots;
    BMP bmp;
};

std::vector<Dot> dotsOf(const Picture& picture) {
    return findDots(picture.bmp, {false, picture.kind == Kind::outline});
}

Drawing drawingOf(const Picture& picture, const std::vector<Dot>& dots) {
    if (picture.kind == Kind::thin) return orderStrokes(strokesOfCentreLines(thinToCentreLines(dots)), Entry{});
    std::vector<Dot> inOrder;
    for (const std::uint32_t index : orderDots(dots)) inOrder.push_back(dots[index]);
    return loopDrawing(inOrder, Entry{});
}

// The dots a drawing should pass within a pixel of: the centre lines for --thin.
std::vector<Dot> dotsDrawn(const Picture& picture, const std::vector<Dot>& dots) {
    return picture.kind == Kind::thin ? thinToCentreLines(dots) : dots;
}

// ---- 1. Jump rules --------------------------------------------------------

struct JumpRule {
    std::string name;
    bool eased;
    double limit;  // the acceleration (eased) or the longest step (even)
    int settle;    // samples held at each end
};

int periodsOf(const JumpRule& rule, double length) {
    if (rule.eased) return std::max(1, static_cast<int>(std::ceil(std::numbers::pi * std::sqrt(length / (2 * rule.limit)))));
    return std::max(1, static_cast<int>(std::ceil(length / rule.limit)));
}

// A stroke of 20 samples at `speed` to the right, a jump of `length` at
// `angle`, a stroke like the first, and a slow jump back: the largest
// distance of the filtered beam from the lines between the samples.
double strayAroundJump(const JumpRule& rule, double speed, double length, double angle) {
    std::vector<Place> frame;
    const auto stroke = [&](Place from) {
        for (int i = 0; i <= 20; ++i) frame.push_back({from.x + i * speed, from.y});
    };
    const auto jump = [&](Place from, Place to, int periods, bool eased, int settle) {
        frame.insert(frame.end(), static_cast<std::size_t>(settle), from);
        for (int k = 1; k < periods; ++k) {
            if (eased) {
                frame.push_back(jumpPlace(from, to, k, periods));
            } else {
                const double along = static_cast<double>(k) / periods;
                frame.push_back({from.x + along * (to.x - from.x), from.y + along * (to.y - from.y)});
            }
        }
        frame.insert(frame.end(), static_cast<std::size_t>(settle), to);
    };
    // A picture of 1024 x 1024 pixels, so that the longest jump stays on the screen.
    const Place start{400, 512};
    stroke(start);
    const Place end = frame.back();
    const Place next{end.x + length * std::cos(angle), end.y + length * std::sin(angle)};
    jump(end, next, periodsOf(rule, length), rule.eased, rule.settle);
    stroke(next);
    jump(frame.back(), start, 64, true, 0);
    const std::vector<Place> beam = filteredBeam(frame, 1024, 1024);
    const LineIndex index(frame, 16);
    double stray = 0;
    for (const Place place : beam) stray = std::max(stray, index.distanceFrom(place));
    return stray;
}

void printJumpRules() {
    const std::vector<JumpRule> rules{
        {"even steps of at most 4 pixels", false, 4, 0},  {"even steps of at most 8 pixels", false, 8, 0},
        {"half cosine, 9 px/sample²", true, 9, 0},        {"half cosine, 13.5 px/sample²", true, 13.5, 0},
        {"half cosine, 18 px/sample² (chosen)", true, 18, 0}, {"half cosine, 27 px/sample²", true, 27, 0},
        {"half cosine, 36 px/sample²", true, 36, 0},      {"half cosine, 18, 1 settling sample", true, 18, 1},
        {"half cosine, 18, 2 settling samples", true, 18, 2}};
    const std::vector<double> lengths{2, 4, 8, 16, 32, 64, 128, 256};
    const std::vector<double> speeds{0.5, 1, 2, 2.75};
    std::cout << "| jump rule | periods for 4, 16, 64, 256 px | largest stray, px | at speed ≤ 1 | stray of the "
                 "corners crossed slowly |\n|---|---|---:|---:|---:|\n";
    // The corners' own stray: the jumps crossed in many samples.
    const JumpRule slow{"", true, 0.05, 0};
    const auto largestStray = [&](const JumpRule& rule, double fastest) {
        double stray = 0;
        for (const double speed : speeds) {
            if (speed > fastest) continue;
            for (const double length : lengths) {
                for (int a = 0; a < 5; ++a) stray = std::max(stray, strayAroundJump(rule, speed, length, a * std::numbers::pi / 4));
            }
        }
        return stray;
    };
    const std::string corners = fixed(largestStray(slow, 10), 2);
    for (const JumpRule& rule : rules) {
        std::cout << "| " << rule.name << " | " << periodsOf(rule, 4) << ", " << periodsOf(rule, 16) << ", "
                  << periodsOf(rule, 64) << ", " << periodsOf(rule, 256) << " | " << fixed(largestStray(rule, 10), 2)
                  << " | " << fixed(largestStray(rule, 1), 2) << " | " << corners << " |\n";
    }
}

// ---- 2. Drawing speeds ----------------------------------------------------

void printDrawingSpeeds(const std::vector<Picture>& pictures) {
    const std::vector<double> speeds{1.5, 2, 2.5, 2.75, 3, 3.5, 4};
    std::cout << "\n| picture |";
    for (const double speed : speeds) std::cout << " " << fixed(speed, 2) << " px/sample |";
    std::cout << "\n|---|";
    for (std::size_t i = 0; i < speeds.size(); ++i) std::cout << "---:|";
    std::cout << "\n";
    for (const Picture& picture : pictures) {
        if (picture.name.starts_with("star") || picture.name.starts_with("all black")) continue;
        const std::vector<Dot> dots = dotsOf(picture);
        const Drawing drawing = drawingOf(picture, dots);
        const std::vector<Dot> drawn = dotsDrawn(picture, dots);
        std::cout << "| " << picture.name << " |";
        for (const double speed : speeds) {
            const FramePlan plan = planFrame(drawing, 0, speed);
            const Reach reach = reachOf(drawn, filteredBeam(layOutFrame(drawing, plan), picture.bmp.getWidth(),
                                                            picture.bmp.getHeight()));
            std::cout << " " << fixed(100 * reach.withinPixel, 2) << " % (" << fixed(reach.farthest, 2) << ") |";
        }
        std::cout << "\n";
    }
}

// ---- 3. Targets -----------------------------------------------------------

void printTargets(const std::vector<Picture>& pictures, int repetitions) {
    std::cout << "\n| picture | dots | samples a frame | refresh, Hz | speed, px/sample | within 1 px | farthest, px "
                 "| jumps' share | path / tree | dots to bytes, ms: median (min – max) |\n"
                 "|---|---:|---:|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const Picture& picture : pictures) {
        const std::vector<Dot> dots = dotsOf(picture);
        std::vector<double> milliseconds;
        FramePlan plan;
        std::vector<Place> frame;
        Drawing drawing;
        for (int run = 0; run < repetitions; ++run) {
            const double start = threadMilliseconds();
            drawing = drawingOf(picture, dots);
            plan = planFrame(drawing, budget);
            frame = layOutFrame(drawing, plan);
            const std::vector<std::uint8_t> bytes = encodeFrame(
                signalOf(frame, picture.bmp.getWidth(), picture.bmp.getHeight(), Mapping{}), quorvel::SampleFormat::pcm16);
            milliseconds.push_back(threadMilliseconds() - start);
            if (bytes.size() != 4 * plan.samples) std::exit(1);
        }
        const Reach reach = reachOf(dotsDrawn(picture, dots), frame);
        std::string pathToTree = "–";
        if (picture.kind != Kind::thin) {
            double path = plan.drawnLength + plan.jumpLength;
            pathToTree = fixed(path / quorvel::bench::spanningTreeLength(dots), 3);
        }
        std::cout << "| " << picture.name << " | " << dots.size() << " | " << plan.samples << " | "
                  << fixed(48000.0 / static_cast<double>(plan.samples), 2) << " | " << fixed(plan.drawingSpeed, 2)
                  << " | " << fixed(100 * reach.withinPixel, 2) << " % | " << fixed(reach.farthest, 2) << " | "
                  << fixed(100.0 * static_cast<double>(plan.jumpPeriods) / static_cast<double>(plan.samples), 1)
                  << " % | " << pathToTree << " | " << fixed(median(milliseconds), 1) << " ("
                  << fixed(*std::min_element(milliseconds.begin(), milliseconds.end()), 1) << " – "
                  << fixed(*std::max_element(milliseconds.begin(), milliseconds.end()), 1) << ") |\n";
    }
}

// ---- 4. Light on a star field -------------------------------------------

void printStarLight(const std::vector<Picture>& pictures) {
    std::cout << "\n| picture | stars | samples at each star | jumps' share | light per pixel, jumps / stars |\n"
                 "|---|---:|---:|---:|---:|\n";
    for (const Picture& picture : pictures) {
        if (!picture.name.starts_with("star")) continue;
        const std::vector<Dot> dots = dotsOf(picture);
        const Drawing drawing = drawingOf(picture, dots);
        const FramePlan plan = planFrame(drawing, budget);
        const std::vector<Place> frame = layOutFrame(drawing, plan);
        const std::vector<Place> beam = filteredBeam(frame, side, side);
        // Each place of the filtered beam stands for an eighth of a sample: on a
        // star within half a pixel of it, on a jump elsewhere.
        double onStars = 0, onJumps = 0;
        for (const Place place : beam) {
            const bool nearStar = std::any_of(dots.begin(), dots.end(), [&](Dot dot) { return distance(place, placeOf(dot)) <= 0.5; });
            (nearStar ? onStars : onJumps) += 1.0 / quorvel::scope::oversampling;
        }
        // A star is a pixel across; a jump is lit over its length less half a pixel at each end.
        const double starLight = onStars / static_cast<double>(dots.size());
        const double jumpLight = onJumps / (plan.jumpLength - static_cast<double>(plan.jumps));
        std::cout << "| " << picture.name << " | " << dots.size() << " | "
                  << fixed(static_cast<double>(std::count(frame.begin(), frame.end(), frame.front())), 0) << " | "
                  << fixed(100.0 * static_cast<double>(plan.jumpPeriods) / static_cast<double>(plan.samples), 1)
                  << " % | " << fixed(jumpLight / starLight, 3) << " |\n";
    }
}

std::vector<Picture> pictures(const std::vector<std::string>& given) {
    std::vector<Picture> list;
    const auto add = [&](std::string name, Kind kind, const std::function<void(BMP&)>& draw) {
        Picture picture{std::move(name), kind, BMP()};
        draw(picture.bmp);
        list.push_back(std::move(picture));
    };
    const auto sample = [](BMP& bmp) {
        if (!bmp.load(QUORVEL_SAMPLE)) std::exit(1);
    };
    add("sample", Kind::dots, sample);
    add("sample, --thin", Kind::thin, sample);
    for (const std::string& nameAndFile : given) {
        const auto equals = nameAndFile.find('=');
        std::string file = nameAndFile.substr(equals + 1);
        Kind kind = Kind::dots;
        std::string name = nameAndFile.substr(0, equals);
        for (const auto& [suffix, chosen] : {std::pair{":thin", Kind::thin}, std::pair{":outline", Kind::outline}}) {
            if (file.ends_with(suffix)) {
                file.resize(file.size() - std::strlen(suffix));
                kind = chosen;
            }
        }
        add(name, kind, [&](BMP& bmp) {
            if (!bmp.load(file.c_str())) {
                std::cerr << "cannot read " << file << "\n";
                std::exit(1);
            }
        });
    }
    add("strokes (seed 1)", Kind::dots, [](BMP& bmp) { quorvel::testing::drawStrokes(bmp, 1); });
    add("strokes (seed 1), --thin", Kind::thin, [](BMP& bmp) { quorvel::testing::drawStrokes(bmp, 1); });
    add("filled disc, --outline", Kind::outline, [](BMP& bmp) {
        quorvel::testing::blankPicture(bmp);
        for (int y = 0; y < side; ++y) {
            for (int x = 0; x < side; ++x) {
                if ((x - 128) * (x - 128) + (y - 128) * (y - 128) <= 100 * 100) quorvel::testing::ink(bmp, x, y);
            }
        }
    });
    add("star field, 50 stars", Kind::dots, [](BMP& bmp) { quorvel::testing::drawScatter(bmp, 50); });
    add("star field, 200 stars", Kind::dots, [](BMP& bmp) { quorvel::testing::drawScatter(bmp, 200); });
    add("all black 256 x 256", Kind::dots, [](BMP& bmp) { quorvel::testing::drawAllBlack(bmp); });
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 21;
    std::vector<std::string> given;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else if (std::strchr(argv[i], '=') != nullptr) {
            given.emplace_back(argv[i]);
        } else {
            std::cerr << "usage: frame_bench [--repetitions N] [NAME=FILE[:thin|:outline]]...\n";
            return 2;
        }
    }
    const std::vector<Picture> all = pictures(given);
    printJumpRules();
    printDrawingSpeeds(all);
    printTargets(all, repetitions);
    printStarLight(all);
    return 0;
}
