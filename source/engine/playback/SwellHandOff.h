#pragma once

#include "engine/AudioThread.h"
#include "PassSwellSet.h"
#include "TimelinePlayback.h"

#include <array>
#include <atomic>
#include <memory>

// A set of placed swells as one render made it: every phrase's of a whole pass, or the single take's.
struct RenderedSwells
{
    PassSwellSet swells;
    int generation = 0; // of the take or the pass it was rendered from
    bool renderedOffline = false;

    // The single take's render: the word and the onset in the take, and the swell's length (0: none).
    int wordPosition = -1;
    int onset = -1;
    int length = 0;
};

// The one way rendered swells reach the audio thread: a render thread publishes a set into one
// lock-free slot; the audio thread installs it at a block, crossfading from the set it replaces when
// that is heard, and hands the replaced set back through a second slot once no crossfade reads it;
// render and message threads free what comes back. The audio thread never allocates or frees here
// (an offline bounce, which the host waits for, may).
//
// The audio side (installIfReady, installNow, playingSet, releaseReplaced) may also run on another
// thread while the audio thread is kept out, between two blocks.
class SwellHandOff
{
public:
    using Sources = std::array<SwellSource, TimelinePlayback::maxSwells>;

    SwellHandOff() = default;
    ~SwellHandOff() { reset(); }

    // While neither the audio thread nor a render thread runs: frees every set.
    void reset() noexcept;

    // Render threads: the newest set waits for the audio thread; one it has not taken yet is freed.
    void publish (std::unique_ptr<RenderedSwells> set) noexcept;
    bool hasPending() const noexcept { return pending.load() != nullptr; }
    // Render and message threads: frees the sets the audio thread has handed back.
    void freeReplaced() noexcept { delete freeable.exchange (nullptr); }

    // Audio side. A playing set of another generation stops here. A waiting set is installed when it
    // is of the current generation (offline: only one rendered offline), and dropped otherwise; both
    // wait while a replaced set is still on its way back. outgoingSources (const RenderedSwells&,
    // Sources&) -> int names the sources of the playing set a crossfade fades out. The set installed,
    // or nullptr.
    template <typename OutgoingSources>
    const RenderedSwells* installIfReady (int currentGeneration, bool offline, TimelinePlayback& playback,
                                          bool crossfade, double sampleRate,
                                          OutgoingSources&& outgoingSources) noexcept VESPERINE_NONBLOCKING
    {
        if (playing != nullptr && playing->generation != currentGeneration && replaced == nullptr)
        {
            replaced = playing;
            playing = nullptr;
        }
        if (replaced != nullptr || pending.load() == nullptr)
            return nullptr;

        auto* incoming = pending.exchange (nullptr);
        if (incoming->generation != currentGeneration || (offline && ! incoming->renderedOffline))
        {
            replaced = incoming;
            return nullptr;
        }
        install (incoming, playback, crossfade, sampleRate, outgoingSources);
        return incoming;
    }

    // An offline bounce: installs a set rendered on the calling thread at once; a set still fading
    // out is freed first.
    template <typename OutgoingSources>
    const RenderedSwells* installNow (std::unique_ptr<RenderedSwells> set, TimelinePlayback& playback, bool crossfade,
                                      double sampleRate, OutgoingSources&& outgoingSources)
    {
        if (replaced != nullptr)
        {
            playback.dropOutgoingSwell();
            delete replaced;
            replaced = nullptr;
        }
        set->renderedOffline = true;
        auto* installed = set.release();
        install (installed, playback, crossfade, sampleRate, outgoingSources);
        return installed;
    }

    // An offline bounce: frees a set a render thread left waiting.
    void discardPending() noexcept { delete pending.exchange (nullptr); }

    const RenderedSwells* playingSet() const noexcept { return playing; }
    // Hands the replaced set back once the playback no longer crossfades from it.
    void releaseReplaced (const TimelinePlayback& playback) noexcept VESPERINE_NONBLOCKING;

    // The bytes the sets' swells hold (the benchmark; while no render runs).
    size_t bytesHeld() const noexcept;

private:
    template <typename OutgoingSources>
    void install (RenderedSwells* incoming, TimelinePlayback& playback, bool crossfade, double sampleRate,
                  OutgoingSources& outgoingSources) noexcept
    {
        // Called only while no replaced set waits to go back.
        if (crossfade)
        {
            Sources outgoing {};
            const int count = playing != nullptr ? outgoingSources (*playing, outgoing) : 0;
            playback.startInstallCrossfade (sampleRate, outgoing.data(), count);
        }
        replaced = playing;
        playing = incoming;
    }

    std::atomic<RenderedSwells*> pending { nullptr };  // render thread → audio thread
    std::atomic<RenderedSwells*> freeable { nullptr }; // audio thread → render and message threads
    RenderedSwells* playing = nullptr;                 // audio side
    RenderedSwells* replaced = nullptr;                // audio side, while a crossfade may read it
};
