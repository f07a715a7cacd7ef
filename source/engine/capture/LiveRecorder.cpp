/*
 * Cuts a running input stream into phrases and hands each one's audio to a render thread. Each
 * sample goes first into a short look-back, then into every slot still recording, then to the
 * tracker, which may report that a phrase began some time ago; the look-back supplies the part
 * already heard. When a slot's capture ends, the slot is marked ready and takeReady picks it up on
 * the other side. Positions inside a segment are ints, and segmentStart turns them into 64-bit
 * stream positions. prepare has to run before any recording, because it sizes all the buffers the
 * audio thread fills.
 */
#include "LiveRecorder.h"

#include "CaptureRecorder.h"
#include "engine/SwellSettings.h"

#include <limits>

namespace
{
// A stream runs for hours: once this many samples have passed (6 hours at 48 kHz) the phrase rule
// starts over at a moment when no phrase is being recorded, as it does after a restart; only when
// no such moment comes does it start over with the phrases under way.
constexpr int newSegmentAfter = 1 << 30;
// Leaves about 16.7 million samples before an int overflows, since the limit is checked once per
// block and positions are still added to after the check.
constexpr int newSegmentAtTheLatest = std::numeric_limits<int>::max() - (1 << 24);
} // namespace

void LiveRecorder::prepare (double rate, int numChannels, double sensitivity, double bodySec)
{
    sampleRate = rate > 0.0 ? rate : 44100.0;
    const int channels = juce::jmax (1, numChannels);
    // The tracker comes first: the look-back takes its length from the tuning the tracker works
    // out here.
    tracker.prepare (sampleRate, sensitivity, minGapSeconds);
    lookBack.allocate (channels, InputLookBack::lengthFor (sampleRate, tracker.getTuning()));
    takeCapacity = CaptureRecorder::capacityFor (sampleRate);

    // Sized for the longest Body rather than the current one, so a later retune to a longer Body
    // needs no allocation on the audio thread.
    const auto longest = WordDetectorTuning::make (sampleRate, longestBodySeconds, sensitivity);
    slotCapacity = juce::jmin (takeCapacity, lookBack.length() + longest.recordAfterWord + longest.stopExtension
                                                 + phraseCaptureBlockSize);
    for (auto& slot : slots)
    {
        slot.audio.setSize (channels, slotCapacity);
        slot.audio.clear();
        slot.state = LivePhraseSlot::free;
    }
    // Values that differ from real settings, so that retune does not return early and
    // captureTuning is built for the new rate.
    tunedSensitivity = tunedBody = -1.0;
    retune (sensitivity, bodySec);
    restart (0);
}

void LiveRecorder::release()
{
    lookBack.release();
    for (auto& slot : slots)
    {
        slot.audio.setSize (1, 1);
        slot.state = LivePhraseSlot::free;
    }
    slotCapacity = 1;
    openCount = 0;
}

size_t LiveRecorder::bytesHeld() const noexcept
{
    size_t bytes = sizeof (float) * (size_t) lookBack.audio().getNumChannels() * (size_t) lookBack.length() * 2;
    for (const auto& slot : slots)
        bytes += sizeof (float) * (size_t) slot.audio.getNumChannels() * (size_t) slot.audio.getNumSamples();
    return bytes;
}

void LiveRecorder::restart (int newGeneration) noexcept VESPERINE_NONBLOCKING
{
    // Only slots still recording are freed. Ready or taken ones are the render thread's, and
    // takeReady drops those whose generation no longer matches.
    for (int i = 0; i < openCount; ++i)
        slots[(size_t) openSlots[(size_t) i]].state.store (LivePhraseSlot::free, std::memory_order_release);
    openCount = 0;
    generation = newGeneration;
    tracker.reset();
    lookBack.clear();
    segmentStart = 0;
    position = 0;
}

void LiveRecorder::retune (double sensitivity, double bodySec) noexcept VESPERINE_NONBLOCKING
{
    if (sensitivity == tunedSensitivity && bodySec == tunedBody)
        return;
    tunedSensitivity = sensitivity;
    tunedBody = bodySec;
    tracker.retune (sensitivity);
    // The same cap that prepare used to size the slots.
    captureTuning = WordDetectorTuning::make (sampleRate, juce::jmin (bodySec, longestBodySeconds), sensitivity);
}

int LiveRecorder::recordBlock (const juce::AudioBuffer<float>& block, int start, int count) noexcept
    VESPERINE_NONBLOCKING
{
    // Only the audio thread raises this counter, so the difference is what this block finished.
    const int before = heard.load();
    startNewSegmentIfDue();
    for (int index = start; index < start + count; ++index)
        recordSample (block, index);
    return heard.load() - before;
}

void LiveRecorder::startNewSegmentIfDue() noexcept
{
    if (position < newSegmentAfter || (openCount > 0 && position < newSegmentAtTheLatest))
        return;
    // Read before restart zeroes both parts. With segmentStart 0 and position 1,073,742,000, the
    // new segment starts at stream sample 1,073,742,000 and position at 0. The generation is kept
    // so that ready phrases remain wanted.
    const auto streamAt = streamPosition();
    const int keepGeneration = generation;
    restart (keepGeneration);
    segmentStart = streamAt;
}

void LiveRecorder::recordSample (const juce::AudioBuffer<float>& block, int index) noexcept
{
    const int now = position;
    const float level = lookBack.push (block, index, now);
    position = now + 1;

    const auto& audio = lookBack.audio();
    const int from = lookBack.slotOf (now);
    for (int i = 0; i < openCount; ++i)
    {
        auto& slot = slots[(size_t) openSlots[(size_t) i]];
        if (slot.length < slot.audio.getNumSamples())
        {
            for (int channel = 0; channel < slot.audio.getNumChannels(); ++channel)
                slot.audio.setSample (channel, slot.length, audio.getSample (channel, from));
            ++slot.length;
        }
        slot.run.advance (now, slot.segmentWindowStart, lookBack, captureTuning);
    }

    // Runs after the open slots have taken this sample: openPhrase copies up to and including now,
    // so a new slot would otherwise get it twice.
    if (const auto phrase = tracker.push (level))
        openPhrase (*phrase, now);

    closeCapturesEndingBy (position);
}

void LiveRecorder::openPhrase (const PhraseStart& start, int now) noexcept
{
    LivePhraseSlot* slot = nullptr;
    int slotIndex = 0;
    for (; slotIndex < slotCount; ++slotIndex)
        if (slots[(size_t) slotIndex].state.load (std::memory_order_acquire) == LivePhraseSlot::free)
        {
            slot = &slots[(size_t) slotIndex];
            break;
        }
    if (slot == nullptr)
    {
        ++missed;
        return;
    }

    // Never earlier than the oldest sample the look-back still holds: with now at 1000 and a
    // length of 400, that is 601.
    const int windowStart = juce::jmax (phraseWindowStart (start, sampleRate), now - lookBack.length() + 1);
    slot->state.store (LivePhraseSlot::recording, std::memory_order_relaxed);
    // The window includes now: from 700 to 1000 it is 301 samples.
    slot->length = juce::jmin (now + 1 - windowStart, slot->audio.getNumSamples());
    for (int channel = 0; channel < slot->audio.getNumChannels(); ++channel)
        for (int i = 0; i < slot->length; ++i)
            slot->audio.setSample (channel, i, lookBack.audio().getSample (channel, lookBack.slotOf (windowStart + i)));
    slot->windowStart = segmentStart + windowStart;
    slot->segmentWindowStart = windowStart;
    slot->generation = generation;
    slot->wholeTake = false;

    // The phrase's own capture catches up over its window, heard before the phrase was known.
    slot->run.start (takeCapacity);
    for (int sample = windowStart; sample <= now; ++sample)
        slot->run.advance (sample, windowStart, lookBack, captureTuning);
    openSlots[(size_t) openCount++] = slotIndex;
}

void LiveRecorder::closeCapturesEndingBy (int end) noexcept
{
    for (int i = 0; i < openCount;)
    {
        auto& slot = slots[(size_t) openSlots[(size_t) i]];
        // A capture may stop at a point the audio has not reached yet. One starting at 700 with
        // length 300 stays open until end is 1000.
        const bool stopped = slot.run.hasStopped() && slot.segmentWindowStart + slot.run.length() <= end;
        const bool full = slot.length >= slot.audio.getNumSamples();
        if (! stopped && ! full)
        {
            ++i;
            continue;
        }
        if (stopped)
            slot.length = juce::jmin (slot.length, slot.run.length());
        slot.wholeTake = stopped;
        // Release order publishes the length and other fields written above to the thread whose
        // takeReady acquires this state.
        slot.state.store (LivePhraseSlot::ready, std::memory_order_release);
        ++heard;
        // The last open entry fills the gap and i stays put, so the moved entry is checked too.
        openSlots[(size_t) i] = openSlots[(size_t) --openCount];
    }
}
