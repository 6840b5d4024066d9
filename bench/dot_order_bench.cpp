// The dot order of quorvel-audio, measured: on each picture the closed path's
// length beside the dots' minimum spanning tree (computed here, exactly: no
// closed path can be shorter), beside a greedy nearest-neighbour path, the
// jumps, and the time the order takes (median and spread over repetitions,
// processor time of the one thread). The first run of each picture is shown
// apart: it also pays for the first touch of the memory the order uses, which
// later runs find ready, as a program that orders once does not.
//
//     dot_order_bench [--repetitions N]
//
// Prints a Markdown table.
#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <limits>
#include <numeric>
#include <sstream>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "dot_order.h"
#include "dot_pictures.h"
#include "spanning_tree.h"
#include "statistics.h"

namespace {

using bench::median;
using bench::threadMilliseconds;
using quorvel::Dot;
using vellumar::BMP;

// A greedy nearest-neighbour loop from the first dot (ties to the lowest
// index), for comparison. Quadratic: only for pictures of a few thousand dots.
double nearestNeighbourLength(const std::vector<Dot>& dots) {
    std::vector<bool> visited(dots.size(), false);
    std::size_t current = 0;
    visited[0] = true;
    double length = 0;
    for (std::size_t step = 1; step < dots.size(); ++step) {
        std::size_t best = 0;
        std::int64_t bestSquared = std::numeric_limits<std::int64_t>::max();
        for (std::size_t i = 0; i < dots.size(); ++i) {
            if (visited[i]) continue;
            const std::int64_t dx = dots[i].x - dots[current].x, dy = dots[i].y - dots[current].y;
            if (dx * dx + dy * dy < bestSquared) {
                bestSquared = dx * dx + dy * dy;
                best = i;
            }
        }
        visited[best] = true;
        length += std::sqrt(static_cast<double>(bestSquared));
        current = best;
    }
    return length + quorvel::audio::distance(dots[current], dots[0]);
}

struct Picture {
    std::string name;
    std::vector<Dot> dots;
};

std::vector<Picture> pictures() {
    std::vector<Picture> list;
    const auto add = [&list](const std::string& name, const BMP& picture, quorvel::audio::DotChoice choice = {}) {
        list.push_back({name, quorvel::audio::findDots(picture, choice)});
    };
    BMP picture;
    if (!picture.load(QUORVEL_SAMPLE)) std::exit(1);
    add("sample (examples/logo.bmp)", picture);
    add("sample, --outline", picture, {false, true});
    quorvel::testing::drawStrokes(picture, 1);
    add("strokes (seed 1)", picture);
    quorvel::testing::drawStrokes(picture, 2);
    add("strokes (seed 2)", picture);
    quorvel::testing::drawShapes(picture);
    add("filled shapes", picture);
    add("filled shapes, --outline", picture, {false, true});
    quorvel::testing::drawScatter(picture);
    add("600 scattered dots", picture);
    quorvel::testing::drawAllBlack(picture);
    add("all black 256 x 256", picture);
    return list;
}

}  // namespace

int main(int argc, char** argv) {
    int repetitions = 21;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repetitions") == 0 && i + 1 < argc) {
            repetitions = std::max(1, std::atoi(argv[++i]));
        } else {
            std::cerr << "usage: dot_order_bench [--repetitions N]\n";
            return 2;
        }
    }

    std::cout << "| picture | dots | tree | path / tree | nearest-neighbour / tree | jumps | order time, ms: median (min - max) | first run, ms |\n"
              << "|---|---:|---:|---:|---:|---:|---:|---:|\n";
    for (const Picture& picture : pictures()) {
        const double tree = quorvel::bench::spanningTreeLength(picture.dots);
        std::vector<double> milliseconds;
        std::vector<std::uint32_t> order;
        for (int run = 0; run < repetitions; ++run) {
            const double start = threadMilliseconds();
            order = quorvel::audio::orderDots(picture.dots);
            milliseconds.push_back(threadMilliseconds() - start);
        }
        std::vector<Dot> inOrder;
        std::vector<bool> seen(picture.dots.size(), false);
        for (const std::uint32_t index : order) {
            if (index >= seen.size() || seen[index]) {
                std::cerr << picture.name << ": the order is no path through every dot once\n";
                return 1;
            }
            seen[index] = true;
            inOrder.push_back(picture.dots[index]);
        }
        if (inOrder.size() != picture.dots.size()) {
            std::cerr << picture.name << ": the order leaves dots out\n";
            return 1;
        }
        const quorvel::audio::PathSummary path = quorvel::audio::summarizePath(inOrder);
        std::ostringstream greedy;
        if (picture.dots.size() <= 20000) {
            greedy << std::fixed << std::setprecision(3) << nearestNeighbourLength(picture.dots) / tree;
        } else {
            greedy << "-";
        }
        std::cout << std::fixed << "| " << picture.name << " | " << picture.dots.size() << " | "
                  << std::setprecision(1) << tree << " | " << std::setprecision(3) << path.length / tree << " | "
                  << greedy.str() << " | " << path.jumps << " | " << std::setprecision(1) << median(milliseconds)
                  << " (" << *std::min_element(milliseconds.begin(), milliseconds.end()) << " - "
                  << *std::max_element(milliseconds.begin(), milliseconds.end()) << ") | " << milliseconds.front()
                  << " |\n";
    }

    return 0;
}
