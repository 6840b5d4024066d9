// OpenCV's imread and imwrite. imread turns palette indices into colours
// (grey levels for a grey palette), as a load into colours does. imwrite
// writes 8 bits only from grey levels and never 1 bit, so it offers no save
// at the indexed depths.
#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>

#include "peers.h"

namespace bench {

namespace {

class OpenCvSaver : public Saver {
public:
    explicit OpenCvSaver(cv::Mat loaded) : picture(std::move(loaded)) {}
    bool save(const std::string& fileName) override { return cv::imwrite(fileName, picture); }

private:
    cv::Mat picture;
};

}  // namespace

void addOpenCv(std::vector<Peer>& peers) {
    Peer peer;
    peer.name = "OpenCV";
    peer.package = "libopencv-imgcodecs-dev";
    peer.loadWork = [](int) { return work(Work::Same); };
    peer.load = [](const std::string& file, int width, int height) {
        const cv::Mat picture = cv::imread(file, cv::IMREAD_UNCHANGED);
        return picture.cols == width && picture.rows == height;
    };
    peer.saveWork = [](int depth) { return depth >= 24 ? work(Work::Same) : nullptr; };
    peer.saverFor = [](const Picture& picture) -> std::unique_ptr<Saver> {
        if (picture.depth < 24) return nullptr;
        cv::Mat loaded = cv::imread(picture.file, cv::IMREAD_UNCHANGED);
        if (loaded.empty()) return nullptr;
        return std::make_unique<OpenCvSaver>(std::move(loaded));
    };
    peers.push_back(std::move(peer));
}

}  // namespace bench
