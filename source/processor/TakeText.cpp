#include "TakeText.h"

#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

namespace takeText
{
namespace
{
constexpr int bytesPerSample = 4;
constexpr char encodingTable[] = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";

// Each byte's 6-bit value, or -1 for a byte the decoder skips. Every byte from '+' to 'z' counts,
// those outside the encoding table (',', '-', ':', '[' and the like) as 0, as the framework reads
// them. Bytes of multi-byte UTF-8 sequences are all 0x80 or above, so they are skipped like the
// characters they belong to.
constexpr std::array<int8_t, 256> makeDecodingTable()
{
    std::array<int8_t, 256> table {};
    for (auto& value : table)
        value = -1;
    for (int c = '+'; c <= 'z'; ++c)
        table[(size_t) c] = 0;
    for (int value = 0; value < 64; ++value)
        table[(size_t) (unsigned char) encodingTable[value]] = (int8_t) value;
    return table;
}

constexpr auto decodingTable = makeDecodingTable();

bool isCounted (unsigned char c) noexcept
{
    return (unsigned char) (c - '+') <= (unsigned char) ('z' - '+');
}

// Three bytes to four characters at a time; one or two bytes left over give two or three characters
// whose missing bits are zeros.
char* encodeBytes (const uint8_t* bytes, size_t count, char* out) noexcept
{
    size_t i = 0;
    for (; i + 3 <= count; i += 3, out += 4)
    {
        const uint32_t group = (uint32_t) bytes[i] | (uint32_t) bytes[i + 1] << 8 | (uint32_t) bytes[i + 2] << 16;
        out[0] = encodingTable[group & 63];
        out[1] = encodingTable[(group >> 6) & 63];
        out[2] = encodingTable[(group >> 12) & 63];
        out[3] = encodingTable[group >> 18];
    }

    if (i < count)
    {
        const bool twoLeft = count - i == 2;
        const uint32_t group = (uint32_t) bytes[i] | (twoLeft ? (uint32_t) bytes[i + 1] << 8 : 0u);
        *out++ = encodingTable[group & 63];
        *out++ = encodingTable[(group >> 6) & 63];
        if (twoLeft)
            *out++ = encodingTable[group >> 12];
    }
    return out;
}

void writeLittleEndianFloat (float value, uint8_t* destination) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    std::memcpy (destination, &bits, sizeof (bits));
}

// The count as the framework writes it (an unsigned int in decimal).
int writeByteCount (uint64_t bytes, char* destination) noexcept
{
    char digits[24];
    const int length = std::snprintf (digits, sizeof (digits), "%u", (unsigned int) bytes);
    std::memcpy (destination, digits, (size_t) length);
    return length;
}
} // namespace

int64_t charactersFor (int64_t bytes) noexcept
{
    return (bytes * 8 + 5) / 6;
}

size_t textLength (int channels, int frames) noexcept
{
    const auto bytes = (uint64_t) channels * (uint64_t) frames * bytesPerSample;
    char digits[24];
    return (size_t) writeByteCount (bytes, digits) + 1 + (size_t) charactersFor ((int64_t) bytes);
}

void write (const juce::AudioBuffer<float>& take, int frames, char* destination)
{
    const int channels = take.getNumChannels();
    const auto bytes = (uint64_t) channels * (uint64_t) frames * bytesPerSample;
    char* out = destination + writeByteCount (bytes, destination);
    *out++ = '.';

    // Interleaved a chunk at a time; a chunk of a multiple of three frames is a whole number of
    // three-byte groups, so only the last chunk can end inside one.
    constexpr int framesPerChunk = 3 * 256;
    std::vector<uint8_t> chunk ((size_t) juce::jmin (frames, framesPerChunk) * (size_t) channels * bytesPerSample);
    const auto* const* source = take.getArrayOfReadPointers();
    const bool silent = take.hasBeenCleared();

    for (int start = 0; start < frames; start += framesPerChunk)
    {
        const int count = juce::jmin (framesPerChunk, frames - start);
        uint8_t* interleaved = chunk.data();
        for (int frame = start; frame < start + count; ++frame)
            for (int channel = 0; channel < channels; ++channel, interleaved += bytesPerSample)
                writeLittleEndianFloat (silent ? 0.0f : source[channel][frame], interleaved);

        out = encodeBytes (chunk.data(), (size_t) (interleaved - chunk.data()), out);
    }
}

std::optional<Declared> readDeclaredBytes (const char* text, const char* end, int64_t maxBytes) noexcept
{
    int64_t count = 0;
    bool anyDigit = false;

    for (;; ++text)
    {
        if (text == end)
            return std::nullopt;
        if (*text == '.')
            break;
        if (*text < '0' || *text > '9')
            return std::nullopt;

        count = count * 10 + (*text - '0');
        anyDigit = true;

        if (count > maxBytes)
            return std::nullopt;
    }

    if (! anyDigit)
        return std::nullopt;

    return Declared { count, text + 1 };
}

bool holdsCharacters (const char* characters, const char* end, int64_t count) noexcept
{
    // Counted a block at a time without a branch per byte, which the compiler vectorises.
    constexpr ptrdiff_t blockSize = 4096;
    const auto* p = reinterpret_cast<const unsigned char*> (characters);
    const auto* const last = reinterpret_cast<const unsigned char*> (end);

    while (count > 0)
    {
        if (last - p < count)
            return false; // even if every byte counted

        const auto* const blockEnd = p + juce::jmin (blockSize, last - p);
        int64_t counted = 0;
        for (; p < blockEnd; ++p)
            counted += isCounted (*p) ? 1 : 0;
        count -= counted;
    }
    return true;
}

bool readSamples (const char* characters, const char* end, int64_t declaredBytes, float* const* destination,
                  int channels, int frames) noexcept
{
    const auto* p = reinterpret_cast<const unsigned char*> (characters);
    const auto* const last = reinterpret_cast<const unsigned char*> (end);
    uint64_t bits = 0; // the stream's next bitCount bits, lowest first
    int bitCount = 0;
    int64_t used = 0;
    int frame = 0, channel = 0;

    while (frame < frames)
    {
        if (last - p >= 4)
        {
            const int a = decodingTable[p[0]], b = decodingTable[p[1]];
            const int c = decodingTable[p[2]], d = decodingTable[p[3]];
            if ((a | b | c | d) >= 0)
            {
                bits |= (uint64_t) (a | b << 6 | c << 12 | d << 18) << bitCount;
                bitCount += 24;
                p += 4;
                used += 4;
            }
            else if (a >= 0)
            {
                bits |= (uint64_t) a << bitCount;
                bitCount += 6;
                ++p;
                ++used;
            }
            else
            {
                ++p;
            }
        }
        else
        {
            if (p == last)
                return false;
            const int value = decodingTable[*p++];
            if (value < 0)
                continue;
            bits |= (uint64_t) value << bitCount;
            bitCount += 6;
            ++used;
        }

        for (; bitCount >= 32 && frame < frames; bitCount -= 32, bits >>= 32)
        {
            const auto word = (uint32_t) bits;
            float sample;
            std::memcpy (&sample, &word, sizeof (sample));
            destination[channel][frame] = std::isfinite (sample) ? sample : 0.0f;
            if (++channel == channels)
            {
                channel = 0;
                ++frame;
            }
        }
    }

    return holdsCharacters (reinterpret_cast<const char*> (p), end, charactersFor (declaredBytes) - used);
}
} // namespace takeText
