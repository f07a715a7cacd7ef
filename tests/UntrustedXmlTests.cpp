// XML from hosts and preset files: refused or parsed, never a read past the text, a hang or a
// stack exhausted by nesting.
#include "processor/UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
// Hands over the length explicitly, so the end of the text does not depend on a terminator. The
// result is null for refused text. Callers pass temporaries, so the returned tree must hold its
// own copies of names and text.
std::unique_ptr<juce::XmlElement> parseText (const std::string& text)
{
    return untrustedXml::parse (text.data(), text.size());
}

// Each element sits inside the one before, so the element count equals the depth and one string
// tries both at once. A depth of 0 gives an empty text.
std::string nested (int depth)
{
    std::string text;
    for (int i = 0; i < depth; ++i)
        text += "<A>";
    for (int i = 0; i < depth; ++i)
        text += "</A>";
    return text;
}
} // namespace

// Some refused texts, such as CDATA and a document type, are legal XML: the parser accepts less
// than the standard does. A file format that comes to need them must change both the parser and
// this table.
TEST (UntrustedXml, ParsesWhatOurFilesHoldAndRefusesWhatTheParserMishandles)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool parses;
    };
    // The element limit is inclusive. The overlong case spells '?' (0x3f) as c0 bf, which a
    // lenient decoder would take for the start of an instruction. In the joined-up case, cutting
    // out the x instruction would bring the bracket before it and the '?y' after it together as a
    // new one. The instruction inside a quoted value is split into two literals because two
    // question marks followed by '>' can be read as a trigraph.
    const Case cases[] = {
        { "a saved state", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<PARAMETERS>\r\n  <PARAM id=\"gapMs\" "
                           "value=\"50.0\"/>\r\n</PARAMETERS>\r\n", true },
        { "a byte-order mark and a comment", "\xef\xbb\xbf<P><!-- mine --><Q/></P>", true },
        { "a processing instruction followed by text", "<P>\r<?pi x?>text<Q/></P>", true },
        { "a comment followed by text", "<P><!-- c -->text</P>", true },
        { "quoted '>' and '/>' in attributes", "<P a=\"x>y\" b='/>'><Q/></P>", true },
        { "an instruction inside a quoted value, then text", "<P a=\"<?" "?>\">t<Q/></P>", true },
        { "UTF-8 text", "<P name=\"caf\xc3\xa9\"/>", true },
        { "elements up to the limit", nested (untrustedXml::maxElements), true },
        { "elements past the limit", nested (untrustedXml::maxElements + 1), false },
        { "deep nesting", nested (100000), false },
        { "a broken UTF-8 sequence at the end", "<P>\xff\xff\xff", false },
        { "a lone continuation byte", "<P>\x80</P>", false },
        { "an overlong '?' after '<'", "<P><\xc0\xbfx?>text<Q/></P>", false },
        { "an encoded surrogate", "<P>\xed\xa0\x80</P>", false },
        { "four-byte UTF-8", "<P name=\"\xf0\x9f\x8e\xb5\"/>", true },
        { "an unterminated comment", "<P><!-- never closed", false },
        { "an unterminated processing instruction", "<P><?x</P>", false },
        { "an instruction joined up by cutting another", "<P><<?x?>?y?><Q/></P>", false },
        { "entities and character references", "<P a=\"&lt;&amp;&#65;&#x42;&quot;\"/>", true },
        { "a character reference cut off at the end", "<P>&#x", false },
        { "an entity without its ';'", "<P a=\"&amp\"/>", false },
        { "an unknown entity", "<P>&nbsp;</P>", false },
        { "an empty entity", "<P>&;</P>", false },
        { "a reference without digits", "<P>&#x;&#;</P>", false },
        { "a reference to NUL", "<P>&#0;</P>", false },
        { "a document type", "<!DOCTYPE P [<!ENTITY e \"<Q/>\">]><P>&e;</P>", false },
        { "CDATA", "<P><![CDATA[x]]></P>", false },
        { "an unterminated tag", "<P><Q a=\"1\"", false },
        { "empty", "", false },
    };
    for (const auto& c : cases)
    {
        const auto xml = parseText (c.text);
        // Not fatal, so the remaining cases still run after a failure.
        EXPECT_EQ (xml != nullptr, c.parses) << c.what;
    }

    // A non-null result alone would not reveal content dropped after the instruction, so this
    // looks for the text and the element that follow it.
    const auto withPi = parseText ("<P>\r<?pi x?>text<Q/></P>");
    ASSERT_NE (withPi, nullptr);
    EXPECT_NE (withPi->getChildByName ("Q"), nullptr);
    EXPECT_TRUE (withPi->getAllSubText().contains ("text"));
}

// A blob is a four-byte marker, a four-byte text length, then the text and a terminating zero.
// Each kind of damage is done to a fresh copy, so one fault is tried at a time.
TEST (UntrustedXml, StateBlobsAreReadAsTheFrameworkWritesThem)
{
    juce::XmlElement state ("PARAMETERS");
    state.createNewChildElement ("PARAM")->setAttribute ("id", "gapMs");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);

    const auto read = untrustedXml::parseStateBlob (blob.getData(), (int) blob.getSize());
    ASSERT_NE (read, nullptr);
    // Passing false makes the order of attributes count as well.
    EXPECT_TRUE (read->isEquivalentTo (&state, false));

    auto wrongMagic = blob;
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (untrustedXml::parseStateBlob (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
    // Eight bytes are the header alone, with no text behind it.
    EXPECT_EQ (untrustedXml::parseStateBlob (blob.getData(), 8), nullptr);
    // The size claims 100 bytes, so the pointer itself has to be tested before anything is read.
    EXPECT_EQ (untrustedXml::parseStateBlob (nullptr, 100), nullptr);

    // A byte count that cuts the text refuses it; one past the end reads what is there.
    auto cut = blob;
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (cut.getData()) + 4) = 20;
    // Twenty bytes end inside the XML declaration that the framework writes first, so no element
    // is left to read.
    EXPECT_EQ (untrustedXml::parseStateBlob (cut.getData(), (int) cut.getSize()), nullptr);
    // The largest unsigned count is also -1 as a signed int; neither reading may make the parser
    // refuse the blob.
    auto tooLong = blob;
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (tooLong.getData()) + 4) = 0xffffffffu;
    EXPECT_NE (untrustedXml::parseStateBlob (tooLong.getData(), (int) tooLong.getSize()), nullptr);
}

// Plain text is checked eight bytes at a time: a broken sequence is found at any place, at the
// very end included, and a good one is accepted at any place.
TEST (UntrustedXml, Utf8IsCheckedAtEveryPlace)
{
    // In order: a continuation byte without a lead, an overlong '?', the surrogate U+D800, a value
    // above U+10FFFF, and a three-byte sequence missing its last byte.
    const std::string broken[] = { "\x80", "\xc0\xbf", "\xed\xa0\x80", "\xf5\x80\x80\x80", "\xe2\x82" };
    // Twenty-four places make three whole groups of eight, so a sequence starts at every offset
    // within a group and longer ones also straddle two.
    for (int place = 0; place < 24; ++place)
    {
        // The filler adds up to 23 bytes: place 0 puts it all behind the sequence, place 23 all in
        // front.
        const std::string before (place, 'x'), after (23 - place, 'y');
        for (const auto& bytes : broken)
        {
            EXPECT_EQ (parseText ("<P a=\"" + before + bytes + after + "\"/>"), nullptr) << place;
            // Here the sequence is the last thing in the text, so e2 82 has no byte after it to
            // look at.
            EXPECT_EQ (parseText ("<P>" + before + bytes), nullptr) << place;
        }
        // e2 82 ac is the euro sign, whose first two bytes are the cut-off sequence above. That it
        // parses shows the place is not what gets the others refused.
        EXPECT_NE (parseText ("<P a=\"" + before + "\xe2\x82\xac" + after + "\"/>"), nullptr) << place;
    }
}

// A saved state's take text is left in the blob only when the document then reads exactly as the
// whole text parsed would; every other shape is parsed whole.
TEST (UntrustedXml, TakeTextIsKeptInTheBlobOnlyWhereTheDocumentReadsTheSame)
{
    const std::string take (5000, 'A');
    const std::string head =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <PARAMETERS><PARAM id=\"gapMs\" value=\"1.0\"/>";
    const std::string capture = "<CAPTURE channels=\"1\" length=\"10\" data=\"" + take + "\"/>";
    const std::string tail = "</PARAMETERS>";

    // A false kept says only that no take text is handed out separately. Such a document may still
    // parse, which the loop compares with parseStateBlob.
    struct Case
    {
        const char* what;
        std::string text;
        bool kept;
    };
    // Several cases hold a long data value that is not an attribute of a real CAPTURE directly
    // under the root: it sits in a comment, in text, on a parameter or a level deeper. Keeping it
    // there would report a take the parsed document does not have in that place.
    const Case cases[] = {
        { "a saved state", head + capture + tail, true },
        { "with a byte-order mark", "\xef\xbb\xbf" + head + capture + tail, true },
        { "a short take", head + "<CAPTURE data=\"AAAA\"/>" + tail, false },
        { "an entity elsewhere", head + "<PARAM id=\"x\" value=\"&amp;\"/>" + capture + tail, false },
        { "the stand-in elsewhere", head + "<PARAM id=\"\x01\"/>" + capture + tail, false },
        { "a quote in the value", head + "<CAPTURE data=\"" + take + "'" + take + "\"/>" + tail, false },
        { "a comment in the value", head + "<CAPTURE data=\"" + take + "<!-- c -->" + take + "\"/>" + tail, false },
        { "a comment ending in the value", head + "<!-- <CAPTURE data=\"" + take + "-->" + take + "\"/>" + tail,
          false },
        { "a commented-out take", head + "<!-- " + capture + " -->" + tail, false },
        { "the long value on a parameter", head + "<PARAM id=\"y\" data=\"" + take + "\"/>" + capture + tail, false },
        { "the long value in text", head + "<P>data=\"" + take + "\"</P>" + capture + tail, false },
        { "a take one level down", head + "<P>" + capture + "</P>" + tail, false },
        { "a take after a short data value", head + "<CAPTURE data=\"1\" data=\"" + take + "\"/>" + tail, false },
        { "a take and broken XML", head + capture, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // The wrapping copyXmlToBinary writes, on the little-endian machines we build for.
        juce::MemoryBlock blob (8 + c.text.size() + 1, true);
        // The count leaves out the terminating zero, which the extra, zeroed byte of the blob
        // supplies.
        const juce::uint32 header[] = { 0x21324356, (juce::uint32) c.text.size() };
        std::memcpy (blob.getData(), header, sizeof (header));
        std::memcpy (static_cast<char*> (blob.getData()) + 8, c.text.data(), c.text.size());

        const auto whole = untrustedXml::parseStateBlob (blob.getData(), (int) blob.getSize());
        // The take text stays in the blob, so the blob must outlive it and remain unchanged while
        // it is read.
        auto kept = untrustedXml::parseStateBlobKeepingTakeText (blob.getData(), (int) blob.getSize());
        EXPECT_EQ (! kept.takeText.empty(), c.kept);
        // Fatal, because the lines below use both trees once one of them is known to exist.
        ASSERT_EQ (kept.root != nullptr, whole != nullptr);
        if (whole == nullptr)
            continue;

        if (! kept.takeText.empty())
        {
            EXPECT_EQ (kept.takeText, take);
            // Puts the take back on the root's direct child to rebuild the full document. The
            // length is given because the text in the blob is followed by its closing quote, not
            // by a zero.
            kept.root->getChildByName ("CAPTURE")->setAttribute (
                "data", juce::String::fromUTF8 (kept.takeText.data(), (int) kept.takeText.size()));
        }
        EXPECT_TRUE (kept.root->isEquivalentTo (whole.get(), false));
    }
}
