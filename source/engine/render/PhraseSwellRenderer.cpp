/*
 * Renders phrases one after another with an impulse prepared at construction. A phrase either goes
 * block by block through the capture recorder or is copied in as a finished take; both ways set
 * the take's length and then share one step that renders the swell and turns its take-relative
 * positions into timeline places. The swell stays in a member buffer that the next phrase
 * overwrites, so a caller must copy it first.
 */
#include "PhraseSwellRenderer.h"

#include "engine/playback/SwellPlacement.h"

#include <cmath>

namespace
{
// Not zero, since TailConvolver never reuses a spectrum under key 0.
constexpr uint64_t builtImpulseKey = 1; // one impulse for the renderer's life: its spectrum is kept
} // namespace

PhraseSwellRenderer::PhraseSwellRenderer (double rate, int channels, const RenderSettings& settingsToUse,
                                          const UserImpulses& userImpulses)
    : sampleRate (rate)
    , numChannels (juce::jmax (1, channels))
    , settings (settingsToUse)
    , block (numChannels, phraseCaptureBlockSize)
{
    // Sized to what this impulse needs, as the engine sizes its own.
    const int impulseCapacity = impulseCapacityFor (sampleRate);
    const auto recipe = impulseRecipeFor (numChannels, impulseCapacity, sampleRate, settings, userImpulses);
    impulse.setSize (numChannels, impulseSamplesNeeded (recipe, userImpulses));
    impulse.clear();
    impulseLength = buildImpulse (impulse, impulseCapacity, sampleRate, settings, userImpulses);

    // Room for the Length and no more: the convolution then computes only what the swell keeps, as no
    // phrase is rendered twice (the engine keeps 13 s, so a change of Length reuses its convolution).
    const int swellCapacity = (int) std::ceil (swellCapacitySeconds * sampleRate);
    const double lengthSamples = std::ceil (juce::jmax (0.0, settings.swellLengthSec) * sampleRate);
    // Limited as a double before the cast, so a huge Length cannot overflow the int, and a zero or
    // negative one still gives one sample. A Length of 2.5 s at 48000 Hz gives 120000, if the
    // capacity allows it.
    result.renderOutput.setSize (numChannels, (int) juce::jlimit (1.0, (double) swellCapacity, lengthSamples));
    result.renderOutput.clear();
    cache.keepWorkBuffers = true;
}

// The bool only tells this constructor from the copy constructor, which the class deletes. The
// recorder, cache and result start fresh; only the settings, the impulse and the output size are
// taken over.
PhraseSwellRenderer::PhraseSwellRenderer (const PhraseSwellRenderer& other, bool)
    : sampleRate (other.sampleRate)
    , numChannels (other.numChannels)
    , settings (other.settings)
    , impulseLength (other.impulseLength)
    , block (numChannels, phraseCaptureBlockSize)
{
    impulse.makeCopyOf (other.impulse);
    result.renderOutput.setSize (numChannels, other.result.renderOutput.getNumSamples());
    result.renderOutput.clear();
    cache.keepWorkBuffers = true;
}

PhraseSwellRenderer PhraseSwellRenderer::withTheImpulseOf (const PhraseSwellRenderer& other)
{
    return PhraseSwellRenderer (other, true);
}

void PhraseSwellRenderer::capture (const juce::AudioBuffer<float>& audio, int from, int available, int64_t startTL)
{
    recorder.prepare (numChannels, sampleRate); // allocates the first time only
    recorder.resetRecordedTake();
    recorder.startRecording();

    int fed = 0;
    while (recorder.recording.load() == 1)
    {
        // Once the input has run out without a word, the take is stopped by hand. If a word was
        // detected, silent blocks follow until the recorder ends the take itself.
        if (fed >= available && ! recorder.wordDetected.load())
        {
            recorder.stopRecording();
            break;
        }

        block.clear();
        // With 1000 samples available, the second block takes 488 and keeps 24 zeroes from the
        // clear; later blocks take 0 and are all silence.
        const int count = juce::jlimit (0, phraseCaptureBlockSize, available - fed);
        // Missing channels repeat the last one of the source, so a mono phrase feeds both sides of
        // a stereo capture.
        for (int channel = 0; channel < numChannels && count > 0; ++channel)
            block.copyFrom (channel, 0, audio, juce::jmin (channel, audio.getNumChannels() - 1), from + fed, count);
        recorder.recordBlock (block, startTL + fed, true, true, settings.bodySec, settings.sensitivity);
        fed += phraseCaptureBlockSize;
    }

    lastTakeLength = juce::jmin (recorder.takeLength.load(), recorder.capture.getNumSamples());
}

PlacedSwell PhraseSwellRenderer::render (const juce::AudioBuffer<float>& audio, int from, int available,
                                         int64_t startTL, int64_t heardUntil)
{
    // A start beyond the end of the audio gives 0, and the capture then stops before its first
    // block.
    available = juce::jmax (0, juce::jmin (available, audio.getNumSamples() - from));
    capture (audio, from, available, startTL);
    return renderAndPlace (recorder.capture, startTL, heardUntil);
}

PlacedSwell PhraseSwellRenderer::renderCaptured (const juce::AudioBuffer<float>& audio, int from, int takeLength,
                                                 int64_t startTL, int64_t heardUntil)
{
    lastTakeLength = juce::jmax (0, juce::jmin (takeLength, audio.getNumSamples() - from));
    // Holds at least one sample even for an empty take; lastTakeLength still says 0, and that is
    // the length passed to the render.
    capturedTake.setSize (numChannels, juce::jmax (1, lastTakeLength), false, false, true);
    for (int channel = 0; channel < numChannels && lastTakeLength > 0; ++channel)
        capturedTake.copyFrom (channel, 0, audio, juce::jmin (channel, audio.getNumChannels() - 1), from,
                               lastTakeLength);
    return renderAndPlace (capturedTake, startTL, heardUntil);
}

PlacedSwell PhraseSwellRenderer::renderAndPlace (const juce::AudioBuffer<float>& takeAudio, int64_t startTL,
                                                 int64_t heardUntil)
{
    PlacedSwell placed;
    // Cleared first, so that the previous phrase's length cannot pass for this one's.
    result.renderLength = 0;
    renderTake (takeAudio, lastTakeLength, impulse, impulseLength, sampleRate, startTL, settings, numChannels, result,
                cache, { 0, builtImpulseKey });
    // A negative onset means there is nothing to place, and the default placement goes back.
    if (result.renderOnset < 0)
        return placed;

    // Onset and word are offsets from the take's start: startTL 96000 with an onset of 4800 gives
    // 100800. Both are set even when no swell was rendered.
    placed.onset = startTL + result.renderOnset;
    placed.word = startTL + result.renderWordPosition;
    if (result.renderLength <= 0)
        return placed;

    // The cut only changes the placement: the full swell stays in the buffer, and skipped tells
    // the caller where its heard part begins.
    const auto heard = SwellPlacement { startTL, result.renderWordPosition, result.renderLength, sampleRate }
                           .heardPartFor (settings.gapSec, heardUntil);
    placed.start = heard.start;
    placed.length = heard.length;
    placed.skipped = heard.skipped;
    return placed;
}
