#pragma once

#include "engine/takes/PassTakes.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

// The "CAPTURE" element of the saved state: a finished take with its rate and timeline start.
// Saved states come from disk and may be damaged or hostile, so reading checks every figure
// before anything is decoded or allocated.

struct CaptureLimits
{
    static constexpr int maxChannels = 64;
    static constexpr int maxLength = 30 * 768000; // 30 s at the highest rate we accept from a host
    static constexpr double minSampleRate = 1000.0;
    static constexpr double maxSampleRate = 1000000.0;

    // Cap on the byte count a "data" text may declare. The framework's decoder counts bits in an int,
    // so this stays below 2^28; it still holds a stereo take of maxLength.
    static constexpr int64_t maxDataBytes = 250000000;
};

// Writes the first `length` samples of every channel of `take` (fewer when the take holds fewer).
// Returns nullptr for an empty take.
std::unique_ptr<juce::XmlElement> makeCaptureElement (const juce::AudioBuffer<float>& take, int length,
                                                      double sampleRate, int64_t startTL);

// The saved state of `root` with the take added as its last child, byte for byte what the
// framework's copyXmlToBinary writes for that document; the take's text is encoded straight into
// the block instead of through an attribute string. An empty take, or one that memory cannot hold,
// is left out and root is written as it is.
void writeStateBlob (juce::XmlElement& root, const juce::AudioBuffer<float>& take, int length, double sampleRate,
                     int64_t startTL, juce::MemoryBlock& destination);

// The same with a whole pass's phrases too: root, then the take's "CAPTURE" (when take, a pass of one
// phrase, is given and not empty), then the "PHRASES" element (when phrases is given and not empty), every text encoded
// straight into the block. Without phrases the block is what the overload above writes. What memory
// cannot hold is left out: the phrases first, then the take.
void writeStateBlob (juce::XmlElement& root, const PassTakes* take, const PassTakes* phrases,
                     juce::MemoryBlock& destination);

// The checked figures of a "CAPTURE" element, read before any sample data is touched.
struct CaptureHeader
{
    int channels = 0;
    int length = 0;
    double sampleRate = 0.0;
    int64_t startTL = 0;
    int64_t declaredBytes = 0;
};

// nullopt when any figure is out of bounds: channels, length, the byte count that "data" declares
// (at least channels × length × 4, at most twice that plus 64 and at most maxDataBytes), the text
// being too short for that count, or an unusable "sr".
std::optional<CaptureHeader> readCaptureHeader (const juce::XmlElement& capture, double fallbackSampleRate);

// Reads the first "CAPTURE" child of root as a pass of one phrase (PassTakes::ofOneTake). fallbackSampleRate is used when "sr" is missing; a returned
// sampleRate of 0 means "sr" read as 0 or less and the caller uses the engine's rate.
// Samples that decode as NaN or infinity come back as 0. The samples are decoded from the
// attribute's text straight into the take, in the same pass that checks the text is long enough.
// keptTakeText is the take's text that untrustedXml::parseStateBlobKeepingTakeText left in the blob.
std::optional<PassTakes> readCaptureElement (const juce::XmlElement& root, double fallbackSampleRate,
                                                std::string_view keptTakeText = {});

// What the state's elements share.
namespace stateFormat
{
// "sr": fallbackSampleRate when missing (0 when that is not a usable rate), 0 when it reads as 0,
// less or not a number (the caller then uses the engine's rate), nullopt when it is infinite or
// outside CaptureLimits' range.
std::optional<double> readSampleRate (const juce::XmlElement& element, double fallbackSampleRate);

// A "data" text checked for channels × length samples: the byte count it declares (at least
// channels × length × 4, at most twice that plus 64 and at most maxDataBytes) and enough bytes
// left for that count's characters. Whether those bytes are all characters of the table is
// counted when the samples are read.
struct SampleText
{
    int64_t declaredBytes = 0;
    const char* characters = nullptr; // after the byte count and the full stop
    const char* end = nullptr;
};
std::optional<SampleText> checkSampleText (std::string_view text, int channels, int length);
} // namespace stateFormat

// The parameter part of a saved state as the format defines it: one "PARAM" (id, value) per known
// ID, first one wins. Anything else a damaged or foreign state holds is dropped, so it is never
// restored into the tree and saved back with every later save.
std::unique_ptr<juce::XmlElement> cleanParameterState (const juce::XmlElement& root, const juce::StringArray& knownIds);
