#include "RealtimeWatch.h"
#include "Sanitizers.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>

// The sanitizers bring their own malloc and intercept pthread_mutex_lock;
// the watch stays out of their way. The locks are reached through glibc's
// versioned name for the architecture (below); elsewhere the watch is off.
#if ! ORV_UNDER_SANITIZER && (defined(__x86_64__) || defined(__aarch64__))
#define ORV_REALTIME_WATCH 1
#else
#define ORV_REALTIME_WATCH 0
#endif

namespace
{
// Plain zero-initialised thread-locals with the initial-exec model: reading
// them never allocates, which matters inside malloc itself.
__attribute__((tls_model("initial-exec"))) thread_local int armedDepth = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::size_t heapCallsMade = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::size_t locksMade = 0;
// Who called each lock, kept without allocating: the first kRecordedLocks of
// the watched thread since its outermost watch began.
__attribute__((tls_model("initial-exec"))) thread_local const void* lockCallers[orv::test::ScopedRealtimeWatch::kRecordedLocks];
__attribute__((tls_model("initial-exec"))) thread_local std::size_t firstRecordedLock = 0;

inline void noteHeapCall()
{
    if (armedDepth > 0)
        ++heapCallsMade;
}
} // namespace

#if ORV_REALTIME_WATCH
// Every mutex lock of the process passes through here (JUCE's locks,
// std::mutex and those of plug-ins loaded into the process included). glibc's
// own lock is reached under its versioned name, which is not for linking by
// default: the version is the architecture's first glibc.
extern "C" int glibcMutexLock(pthread_mutex_t*);
#if defined(__x86_64__)
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
#else
__asm__(".symver glibcMutexLock, __pthread_mutex_lock@GLIBC_2.17");
#endif
extern "C" int pthread_mutex_lock(pthread_mutex_t* mutex)
{
    if (armedDepth > 0)
    {
        const std::size_t slot = locksMade - firstRecordedLock;
        if (slot < orv::test::ScopedRealtimeWatch::kRecordedLocks)
            lockCallers[slot] = __builtin_return_address(0);
        ++locksMade;
    }
    return glibcMutexLock(mutex);
}

// glibc's own entry points; defining malloc and friends in the executable
// routes every heap call of the process (operator new included) through here.
extern "C"
{
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t size)
{
    noteHeapCall();
    return __libc_malloc(size);
}

void* calloc(std::size_t count, std::size_t size)
{
    noteHeapCall();
    return __libc_calloc(count, size);
}

void* realloc(void* pointer, std::size_t size)
{
    noteHeapCall();
    return __libc_realloc(pointer, size);
}

void* memalign(std::size_t alignment, std::size_t size)
{
    noteHeapCall();
    return __libc_memalign(alignment, size);
}

void* aligned_alloc(std::size_t alignment, std::size_t size)
{
    noteHeapCall();
    return __libc_memalign(alignment, size);
}

int posix_memalign(void** result, std::size_t alignment, std::size_t size)
{
    noteHeapCall();
    void* pointer = __libc_memalign(alignment, size);
    if (pointer == nullptr)
        return 12; // ENOMEM
    *result = pointer;
    return 0;
}

void free(void* pointer)
{
    if (pointer != nullptr)
        noteHeapCall();
    __libc_free(pointer);
}
}
#endif

namespace orv::test
{
bool realtimeWatchAvailable() { return ORV_REALTIME_WATCH != 0; }

ScopedRealtimeWatch::ScopedRealtimeWatch() : heapStart(heapCallsMade), lockStart(locksMade)
{
    if (armedDepth++ == 0)
        firstRecordedLock = locksMade;
}

ScopedRealtimeWatch::~ScopedRealtimeWatch() { --armedDepth; }

std::size_t ScopedRealtimeWatch::heapCalls() const { return heapCallsMade - heapStart; }

std::size_t ScopedRealtimeWatch::locks() const { return locksMade - lockStart; }

std::size_t ScopedRealtimeWatch::locksFrom(const std::string& folder) const
{
    // dladdr takes locks of its own: only those before this call count.
    const std::size_t end = locksMade;
    std::size_t count = 0;
    for (std::size_t k = lockStart; k < end; ++k)
    {
        const std::size_t slot = k - firstRecordedLock;
        if (slot >= kRecordedLocks)
        {
            count += end - k;
            break;
        }
        Dl_info where {};
        if (dladdr(lockCallers[slot], &where) != 0 && where.dli_fname != nullptr
            && std::string(where.dli_fname).rfind(folder, 0) == 0)
            ++count;
    }
    return count;
}
} // namespace orv::test
