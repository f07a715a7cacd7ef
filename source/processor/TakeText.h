#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstddef>
#include <cstdint>
#include <optional>

// The text that holds a take's samples in the saved state: the byte count in decimal, a full stop,
// then the bytes six bits to a character, lowest bit first, from the table
// ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+" (the framework's
// MemoryBlock::toBase64Encoding, which older and newer versions of the plug-in read and write).
// The bytes are the samples as little-endian 32-bit floats, interleaved frame by frame.
//
// These functions go straight between samples and characters: no byte block, no string in between.
namespace takeText
{
// Characters that carry `bytes` bytes: six bits each, the last one padded with zeros.
int64_t charactersFor (int64_t bytes) noexcept;

// The whole text's length for `channels` × `frames` samples, byte count and full stop included.
size_t textLength (int channels, int frames) noexcept;

// Writes the text for the first `frames` samples of every channel of `take` (zeros when it is
// flagged clear) to `destination`, which holds textLength (channels, frames) characters. No NUL.
void write (const juce::AudioBuffer<float>& take, int frames, char* destination);

// The byte count a text declares and where its characters start; nullopt unless the text starts
// with one or more digits and a full stop and the count is at most maxBytes (checked digit by
// digit, so no figure overflows).
struct Declared
{
    int64_t bytes = 0;
    const char* characters = nullptr;
};
std::optional<Declared> readDeclaredBytes (const char* text, const char* end, int64_t maxBytes) noexcept;

// Whether [characters, end) holds at least `count` characters of the table's range '+'..'z'
// (the framework's decoder skips every other character, and so do these functions).
bool holdsCharacters (const char* characters, const char* end, int64_t count) noexcept;

// Decodes frames × channels interleaved samples from the characters of a text that declares
// declaredBytes (at least frames × channels × 4) into the channels of `destination`, as the
// framework's decoder would read them. Samples that decode as NaN or infinity become 0.
// False when the text holds fewer characters than its declared bytes need; the destination may
// then hold part of the samples.
bool readSamples (const char* characters, const char* end, int64_t declaredBytes, float* const* destination,
                  int channels, int frames) noexcept;
} // namespace takeText
