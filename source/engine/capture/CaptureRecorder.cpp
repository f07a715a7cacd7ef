/*
 * Appends audio blocks to a fixed-size take while keeping each sample's index in step with the
 * host timeline. For each block, recordBlock first aligns the write position, then appends the
 * samples, then runs the word detector over just those new ones. It ends the take when the stop
 * rule says so or the buffer is full. Small drift is tolerated, a gap ahead is filled with
 * silence, and another jump either ends the take or starts it over. Atomics publish length, start
 * and state to other threads.
 */
#include "CaptureRecorder.h"

#include <cmath>

namespace
{
constexpr double captureSeconds = 30.0;
constexpr uint32_t rearmGuardMs = 1500;
// A host may hand over NaN or infinity; the take and the detector's running sum stay finite.
void copyFiniteSamples (float* destination, const float* source, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        destination[i] = std::isfinite (source[i]) ? source[i] : 0.0f;
}
} // namespace

int CaptureRecorder::capacityFor (double sampleRate) noexcept
{
    const double rate = (std::isfinite (sampleRate) && sampleRate > 0.0) ? sampleRate : 44100.0;
    // 30 seconds at 44100 Hz give 1,323,000 samples. Rounding up keeps the full time at fractional
    // rates.
    return juce::jmax (1, (int) std::ceil (captureSeconds * rate));
}

void CaptureRecorder::prepare (int numChannels, double newSampleRate)
{
    sampleRate = (std::isfinite (newSampleRate) && newSampleRate > 0.0) ? newSampleRate : 44100.0;
    const int channels = juce::jmax (1, numChannels);
    const int length = capacityFor (sampleRate);

    if (capture.getNumChannels() != channels || capture.getNumSamples() != length)
    {
        capture.setSize (channels, length);
        capture.clear();
        // The positions referred to the old buffer and could lie past the end of a smaller one.
        resetTake();
    }
}

void CaptureRecorder::setClock (MillisecondClock newClock)
{
    // An empty function is replaced by the system clock, so clock can be called without a check.
    clock = newClock ? std::move (newClock) : MillisecondClock (systemMilliseconds);
}

void CaptureRecorder::resetTake() noexcept
{
    capture.clear();  // does nothing when the buffer is already flagged clear
    resetPositions();
}

void CaptureRecorder::resetRecordedTake() noexcept
{
    // recordedEnd may lie beyond the current position: after 5000 samples and a restart that
    // recorded 1000, all 5000 are cleared.
    capture.clear (0, juce::jmin (recordedEnd, capacity()));
    resetPositions();
}

void CaptureRecorder::resetPositions() noexcept
{
    recordPosition = 0;
    recordedEnd = 0;
    timelineStartKnown = false;
    resetDetector();
    wordDetected = false;
    recordedSamples = 0;
    takeLength = 0;
}

void CaptureRecorder::resetDetector() noexcept
{
    stopRule.reset();
}

bool CaptureRecorder::rearmGuardAllows() const noexcept
{
    const uint32_t finishedAt = lastFinishMs;

    if (finishedAt == 0)
        return true;

    // Unsigned subtraction stays right when the millisecond counter wraps: a finish at 4294967000
    // and a clock of 500 give 796 ms, which is still inside the guard.
    return (uint32_t) (clock() - finishedAt) >= rearmGuardMs;
}

// Leaves lastFinishMs alone, so a manual stop does not start the rearm guard.
int CaptureRecorder::stopRecording() noexcept
{
    if (recording.load() != 1)
        return -1;

    // Stored before recording drops to 0, so a thread that sees the recording ended also finds its
    // length.
    takeLength = recordPosition;
    recording = 0;
    return recordPosition;
}

CaptureRecorder::BlockResult CaptureRecorder::recordBlock (const juce::AudioBuffer<float>& block,
                                                           int64_t timelineSample,
                                                           bool isPlaying,
                                                           bool hasTimeline,
                                                           double bodySec,
                                                           double sensitivity) noexcept
{
    // A stopped transport pauses the take without ending it. With no timeline, isPlaying is
    // ignored and each block is recorded.
    if (recording.load() != 1 || (hasTimeline && ! isPlaying))
        return BlockResult::continuing;

    const auto tuning = WordDetectorTuning::make (sampleRate, bodySec, sensitivity);
    const int blockLength = block.getNumSamples();

    // Must run before the append, since it may move recordPosition. When it ends the take, the
    // current block is left out.
    if (alignToTimeline (timelineSample, hasTimeline, blockLength, tuning) == Alignment::finishNow)
        return finish();

    const int firstNewSample = recordPosition;
    // The last block is cut to the space left, so the write cannot pass the end of the buffer.
    appendBlock (block, juce::jmin (juce::jmax (0, capacity() - recordPosition), blockLength));

    // A full buffer ends the take even if no word was found. When the detector stops inside a
    // block, the take still keeps that block's remaining samples.
    if (detect (firstNewSample, recordPosition, tuning) || recordPosition >= capacity())
        return finish();

    return BlockResult::continuing;
}

CaptureRecorder::Alignment CaptureRecorder::alignToTimeline (int64_t timelineSample,
                                                             bool hasTimeline,
                                                             int blockLength,
                                                             const WordDetectorTuning& tuning) noexcept
{
    // The first block fixes where the take lies on the timeline; later blocks are measured against
    // it.
    if (! timelineStartKnown)
    {
        startTL = hasTimeline ? timelineSample : 0;
        timelineStartKnown = true;
        return Alignment::record;
    }

    if (! hasTimeline || recordPosition <= 0)
        return Alignment::record;

    // Wrapping arithmetic: absurd host positions must not overflow.
    const auto drift = (int64_t) ((uint64_t) timelineSample - (uint64_t) startTL.load() - (uint64_t) recordPosition);

    // With a start of 1000 and 4096 samples recorded, the host should be at 5096. A block at 5100
    // drifts by 4 and is simply appended.
    if (drift >= -driftToleranceSamples && drift <= driftToleranceSamples)
        return Alignment::record;

    // A forward jump is bridged only if the whole block still fits behind the silence, so that
    // later samples keep their timeline position.
    if (drift > 0 && (int64_t) capacity() - recordPosition - drift >= blockLength)
    {
        skipAhead ((int) drift, tuning);
        return Alignment::record;
    }

    // The jump went backwards or too far ahead. A take that already has its word is worth keeping;
    // one without is started over at the new position.
    if (stopRule.hasWord())
        return Alignment::finishNow;

    restartAt (timelineSample);
    return Alignment::record;
}

void CaptureRecorder::skipAhead (int numSamples, const WordDetectorTuning& tuning) noexcept
{
    // Samples from before a restart may still lie here, so the gap has to be zeroed.
    capture.clear (recordPosition, numSamples);  // does nothing when the buffer is already flagged clear
    recordPosition += numSamples;
    recordedSamples = recordPosition;
    // The skipped samples never pass through detect, so the detector's window has to begin afresh
    // at the new position.
    stopRule.detector.restartWindowAt (capture, recordPosition, tuning);
}

// recordedEnd keeps its value, because resetRecordedTake must still clear what the abandoned take
// wrote.
void CaptureRecorder::restartAt (int64_t timelineSample) noexcept
{
    // The old samples stay in `capture` and are overwritten as the new take grows.
    recordPosition = 0;
    recordedSamples = 0;
    startTL = timelineSample;
    resetDetector();
    wordDetected = false;
}

void CaptureRecorder::appendBlock (const juce::AudioBuffer<float>& block, int numSamples) noexcept
{
    if (numSamples <= 0)
        return;

    // Surplus channels on either side are left out: those of the block are not recorded, those of
    // the take are not written.
    const int sharedChannels = juce::jmin (capture.getNumChannels(), block.getNumChannels());

    for (int channel = 0; channel < sharedChannels; ++channel)
    {
        if (block.hasBeenCleared())
            capture.clear (channel, recordPosition, numSamples);
        else
            copyFiniteSamples (capture.getWritePointer (channel, recordPosition), block.getReadPointer (channel), numSamples);
    }

    recordPosition += numSamples;
    // After a restart the position is behind the furthest sample written, so only a larger value
    // may replace it.
    recordedEnd = juce::jmax (recordedEnd, recordPosition);
    recordedSamples = recordPosition;
}

// Runs the live detector over capture[from, to). Returns true when the stop point has been reached.
bool CaptureRecorder::detect (int from, int to, const WordDetectorTuning& tuning) noexcept
{
    for (int i = from; i < to; ++i)
    {
        const auto average = stopRule.detector.slide (capture, i, tuning);
        // Without an average for this sample there is nothing to judge.
        if (! average.has_value())
            continue;

        const auto step = stopRule.judge (i, *average, tuning);
        if (step == CaptureStopRule::Step::stop)
            return true;
        // Makes getCaptureState report finishing while the recording runs on to its stop point.
        if (step == CaptureStopRule::Step::wordFound)
            wordDetected = true;
    }

    return false;
}

CaptureRecorder::BlockResult CaptureRecorder::finish() noexcept
{
    const uint32_t now = clock();
    lastFinishMs = now != 0 ? now : 1;  // 0 stands for "no finish yet"
    takeLength = recordPosition;
    recording = 0;
    return BlockResult::finished;
}

void CaptureRecorder::installTake (int length, int64_t timelineStart) noexcept
{
    // Limits the length to the buffer; a negative one gives an empty take.
    recordPosition = juce::jlimit (0, capacity(), length);
    recordedSamples = recordPosition;
    takeLength = recordPosition;
    recording = 0;
    startTL = timelineStart;
    timelineStartKnown = true;
}

CaptureState CaptureRecorder::getCaptureState() const noexcept
{
    // Checked first because takeLength may still hold the length of an earlier take while a new
    // one is being recorded.
    if (recording.load() == 1)
        return wordDetected.load() ? CaptureState::finishing : CaptureState::recording;

    return takeLength.load() >= 1 ? CaptureState::ready : CaptureState::empty;
}
