#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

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

// The same, with the samples' texts left where they are: the "data" values of the root's first
// "CAPTURE" child and of the "PHRASE" children of its first "PHRASES" child are megabytes of plain
// characters, which the framework's parser would copy twice over. Each such value that is left in
// the blob (the long ones, up to maxKeptTexts of them) is a stand-in in the document: the take's is
// takeTextStandIn, with takeText pointing at the value's bytes in the blob; a phrase's is
// keptTextStandIn (n), with keptTexts[n] pointing at its bytes. The blob must outlive both. A text
// of any other shape is parsed whole, as parseStateBlob does it, and nothing is kept. Either way
// the same texts are refused and the document reads the same.
inline constexpr const char* takeTextStandIn = "\x01";
inline constexpr int maxKeptTexts = 65; // a take and every phrase of a pass

// takeTextStandIn followed by n in decimal.
std::string keptTextStandIn (size_t n);

struct StateDocument
{
    std::unique_ptr<juce::XmlElement> root;
    std::string_view takeText;
    std::vector<std::string_view> keptTexts;
};

StateDocument parseStateBlobKeepingTakeText (const void* data, int sizeInBytes);
} // namespace untrustedXml
