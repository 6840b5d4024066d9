// The codecs the benchmark measures Vellumar against, each behind the same
// small face, so that a peer whose library is missing is left out at build
// time and named in one line at run time.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <vellumar/bmp.h>

namespace bench {

// One test picture: its depth, the file Vellumar wrote of it, and the same
// pixels top-down as red, green, blue (and alpha at 32 bits) bytes, for the
// peers that save from plain channels.
struct Picture {
    int depth = 0;
    std::string file;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> channels;
    int channelCount = 0;
};

// What a codec's load or save does at one depth, beside Vellumar's work:
// the same (colours in, colours out), or less, keeping the file's palette
// indices instead of looking them up in the table or searching it.
enum class Work { Same, KeepsIndices };

// A picture in a codec's own form, made before the clock starts, that it
// then saves as often as it is asked.
class Saver {
public:
    virtual ~Saver() = default;
    // Writes the file; false when the codec reports a failure.
    virtual bool save(const std::string& fileName) = 0;
};

struct Peer {
    std::string name;
    std::string package;  // the Debian package it comes from
    // The work of its load at a depth, or nothing where it reads no such file.
    std::function<std::unique_ptr<Work>(int depth)> loadWork;
    // Loads the file into the codec's own picture and releases it again;
    // false when the codec refuses it or gives the wrong size.
    std::function<bool(const std::string& file, int width, int height)> load;
    std::function<std::unique_ptr<Work>(int depth)> saveWork;
    // A saver for the picture, or nothing where it writes no such file.
    std::function<std::unique_ptr<Saver>(const Picture& picture)> saverFor;
};

inline std::unique_ptr<Work> work(Work kind) { return std::make_unique<Work>(kind); }

// Each adds its peer when it was built; see bench/CMakeLists.txt.
void addStb(std::vector<Peer>& peers);
void addFreeImage(std::vector<Peer>& peers);
void addOpenCv(std::vector<Peer>& peers);
void addSdl(std::vector<Peer>& peers);
void addGdkPixbuf(std::vector<Peer>& peers);
void addImageMagick(std::vector<Peer>& peers);

}  // namespace bench
