#include "messages.h"

#include <iostream>

#include "bmp.h"

namespace vellumar {

bool warningsEnabled = true;

namespace detail {

void report(Severity severity, std::initializer_list<std::string> lines) {
    if (!warningsEnabled) return;
    const char* prefix = severity == Severity::Error ? "Vellumar Error: " : "Vellumar Warning: ";
    const std::string indent(std::char_traits<char>::length(prefix), ' ');
    bool first = true;
    for (const std::string& line : lines) {
        std::cout << (first ? prefix : indent.c_str()) << line << std::endl;
        first = false;
    }
}

}  // namespace detail
}  // namespace vellumar
