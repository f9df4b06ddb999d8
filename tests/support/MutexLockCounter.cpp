#include "MutexLockCounter.h"

#include <pthread.h>

namespace
{
__attribute__ ((tls_model ("initial-exec"))) thread_local int armedDepth = 0;
__attribute__ ((tls_model ("initial-exec"))) thread_local std::size_t locks = 0;
} // namespace

// The executable's definition comes first in the process's symbol lookup, so the calls of every
// library (the standard library's, the loaded plug-in's) land here. glibc exports the real
// function under its internal name too, as a versioned symbol only.
#if CORVANE_MUTEX_LOCK_COUNTER
extern "C"
{
    int systemMutexLock (pthread_mutex_t*);
    __asm__(".symver systemMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");

    int pthread_mutex_lock (pthread_mutex_t* mutex)
    {
        if (armedDepth > 0)
            ++locks;

        return systemMutexLock (mutex);
    }
}
#endif

namespace corvane::test
{
MutexLockCounter::MutexLockCounter()
{
    if (armedDepth++ == 0)
        locks = 0;
}

MutexLockCounter::~MutexLockCounter()
{
    --armedDepth;
}

std::size_t MutexLockCounter::count() const
{
    return locks;
}
} // namespace corvane::test
