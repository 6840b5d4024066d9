/*
 * Swaps the library's message handler for one that keeps only the first message with lines, and
 * puts the previous handler back on destruction.
 */
#include "library_message.h"

#include <utility>

namespace quorvel::pictures {

LibraryMessage::LibraryMessage() : previousHandler(std::move(vellumar::messageHandler)) {
    vellumar::messageHandler = [this](const vellumar::Message& message) {
        // Once a message is kept, later ones never replace it.
        if (!first.empty() || message.lines.empty()) return;
        for (const std::string& line : message.lines) first += (first.empty() ? "" : " ") + line;
        if (first.ends_with('.') || first.ends_with('!')) first.pop_back();
    };
}

LibraryMessage::~LibraryMessage() { vellumar::messageHandler = std::move(previousHandler); }

}  // namespace quorvel::pictures
