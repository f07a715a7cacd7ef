// The Windows renderer against the Linux one on the same take: CTest first renders the demo voice
// with both programs into VESPERINE_RENDER_PARITY_DIR (windows/ and linux/).
#include "TestPaths.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

namespace
{
// Decodes the whole file into float samples. The `true` lets createReaderFor delete the stream
// even when it makes no reader; data that is not WAV then gives an empty buffer, which the size
// checks in the test catch.
juce::AudioBuffer<float> readWav (const juce::File& file)
{
    juce::WavAudioFormat wav;
    std::unique_ptr<juce::AudioFormatReader> reader (wav.createReaderFor (file.createInputStream().release(), true));
    if (reader == nullptr)
        return {};
    juce::AudioBuffer<float> audio ((int) reader->numChannels, (int) reader->lengthInSamples);
    reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
    return audio;
}
} // namespace

TEST (RenderParity, WindowsRendererMatchesTheLinuxOneOnTheDemoTake)
{
    const juce::File folder (VESPERINE_RENDER_PARITY_DIR);
    for (const auto* name : { "hello_there_swell.wav", "hello_there_aligned.wav" })
    {
        SCOPED_TRACE (name);
        const auto linuxFile = folder.getChildFile ("linux").getChildFile (name);
        // The skip leaves the whole test, not just this name.
        if (! linuxFile.existsAsFile())
            GTEST_SKIP() << "no Linux render at " << linuxFile.getFullPathName();

        const auto windows = readWav (folder.getChildFile ("windows").getChildFile (name));
        const auto linuxRender = readWav (linuxFile);
        // The sample loop indexes both buffers by the Linux sizes, so these checks have to be
        // fatal: a shorter Windows render would be read past its end.
        ASSERT_GT (linuxRender.getNumSamples(), 0);
        ASSERT_EQ (windows.getNumChannels(), linuxRender.getNumChannels());
        ASSERT_EQ (windows.getNumSamples(), linuxRender.getNumSamples());

        float largest = 0.0f, difference = 0.0f;
        for (int c = 0; c < linuxRender.getNumChannels(); ++c)
            for (int i = 0; i < linuxRender.getNumSamples(); ++i)
            {
                largest = std::max (largest, std::abs (linuxRender.getSample (c, i)));
                difference = std::max (difference, std::abs (windows.getSample (c, i) - linuxRender.getSample (c, i)));
            }
        EXPECT_GT (largest, 0.01f) << "a silent render proves nothing";
        // The largest gap allowed is about a third of one 16-bit step (1/32768, about 3.05e-5).
        EXPECT_LE (difference, 1.0e-5f);
    }
}
