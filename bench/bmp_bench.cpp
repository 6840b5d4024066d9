// Vellumar's load and save of a 4096 x 4096 picture at 1, 8, 24 and 32 bits,
// from and to files and bytes in memory, beside the stb codecs and floors,
// all on the same files:
//   read floor:  one fread of the whole file into a buffer that already
//                exists, plus the first touch of a fresh grid of 4 bytes a
//                pixel (allocated, offered huge pages as load does, memset):
//                the least any loader that hands back 4-byte pixels pays;
//   write floor: one fwrite of the same bytes to a new file.
// Then the whole conversion of a 256 x 256 picture by the quorvel executable
// beside cp of its output, and what load holds beyond its grid for a tiny file
// that declares 268,435,455 x 1 pixels at 8 bits. After the usual report come
// a table of times and ratios (medians over the repetitions) and the targets,
// each met or missed.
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
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <new>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <stb_image.h>
#include <stb_image_write.h>

#include <vellumar/bmp.h>
#include "grid_memory.h"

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
    static_cast<void>(p.image.resize(side, side));
    static_cast<void>(p.image.changeBitDepth(depth));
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
    static_cast<void>(p.image.save(p.file.c_str()));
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
        static_cast<void>(image.load(p.file.c_str()));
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

// The read floor: the file in one fread, and a fresh grid touched once: made
// by the library's own allocation for load (huge pages offered before the
// first touch) and then painted with memset.
void readFloor(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    std::vector<unsigned char> buffer(p.fileBytes.size());
    const std::size_t pixelCount = std::size_t{side} * side;
    for (auto _ : state) {
        std::FILE* file = std::fopen(p.file.c_str(), "rb");
        if (file == nullptr || std::fread(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
            state.SkipWithError("read failed");
        }
        if (file != nullptr) std::fclose(file);
        benchmark::DoNotOptimize(buffer.data());

        const vellumar::detail::GridStorage grid = vellumar::detail::allocateUnpaintedGrid(pixelCount);
        std::memset(static_cast<void*>(grid.get()), 0xFF, pixelCount * sizeof(Pixel));
        benchmark::DoNotOptimize(grid.get());
        benchmark::ClobberMemory();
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

// The write floor: one fwrite of the bytes of Vellumar's file to a new file.
void writeFloor(benchmark::State& state, int depth) {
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

// The same loads and saves with the file's bytes already in memory. The
// memory read floor is a copy of those bytes into a buffer that already
// exists plus the fresh grid touched once; the memory write floor is a fresh
// buffer of the file's size, offered huge pages as save offers its buffer,
// filled by one copy.
void loadVellumarMemory(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    for (auto _ : state) {
        BMP image;
        if (!image.load(p.fileBytes)) state.SkipWithError("load failed");
        benchmark::DoNotOptimize(image.pixelAt(side - 1, side - 1));
    }
    state.counters["peak_MiB"] = peakGrowthMiB([&] {
        BMP image;
        static_cast<void>(image.load(p.fileBytes));
    });
}

void loadStbMemory(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        unsigned char* data = stbi_load_from_memory(p.fileBytes.data(), static_cast<int>(p.fileBytes.size()), &width,
                                                    &height, &channels, 0);
        if (data == nullptr) state.SkipWithError("stbi_load_from_memory failed");
        benchmark::DoNotOptimize(data);
        stbi_image_free(data);
    }
}

void memoryReadFloor(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    std::vector<unsigned char> buffer(p.fileBytes.size());
    const std::size_t pixelCount = std::size_t{side} * side;
    for (auto _ : state) {
        std::memcpy(buffer.data(), p.fileBytes.data(), buffer.size());
        benchmark::DoNotOptimize(buffer.data());
        const vellumar::detail::GridStorage grid = vellumar::detail::allocateUnpaintedGrid(pixelCount);
        std::memset(static_cast<void*>(grid.get()), 0xFF, pixelCount * sizeof(Pixel));
        benchmark::DoNotOptimize(grid.get());
        benchmark::ClobberMemory();
    }
}

void saveVellumarMemory(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    std::vector<std::uint8_t> bytes;
    for (auto _ : state) {
        std::vector<std::uint8_t> fresh;
        if (!p.image.save(fresh)) state.SkipWithError("save failed");
        benchmark::DoNotOptimize(fresh.data());
        bytes.swap(fresh);
    }
    if (bytes != p.fileBytes) state.SkipWithError("save wrote different bytes");
}

void saveStbMemory(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    const auto append = [](void* context, void* data, int size) {
        auto* bytes = static_cast<std::vector<unsigned char>*>(context);
        const auto* first = static_cast<const unsigned char*>(data);
        bytes->insert(bytes->end(), first, first + size);
    };
    for (auto _ : state) {
        std::vector<unsigned char> bytes;
        if (!stbi_write_bmp_to_func(append, &bytes, side, side, depth / 8, p.interleaved.data())) {
            state.SkipWithError("stbi_write_bmp_to_func failed");
        }
        benchmark::DoNotOptimize(bytes.data());
    }
}

void memoryWriteFloor(benchmark::State& state, int depth) {
    const Picture& p = picture(depth);
    for (auto _ : state) {
        std::vector<unsigned char> bytes;
        bytes.reserve(p.fileBytes.size());
        vellumar::detail::adviseHugePages(bytes.data(), bytes.capacity());
        bytes.insert(bytes.end(), p.fileBytes.begin(), p.fileBytes.end());
        benchmark::DoNotOptimize(bytes.data());
    }
}

// A 1,078-byte file whose headers declare 268,435,455 x 1 pixels at 8 bits,
// just under load's cap of 2^28, with its colour table and not one row byte.
// load accepts it, takes a 1 GiB grid and paints it white, as the row is
// missing; what it holds beyond that grid is what this measures.
constexpr std::int64_t hugeRowWidth = 268'435'455;

std::string hugeRowFile() {
    std::vector<unsigned char> bytes;
    const auto put = [&](std::uint32_t value, int size) {
        for (int i = 0; i < size; ++i) bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    };
    const std::uint32_t rowsOffset = 14 + 40 + 4 * 256;
    const std::uint32_t paddedRow = static_cast<std::uint32_t>((hugeRowWidth + 3) / 4 * 4);
    put('B' | 'M' << 8, 2);
    put(rowsOffset + paddedRow, 4);  // bfSize
    put(0, 4);                       // both reserved fields
    put(rowsOffset, 4);              // bfOffBits
    put(40, 4);                      // biSize
    put(static_cast<std::uint32_t>(hugeRowWidth), 4);
    put(1, 4);   // biHeight
    put(1, 2);   // biPlanes
    put(8, 2);   // biBitCount
    put(0, 4);   // biCompression
    put(paddedRow, 4);
    put(3780, 4);
    put(3780, 4);
    put(0, 4);  // biClrUsed
    put(0, 4);  // biClrImportant
    for (std::uint32_t i = 0; i < 256; ++i) put(i * 0x010101u, 4);
    const std::string name = pathFor("huge-row.bmp");
    std::ofstream(name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
    return name;
}

void loadHugeRow(benchmark::State& state) {
    const std::string file = hugeRowFile();
    const double gridMiB = static_cast<double>(hugeRowWidth) * sizeof(Pixel) / (1 << 20);
    double peak = 0;
    vellumar::warningsEnabled = false;  // the missing row is reported; not wanted here
    for (auto _ : state) {
        peak = peakGrowthMiB([&] {
            BMP image;
            static_cast<void>(image.load(file.c_str()));
            if (image.getWidth() != hugeRowWidth) state.SkipWithError("the file was refused");
        });
    }
    vellumar::warningsEnabled = true;
    state.counters["peak_MiB"] = peak;
    state.counters["beyond_grid_MiB"] = peak - gridMiB;
    state.counters["padded_row_MiB"] = static_cast<double>((hugeRowWidth + 3) / 4 * 4) / (1 << 20);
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
        static_cast<void>(input.resize(256, 256));
        static_cast<void>(input.changeBitDepth(1));
        for (int y = 0; y < 256; ++y) {
            for (int x = 0; x < 256; ++x) {
                const int dx = x - 128, dy = y - 128;
                const int r2 = dx * dx + dy * dy;
                const bool dark = (r2 > 90 * 90 && r2 < 100 * 100) || (std::abs(x - y) < 6 && (x + y) % 4 == 0);
                if (dark) input.pixelAt(x, y) = Pixel{0, 0, 0, 0};
            }
        }
        const std::string file = pathFor("conversion-in.bmp");
        static_cast<void>(input.save(file.c_str()));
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

// The console report, then the table of times and ratios and the table of
// targets, both in Markdown.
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
        out << "\n| measure | Vellumar ms | floor ms | ratio to floor | stb ms | ratio to stb | peak MiB |\n"
            << "|---|---:|---:|---:|---:|---:|---:|\n";
        for (const char* operation : {"load", "save", "load-memory", "save-memory"}) {
            for (int depth : depths) {
                const std::string stem = std::string(operation) + "/" + std::to_string(depth) + "/";
                timeRow(out, std::string(operation) + " " + std::to_string(depth) + " bits", stem + "vellumar",
                        stem + "floor", stem + "stb");
            }
        }
        timeRow(out, "conversion 256 x 256 (floor: cp of its output)", "convert/quorvel", "convert/cp", "");

        out << "\n| target | measured | limit | |\n|---|---:|---:|---|\n";
        for (int depth : {24, 32}) {
            target(out, "load " + std::to_string(depth) + " / read floor", ratio("load", depth, "floor"), 2.0);
        }
        for (int depth : {24, 32}) {
            target(out, "save " + std::to_string(depth) + " / write floor", ratio("save", depth, "floor"), 2.5);
        }
        for (int depth : {1, 8}) {
            target(out, "load " + std::to_string(depth) + " / stb_image", ratio("load", depth, "stb"), 0.4);
        }
        for (int depth : {24, 32}) {
            target(out, "load " + std::to_string(depth) + " / stb_image", ratio("load", depth, "stb"), 0.5);
        }
        for (int depth : {24, 32}) {
            target(out, "save " + std::to_string(depth) + " / stb_image_write", ratio("save", depth, "stb"), 1.0);
        }
        target(out, "conversion / cp of its output", ratio("convert/quorvel", "convert/cp"), 2.0);
        target(out, "converter peak MiB", counter("convert/quorvel", "peak_MiB"), 8.0);
        target(out, "load 268,435,455 x 1 at 8 bits: MiB beyond the grid",
               counter("load/huge-row/vellumar", "beyond_grid_MiB"),
               counter("load/huge-row/vellumar", "padded_row_MiB") + 1.0);
        out.flush();
    }

private:
    bool has(const std::string& name) const { return milliseconds.count(name) != 0; }
    double time(const std::string& name) const { return median(milliseconds.at(name)); }

    double ratio(const std::string& own, const std::string& other) const {
        return has(own) && has(other) ? time(own) / time(other) : std::nan("");
    }
    double ratio(const std::string& operation, int depth, const std::string& other) const {
        const std::string stem = operation + "/" + std::to_string(depth) + "/";
        return ratio(stem + "vellumar", stem + other);
    }
    double counter(const std::string& name, const std::string& key) const {
        const auto found = counters.find(name);
        if (found == counters.end() || found->second.count(key) == 0) return std::nan("");
        return found->second.at(key);
    }

    static std::string format(double value) {
        if (std::isnan(value)) return "-";
        std::ostringstream text;
        text.setf(std::ios::fixed);
        text.precision(value < 10 ? 2 : 1);
        text << value;
        return text.str();
    }

    void timeRow(std::ostream& out, const std::string& label, const std::string& own, const std::string& floorName,
                 const std::string& peer) const {
        if (!has(own)) return;
        const double ownTime = time(own);
        out << "| " << label << " | " << format(ownTime) << " | ";
        out << (has(floorName) ? format(time(floorName)) : "-") << " | " << format(ratio(own, floorName)) << " | ";
        out << (has(peer) ? format(time(peer)) : "-") << " | " << format(ratio(own, peer)) << " | ";
        out << format(counter(own, "peak_MiB")) << " |\n";
    }

    static void target(std::ostream& out, const std::string& label, double measured, double limit) {
        if (std::isnan(measured)) return;
        out << "| " << label << " | " << format(measured) << " | " << format(limit) << " | "
            << (measured <= limit ? "met" : "MISSED") << " |\n";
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
        add("load/" + d + "/floor", readFloor, depth);
    }
    for (int depth : depths) {
        const std::string d = std::to_string(depth);
        add("save/" + d + "/vellumar", saveVellumar, depth);
        if (depth >= 24) add("save/" + d + "/stb", saveStb, depth);
        add("save/" + d + "/floor", writeFloor, depth);
    }
    for (int depth : depths) {
        const std::string d = std::to_string(depth);
        add("load-memory/" + d + "/vellumar", loadVellumarMemory, depth);
        add("load-memory/" + d + "/stb", loadStbMemory, depth);
        add("load-memory/" + d + "/floor", memoryReadFloor, depth);
    }
    for (int depth : depths) {
        const std::string d = std::to_string(depth);
        add("save-memory/" + d + "/vellumar", saveVellumarMemory, depth);
        if (depth >= 24) add("save-memory/" + d + "/stb", saveStbMemory, depth);
        add("save-memory/" + d + "/floor", memoryWriteFloor, depth);
    }
    // One load is enough for a memory figure, and it paints a whole GiB.
    benchmark::RegisterBenchmark("load/huge-row/vellumar", loadHugeRow)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->Iterations(1)
        ->Repetitions(1);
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
