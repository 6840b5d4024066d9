// The one place that reports library messages.
#pragma once

#include <string>
#include <vector>

#include <vellumar/bmp.h>

namespace vellumar::detail {

// Each code's severity, which never varies: the load warnings and those of the
// object's operations.
constexpr Severity severityOf(MessageCode code) {
    switch (code) {
        case MessageCode::TableUnderspecified:
        case MessageCode::ExtraDataSkipped:
        case MessageCode::PixelOutOfRange:
        case MessageCode::ResizeRefused:
        case MessageCode::DepthRefused:
        case MessageCode::NoColorTable:
        case MessageCode::NoSuchTableEntry:
            return Severity::Warning;
        default:
            return Severity::Error;
    }
}

// Hands the message to messageHandler when one is set, else prints it on
// standard output as Message::text() gives it, flushing after every line;
// nothing at all while warningsEnabled is off.
void report(MessageCode code, const std::vector<std::string>& lines);

// What messages call bytes in memory: the caller's name for them, else memoryName.
inline std::string memoryNameOr(const char* name) { return name != nullptr ? name : memoryName; }

}  // namespace vellumar::detail
