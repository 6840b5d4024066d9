// gdk-pixbuf: every depth loads into 8-bit red, green, blue (and alpha)
// channels; its BMP writer writes 24 bits.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include "peers.h"

namespace bench {

namespace {

// Registers gdk-pixbuf as a benchmark peer. Its load reads the file into a pixbuf, checks the
// width and height, and drops the pixbuf again. Its save is offered only for 24-bit pictures: the
// file is loaded up front into a PixbufSaver, which holds that one reference and drops it when
// destroyed.
class PixbufSaver : public Saver {
public:
    explicit PixbufSaver(GdkPixbuf* loaded) : pixbuf(loaded) {}
    ~PixbufSaver() override { g_object_unref(pixbuf); }
    PixbufSaver(const PixbufSaver&) = delete;
    PixbufSaver& operator=(const PixbufSaver&) = delete;
    bool save(const std::string& fileName) override {
        // The first nullptr ends the option list; a FALSE return counts as a failed save.
        return gdk_pixbuf_save(pixbuf, fileName.c_str(), "bmp", nullptr, nullptr) != FALSE;
    }

private:
    GdkPixbuf* pixbuf;
};

}  // namespace

void addGdkPixbuf(std::vector<Peer>& peers) {
    Peer peer;
    peer.name = "gdk-pixbuf";
    peer.package = "libgdk-pixbuf-2.0-dev";
    peer.loadWork = [](int) { return work(Work::Same); };
    peer.load = [](const std::string& file, int width, int height) {
        // A null pixbuf is the only failure seen, since no error object is asked for.
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(file.c_str(), nullptr);
        if (pixbuf == nullptr) return false;
        const bool right = gdk_pixbuf_get_width(pixbuf) == width && gdk_pixbuf_get_height(pixbuf) == height;
        g_object_unref(pixbuf);
        return right;
    };
    // Other depths get no save work, matching the nullptr saver at 520.
    peer.saveWork = [](int depth) { return depth == 24 ? work(Work::Same) : nullptr; };
    peer.saverFor = [](const Picture& picture) -> std::unique_ptr<Saver> {
        if (picture.depth != 24) return nullptr;
        GdkPixbuf* pixbuf = gdk_pixbuf_new_from_file(picture.file.c_str(), nullptr);
        if (pixbuf == nullptr) return nullptr;
        return std::make_unique<PixbufSaver>(pixbuf);
    };
    peers.push_back(std::move(peer));
}

}  // namespace bench
