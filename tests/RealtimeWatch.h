#pragma once

#include <cstddef>
#include <string>

namespace orv::test
{
/** True when this test binary can see heap calls and mutex locks (the
    sanitizer builds bring their own allocator and intercept the locks
    themselves, and then the watch stands aside). */
bool realtimeWatchAvailable();

/** Counts what the audio thread must never do, on the calling thread while it
    is alive: every malloc, calloc, realloc, aligned allocation and free, and
    every mutex lock (pthread_mutex_lock, which std::mutex, JUCE's
    CriticalSection and glibc's stdio all go through). Work on other threads
    (JUCE's timer or message threads) is not counted. */
class ScopedRealtimeWatch
{
public:
    ScopedRealtimeWatch();
    ~ScopedRealtimeWatch();
    ScopedRealtimeWatch(const ScopedRealtimeWatch&) = delete;
    ScopedRealtimeWatch& operator=(const ScopedRealtimeWatch&) = delete;

    /** Heap calls made on this thread since construction. */
    std::size_t heapCalls() const;

    /** Mutex locks taken on this thread since construction. */
    std::size_t locks() const;

    /** Of those, the locks taken by code in a binary loaded from under
        `folder` (a plug-in's bundle): the caller of each lock is looked up
        once the work is done. Locks past the first kRecordedLocks are all
        counted as the folder's. */
    std::size_t locksFrom(const std::string& folder) const;

    static constexpr std::size_t kRecordedLocks = 256;

private:
    std::size_t heapStart, lockStart;
};
} // namespace orv::test

/** Skips the current test where the watch cannot see the heap and the locks. */
#define ORV_REQUIRE_REALTIME_WATCH()                                                   \
    do                                                                                 \
    {                                                                                  \
        if (! orv::test::realtimeWatchAvailable())                                     \
            GTEST_SKIP() << "heap calls and locks are owned by the sanitizer in this build"; \
    } while (false)
