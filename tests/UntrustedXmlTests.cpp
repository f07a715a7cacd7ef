// XML from hosts and preset files: refused or parsed, never a read past the text, a hang or a
// stack exhausted by nesting.
#include "processor/UntrustedXml.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <gtest/gtest.h>

#include <string>

namespace
{
std::unique_ptr<juce::XmlElement> parseText (const std::string& text)
{
    return untrustedXml::parse (text.data(), text.size());
}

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

TEST (UntrustedXml, ParsesWhatOurFilesHoldAndRefusesWhatTheParserMishandles)
{
    struct Case
    {
        const char* what;
        std::string text;
        bool parses;
    };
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
        EXPECT_EQ (xml != nullptr, c.parses) << c.what;
    }

    const auto withPi = parseText ("<P>\r<?pi x?>text<Q/></P>");
    ASSERT_NE (withPi, nullptr);
    EXPECT_NE (withPi->getChildByName ("Q"), nullptr);
    EXPECT_TRUE (withPi->getAllSubText().contains ("text"));
}

TEST (UntrustedXml, StateBlobsAreReadAsTheFrameworkWritesThem)
{
    juce::XmlElement state ("PARAMETERS");
    state.createNewChildElement ("PARAM")->setAttribute ("id", "gapMs");
    juce::MemoryBlock blob;
    juce::AudioProcessor::copyXmlToBinary (state, blob);

    const auto read = untrustedXml::parseStateBlob (blob.getData(), (int) blob.getSize());
    ASSERT_NE (read, nullptr);
    EXPECT_TRUE (read->isEquivalentTo (&state, false));

    auto wrongMagic = blob;
    static_cast<char*> (wrongMagic.getData())[0] ^= 1;
    EXPECT_EQ (untrustedXml::parseStateBlob (wrongMagic.getData(), (int) wrongMagic.getSize()), nullptr);
    EXPECT_EQ (untrustedXml::parseStateBlob (blob.getData(), 8), nullptr);
    EXPECT_EQ (untrustedXml::parseStateBlob (nullptr, 100), nullptr);

    // A byte count that cuts the text refuses it; one past the end reads what is there.
    auto cut = blob;
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (cut.getData()) + 4) = 20;
    EXPECT_EQ (untrustedXml::parseStateBlob (cut.getData(), (int) cut.getSize()), nullptr);
    auto tooLong = blob;
    *reinterpret_cast<juce::uint32*> (static_cast<char*> (tooLong.getData()) + 4) = 0xffffffffu;
    EXPECT_NE (untrustedXml::parseStateBlob (tooLong.getData(), (int) tooLong.getSize()), nullptr);
}
