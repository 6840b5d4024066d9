// quorvel-scope's views written as BMP files, each into a new file beside its
// name, which it takes once complete: a failed write leaves an earlier view
// as it was.
#pragma once

#include <vellumar/bmp.h>

namespace quorvel::scope {

// 0 when written; otherwise 1, after a line on standard error saying why.
int saveView(const vellumar::BMP& view, const char* viewName);

}  // namespace quorvel::scope
