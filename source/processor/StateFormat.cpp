#include "StateFormat.h"

#include "PhrasesState.h"
#include "TakeText.h"
#include "UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <cmath>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace
{
const char* const captureTag = "CAPTURE";
constexpr int bytesPerSample = 4;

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

    const auto rate = stateFormat::readSampleRate (capture, fallbackSampleRate);

    if (! rate.has_value())
        return std::nullopt;

    header.sampleRate = *rate;
    header.startTL = capture.getStringAttribute ("startTL", "0").getLargeIntValue();

    // The text is read where it is, in the attribute or (standing in for it) in the saved blob.
    const auto& value = capture.getStringAttribute ("data");
    const bool kept = ! keptTakeText.empty() && value == untrustedXml::takeTextStandIn;
    const auto text = kept ? keptTakeText : std::string_view (value.toRawUTF8());
    const auto data = stateFormat::checkSampleText (text, header.channels, header.length);

    if (! data.has_value())
        return std::nullopt;

    header.declaredBytes = data->declaredBytes;
    return CheckedCapture { header, data->characters, data->end };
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

// A "data" text the block leaves a gap for: the first `frames` samples of every channel of audio.
struct SampleGap
{
    const juce::AudioBuffer<float>* audio = nullptr;
    int frames = 0;
};

// copyXmlToBinary's block for root, whose last children are `added`, with every gap's text written
// into its empty "data" value, in order. False when the block does not end as expected.
bool spliceTexts (const juce::XmlElement& root, const std::vector<juce::XmlElement*>& added,
                  const std::vector<SampleGap>& gaps, juce::MemoryBlock& destination)
{
    juce::MemoryBlock framed;
    juce::AudioProcessor::copyXmlToBinary (root, framed);

    // On one line each child is written as it is alone: the block ends with the added children,
    // root's closing tag and a zero byte.
    std::string tail;
    for (const auto* element : added)
        tail += element->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString();
    tail += "</" + root.getTagName().toStdString() + ">";
    tail.push_back ('\0');

    const auto* blob = static_cast<const char*> (framed.getData());
    if (framed.getSize() < 8 + tail.size()
        || std::memcmp (blob + framed.getSize() - tail.size(), tail.data(), tail.size()) != 0)
        return false;

    // Every other attribute of the added children is a figure, so their empty "data" values are
    // the only ones in the tail.
    const std::string emptyData = "data=\"\"";
    std::vector<size_t> splits;
    for (auto at = tail.find (emptyData); at != std::string::npos; at = tail.find (emptyData, at + emptyData.size()))
        splits.push_back (framed.getSize() - tail.size() + at + emptyData.size() - 1);
    if (splits.size() != gaps.size())
        return false;

    size_t textBytes = 0;
    for (const auto& gap : gaps)
        textBytes += takeText::textLength (gap.audio->getNumChannels(), gap.frames);

    juce::MemoryBlock result (framed.getSize() + textBytes);
    auto* out = static_cast<char*> (result.getData());
    size_t from = 0;
    for (size_t i = 0; i < gaps.size(); ++i)
    {
        std::memcpy (out, blob + from, splits[i] - from);
        out += splits[i] - from;
        from = splits[i];
        takeText::write (*gaps[i].audio, gaps[i].frames, out);
        out += takeText::textLength (gaps[i].audio->getNumChannels(), gaps[i].frames);
    }
    std::memcpy (out, blob + from, framed.getSize() - from);

    const auto textLength = juce::ByteOrder::swapIfBigEndian ((uint32_t) (result.getSize() - 9));
    std::memcpy (static_cast<char*> (result.getData()) + 4, &textLength, sizeof (textLength));
    destination.swapWith (result);
    return true;
}

struct TakeToWrite
{
    const juce::AudioBuffer<float>* audio = nullptr;
    int frames = 0;
    double sampleRate = 0.0;
    int64_t startTL = 0;
};

// Root with the take and the phrases added, when memory holds them; false, with root as it was, when not.
bool tryWriting (juce::XmlElement& root, const TakeToWrite* take, const PassTakes* phrases,
                 const std::vector<const PassPhraseTake*>& savedPhrases, juce::MemoryBlock& destination)
{
    std::vector<juce::XmlElement*> added;

    try
    {
        std::vector<SampleGap> gaps;
        if (take != nullptr)
        {
            added.push_back (makeCaptureElementWithoutData (take->audio->getNumChannels(), take->frames,
                                                            take->sampleRate, take->startTL)
                                 .release());
            root.addChildElement (added.back());
            gaps.push_back ({ take->audio, take->frames });
        }
        if (phrases != nullptr)
        {
            added.push_back (makePhrasesElementWithoutData (*phrases, savedPhrases).release());
            root.addChildElement (added.back());
            for (const auto* phrase : savedPhrases)
                gaps.push_back ({ &phrase->audio, phrase->audio.getNumSamples() });
        }

        if (spliceTexts (root, added, gaps, destination))
            return true;

        jassertfalse; // the framework wrote the document differently: let it write the texts too
        auto gap = gaps.cbegin();
        for (auto* element : added)
        {
            const auto fill = [&gap] (juce::XmlElement& e)
            {
                e.setAttribute ("data", makeDataText (*gap->audio, gap->frames));
                ++gap;
            };
            if (element->hasTagName (captureTag))
                fill (*element);
            else
                for (auto* phrase : element->getChildIterator())
                    fill (*phrase);
        }
        juce::AudioProcessor::copyXmlToBinary (root, destination);
        return true;
    }
    catch (const std::bad_alloc&)
    {
    }

    for (auto* element : added)
        root.removeChildElement (element, true);
    return false;
}

void writeStateBlobWith (juce::XmlElement& root, const juce::AudioBuffer<float>* take, int length, double sampleRate,
                         int64_t startTL, const PassTakes* phrases, juce::MemoryBlock& destination)
{
    TakeToWrite takeToWrite { take, take != nullptr ? juce::jmin (length, take->getNumSamples()) : 0, sampleRate,
                              startTL };
    const auto* withTake =
        take != nullptr && take->getNumChannels() > 0 && takeToWrite.frames > 0 ? &takeToWrite : nullptr;

    try
    {
        const auto savedPhrases = phrases != nullptr ? phrasesToSave (*phrases) : std::vector<const PassPhraseTake*>();
        if (! savedPhrases.empty() && tryWriting (root, withTake, phrases, savedPhrases, destination))
            return;
    }
    catch (const std::bad_alloc&)
    {
    }

    if (withTake != nullptr && tryWriting (root, withTake, nullptr, {}, destination))
        return;

    juce::AudioProcessor::copyXmlToBinary (root, destination);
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
    writeStateBlobWith (root, &take, length, sampleRate, startTL, nullptr, destination);
}

void writeStateBlob (juce::XmlElement& root, const PassTakes* take, const PassTakes* phrases,
                     juce::MemoryBlock& destination)
{
    if (take != nullptr && ! take->empty())
    {
        const auto& only = take->phrases.front();
        writeStateBlobWith (root, &only.audio, only.audio.getNumSamples(), take->sampleRate, only.startTL, phrases,
                            destination);
    }
    else
        writeStateBlobWith (root, nullptr, 0, 0.0, 0, phrases, destination);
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

std::optional<PassTakes> readCaptureElement (const juce::XmlElement& root, double fallbackSampleRate,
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
        juce::AudioBuffer<float> audio (header.channels, header.length);

        // One pass over the text: the samples straight into the take, then the count of what is left.
        if (! takeText::readSamples (checked->characters, checked->end, header.declaredBytes,
                                     audio.getArrayOfWritePointers(), header.channels, header.length))
            return std::nullopt;

        return PassTakes::ofOneTake (std::move (audio), header.length, header.sampleRate, header.startTL);
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

namespace stateFormat
{
std::optional<double> readSampleRate (const juce::XmlElement& element, double fallbackSampleRate)
{
    if (! element.hasAttribute ("sr"))
        return std::isfinite (fallbackSampleRate) && fallbackSampleRate > 0.0 ? fallbackSampleRate : 0.0;

    const double rate = element.getDoubleAttribute ("sr");

    // Not a number is not above 0 either: the engine's rate stands in, as for 0.
    if (std::isnan (rate) || rate <= 0.0)
        return 0.0;
    if (! std::isfinite (rate))
        return std::nullopt;
    if (rate < CaptureLimits::minSampleRate || rate > CaptureLimits::maxSampleRate)
        return std::nullopt;

    return rate;
}

// A first bound from the text's length in bytes, so that nothing is sized beyond what the text
// could fill.
std::optional<SampleText> checkSampleText (std::string_view text, int channels, int length)
{
    const char* const end = text.data() + text.size();
    const auto data = takeText::readDeclaredBytes (text.data(), end, CaptureLimits::maxDataBytes);

    if (! data.has_value())
        return std::nullopt;

    const int64_t neededBytes = (int64_t) channels * length * bytesPerSample;

    if (data->bytes < neededBytes || data->bytes > 2 * neededBytes + 64)
        return std::nullopt;

    if (end - data->characters < takeText::charactersFor (data->bytes))
        return std::nullopt;

    return SampleText { data->bytes, data->characters, end };
}
} // namespace stateFormat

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
