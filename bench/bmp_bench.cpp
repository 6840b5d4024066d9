// The benchmark's measuring program. scripts/bench.sh runs it as separate
// processes, one per round and kind of memory pages, and gathers what they
// print; see docs/performance.md for what is measured and why.
//
//   quorvel_bench prepare DIR     draws the 4096 x 4096 pictures at 1, 8, 24
//                                 and 32 bits and saves them into DIR
//   quorvel_bench round DIR N     one round: every measure once, in an order
//                                 drawn from N, one line each:
//                                 operation, depth, codec, work, milliseconds
//   quorvel_bench memory DIR      the memory figures, once: peak resident
//                                 growth of each load, the converter's peak,
//                                 and what load holds beyond its grid for a
//                                 header of 268,435,455 x 1 pixels
//   quorvel_bench peers           which peer codecs were built, and which not
//
// Lines that begin with '#' are notes. The floors beside Vellumar:
//   read floor:   one fread of the whole file into a buffer that already
//                 exists, plus the first touch of a fresh grid of 4 bytes a
//                 pixel (allocated, offered huge pages as load does, memset):
//                 the least a loader that hands back 4-byte pixels pays;
//   write floor:  one fwrite of the same bytes to a new file;
//   copy floor:   one memcpy of the grid's 64 MiB into a buffer already
//                 touched, both warm: what reading the grid costs at least.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <vellumar/bmp.h>
#include "grid_memory.h"
#include "peers.h"
#include "statistics.h"

namespace {

using bench::median;
using bench::Picture;
using bench::Work;
using vellumar::BMP;
using vellumar::Pixel;

constexpr int side = 4096;
constexpr int depths[] = {1, 8, 24, 32};

std::string pictureFile(const std::string& dir, int depth) {
    return dir + "/picture" + std::to_string(depth) + ".bmp";
}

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

void writeWholeFile(const std::string& name, const std::vector<unsigned char>& bytes) {
    std::ofstream(name, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

[[noreturn]] void fail(const std::string& what) {
    std::cerr << "quorvel_bench: " << what << "\n";
    std::exit(1);
}

// ---------------------------------------------------------------- the pictures

// 1 bit: black and white noise; 8 bits: every pixel some entry of the standard
// table, at random, so that no two neighbours share one; 24 and 32 bits: two
// ramps and noise, alpha a third ramp.
void draw(BMP& image, int depth) {
    if (!image.resize(side, side) || !image.changeBitDepth(depth)) fail("could not draw the pictures");
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const std::uint32_t noise = mix(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
            Pixel pixel;
            switch (depth) {
                case 1: pixel = noise & 1 ? Pixel{255, 255, 255, 0} : Pixel{0, 0, 0, 0}; break;
                case 8: pixel = image.tableColor(static_cast<int>(noise & 255)); break;
                default:
                    pixel = Pixel{static_cast<std::uint8_t>(noise), static_cast<std::uint8_t>(y * 255 / side),
                                  static_cast<std::uint8_t>(x * 255 / side), static_cast<std::uint8_t>(x + y)};
            }
            image.row(y)[x] = pixel;
        }
    }
}

// A 256 x 256 black-and-white picture for the converter: a ring and a
// diagonal band of dots.
void drawConversionInput(const std::string& file) {
    BMP input;
    if (!input.resize(256, 256) || !input.changeBitDepth(1)) fail("could not draw the conversion's input");
    for (int y = 0; y < 256; ++y) {
        for (int x = 0; x < 256; ++x) {
            const int dx = x - 128, dy = y - 128;
            const int r2 = dx * dx + dy * dy;
            const bool dark = (r2 > 90 * 90 && r2 < 100 * 100) || (std::abs(x - y) < 6 && (x + y) % 4 == 0);
            if (dark) input.pixelAt(x, y) = Pixel{0, 0, 0, 0};
        }
    }
    if (!input.save(file.c_str())) fail("could not save " + file);
}

// Everything a round needs of one depth: Vellumar's picture, loaded from its
// file, the file's bytes, and the channels the stb writer takes.
struct Subject {
    BMP image;
    std::vector<unsigned char> fileBytes;
    Picture picture;
};

void loadSubject(Subject& subject, const std::string& dir, int depth) {
    Picture& picture = subject.picture;
    picture.depth = depth;
    picture.file = pictureFile(dir, depth);
    if (!subject.image.load(picture.file.c_str())) fail("could not load " + picture.file + ": run prepare first");
    subject.fileBytes = readWholeFile(picture.file);
    picture.width = side;
    picture.height = side;
    picture.channelCount = depth == 32 ? 4 : 3;
    picture.channels.reserve(std::size_t{side} * side * static_cast<std::size_t>(picture.channelCount));
    for (int y = 0; y < side; ++y) {
        for (int x = 0; x < side; ++x) {
            const Pixel pixel = subject.image.row(y)[x];
            picture.channels.insert(picture.channels.end(), {pixel.red, pixel.green, pixel.blue});
            if (picture.channelCount == 4) picture.channels.push_back(pixel.alpha);
        }
    }
}

// ---------------------------------------------------------------- measuring

double milliseconds(const std::function<void()>& work) {
    const auto start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double processorMilliseconds(const std::function<void()>& work) {
    const std::clock_t start = std::clock();
    work();
    return 1000.0 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC;
}

struct Measure {
    std::string operation;
    int depth = 0;
    std::string codec;
    std::string work;
    std::function<void()> prepare;  // untimed, before each call
    std::function<void()> run;
    // After the first call: exits on a wrong result, and gives the work
    // anew where the call showed it to be other than declared.
    std::function<std::string()> check;
    // Timed by the processor time of every thread of the process, not by
    // the clock: what the work costs the machine, whoever else shares it.
    bool processorTime = false;
};

double timeOf(const Measure& measure) {
    return measure.processorTime ? processorMilliseconds(measure.run) : milliseconds(measure.run);
}

std::string workName(Work work) { return work == Work::Same ? "same" : "keeps-indices"; }

// The depth a BMP file's info header gives.
int fileDepth(const std::string& name) {
    const std::vector<unsigned char> bytes = readWholeFile(name);
    if (bytes.size() < 30) return 0;
    return bytes[28] | bytes[29] << 8;
}

void removeFile(const std::string& name) { std::remove(name.c_str()); }

// The read floors' second half: a fresh grid made as load makes its own
// (huge pages offered), touched once, and freed.
void touchFreshGrid(std::size_t gridBytes) {
    const auto grid = vellumar::detail::allocateUnpaintedGrid(gridBytes / sizeof(Pixel));
    std::memset(static_cast<void*>(grid.get()), 0xFF, gridBytes);
    if (grid[gridBytes / sizeof(Pixel) - 1].alpha != 0xFF) fail("the grid was not touched");
}

// The whole conversion, as processes: quorvel on its input, and cp of its output.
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
#endif

std::vector<bench::Peer> builtPeers() {
    std::vector<bench::Peer> peers;
#ifdef QUORVEL_BENCH_STB
    bench::addStb(peers);
#endif
#ifdef QUORVEL_BENCH_FREEIMAGE
    bench::addFreeImage(peers);
#endif
#ifdef QUORVEL_BENCH_OPENCV
    bench::addOpenCv(peers);
#endif
#ifdef QUORVEL_BENCH_SDL
    bench::addSdl(peers);
#endif
#ifdef QUORVEL_BENCH_GDK_PIXBUF
    bench::addGdkPixbuf(peers);
#endif
#ifdef QUORVEL_BENCH_IMAGEMAGICK
    bench::addImageMagick(peers);
#endif
    return peers;
}

// The peers bench/CMakeLists.txt looks for, with the package each needs.
const char* const knownPeers[][2] = {{"stb", "libstb-dev"},
                                     {"FreeImage", "libfreeimage-dev"},
                                     {"OpenCV", "libopencv-imgcodecs-dev"},
                                     {"SDL2", "libsdl2-dev"},
                                     {"gdk-pixbuf", "libgdk-pixbuf-2.0-dev"},
                                     {"ImageMagick", "libmagickwand-dev"}};

int listPeers() {
    const std::vector<bench::Peer> peers = builtPeers();
    for (const auto& [name, package] : knownPeers) {
        const bool built =
            std::any_of(peers.begin(), peers.end(), [&](const bench::Peer& p) { return p.name == name; });
        if (built) {
            std::cout << "# peer: " << name << "\n";
        } else {
            std::cout << "# peer skipped: " << name << " (not found when built; install " << package << ")\n";
        }
    }
    return 0;
}

int prepare(const std::string& dir) {
    std::filesystem::create_directories(dir);
    for (int depth : depths) {
        BMP image;
        draw(image, depth);
        if (!image.save(pictureFile(dir, depth).c_str())) fail("could not save " + pictureFile(dir, depth));
    }
    drawConversionInput(dir + "/conversion-in.bmp");
    return 0;
}

int round(const std::string& dir, unsigned roundNumber) {
    std::vector<std::unique_ptr<Subject>> subjects;
    for (int depth : depths) {
        subjects.push_back(std::make_unique<Subject>());
        loadSubject(*subjects.back(), dir, depth);
    }
    std::vector<bench::Peer> peers = builtPeers();
    const std::string out = dir + "/out.bmp";
    const std::size_t gridBytes = std::size_t{side} * side * sizeof(Pixel);

    std::vector<Measure> measures;
    std::vector<std::unique_ptr<bench::Saver>> savers;
    std::vector<unsigned char> readBuffer;  // the read floors' buffer, touched once
    std::vector<unsigned char> copySource(gridBytes, 1), copyTarget(gridBytes, 2);

    for (std::size_t s = 0; s < subjects.size(); ++s) {
        Subject& subject = *subjects[s];
        const int depth = subject.picture.depth;
        const std::string& file = subject.picture.file;
        const std::vector<unsigned char>& bytes = subject.fileBytes;
        readBuffer.resize(std::max(readBuffer.size(), bytes.size()), 3);

        // Files.
        measures.push_back({"load", depth, "Vellumar", "same", nullptr,
                            [&file] {
                                BMP image;
                                if (!image.load(file.c_str())) fail("Vellumar could not load " + file);
                            },
                            nullptr});
        measures.push_back({"load", depth, "read floor", "", nullptr,
                            [&file, &bytes, &readBuffer, gridBytes] {
                                std::FILE* stream = std::fopen(file.c_str(), "rb");
                                if (stream == nullptr ||
                                    std::fread(readBuffer.data(), 1, bytes.size(), stream) != bytes.size()) {
                                    fail("could not read " + file);
                                }
                                std::fclose(stream);
                                touchFreshGrid(gridBytes);
                                if (readBuffer[0] != 'B') fail("the read floor went wrong");
                            },
                            nullptr});
        measures.push_back({"save", depth, "Vellumar", "same", [&out] { removeFile(out); },
                            [&subject, &out] {
                                if (!subject.image.save(out.c_str())) fail("Vellumar could not save " + out);
                            },
                            [&out, &bytes] {
                                if (readWholeFile(out) != bytes) fail("Vellumar's save wrote other bytes");
                                return std::string("same");
                            }});
        // The same save with a worker thread allowed, timed by the clock, and
        // both saves by the processor time of all their threads.
        const auto saveWithThreads = [&subject, &out](int threads) {
            return [&subject, &out, threads] {
                if (!subject.image.save(out.c_str(), {.threads = threads})) fail("Vellumar could not save " + out);
            };
        };
        measures.push_back({"save", depth, "Vellumar, 2 threads", "same", [&out] { removeFile(out); },
                            saveWithThreads(2), [&out, &bytes] {
                                if (readWholeFile(out) != bytes) fail("Vellumar wrote other bytes with a worker");
                                return std::string("same");
                            }});
        for (int threads : {1, 2}) {
            measures.push_back({"save-processor", depth, threads == 1 ? "Vellumar" : "Vellumar, 2 threads", "same",
                                [&out] { removeFile(out); }, saveWithThreads(threads), nullptr, true});
        }
        measures.push_back({"save", depth, "write floor", "", [&out] { removeFile(out); },
                            [&out, &bytes] {
                                std::FILE* stream = std::fopen(out.c_str(), "wb");
                                if (stream == nullptr ||
                                    std::fwrite(bytes.data(), 1, bytes.size(), stream) != bytes.size()) {
                                    fail("could not write " + out);
                                }
                                std::fclose(stream);
                            },
                            nullptr});
        for (bench::Peer& peer : peers) {
            if (std::unique_ptr<Work> kind = peer.loadWork(depth)) {
                measures.push_back({"load", depth, peer.name, workName(*kind), nullptr,
                                    [&peer, &file] {
                                        if (!peer.load(file, side, side)) fail(peer.name + " could not load " + file);
                                    },
                                    nullptr});
            }
            std::unique_ptr<Work> kind = peer.saveWork(depth);
            std::unique_ptr<bench::Saver> saver = kind ? peer.saverFor(subject.picture) : nullptr;
            if (!saver) continue;
            bench::Saver* saving = saver.get();
            savers.push_back(std::move(saver));
            // A save that writes some other depth does other work: marked so.
            const std::string declared = workName(*kind);
            measures.push_back({"save", depth, peer.name, declared, [&out] { removeFile(out); },
                                [saving, &peer, &out] {
                                    if (!saving->save(out)) fail(peer.name + " could not save " + out);
                                },
                                [&out, depth, declared] {
                                    const int written = fileDepth(out);
                                    return written == depth ? declared : "writes-" + std::to_string(written) + "-bits";
                                }});
        }

        // Bytes in memory.
        measures.push_back({"load-memory", depth, "Vellumar", "same", nullptr,
                            [&bytes] {
                                BMP image;
                                if (!image.load(bytes)) fail("Vellumar could not load from memory");
                            },
                            nullptr});
        measures.push_back({"load-memory", depth, "read floor", "", nullptr,
                            [&bytes, &readBuffer, gridBytes] {
                                std::memcpy(readBuffer.data(), bytes.data(), bytes.size());
                                touchFreshGrid(gridBytes);
                            },
                            nullptr});
        measures.push_back({"save-memory", depth, "Vellumar", "same", nullptr,
                            [&subject, &bytes] {
                                std::vector<std::uint8_t> saved;
                                if (!subject.image.save(saved) || saved.size() != bytes.size()) {
                                    fail("Vellumar could not save into memory");
                                }
                            },
                            nullptr});
        measures.push_back({"save-memory", depth, "write floor", "", nullptr,
                            [&bytes] {
                                std::vector<unsigned char> saved;
                                saved.reserve(bytes.size());
                                vellumar::detail::adviseHugePages(saved.data(), saved.capacity());
                                saved.insert(saved.end(), bytes.begin(), bytes.end());
                                if (saved.back() != bytes.back()) fail("the floor went wrong");
                            },
                            nullptr});
    }
    measures.push_back({"copy", 0, "copy floor", "", nullptr,
                        [&copySource, &copyTarget] {
                            std::memcpy(copyTarget.data(), copySource.data(), copySource.size());
                            if (copyTarget.back() != copySource.back()) fail("the copy went wrong");
                        },
                        nullptr});
#ifdef QUORVEL_EXECUTABLE
    const std::string conversionInput = dir + "/conversion-in.bmp";
    const std::string conversionOutput = dir + "/conversion-out.bmp";
    const std::string copy = dir + "/conversion-copy.bmp";
    measures.push_back({"convert", 0, "quorvel", "", [&] { removeFile(conversionOutput); },
                        [&] {
                            if (!runProgram({QUORVEL_EXECUTABLE, conversionInput, conversionOutput})) {
                                fail("quorvel failed");
                            }
                        },
                        nullptr});
    // cp copies the converter's output, made first where a round has none yet.
    measures.push_back({"convert", 0, "cp", "",
                        [&] {
                            removeFile(copy);
                            if (!std::filesystem::exists(conversionOutput)) {
                                runProgram({QUORVEL_EXECUTABLE, conversionInput, conversionOutput});
                            }
                        },
                        [&] {
                            if (!runProgram({"cp", conversionOutput, copy})) fail("cp failed");
                        },
                        nullptr});
#endif

    // Each measure once as a warm-up (the first call of a library pays for
    // its start), then timed: three times, the median taken, or once for
    // those that take more than 100 ms.
    std::mt19937 order(roundNumber);
    std::shuffle(measures.begin(), measures.end(), order);
    // QUORVEL_BENCH_ONLY=load/24 keeps the measures of that operation and
    // depth alone, for a look at one figure; a comma-separated list keeps
    // each that it names.
    if (const char* only = std::getenv("QUORVEL_BENCH_ONLY")) {
        const std::string wanted = "," + std::string(only) + ",";
        std::erase_if(measures, [&wanted](const Measure& m) {
            return wanted.find("," + m.operation + "/" + std::to_string(m.depth) + ",") == std::string::npos;
        });
    }
    for (Measure& measure : measures) {
        if (measure.prepare) measure.prepare();
        const double first = timeOf(measure);
        if (measure.check) measure.work = measure.check();
        std::vector<double> times;
        for (int i = 0; i < (first > 100 ? 1 : 3); ++i) {
            if (measure.prepare) measure.prepare();
            times.push_back(timeOf(measure));
        }
        std::cout << measure.operation << '\t' << measure.depth << '\t' << measure.codec << '\t' << measure.work
                  << '\t' << median(times) << '\n';
    }
    removeFile(out);
    return 0;
}

// ---------------------------------------------------------------- memory

long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
    return -1;
}

// Growth of the resident set at its peak while work runs, in MiB, from the
// kernel's high-water mark (reset first); NaN where that cannot be read.
template <typename Work>
double peakGrowthMiB(Work work) {
    std::ofstream("/proc/self/clear_refs") << "5";
    const long before = statusKilobytes("VmRSS");
    work();
    const long peak = statusKilobytes("VmHWM");
    if (before < 0 || peak < 0) return std::nan("");
    return static_cast<double>(peak - before) / 1024.0;
}

// A 1,078-byte file whose headers declare 268,435,455 x 1 pixels at 8 bits,
// just under load's cap of 2^28, with its colour table and not one row byte.
// load accepts it, takes a 1 GiB grid and paints it white, as the row is
// missing; what it holds beyond that grid is the measure.
constexpr std::int64_t hugeRowWidth = 268'435'455;

void writeHugeRowFile(const std::string& name) {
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
    put(1, 4);  // biHeight
    put(1, 2);  // biPlanes
    put(8, 2);  // biBitCount
    put(0, 4);  // biCompression
    put(paddedRow, 4);
    put(3780, 4);
    put(3780, 4);
    put(0, 4);  // biClrUsed
    put(0, 4);  // biClrImportant
    for (std::uint32_t i = 0; i < 256; ++i) put(i * 0x010101u, 4);
    writeWholeFile(name, bytes);
}

int memory(const std::string& dir) {
    for (int depth : depths) {
        const std::string file = pictureFile(dir, depth);
        const double grown = peakGrowthMiB([&] {
            BMP image;
            if (!image.load(file.c_str())) fail("could not load " + file);
        });
        std::cout << "load\t" << depth << "\tVellumar\tpeak MiB\t" << grown << '\n';
    }
#ifdef QUORVEL_EXECUTABLE
    // As /usr/bin/time reports it for its child: a process spawned from this
    // one would be charged this one's size.
    const std::string report = dir + "/conversion-peak.txt";
    if (runProgram({"/usr/bin/time", "-f", "%M", "-o", report, QUORVEL_EXECUTABLE, dir + "/conversion-in.bmp",
                    dir + "/conversion-out.bmp"})) {
        std::ifstream in(report);
        double kilobytes = std::nan("");
        in >> kilobytes;
        std::cout << "convert\t0\tquorvel\tpeak MiB\t" << kilobytes / 1024.0 << '\n';
    } else {
        std::cout << "# no converter peak: /usr/bin/time is missing (install time)\n";
    }
#endif
    const std::string hugeRow = dir + "/huge-row.bmp";
    writeHugeRowFile(hugeRow);
    vellumar::warningsEnabled = false;  // the missing row is reported; not wanted here
    const double grown = peakGrowthMiB([&] {
        BMP image;
        if (!image.load(hugeRow.c_str()) && image.getWidth() != hugeRowWidth) fail("the huge-row file was refused");
    });
    vellumar::warningsEnabled = true;
    const double gridMiB = static_cast<double>(hugeRowWidth) * sizeof(Pixel) / (1 << 20);
    std::cout << "huge-row\t8\tVellumar\tMiB beyond the grid\t" << grown - gridMiB << '\n';
    std::cout << "huge-row\t8\tVellumar\tpadded row MiB\t"
              << static_cast<double>((hugeRowWidth + 3) / 4 * 4) / (1 << 20) << '\n';
    removeFile(hugeRow);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 2 && arguments[0] == "prepare") return prepare(arguments[1]);
    if (arguments.size() == 3 && arguments[0] == "round") {
        return round(arguments[1], static_cast<unsigned>(std::stoul(arguments[2])));
    }
    if (arguments.size() == 2 && arguments[0] == "memory") return memory(arguments[1]);
    if (arguments.size() == 1 && arguments[0] == "peers") return listPeers();
    std::cerr << "usage: quorvel_bench prepare DIR | round DIR N | memory DIR | peers\n";
    return 2;
}
