// SDL2's SDL_LoadBMP and SDL_SaveBMP. A 1- or 8-bit file becomes an 8-bit
// surface with a palette, indices kept; SDL_SaveBMP writes such a surface
// at 8 bits, so it offers no 1-bit save.
#include <SDL.h>

#include "peers.h"

namespace bench {

namespace {

class SdlSaver : public Saver {
public:
    explicit SdlSaver(SDL_Surface* loaded) : surface(loaded) {}
    ~SdlSaver() override { SDL_FreeSurface(surface); }
    SdlSaver(const SdlSaver&) = delete;
    SdlSaver& operator=(const SdlSaver&) = delete;
    bool save(const std::string& fileName) override { return SDL_SaveBMP(surface, fileName.c_str()) == 0; }

private:
    SDL_Surface* surface;
};

std::unique_ptr<Work> workAt(int depth) { return work(depth <= 8 ? Work::KeepsIndices : Work::Same); }

}  // namespace

void addSdl(std::vector<Peer>& peers) {
    Peer peer;
    peer.name = "SDL2";
    peer.package = "libsdl2-dev";
    peer.loadWork = workAt;
    peer.load = [](const std::string& file, int width, int height) {
        SDL_Surface* surface = SDL_LoadBMP(file.c_str());
        const bool right = surface != nullptr && surface->w == width && surface->h == height;
        SDL_FreeSurface(surface);
        return right;
    };
    peer.saveWork = [](int depth) { return depth == 1 ? nullptr : workAt(depth); };
    peer.saverFor = [](const Picture& picture) -> std::unique_ptr<Saver> {
        if (picture.depth == 1) return nullptr;
        SDL_Surface* surface = SDL_LoadBMP(picture.file.c_str());
        if (surface == nullptr) return nullptr;
        return std::make_unique<SdlSaver>(surface);
    };
    peers.push_back(std::move(peer));
}

}  // namespace bench
