// stb_image and stb_image_write, compiled here with the benchmark's own
// optimisation flags. stb_image reads every depth into plain channels;
// stb_image_write writes 24 and 32 bits from them.
#define STB_IMAGE_IMPLEMENTATION
#define STB_IMAGE_WRITE_IMPLEMENTATION
#define STBI_ONLY_BMP
#include <stb_image.h>
#include <stb_image_write.h>

#include "peers.h"

namespace bench {

namespace {

// Saves straight from the picture's plain channels, so nothing in the codec's own form is built
// before the clock starts.
class StbSaver : public Saver {
public:
    explicit StbSaver(const Picture& picture) : source(picture) {}
    bool save(const std::string& fileName) override {
        return stbi_write_bmp(fileName.c_str(), source.width, source.height, source.channelCount,
                              source.channels.data()) != 0;
    }

private:
    // A reference, not a copy: the Picture given to saverFor must outlive this saver.
    const Picture& source;
};

}  // namespace

void addStb(std::vector<Peer>& peers) {
    Peer peer;
    peer.name = "stb";
    peer.package = "libstb-dev";
    peer.loadWork = [](int) { return work(Work::Same); };
    peer.load = [](const std::string& file, int width, int height) {
        int w = 0, h = 0, channels = 0;
        // Asking for 0 channels keeps the file's own channel count; the pixels are freed at once,
        // since only the load itself is timed.
        unsigned char* data = stbi_load(file.c_str(), &w, &h, &channels, 0);
        stbi_image_free(data);
        // After the free, data is only compared with null, never read.
        return data != nullptr && w == width && h == height;
    };
    // Below 24 bits there is no save, as saverFor refuses too.
    peer.saveWork = [](int depth) { return depth >= 24 ? work(Work::Same) : nullptr; };
    peer.saverFor = [](const Picture& picture) -> std::unique_ptr<Saver> {
        if (picture.depth < 24) return nullptr;
        return std::make_unique<StbSaver>(picture);
    };
    peers.push_back(std::move(peer));
}

}  // namespace bench
