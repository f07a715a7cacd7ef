#pragma once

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

struct RestoredTake
{
    juce::AudioBuffer<float> audio;
    int length = 0;
    double sampleRate = 0.0;
    int64_t startTL = 0;
};

// Reads the first "CAPTURE" child of root. fallbackSampleRate is used when "sr" is missing; a returned
// sampleRate of 0 means "sr" read as 0 or less and the caller uses the engine's rate.
// Samples that decode as NaN or infinity come back as 0. The samples are decoded from the
// attribute's text straight into the take, in the same pass that checks the text is long enough.
// keptTakeText is the take's text that untrustedXml::parseStateBlobKeepingTakeText left in the blob.
std::optional<RestoredTake> readCaptureElement (const juce::XmlElement& root, double fallbackSampleRate,
                                                std::string_view keptTakeText = {});

// The parameter part of a saved state as the format defines it: one "PARAM" (id, value) per known
// ID, first one wins. Anything else a damaged or foreign state holds is dropped, so it is never
// restored into the tree and saved back with every later save.
std::unique_ptr<juce::XmlElement> cleanParameterState (const juce::XmlElement& root, const juce::StringArray& knownIds);
