/*
 * Records one pass over the host's timeline and stores only the audio that its phrases need. The
 * pass goes from armed to recording to finished, and every way of ending goes through finish. Each
 * sample enters the look-back, then the storage if a capture is open, then the open captures and
 * the tracker. Phrases whose captures overlap share one continuous run of storage and refer to it
 * by offset, so shared audio is kept once. arm must come first, since it allocates everything and
 * recordBlock only fills it.
 */
#include "PassRecorder.h"

#include "engine/render/PhraseSwellRenderer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr int64_t driftToleranceSamples = CaptureRecorder::driftToleranceSamples;
} // namespace

void PhraseStorage::allocate (int numChannels, int numSamples)
{
    // At least one channel and one sample, so a released storage is still a valid buffer. The
    // samples are not cleared; used tells which ones count.
    audio.setSize (juce::jmax (1, numChannels), juce::jmax (1, numSamples));
    used = 0;
}

size_t PhraseStorage::bytesHeld() const noexcept
{
    return (size_t) audio.getNumChannels() * (size_t) audio.getNumSamples() * sizeof (float);
}

size_t PhraseStorage::bytesUsed() const noexcept
{
    return (size_t) audio.getNumChannels() * (size_t) used * sizeof (float);
}

bool PhraseStorage::append (const juce::AudioBuffer<float>& source, int index) noexcept
{
    // When full, nothing is written and the caller decides how the pass ends.
    if (room() <= 0)
        return false;
    for (int channel = 0; channel < audio.getNumChannels(); ++channel)
        audio.setSample (channel, used, source.getSample (channel, index));
    ++used;
    return true;
}

//==============================================================================
void PassRecorder::arm (const PassSettings& newSettings)
{
    settings = newSettings;
    // A rate that is zero, negative or not finite would spoil every length derived below.
    settings.sampleRate =
        (std::isfinite (settings.sampleRate) && settings.sampleRate > 0.0) ? settings.sampleRate : 44100.0;
    settings.numChannels = juce::jmax (1, settings.numChannels);
    settings.phraseSlots = juce::jlimit (1, maxPhrases, settings.phraseSlots);
    const double rate = settings.sampleRate;

    captureTuning = WordDetectorTuning::make (rate, settings.bodySec, settings.sensitivity);
    tracker.prepare (rate, settings.sensitivity, settings.minGapSec);
    takeCapacity = PhraseSwellRenderer::takeCapacityFor (rate);
    passLimit = (int) std::llround (longestPassSeconds * rate);

    // A window starts at most the lead-in before its onset, which the tracker reports once the
    // word's loud stretch is complete.
    lookBack.allocate (settings.numChannels, InputLookBack::lengthFor (rate, tracker.getTuning()));

    const int perPhrase =
        lookBack.length() + captureTuning.recordAfterWord + captureTuning.stopExtension + phraseCaptureBlockSize;
    // Multiplied in 64 bits and capped, since slots times samples per phrase can exceed an int.
    storage.allocate (settings.numChannels, (int) juce::jmin ((int64_t) settings.phraseSlots * perPhrase,
                                                              (int64_t) std::numeric_limits<int>::max()));

    runOpen = false;
    phraseCount = 0;
    firstOpen = 0;
    captures = {};
    position = 0;
    passStartTL = 0;
    phrasesFound = 0;
    recordedSamples = 0;
    endReason = PassEnd::none;
    // Set last, so that a block which sees the armed state finds everything above in place.
    state = State::armed;
}

void PassRecorder::releaseStorage()
{
    storage.allocate (1, 1);
    lookBack.release();
}

void PassRecorder::stop() noexcept VESPERINE_NONBLOCKING
{
    // A pass that has already finished keeps its own end reason.
    const auto now = state.load();
    if (now == State::armed || now == State::recording)
        finish (PassEnd::stopped);
}

void PassRecorder::recordBlock (const juce::AudioBuffer<float>& block, int64_t timelineSample, bool isPlaying,
                                bool hasTimeline) noexcept VESPERINE_NONBLOCKING
{
    const auto now = state.load();
    if (now == State::armed)
    {
        // An armed pass waits for the transport to roll. Without a timeline there is nothing to
        // wait for, and the pass starts at once from 0.
        if (hasTimeline && ! isPlaying)
            return;
        passStartTL = hasTimeline ? timelineSample : 0;
        state = State::recording;
    }
    else if (now != State::recording)
        return;
    else if (hasTimeline && ! isPlaying)
        return finish (PassEnd::transportStopped);
    else if (hasTimeline)
    {
        // Unsigned subtraction wraps where signed would overflow on extreme host positions. With a
        // start of 48,000 and position 512, a block at 48,512 gives 0; one at 48,530 gives 18,
        // beyond the tolerance of 16, and counts as a jump.
        const auto drift = (int64_t) ((uint64_t) timelineSample - (uint64_t) passStartTL - (uint64_t) position);
        if (drift < -driftToleranceSamples || drift > driftToleranceSamples)
        {
            // Found phrases are tied to the old timeline start, so they are kept by ending the
            // pass here.
            if (phraseCount > 0)
                return finish (PassEnd::timelineJumped);
            restartAt (timelineSample);
        }
    }

    for (int index = 0; index < block.getNumSamples(); ++index)
    {
        // False means that finish has already run and has set recordedSamples.
        if (! recordSample (block, index))
            return;
        if (position >= passLimit)
            return finish (PassEnd::timeLimit);
    }
    recordedSamples = position;
}

// Some hosts repeat or step back the position while their transport starts (a latency pre-roll held
// at the song's start): until a phrase is found, the pass starts again where the host now plays.
void PassRecorder::restartAt (int64_t timelineSample) noexcept
{
    // Reached only while no phrase has been found, so none refers to the storage emptied here. The
    // state stays recording.
    tracker.reset();
    lookBack.clear();
    storage.clear();
    runOpen = false;
    firstOpen = 0;
    position = 0;
    passStartTL = timelineSample;
    recordedSamples = 0;
}

bool PassRecorder::recordSample (const juce::AudioBuffer<float>& block, int index) noexcept
{
    const int now = position;
    const float level = lookBack.push (block, index, now);

    // Stored before position moves on: if there is no room, finish ends the open captures at the
    // last sample that was stored.
    if (runOpen && ! storage.append (lookBack.audio(), lookBack.slotOf (now)))
    {
        finish (PassEnd::storageFull);
        return false;
    }
    position = now + 1;

    for (int i = firstOpen; i < phraseCount; ++i)
        if (captures[(size_t) i].open)
            advance (i, now);

    if (const auto start = tracker.push (level))
        if (! openPhrase (*start, now))
            return false;

    closeCapturesEndingBy (position);
    return true;
}

bool PassRecorder::openPhrase (const PhraseStart& start, int now) noexcept
{
    if (phraseCount == settings.phraseSlots)
    {
        finish (PassEnd::phraseSlotsFull);
        return false;
    }

    const int windowStart = juce::jmax (phraseWindowStart (start, settings.sampleRate), now - lookBack.length() + 1);
    if (! runOpen)
    {
        // Checked for the whole stretch up front, so the appends below cannot fail halfway and
        // leave the offsets wrong.
        if (storage.room() < now + 1 - windowStart)
        {
            finish (PassEnd::storageFull);
            return false;
        }
        // These two tie pass samples to storage indices. If a run starts at pass sample 10,000 and
        // storage index 4,000, a later phrase in it whose window starts at 12,500 begins at index
        // 6,500. While a run is open, recordSample has already stored now, so nothing is copied
        // again.
        runPassStart = windowStart;
        runStorageStart = storage.samplesUsed();
        for (int sample = windowStart; sample <= now; ++sample)
            storage.append (lookBack.audio(), lookBack.slotOf (sample));
        runOpen = true;
    }

    const int index = phraseCount;
    phrases[(size_t) index] = { start, windowStart, runStorageStart + (windowStart - runPassStart), 0 };
    auto& capture = captures[(size_t) index];
    capture = {};
    capture.run.start (takeCapacity);
    // A provisional end at full capacity keeps the capture open until advance learns where it
    // really stops.
    capture.end = windowStart + takeCapacity;
    capture.open = true;
    phraseCount = index + 1;
    phrasesFound = phraseCount;

    // The phrase's own capture catches up over its window, heard before the phrase was known.
    for (int sample = windowStart; sample <= now; ++sample)
        advance (index, sample);
    return true;
}

// The phrase's own capture, as a host would make it from the window's start.
void PassRecorder::advance (int phraseIndex, int sample) noexcept
{
    auto& capture = captures[(size_t) phraseIndex];
    if (capture.run.hasStopped())
        return;
    const int windowStart = phrases[(size_t) phraseIndex].windowStart;
    capture.run.advance (sample, windowStart, lookBack, captureTuning);
    // This end can lie beyond the current sample; the capture then stays open, and its audio goes
    // on being stored, until the pass gets there.
    if (capture.run.hasStopped())
        capture.end = windowStart + capture.run.length();
}

void PassRecorder::closeCapturesEndingBy (int end) noexcept
{
    bool anyOpen = false;
    for (int i = firstOpen; i < phraseCount; ++i)
    {
        auto& capture = captures[(size_t) i];
        if (capture.open && capture.end <= end)
        {
            capture.open = false;
            phrases[(size_t) i].length = capture.end - phrases[(size_t) i].windowStart;
            phrases[(size_t) i].wholeTake = ! capture.cutShort;
        }
        anyOpen = anyOpen || capture.open;
    }

    // Skips only the closed captures at the front. If the second of three closes first, firstOpen
    // stays at 0; once the first closes too, it moves to 2.
    while (firstOpen < phraseCount && ! captures[(size_t) firstOpen].open)
        ++firstOpen;
    // With no capture open, storing stops, and the next phrase starts a new run right after the
    // used samples.
    runOpen = anyOpen;
}

void PassRecorder::finish (PassEnd reason) noexcept
{
    // Open captures end with the pass, as a capture would on a stem that ends here.
    for (int i = firstOpen; i < phraseCount; ++i)
    {
        auto& capture = captures[(size_t) i];
        // A capture that ends exactly at position is complete and stays a whole take; only those
        // reaching further are cut short.
        if (capture.open && capture.end > position)
        {
            capture.end = position;
            capture.cutShort = true;
        }
    }
    // Every open capture now ends by position, so this closes them all and fills in their lengths.
    closeCapturesEndingBy (position);

    recordedSamples = position;
    endReason = reason;
    // Comes after the results, so whoever sees the finished state finds the lengths and end reason
    // set.
    state = State::finished;
}
