// The one place that prints library messages.
#pragma once

#include <string>
#include <vector>

namespace vellumar::detail {

enum class Severity { Error, Warning };

// Prints the first line after "Vellumar Error: " or "Vellumar Warning: " and
// each further line indented by 15 or 17 spaces, every line ended by a
// newline and a flush; prints nothing while warningsEnabled is off.
void report(Severity severity, const std::vector<std::string>& lines);

}  // namespace vellumar::detail
