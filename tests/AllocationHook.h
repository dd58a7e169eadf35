#pragma once

#include <cstddef>

namespace orv::test
{
/** True when this test binary can see heap calls (sanitizer builds bring
    their own allocator, and then the hook stands aside). */
bool allocationHookAvailable();

/** Counts every malloc, calloc, realloc, aligned allocation and free made on
    the calling thread while it is alive. Work on other threads (JUCE's timer
    or message threads) is not counted. */
class ScopedAllocationCounter
{
public:
    ScopedAllocationCounter();
    ~ScopedAllocationCounter();
    ScopedAllocationCounter(const ScopedAllocationCounter&) = delete;
    ScopedAllocationCounter& operator=(const ScopedAllocationCounter&) = delete;

    /** Heap calls made on this thread since construction. */
    std::size_t count() const;

private:
    std::size_t start;
};
} // namespace orv::test

/** Skips the current test where the hook cannot see the heap. */
#define ORV_REQUIRE_ALLOCATION_HOOK()                                            \
    do                                                                           \
    {                                                                            \
        if (! orv::test::allocationHookAvailable())                              \
            GTEST_SKIP() << "heap calls are owned by the sanitizer in this build"; \
    } while (false)
