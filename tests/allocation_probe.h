// Watches the program's allocations through operator new, over-aligned ones
// included, so that a test can see the largest single request made while it
// ran, or make large requests fail as they would on a machine short of memory.
#pragma once

#include <cstddef>

namespace quorvel::testing {

std::size_t largestAllocation();
void resetLargestAllocation();

// While alive, every request above `bytes` throws std::bad_alloc.
class AllocationLimit {
public:
    explicit AllocationLimit(std::size_t bytes);
    ~AllocationLimit();
    AllocationLimit(const AllocationLimit&) = delete;
    AllocationLimit& operator=(const AllocationLimit&) = delete;
};

}  // namespace quorvel::testing
