#pragma once

// Counts the operator new and delete calls a thread makes while it is being audited. This test
// program replaces the global operators and exports them (see allocation_audit.dynamic-list), so
// plug-in modules it loads allocate through them too.
#include <juce_core/juce_core.h>

namespace allocationAudit
{
void reset();
// False in a build whose sanitizer brings its own allocation operators: nothing is counted there.
bool isCounting();
int allocations();
int frees();

// Audits the calling thread for the lifetime of the scope.
struct Scope
{
    Scope();
    ~Scope();
    JUCE_DECLARE_NON_COPYABLE (Scope)
};

// How many of the audited allocations were called from code in the shared object whose file name
// ends with `moduleFileName` (the first 256 audited allocations are recorded).
int allocationsCalledFrom (const juce::String& moduleFileName);

// The recorded callers, one per line as "file+offset (symbol)", for a failure message.
juce::String describeCallers();
} // namespace allocationAudit
