#pragma once

// Saved states as the framework wraps them, for the state format's tests.
#include <juce_audio_processors/juce_audio_processors.h>

#include <cstring>
#include <initializer_list>
#include <string>

namespace stateBlobs
{
// What the framework's copyXmlToBinary writes for a document.
inline juce::MemoryBlock frameworkBlob (const juce::XmlElement& root)
{
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (root, blob);
    return blob;
}

// A state's text in the framework's wrapping: magic number, byte count (both little-endian), the text
// and a zero byte.
inline juce::MemoryBlock blobOf (const std::string& text)
{
    juce::MemoryBlock blob (8 + text.size() + 1, true);
    const uint32_t header[] = { juce::ByteOrder::swapIfBigEndian ((uint32_t) 0x21324356),
                                juce::ByteOrder::swapIfBigEndian ((uint32_t) text.size()) };
    std::memcpy (blob.getData(), header, sizeof (header));
    std::memcpy (static_cast<char*> (blob.getData()) + 8, text.data(), text.size());
    return blob;
}

// Noise for a stored take, with the given values (those most likely to lose bits on the way) at the
// start of its last channel.
inline juce::AudioBuffer<float> noiseStartingWith (std::initializer_list<float> values, int channels, int frames, int seed)
{
    juce::AudioBuffer<float> audio (channels, frames);
    juce::Random random (seed);
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < frames; ++i)
            audio.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    int i = 0;
    for (auto value : values)
        if (i < frames)
            audio.setSample (channels - 1, i++, value);
    return audio;
}
} // namespace stateBlobs
