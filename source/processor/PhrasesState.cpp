#include "PhrasesState.h"

#include "TakeText.h"
#include "UntrustedXml.h"
#include "engine/capture/PassRecorder.h"

#include <new>

static_assert (untrustedXml::maxKeptTexts >= maxPassPhrases + 1, "a take and every phrase of a pass can be kept");

namespace
{
const char* const phrasesTag = "PHRASES";
const char* const phraseTag = "PHRASE";
constexpr int64_t bytesPerSample = 4;

// A whole number in plain decimal, within [low, high] (which lie within ±maxTimelineSample). Read
// digit by digit, so no figure overflows; anything else (spaces, a '+', a fraction) is refused.
std::optional<int64_t> readWholeNumber (const juce::XmlElement& element, const char* name, int64_t low, int64_t high)
{
    if (! element.hasAttribute (name))
        return std::nullopt;

    const char* text = element.getStringAttribute (name).toRawUTF8();
    const bool negative = *text == '-';
    text += negative ? 1 : 0;

    // Refuses an empty value and a lone '-'.
    if (*text == 0)
        return std::nullopt;

    uint64_t magnitude = 0;
    for (; *text != 0; ++text)
    {
        // Testing against a tenth of the limit before multiplying keeps magnitude from wrapping;
        // the test after it catches a last digit that goes past the limit. "-120" builds 1, 12 and
        // 120, then becomes -120.
        if (*text < '0' || *text > '9' || magnitude > (uint64_t) PhrasesLimits::maxTimelineSample / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + (uint64_t) (*text - '0');
        if (magnitude > (uint64_t) PhrasesLimits::maxTimelineSample)
            return std::nullopt;
    }

    const auto value = negative ? -(int64_t) magnitude : (int64_t) magnitude;
    if (value < low || value > high)
        return std::nullopt;
    return value;
}

// A missing attribute yields the given default, but a present one must be exactly "0" or "1";
// "true" is refused rather than taken as the default.
std::optional<bool> readFlag (const juce::XmlElement& element, const char* name, bool missing)
{
    if (! element.hasAttribute (name))
        return missing;
    const auto& value = element.getStringAttribute (name);
    if (value == "0" || value == "1")
        return value == "1";
    return std::nullopt;
}

// Where a "data" value's text is: the attribute itself, or the kept text it stands in for.
std::optional<std::string_view> findText (const juce::XmlElement& phrase,
                                          const std::vector<std::string_view>& keptTexts)
{
    const auto& value = phrase.getStringAttribute ("data");
    // The view owns nothing: it points into the attribute or a kept text, so the element and the
    // texts behind keptTexts must outlive its use.
    const std::string_view text (value.toRawUTF8());

    if (keptTexts.empty() || text.empty() || text[0] != untrustedXml::takeTextStandIn[0])
        return text;

    for (size_t index = 0; index < keptTexts.size(); ++index)
        if (text == untrustedXml::keptTextStandIn (index))
            return keptTexts[index];
    return std::nullopt;
}

// One phrase's figures after all checks, held until the whole pass is accepted.
struct CheckedPhrase
{
    int channels = 0;
    int length = 0;
    int64_t startTL = 0;
    bool wholeTake = false;
    bool enabled = true;
    stateFormat::SampleText text;
};

// Both sizes must be at least 1, so an empty phrase is refused. A missing "whole" reads as false
// and a missing "enabled" as true.
std::optional<CheckedPhrase> checkPhrase (const juce::XmlElement& phrase,
                                          const std::vector<std::string_view>& keptTexts)
{
    const auto channels = readWholeNumber (phrase, "channels", 1, CaptureLimits::maxChannels);
    const auto length = readWholeNumber (phrase, "length", 1, CaptureLimits::maxLength);
    const auto startTL =
        readWholeNumber (phrase, "startTL", -PhrasesLimits::maxTimelineSample, PhrasesLimits::maxTimelineSample);
    const auto wholeTake = readFlag (phrase, "whole", false);
    const auto enabled = readFlag (phrase, "enabled", true);

    if (! channels || ! length || ! startTL || ! wholeTake || ! enabled)
        return std::nullopt;

    const auto text = findText (phrase, keptTexts);
    if (! text.has_value())
        return std::nullopt;

    const auto checked = stateFormat::checkSampleText (*text, (int) *channels, (int) *length);
    if (! checked.has_value())
        return std::nullopt;

    return CheckedPhrase { (int) *channels, (int) *length, *startTL, *wholeTake, *enabled, *checked };
}

// Sizes the block exactly and builds the string from a start and an end pointer, so no terminating
// zero is needed. A failed allocation passes through makePhrasesElement to its caller.
juce::String makeDataText (const juce::AudioBuffer<float>& audio)
{
    const auto textLength = takeText::textLength (audio.getNumChannels(), audio.getNumSamples());
    juce::HeapBlock<char, true> text (textLength); // throws std::bad_alloc when memory runs out
    takeText::write (audio, audio.getNumSamples(), text.get());
    return juce::String (juce::CharPointer_UTF8 (text.get()), juce::CharPointer_UTF8 (text.get() + textLength));
}

// Matches the inclusive range that readWholeNumber accepts for positions, so a saved position can
// be read back.
bool onTheTimeline (int64_t sample)
{
    return sample >= -PhrasesLimits::maxTimelineSample && sample <= PhrasesLimits::maxTimelineSample;
}
} // namespace

// Leaves out phrases without audio, but returns an empty list as soon as one phrase or the whole
// pass breaks a limit. The pointers refer into the given pass, which must outlive them and keep
// its phrases in place.
std::vector<const PassPhraseTake*> phrasesToSave (const PassTakes& phrases)
{
    std::vector<const PassPhraseTake*> saved;
    int64_t totalBytes = 0;

    for (const auto& phrase : phrases.phrases)
    {
        const int channels = phrase.audio.getNumChannels();
        const int length = phrase.audio.getNumSamples();
        if (channels <= 0 || length <= 0)
            continue;

        // Widened before multiplying, so the product is not limited to int: 2 channels of 48000
        // samples make 384000 bytes.
        const int64_t bytes = (int64_t) channels * length * bytesPerSample;
        totalBytes += bytes;
        if (channels > CaptureLimits::maxChannels || length > CaptureLimits::maxLength
            || bytes > CaptureLimits::maxDataBytes || ! onTheTimeline (phrase.startTL))
            return {};
        saved.push_back (&phrase);
    }

    if ((int) saved.size() > maxPassPhrases || totalBytes > PhrasesLimits::maxTotalDataBytes
        || ! onTheTimeline (phrases.heardUntil))
        return {};
    return saved;
}

std::unique_ptr<juce::XmlElement> makePhrasesElementWithoutData (const PassTakes& phrases,
                                                                 const std::vector<const PassPhraseTake*>& saved)
{
    auto element = std::make_unique<juce::XmlElement> (phrasesTag);
    element->setAttribute ("sr", phrases.sampleRate);
    // Positions are 64-bit, while XmlElement's numeric attributes are int or double, so they go in
    // as decimal text that readWholeNumber can read back exactly.
    element->setAttribute ("heardUntil", juce::String ((juce::int64) phrases.heardUntil));

    for (const auto* phrase : saved)
    {
        auto* child = element->createNewChildElement (phraseTag);
        child->setAttribute ("channels", phrase->audio.getNumChannels());
        child->setAttribute ("length", phrase->audio.getNumSamples());
        child->setAttribute ("startTL", juce::String ((juce::int64) phrase->startTL));
        child->setAttribute ("whole", phrase->wholeTake ? 1 : 0);
        child->setAttribute ("enabled", phrase->enabled ? 1 : 0);
        // An empty placeholder, filled in later by makePhrasesElement.
        child->setAttribute ("data", juce::String());
    }
    return element;
}

std::unique_ptr<juce::XmlElement> makePhrasesElement (const PassTakes& phrases)
{
    const auto saved = phrasesToSave (phrases);
    if (saved.empty())
        return nullptr;

    auto element = makePhrasesElementWithoutData (phrases, saved);
    // The element has one child per saved phrase in the same order, so a running index pairs each
    // child with its audio.
    size_t index = 0;
    for (auto* child : element->getChildIterator())
        child->setAttribute ("data", makeDataText (saved[index++]->audio));
    return element;
}

std::optional<PassTakes> readPhrasesElement (const juce::XmlElement& root, double fallbackSampleRate,
                                             const std::vector<std::string_view>& keptTexts)
{
    const auto* element = root.getChildByName (phrasesTag);
    if (element == nullptr)
        return std::nullopt;

    const auto rate = stateFormat::readSampleRate (*element, fallbackSampleRate);
    const auto heardUntil =
        readWholeNumber (*element, "heardUntil", -PhrasesLimits::maxTimelineSample, PhrasesLimits::maxTimelineSample);
    if (! rate || ! heardUntil)
        return std::nullopt;

    // Every phrase's figures first: nothing is allocated for a pass that is refused.
    std::vector<CheckedPhrase> checked;
    int64_t totalBytes = 0;

    try
    {
        for (const auto* phrase : element->getChildWithTagNameIterator (phraseTag))
        {
            // Tested before the next phrase is checked, so one phrase too many refuses the pass
            // instead of being dropped from it.
            if ((int) checked.size() == maxPassPhrases)
                return std::nullopt;

            const auto figures = checkPhrase (*phrase, keptTexts);
            if (! figures.has_value())
                return std::nullopt;

            // Summing after each phrase stops the reading as soon as the declared sizes exceed the
            // limit, before audio memory is taken for them.
            totalBytes += figures->text.declaredBytes;
            if (totalBytes > PhrasesLimits::maxTotalDataBytes)
                return std::nullopt;
            checked.push_back (*figures);
        }

        if (checked.empty())
            return std::nullopt;

        PassTakes pass;
        pass.sampleRate = *rate;
        pass.heardUntil = *heardUntil;
        pass.phrases.resize (checked.size());

        for (size_t i = 0; i < checked.size(); ++i)
        {
            const auto& figures = checked[i];
            auto& phrase = pass.phrases[i];
            // The buffer must have its final size before its write pointers are taken. If the text
            // fails to decode, the local pass is discarded together with the phrases already read.
            phrase.audio.setSize (figures.channels, figures.length);
            if (! takeText::readSamples (figures.text.characters, figures.text.end, figures.text.declaredBytes,
                                         phrase.audio.getArrayOfWritePointers(), figures.channels, figures.length))
                return std::nullopt;
            phrase.startTL = figures.startTL;
            phrase.wholeTake = figures.wholeTake;
            phrase.enabled = figures.enabled;
        }
        return pass;
    }
    catch (const std::bad_alloc&)
    {
        // Running out of memory counts as a refused pass, so the caller handles it like unreadable
        // data.
        return std::nullopt;
    }
}
