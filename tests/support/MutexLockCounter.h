#pragma once

#include <cstddef>

// The sanitizers intercept pthread_mutex_lock themselves, so there the counter stays out of their way.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define CORVANE_MUTEX_LOCK_COUNTER 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define CORVANE_MUTEX_LOCK_COUNTER 0
#endif
#endif

#ifndef CORVANE_MUTEX_LOCK_COUNTER
#define CORVANE_MUTEX_LOCK_COUNTER 1
#endif

namespace corvane::test
{
/** Counts pthread_mutex_lock calls made on this thread while an instance lives, by any library in
    the process: the test binary defines pthread_mutex_lock, which counts and then calls the
    system's (MutexLockCounter.cpp). */
class MutexLockCounter
{
public:
    static constexpr bool available = CORVANE_MUTEX_LOCK_COUNTER != 0;

    MutexLockCounter();
    ~MutexLockCounter();

    std::size_t count() const;

    MutexLockCounter (const MutexLockCounter&) = delete;
    MutexLockCounter& operator= (const MutexLockCounter&) = delete;
};
} // namespace corvane::test
