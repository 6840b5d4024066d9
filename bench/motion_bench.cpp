// quorvel-audio on a long animation, measured as a user runs it: a stream of
// 256 x 256 pictures of moving line art (circles, a square and a swinging
// line, a pixel wide) piped into quorvel-audio --fps 30
// --frames -, as ffmpeg pipes a video.
//
//     motion_bench stream N                 the stream of N pictures, on standard output
//     motion_bench write PROGRAM N RUNS     N pictures into a WAV, RUNS times: time and peak memory
//     motion_bench play PROGRAM SECONDS RUNS
//                                           --play of a 30-a-second stream on one core, into a
//                                           sound card played at its rate: frames played again
//
// write and play print Markdown lines with medians and spreads. Each run is a
// pair of processes, the stream and quorvel-audio; the peak memory is
// quorvel-audio's, as the kernel counts it.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <numbers>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <vellumar/bmp.h>

#include "statistics.h"

extern char** environ;

namespace {

constexpr int side = 256;
constexpr int rate = 48000;
constexpr double fps = 30;
// The targets: the length of a well-known 30-a-second video in under a
// minute on two cores, and playing on one core without a frame played again.
constexpr int longAnimation = 6572;
constexpr double mostSeconds = 60;

// Picture k of the animation, as a 1-bit BMP file.
std::vector<std::uint8_t> picture(int k) {
    vellumar::BMP bmp;
    static_cast<void>(bmp.resize(side, side));
    static_cast<void>(bmp.changeBitDepth(1));
    const auto pen = [&](double x, double y) {
        const int px = static_cast<int>(std::lround(x));
        const int py = static_cast<int>(std::lround(y));
        if (px >= 0 && py >= 0 && px < side && py < side) bmp.pixelAt(px, py) = {0, 0, 0, 0};
    };
    const double t = k / fps;
    const auto circle = [&](double cx, double cy, double r) {
        const int steps = static_cast<int>(2 * std::numbers::pi * r);
        for (int i = 0; i < steps; ++i) {
            const double a = 2 * std::numbers::pi * i / steps;
            pen(cx + r * std::cos(a), cy + r * std::sin(a));
        }
    };
    const auto line = [&](double x0, double y0, double x1, double y1) {
        const int steps = static_cast<int>(std::hypot(x1 - x0, y1 - y0)) + 1;
        for (int i = 0; i <= steps; ++i) pen(x0 + (x1 - x0) * i / steps, y0 + (y1 - y0) * i / steps);
    };
    circle(128 + 70 * std::cos(t * 0.9), 128 + 50 * std::sin(t * 1.3), 30 + 10 * std::sin(t * 2));
    circle(128 + 60 * std::sin(t * 0.7), 128 + 70 * std::cos(t * 0.5), 45);
    circle(60 + 20 * std::sin(t), 200, 18);
    const double a = t * 0.8;
    const double cx = 150 + 30 * std::cos(t * 0.3);
    const double cy = 70;
    for (int corner = 0; corner < 4; ++corner) {
        const double a0 = a + corner * std::numbers::pi / 2;
        const double a1 = a0 + std::numbers::pi / 2;
        line(cx + 35 * std::cos(a0), cy + 35 * std::sin(a0), cx + 35 * std::cos(a1), cy + 35 * std::sin(a1));
    }
    line(20, 240, 128 + 100 * std::cos(t * 1.7), 128 + 100 * std::sin(t * 1.7));
    std::vector<std::uint8_t> bytes;
    static_cast<void>(bmp.save(bytes));
    return bytes;
}

int writeStream(int count) {
    for (int k = 0; k < count; ++k) {
        const std::vector<std::uint8_t> bytes = picture(k);
        if (std::fwrite(bytes.data(), 1, bytes.size(), stdout) != bytes.size()) return 1;
    }
    return std::fflush(stdout) == 0 ? 0 : 1;
}

struct Run {
    double seconds = 0;
    double processorSeconds = 0;  // quorvel-audio's, on every processor
    double megabytes = 0;  // quorvel-audio's peak resident memory
    std::string out;
    int status = -1;
};

// `self stream count | program arguments`, quorvel-audio's standard output in
// outPath; cpu, when not negative, pins both to that processor.
Run runPiped(const std::string& self, int count, const std::vector<std::string>& arguments, const std::string& outPath,
             int cpu, const std::vector<std::string>& environment = {}) {
    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    const auto spawn = [&](std::vector<std::string> words, int in, int out, const std::string& outFile, bool extra) {
        if (cpu >= 0) words.insert(words.begin(), {"taskset", "-c", std::to_string(cpu)});
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);
        std::vector<std::string> env = environment;
        if (!extra) env.clear();
        for (char** variable = environ; *variable != nullptr; ++variable) env.emplace_back(*variable);
        std::vector<char*> envp;
        for (std::string& variable : env) envp.push_back(variable.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        if (in >= 0) posix_spawn_file_actions_adddup2(&actions, in, 0);
        if (out >= 0) posix_spawn_file_actions_adddup2(&actions, out, 1);
        if (!outFile.empty()) posix_spawn_file_actions_addopen(&actions, 1, outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
        posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
        pid_t pid = 0;
        posix_spawnp(&pid, words[0].c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        return pid;
    };
    const auto start = std::chrono::steady_clock::now();
    const pid_t producer = spawn({self, "stream", std::to_string(count)}, -1, pipeEnds[1], "", false);
    std::vector<std::string> words{arguments};
    const pid_t consumer = spawn(words, pipeEnds[0], -1, outPath, true);
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    Run run;
    int status = 0;
    rusage usage{};
    wait4(consumer, &status, 0, &usage);
    run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    waitpid(producer, nullptr, 0);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.megabytes = static_cast<double>(usage.ru_maxrss) / 1024.0;
    run.processorSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    std::ifstream in(outPath);
    std::ostringstream text;
    text << in.rdbuf();
    run.out = text.str();
    return run;
}

std::string spread(std::vector<double> values, int decimals) {
    const auto [lowest, highest] = std::minmax_element(values.begin(), values.end());
    std::ostringstream text;
    text.setf(std::ios::fixed);
    text.precision(decimals);
    text << bench::median(values) << " (" << *lowest << " - " << *highest << ")";
    return text.str();
}

std::string loadAverage() {
    std::ifstream in("/proc/loadavg");
    double one = 0, five = 0, fifteen = 0;
    in >> one >> five >> fifteen;
    std::ostringstream text;
    text << one << " " << five << " " << fifteen;
    return text.str();
}

int measureWrite(const std::string& self, const std::string& program, int count, int runs) {
    const std::string wav = std::filesystem::temp_directory_path() / ("quorvel-motion-" + std::to_string(getpid()) + ".wav");
    const std::string out = wav + ".txt";
    std::vector<double> seconds;
    std::vector<double> processor;
    std::vector<double> megabytes;
    std::string said;
    const std::string loadBefore = loadAverage();
    for (int r = 0; r < runs; ++r) {
        const Run run = runPiped(self, count, {program, "--fps", "30", "--frames", "-", wav}, out, -1);
        if (run.status != 0) {
            std::cerr << "quorvel-audio failed:\n" << run.out;
            return 1;
        }
        seconds.push_back(run.seconds);
        processor.push_back(run.processorSeconds);
        megabytes.push_back(run.megabytes);
        said = run.out;
    }
    std::filesystem::remove(wav);
    std::filesystem::remove(out);
    const std::string dots = said.substr(said.find("dots: "), said.find('\n', said.find("dots: ")) - said.find("dots: "));
    std::cout << "| " << count << " pictures, " << dots << " | " << spread(seconds, 1) << " | " << spread(processor, 1)
              << " | " << spread(megabytes, 1)
              << " | " << runs << " | " << loadBefore << " / " << loadAverage() << " |";
    if (count == longAnimation) std::cout << (bench::median(seconds) < mostSeconds ? " under 60 s: met |" : " under 60 s: MISSED |");
    std::cout << std::endl;
    return 0;
}

// Reads the sound card's bytes from the pipe at the rate a card plays them.
void playAtRate(const std::string& pipePath, std::size_t bytesPerSecond, std::uint64_t& read) {
    // Opened without waiting for the player, so that the pipe is made small
    // before anything is in it: a pipe holds 64 KiB, a third of a second of
    // sound, which the player would fill at once as it fills a card's buffer;
    // at a page it holds 5 ms, and the card's buffer is ALSA's, as the player
    // asks for it.
    const int fd = open(pipePath.c_str(), O_RDONLY | O_NONBLOCK);
    if (fd < 0) return;
    fcntl(fd, F_SETPIPE_SZ, 4096);
    fcntl(fd, F_SETFL, 0);
    std::vector<char> buffer(bytesPerSecond / 100);
    // The card starts with the first bytes.
    pollfd first{fd, POLLIN, 0};
    poll(&first, 1, 60000);
    const auto start = std::chrono::steady_clock::now();
    for (int tick = 1;; ++tick) {
        std::this_thread::sleep_until(start + std::chrono::milliseconds(10 * tick));
        std::size_t wanted = buffer.size();
        while (wanted > 0) {
            const ssize_t got = ::read(fd, buffer.data(), wanted);
            if (got <= 0) {
                close(fd);
                return;
            }
            read += static_cast<std::uint64_t>(got);
            wanted -= static_cast<std::size_t>(got);
        }
    }
}

int measurePlay(const std::string& self, const std::string& program, double seconds, int runs) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / ("quorvel-play-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    const std::string pipePath = dir / "card";
    const std::string configuration = dir / "asound.conf";
    mkfifo(pipePath.c_str(), 0600);
    std::ofstream(configuration) << "pcm.!default {\n  type file\n  slave.pcm { type null }\n  file \"" << pipePath
                                 << "\"\n  format \"raw\"\n}\n";
    const int count = static_cast<int>(seconds * fps);
    std::vector<double> repeated;
    std::vector<double> megabytes;
    const std::string loadBefore = loadAverage();
    for (int r = 0; r < runs; ++r) {
        std::uint64_t read = 0;
        std::thread card(playAtRate, pipePath, std::size_t{rate} * 4, std::ref(read));
        const Run run = runPiped(self, count, {program, "--play", "--fps", "30", "--frames", "-"}, dir / "out.txt", 0,
                                 {"ALSA_CONFIG_PATH=" + configuration});
        card.join();
        if (run.status != 0 || run.out.find("Played ") == std::string::npos) {
            std::cerr << "quorvel-audio --play failed:\n" << run.out;
            return 1;
        }
        const auto at = run.out.find("frames played again");
        double again = 0;
        if (at != std::string::npos) {
            const auto number = run.out.rfind("; ", at);
            again = std::stod(run.out.substr(number + 2));
        }
        repeated.push_back(again);
        megabytes.push_back(run.megabytes);
    }
    std::filesystem::remove_all(dir);
    std::cout << "| --play, " << count << " pictures at 30 a second on one core | frames played again: "
              << spread(repeated, 0) << " of " << count * 2 << " | | " << spread(megabytes, 1) << " | " << runs << " | "
              << loadBefore << " / " << loadAverage() << " |"
              << (bench::median(repeated) == 0 ? " none played again: met |" : " MISSED |") << std::endl;
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string self = std::filesystem::canonical("/proc/self/exe");
    const std::string mode = argc > 1 ? argv[1] : "";
    if (mode == "stream" && argc == 3) return writeStream(std::atoi(argv[2]));
    if (mode == "write" && argc == 5) return measureWrite(self, argv[2], std::atoi(argv[3]), std::atoi(argv[4]));
    if (mode == "play" && argc == 5) return measurePlay(self, argv[2], std::atof(argv[3]), std::atoi(argv[4]));
    std::cerr << "usage: motion_bench stream N | write PROGRAM N RUNS | play PROGRAM SECONDS RUNS\n";
    return 2;
}
