// quorvel-scope --frames: one view for each picture of an animation's sound,
// as numbered BMP files in a folder, which a video tool turns into a video of
// what the scope shows.
#pragma once

#include <optional>
#include <string>

#include "input.h"

namespace quorvel::scope {

struct FramesRequest {
    std::string folder;
    bool beam = false;
    std::optional<double> fps;       // the pictures' rate, when the file does not carry it
    std::optional<double> exposure;  // seconds of each picture the view takes in; all of it without
};

// Writes the views and says what was written; the exit status.
int showFrames(Input& input, const char* soundName, const FramesRequest& request);

}  // namespace quorvel::scope
