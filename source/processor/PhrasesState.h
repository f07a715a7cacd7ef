#pragma once

#include "StateFormat.h"
#include "engine/takes/PassTakes.h"

#include <juce_core/juce_core.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

// The "PHRASES" element of the saved state: a whole pass's phrases, each with its own audio.
//
//   <PHRASES sr="48000.0" heardUntil="...">
//     <PHRASE channels="2" length="..." startTL="..." whole="0" enabled="1" data="..."/> ...
//   </PHRASES>
//
// "data" is a take's text (TakeText.h) and is checked as the "CAPTURE" element's is; "sr" follows
// the same rule too. "heardUntil" and every "startTL" are required timeline samples. A missing
// "enabled" reads as 1 and a missing "whole" as 0, the states of a phrase nobody has touched;
// present, each must be 0 or 1.

struct PhrasesLimits
{
    static constexpr int64_t maxTotalDataBytes = 2 * CaptureLimits::maxDataBytes;
    static constexpr int64_t maxTimelineSample = 4000000000000000000; // either side of 0
};

// The phrases a save writes: every phrase with audio, in order. Empty when there are none, or when
// the pass would not read back (too many phrases, or one beyond the reader's bounds), so that a
// save never holds a pass that is refused on loading.
std::vector<const PassPhraseTake*> phrasesToSave (const PassTakes& phrases);

// The element for `saved` (from phrasesToSave), every "data" left empty for the writer to fill.
std::unique_ptr<juce::XmlElement> makePhrasesElementWithoutData (const PassTakes& phrases,
                                                                 const std::vector<const PassPhraseTake*>& saved);

// The whole element with its texts, as the framework would write it. nullptr when nothing is saved.
std::unique_ptr<juce::XmlElement> makePhrasesElement (const PassTakes& phrases);

// Reads root's first "PHRASES" child: all of its "PHRASE" children (others are passed over) or
// nothing. nullopt when it is missing, holds no "PHRASE" or more than maxPassPhrases, or any figure
// or text of any phrase is out of bounds (those of CaptureLimits for each phrase, PhrasesLimits for
// the whole), all checked before anything is allocated or decoded. fallbackSampleRate is used when
// "sr" is missing; a returned sampleRate of 0 means "sr" read as 0 or less and the caller uses the
// engine's rate. Samples that decode as NaN or infinity come back as 0. keptTexts are the texts
// that untrustedXml::parseStateBlobKeepingTakeText left in the blob: a "data" value that is a
// stand-in for one is read from there.
std::optional<PassTakes> readPhrasesElement (const juce::XmlElement& root, double fallbackSampleRate,
                                             const std::vector<std::string_view>& keptTexts = {});
