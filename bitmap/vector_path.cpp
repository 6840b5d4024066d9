#include "vector_path.h"

namespace vellumar::detail {

VectorPath availableVectorPath() {
#if VELLUMAR_X86_VECTORS
    // The check includes the operating system's support for the wider registers.
    static const VectorPath path = __builtin_cpu_supports("avx2")    ? VectorPath::Avx2
                                   : __builtin_cpu_supports("ssse3") ? VectorPath::Ssse3
                                                                     : VectorPath::Plain;
    return path;
#else
    return VectorPath::Plain;
#endif
}

}  // namespace vellumar::detail
