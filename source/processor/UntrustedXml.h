#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string_view>

// XML from a host's saved project or from disk, parsed without the framework parser's faults on
// damaged text: its UTF-8 reading runs past the end of a text that ends inside a broken sequence;
// a comment or processing instruction followed by text makes it loop for ever; and it recurses
// once per level of nesting. So the text must be valid UTF-8 and open at most maxElements elements;
// comments and processing instructions (the declaration too) are cut out before parsing; document
// types and CDATA, which neither our states nor our presets hold, refuse it.
namespace untrustedXml
{
inline constexpr int maxElements = 256; // a saved state or preset opens 22

// nullptr when the text is refused or does not parse. Text after a NUL byte is ignored.
std::unique_ptr<juce::XmlElement> parse (const char* text, size_t numBytes);

// A saved state in the framework's binary wrapping: a magic number, the text's byte count, the text.
std::unique_ptr<juce::XmlElement> parseStateBlob (const void* data, int sizeInBytes);

// The same, with the take's text left where it is: the "data" value of the root's first "CAPTURE"
// child is megabytes of plain characters, which the framework's parser would copy twice over. The
// document then holds takeTextStandIn as that value and takeText points at the value's bytes in
// the blob, which must outlive it. A text of any other shape is parsed whole, as parseStateBlob
// does it, and takeText stays empty. Either way the same texts are refused and the document reads
// the same.
inline constexpr const char* takeTextStandIn = "\x01";

struct StateDocument
{
    std::unique_ptr<juce::XmlElement> root;
    std::string_view takeText;
};

StateDocument parseStateBlobKeepingTakeText (const void* data, int sizeInBytes);
} // namespace untrustedXml
