// FreeImage: its load keeps a 1- or 8-bit file's palette and indices, so it
// does less than a load into colours at those depths, and its save of such a
// picture writes the indices it holds. At 24 and 32 bits its rows already
// have the file's layout.
#include <FreeImage.h>

#include "peers.h"

namespace bench {

namespace {

class FreeImageSaver : public Saver {
public:
    explicit FreeImageSaver(FIBITMAP* loaded) : picture(loaded) {}
    ~FreeImageSaver() override { FreeImage_Unload(picture); }
    FreeImageSaver(const FreeImageSaver&) = delete;
    FreeImageSaver& operator=(const FreeImageSaver&) = delete;
    bool save(const std::string& fileName) override {
        return FreeImage_Save(FIF_BMP, picture, fileName.c_str(), BMP_DEFAULT) != 0;
    }

private:
    FIBITMAP* picture;
};

std::unique_ptr<Work> workAt(int depth) { return work(depth <= 8 ? Work::KeepsIndices : Work::Same); }

}  // namespace

void addFreeImage(std::vector<Peer>& peers) {
    FreeImage_Initialise();
    Peer peer;
    peer.name = "FreeImage";
    peer.package = "libfreeimage-dev";
    peer.loadWork = workAt;
    peer.load = [](const std::string& file, int width, int height) {
        FIBITMAP* picture = FreeImage_Load(FIF_BMP, file.c_str(), BMP_DEFAULT);
        const bool right = picture != nullptr && static_cast<int>(FreeImage_GetWidth(picture)) == width &&
                           static_cast<int>(FreeImage_GetHeight(picture)) == height;
        FreeImage_Unload(picture);
        return right;
    };
    peer.saveWork = workAt;
    peer.saverFor = [](const Picture& picture) -> std::unique_ptr<Saver> {
        FIBITMAP* loaded = FreeImage_Load(FIF_BMP, picture.file.c_str(), BMP_DEFAULT);
        if (loaded == nullptr) return nullptr;
        return std::make_unique<FreeImageSaver>(loaded);
    };
    peers.push_back(std::move(peer));
}

}  // namespace bench
