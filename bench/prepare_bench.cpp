// quorvel-prepare on a camera's picture, measured as a user runs it: a
// 6000 x 6000 JPEG of a pencil drawing on paper in uneven light, and the same
// picture as a PNG, which has no reduced decoding. Each run is its own
// process; its wall time, processor time and peak resident memory (the
// kernel's count for the child) give the median and the spread of the runs.
//
//     prepare_bench pictures FOLDER
//     prepare_bench measure FOLDER [--repetitions N]
//
// The first writes the pictures into FOLDER; the second runs quorvel-prepare
// on them and prints a Markdown table with the targets, met or missed. They
// are two processes because a child's peak memory, as the kernel counts it,
// is at least that of the process it was forked from: the one that measures
// stays small.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <vips/vips.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iomanip>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "statistics.h"

namespace {

constexpr int side = 6000;
// The targets: a camera's picture prepared in under a second and 100 MB.
constexpr double mostSeconds = 1.0;
constexpr double mostMegabytes = 100.0;

// A well-stirred value of two numbers, for the paper's grain.
std::uint32_t mix(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    return h ^ (h >> 12);
}

// Pencil lines 6 pixels wide (a house, a sun and a ground line) on paper
// whose light falls from the middle to the corners, with grain.
bool onDrawing(double x, double y) {
    const auto segment = [&](double x0, double y0, double x1, double y1) {
        const double dx = x1 - x0;
        const double dy = y1 - y0;
        const double along = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        return std::hypot(x - x0 - along * dx, y - y0 - along * dy) <= 3;
    };
    const double houseLeft = 1500;
    const double houseRight = 4500;
    return segment(houseLeft, 5000, houseLeft, 3000) || segment(houseRight, 5000, houseRight, 3000) ||
           segment(houseLeft, 3000, 3000, 1500) || segment(3000, 1500, houseRight, 3000) ||
           segment(houseLeft, 5000, houseRight, 5000) || segment(500, 5400, 5500, 5450) ||
           std::abs(std::hypot(x - 4900, y - 900) - 400) <= 3;
}

void writePictures(const std::string& folder) {
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(side) * side * 3);
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const double fromMiddle = std::hypot(x - side / 2.0, y - side / 2.0) / side;
            const double light = 210 - 110 * fromMiddle * fromMiddle;
            const double grain = static_cast<double>(mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)) % 13) - 6;
            const double grey = light * (onDrawing(x, y) ? 0.35 : 1.0) + grain;
            const auto value = static_cast<std::uint8_t>(std::clamp(grey, 0.0, 255.0));
            std::uint8_t* pixel = pixels.data() + (static_cast<std::size_t>(y) * side + static_cast<std::size_t>(x)) * 3;
            pixel[0] = static_cast<std::uint8_t>(std::min(255, value + 8));  // warm paper
            pixel[1] = value;
            pixel[2] = static_cast<std::uint8_t>(std::max(0, value - 12));
        }
    }
    VipsImage* image = vips_image_new_from_memory(pixels.data(), pixels.size(), side, side, 3, VIPS_FORMAT_UCHAR);
    const std::string jpeg = folder + "/drawing.jpg";
    const std::string png = folder + "/drawing.png";
    if (image == nullptr || vips_jpegsave(image, jpeg.c_str(), "Q", 90, nullptr) != 0 ||
        vips_pngsave(image, png.c_str(), "compression", 1, nullptr) != 0) {
        std::cerr << "prepare_bench: cannot write the pictures: " << vips_error_buffer();
        std::exit(1);
    }
    g_object_unref(image);
}

struct Run {
    double seconds;
    double processorSeconds;
    double megabytes;
};

Run runOnce(const std::vector<std::string>& arguments) {
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    for (std::string& argument : copies) argv.push_back(argument.data());
    argv.push_back(nullptr);
    const auto start = std::chrono::steady_clock::now();
    // fork, not posix_spawn: a child that shares the measuring process's
    // memory until it runs the program would count that memory as its own.
    const pid_t pid = fork();
    if (pid == 0) {
        const int quiet = open("/dev/null", O_WRONLY);
        dup2(quiet, 1);
        execv(argv[0], argv.data());
        _exit(127);
    }
    if (pid < 0) {
        std::cerr << "prepare_bench: cannot start " << argv[0] << "\n";
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(pid, &status, 0, &usage);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::cerr << "prepare_bench: quorvel-prepare failed\n";
        std::exit(1);
    }
    const auto time = [](const timeval& value) { return static_cast<double>(value.tv_sec) + value.tv_usec / 1e6; };
    return {seconds, time(usage.ru_utime) + time(usage.ru_stime), static_cast<double>(usage.ru_maxrss) / 1024};
}

struct Spread {
    double median;
    double lowest;
    double highest;
};

Spread spreadOf(std::vector<double> values) {
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    return {bench::median(values), *lowest, *highest};
}

std::string show(const Spread& spread, double scale, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << spread.median * scale << " (" << spread.lowest * scale << "–"
         << spread.highest * scale << ")";
    return text.str();
}

std::string loadAverage() {
    std::ifstream file("/proc/loadavg");
    std::string one, five, fifteen;
    file >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string usage = "usage: prepare_bench pictures FOLDER | measure FOLDER [--repetitions N]\n";
    if (argc < 3) {
        std::cerr << usage;
        return 2;
    }
    const std::string action = argv[1];
    const std::string folder = argv[2];
    if (action == "pictures") {
        if (VIPS_INIT(argv[0]) != 0) return 1;
        writePictures(folder);
        return 0;
    }
    if (action != "measure") {
        std::cerr << usage;
        return 2;
    }
    int repetitions = 21;
    if (argc == 5 && std::string(argv[3]) == "--repetitions") repetitions = std::max(1, std::atoi(argv[4]));

    std::cout << "load average before: " << loadAverage() << "\n\n"
              << "| quorvel-prepare on | runs | wall time, ms | processor time, ms | peak memory, MB | target |\n"
              << "|---|---|---|---|---|---|\n";
    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"6000 × 6000 JPEG", folder + "/drawing.jpg"},
        {"6000 × 6000 PNG", folder + "/drawing.png"},
    };
    for (const auto& [label, picture] : pictures) {
        std::vector<double> seconds, processor, megabytes;
        const std::vector<std::string> arguments = {QUORVEL_PREPARE_PATH, picture, folder + "/prepared.bmp"};
        runOnce(arguments);  // the file and the libraries into the page cache, as for a user's second run
        for (int i = 0; i < repetitions; ++i) {
            const Run run = runOnce(arguments);
            seconds.push_back(run.seconds);
            processor.push_back(run.processorSeconds);
            megabytes.push_back(run.megabytes);
        }
        const Spread time = spreadOf(seconds);
        const Spread memory = spreadOf(megabytes);
        std::string target = "none";
        if (label.find("JPEG") != std::string::npos) {
            const bool met = time.median < mostSeconds && memory.highest < mostMegabytes;
            target = std::string(met ? "met" : "MISSED") + ": under 1 s and 100 MB";
        }
        std::cout << "| " << label << " | " << repetitions << " | " << show(time, 1000, 0) << " | "
                  << show(spreadOf(processor), 1000, 0) << " | " << show(memory, 1, 1) << " | " << target << " |\n";
    }
    std::cout << "\nload average after: " << loadAverage() << "\n";
    return 0;
}
