// Vellumar's load and save of a 4096 x 4096 picture at 1, 8, 24 and 32 bits,
// beside the stb codecs and a plain read and write of the same bytes (the I/O
// floor), all on the same files; and the whole conversion of a 256 x 256
// picture by the quorvel executable beside cp of its output. After the usual
// report a table of ratios (medians over the repetitions) follows.
//
// Files go to $QUORVEL_BENCH_DIR, or a fresh folder under the system's
// temporary directory that is removed at the end.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <vellumar/bmp.h>

namespace {

using vellumar::BMP;
using vellumar::Pixel;

constexpr int side = 4096;
constexpr int depths[] = {1, 8, 24, 32};

std::filesystem::path& workDirectory() {
    static std::filesystem::path directory;
    return directory;
}

std::string pathFor(const std::string& name) { return (workDirectory() / name).string(); }

std::uint32_t mix(std::uint32_t x, std::uint32_t y) {
    std::uint32_t h = x * 0x9E3779B1u ^ (y + 0x7F4A7C15u) * 0x85EBCA77u;
    h ^= h >> 15;
    h *= 0x2C1B3C6Du;
    h ^= h >> 12;
    return h;
}

std::vector<unsigned char> readWholeFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// One test picture: the object, its file as Vellumar wrote it, the file's
// bytes, and the same pixels interleaved top-down for the stb writer.
struct Picture {
    int depth = 0;
    BMP image;
    std::string file;
    std::vector<unsigned char> fileBytes;
    std::vector<unsigned char> interleaved;
};

// 1 bit: black and white noise; 8 bits: every pixel some entry of the standard
// table, at random; 24 and 32 bits: two ramps and noise.
Pixel drawnPixel(const BMP& image, int depth, int x, int y) {
    const std::uint32_t noise = mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    switch (depth) {
        case 1: return noise & 1 ? Pixel{255, 255, 255, 0} : Pixel{0, 0, 0, 0};
        case 8: return image.tableColor(static_cast<int>(noise & 255));
        default:
            return Pixel{static_cast<std::uint8_t>(noise), static_cast<std::uint8_t>(y * 255 / side),
                         static_cast<std::uint8_t>(x * 255 / side), static_cast<std::uint8_t>(x + y)};
    }
}

Picture& picture(int depth) {
    static std::map<int, std::unique_ptr<Picture>> pictures;
    std::unique_ptr<Picture>& slot = pictures[depth];
    if (slot) return *slot;
    slot = std::make_unique<Picture>();
    Picture& p = *slot;
    p.depth = depth;
    p.image.resize(side, side);
    p.image.changeBitDepth(depth);
    const int channels = depth == 32 ? 4 : 3;
    p.interleaved.resize(static_cast<std::size_t>(side) * side * channels);
    unsigned char* out = p.interleaved.data();
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const Pixel pixel = drawnPixel(p.image, depth, x, y);
            p.image.pixelAt(x, y) = pixel;
            *out++ = pixel.red;
            *out++ = pixel.green;
            *out++ = pixel.blue;
            if (channels == 4) *out++ = pixel.alpha;
        }
    }
    p.file = pathFor("picture" + std::to_string(depth) + ".bmp");
    p.image.save(p.file.c_str());
    p.fileBytes = readWholeFile(p.file);
    return p;
}

// Growth of the resident set at its peak while work runs, in MiB, from the
// kernel's high-water mark (reset first); NaN where that cannot be read.
long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

template <typename Work>
double peakGrowthMiB(Work work) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS");
    work();
    const long peak = statusKilobytes("VmHWM");
    if (before < 0 || peak < 0) return std::nan("");
    return static_cast<double>(peak - before) / 1024.0;
}

void removeOutput(benchmark::State& state, const std::string& name) {
    state.PauseTiming();
    std::remove(name.c_str());
    state.ResumeTiming();
}

void loadVellumar(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    for (auto _ : state) {
        BMP image;
        if (!image.load(p.file.c_str())) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.pixelAt(side - 1, side - 1));
    }
    state.counters["peak_MiB"] = peakGrowthMiB([&] {
        BMP image;
        image.load(p.file.c_str());
    });
}

void loadStb(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        unsigned char* data = stbi_load(p.file.c_str(), &width, &height, &channels, 0);
        if (data == nullptr) state.SkipWithError("stbi_load failed");
        benchmark::DoNotOptimize(data);
        stbi_image_free(data);
    }
    state.counters["peak_MiB"] = peakGrowthMiB([&] {
        int width = 0, height = 0, channels = 0;
        stbi_image_free(stbi_load(p.file.c_str(), &width, &height, &channels, 0));
    });
}

void readPlain(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    std::vector<unsigned char> buffer(p.fileBytes.size());
    for (auto _ : state) {
        std::FILE* file = std::fopen(p.file.c_str(), "rb");
        if (file == nullptr || std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
            state.SkipWithError("read failed");
        }
        if (file != nullptr) std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());
    }
}

void saveVellumar(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    const std::string out = pathFor("vellumar-out.bmp");
    for (auto _ : state) {
        removeOutput(state, out);
        if (!p.image.save(out.c_str())) state.SkipWithError("save failed");
    }
    if (readWholeFile(out) != p.fileBytes) state.SkipWithError("save wrote different bytes");
}

void saveStb(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    const std::string out = pathFor("stb-out.bmp");
    for (auto _ : state) {
        removeOutput(state, out);
        if (!stbi_write_bmp(out.c_str(), side, side, depth / 8, p.interleaved.data())) {
            state.SkipWithError("stbi_write_bmp failed");
        }
    }
}

void writePlain(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    const std::string out = pathFor("plain-out.bmp");
    for (auto _ : state) {
        removeOutput(state, out);
        std::FILE* file = std::fopen(out.c_str(), "wb");
        if (file == nullptr || std::fwrite(p.fileBytes.data(), 1, p.fileBytes.size(), file) != p.fileBytes.size()) {
            state.SkipWithError("write failed");
        }
        if (file != nullptr) std::fclose(file);
    }
}

#ifdef QUORVEL_EXECUTABLE
// Runs a program with its output to /dev/null; true when it ran and ended
// with status 0.
bool runProgram(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int spawned = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    return waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// A 256 x 256 black-and-white picture: a ring and a diagonal band of dots.
const std::string& conversionInput() {
    static const std::string name = [] {
        BMP input;
        input.resize(256, 256);
        input.changeBitDepth(1);
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const int dx = x - 128, dy = y - 128;
                const int r2 = dx * dx + dy * dy;
                const bool dark = (r2 > 90 * 90 && r2 < 100 * 100) || (std::abs(x - y) < 6 && (x + y) % 4 == 0);
                if (dark) input.pixelAt(x, y) = Pixel{0, 0, 0, 0};
            }
        }
        const std::string file = pathFor("conversion-in.bmp");
        input.save(file.c_str());
        return file;
    }();
    return name;
}

// The converter's peak resident size in MiB, as /usr/bin/time reports it for
// its child (a process spawned from the benchmark itself would be charged the
// benchmark's own size); NaN without /usr/bin/time.
double conversionPeakMiB(const std::string& out) {
    const std::string report = pathFor("conversion-peak.txt");
    if (!runProgram({"/usr/bin/time", "-f", "%M", "-o", report, QUORVEL_EXECUTABLE, conversionInput(), out})) {
        return std::nan("");
    }
    std::ifstream in(report);
    double kilobytes = std::nan("");
    in >> kilobytes;
    return kilobytes / 1024.0;
}

void convertQuorvel(benchmark::State& state) {
    const std::string out = pathFor("conversion-out.bmp");
    for (auto _ : state) {
        removeOutput(state, out);
        if (!runProgram({QUORVEL_EXECUTABLE, conversionInput(), out})) state.SkipWithError("quorvel failed");
    }
    state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
    std::remove(out.c_str());
    state.counters["peak_MiB"] = conversionPeakMiB(out);
}

void copyOutput(benchmark::State& state) {
    const std::string source = pathFor("conversion-out.bmp");
    runProgram({QUORVEL_EXECUTABLE, conversionInput(), source});
    const std::string copy = pathFor("conversion-copy.bmp");
    for (auto _ : state) {
        removeOutput(state, copy);
        if (!runProgram({"cp", source, copy})) state.SkipWithError("cp failed");
    }
}
#endif

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The console report, then the ratio table in Markdown.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.run_type != Run::RT_Iteration || run.error_occurred) continue;
            const std::string& name = run.run_name.function_name;
            milliseconds[name].push_back(run.GetAdjustedRealTime());
            for (const auto& [key, counter] : run.counters) counters[name][key] = counter.value;
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::ostream& out = GetOutputStream();
        out << "\n| measure | Vellumar ms | peer ms | ratio to peer | floor ms | ratio to floor | peak MiB |\n"
            << "|---|---:|---:|---:|---:|---:|---:|\n";
        for (const char* operation : {"load", "save"}) {
            for (int depth : depths) {
                const std::string stem = std::string(operation) + "/" + std::to_string(depth) + "/";
                const std::string floorName = stem + (operation == std::string("load") ? "read" : "write");
                row(out, std::string(operation) + " " + std::to_string(depth) + " bits", stem + "vellumar", stem + "stb",
                    floorName);
            }
        }
        row(out, "conversion 256 x 256 (floor: cp of its output)", "convert/quorvel", "", "convert/cp");
        if (has("save/8/vellumar") && has("save/24/vellumar")) {
            out << "\nsave 8 bits / save 24 bits: " << format(time("save/8/vellumar") / time("save/24/vellumar"))
                << "\n";
        }
        out.flush();
    }

private:
    bool has(const std::string& name) const { return milliseconds.count(name) != 0; }
    double time(const std::string& name) const { return median(milliseconds.at(name)); }

    static std::string format(double value) {
        std::ostringstream text;
        text.setf(std::ios::fixed);
        text.precision(value < 10 ? 2 : 1);
        text << value;
        return text.str();
    }

    void row(std::ostream& out, const std::string& label, const std::string& own, const std::string& peer,
             const std::string& floorName) const {
        if (!has(own)) return;
        const double ownTime = time(own);
        out << "| " << label << " | " << format(ownTime) << " | ";
        if (has(peer)) {
            out << format(time(peer)) << " | " << format(ownTime / time(peer)) << " | ";
        } else {
            out << "- | - | ";
        }
        if (has(floorName)) {
            out << format(time(floorName)) << " | " << format(ownTime / time(floorName)) << " | ";
        } else {
            out << "- | - | ";
        }
        const auto found = counters.find(own);
        if (found != counters.end() && found->second.count("peak_MiB") != 0) {
            out << format(found->second.at("peak_MiB"));
        } else {
            out << "-";
        }
        out << " |\n";
    }

    std::map<std::string, std::vector<double>> milliseconds;
    std::map<std::string, std::map<std::string, double>> counters;
};

template <typename Function>
void add(const std::string& name, Function function, int depth) {
    benchmark::RegisterBenchmark(name.c_str(), [function, depth](benchmark::State& state) { function(state, depth); })
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
}

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

    const char* chosen = std::getenv("QUORVEL_BENCH_DIR");
    const bool ownDirectory = chosen == nullptr;
    workDirectory() = ownDirectory ? std::filesystem::temp_directory_path() /
                                         ("quorvel-bench-" + std::to_string(static_cast<long>(getpid())))
                                   : std::filesystem::path(chosen);
    std::filesystem::create_directories(workDirectory());

    for (int depth : depths) {
        const std::string d = std::to_string(depth);
        add("load/" + d + "/vellumar", loadVellumar, depth);
        add("load/" + d + "/stb", loadStb, depth);
        add("load/" + d + "/read", readPlain, depth);
    }
    for (int depth : depths) {
        const std::string d = std::to_string(depth);
        add("save/" + d + "/vellumar", saveVellumar, depth);
        if (depth >= 24) add("save/" + d + "/stb", saveStb, depth);
        add("save/" + d + "/write", writePlain, depth);
    }
#ifdef QUORVEL_EXECUTABLE
    benchmark::RegisterBenchmark("convert/quorvel", convertQuorvel)->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark("convert/cp", copyOutput)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (ownDirectory) std::filesystem::remove_all(workDirectory());
    return 0;
}
