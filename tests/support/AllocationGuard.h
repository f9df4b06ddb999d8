#pragma once

#include <cstddef>

namespace corvane::test
{
/** Counts heap allocations and frees made on this thread while an instance lives. The test
    binary's global operator new and delete (and, outside sanitizer builds, malloc and free) are
    replaced (AllocationGuard.cpp) to do the counting. */
class AllocationGuard
{
public:
    AllocationGuard();
    ~AllocationGuard();

    std::size_t count() const;
    std::size_t frees() const;

    AllocationGuard (const AllocationGuard&) = delete;
    AllocationGuard& operator= (const AllocationGuard&) = delete;
};
} // namespace corvane::test
