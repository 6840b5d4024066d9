#include "messages.h"

#include <iostream>
#include <string_view>

namespace vellumar {

bool warningsEnabled = true;
std::function<void(const Message&)> messageHandler;

namespace {

// What stands before line number `line` of a message. The continuation
// indents are fixed at 15 and 17 spaces, one short of the prefixes they sit
// under; messages are matched byte for byte.
std::string_view lead(Severity severity, std::size_t line) {
    const bool isError = severity == Severity::Error;
    if (line == 0) return isError ? "Vellumar Error: " : "Vellumar Warning: ";
    constexpr std::string_view spaces = "                 ";
    return spaces.substr(0, isError ? 15 : 17);
}

}  // namespace

std::string Message::text() const {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        text += lead(severity, i);
        text += lines[i];
        text += '\n';
    }
    return text;
}

namespace detail {

void report(MessageCode code, const std::vector<std::string>& lines) {
    if (!warningsEnabled) return;
    const Severity severity = severityOf(code);
    if (messageHandler) {
        messageHandler(Message{severity, lines, code});
        return;
    }
    for (std::size_t i = 0; i < lines.size(); ++i) std::cout << lead(severity, i) << lines[i] << std::endl;
}

}  // namespace detail
}  // namespace vellumar
