/*
 * Replaces the global allocation functions so that heap use on one thread can be counted while an
 * AllocationGuard lives. Each thread has its own nesting depth and two counters. Operator new and
 * delete count through allocate, allocateAligned and release. Outside sanitizer builds, the C
 * allocation functions are replaced as well; they count and then forward to glibc's own functions.
 * Only one layer counts a given call: operator new counts only when malloc is not replaced,
 * because otherwise its std::malloc call would count it a second time.
 */
#include "AllocationGuard.h"

#include <cstdlib>
#include <new>

// gcc announces its sanitizers with __SANITIZE_*__ macros, clang through __has_feature.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_SANITIZER_OWNS_MALLOC 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_SANITIZER_OWNS_MALLOC 1
#endif
#endif

#ifndef CORVANE_SANITIZER_OWNS_MALLOC
#define CORVANE_SANITIZER_OWNS_MALLOC 0
#endif

namespace
{
// The initial-exec model gives these variables a fixed place in the thread's static TLS block, so
// the hooks can reach them without any lazy TLS setup.
__attribute__ ((tls_model ("initial-exec"))) thread_local int armedDepth = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t allocations = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t releases = 0;

#if CORVANE_SANITIZER_OWNS_MALLOC
constexpr bool newCounts = true; // malloc is not interposed: count here
#else
constexpr bool newCounts = false; // the interposed malloc counts
#endif

void* allocate (std::size_t size)
{
    if (newCounts && armedDepth > 0)
        ++allocations;

    // A zero-byte request still gets a distinct non-null pointer, as operator new must return.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;

    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (newCounts && armedDepth > 0)
        ++allocations;

    const auto a = static_cast<std::size_t> (alignment);
    // aligned_alloc needs a size that is a multiple of the alignment. For example, 100 bytes at
    // alignment 64 round up to 128, and a size of 0 becomes one full alignment unit.
    const std::size_t rounded = (size + a - 1) / a * a;

    if (void* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
        return p;

    throw std::bad_alloc();
}

void release (void* p) noexcept
{
    // Freeing null is not counted, the same as in the free replacement below.
    if (newCounts && armedDepth > 0 && p != nullptr)
        ++releases;

    std::free (p);
}
} // namespace

// The framework allocates audio buffers with malloc, not new: count those too. Sanitizer
// builds keep their own malloc, so there only operator new is counted.
#if ! CORVANE_SANITIZER_OWNS_MALLOC
extern "C"
{
    // These are glibc's own entry points. The replacements forward to them, so they never call
    // themselves.
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        if (armedDepth > 0)
            ++allocations;
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        if (armedDepth > 0)
            ++allocations;
        return __libc_calloc (n, size);
    }

    void* realloc (void* p, std::size_t size)
    {
        // Each call counts as one allocation, whatever its pointer or size.
        if (armedDepth > 0)
            ++allocations;
        return __libc_realloc (p, size);
    }

    void* aligned_alloc (std::size_t alignment, std::size_t size)
    {
        if (armedDepth > 0)
            ++allocations;
        return __libc_memalign (alignment, size);
    }

    int posix_memalign (void** out, std::size_t alignment, std::size_t size)
    {
        if (armedDepth > 0)
            ++allocations;
        *out = __libc_memalign (alignment, size);
        return *out != nullptr ? 0 : 12;
    }

    void free (void* p)
    {
        if (armedDepth > 0 && p != nullptr)
            ++releases;
        __libc_free (p);
    }
}
#endif

void* operator new (std::size_t size)
{
    return allocate (size);
}
void* operator new[] (std::size_t size) { return allocate (size); }
// The nothrow forms turn a bad_alloc from allocate into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
// Every delete form frees with std::free and ignores the size and alignment arguments. This also
// suits memory from aligned_alloc.
void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace corvane::test
{
AllocationGuard::AllocationGuard()
{
    // Only the outermost guard resets the counters, so nested guards on one thread share one
    // count.
    if (armedDepth++ == 0)
    {
        allocations = 0;
        releases = 0;
    }
}

AllocationGuard::~AllocationGuard()
{
    // The counters keep their values after the guard disarms; only the next outermost guard clears
    // them.
    --armedDepth;
}

std::size_t AllocationGuard::count() const
{
    return allocations;
}

std::size_t AllocationGuard::frees() const
{
    return releases;
}
} // namespace corvane::test
