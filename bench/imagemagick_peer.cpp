// ImageMagick through its C library (MagickWand), in this process rather
// than as a program, so that its figures hold no process start. Its load
// turns indices into colours and keeps them as well; its save of a picture
// read from a 1- or 8-bit file writes the indices it kept. It runs on as
// many threads as its OpenMP build takes, as it does for its users.
#include <wand/MagickWand.h>

#include "peers.h"

namespace bench {

namespace {

class MagickSaver : public Saver {
public:
    explicit MagickSaver(MagickWand* loaded) : wand(loaded) {}
    ~MagickSaver() override { DestroyMagickWand(wand); }
    MagickSaver(const MagickSaver&) = delete;
    MagickSaver& operator=(const MagickSaver&) = delete;
    bool save(const std::string& fileName) override {
        return MagickWriteImage(wand, ("BMP3:" + fileName).c_str()) != MagickFalse;
    }

private:
    MagickWand* wand;
};

}  // namespace

void addImageMagick(std::vector<Peer>& peers) {
    MagickWandGenesis();
    Peer peer;
    peer.name = "ImageMagick";
    peer.package = "libmagickwand-dev";
    peer.loadWork = [](int) { return work(Work::Same); };
    peer.load = [](const std::string& file, int width, int height) {
        MagickWand* wand = NewMagickWand();
        const bool right = MagickReadImage(wand, file.c_str()) != MagickFalse &&
                           static_cast<int>(MagickGetImageWidth(wand)) == width &&
                           static_cast<int>(MagickGetImageHeight(wand)) == height;
        DestroyMagickWand(wand);
        return right;
    };
    peer.saveWork = [](int depth) { return work(depth <= 8 ? Work::KeepsIndices : Work::Same); };
    peer.saverFor = [](const Picture& picture) -> std::unique_ptr<Saver> {
        MagickWand* wand = NewMagickWand();
        if (MagickReadImage(wand, picture.file.c_str()) == MagickFalse) {
            DestroyMagickWand(wand);
            return nullptr;
        }
        return std::make_unique<MagickSaver>(wand);
    };
    peers.push_back(std::move(peer));
}

}  // namespace bench
