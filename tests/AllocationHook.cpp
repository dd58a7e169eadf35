#include "AllocationHook.h"
#include "Sanitizers.h"

#include <cstdlib>

// The sanitizers bring their own malloc; the hook stays out of their way.
#define ORV_ALLOCATION_HOOK (! ORV_UNDER_SANITIZER)

namespace
{
// Plain zero-initialised thread-locals with the initial-exec model: reading
// them never allocates, which matters inside malloc itself.
__attribute__((tls_model("initial-exec"))) thread_local int armedDepth = 0;
__attribute__((tls_model("initial-exec"))) thread_local std::size_t heapCalls = 0;

inline void noteHeapCall()
{
    if (armedDepth > 0)
        ++heapCalls;
}
} // namespace

#if ORV_ALLOCATION_HOOK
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
bool allocationHookAvailable() { return ORV_ALLOCATION_HOOK != 0; }

ScopedAllocationCounter::ScopedAllocationCounter() : start(heapCalls) { ++armedDepth; }

ScopedAllocationCounter::~ScopedAllocationCounter() { --armedDepth; }

std::size_t ScopedAllocationCounter::count() const { return heapCalls - start; }
} // namespace orv::test
