// The built Windows VST3 allocates nothing on the host's audio thread. The module carries its own
// C++ runtime (it is linked statically), so this program's operators never see its allocations;
// all of its heap calls go through the C runtime DLL it imports, and the module's import slots for
// those are pointed at counting functions here.
#include "../tools/host/PluginHost.h"
#include "EngineTestHarness.h"
#include "processor/VesperineAudioProcessor.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#ifndef NOMINMAX
 #define NOMINMAX
#endif
#include <windows.h>

#include <atomic>
#include <cstring>

namespace
{
// The audited thread by id: the counting functions run on every thread of the module, some before
// this program's thread-local storage is set up for them.
std::atomic<DWORD> auditedThread { 0 };
std::atomic<int> heapCalls { 0 };

// The C runtime's own functions, looked up before any import slot points at the counting ones.
HMODULE runtime() { return GetModuleHandleA ("msvcrt.dll"); }
using Malloc = void* (__cdecl*) (size_t);
using Calloc = void* (__cdecl*) (size_t, size_t);
using Realloc = void* (__cdecl*) (void*, size_t);
using Free = void (__cdecl*) (void*);
using Strdup = char* (__cdecl*) (const char*);
const auto realMalloc = reinterpret_cast<Malloc> (GetProcAddress (runtime(), "malloc"));
const auto realCalloc = reinterpret_cast<Calloc> (GetProcAddress (runtime(), "calloc"));
const auto realRealloc = reinterpret_cast<Realloc> (GetProcAddress (runtime(), "realloc"));
const auto realFree = reinterpret_cast<Free> (GetProcAddress (runtime(), "free"));
const auto realStrdup = reinterpret_cast<Strdup> (GetProcAddress (runtime(), "_strdup"));

void countCall()
{
    if (GetCurrentThreadId() == auditedThread.load (std::memory_order_relaxed))
        ++heapCalls;
}

void* __cdecl countingMalloc (size_t size) { return countCall(), realMalloc (size); }
void* __cdecl countingCalloc (size_t count, size_t size) { return countCall(), realCalloc (count, size); }
void* __cdecl countingRealloc (void* p, size_t size) { return countCall(), realRealloc (p, size); }
char* __cdecl countingStrdup (const char* text) { return countCall(), realStrdup (text); }
void __cdecl countingFree (void* p)
{
    if (p != nullptr)
        countCall();
    realFree (p);
}

// Points the module's import of `function` from `dll` at `replacement`; the original, or nullptr
// when the module does not import it.
void* redirectImport (HMODULE module, const char* dll, const char* function, void* replacement)
{
    auto* base = reinterpret_cast<BYTE*> (module);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*> (base + reinterpret_cast<IMAGE_DOS_HEADER*> (base)->e_lfanew);
    const auto& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    for (auto* entry = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*> (base + imports.VirtualAddress); entry->Name != 0; ++entry)
    {
        if (lstrcmpiA (reinterpret_cast<const char*> (base + entry->Name), dll) != 0)
            continue;
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*> (base + entry->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*> (base + entry->FirstThunk);
        for (; names->u1.AddressOfData != 0; ++names, ++slots)
        {
            if (IMAGE_SNAP_BY_ORDINAL (names->u1.Ordinal))
                continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*> (base + names->u1.AddressOfData);
            if (std::strcmp (reinterpret_cast<const char*> (byName->Name), function) != 0)
                continue;
            DWORD protection = 0;
            VirtualProtect (&slots->u1.Function, sizeof (void*), PAGE_READWRITE, &protection);
            auto* original = reinterpret_cast<void*> (slots->u1.Function);
            slots->u1.Function = reinterpret_cast<ULONG_PTR> (replacement);
            VirtualProtect (&slots->u1.Function, sizeof (void*), protection, &protection);
            return original;
        }
    }
    return nullptr;
}

template <typename Function>
bool redirect (HMODULE module, const char* name, Function replacement)
{
    return redirectImport (module, "msvcrt.dll", name, reinterpret_cast<void*> (replacement)) != nullptr;
}

// Counts the plug-in module's heap calls made on threads inside an audit scope.
bool auditModule (const juce::File& module)
{
    const auto handle = GetModuleHandleW (module.getFullPathName().toWideCharPointer());
    if (handle == nullptr || realMalloc == nullptr || realCalloc == nullptr || realRealloc == nullptr
        || realFree == nullptr || realStrdup == nullptr)
        return false;
    redirect (handle, "_strdup", &countingStrdup);
    return redirect (handle, "malloc", &countingMalloc) && redirect (handle, "free", &countingFree)
           && redirect (handle, "calloc", &countingCalloc) && redirect (handle, "realloc", &countingRealloc);
}

struct AuditScope
{
    AuditScope() { auditedThread = GetCurrentThreadId(); }
    ~AuditScope() { auditedThread = 0; }
};

constexpr double rate = 48000.0;
constexpr int blockSize = 512;
const int64_t takeStart = 9 * 48000;

juce::MemoryBlock projectWithATake()
{
    VesperineAudioProcessor reference;
    reference.engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
    reference.setNonRealtime (true);
    reference.prepareToPlay (rate, blockSize);
    EngineHarness::adoptTake (reference.engine, EngineHarness::makeTake (rate, 2.5, 1.0), rate, takeStart);
    juce::MemoryBlock state;
    reference.getStateInformation (state);
    return vesperine::host::wrapVst3State (state);
}

class HostedAllocation : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = host.load (bundle, rate, blockSize, error);
        ASSERT_NE (plugin, nullptr) << error;
        ASSERT_TRUE (auditModule (module)) << "the module imports no heap functions from msvcrt.dll";
        heapCalls = 0;
    }

    // Real-time blocks with the transport at `position`, each audited.
    int auditedBlocks (int count, int64_t position, bool playing, int sleepMs = 0)
    {
        vesperine::host::ScriptedPlayHead playHead;
        playHead.timeInSamples = position;
        playHead.isPlaying = playing;
        plugin->setPlayHead (&playHead);
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer midi;
        heapCalls = 0;
        for (int i = 0; i < count; ++i)
        {
            for (int c = 0; c < 2; ++c)
                for (int s = 0; s < blockSize; ++s)
                    block.setSample (c, s, 0.1f * std::sin (0.01f * float (s + i * blockSize)));
            {
                AuditScope audit;
                plugin->processBlock (block, midi);
            }
            if (playing)
                playHead.timeInSamples += blockSize;
            if (sleepMs > 0)
                juce::Thread::sleep (sleepMs);
        }
        plugin->setPlayHead (nullptr);
        return heapCalls.load();
    }

    const juce::File bundle { VESPERINE_VST3_BUNDLE };
    const juce::File module = bundle.getChildFile ("Contents").getChildFile ("x86_64-win").getChildFile ("Vesperine.vst3");
    vesperine::host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedAllocation, TheAuditSeesTheModulesOwnHeapCalls)
{
    juce::MemoryBlock state;
    {
        AuditScope audit;
        plugin->getStateInformation (state);
    }
    EXPECT_GT (heapCalls.load(), 0);
}

TEST_F (HostedAllocation, ProcessNeverAllocatesWhileTheSwellRendersInstallsAndPlays)
{
    plugin->setNonRealtime (false);
    plugin->prepareToPlay (rate, blockSize);
    const auto project = projectWithATake();
    plugin->setStateInformation (project.getData(), (int) project.getSize());

    // Stopped while the worker renders the restored take; the audio thread installs its swell.
    EXPECT_EQ (auditedBlocks (300, 8 * 48000, false, 10), 0);
    // Across the swell and the word.
    EXPECT_EQ (auditedBlocks (8 * 48000 / blockSize, 8 * 48000, true), 0);

    // A setting changes: the audio thread notices, the worker renders again, the new swell is installed.
    auto* tone = plugin->getParameters()[7];
    tone->setValueNotifyingHost (0.8f);
    EXPECT_EQ (auditedBlocks (300, 8 * 48000, false, 10), 0);
    EXPECT_EQ (auditedBlocks (8 * 48000 / blockSize, 8 * 48000, true), 0);

    plugin->releaseResources();
}
