#pragma once

#include "engine/capture/CaptureRecorder.h"
#include "engine/capture/PhraseCaptureRun.h"
#include "engine/playback/SwellPlacement.h"
#include "SwellRenderer.h"
#include "engine/impulse/UserImpulses.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>


// Captures and renders one phrase after another with one impulse, each exactly as the plug-in would
// have, had that phrase been captured on its own: for the stem tool and the whole-pass capture.
// Runs on a worker or a tool's thread; it allocates.
class PhraseSwellRenderer
{
public:
    // Builds the impulse once, for these settings.
    PhraseSwellRenderer (double sampleRate, int numChannels, const RenderSettings& settings,
                         const UserImpulses& userImpulses);

    // A second renderer for another thread, with the same settings and a copy of the other's impulse
    // (nothing is built again). It renders every phrase as the other would, sample for sample.
    static PhraseSwellRenderer withTheImpulseOf (const PhraseSwellRenderer& other);

    // Plays audio[from, from + available) into a capture started at timeline sample startTL (silence
    // after it, a manual stop when it runs out without a word), renders the swell and places it,
    // cut at timeline 0 and at heardUntil (where the recording ends).
    PlacedSwell render (const juce::AudioBuffer<float>& audio, int from, int available, int64_t startTL,
                        int64_t heardUntil);

    // The same for a phrase whose capture is known to have ended by itself exactly at
    // from + takeLength (its stop point's block, or the take's capacity): the audio is the take.
    PlacedSwell renderCaptured (const juce::AudioBuffer<float>& audio, int from, int takeLength, int64_t startTL,
                                int64_t heardUntil);

    // The last render's swell before the Level: swellLength() samples per channel.
    const juce::AudioBuffer<float>& swell() const noexcept { return result.renderOutput; }
    int swellLength() const noexcept { return result.renderLength; }
    int takeLength() const noexcept { return lastTakeLength; }
    int getImpulseLength() const noexcept { return impulseLength; }

    // The longest take a phrase's capture records, in samples.
    static int takeCapacityFor (double sampleRate) noexcept { return CaptureRecorder::capacityFor (sampleRate); }

private:
    PhraseSwellRenderer (const PhraseSwellRenderer& other, bool copyTheImpulse);
    void capture (const juce::AudioBuffer<float>& audio, int from, int available, int64_t startTL);
    PlacedSwell renderAndPlace (const juce::AudioBuffer<float>& take, int64_t startTL, int64_t heardUntil);

    double sampleRate;
    int numChannels;
    RenderSettings settings;
    juce::AudioBuffer<float> impulse;
    int impulseLength = 0;
    juce::AudioBuffer<float> take; // the capture's 30 s, sized at the first capture
    CaptureRecorder recorder { take };
    juce::AudioBuffer<float> capturedTake;
    juce::AudioBuffer<float> block;
    SwellRender result;
    RenderCache cache;
    int lastTakeLength = 0;

    JUCE_DECLARE_NON_COPYABLE (PhraseSwellRenderer)
};
