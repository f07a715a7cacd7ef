// The take's text in the saved state. Projects move between versions of the plug-in in both
// directions, so what it writes must be exactly the framework's MemoryBlock::toBase64Encoding text
// and what it reads exactly what the framework's fromBase64Encoding makes of any text, hostile ones
// included, with the same texts refused.
#include "StateBlobs.h"
#include "processor/StateFormat.h"
#include "processor/TakeText.h"
#include "processor/UntrustedXml.h"
#include "TestPaths.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace
{
using stateBlobs::blobOf;
using stateBlobs::frameworkBlob;

void writeLittleEndian (uint32_t value, char* destination)
{
    value = juce::ByteOrder::swapIfBigEndian (value);
    std::memcpy (destination, &value, sizeof (value));
}

// Noise with signed zero, a denormal, the largest value, infinity and NaN at its start.
juce::AudioBuffer<float> makeTake (int channels, int frames, int seed)
{
    return stateBlobs::noiseStartingWith ({ -0.0f, 1.0e-40f, std::numeric_limits<float>::max(), -1.0f,
                                            std::numeric_limits<float>::infinity(),
                                            std::numeric_limits<float>::quiet_NaN() },
                                          channels, frames, seed);
}

// The bytes the state stores: little-endian floats, all channels of a frame, frame after frame.
juce::MemoryBlock interleavedBytes (const juce::AudioBuffer<float>& take, int frames)
{
    juce::MemoryBlock bytes ((size_t) take.getNumChannels() * (size_t) frames * 4);
    auto* out = static_cast<char*> (bytes.getData());
    for (int frame = 0; frame < frames; ++frame)
        for (int channel = 0; channel < take.getNumChannels(); ++channel, out += 4)
        {
            uint32_t bits;
            const float sample = take.hasBeenCleared() ? 0.0f : take.getSample (channel, frame);
            std::memcpy (&bits, &sample, 4);
            writeLittleEndian (bits, out);
        }
    return bytes;
}

// The "CAPTURE" element as the plug-in wrote it through the framework's encoder.
std::unique_ptr<juce::XmlElement> frameworkCaptureElement (const juce::AudioBuffer<float>& take, int frames,
                                                           double sampleRate, int64_t startTL)
{
    auto capture = std::make_unique<juce::XmlElement> ("CAPTURE");
    capture->setAttribute ("channels", take.getNumChannels());
    capture->setAttribute ("length", frames);
    capture->setAttribute ("sr", sampleRate);
    capture->setAttribute ("startTL", juce::String ((juce::int64) startTL));
    capture->setAttribute ("data", interleavedBytes (take, frames).toBase64Encoding());
    return capture;
}

struct FrameworkRead
{
    juce::AudioBuffer<float> audio;
    int length = 0;
    double sampleRate = 0.0;
    int64_t startTL = 0;
};

// How the plug-in read a "CAPTURE" element through the framework's decoder: every figure checked,
// the characters that carry the declared bytes counted (those from '+' to 'z'; the decoder skips
// all others), the text cut after them and decoded, the samples de-interleaved.
std::optional<FrameworkRead> readThroughTheFramework (const juce::XmlElement& root, double fallbackSampleRate)
{
    const auto* capture = root.getChildByName ("CAPTURE");
    if (capture == nullptr)
        return std::nullopt;

    const auto channels = capture->getStringAttribute ("channels").getLargeIntValue();
    const auto length = capture->getStringAttribute ("length").getLargeIntValue();
    if (channels < 1 || channels > CaptureLimits::maxChannels || length < 1 || length > CaptureLimits::maxLength)
        return std::nullopt;

    FrameworkRead read;
    read.sampleRate = std::isfinite (fallbackSampleRate) && fallbackSampleRate > 0.0 ? fallbackSampleRate : 0.0;
    if (capture->hasAttribute ("sr"))
    {
        const double rate = capture->getDoubleAttribute ("sr");
        if (std::isnan (rate) || rate <= 0.0)
            read.sampleRate = 0.0;
        else if (! std::isfinite (rate) || rate < CaptureLimits::minSampleRate || rate > CaptureLimits::maxSampleRate)
            return std::nullopt;
        else
            read.sampleRate = rate;
    }
    read.startTL = capture->getStringAttribute ("startTL", "0").getLargeIntValue();

    const auto& text = capture->getStringAttribute ("data");
    auto cursor = text.getCharPointer();
    int64_t declared = 0;
    bool anyDigit = false;
    for (;;)
    {
        const auto c = cursor.getAndAdvance();
        if (c == '.')
            break;
        if (c < '0' || c > '9')
            return std::nullopt;
        declared = declared * 10 + (c - '0');
        anyDigit = true;
        if (declared > CaptureLimits::maxDataBytes)
            return std::nullopt;
    }
    const int64_t needed = channels * length * 4;
    if (! anyDigit || declared < needed || declared > 2 * needed + 64)
        return std::nullopt;

    auto end = cursor;
    for (auto remaining = (declared * 8 + 5) / 6; remaining > 0;)
    {
        const auto c = end.getAndAdvance();
        if (c == 0)
            return std::nullopt;
        if (c >= '+' && c <= 'z')
            --remaining;
    }

    juce::MemoryBlock bytes;
    if (! bytes.fromBase64Encoding (juce::String (text.getCharPointer(), end)) || (int64_t) bytes.getSize() != declared)
        return std::nullopt;

    read.length = (int) length;
    read.audio.setSize ((int) channels, (int) length);
    const auto* source = static_cast<const char*> (bytes.getData());
    for (int frame = 0; frame < read.length; ++frame)
        for (int channel = 0; channel < (int) channels; ++channel, source += 4)
        {
            const auto bits = juce::ByteOrder::littleEndianInt (source);
            float sample;
            std::memcpy (&sample, &bits, 4);
            read.audio.setSample (channel, frame, std::isfinite (sample) ? sample : 0.0f);
        }
    return read;
}

bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

// The plug-in's reader agrees with the framework's reading of the whole document: both refuse, or
// both give the same figures and the same samples bit for bit. keptRoot and keptText are the same
// document with its take's text left in the blob, when the reader is given that.
void expectReadAsTheFrameworkReads (const juce::XmlElement& root, const juce::XmlElement* keptRoot = nullptr,
                                    std::string_view keptText = {})
{
    const auto expected = readThroughTheFramework (root, 44100.0);
    const auto actual = readCaptureElement (keptRoot != nullptr ? *keptRoot : root, 44100.0, keptText);
    ASSERT_EQ (actual.has_value(), expected.has_value());
    if (const auto* capture = root.getChildByName ("CAPTURE"))
        EXPECT_EQ (readCaptureHeader (*capture, 44100.0).has_value(), expected.has_value());
    if (! expected.has_value())
        return;

    EXPECT_EQ (actual->takeLength(), expected->length);
    EXPECT_EQ (actual->sampleRate, expected->sampleRate);
    EXPECT_EQ (actual->phrases[0].startTL, expected->startTL);
    ASSERT_EQ (actual->phrases[0].audio.getNumChannels(), expected->audio.getNumChannels());
    ASSERT_GE (actual->phrases[0].audio.getNumSamples(), expected->length);
    for (int channel = 0; channel < expected->audio.getNumChannels(); ++channel)
        for (int i = 0; i < expected->length; ++i)
            ASSERT_TRUE (sameBits (actual->phrases[0].audio.getSample (channel, i), expected->audio.getSample (channel, i)))
                << "channel " << channel << " sample " << i;
}

std::unique_ptr<juce::XmlElement> rootWith (std::unique_ptr<juce::XmlElement> capture)
{
    auto root = std::make_unique<juce::XmlElement> ("PARAMETERS");
    auto* param = root->createNewChildElement ("PARAM");
    param->setAttribute ("id", "gapMs");
    param->setAttribute ("value", 25.0);
    if (capture != nullptr)
        root->addChildElement (capture.release());
    return root;
}

// A blob read as the plug-in reads it, with the take's text left in the blob where it can be,
// against the framework's reading of the whole document. True when the text was left in the blob.
bool expectBlobReadAsTheFrameworkReads (const juce::MemoryBlock& blob)
{
    const auto whole = untrustedXml::parseStateBlob (blob.getData(), (int) blob.getSize());
    const auto kept = untrustedXml::parseStateBlobKeepingTakeText (blob.getData(), (int) blob.getSize());
    EXPECT_EQ (kept.root != nullptr, whole != nullptr);
    if (whole != nullptr && kept.root != nullptr)
        expectReadAsTheFrameworkReads (*whole, kept.root.get(), kept.takeText);
    return ! kept.takeText.empty();
}
} // namespace

TEST (TakeText, WritesExactlyTheFrameworksTextAndState)
{
    struct Case
    {
        int channels, frames;
        bool cleared;
    };
    // Frame counts around the writer's three-byte groups and its chunks of 768 frames.
    const Case cases[] = { { 1, 1, false },   { 1, 2, false },   { 1, 3, false },    { 2, 1, false },
                           { 2, 5, false },   { 3, 7, false },   { 2, 767, false },  { 2, 768, false },
                           { 1, 769, false }, { 2, 2305, false }, { 2, 100, true }, { 5, 1000, false } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.channels) + " x " + juce::String (c.frames) + (c.cleared ? ", cleared" : ""));
        auto take = makeTake (c.channels, c.frames + 3, c.frames);
        if (c.cleared)
            take.clear();

        const auto expected = frameworkCaptureElement (take, c.frames, 44100.0, -77);
        const auto capture = makeCaptureElement (take, c.frames, 44100.0, -77);
        ASSERT_NE (capture, nullptr);
        EXPECT_EQ (capture->getStringAttribute ("data"), expected->getStringAttribute ("data"));
        EXPECT_EQ ((size_t) capture->getStringAttribute ("data").length(), takeText::textLength (c.channels, c.frames));
        EXPECT_TRUE (capture->isEquivalentTo (expected.get(), false));

        // The whole state, written with the text encoded straight into the block.
        auto root = rootWith (nullptr);
        juce::MemoryBlock written;
        writeStateBlob (*root, take, c.frames, 44100.0, -77, written);
        EXPECT_EQ (written, frameworkBlob (*rootWith (frameworkCaptureElement (take, c.frames, 44100.0, -77))));
    }

    // An empty take leaves the state as the parameters alone.
    auto root = rootWith (nullptr);
    juce::MemoryBlock written;
    writeStateBlob (*root, juce::AudioBuffer<float> (2, 0), 10, 48000.0, 0, written);
    EXPECT_EQ (written, frameworkBlob (*rootWith (nullptr)));
}

TEST (TakeText, ReadsEveryTextAsTheFrameworkDoes)
{
    const auto take = makeTake (2, 10, 3);
    const auto bytes = interleavedBytes (take, 10); // 80 bytes, 107 characters
    const auto valid = bytes.toBase64Encoding();
    const auto characters = valid.fromFirstOccurrenceOf (".", false, false);
    const auto withSize = [&bytes] (size_t size)
    {
        auto resized = bytes;
        resized.setSize (size, true);
        return resized.toBase64Encoding();
    };
    const auto insertedAt = [&valid] (int index, const juce::String& inserted)
    { return valid.substring (0, index) + inserted + valid.substring (index); };

    std::vector<juce::String> texts {
        valid,
        valid + "AbC+9 \n",
        withSize (81),
        withSize (224),
        withSize (225),
        withSize (79),
        "00080." + characters,
        "80." + characters.dropLastCharacters (1),
        "80." + characters.dropLastCharacters (1) + " ",
        "80." + characters.dropLastCharacters (1) + juce::String::fromUTF8 ("\xc3\xa9"),
        "80." + characters.substring (0, 50),
        "80.",
        "80",
        ".",
        "",
        "+80." + characters,
        "8 0." + characters,
        "80.." + characters,
        juce::String::fromUTF8 ("\xef\xbc\x98\xef\xbc\x90.") + characters, // full-width digits
        "4294967376." + characters,
    };

    // Characters outside the table at every place, some skipped and some read as zeros, which
    // shifts every later bit: multi-byte UTF-8 ones, controls, and the characters between '+'
    // and 'z' that the table leaves out.
    const juce::String strays[] = { " ", "\n", ",", "-", ":", "[", "`", "\\", "=", "\x7f",
                                    juce::String::fromUTF8 ("\xc3\xa9"), juce::String::fromUTF8 ("\xe2\x82\xac"),
                                    juce::String::fromUTF8 ("\xf0\x9f\x8e\xb5"), juce::String::charToString (0x12b) };
    for (int index = 3; index <= valid.length(); index += 5)
        for (const auto& stray : strays)
            texts.push_back (insertedAt (index, stray));
    for (int index = 3; index < 12; ++index)
        texts.push_back (insertedAt (index, "\t\t\t"));

    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substring (0, 16) + "... (" + juce::String (text.length()) + " characters)");
        auto capture = frameworkCaptureElement (take, 10, 48000.0, 5);
        capture->setAttribute ("data", text);
        expectReadAsTheFrameworkReads (*rootWith (std::move (capture)));
    }

    // Wrong figures around the same text.
    for (const auto* figures : { "1 80", "2 11", "2 9", "3 10", "1 20" })
    {
        SCOPED_TRACE (figures);
        auto capture = frameworkCaptureElement (take, 10, 48000.0, 5);
        const auto parts = juce::StringArray::fromTokens (figures, " ", "");
        capture->setAttribute ("channels", parts[0]);
        capture->setAttribute ("length", parts[1]);
        expectReadAsTheFrameworkReads (*rootWith (std::move (capture)));
    }
}

// A long take's text is read where it stands in the blob; damaged copies of it read as before.
TEST (TakeText, LongTakesInTheBlobReadAsTheFrameworkReadsThem)
{
    const auto take = makeTake (2, 3000, 7); // 24000 bytes, 32000 characters
    auto root = rootWith (nullptr);
    juce::MemoryBlock saved;
    writeStateBlob (*root, take, 3000, 44100.0, 12, saved);
    const std::string text (static_cast<const char*> (saved.getData()) + 8, saved.getSize() - 9);
    const auto data = text.find ("24000.");
    ASSERT_NE (data, std::string::npos);

    EXPECT_TRUE (expectBlobReadAsTheFrameworkReads (saved));

    const auto replaced = [&text] (size_t at, size_t count, const std::string& with)
    { return std::string (text).replace (at, count, with); };

    std::vector<std::string> damaged {
        text.substr (0, data + 20000),
        replaced (data, 6, "24001."),
        replaced (data, 6, "23999."),
        replaced (data, 6, "024000."),
        replaced (data + 6 + 31999, 1, ""),
        replaced (data + 6 + 32000, 0, "AbC+9"),
        replaced (data + 6 + 31990, 10, "\n\t  "),
    };
    for (const auto* stray : { ",", "-", ":", "\n", " ", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x8e\xb5" })
        for (size_t offset : { 0, 1, 2, 3, 5, 4000, 31999 })
            damaged.push_back (replaced (data + 6 + offset, 0, stray));

    for (const auto& variant : damaged)
    {
        SCOPED_TRACE (variant.size());
        expectBlobReadAsTheFrameworkReads (blobOf (variant));
    }
}

// The inputs the fuzzers have kept, damaged and hostile states among them, read as before.
TEST (TakeText, FuzzCorporaReadAsTheFrameworkReadsThem)
{
    const auto corpora = juce::File (VESPERINE_SOURCE_DIR).getChildFile ("tests/fuzz/corpus");
    int captures = 0;

    for (const auto* name : { "state", "state_xml" })
    {
        for (const auto& file : corpora.getChildFile (name).findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE (file.getFileName());
            juce::MemoryBlock input;
            ASSERT_TRUE (file.loadFileAsData (input));
            const auto blob = juce::String (name) == "state"
                                  ? input
                                  : blobOf (std::string (static_cast<const char*> (input.getData()), input.getSize()));

            if (const auto root = untrustedXml::parseStateBlob (blob.getData(), (int) blob.getSize()))
                captures += root->getChildByName ("CAPTURE") != nullptr ? 1 : 0;
            expectBlobReadAsTheFrameworkReads (blob);
        }
    }
    EXPECT_GT (captures, 0) << "the corpora hold no take to compare";
}
