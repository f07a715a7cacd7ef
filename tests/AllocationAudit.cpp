/*
 * Replaces the global new and delete operators with versions that count the calls made by threads
 * under audit and note where each allocation came from. The operators hand over to a few helpers
 * built on malloc and free, which count only while the calling thread's flag is set by a Scope.
 * Counters and caller table are shared by all threads and add up over several scopes until
 * reset(). The usual order is reset(), a Scope around the code under test, then the counts and, on
 * a failure, the callers.
 */
#include "AllocationAudit.h"

#include <array>
#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>

namespace
{
// One flag per thread, so allocations of other threads during an audit are left out.
thread_local bool auditing = false;
std::atomic<int> auditedAllocations { 0 };
std::atomic<int> auditedFrees { 0 };
// Fixed storage, because this table is filled from inside operator new: a growing container would
// allocate and call itself again.
std::array<std::atomic<void*>, 256> callers {};

// The atomic increment hands each call its own slot, even with several threads under audit. From
// the 257th call on (index 256) the allocation is still counted but its caller is not kept.
void count (void* caller)
{
    const int index = auditedAllocations++;
    if (index < (int) callers.size())
        callers[(size_t) index] = caller;
}

void* allocate (std::size_t size, void* caller)
{
    if (auditing)
        count (caller);
    // malloc (0) may return null, which would look like exhausted memory here, so an empty request
    // asks for one byte.
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment, void* caller)
{
    if (auditing)
        count (caller);
    const auto align = static_cast<std::size_t> (alignment);
    // aligned_alloc wants a size that is a multiple of the alignment. For 100 bytes aligned to 64,
    // (100 + 63) / 64 gives 2, so 128 bytes are requested.
    if (void* p = std::aligned_alloc (align, (size + align - 1) / align * align))
        return p;
    throw std::bad_alloc();
}

void* allocateOrNull (std::size_t size, void* caller) noexcept
{
    if (auditing)
        count (caller);
    return std::malloc (size == 0 ? 1 : size);
}

// Memory from malloc and from aligned_alloc both goes back through free, so one function serves
// every form of delete. Deleting null is allowed and is not counted.
void release (void* p) noexcept
{
    if (auditing && p != nullptr)
        ++auditedFrees;
    std::free (p);
}
} // namespace

// ThreadSanitizer's runtime defines the global operators itself (strongly), so under it nothing is
// counted and the audits report that they cannot count.
#if defined(__has_feature)
 #if __has_feature(thread_sanitizer)
  #define VESPERINE_AUDIT_OFF 1
 #endif
#endif

#if ! VESPERINE_AUDIT_OFF
// A macro and not a function, because the return address has to be read in the operator's own
// frame, where it points to the code that called new.
#define VESPERINE_CALLER __builtin_return_address (0)
void* operator new (std::size_t size) { return allocate (size, VESPERINE_CALLER); }
void* operator new[] (std::size_t size) { return allocate (size, VESPERINE_CALLER); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, VESPERINE_CALLER); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return allocateOrNull (size, VESPERINE_CALLER); }
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a, VESPERINE_CALLER); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a, VESPERINE_CALLER); }
void* operator new (std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept
{
    // allocateAligned() reports failure by throwing, and an exception leaving this noexcept
    // operator would end the program.
    try
    {
        return allocateAligned (size, a, VESPERINE_CALLER);
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, std::align_val_t a, const std::nothrow_t& tag) noexcept
{
    return ::operator new (size, a, tag);
}
void operator delete (void* p) noexcept { release (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { release (p); }
void operator delete (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t, const std::nothrow_t&) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
#undef VESPERINE_CALLER
#endif

namespace allocationAudit
{
// The caller table keeps its old entries; readers stop at the allocation count, so they do not
// reach them.
void reset()
{
    auditedAllocations = 0;
    auditedFrees = 0;
}

int allocations() { return auditedAllocations.load(); }

// Ask this before trusting a count of zero.
bool isCounting()
{
#if VESPERINE_AUDIT_OFF
    return false;
#else
    return true;
#endif
}
int frees() { return auditedFrees.load(); }

// The flag does not count levels: the end of an inner Scope also ends the audit of an outer one on
// the same thread.
Scope::Scope() { auditing = true; }
Scope::~Scope() { auditing = false; }

// Call it after the Scope has ended, since building the text allocates as well.
juce::String describeCallers()
{
    juce::String text;
    const int recorded = juce::jmin (auditedAllocations.load(), (int) callers.size());
    for (int i = 0; i < recorded; ++i)
    {
        // The loader turns the address into a file and its load base. The offset from that base
        // stays the same wherever the module is loaded, so it can be looked up in the file.
        // Addresses that belong to no known file are skipped.
        Dl_info info {};
        const auto* caller = static_cast<const char*> (callers[(size_t) i].load());
        if (dladdr (caller, &info) != 0 && info.dli_fname != nullptr)
            text << info.dli_fname << "+0x"
                 << juce::String::toHexString ((juce::pointer_sized_int) (caller - static_cast<const char*> (info.dli_fbase)))
                 << " (" << (info.dli_sname != nullptr ? info.dli_sname : "?") << ")\n";
    }
    return text;
}

int allocationsCalledFrom (const juce::String& moduleFileName)
{
    int found = 0;
    // The counter runs on past the table's 256 slots, so it is capped before it serves as a bound.
    const int recorded = juce::jmin (auditedAllocations.load(), (int) callers.size());
    for (int i = 0; i < recorded; ++i)
    {
        Dl_info info {};
        if (dladdr (callers[(size_t) i].load(), &info) != 0 && info.dli_fname != nullptr
            && juce::String (info.dli_fname).endsWith (moduleFileName))
            ++found;
    }
    return found;
}
} // namespace allocationAudit
