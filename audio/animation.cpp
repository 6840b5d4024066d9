/*
 * Turns a run of pictures into an oscilloscope sound, written to a file or played live. A producer
 * (produce, through pushFiles or pushStream) pushes PictureJobs, orderJob thresholds and orders
 * each one on the pipeline's workers, and the consuming step turns each ShownPicture into repeated
 * frames through PictureSequence and ShowingTimes. writeAnimation hands those frames to a
 * FileSink, while playAnimation encodes them into a bounded FrameQueue that a player thread drains
 * into the sound card. Each stage checks interrupted(), and a push, take or queue push that
 * returns false ends the run early.
 */
#include "animation.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <variant>
#include <vector>

#include <vellumar/bmp.h>
#include "cells.h"
#include "frame/picture_drawing.h"
#include "motion/bmp_stream.h"
#include "motion/frame_queue.h"
#include "motion/ordered_pipeline.h"
#include "motion/picture_sequence.h"
#include "picture_clock.h"
#include "picture_input.h"
#include "reporting.h"
#include "same_file.h"
#include "signals.h"
#include "sound_file.h"
#ifdef QUORVEL_HAVE_ALSA
#include "sound_card.h"
#endif

namespace quorvel::audio {

namespace {

// Pictures of at most 256 x 256 have no more dots than this.
constexpr std::size_t mostDots = 1 << 20;
// A file of a stream declaring more is taken for a broken stream.
constexpr std::uint64_t largestStreamFile = std::uint64_t{1} << 28;
// How often a blocked read of the stream looks whether to stop.
constexpr int pollMilliseconds = 100;
// Frames made ahead of the sound card: at 60 a second, half a second, which
// rides over a busy moment of a shared processor.
constexpr std::size_t framesAhead = 30;

// Added to the failures of a stream, after the line saying what went wrong.
const char* const streamAdvice =
    "write the stream as BMP files one after another, as ffmpeg's -f image2pipe -c:v bmp - does";

// One picture to be ordered: label names it in messages, and seconds is the time it is shown, as
// pushFiles or pushStream set it.
struct PictureJob {
    std::string label;
    double seconds = 0;
    // A picture file read by the worker, a BMP file read already, or a frame of an animation.
    std::variant<std::string, vellumar::BMP, pictures::Cells> source;
};

struct ShownPicture {
    OrderedPicture ordered;
    double seconds = 0;  // how long it is shown
};

using Pipeline = OrderedPipeline<PictureJob, ShownPicture>;

// The work step for one job: whatever its source, it becomes a thresholded BMP and is then
// ordered, with at most mostDots dots and interrupted() as the ordering's stop; seconds passes
// through unchanged.
ShownPicture orderJob(PictureJob&& job, const Options& options) {
    const Thresholding thresholding{options.threshold, options.negate};
    vellumar::BMP picture;
    if (const auto* file = std::get_if<std::string>(&job.source)) {
        picture = readPictureFile(*file, thresholding);
    } else if (const auto* read = std::get_if<vellumar::BMP>(&job.source)) {
        picture = thresholdBmp(*read, thresholding);
    } else {
        // The cells are moved out, as the job is taken by rvalue and not used afterwards.
        picture = thresholdCells(std::move(std::get<pictures::Cells>(job.source)), thresholding);
    }
    return {orderPicture(picture, options.choice, options.thin, mostDots, interrupted), job.seconds};
}

// Every picture of the files in turn; over and over when `again`.
void pushFiles(const Options& options, const Pipeline::Push& push, bool again) {
    const Thresholding thresholding{options.threshold, options.negate};
    // Without --fps, each is 0 and a file's frames keep their own delays; at --fps 25 every
    // picture gets 0.04 seconds.
    const double each = options.fps ? 1 / *options.fps : 0;
    do {
        for (const std::string& name : options.inputs) {
            // A BMP file is loaded here, in the producer, so the worker only thresholds it.
            if (isBmpFile(name)) {
                if (!push({name, each, loadBmpFile(name)})) return;
                continue;
            }
            // A one-page picture goes by its name, and the worker reads the file itself.
            if (pagesOf(name).pages == 1) {
                if (!push({name, each, name})) return;
                continue;
            }
            // A file of many pages is decoded here frame by frame; its frames are numbered from 1
            // in their labels, and --fps overrides each frame's own delay.
            int frame = 0;
            bool goOn = true;
            forEachPicture(name, thresholding, [&](pictures::Cells&& cells, double delay) {
                goOn = push({name + ", frame " + std::to_string(++frame), options.fps ? each : delay, std::move(cells)});
                return goOn;
            });
            // A push refused inside the callback ends the whole run, not just this file.
            if (!goOn) return;
        }
    } while (again && !interrupted());
}

// Waits until the descriptor can be read or the run stops; false to stop.
bool waitToRead(int descriptor) {
    for (;;) {
        if (interrupted()) return false;
        pollfd waiting{descriptor, POLLIN, 0};
        // The timeout bounds how long a stop can go unseen; a timeout or an EINTR goes round
        // again.
        const int ready = poll(&waiting, 1, pollMilliseconds);
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the read says what is wrong
    }
}

// Owns one descriptor and closes it at the end; copying is deleted, so it is never closed twice.
// Descriptor 0 (standard input) and negative ones (a failed open) are never closed.
class Descriptor {
public:
    explicit Descriptor(int opened) : descriptor(opened) {}
    ~Descriptor() {
        if (descriptor > 0) close(descriptor);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return descriptor; }

private:
    int descriptor;
};

// The BMP files of the stream, each split off by the size in its header and
// read through Vellumar.
void pushStream(const Options& options, const Pipeline::Push& push) {
    const bool standardInput = *options.frames == "-";
    const std::string source = standardInput ? std::string("standard input") : *options.frames;
    // O_CLOEXEC keeps the descriptor out of child processes; a failed open gives -1 and sets
    // errno, which the check below reports.
    const Descriptor input(standardInput ? 0 : open(options.frames->c_str(), O_RDONLY | O_CLOEXEC));
    if (input.get() < 0) {
        throw PictureFailure{"cannot read " + source + ": " + std::strerror(errno) +
                             "; check its name and that it can be read"};
    }
    // A stream has no timing of its own, so options.fps must hold a value here; each picture is
    // shown for 1 / fps seconds.
    const double each = 1 / *options.fps;
    BmpStreamSplitter splitter(largestStreamFile);
    // Reads of up to 64 KiB; one read can end inside a file or hold several files.
    std::vector<std::uint8_t> buffer(1 << 16);
    std::int64_t count = 0;
    // Names the picture being read, one past those already pushed, for errors raised before it is
    // counted.
    const auto label = [&] { return "picture " + std::to_string(count + 1) + " of " + source; };
    for (;;) {
        // A stop during the wait returns without an error, like a normal end.
        if (!waitToRead(input.get())) return;
        const ssize_t got = read(input.get(), buffer.data(), buffer.size());
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw PictureFailure{"cannot read " + source + ": " + std::strerror(errno)};
        if (got == 0) break;
        splitter.add({buffer.data(), static_cast<std::size_t>(got)});
        // Drains every whole file the splitter holds, so that none waits for the next read.
        while (std::optional<std::vector<std::uint8_t>> file = splitter.next()) {
            vellumar::BMP picture = loadBmpBytes(*file, label(), streamAdvice);
            ++count;
            if (!push({"picture " + std::to_string(count) + " of " + source, each, std::move(picture)})) return;
        }
        // Checked after the drain, so the pictures before a broken header are still shown.
        if (!splitter.broken().empty()) {
            throw PictureFailure{label() + " is broken: " + splitter.broken() + "; " + streamAdvice};
        }
    }
    // At the end of input, bytes still held mean the last file was cut short; its declared size is
    // given only when enough of the header arrived to hold one.
    if (splitter.leftOver() > 0) {
        const std::optional<std::uint64_t> declared = splitter.declaredSize();
        throw PictureFailure{label() + " is cut short: " +
                             (declared ? "its header declares " + std::to_string(*declared) + " bytes and " : "") +
                             "the stream ended after " + std::to_string(splitter.leftOver()) + "; " + streamAdvice};
    }
    // A stream that ends with no picture at all is an error, not an empty animation.
    if (count == 0) throw PictureFailure{source + " held no picture; " + streamAdvice};
}

void produce(const Options& options, const Pipeline::Push& push) {
    // A --frames stream takes precedence over files; files are repeated only when playing.
    if (options.frames) {
        pushStream(options, push);
    } else {
        pushFiles(options, push, options.play);
    }
}

// The comment that tells quorvel-scope when each picture starts: the steady
// rate, or each picture's own time.
std::string timingCommentFor(const AnimationPace& pace, std::size_t samplesPerFrame) {
    // With neither a steady rate nor per-picture times, no comment is made.
    if (pace.steadyRate <= 0 && pace.shownMilliseconds.empty()) return {};
    return sound::timingComment({.picturesPerSecond = pace.steadyRate,
                                 .shownMilliseconds = pace.shownMilliseconds,
                                 .samplesPerFrame = samplesPerFrame});
}

// Where the frames go: into the sound file.
class FileSink {
public:
    // The writer receives the timing comment when it is made, before any samples.
    FileSink(const Options& options, const AnimationPace& pace, std::size_t samplesPerFrame)
        : writer(options.output, options.container, options.rate, options.format,
                 timingCommentFor(pace, samplesPerFrame)) {}

    // Interleaves the frame once and writes it count times. Before each copy it checks for a stop
    // and for the data limit, sets stopped or tooLong for the caller, and returns false on either
    // of these or on a failed write.
    bool take(const RepeatedFrame& frame, SampleFormat format) {
        const std::vector<double> samples = interleaved(frame.samples);
        // Bytes in one copy: 800 stereo samples in a 2-byte format are 1600 values, or 3200 bytes.
        const std::uint64_t bytes = samples.size() * bytesPerSample(format);
        for (std::int64_t i = 0; i < frame.count; ++i) {
            if (interrupted()) {
                stopped = true;
                return false;
            }
            // Tested before the write, so the data never passes soundDataLimit.
            if (writer.dataBytes() + bytes > sound::soundDataLimit) {
                tooLong = true;
                return false;
            }
            if (!writer.write(samples)) return false;
        }
        return true;
    }

    sound::SoundWriter writer;
    bool stopped = false;
    bool tooLong = false;
};

// budget is the number of samples in one frame; it sizes the timing comment and the report.
int writeAnimation(const Options& options, const AnimationPace& pace, Pipeline& pipeline, PictureSequence& sequence,
                   std::size_t budget) {
    FileSink sink(options, pace, budget);
    ShowingTimes times(pace.steadyRate);
    // A file that can't be opened fails before any picture is read or ordered.
    if (!sink.writer.ready()) {
        return failToWrite(options.output, sink.writer.failure().failure, sink.writer.failure().error);
    }
    // The three steps: produce pushes jobs, orderJob works on them, and the last step turns each
    // shown picture into frames up to its end time; a false from it stops the run.
    const bool completed = pipeline.run([&](const Pipeline::Push& push) { produce(options, push); },
                                        [&](PictureJob&& job) { return orderJob(std::move(job), options); },
                                        [&](ShownPicture&& shown) {
                                            // times.until turns the picture's seconds into the
                                            // time it ends, and sequence.show fills the span up to
                                            // then with repeated frames.
                                            const double until = times.until(shown.seconds);
                                            for (const RepeatedFrame& frame : sequence.show(shown.ordered, until)) {
                                                if (!sink.take(frame, options.format)) return false;
                                            }
                                            return !interrupted();
                                        });
    // Checked first, so reaching the size limit is reported as such and not as a stop.
    if (sink.tooLong) return failAnimationTooLong(options);
    if (!completed || interrupted()) return failInterrupted(options.output, interruptingSignal());
    // The file is completed only once every frame is in; the reports come after.
    if (!sink.writer.finish()) {
        return failToWrite(options.output, sink.writer.failure().failure, sink.writer.failure().error);
    }
    reportAnimation(options, pace.steadyRate, sequence.figures(), budget);
    reportAnimationWritten(options, sequence.figures());
    return 0;
}

#ifdef QUORVEL_HAVE_ALSA
// Runs the pipeline on this thread and the sound card on a player thread, joined by a queue of at
// most framesAhead encoded frames. The player's results (failure, repeated, played) are read only
// after the join.
int playAnimation(const Options& options, double steadyRate, Pipeline& pipeline, PictureSequence& sequence) {
    using Bytes = std::vector<std::uint8_t>;
    FrameQueue<Bytes> queue(framesAhead);
    // "default" names ALSA's default device.
    const std::string device = options.device.value_or("default");
    std::string failure;
    std::int64_t repeated = 0;
    bool played = false;
    // A signal also makes a write blocked on a stalled device let go.
    setStopAction(abortPlaying);
    setStopDeadline(stoppedLine, 0);
    std::thread player([&] {
        // A few frames made before the card starts, so that it is not left
        // waiting at once.
        queue.waitFull();
        // If the queue is closed before any frame arrives, first is empty and nothing plays.
        std::optional<Bytes> first = queue.waitPop();
        if (first) {
            played = true;
            failure = playFrames(
                device, std::move(*first), options.rate, options.format, [&device] { reportPlaying(device); },
                [&queue] {
                    // The card's next frame: one from the queue if it is ready, the end once the
                    // queue is finished and empty, and otherwise notYet.
                    if (std::optional<Bytes> next = queue.tryPop()) return NextFrame{NextFrame::Kind::frame, std::move(*next)};
                    return NextFrame{queue.finishedAndEmpty() ? NextFrame::Kind::end : NextFrame::Kind::notYet, {}};
                },
                interrupted, repeated);
        }
        // The queue is closed when playing ends, whether it ended normally, by a stop or by a
        // failure.
        queue.close();
    });
    ShowingTimes times(steadyRate);
    std::optional<PictureFailure> pictureFailure;
    try {
        pipeline.run([&](const Pipeline::Push& push) { produce(options, push); },
                     [&](PictureJob&& job) { return orderJob(std::move(job), options); },
                     [&](ShownPicture&& shown) {
                         const double until = times.until(shown.seconds);
                         for (const RepeatedFrame& frame : sequence.show(shown.ordered, until)) {
                             // Encoded once and pushed count times, one queue entry for each
                             // repetition of the frame.
                             const Bytes bytes = encodeFrame(frame.samples, options.format);
                             for (std::int64_t i = 0; i < frame.count; ++i) {
                                 if (!queue.push(bytes)) return false;
                             }
                         }
                         return !interrupted();
                     });
    } catch (const PictureFailure& picture) {
        pictureFailure = picture;
        // The queue is closed as well, since the player may be waiting on it.
        queue.close();
    }
    // finish marks the last frame as pushed, after which the player's feeder reports the end.
    queue.finish();
    // After the join, failure, played and repeated are no longer written by the player.
    player.join();
    clearStopDeadline();
    // A picture failure is reported before a playing failure.
    if (pictureFailure) return failPicture(pictureFailure->line);
    if (!failure.empty()) return failToPlay(failure);
    if (played) reportPlayedAnimation(sequence.figures(), repeated, interrupted());
    return 0;
}
#endif

}  // namespace

// Precedence: --fps gives a steady pace, --frames a pace of zero, and after that a single non-BMP
// file decides by its pages.
std::optional<AnimationPace> asksForAnimation(const Options& options) {
    if (options.fps) return AnimationPace{*options.fps, {}};
    if (options.frames) return AnimationPace{};
    // Several files without --fps, or a BMP file, are still pictures.
    if (options.inputs.size() != 1 || isBmpFile(options.inputs.front())) return std::nullopt;
    FilePages pages = pagesOf(options.inputs.front());
    if (pages.pages <= 1 || !pages.timed) return std::nullopt;
    // Steady frames of 0.1 seconds give 10 pictures a second.
    if (pages.steadySeconds > 0) return AnimationPace{1 / pages.steadySeconds, {}};
    // Frames of differing times keep each time in milliseconds, with a rate of 0.
    return AnimationPace{0, std::move(pages.shownMilliseconds)};
}

int runAnimation(const Options& options, const AnimationPace& pace) {
#ifndef QUORVEL_HAVE_ALSA
    // Playing needs ALSA.
    if (options.play) return failWithoutPlay();
#endif
    const std::size_t budget = samplesPerFrame(options.rate, options.refresh);
    // The refresh actually drawn after rounding the samples: at 48000 with a refresh of 70, 686
    // samples give about 69.97 frames a second.
    const double refreshRate = options.rate / static_cast<double>(budget);
    // The 1e-9 margin lets an --fps equal to that refresh pass despite rounding.
    if (options.fps && *options.fps > refreshRate * (1 + 1e-9)) return failFpsAboveRefresh(*options.fps, refreshRate);
    for (const std::string& input : options.inputs) {
        // Only a file being written can overwrite an input.
        if (!options.play && quorvel::sameFile(input, options.output)) return failOutputIsInput(options.output);
    }
    // --hold caps the drawing speed at 1 / hold, and it is never above highestDrawingSpeed.
    const double highestSpeed = options.hold ? std::min(highestDrawingSpeed, 1.0 / *options.hold) : highestDrawingSpeed;
    PictureSequence sequence(budget, options.rate, options.mapping, highestSpeed);
    // hardware_concurrency may return 0 when the count is unknown, hence at least one worker.
    const std::size_t workers = std::max(1u, std::thread::hardware_concurrency());
    Pipeline pipeline(workers, 4 * workers);
    try {
#ifdef QUORVEL_HAVE_ALSA
        if (options.play) return playAnimation(options, pace.steadyRate, pipeline, sequence);
#endif
        return writeAnimation(options, pace, pipeline, sequence, budget);
    } catch (const PictureFailure& failure) {
        return failPicture(failure.line);
    } catch (const std::bad_alloc&) {
        return failPicture("not enough memory for the pictures");
    }
}

}  // namespace quorvel::audio
