#include "messages.h"

#include <iostream>

#include <vellumar/bmp.h>

namespace vellumar {

bool warningsEnabled = true;

namespace detail {

void report(Severity severity, const std::vector<std::string>& lines) {
    if (!warningsEnabled) return;
    const bool isError = severity == Severity::Error;
    const char* prefix = isError ? "Vellumar Error: " : "Vellumar Warning: ";
    // The continuation indents are fixed at 15 and 17 spaces, one short of the
    // prefixes they sit under; messages are matched byte for byte.
    const std::string indent(isError ? 15 : 17, ' ');
    bool first = true;
    for (const std::string& line : lines) {
        std::cout << (first ? prefix : indent.c_str()) << line << std::endl;
        first = false;
    }
}

}  // namespace detail
}  // namespace vellumar
