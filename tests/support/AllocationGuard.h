#pragma once

#include <cstddef>

namespace corvane::test
{
/** Counts heap allocations made on this thread while an instance lives. The test binary's
    global operator new is replaced (AllocationGuard.cpp) to do the counting. */
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    std::size_t count() const;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;
};
} // namespace corvane::test
