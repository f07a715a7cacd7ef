#include "UntrustedXml.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace untrustedXml
{
namespace
{
// Well-formed UTF-8 only: no overlong forms (the framework decodes 0xC0 0xBF as '?', which would
// bring back what simplify cuts out), no surrogates, nothing above U+10FFFF, no cut-off sequence.
bool isStrictUtf8 (const unsigned char* text, size_t length)
{
    for (size_t i = 0; i < length;)
    {
        // Plain ASCII eight bytes at a time: a saved take's text is megabytes of it.
        uint64_t eight;
        if (length - i >= sizeof (eight))
        {
            std::memcpy (&eight, text + i, sizeof (eight));
            if ((eight & 0x8080808080808080ull) == 0)
            {
                i += sizeof (eight);
                continue;
            }
        }
        const unsigned char lead = text[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        int extra = 0;
        unsigned char low = 0x80, high = 0xbf; // allowed range of the first continuation byte
        if (lead >= 0xc2 && lead <= 0xdf)
            extra = 1;
        else if (lead >= 0xe0 && lead <= 0xef)
        {
            extra = 2;
            low = lead == 0xe0 ? 0xa0 : 0x80;
            high = lead == 0xed ? 0x9f : 0xbf;
        }
        else if (lead >= 0xf0 && lead <= 0xf4)
        {
            extra = 3;
            low = lead == 0xf0 ? 0x90 : 0x80;
            high = lead == 0xf4 ? 0x8f : 0xbf;
        }
        else
            return false;

        if (length - i <= (size_t) extra || text[i + 1] < low || text[i + 1] > high)
            return false;
        for (int k = 2; k <= extra; ++k)
            if ((text[i + (size_t) k] & 0xc0) != 0x80)
                return false;
        i += (size_t) extra + 1;
    }
    return true;
}

// Every '&' starts one of the five predefined entities or a character reference to a character
// other than NUL: the framework's entity reader runs past the end of a text that ends inside one.
bool entitiesAreWellFormed (std::string_view text)
{
    for (auto at = text.find ('&'); at != std::string_view::npos; at = text.find ('&', at + 1))
    {
        const auto end = text.find (';', at);
        if (end == std::string_view::npos || end - at > 12)
            return false;
        const auto name = text.substr (at + 1, end - at - 1);
        if (name == "amp" || name == "lt" || name == "gt" || name == "quot" || name == "apos")
            continue;
        if (name.size() < 2 || name[0] != '#')
            return false;
        const bool hex = name[1] == 'x' || name[1] == 'X';
        const auto digits = name.substr (hex ? 2 : 1);
        if (digits.empty())
            return false;
        long code = 0;
        for (const char c : digits)
        {
            const int value = juce::CharacterFunctions::getHexDigitValue ((juce::juce_wchar) (unsigned char) c);
            if (value < 0 || (! hex && value > 9))
                return false;
            code = code * (hex ? 16 : 10) + value;
        }
        if (code <= 0 || code > 0x10ffff || (code >= 0xd800 && code <= 0xdfff))
            return false;
    }
    return true;
}

// A span of the text that simplify replaces with a stand-in: keptTextStandIn (its index).
struct Span
{
    size_t begin = 0, end = 0;
};

// The text with every comment and processing instruction cut out, wherever it stands (inside a
// quoted value too, so that no reading of the text can meet one), or nothing when it is refused.
// Spans hold no '<', so each lies inside one stretch of text between tags, or inside a cut.
std::optional<std::string> simplify (const char* text, size_t length, const std::vector<Span>& standIns = {})
{
    const std::string_view source (text, length);
    std::string out;
    out.reserve (length);
    int elements = 0;
    size_t span = 0;

    for (size_t i = 0; i < length;)
    {
        // Everything up to the next '<' is kept as it is, in one piece.
        const auto next = std::min (source.find ('<', i), length);
        while (span < standIns.size() && standIns[span].begin < i)
            ++span; // cut out with a comment
        for (; span < standIns.size() && standIns[span].begin < next; ++span)
        {
            out.append (source, i, standIns[span].begin - i);
            out += keptTextStandIn (span);
            i = standIns[span].end;
        }
        out.append (source, i, next - i);
        i = next;
        if (i == length)
            break;

        if (source.compare (i, 4, "<!--") == 0 || source.compare (i, 2, "<?") == 0)
        {
            const bool comment = source[i + 1] == '!';
            const auto end = source.find (comment ? "-->" : "?>", i + (comment ? 4 : 2));
            if (end == std::string_view::npos)
                return std::nullopt;
            i = end + (comment ? 3 : 2);
            continue;
        }
        if (source.compare (i, 2, "<!") == 0)
            return std::nullopt; // a document type or CDATA
        // Every '<' that is not a closing tag counts: an upper bound on the nesting depth, however
        // the parser reads quotes.
        if (source.compare (i, 2, "</") != 0 && ++elements > maxElements)
            return std::nullopt;
        out += source[i++];
    }
    if (! entitiesAreWellFormed (out))
        return std::nullopt;
    // Cutting can join a '<' before a cut to a '?' or '!' after it: such a text is refused too.
    if (out.find ("<?") != std::string::npos || out.find ("<!") != std::string::npos)
        return std::nullopt;
    return out;
}

std::unique_ptr<juce::XmlElement> parseSimplified (const std::string& simplified)
{
    return juce::parseXML (juce::String::fromUTF8 (simplified.data(), (int) simplified.size()));
}

// A text that checkedText has passed.
std::unique_ptr<juce::XmlElement> parseChecked (std::string_view text)
{
    if (text.empty())
        return {};
    const auto simplified = simplify (text.data(), text.size());
    if (! simplified)
        return {};
    return parseSimplified (*simplified);
}

// The text parse reads: up to a NUL, without a byte-order mark; empty when it is refused.
std::string_view checkedText (const char* text, size_t numBytes)
{
    if (text == nullptr)
        return {};
    const auto* nul = static_cast<const char*> (std::memchr (text, 0, numBytes));
    auto length = nul != nullptr ? (size_t) (nul - text) : numBytes;
    if (length >= 3 && std::memcmp (text, "\xef\xbb\xbf", 3) == 0)
    {
        text += 3;
        length -= 3;
    }
    if (length == 0 || length > (size_t) std::numeric_limits<int>::max()
        || ! isStrictUtf8 (reinterpret_cast<const unsigned char*> (text), length))
        return {};
    return { text, length };
}

std::string_view stateText (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // as the framework's copyXmlToBinary writes it
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};
    const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    return checkedText (bytes + 8, juce::jmin ((size_t) (sizeInBytes - 8), (size_t) declared));
}

bool holds (std::string_view text, char c)
{
    return std::memchr (text.data(), c, text.size()) != nullptr;
}

// The values of data="..." that are long and can be left out of the parsed text, in order, at most
// maxKeptTexts: such a value is exactly its bytes in any reading of the text in which its stand-in
// lands as the whole value. So no '&' anywhere (no entity can spell a stand-in or change a value),
// no stand-in character anywhere, and no '\'' or '<' in the value (neither ends it or starts a cut).
std::vector<Span> findLongTexts (std::string_view text)
{
    constexpr size_t shortestKeptInPlace = 4096;
    const std::string_view opening = "data=\"";
    std::vector<Span> spans;

    if (text.size() < shortestKeptInPlace || holds (text, '&') || holds (text, takeTextStandIn[0]))
        return spans;

    for (auto at = text.find (opening); at != std::string_view::npos && (int) spans.size() < maxKeptTexts;
         at = text.find (opening, at))
    {
        const auto begin = at + opening.size();
        const auto end = text.find ('"', begin);
        if (end == std::string_view::npos)
            break;
        at = end + 1;

        const auto value = text.substr (begin, end - begin);
        if (value.size() >= shortestKeptInPlace && ! holds (value, '\'') && ! holds (value, '<'))
            spans.push_back ({ begin, end });
    }
    return spans;
}

// The value's stand-in number, when it is one.
std::optional<size_t> standInNumber (const juce::String& value, size_t count)
{
    const std::string_view text (value.toRawUTF8());
    if (text.empty() || text[0] != takeTextStandIn[0])
        return std::nullopt;
    for (size_t n = 0; n < count; ++n)
        if (text == keptTextStandIn (n))
            return n;
    return std::nullopt;
}

// Whether every stand-in landed as the whole "data" value of the take or of a phrase, each in
// one place (the stand-in character is nowhere else in the text, so no other value holds a piece
// of one); then the stand-ins are put in the document as StateDocument describes them.
bool placeStandIns (juce::XmlElement& root, std::string_view text, const std::vector<Span>& spans,
                    const std::string& simplified, StateDocument& document)
{
    std::vector<juce::XmlElement*> holders (spans.size(), nullptr);
    size_t found = 0;
    const auto claim = [&] (juce::XmlElement* element)
    {
        if (const auto n = standInNumber (element->getStringAttribute ("data"), spans.size()))
        {
            if (holders[*n] != nullptr)
                return false;
            holders[*n] = element;
            ++found;
        }
        return true;
    };

    auto* capture = root.getChildByName ("CAPTURE");
    if (capture != nullptr && ! claim (capture))
        return false;
    if (auto* phrases = root.getChildByName ("PHRASES"))
        for (auto* phrase : phrases->getChildWithTagNameIterator ("PHRASE"))
            if (! claim (phrase))
                return false;

    // Those in a comment were cut out with it: the ones in the parsed text are the ones to find.
    if (found != (size_t) std::count (simplified.begin(), simplified.end(), takeTextStandIn[0]))
        return false;

    document.keptTexts.assign (spans.size(), {});
    for (size_t n = 0; n < spans.size(); ++n)
    {
        if (holders[n] == nullptr)
            continue;
        const auto value = text.substr (spans[n].begin, spans[n].end - spans[n].begin);
        if (holders[n] == capture)
        {
            capture->setAttribute ("data", takeTextStandIn);
            document.takeText = value;
        }
        else
        {
            document.keptTexts[n] = value;
        }
    }
    return true;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes)
{
    return parseChecked (checkedText (text, numBytes));
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    return parseChecked (stateText (data, sizeInBytes));
}

std::string keptTextStandIn (size_t n)
{
    return takeTextStandIn + std::to_string (n);
}

StateDocument parseStateBlobKeepingTakeText (const void* data, int sizeInBytes)
{
    const auto text = stateText (data, sizeInBytes);
    if (text.empty())
        return {};

    const auto spans = findLongTexts (text);
    if (! spans.empty())
    {
        const auto simplified = simplify (text.data(), text.size(), spans);
        if (! simplified)
            return {}; // simplify refuses a text whatever its kept values hold

        StateDocument document;
        document.root = parseSimplified (*simplified);
        if (document.root != nullptr && placeStandIns (*document.root, text, spans, *simplified, document))
            return document;
    }

    // Any other shape: the whole text through the parser.
    return { parseChecked (text), {}, {} };
}
} // namespace untrustedXml
