// The library's first message, caught to become part of a program's one line
// of failure.
#pragma once

#include <functional>
#include <string>

#include <vellumar/bmp.h>

namespace quorvel::pictures {

// While it lives, the library prints nothing: its first message is kept, its
// lines joined and without the closing stop.
class LibraryMessage {
public:
    LibraryMessage();
    ~LibraryMessage();
    LibraryMessage(const LibraryMessage&) = delete;
    LibraryMessage& operator=(const LibraryMessage&) = delete;

    const std::string& text() const { return first; }

private:
    std::string first;
    std::function<void(const vellumar::Message&)> previousHandler;
};

}  // namespace quorvel::pictures
