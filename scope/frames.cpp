/*
 * Draws one scope view for each picture of an animation's sound, saves the views as numbered BMP
 * files in a folder, and prints how to make a video of them. The picture timing comes from --fps
 * or from the timing comment the sound carries, and PictureWindows turns it into each picture's
 * first sample. The sound is streamed a block at a time. A buffer holds the pairs from `first` on;
 * it is read ahead to filterReach pairs past the current picture and trimmed behind it, so it
 * stays near one picture's length plus a block.
 */
#include "frames.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iomanip>
#include <iostream>
#include <locale>
#include <sstream>
#include <system_error>
#include <vector>

#include "beam.h"
#include "number_text.h"
#include "output_file.h"
#include "picture_windows.h"
#include "view_file.h"
#ifdef QUORVEL_HAVE_SNDFILE
#include "sound_file.h"
#include "sound_reader.h"
#endif

namespace quorvel::scope {

namespace {

// The filter reaches this many samples either side of the one it shapes.
constexpr std::size_t filterReach = 32;
// Pairs read at a time.
constexpr std::size_t blockPairs = 1 << 15;

// The view's file name within the folder.
std::string viewFile(std::int64_t number) {
    // Six digits with leading zeros: view 7 gives 000007.bmp, matching the %06d pattern of the
    // printed ffmpeg command. Numbers past 999999 take more digits.
    char name[32];
    std::snprintf(name, sizeof name, "%06lld.bmp", static_cast<long long>(number));
    return name;
}

std::string viewName(const std::string& folder, std::int64_t number) {
    return (std::filesystem::path(folder) / viewFile(number)).string();
}

// Beside views shown for times of their own, the list that ffmpeg's concat
// demuxer makes a video of: each view with its seconds, and the last view
// named once more, as the demuxer takes the last duration only from a file
// that follows it. Each view is read with the refresh frame as its time base,
// which every view's time is a whole number of, where the default of 1/25
// second would move each view's start to the nearest 25th; an option in the
// list needs the demuxer's -safe 0.
constexpr const char* videoListName = "views.txt";

// For seconds {0.5, 0.25} at rate 48000 with 800-sample frames, the list gives 000001.bmp with
// framerate 48000/800 and duration 0.5, then 000002.bmp with duration 0.25, then 000002.bmp again
// with no duration.
std::string videoList(const std::vector<double>& seconds, int rate, std::size_t samplesPerFrame) {
    std::ostringstream list;
    // The classic locale keeps the decimal point a dot whatever the user's locale is.
    list.imbue(std::locale::classic());
    list << "ffconcat version 1.0\n";
    const auto name = [&](std::size_t view) {
        list << "file '" << viewFile(static_cast<std::int64_t>(view) + 1) << "'\n"
             << "option framerate " << rate << "/" << samplesPerFrame << "\n";
    };
    for (std::size_t view = 0; view < seconds.size(); ++view) {
        name(view);
        list << "duration " << std::setprecision(9) << seconds[view] << "\n";
    }
    if (!seconds.empty()) name(seconds.size() - 1);
    return list.str();
}

// Writes to standard error with the program's prefix and returns exit status 1, so callers can
// return its result directly.
int fail(const std::string& line) {
    std::cerr << "quorvel-scope: " << line << "\n";
    return 1;
}

}  // namespace

#ifdef QUORVEL_HAVE_SNDFILE
int showFrames(Input& input, const char* soundName, const FramesRequest& request) {
    const std::unique_ptr<sound::SoundStream> stream = input.soundStream();
    if (!stream->failure().empty()) {
        return fail(std::string("cannot read the sound file ") + soundName + ": " + stream->failure());
    }
    const std::optional<sound::AnimationTiming> carried = sound::parseTimingComment(stream->comment());
    // Past this check, !request.fps implies that carried holds a value, which the dereferences
    // below rely on.
    if (!request.fps && !carried) {
        return fail(std::string("--frames draws a view for each picture, and ") + soundName +
                    " does not say how many pictures a second it shows (quorvel-audio writes that into each "
                    "animation it makes, unless its pictures are too many to list one by one); give --fps F");
    }
    // Per-picture times are used only when --fps is absent and the file lists them; --fps always
    // means a fixed rate.
    const bool listed = !request.fps && !carried->shownMilliseconds.empty();
    const double fps = request.fps ? *request.fps : carried->picturesPerSecond;
    const std::size_t frame = carried ? carried->samplesPerFrame : 0;
    const PictureWindows windows = listed ? PictureWindows(stream->rate(), carried->shownMilliseconds, frame)
                                          : PictureWindows(stream->rate(), fps, frame);
    std::error_code error;
    // create_directory leaves an existing folder alone; is_directory then also turns away a plain
    // file of that name.
    std::filesystem::create_directory(request.folder, error);
    if (error || !std::filesystem::is_directory(request.folder, error)) {
        return fail("cannot make the folder " + request.folder + " for the views: " +
                    (error ? error.message() : std::string("a file of that name is there")) +
                    "; name a folder that can be made or written to");
    }

    // Pairs from `first` on, as many as have been read and not let go.
    std::vector<float> samples;
    std::uint64_t first = 0;
    bool ended = false;
    const auto pairsHeld = [&] { return samples.size() / 2; };
    // `until` is an absolute pair number. A read shorter than a whole block is taken as the
    // sound's end, and no read is tried after it.
    const auto readUpTo = [&](std::uint64_t until) {
        while (!ended && first + pairsHeld() < until) {
            if (stream->read(blockPairs, samples) < blockPairs) ended = true;
        }
    };
    std::vector<float> window;
    std::vector<double> viewSeconds;
    // When the number of pictures is unknown, the loop runs until a picture starts past the last
    // pair read.
    for (std::int64_t picture = 0; !windows.pictures() || picture < *windows.pictures(); ++picture) {
        const std::uint64_t start = windows.startOf(picture);
        const std::uint64_t end = windows.startOf(picture + 1);
        readUpTo(end + filterReach);
        if (!stream->failure().empty()) {
            return fail(std::string("cannot read the sound file ") + soundName + ": " + stream->failure());
        }
        const std::uint64_t held = first + pairsHeld();
        // A picture starting at or past the last held pair lies beyond the sound's end; the
        // picture before it may have been cut short at stop.
        if (start >= held) break;
        const std::uint64_t stop = std::min(end, held);
        // The pairs around the picture, the first and the last held beyond the file's ends.
        window.clear();
        // The window is filterReach pairs, then the picture's stop - start pairs, then filterReach
        // more. Positions outside the held pairs are clamped: for the first picture (start 0),
        // wanted starts at -32, so pair 0 repeats 32 times. filterReach equals halfWidth in
        // beam.cpp, so the filter's reach stays inside this window and does not wrap round it.
        for (std::size_t i = 0; i < filterReach + (stop - start) + filterReach; ++i) {
            const auto wanted = static_cast<std::int64_t>(start) - static_cast<std::int64_t>(filterReach) +
                                static_cast<std::int64_t>(i);
            const std::int64_t clamped =
                std::clamp<std::int64_t>(wanted, static_cast<std::int64_t>(first), static_cast<std::int64_t>(held) - 1);
            // clamped never falls below first, because the previous picture kept every pair from
            // its end - filterReach, which is this start - filterReach.
            const auto index = static_cast<std::size_t>(clamped - static_cast<std::int64_t>(first));
            window.push_back(samples[2 * index]);
            window.push_back(samples[2 * index + 1]);
        }
        // With --exposure only the picture's opening part is drawn. For example, 0.005 s at 48000
        // Hz gives 240 pairs. That count is capped at the picture's length and is at least 1.
        std::size_t exposed = static_cast<std::size_t>(stop - start);
        if (request.exposure) {
            exposed = std::min(exposed, std::max<std::size_t>(1, static_cast<std::size_t>(std::lround(
                                                                     *request.exposure * stream->rate()))));
        }
        Exposure screen(soundScreenSize);
        if (request.beam) {
            exposeSound(window, SampleWindow{filterReach, exposed}, screen);
        } else {
            exposeSamples(std::span<const float>(window).subspan(2 * filterReach, 2 * exposed), screen);
        }
        vellumar::BMP view;
        drawExposure(screen, view);
        if (const int status = saveView(view, viewName(request.folder, picture + 1).c_str()); status != 0) {
            return status;
        }
        // A view's time is its whole picture, not the exposed part, so the video keeps the sound's
        // timing.
        viewSeconds.push_back(static_cast<double>(stop - start) / stream->rate());
        // What the next picture's filter no longer reaches is let go.
        const std::uint64_t keepFrom = end >= filterReach ? end - filterReach : 0;
        if (keepFrom > first) {
            const auto drop = static_cast<std::size_t>(std::min<std::uint64_t>(keepFrom - first, pairsHeld()));
            samples.erase(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(2 * drop));
            first += drop;
        }
    }
    const auto views = static_cast<std::int64_t>(viewSeconds.size());
    // No views means the first picture already started past the held pairs: the sound had none.
    if (views == 0) return fail(std::string(soundName) + " holds no samples to draw");
    const std::string listName = (std::filesystem::path(request.folder) / videoListName).string();
    // Only per-picture times need the list; a fixed rate goes straight into the printed ffmpeg
    // command.
    if (listed) {
        const std::string list = videoList(viewSeconds, stream->rate(), frame);
        std::string reason;
        if (!replaceFile(listName, {reinterpret_cast<const std::uint8_t*>(list.data()), list.size()}, reason)) {
            return fail("cannot write " + listName + ", the list of the views' times: " + reason +
                        "; check that the folder can be written to");
        }
        std::cout << "pictures: " << carried->shownMilliseconds.size()
                  << ", each for its own time in whole frames of " << frame << " samples, as the file says";
    } else {
        std::cout << "pictures: " << plain(fps) << " a second"
                  << (carried ? ", each in whole frames of " + std::to_string(frame) + " samples, as the file says"
                              : std::string(", as --fps says"));
    }
    std::cout << "\n"
              << "views: " << views << ", " << viewName(request.folder, 1) << " to "
              << viewName(request.folder, views) << ", each "
              << (request.exposure ? fixed(*request.exposure, 3) + " seconds of its picture"
                                   : std::string("the whole time its picture is shown"))
              << "\n";
    if (listed) {
        std::cout << "Each view's time for a video: " << listName << "\n"
                  << "A video of them: ffmpeg -f concat -safe 0 -i " << listName
                  << " -vsync vfr -c:v libx264 -pix_fmt yuv420p scope.mp4" << std::endl;
    } else {
        std::cout << "A video of them: ffmpeg -framerate " << plain(fps) << " -i "
                  << (std::filesystem::path(request.folder) / "%06d.bmp").string()
                  << " -c:v libx264 -pix_fmt yuv420p scope.mp4" << std::endl;
    }
    return 0;
}
#else
// Without libsndfile, every request fails with a message saying how to build with it.
int showFrames(Input&, const char* soundName, const FramesRequest&) {
    return fail(std::string(soundName) +
                " is a sound file, and this quorvel-scope was built without libsndfile; install libsndfile1-dev and "
                "build again");
}
#endif

}  // namespace quorvel::scope
