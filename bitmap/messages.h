// The one place that reports library messages.
#pragma once

#include <string>
#include <vector>

#include <vellumar/bmp.h>

namespace vellumar::detail {

// Hands the message to messageHandler when one is set, else prints it on
// standard output as Message::text() gives it, flushing after every line;
// nothing at all while warningsEnabled is off.
void report(Severity severity, const std::vector<std::string>& lines);

// What messages call bytes in memory: the caller's name for them, else memoryName.
inline std::string memoryNameOr(const char* name) { return name != nullptr ? name : memoryName; }

}  // namespace vellumar::detail
