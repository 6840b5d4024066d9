// Numbers as the programs write them in their lines. The standard library only.
#pragma once

#include <iomanip>
#include <sstream>
#include <string>

namespace quorvel {

// With the given decimals: 60.00, 0.040.
inline std::string fixed(double value, int decimals) {
    std::ostringstream text;
    text << std::fixed << std::setprecision(decimals) << value;
    return text.str();
}

// With as few digits as the number needs: 60, 59.94.
inline std::string plain(double value) {
    std::ostringstream text;
    text << value;
    return text.str();
}

}  // namespace quorvel
