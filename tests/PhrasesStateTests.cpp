// The phrases of a whole pass in the saved state: written as the framework would, read back whole or
// refused whole, with their texts kept out of the parse as the take's is.
#include "StateBlobs.h"
#include "TestPaths.h"
#include "processor/PhrasesState.h"
#include "processor/StateFormat.h"
#include "processor/UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace
{
using stateBlobs::blobOf;
using stateBlobs::frameworkBlob;

// Noise with signed zero, a denormal and the extremes at its start.
juce::AudioBuffer<float> makeAudio (int channels, int length, int seed)
{
    // These values are easily changed by a trip through decimal text or by arithmetic, so they
    // show whether the bits themselves survive. Different seeds keep the phrases distinct, so
    // swapped audio would be noticed.
    return stateBlobs::noiseStartingWith ({ -0.0f, 1.0e-40f, std::numeric_limits<float>::max(),
                                            -std::numeric_limits<float>::min() },
                                          channels, length, seed);
}

PassPhraseTake makePhrase (int channels, int length, int64_t startTL, bool wholeTake, bool enabled, int seed)
{
    PassPhraseTake phrase;
    phrase.audio = makeAudio (channels, length, seed);
    phrase.startTL = startTL;
    phrase.wholeTake = wholeTake;
    phrase.enabled = enabled;
    return phrase;
}

// Three stereo phrases; the middle one is long enough for its text to be kept in the blob.
PassTakes makePass()
{
    // The middle phrase holds 2 x 1500 floats, or 12000 bytes, which become 16000 characters of
    // six bits each. The first has 2400 bytes and the last 56. The positions include a negative
    // one and some beyond 32 bits, and the flags differ between phrases, so a truncated number or
    // a mixed-up flag shows.
    PassTakes pass;
    pass.sampleRate = 48000.0;
    pass.heardUntil = 3000000123456;
    pass.phrases.push_back (makePhrase (2, 300, -1200, false, true, 1));
    pass.phrases.push_back (makePhrase (2, 1500, 2999999000000, true, false, 2));
    pass.phrases.push_back (makePhrase (2, 7, 3000000100000, true, true, 3));
    return pass;
}

PassTakes makeSavedTake()
{
    // The take's length is 900 while its buffer holds 1000 samples, so a writer that saved the
    // whole buffer would be caught.
    return PassTakes::ofOneTake (makeAudio (2, 1000, 9), 900, 44100.0, 96000);
}

std::unique_ptr<juce::XmlElement> makeRoot()
{
    // A small stand-alone parameter document, giving the take and phrases something to be appended
    // to. The caller owns it and can add children.
    auto root = std::make_unique<juce::XmlElement> ("PARAMETERS");
    auto* param = root->createNewChildElement ("PARAM");
    param->setAttribute ("id", "sensitivity");
    param->setAttribute ("value", 50.0);
    return root;
}

std::string textOf (const juce::MemoryBlock& blob)
{
    // The framework's blob is a four-byte marker, a four-byte length, the text and a closing zero
    // byte. Skipping 8 bytes and dropping 9 in all leaves the text. The blob must hold at least
    // those 9 bytes, or the subtraction wraps.
    return std::string (static_cast<const char*> (blob.getData()) + 8, blob.getSize() - 9);
}

bool sameBits (float a, float b)
{
    // Comparing with == would take -0.0 for 0.0 and could never match a NaN, so the bytes are
    // compared.
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

void expectSameAudio (const juce::AudioBuffer<float>& expected, const juce::AudioBuffer<float>& actual, int length)
{
    ASSERT_EQ (actual.getNumChannels(), expected.getNumChannels());
    // The buffers may be longer than the length compared, as with the saved take, but the one read
    // back must hold at least that much before it is indexed. A failed ASSERT leaves this helper,
    // not the test that called it.
    ASSERT_GE (actual.getNumSamples(), length);
    for (int channel = 0; channel < expected.getNumChannels(); ++channel)
        for (int i = 0; i < length; ++i)
            ASSERT_TRUE (sameBits (actual.getSample (channel, i), expected.getSample (channel, i)))
                << "channel " << channel << " sample " << i;
}

void expectSamePass (const PassTakes& expected, const PassTakes& actual)
{
    EXPECT_EQ (actual.sampleRate, expected.sampleRate);
    EXPECT_EQ (actual.heardUntil, expected.heardUntil);
    // The loop below indexes both lists, so it must not start when the counts differ.
    ASSERT_EQ (actual.phrases.size(), expected.phrases.size());
    for (size_t i = 0; i < expected.phrases.size(); ++i)
    {
        SCOPED_TRACE ("phrase " + std::to_string (i));
        const auto& e = expected.phrases[i];
        const auto& a = actual.phrases[i];
        EXPECT_EQ (a.audio.getNumSamples(), e.audio.getNumSamples());
        expectSameAudio (e.audio, a.audio, e.audio.getNumSamples());
        EXPECT_EQ (a.startTL, e.startTL);
        EXPECT_EQ (a.wholeTake, e.wholeTake);
        EXPECT_EQ (a.enabled, e.enabled);
    }
}

void expectSameReading (const std::optional<PassTakes>& expected, const std::optional<PassTakes>& actual)
{
    // Two refusals count as agreement. The passes are looked at only when both readings gave one.
    ASSERT_EQ (actual.has_value(), expected.has_value());
    if (expected.has_value())
        expectSamePass (*expected, *actual);
}

// The blob read the way the plug-in reads it, texts kept in the blob, against the whole parse:
// both refuse or both read the same document, take and phrases. True when any text was kept.
bool expectKeptReadsAsWhole (const juce::MemoryBlock& blob)
{
    // The whole parse is the reference: every text goes through the XML parser and no kept texts
    // are needed to read it.
    const auto whole = untrustedXml::parseStateBlob (blob.getData(), (int) blob.getSize());
    auto kept = untrustedXml::parseStateBlobKeepingTakeText (blob.getData(), (int) blob.getSize());
    EXPECT_LE (kept.keptTexts.size(), (size_t) untrustedXml::maxKeptTexts);
    EXPECT_EQ (kept.root != nullptr, whole != nullptr);
    // If both are null, the two ways agree on refusing the blob. If one is, the check above has
    // already recorded the failure, and there is nothing left to compare.
    if (whole == nullptr || kept.root == nullptr)
        return false;

    expectSameReading (readPhrasesElement (*whole, 44100.0), readPhrasesElement (*kept.root, 44100.0, kept.keptTexts));
    const auto wholeTake = readCaptureElement (*whole, 44100.0);
    const auto keptTake = readCaptureElement (*kept.root, 44100.0, kept.takeText);
    EXPECT_EQ (keptTake.has_value(), wholeTake.has_value());
    if (wholeTake.has_value() && keptTake.has_value())
        expectSameAudio (wholeTake->phrases[0].audio, keptTake->phrases[0].audio, wholeTake->takeLength());

    // With the kept texts put back, the documents are the same.
    bool anyKept = ! kept.takeText.empty();
    if (anyKept)
        kept.root->getChildByName ("CAPTURE")->setAttribute (
            "data", juce::String::fromUTF8 (kept.takeText.data(), (int) kept.takeText.size()));
    if (auto* phrases = kept.root->getChildByName ("PHRASES"))
        for (auto* phrase : phrases->getChildWithTagNameIterator ("PHRASE"))
            for (size_t n = 0; n < kept.keptTexts.size(); ++n)
                if (phrase->getStringAttribute ("data") == juce::String (untrustedXml::keptTextStandIn (n)))
                {
                    const auto text = kept.keptTexts[n];
                    phrase->setAttribute ("data", juce::String::fromUTF8 (text.data(), (int) text.size()));
                    anyKept = true;
                }
    // The false asks for attributes in the same order too. Putting a text back keeps that order,
    // because setAttribute replaces the value of an existing attribute in place.
    EXPECT_TRUE (kept.root->isEquivalentTo (whole.get(), false));
    return anyKept;
}
} // namespace

TEST (PhrasesState, RoundTripsThroughTheSavedBlobWithAndWithoutATake)
{
    const auto pass = makePass();
    const auto take = makeSavedTake();

    for (const bool withTake : { false, true })
    {
        SCOPED_TRACE (withTake ? "with a take" : "without a take");
        auto root = makeRoot();
        juce::MemoryBlock saved;
        // A null take leaves the CAPTURE element out. The root is handed over with its parameters
        // alone, and the writer supplies the rest.
        writeStateBlob (*root, withTake ? &take : nullptr, &pass, saved);

        // Byte for byte what the framework writes for the whole document, take before phrases.
        auto expected = makeRoot();
        // addChildElement takes ownership, hence the release(). The take has to be added first,
        // since the bytes are compared and the order of the children counts.
        if (withTake)
            expected->addChildElement (
                makeCaptureElement (take.phrases[0].audio, take.takeLength(), take.sampleRate, take.phrases[0].startTL).release());
        expected->addChildElement (makePhrasesElement (pass).release());
        EXPECT_EQ (saved, frameworkBlob (*expected));

        const auto document = untrustedXml::parseStateBlobKeepingTakeText (saved.getData(), (int) saved.getSize());
        ASSERT_NE (document.root, nullptr);
        EXPECT_FALSE (document.keptTexts.empty()) << "the long phrase's text was parsed";

        // The fallback of 12345 is neither the pass's 48000 nor the take's 44100, so a reader that
        // ignored the stored rate would fail here.
        const auto restored = readPhrasesElement (*document.root, 12345.0, document.keptTexts);
        ASSERT_TRUE (restored.has_value());
        expectSamePass (pass, *restored);

        const auto restoredTake = readCaptureElement (*document.root, 12345.0, document.takeText);
        ASSERT_EQ (restoredTake.has_value(), withTake);
        if (withTake)
        {
            EXPECT_EQ (restoredTake->takeLength(), take.takeLength());
            EXPECT_EQ (restoredTake->phrases[0].startTL, take.phrases[0].startTL);
            expectSameAudio (take.phrases[0].audio, restoredTake->phrases[0].audio, take.takeLength());
        }
    }
}

TEST (PhrasesState, StatesWithoutPhrasesAreWrittenAsBefore)
{
    const auto take = makeSavedTake();
    const PassTakes noPhrases;
    PassTakes silentPhrases; // phrases without audio are not saved
    silentPhrases.phrases.resize (2);

    juce::MemoryBlock takeOnly;
    // The overload that knows no phrases gives the reference for the cases with a take.
    writeStateBlob (*makeRoot(), take.phrases[0].audio, take.takeLength(), take.sampleRate, take.phrases[0].startTL, takeOnly);

    // No pass, a pass without phrases and one whose two phrases hold no audio must all leave the
    // same bytes.
    for (const auto* phrases : { (const PassTakes*) nullptr, &noPhrases, (const PassTakes*) &silentPhrases })
    {
        juce::MemoryBlock written;
        writeStateBlob (*makeRoot(), &take, phrases, written);
        EXPECT_EQ (written, takeOnly);
        // The buffer still holds the previous state, so writeStateBlob has to replace its content
        // and not append to it. With neither take nor phrases the result is the plain parameter
        // document.
        writeStateBlob (*makeRoot(), nullptr, phrases, written);
        EXPECT_EQ (written, frameworkBlob (*makeRoot()));
    }
}

// Each case damages the middle of three phrases (or the element), and the whole pass is refused,
// read from the document and from the blob with the long text kept.
TEST (PhrasesState, RefusesDamagedOrHostileElementsWhole)
{
    using Damage = std::function<void (juce::XmlElement & phrases, juce::XmlElement & middle)>;
    // Builds a damage that overwrites one attribute of the middle phrase. The value is captured by
    // copy because the damage runs later, inside makeState.
    const auto set = [] (const char* name, juce::String value)
    { return [name, value] (juce::XmlElement&, juce::XmlElement& middle) { middle.setAttribute (name, value); }; };
    const auto setOnPass = [] (const char* name, juce::String value)
    { return [name, value] (juce::XmlElement& phrases, juce::XmlElement&) { phrases.setAttribute (name, value); }; };
    const auto withData = [] (std::function<juce::String (const juce::String& data)> change)
    {
        // change gets the undamaged "data" text, so a case can alter part of it and leave the rest
        // valid.
        return [change] (juce::XmlElement&, juce::XmlElement& middle)
        { middle.setAttribute ("data", change (middle.getStringAttribute ("data"))); };
    };
    // Keeps the text from the dot on, without the byte count before it, so a case can put another
    // count in front of unchanged samples.
    const auto characters = [] (const juce::String& data) { return data.fromFirstOccurrenceOf (".", true, false); };

    struct Case
    {
        const char* what;
        Damage damage;
    };
    // The middle phrase is 1500 stereo samples, so its text declares 12000 bytes, and a length of
    // 1501 would need 12008. 18446744073709563616 is 2^64 + 12000 and would wrap to just the right
    // count; 18446744073709551617 would likewise wrap to 1. The positions just past 4e18 and the
    // heardUntil of 9e18 do fit in 64 bits, so a range check has to refuse them. The text padded
    // with strays keeps its 16000 characters, so counting characters is not enough.
    const Case cases[] = {
        { "65 phrases",
          [] (juce::XmlElement& phrases, juce::XmlElement&)
          {
              // Copies the first phrase until there are 65, one above the number accepted further
              // down. Each copy is valid by itself, so the count alone has to cause the refusal.
              while (phrases.getNumChildElements() < 65)
                  phrases.addChildElement (new juce::XmlElement (*phrases.getChildElement (0)));
          } },
        { "no phrase", [] (juce::XmlElement& phrases, juce::XmlElement&) { phrases.deleteAllChildElements(); } },
        { "0 channels", set ("channels", "0") },
        { "65 channels", set ("channels", "65") },
        { "length 0", set ("length", "0") },
        { "length beyond the longest", set ("length", juce::String (CaptureLimits::maxLength + 1)) },
        { "length one more than the text", set ("length", "1501") },
        { "length missing", [] (juce::XmlElement&, juce::XmlElement& middle) { middle.removeAttribute ("length"); } },
        { "length as a fraction", set ("length", "1500.0") },
        { "bytes declared too few", withData ([=] (const juce::String& d) { return "11999" + characters (d); }) },
        { "bytes declared above twice the samples",
          withData ([=] (const juce::String& d) { return "24065" + characters (d); }) },
        { "bytes declared beyond the cap",
          withData ([=] (const juce::String& d) { return "250000004" + characters (d); }) },
        { "bytes declared past 64 bits",
          withData ([=] (const juce::String& d) { return "18446744073709563616" + characters (d); }) },
        { "short text", withData ([] (const juce::String& d) { return d.dropLastCharacters (1); }) },
        { "short text padded with strays",
          withData ([] (const juce::String& d) { return d.dropLastCharacters (3) + "- ,"; }) },
        { "no byte count", withData ([=] (const juce::String& d) { return characters (d); }) },
        { "data missing", [] (juce::XmlElement&, juce::XmlElement& middle) { middle.removeAttribute ("data"); } },
        { "a stand-in with no kept text", set ("data", juce::String (untrustedXml::keptTextStandIn (0))) },
        { "startTL past 4e18", set ("startTL", "4000000000000000001") },
        { "startTL before -4e18", set ("startTL", "-4000000000000000001") },
        { "startTL past 64 bits", set ("startTL", "18446744073709551617") },
        { "startTL with letters", set ("startTL", "12abc") },
        { "startTL missing", [] (juce::XmlElement&, juce::XmlElement& middle) { middle.removeAttribute ("startTL"); } },
        { "enabled 2", set ("enabled", "2") },
        { "whole yes", set ("whole", "yes") },
        { "sr infinite", setOnPass ("sr", "inf") },
        { "sr below the lowest rate", setOnPass ("sr", "999") },
        { "sr above the highest rate", setOnPass ("sr", "1000001") },
        { "heardUntil past 4e18", setOnPass ("heardUntil", "9000000000000000000") },
        { "heardUntil missing",
          [] (juce::XmlElement& phrases, juce::XmlElement&) { phrases.removeAttribute ("heardUntil"); } },
    };

    const auto makeState = [] (const Damage& damage)
    {
        // Damages the element tree before it becomes a blob, so a case reaches both ways of
        // reading through the same document. An empty Damage leaves the state intact.
        auto root = makeRoot();
        auto* phrases = makePhrasesElement (makePass()).release();
        // The root owns the element from here on; the plain pointer stays usable because the root
        // is alive.
        root->addChildElement (phrases);
        if (damage)
            damage (*phrases, *phrases->getChildElement (1));
        return root;
    };

    // Undamaged, both readings give the pass; so does one with the most phrases allowed.
    const auto intact = makeState ({});
    // Shows that the undamaged state is accepted both ways. Without this, a reader that refused
    // everything would pass all the cases below.
    ASSERT_TRUE (readPhrasesElement (*intact, 48000.0).has_value());
    const auto blob = frameworkBlob (*intact);
    const auto document = untrustedXml::parseStateBlobKeepingTakeText (blob.getData(), (int) blob.getSize());
    ASSERT_FALSE (document.keptTexts.empty());
    ASSERT_TRUE (readPhrasesElement (*document.root, 48000.0, document.keptTexts).has_value());
    // Relies on the case with 65 phrases being first in the list. Taking away the child at index
    // 64 leaves 64, the most that is accepted.
    const auto most = makeState (cases[0].damage);
    most->getChildByName ("PHRASES")->removeChildElement (most->getChildByName ("PHRASES")->getChildElement (64), true);
    ASSERT_EQ (readPhrasesElement (*most, 48000.0)->phrases.size(), 64u);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto root = makeState (c.damage);
        EXPECT_FALSE (readPhrasesElement (*root, 48000.0).has_value());

        const auto damaged = frameworkBlob (*root);
        const auto kept = untrustedXml::parseStateBlobKeepingTakeText (damaged.getData(), (int) damaged.getSize());
        // The damaged document is still well-formed XML and has to parse, so the refusal below
        // comes from reading the phrases and not from the parser.
        ASSERT_NE (kept.root, nullptr);
        EXPECT_FALSE (readPhrasesElement (*kept.root, 48000.0, kept.keptTexts).has_value());
    }
}

TEST (PhrasesState, MissingFlagsAndRatesReadAsDocumented)
{
    struct Case
    {
        const char* sr; // nullptr: no "sr"
        double fallback, expectedRate;
    };
    // A missing "sr" takes the fallback, and an unusable fallback such as -1 becomes 0. An "sr"
    // that is there but is zero, negative or not a number gives 0 and does not bring the fallback
    // of 48000 in. None of these refuses the pass, unlike the infinite and out-of-range rates
    // among the damaged cases.
    const Case cases[] = { { nullptr, 44100.0, 44100.0 }, { nullptr, -1.0, 0.0 }, { "0", 48000.0, 0.0 },
                           { "nan", 48000.0, 0.0 },       { "-5", 48000.0, 0.0 }, { "96000", 48000.0, 96000.0 } };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.sr != nullptr ? c.sr : "no sr");
        auto root = makeRoot();
        auto* phrases = makePhrasesElement (makePass()).release();
        root->addChildElement (phrases);
        phrases->removeAttribute ("sr");
        if (c.sr != nullptr)
            phrases->setAttribute ("sr", c.sr);
        // In makePass two phrases are whole takes and one is disabled, so the expected false and
        // true can come only from the defaults for missing flags.
        for (auto* phrase : phrases->getChildIterator())
        {
            phrase->removeAttribute ("whole");
            phrase->removeAttribute ("enabled");
        }

        const auto restored = readPhrasesElement (*root, c.fallback);
        ASSERT_TRUE (restored.has_value());
        EXPECT_EQ (restored->sampleRate, c.expectedRate);
        for (const auto& phrase : restored->phrases)
        {
            EXPECT_FALSE (phrase.wholeTake);
            EXPECT_TRUE (phrase.enabled);
        }
    }
}

TEST (PhrasesState, SamplesThatAreNotNumbersReadAsZero)
{
    auto pass = makePass();
    auto& audio = pass.phrases[2].audio;
    const float hostile[] = { std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                              -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::signaling_NaN() };
    // Puts the four values at samples 0 to 3 in alternating channels, so the other channel at each
    // position must come through untouched.
    for (int i = 0; i < 4; ++i)
        audio.setSample (i % 2, i, hostile[i]);

    auto root = makeRoot();
    root->addChildElement (makePhrasesElement (pass).release());
    const auto restored = readPhrasesElement (*root, 48000.0);
    ASSERT_TRUE (restored.has_value());

    // The expected pass has plain zeros in those four places. The comparison is by bits, so they
    // must be read back as positive zero and all other samples unchanged.
    for (int i = 0; i < 4; ++i)
        audio.setSample (i % 2, i, 0.0f);
    expectSamePass (pass, *restored);
}

// Whatever the blob holds, the document and the pass read the same with the texts kept in the
// blob as through the whole parse.
TEST (PhrasesState, KeptTextsReadAsTheWholeParse)
{
    const auto pass = makePass();
    const auto take = makeSavedTake();
    auto root = makeRoot();
    juce::MemoryBlock saved;
    writeStateBlob (*root, &take, &pass, saved);
    const auto text = textOf (saved);
    EXPECT_TRUE (expectKeptReadsAsWhole (saved));

    // The long phrase's text and what stands around it.
    const auto longText = text.find ("\"12000.");
    ASSERT_NE (longText, std::string::npos);
    const auto phrasesAt = text.find ("<PHRASES");
    // The space after PHRASE matters: without it the search could stop at the PHRASES element.
    // secondPhrase and afterSecond then enclose the whole middle element, with the 2 stepping over
    // its "/>".
    const auto secondPhrase = text.rfind ("<PHRASE ", longText);
    const auto afterSecond = text.find ("/>", longText) + 2;
    const auto inserted = [&text] (size_t at, const std::string& what) { return std::string (text).insert (at, what); };
    const auto replaced = [&text] (size_t at, size_t count, const std::string& what)
    { return std::string (text).replace (at, count, what); };
    const auto longValue = text.substr (longText + 1, text.find ('"', longText + 1) - longText - 1);

    // The offsets follow from the 16000 characters after "12000.": 6 + 15990 is ten before the
    // closing quote, so the second variant cuts off the last ten. longText - 5 is the d of data=,
    // where a second attribute of that name goes in. The others put the long text in or beside
    // comments, in another element, in an earlier PHRASES, one level too deep or in twice, or
    // spoil it with a byte that is not plain text.
    const std::string variants[] = {
        replaced (longText + 1, 5, "12001"),
        replaced (longText + 1 + 6 + 15990, 10, ""),
        inserted (longText + 1 + 6 + 700, "\xc3\xa9"),
        inserted (secondPhrase, "<!-- "),
        inserted (afterSecond, " -->"),
        replaced (secondPhrase, afterSecond - secondPhrase,
                  "<!-- -->" + text.substr (secondPhrase, afterSecond - secondPhrase)),
        inserted (phrasesAt, "<PARAM id=\"x\" data=\"" + longValue + "\"/>"),
        inserted (phrasesAt,
                  "<PHRASES heardUntil=\"0\">" + text.substr (secondPhrase, afterSecond - secondPhrase) + "</PHRASES>"),
        inserted (afterSecond, "<P>" + text.substr (secondPhrase, afterSecond - secondPhrase) + "</P>"),
        inserted (afterSecond, text.substr (secondPhrase, afterSecond - secondPhrase)),
        replaced (longText + 1, 0, "\x01"),
        replaced (longText - 5, 0, " data=\"1\""),
    };
    for (const auto& variant : variants)
    {
        SCOPED_TRACE (variant.size());
        // The result is ignored, because a variant may leave no text that can be kept. What counts
        // is that both ways of reading agree, even when both refuse.
        expectKeptReadsAsWhole (blobOf (variant));
    }

    // More long texts than are kept: a take and 65 long phrases.
    PassTakes many;
    many.sampleRate = 48000.0;
    // Each phrase is 800 mono floats, 3200 bytes or 4267 characters of text, and so longer than
    // the short phrases of makePass.
    for (int i = 0; i < 64; ++i)
        many.phrases.push_back (makePhrase (1, 800, i * 1000, false, true, i));
    auto manyRoot = makeRoot();
    manyRoot->addChildElement (makeCaptureElement (take.phrases[0].audio, take.takeLength(), take.sampleRate, take.phrases[0].startTL).release());
    auto* manyPhrases = makePhrasesElement (many).release();
    // The 65th is added by hand to the finished element. A pass of 65 is refused by both readings,
    // but the two documents must still be the same once the kept texts are back.
    manyPhrases->addChildElement (new juce::XmlElement (*manyPhrases->getChildElement (0)));
    manyRoot->addChildElement (manyPhrases);
    EXPECT_TRUE (expectKeptReadsAsWhole (frameworkBlob (*manyRoot)));

    // And the inputs the fuzzers have kept.
    const auto corpora = juce::File (VESPERINE_SOURCE_DIR).getChildFile ("tests/fuzz/corpus");
    // The files under "state" are complete blobs and are used as they are. Those under "state_xml"
    // hold the bare text, which blobOf wraps first.
    for (const auto* name : { "state", "state_xml" })
        for (const auto& file : corpora.getChildFile (name).findChildFiles (juce::File::findFiles, false))
        {
            SCOPED_TRACE (file.getFileName());
            juce::MemoryBlock input;
            ASSERT_TRUE (file.loadFileAsData (input));
            expectKeptReadsAsWhole (
                juce::String (name) == "state"
                    ? input
                    : blobOf (std::string (static_cast<const char*> (input.getData()), input.getSize())));
        }
}
