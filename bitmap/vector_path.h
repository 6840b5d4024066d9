// Wider instructions for the row codecs' inner loops. The library is built
// for the processor family's baseline; where GCC or Clang build for x86-64,
// a few loops also come in versions for SSSE3 or AVX2, and the processor
// found at run time picks one. Every version gives the same bytes as the
// plain loop, which is also what every other platform runs.
#pragma once

#if defined(__x86_64__) && (defined(__clang__) || (defined(__GNUC__) && __GNUC__ >= 12))
#define VELLUMAR_X86_VECTORS 1
// Builds one function for the named instruction set; the caller checks first
// that the processor has it.
#define VELLUMAR_TARGET(instructions) __attribute__((target(instructions)))
// Inlines a loop body into each version, which then compiles it for its own set.
#define VELLUMAR_INLINE_BODY [[gnu::always_inline]] inline
// Tells the compiler that a pointer's memory is reached through it alone, so
// that a loop over it can work on several elements at once.
#define VELLUMAR_RESTRICT __restrict
#else
#define VELLUMAR_X86_VECTORS 0
#define VELLUMAR_INLINE_BODY inline
#define VELLUMAR_RESTRICT
#endif

namespace vellumar::detail {

// The instruction sets a codec may use, each containing the one before.
enum class VectorPath { Plain, Ssse3, Avx2 };

// The widest path this processor runs, found once.
VectorPath availableVectorPath();

}  // namespace vellumar::detail
