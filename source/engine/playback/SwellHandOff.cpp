/*
 * Passes ownership of rendered sets between threads by atomic pointer swaps, so that a set sits in
 * one of the four pointers at a time.
 */
#include "SwellHandOff.h"

void SwellHandOff::reset() noexcept
{
    delete playing;
    playing = nullptr;
    delete replaced;
    replaced = nullptr;
    delete pending.exchange (nullptr);
    delete freeable.exchange (nullptr);
}

void SwellHandOff::publish (std::unique_ptr<RenderedSwells> set) noexcept
{
    delete pending.exchange (set.release());
}

void SwellHandOff::releaseReplaced (const TimelinePlayback& playback) noexcept VESPERINE_NONBLOCKING
{
    if (replaced == nullptr || playback.holdsOutgoingSwell (replaced->swells.getStorage()))
        return;
    RenderedSwells* empty = nullptr;
    // Succeeds only while the slot is empty. Otherwise the set stays in replaced and a later call
    // tries again, so a set not yet freed is never overwritten.
    if (freeable.compare_exchange_strong (empty, replaced))
        replaced = nullptr;
}

size_t SwellHandOff::bytesHeld() const noexcept
{
    size_t bytes = 0;
    for (const auto* set : { playing, replaced, pending.load(), freeable.load() })
        if (set != nullptr)
            bytes += sizeof (float) * (size_t) set->swells.getStorage().getNumChannels()
                     * (size_t) set->swells.getStorage().getNumSamples();
    return bytes;
}
