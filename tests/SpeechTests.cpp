// The shipped spoken phrase ("Hello there", made with espeak-ng) through capture, detection and rendering.
#include "EngineTestHarness.h"
#include "engine/capture/OnsetDetection.h"
#include "TestPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

namespace
{
juce::AudioBuffer<float> readSpeech (double& sampleRate)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto file = juce::File (VESPERINE_SOURCE_DIR).getChildFile ("resources/demo/hello_there.wav");
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    juce::AudioBuffer<float> audio;
    if (reader == nullptr)
        return audio;
    sampleRate = reader->sampleRate;
    audio.setSize (2, (int) reader->lengthInSamples);
    reader->read (&audio, 0, (int) reader->lengthInSamples, 0, true, true);
    return audio;
}
} // namespace

TEST (Speech, CapturedByItselfAndTheSwellRisesIntoTheWord)
{
    double rate = 0.0;
    const auto speech = readSpeech (rate);
    ASSERT_GT (speech.getNumSamples(), 0);

    EngineHarness h (rate, 2);
    h.position = (int64_t) (4.0 * rate);
    h.engine.postCommand (EngineCommand::startCapture);
    for (int start = 0; start < speech.getNumSamples(); start += 512)
    {
        juce::AudioBuffer<float> block (2, 512);
        block.clear();
        for (int c = 0; c < 2; ++c)
            block.copyFrom (c, 0, speech, c, start, juce::jmin (512, speech.getNumSamples() - start));
        h.engine.process (block, h.position, true, true);
        h.position += 512;
        if (! h.engine.snapshot().recording)
            break;
    }

    // The detector stopped the capture by itself, Body + 350 ms after the word began.
    ASSERT_EQ (h.engine.getCaptureState(), CaptureState::ready);
    EXPECT_LT (h.engine.snapshot().takeLength, speech.getNumSamples());
    EXPECT_EQ (h.engine.snapshot().startTL, (int64_t) (4.0 * rate));
    ASSERT_TRUE (h.settle());

    // "Hello" starts about 0.57 s into the recording, after the half-second lead-in.
    EXPECT_NEAR (h.engine.snapshot().onsetSeconds, 0.57, 0.05);
    const int length = h.engine.snapshot().swellLength;
    ASSERT_EQ (length, (int) std::lround (h.engine.getSettings().swellLengthSec.load() * rate));

    // The swell rises: its last 50 ms are far louder than its first 50 ms.
    const int window = (int) (0.05 * rate);
    const auto swell = installedSwellOf (h.engine);
    const float first = swell.getRMSLevel (0, 0, window);
    const float last = swell.getRMSLevel (0, length - window, window);
    EXPECT_GT (last, 10.0f * first);
}
