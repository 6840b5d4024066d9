/*
 * Writes a view through an OutputFile. The BMP is saved under the destination's own name and kept
 * only once the save has succeeded. Any failure in opening, saving or keeping becomes one line on
 * standard error and status 1.
 */
#include "view_file.h"

#include <cerrno>
#include <iostream>
#include <system_error>

#include "output_file.h"

namespace quorvel::scope {

int saveView(const vellumar::BMP& view, const char* viewName) {
    quorvel::OutputFile destination(viewName);
    std::error_code error = destination.error();
    if (destination.ready()) {
        // errno is cleared first. A failed save that leaves errno at 0 is then reported as an I/O
        // error rather than as no error.
        errno = 0;
        if (!view.save(destination.name().c_str())) {
            error = {errno, std::generic_category()};
            if (!error) error = std::make_error_code(std::errc::io_error);
        } else if (!destination.keep()) {
            error = destination.error();
        }
    }
    if (error) {
        std::cerr << "quorvel-scope: cannot write the view " << viewName << ": " << quorvel::systemReason(error)
                  << "; " << quorvel::writeAdvice(error) << "\n";
        return 1;
    }
    return 0;
}

}  // namespace quorvel::scope
