/*
 * Gives the fuzz targets one long-lived processor and the checks they run on it after each input.
 * The initializer sets up the home folder and builds the processor; a target then loads its bytes,
 * may play a block, and inspects the state the processor would save. The phrase check needs no
 * processor: it reads the same bytes through two parsing routes and requires equal results. Since
 * the processor is kept between inputs, what one input leaves in it is still there for the next.
 */
#include "FuzzSupport.h"

#include "../../tools/host/PluginHost.h"
#include "../EngineTestHarness.h"
#include "../TemporaryHome.h"
#include "engine/capture/PassRecorder.h"
#include "processor/PhrasesState.h"
#include "processor/UntrustedXml.h"

namespace fuzzSupport
{
void useTemporaryHome()
{
    // Removed when the fuzzer ends with exit(); a crash leaves it in the temporary folder.
    static vesperineTests::TemporaryHome home;
}

VesperineAudioProcessor& processor()
{
    static auto* instance = []
    {
        // Never shut down: the fuzzer ends the process with exit(), after the framework's own statics.
        static auto* framework = new juce::ScopedJuceInitialiser_GUI();
        juce::ignoreUnused (framework);
        auto* p = new VesperineAudioProcessor();
        p->engine.setUserImpulseFolder (EngineHarness::emptyImpulseFolder());
        // The block size matches the 512 samples that processOneBlock plays.
        p->prepareToPlay (48000.0, 512);
        return p;
    }();
    return *instance;
}

void processOneBlock (VesperineAudioProcessor& p)
{
    static vesperine::host::ScriptedPlayHead playHead;
    static juce::AudioBuffer<float> block (2, 512);
    static juce::MidiBuffer midi;
    block.clear();
    const auto reading = p.engine.snapshot();
    // Places the block shortly before the word, with a negative wordPosition counted as 0. With
    // startTL 96000 and wordPosition 24000 the block starts at 118976 and ends 512 samples short
    // of the word at 120000. With both at 0 the position is -1024.
    playHead.timeInSamples = reading.startTL + juce::jmax (0, reading.wordPosition) - 1024;
    p.setPlayHead (&playHead);
    p.processBlock (block, midi);
    p.setPlayHead (nullptr);
    for (int c = 0; c < block.getNumChannels(); ++c)
        for (int i = 0; i < block.getNumSamples(); ++i)
            check (std::isfinite (block.getSample (c, i)));
}

void checkSavedState (VesperineAudioProcessor& p)
{
    juce::MemoryBlock saved;
    p.getStateInformation (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    check (xml != nullptr && xml->hasTagName ("PARAMETERS"));
    int captures = 0, passes = 0;
    for (const auto* child : xml->getChildIterator())
    {
        if (child->hasTagName ("CAPTURE"))
        {
            ++captures;
            continue;
        }
        if (child->hasTagName ("PHRASES"))
        {
            ++passes;
            continue;
        }
        check (child->hasTagName ("PARAM"));
        check (std::isfinite (child->getDoubleAttribute ("value")));
    }
    // Either element may be absent, but a second one of the same kind fails.
    check (captures <= 1 && passes <= 1);
}

void checkPhrasesReading (const void* data, int sizeInBytes)
{
    const auto whole = untrustedXml::parseStateBlob (data, sizeInBytes);
    const auto kept = untrustedXml::parseStateBlobKeepingTakeText (data, sizeInBytes);
    // Both routes must accept or reject the same bytes, so the early return below covers both
    // being null.
    check ((whole != nullptr) == (kept.root != nullptr));
    check (kept.keptTexts.size() <= (size_t) untrustedXml::maxKeptTexts);
    if (whole == nullptr)
        return;

    const auto expected = readPhrasesElement (*whole, 48000.0);
    const auto actual = readPhrasesElement (*kept.root, 48000.0, kept.keptTexts);
    check (expected.has_value() == actual.has_value());
    if (! expected.has_value())
        return;

    check (! actual->phrases.empty() && actual->phrases.size() <= (size_t) maxPassPhrases);
    // Exact comparison is intended, as both sides come from the same bytes at the same requested
    // rate.
    check (actual->sampleRate == expected->sampleRate && actual->heardUntil == expected->heardUntil);
    for (size_t i = 0; i < actual->phrases.size(); ++i)
    {
        const auto& a = actual->phrases[i].audio;
        const auto& e = expected->phrases[i].audio;
        check (a.getNumChannels() == e.getNumChannels() && a.getNumSamples() == e.getNumSamples());
        check (actual->phrases[i].startTL == expected->phrases[i].startTL);
        check (actual->phrases[i].wholeTake == expected->phrases[i].wholeTake);
        check (actual->phrases[i].enabled == expected->phrases[i].enabled);
        for (int c = 0; c < a.getNumChannels(); ++c)
        {
            // Compares bit patterns, so 0.0 and -0.0 differ while identical NaNs match; the loop
            // below therefore tests for finite samples separately.
            check (std::memcmp (a.getReadPointer (c), e.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples())
                   == 0);
            for (int s = 0; s < a.getNumSamples(); ++s)
                check (std::isfinite (a.getSample (c, s)));
        }
    }
}
} // namespace fuzzSupport

// Every fuzzer starts with a temporary HOME and its processor built, so no input pays for either.
extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Comes first so that the processor is already built under the temporary home.
    fuzzSupport::useTemporaryHome();
    fuzzSupport::processor();
    return 0;
}
