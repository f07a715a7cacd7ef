#include "StateFormat.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
const char* const captureTag = "CAPTURE";
constexpr int bytesPerSample = 4;

using TextPointer = juce::String::CharPointerType;

int64_t charactersForBytes (int64_t bytes) noexcept
{
    return (bytes * 8 + 5) / 6;
}

// The framework's decoder skips characters outside '+'..'z' and reads each of the others as 6 bits.
bool isDecodedCharacter (juce::juce_wchar c) noexcept
{
    return c >= '+' && c <= 'z';
}

void writeLittleEndianFloat (float value, uint8_t* destination) noexcept
{
    uint32_t bits;
    std::memcpy (&bits, &value, sizeof (bits));
    bits = juce::ByteOrder::swapIfBigEndian (bits);
    std::memcpy (destination, &bits, sizeof (bits));
}

float readLittleEndianFloat (const uint8_t* source) noexcept
{
    const uint32_t bits = juce::ByteOrder::littleEndianInt (source);
    float value;
    std::memcpy (&value, &bits, sizeof (value));
    return value;
}

struct DataText
{
    int64_t declaredBytes = 0;
    TextPointer encoded;
};

// The digits before the first '.', read here because the framework's decoder would allocate
// whatever they claim (a sign or a huge figure included).
std::optional<DataText> readDataText (const juce::String& text)
{
    auto cursor = text.getCharPointer();
    int64_t count = 0;
    bool anyDigit = false;

    for (;;)
    {
        const auto c = cursor.getAndAdvance();

        if (c == '.')
            break;
        if (c < '0' || c > '9')
            return std::nullopt;

        count = count * 10 + (c - '0');
        anyDigit = true;

        if (count > CaptureLimits::maxDataBytes)
            return std::nullopt;
    }

    if (! anyDigit)
        return std::nullopt;

    return DataText { count, cursor };
}

// Just past the characters that carry `bytes`, or nullopt when the text ends before them.
std::optional<TextPointer> findEndOfEncodedBytes (TextPointer encoded, int64_t bytes) noexcept
{
    for (auto remaining = charactersForBytes (bytes); remaining > 0;)
    {
        const auto c = encoded.getAndAdvance();

        if (c == 0)
            return std::nullopt;
        if (isDecodedCharacter (c))
            --remaining;
    }

    return encoded;
}

std::optional<double> readSampleRate (const juce::XmlElement& capture, double fallbackSampleRate)
{
    if (! capture.hasAttribute ("sr"))
        return std::isfinite (fallbackSampleRate) && fallbackSampleRate > 0.0 ? fallbackSampleRate : 0.0;

    const double rate = capture.getDoubleAttribute ("sr");

    // Not a number is not above 0 either: the engine's rate stands in, as for 0.
    if (std::isnan (rate) || rate <= 0.0)
        return 0.0;
    if (! std::isfinite (rate))
        return std::nullopt;
    if (rate < CaptureLimits::minSampleRate || rate > CaptureLimits::maxSampleRate)
        return std::nullopt;

    return rate;
}

struct CheckedCapture
{
    CaptureHeader header;
    const juce::String* dataText = nullptr;
    TextPointer endOfEncodedBytes;
};

std::optional<CheckedCapture> checkCapture (const juce::XmlElement& capture, double fallbackSampleRate)
{
    CaptureHeader header;

    const auto channels = capture.getStringAttribute ("channels").getLargeIntValue();
    const auto length = capture.getStringAttribute ("length").getLargeIntValue();

    if (channels < 1 || channels > CaptureLimits::maxChannels || length < 1 || length > CaptureLimits::maxLength)
        return std::nullopt;

    header.channels = (int) channels;
    header.length = (int) length;

    const auto rate = readSampleRate (capture, fallbackSampleRate);

    if (! rate.has_value())
        return std::nullopt;

    header.sampleRate = *rate;
    header.startTL = capture.getStringAttribute ("startTL", "0").getLargeIntValue();

    const auto& text = capture.getStringAttribute ("data");
    const auto data = readDataText (text);

    if (! data.has_value())
        return std::nullopt;

    const int64_t neededBytes = channels * length * bytesPerSample;

    if (data->declaredBytes < neededBytes || data->declaredBytes > 2 * neededBytes + 64)
        return std::nullopt;

    const auto end = findEndOfEncodedBytes (data->encoded, data->declaredBytes);

    if (! end.has_value())
        return std::nullopt;

    header.declaredBytes = data->declaredBytes;
    return CheckedCapture { header, &text, *end };
}

bool decodeBytes (const CheckedCapture& checked, juce::MemoryBlock& bytes)
{
    const auto& text = *checked.dataText;

    // Characters past the declared bytes are cut off so the decoder never walks an unbounded tail.
    const bool decoded = checked.endOfEncodedBytes.isEmpty()
                             ? bytes.fromBase64Encoding (text)
                             : bytes.fromBase64Encoding (juce::String (text.getCharPointer(), checked.endOfEncodedBytes));

    return decoded && (int64_t) bytes.getSize() == checked.header.declaredBytes;
}
} // namespace

std::unique_ptr<juce::XmlElement> makeCaptureElement (const juce::AudioBuffer<float>& take, int length,
                                                      double sampleRate, int64_t startTL)
{
    const int channels = take.getNumChannels();
    const int samples = juce::jmin (length, take.getNumSamples());

    if (channels <= 0 || samples <= 0)
        return nullptr;

    try
    {
        juce::MemoryBlock bytes ((size_t) channels * (size_t) samples * bytesPerSample, true);

        if (! take.hasBeenCleared())
        {
            auto* destination = static_cast<uint8_t*> (bytes.getData());
            const auto* const* source = take.getArrayOfReadPointers();

            for (int frame = 0; frame < samples; ++frame)
                for (int channel = 0; channel < channels; ++channel, destination += bytesPerSample)
                    writeLittleEndianFloat (source[channel][frame], destination);
        }

        auto capture = std::make_unique<juce::XmlElement> (captureTag);
        capture->setAttribute ("channels", channels);
        capture->setAttribute ("length", samples);
        capture->setAttribute ("sr", sampleRate);
        capture->setAttribute ("startTL", juce::String ((juce::int64) startTL));
        capture->setAttribute ("data", bytes.toBase64Encoding());
        return capture;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

std::optional<CaptureHeader> readCaptureHeader (const juce::XmlElement& capture, double fallbackSampleRate)
{
    if (const auto checked = checkCapture (capture, fallbackSampleRate))
        return checked->header;

    return std::nullopt;
}

std::optional<RestoredTake> readCaptureElement (const juce::XmlElement& root, double fallbackSampleRate)
{
    const auto* capture = root.getChildByName (captureTag);

    if (capture == nullptr)
        return std::nullopt;

    const auto checked = checkCapture (*capture, fallbackSampleRate);

    if (! checked.has_value())
        return std::nullopt;

    const auto& header = checked->header;

    try
    {
        juce::MemoryBlock bytes;

        if (! decodeBytes (*checked, bytes))
            return std::nullopt;

        RestoredTake take;
        take.audio.setSize (header.channels, header.length);
        take.length = header.length;
        take.sampleRate = header.sampleRate;
        take.startTL = header.startTL;

        const auto* source = static_cast<const uint8_t*> (bytes.getData());
        auto* const* destination = take.audio.getArrayOfWritePointers();

        for (int frame = 0; frame < header.length; ++frame)
        {
            for (int channel = 0; channel < header.channels; ++channel, source += bytesPerSample)
            {
                const float sample = readLittleEndianFloat (source);
                destination[channel][frame] = std::isfinite (sample) ? sample : 0.0f;
            }
        }

        return take;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

std::unique_ptr<juce::XmlElement> cleanParameterState (const juce::XmlElement& root, const juce::StringArray& knownIds)
{
    auto clean = std::make_unique<juce::XmlElement> (root.getTagName());
    juce::StringArray seen;

    for (const auto* child : root.getChildIterator())
    {
        const auto id = child->getStringAttribute ("id");

        if (! child->hasTagName ("PARAM") || ! child->hasAttribute ("value") || ! knownIds.contains (id)
            || seen.contains (id))
            continue;

        seen.add (id);
        auto* param = clean->createNewChildElement ("PARAM");
        param->setAttribute ("id", id);
        param->setAttribute ("value", child->getStringAttribute ("value"));
    }

    return clean;
}
