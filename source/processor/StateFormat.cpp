#include "StateFormat.h"

#include "TakeText.h"
#include "UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>

namespace
{
const char* const captureTag = "CAPTURE";
constexpr int bytesPerSample = 4;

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
    const char* characters = nullptr; // the "data" text's characters, after the byte count
    const char* end = nullptr;
};

// Every figure, and a first bound from the "data" text's length in bytes, so that no take is sized
// beyond what its text could fill. Whether the text holds enough characters is counted while the
// samples are read (or by readCaptureHeader).
std::optional<CheckedCapture> checkCapture (const juce::XmlElement& capture, double fallbackSampleRate,
                                            std::string_view keptTakeText = {})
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

    // The text is read where it is, in the attribute or (standing in for it) in the saved blob.
    const auto& value = capture.getStringAttribute ("data");
    const bool kept = ! keptTakeText.empty() && value == untrustedXml::takeTextStandIn;
    const char* const text = kept ? keptTakeText.data() : value.getCharPointer().getAddress();
    const char* const end = kept ? text + keptTakeText.size() : text + std::strlen (text);
    const auto data = takeText::readDeclaredBytes (text, end, CaptureLimits::maxDataBytes);

    if (! data.has_value())
        return std::nullopt;

    const int64_t neededBytes = channels * length * bytesPerSample;

    if (data->bytes < neededBytes || data->bytes > 2 * neededBytes + 64)
        return std::nullopt;

    if (end - data->characters < takeText::charactersFor (data->bytes))
        return std::nullopt;

    header.declaredBytes = data->bytes;
    return CheckedCapture { header, data->characters, end };
}

// The "CAPTURE" element with every attribute in the saved order, "data" still empty.
std::unique_ptr<juce::XmlElement> makeCaptureElementWithoutData (int channels, int length, double sampleRate,
                                                                 int64_t startTL)
{
    auto capture = std::make_unique<juce::XmlElement> (captureTag);
    capture->setAttribute ("channels", channels);
    capture->setAttribute ("length", length);
    capture->setAttribute ("sr", sampleRate);
    capture->setAttribute ("startTL", juce::String ((juce::int64) startTL));
    capture->setAttribute ("data", juce::String());
    return capture;
}

juce::String makeDataText (const juce::AudioBuffer<float>& take, int length)
{
    const auto textLength = takeText::textLength (take.getNumChannels(), length);
    juce::HeapBlock<char, true> text (textLength); // throws std::bad_alloc when memory runs out
    takeText::write (take, length, text.get());
    return juce::String (juce::CharPointer_UTF8 (text.get()), juce::CharPointer_UTF8 (text.get() + textLength));
}

// copyXmlToBinary's block for root, whose last child is a "CAPTURE" with an empty "data", with the
// take's text written into that gap. False when the block does not end as expected.
bool spliceTakeText (const juce::XmlElement& root, const juce::AudioBuffer<float>& take, int length,
                     juce::MemoryBlock& destination)
{
    juce::MemoryBlock framed;
    juce::AudioProcessor::copyXmlToBinary (root, framed);

    // The block ends with: data=""/></PARAMETERS> and a zero byte.
    const std::string opening = "data=\"";
    const std::string closing = "\"/></" + root.getTagName().toStdString() + ">";
    const auto* blob = static_cast<const char*> (framed.getData());
    const size_t closingBytes = closing.size() + 1;

    if (framed.getSize() < 8 + opening.size() + closingBytes)
        return false;

    const size_t split = framed.getSize() - closingBytes;
    if (std::memcmp (blob + split - opening.size(), opening.data(), opening.size()) != 0
        || std::memcmp (blob + split, closing.data(), closingBytes) != 0)
        return false;

    const size_t textBytes = takeText::textLength (take.getNumChannels(), length);
    juce::MemoryBlock result (framed.getSize() + textBytes);
    auto* out = static_cast<char*> (result.getData());
    std::memcpy (out, blob, split);
    takeText::write (take, length, out + split);
    std::memcpy (out + split + textBytes, blob + split, closingBytes);

    const auto textLength = juce::ByteOrder::swapIfBigEndian ((uint32_t) (result.getSize() - 9));
    std::memcpy (out + 4, &textLength, sizeof (textLength));
    destination.swapWith (result);
    return true;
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
        auto capture = makeCaptureElementWithoutData (channels, samples, sampleRate, startTL);
        capture->setAttribute ("data", makeDataText (take, samples));
        return capture;
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
}

void writeStateBlob (juce::XmlElement& root, const juce::AudioBuffer<float>& take, int length, double sampleRate,
                     int64_t startTL, juce::MemoryBlock& destination)
{
    const int channels = take.getNumChannels();
    const int samples = juce::jmin (length, take.getNumSamples());

    if (channels <= 0 || samples <= 0)
    {
        juce::AudioProcessor::copyXmlToBinary (root, destination);
        return;
    }

    auto* capture = makeCaptureElementWithoutData (channels, samples, sampleRate, startTL).release();
    root.addChildElement (capture);

    try
    {
        if (spliceTakeText (root, take, samples, destination))
            return;

        jassertfalse; // the framework wrote the document differently: let it write the text too
        capture->setAttribute ("data", makeDataText (take, samples));
        juce::AudioProcessor::copyXmlToBinary (root, destination);
        return;
    }
    catch (const std::bad_alloc&)
    {
    }

    root.removeChildElement (capture, true);
    juce::AudioProcessor::copyXmlToBinary (root, destination);
}

std::optional<CaptureHeader> readCaptureHeader (const juce::XmlElement& capture, double fallbackSampleRate)
{
    const auto checked = checkCapture (capture, fallbackSampleRate);

    if (! checked.has_value()
        || ! takeText::holdsCharacters (checked->characters, checked->end,
                                        takeText::charactersFor (checked->header.declaredBytes)))
        return std::nullopt;

    return checked->header;
}

std::optional<RestoredTake> readCaptureElement (const juce::XmlElement& root, double fallbackSampleRate,
                                                std::string_view keptTakeText)
{
    const auto* capture = root.getChildByName (captureTag);

    if (capture == nullptr)
        return std::nullopt;

    const auto checked = checkCapture (*capture, fallbackSampleRate, keptTakeText);

    if (! checked.has_value())
        return std::nullopt;

    const auto& header = checked->header;

    try
    {
        RestoredTake take;
        take.audio.setSize (header.channels, header.length);

        // One pass over the text: the samples straight into the take, then the count of what is left.
        if (! takeText::readSamples (checked->characters, checked->end, header.declaredBytes,
                                     take.audio.getArrayOfWritePointers(), header.channels, header.length))
            return std::nullopt;

        take.length = header.length;
        take.sampleRate = header.sampleRate;
        take.startTL = header.startTL;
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
