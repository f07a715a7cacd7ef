/*
 * Checks how a take of audio becomes a CAPTURE element and how it is read back. The write tests
 * pin the exact attributes and text, the round trip sends noise and awkward floats through XML
 * text, and the read tests alter a valid element and state whether it is refused, tolerated or
 * repaired. The helpers form a chain: makeTake supplies samples, makeCaptureElement encodes them,
 * and makeStateRoot puts the element under a root for readCaptureElement. Finite samples are
 * compared bit by bit, so a rounding step anywhere on the way would fail.
 */
#include "processor/StateFormat.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <vector>

namespace
{
// Noise plus the float values most likely to lose bits on the way: signed zero, denormals, extremes.
juce::AudioBuffer<float> makeTake (int channels, int length, int seed = 1)
{
    juce::AudioBuffer<float> take (channels, length);
    juce::Random random (seed);

    // The buffer's constructor leaves the samples undefined, so the loop has to set each one.
    // nextFloat gives values from 0 up to but not including 1, mapped here to -1 up to 1.
    for (int channel = 0; channel < channels; ++channel)
        for (int i = 0; i < length; ++i)
            take.setSample (channel, i, random.nextFloat() * 2.0f - 1.0f);

    const float specials[] = { -0.0f, 1.0e-40f, std::numeric_limits<float>::max(),
                               -std::numeric_limits<float>::min(), 1.0f };
    // Only the first channel gets these values, and a short take gets as many as fit: a one-sample
    // take holds just -0.0f.
    for (int i = 0; i < juce::jmin (length, (int) std::size (specials)); ++i)
        take.setSample (0, i, specials[i]);

    return take;
}

bool sameBits (float a, float b)
{
    // A plain == would call -0.0f and 0.0f equal and so miss a lost sign bit.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// A root as a saved state holds it: parameters first, the take last.
std::unique_ptr<juce::XmlElement> makeStateRoot (std::unique_ptr<juce::XmlElement> capture)
{
    auto root = std::make_unique<juce::XmlElement> ("PARAMETERS");
    auto* param = root->createNewChildElement ("PARAM");
    param->setAttribute ("id", "sensitivity");
    param->setAttribute ("value", 50.0);

    // makeCaptureElement returns null when there is nothing to store; the root then holds
    // parameters only. The root owns and deletes its children, hence the release.
    if (capture != nullptr)
        root->addChildElement (capture.release());

    return root;
}

juce::MemoryBlock decodeData (const juce::XmlElement& capture)
{
    juce::MemoryBlock bytes;
    bytes.fromBase64Encoding (capture.getStringAttribute ("data"));
    return bytes;
}

// Works on its own copy of the bytes. New bytes are zeroed, and the encoder writes the new size as
// the prefix, so the count and the characters agree even though the size no longer fits the take.
juce::String encodeBytes (juce::MemoryBlock bytes, size_t newSize)
{
    bytes.setSize (newSize, true);
    return bytes.toBase64Encoding();
}

void expectSameSamples (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual, int length)
{
    // A failed assertion leaves only this helper, not the test that called it; the channel check
    // has to come first so that getSample is not asked for a channel that is not there.
    ASSERT_EQ (expected.getNumChannels(), actual.getNumChannels());
    ASSERT_GE (actual.getNumSamples(), length);

    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (sameBits (expected.getSample (channel, i), actual.getSample (channel, i)))
                << "channel " << channel << " sample " << i;
}
} // namespace

TEST (StateFormatWrite, StereoTakeOf1000SamplesAt48kHz)
{
    struct Case
    {
        int samplesHeld, lengthAsked;
    };

    // The written length is the smaller of the asked length and what the buffer holds.
    for (const auto& c : { Case { 1000, 1000 }, Case { 1200, 1000 }, Case { 1000, 5000 } })
    {
        SCOPED_TRACE (juce::String (c.samplesHeld) + " held, " + juce::String (c.lengthAsked) + " asked");
        const auto capture = makeCaptureElement (makeTake (2, c.samplesHeld), c.lengthAsked, 48000.0, 123456);
        ASSERT_NE (capture, nullptr);

        EXPECT_TRUE (capture->hasTagName ("CAPTURE"));
        const char* names[] = { "channels", "length", "sr", "startTL", "data" };
        // Asserted before the loop, which reads attributes by index. The order of the names is
        // part of what is checked.
        ASSERT_EQ (capture->getNumAttributes(), 5);
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ (capture->getAttributeName (i), names[i]);

        EXPECT_EQ (capture->getStringAttribute ("channels"), "2");
        EXPECT_EQ (capture->getStringAttribute ("length"), "1000");
        EXPECT_EQ (capture->getStringAttribute ("sr"), "48000.0");
        EXPECT_EQ (capture->getStringAttribute ("startTL"), "123456");

        const auto data = capture->getStringAttribute ("data");
        // 2 channels x 1000 samples x 4 bytes is 8000 bytes, or 64000 bits. At six bits a
        // character that is 10666.7, rounded up to 10667, after the five characters of the prefix.
        EXPECT_TRUE (data.startsWith ("8000."));
        EXPECT_EQ (data.length(), 5 + 10667);
    }

    // An empty buffer and an asked length of zero both yield no element at all, rather than one
    // with a length of 0.
    EXPECT_EQ (makeCaptureElement (juce::AudioBuffer<float>(), 10, 48000.0, 0), nullptr);
    EXPECT_EQ (makeCaptureElement (makeTake (2, 10), 0, 48000.0, 0), nullptr);
}

// Worked by hand: 1.0f is 0x3F800000 and -2.0f is 0xC0000000, written low byte first and frame by frame;
// bits run from the lowest bit of byte 0 upward, six to a character, lowest bit first.
TEST (StateFormatWrite, DataFollowsByteAndBitOrder)
{
    struct Case
    {
        std::vector<float> frame;
        const char* expected;
    };

    // For 1.0f alone, bits 23 to 29 are set. The first three groups of six are zero, the fourth
    // has only its top bit, the fifth is full and the sixth holds the two clear bits left over:
    // six characters after the byte count and its dot. Two floats are 64 bits and need eleven.
    for (const auto& c : { Case { { 1.0f }, "4....f+." }, Case { { 1.0f, -2.0f }, "8....f+.....L" } })
    {
        juce::AudioBuffer<float> take ((int) c.frame.size(), 1);
        for (int channel = 0; channel < take.getNumChannels(); ++channel)
            take.setSample (channel, 0, c.frame[(size_t) channel]);

        const auto capture = makeCaptureElement (take, 1, 44100.0, 0);
        ASSERT_NE (capture, nullptr);
        EXPECT_EQ (capture->getStringAttribute ("data"), c.expected);
        EXPECT_EQ (capture->getStringAttribute ("sr"), "44100.0");
    }
}

TEST (StateFormatRoundTrip, ReproducesSamplesRateAndTimelineStart)
{
    struct Case
    {
        int channels, length;
        double sampleRate;
        int64_t startTL;
    };

    // The timeline starts cover negative values, values beyond 32 bits and the largest 64-bit
    // integer, which a detour through a double would round.
    const Case cases[] = {
        { 2, 1000, 48000.0, 123456 },
        { 1, 1, 44100.0, -48000 },
        { 2, 777, 96000.0, (int64_t (1) << 32) + 5 },
        { 2, 64, 22050.0, -(int64_t (1) << 40) },
        { 1, 300, 768000.0, std::numeric_limits<int64_t>::max() },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " x " + juce::String (c.length) + ", startTL "
                      + juce::String ((juce::int64) c.startTL));
        // The length doubles as the seed, so the cases carry different noise.
        const auto take = makeTake (c.channels, c.length, c.length);
        const auto root = makeStateRoot (makeCaptureElement (take, c.length, c.sampleRate, c.startTL));

        // Through the XML text, as the host stores it.
        const auto reparsed = juce::parseXML (root->toString());
        ASSERT_NE (reparsed, nullptr);

        // The fallback rate matches none of the cases, so a reader that missed the stored rate
        // would be caught.
        const auto restored = readCaptureElement (*reparsed, 12345.0);
        ASSERT_TRUE (restored.has_value());
        EXPECT_EQ (restored->takeLength(), c.length);
        EXPECT_EQ (restored->sampleRate, c.sampleRate);
        EXPECT_EQ (restored->phrases[0].startTL, c.startTL);
        EXPECT_EQ (restored->phrases[0].audio.getNumSamples(), c.length);
        expectSameSamples (take, restored->phrases[0].audio, c.length);
    }
}

TEST (StateFormatRead, SampleRateFallsBackOrRejects)
{
    struct Case
    {
        const char* sr; // nullptr: attribute missing
        double fallback;
        std::optional<double> expected;
    };

    // Three outcomes: a missing attribute takes the fallback; a value that is present but not
    // above 0 gives 0.0, whatever the fallback; a value above 0 must be plausible. 1000000 still
    // passes, while 999, 2000000 and infinity refuse the whole capture.
    const Case cases[] = {
        { nullptr, 44100.0, 44100.0 },
        { nullptr, 0.0, 0.0 }, // processor not prepared yet
        { "96000.0", 44100.0, 96000.0 },
        { "1000000", 44100.0, 1000000.0 },
        { "0", 44100.0, 0.0 },
        { "-3", 44100.0, 0.0 },
        { "1e-300", 44100.0, std::nullopt },
        { "999", 44100.0, std::nullopt },
        { "2000000", 44100.0, std::nullopt },
        { "inf", 44100.0, std::nullopt },
        { "-inf", 44100.0, 0.0 },
        { "nan", 44100.0, 0.0 }, // not above 0: the engine's rate stands in
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sr != nullptr ? c.sr : "missing");
        auto capture = makeCaptureElement (makeTake (1, 8), 8, 48000.0, 0);

        if (c.sr == nullptr)
            capture->removeAttribute ("sr");
        else
            capture->setAttribute ("sr", c.sr);

        const auto restored = readCaptureElement (*makeStateRoot (std::move (capture)), c.fallback);
        ASSERT_EQ (restored.has_value(), c.expected.has_value());
        if (restored.has_value())
            EXPECT_EQ (restored->sampleRate, *c.expected);
    }
}

// Every case is refused by the header check, before any byte is decoded or any buffer sized.
TEST (StateFormatRead, RefusesBrokenOrHostileCaptures)
{
    // The cases below each change one attribute of a copy of this element, so a refusal can only
    // come from that change.
    const auto valid = makeCaptureElement (makeTake (2, 10), 10, 48000.0, 0); // 80 bytes
    const auto bytes = decodeData (*valid);
    const auto validData = valid->getStringAttribute ("data");

    struct Case
    {
        const char* attribute;
        std::optional<juce::String> value; // nullopt: attribute removed
    };

    // Several figures would look valid if cut to 32 bits: 4294967306 is 2^32 + 10, the true
    // length, and 4294967376 is 2^32 + 80, the true byte count. Dropping one character leaves 106
    // x 6 = 636 bits where 80 bytes need 640. The count 224 is refused here because the text
    // behind it is too short; 225 is refused even with matching text.
    const Case cases[] = {
        { "channels", juce::String ("0") },
        { "channels", std::nullopt },
        { "channels", juce::String ("-2") },
        { "channels", juce::String ("65") },
        { "length", juce::String ("0") },
        { "length", std::nullopt },
        { "length", juce::String ("23040001") },
        { "length", juce::String ("4294967306") },
        { "data", std::nullopt },
        { "data", juce::String() },
        { "data", juce::String ("80") },
        { "data", juce::String ("-5.") },
        { "data", juce::String ("1099511627776.") },
        { "data", juce::String ("4294967376.") + validData.fromFirstOccurrenceOf (".", false, false) },
        { "data", juce::String ("8x0.") + validData.fromFirstOccurrenceOf (".", false, false) },
        { "data", juce::String (" 80.") + validData.fromFirstOccurrenceOf (".", false, false) },
        { "data", validData.fromFirstOccurrenceOf (".", true, false) },
        { "data", encodeBytes (bytes, bytes.getSize() - 1) },
        { "data", validData.dropLastCharacters (1) },
        { "data", juce::String ("224.") + validData.fromFirstOccurrenceOf (".", false, false) },
        { "data", encodeBytes (bytes, 2 * bytes.getSize() + 65) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.attribute) + " = " + c.value.value_or ("(missing)").substring (0, 24));
        auto capture = std::make_unique<juce::XmlElement> (*valid);

        if (c.value.has_value())
            capture->setAttribute (c.attribute, *c.value);
        else
            capture->removeAttribute (c.attribute);

        // Must run before the next line, which moves the element away.
        EXPECT_FALSE (readCaptureHeader (*capture, 48000.0).has_value());
        EXPECT_FALSE (readCaptureElement (*makeStateRoot (std::move (capture)), 48000.0).has_value());
    }

    // Figures that would overflow 32 bits, backed by tiny data.
    auto huge = std::make_unique<juce::XmlElement> (*valid);
    huge->setAttribute ("channels", 64);
    huge->setAttribute ("length", CaptureLimits::maxLength);
    EXPECT_FALSE (readCaptureHeader (*huge, 48000.0).has_value());
}

TEST (StateFormatRead, IgnoresDataPastTheTake)
{
    const auto take = makeTake (2, 10);
    const auto valid = makeCaptureElement (take, 10, 48000.0, 0); // 80 bytes
    const auto bytes = decodeData (*valid);
    const auto validData = valid->getStringAttribute ("data");

    // The first two carry a larger count with matching text: 88 bytes, and 224, one less than the
    // size refused in the test above. The last two keep the count of 80 and add characters behind
    // it. The take needs only the first 80 bytes.
    const juce::String variants[] = {
        encodeBytes (bytes, 88),
        encodeBytes (bytes, 2 * 80 + 64),
        validData + "AbC+9",
        validData + " \n",
    };

    for (const auto& data : variants)
    {
        SCOPED_TRACE (data.substring (0, 12));
        auto capture = std::make_unique<juce::XmlElement> (*valid);
        capture->setAttribute ("data", data);

        const auto restored = readCaptureElement (*makeStateRoot (std::move (capture)), 48000.0);
        ASSERT_TRUE (restored.has_value());
        EXPECT_EQ (restored->phrases[0].audio.getNumSamples(), 10);
        expectSameSamples (take, restored->phrases[0].audio, 10);
    }
}

TEST (StateFormatRead, NonFiniteSamplesBecomeSilence)
{
    const float inf = std::numeric_limits<float>::infinity();
    juce::AudioBuffer<float> take (1, 4);
    // The finite 0.5f at the end shows that only the bad samples are replaced, not the whole take.
    const float samples[] = { std::numeric_limits<float>::quiet_NaN(), inf, -inf, 0.5f };
    for (int i = 0; i < 4; ++i)
        take.setSample (0, i, samples[i]);

    const auto restored = readCaptureElement (*makeStateRoot (makeCaptureElement (take, 4, 48000.0, 0)), 48000.0);
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->phrases[0].audio.getSample (0, 0), 0.0f);
    EXPECT_EQ (restored->phrases[0].audio.getSample (0, 1), 0.0f);
    EXPECT_EQ (restored->phrases[0].audio.getSample (0, 2), 0.0f);
    EXPECT_EQ (restored->phrases[0].audio.getSample (0, 3), 0.5f);
}

TEST (StateFormatClean, ReadsTheFirstCaptureAndKeepsOnlyKnownParameters)
{
    // The two captures differ in start, channels, length and rate, so the checks on 111 and one
    // channel can only be met by the first.
    auto root = makeStateRoot (makeCaptureElement (makeTake (1, 8), 8, 48000.0, 111));
    auto* mode = root->createNewChildElement ("PARAM");
    mode->setAttribute ("id", "mode");
    mode->setAttribute ("value", "1");
    mode->setAttribute ("junk", "x");
    root->addChildElement (makeCaptureElement (makeTake (2, 16), 16, 44100.0, 222).release());
    root->createNewChildElement ("PARIM")->setAttribute ("id", "gapMs"); // a bit flip
    auto* unknown = root->createNewChildElement ("PARAM");
    unknown->setAttribute ("id", "noSuchParameter");
    unknown->setAttribute ("value", "3");
    auto* again = root->createNewChildElement ("PARAM");
    again->setAttribute ("id", "mode");
    again->setAttribute ("value", "0");
    root->createNewChildElement ("PARAM")->setAttribute ("id", "gapMs"); // no value

    const auto restored = readCaptureElement (*root, 48000.0);
    ASSERT_TRUE (restored.has_value());
    EXPECT_EQ (restored->phrases[0].startTL, 111);
    EXPECT_EQ (restored->phrases[0].audio.getNumChannels(), 1);

    // One element survives. The sensitivity entry and the unknown id are not on the list, PARIM
    // has the wrong tag, gapMs has no value, and the second mode loses to the first. The junk
    // attribute goes too.
    const auto clean = cleanParameterState (*root, { "mode", "gapMs" });
    EXPECT_EQ (clean->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()),
               "<PARAMETERS><PARAM id=\"mode\" value=\"1\"/></PARAMETERS>");
}
