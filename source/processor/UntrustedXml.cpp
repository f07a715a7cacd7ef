#include "UntrustedXml.h"

#include <cstring>
#include <limits>
#include <optional>
#include <string>

namespace untrustedXml
{
namespace
{
// The text with comments and processing instructions removed, or nothing when it is refused.
std::optional<std::string> simplify (const char* text, size_t length)
{
    std::string out;
    out.reserve (length);
    int depth = 0;
    size_t i = 0;

    const auto startsWith = [&] (size_t at, const char* prefix)
    { return length - at >= std::strlen (prefix) && std::memcmp (text + at, prefix, std::strlen (prefix)) == 0; };
    const auto find = [&] (size_t from, const char* what) -> size_t
    {
        for (size_t j = from; j < length; ++j)
            if (startsWith (j, what))
                return j;
        return std::string::npos;
    };

    while (i < length)
    {
        if (text[i] != '<')
        {
            out += text[i++];
            continue;
        }
        if (startsWith (i, "<!--") || startsWith (i, "<?"))
        {
            const bool comment = text[i + 1] == '!';
            const auto end = find (i + (comment ? 4 : 2), comment ? "-->" : "?>");
            if (end == std::string::npos)
                return std::nullopt;
            i = end + (comment ? 3 : 2);
            continue;
        }
        if (startsWith (i, "<!"))
            return std::nullopt; // a document type or CDATA

        // A tag, copied through to its '>' outside quotes.
        const bool closing = startsWith (i, "</");
        char quote = 0;
        size_t j = i + 1;
        for (; j < length; ++j)
        {
            const char c = text[j];
            if (quote != 0)
                quote = c == quote ? 0 : quote;
            else if (c == '"' || c == '\'')
                quote = c;
            else if (c == '>')
                break;
        }
        if (j == length)
            return std::nullopt;
        const bool empty = text[j - 1] == '/';
        depth += closing ? -1 : (empty ? 0 : 1);
        if (depth > maxDepth)
            return std::nullopt;
        out.append (text + i, j + 1 - i);
        i = j + 1;
    }
    return out;
}
} // namespace

std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes)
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
        || ! juce::CharPointer_UTF8::isValidString (text, (int) length))
        return {};

    const auto simplified = simplify (text, length);
    if (! simplified)
        return {};
    return juce::parseXML (juce::String::fromUTF8 (simplified->data(), (int) simplified->size()));
}

std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes)
{
    constexpr juce::uint32 magic = 0x21324356; // as the framework's copyXmlToBinary writes it
    if (data == nullptr || sizeInBytes <= 8)
        return {};
    const auto* bytes = static_cast<const char*> (data);
    if (juce::ByteOrder::littleEndianInt (bytes) != magic)
        return {};
    const auto declared = juce::ByteOrder::littleEndianInt (bytes + 4);
    const auto length = juce::jmin ((size_t) (sizeInBytes - 8), (size_t) declared);
    return parse (bytes + 8, length);
}
} // namespace untrustedXml
