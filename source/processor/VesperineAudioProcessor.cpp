/*
 * Connects the host to the swell engine: parameters, transport, audio and saved state come in
 * here, and the engine does the sound work. On each block the parameters' atomics are copied into
 * a plain struct, the transport is read, and both go to the engine as its settings. The tempo and
 * time signature are kept in atomics, so code running between blocks can use the values of the
 * last block. Saving and restoring run over the parameter tree, the capture scope attribute and
 * the recorded samples, and restoring puts the parameters in place before anything is rendered
 * from them.
 */
#include "VesperineAudioProcessor.h"

#include "../editor/VesperineAudioProcessorEditor.h"
#include "ParameterLayout.h"
#include "PhrasesState.h"
#include "PresetLibrary.h"
#include "StateFormat.h"
#include "UntrustedXml.h"

namespace
{
// The capture scope is a saved setting of the plug-in, not a host parameter.
const char* const captureScopeAttribute = "captureScope";
const char* const everyPhraseValue = "every";
const char* const liveValue = "live";

// Any other text, or a missing attribute, means onePhrase. This matches getStateInformation, which
// writes no attribute for that scope.
CaptureScope scopeNamed (const juce::String& value)
{
    if (value == everyPhraseValue)
        return CaptureScope::everyPhrase;
    if (value == liveValue)
        return CaptureScope::live;
    return CaptureScope::onePhrase;
}

bool isMonoOrStereo (const juce::AudioChannelSet& set)
{
    return set == juce::AudioChannelSet::mono() || set == juce::AudioChannelSet::stereo();
}
} // namespace

VesperineAudioProcessor::VesperineAudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
       parameters (*this, nullptr, "PARAMETERS", createParameterLayout())
{
    PresetLibrary::installFactoryPresets (parameters);

    for (size_t i = 0; i < parameterTable.size(); ++i)
    {
        // The pointers are looked up by id once, here, so that the audio thread later reads plain
        // atomics without a string search. They point into the parameter tree's own storage and
        // stay good as long as it lives.
        rawValues[i] = parameters.getRawParameterValue (parameterTable[i].id);
        jassert (rawValues[i] != nullptr);
    }
    startTimer (latencyCheckMs);
}

VesperineAudioProcessor::~VesperineAudioProcessor()
{
    // The callback reads the engine, a member that is destroyed before the Timer base class, so
    // the timer has to stop here.
    stopTimer();
}

const juce::String VesperineAudioProcessor::getName() const
{
    return "Vesperine";
}

void VesperineAudioProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    // At least one channel is prepared, even if the host has given the plug-in none.
    const int channels = juce::jmax (1, getTotalNumInputChannels(), getTotalNumOutputChannels());
    writeEngineSettings(); // renders made before the first block use the host's parameters
    engine.setOffline (isNonRealtime());
    engine.prepare (sampleRate, channels, maximumExpectedSamplesPerBlock);
    // Comes last, once the settings, the offline flag and the sample rate have reached the engine
    // that is asked for its lookahead.
    reportLatency();
}

void VesperineAudioProcessor::reportLatency()
{
    // The framework notifies the host only when the number differs from the last one, so the timer
    // can call this ten times a second.
    setLatencySamples (engine.lookaheadSamples());
}

void VesperineAudioProcessor::setCaptureScope (CaptureScope scope)
{
    if (scope == CaptureScope::live)
        writeEngineSettings(); // the lookahead follows the host's parameters
    engine.setCaptureScope (scope);
    reportLatency();
}

void VesperineAudioProcessor::releaseResources()
{
    engine.release();
}

RawParameterValues VesperineAudioProcessor::readRawParameters() const noexcept
{
    RawParameterValues raw;
    // Each table row names its own field through a member pointer, and rawValues has the same
    // order, so index i means the same parameter in both.
    for (size_t i = 0; i < parameterTable.size(); ++i)
        raw.*parameterTable[i].raw = rawValues[i]->load();
    return raw;
}

void VesperineAudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) VESPERINE_NONBLOCKING
{
    juce::ScopedNoDenormals noDenormals;

    const auto raw = readRawParameters();

    const int inputChannels = getTotalNumInputChannels();
    const int numSamples = buffer.getNumSamples();
    // Output channels with no input of their own may hold leftover data. With mono in and stereo
    // out, channel 1 becomes a copy of channel 0; with no input at all, each is silenced. The
    // bound also respects a buffer with fewer channels than the layout.
    for (int channel = inputChannels; channel < juce::jmin (getTotalNumOutputChannels(), buffer.getNumChannels());
         ++channel)
    {
        if (inputChannels > 0)
            buffer.copyFrom (channel, 0, buffer, 0, 0, numSamples);
        else
            buffer.clear (channel, 0, numSamples);
    }

    const auto facts = readHostFacts (getPlayHead(), timeSigNumerator.load(), timeSigDenominator.load());
    timeSigNumerator = facts.timeSigNumerator;
    timeSigDenominator = facts.timeSigDenominator;
    bpm = facts.bpm;

    engine.process (buffer, facts.timelineSample, facts.isPlaying, facts.hasTimeline,
                    [&raw, &facts] (SwellSettings& settings) noexcept
                    {
                        writeSettingsSnapshot (raw, settings);
                        settings.swellLengthSec = swellLengthSeconds (raw.swellSync, raw.swellNote, raw.swellMs, facts.bpm);
                    });
}

void VesperineAudioProcessor::setNonRealtime (bool isNonRealtime) noexcept
{
    // The VST3 wrapper calls this on the audio thread for every block: only act on a change.
    const bool changed = isNonRealtime != this->isNonRealtime();
    // The comparison has to come before this call, which overwrites the stored flag; afterwards
    // the two would be equal and no change would be seen.
    juce::AudioProcessor::setNonRealtime (isNonRealtime);
    engine.setOffline (isNonRealtime);
    if (changed)
        reportLatency();
}

juce::AudioProcessorEditor* VesperineAudioProcessor::createEditor()
{
    return new VesperineAudioProcessorEditor (*this);
}

void VesperineAudioProcessor::getStateInformation (juce::MemoryBlock& destData)
{
    const auto state = parameters.copyState();
    auto xml = state.createXml();
    if (xml == nullptr)
        return;
    sortParametersInLayoutOrder (*xml);

    // Written only for a whole pass and "Live", so that a single take's state stays as it always was.
    if (engine.getCaptureScope() == CaptureScope::everyPhrase)
        xml->setAttribute (captureScopeAttribute, everyPhraseValue);
    else if (engine.getCaptureScope() == CaptureScope::live)
        xml->setAttribute (captureScopeAttribute, liveValue);

    // The engine copies the samples under its own locks; encoding happens outside them.
    const auto take = engine.copyTakeForSaving();
    const auto phrases = engine.copyPassForSaving();
    writeStateBlob (*xml, take ? &*take : nullptr, phrases ? &*phrases : nullptr, destData);
}

// The tree keeps its PARAM children in its own order; saved files list them as hosts see them.
void VesperineAudioProcessor::sortParametersInLayoutOrder (juce::XmlElement& xml) const
{
    // Counts the children found, not the parameters, so the sorted ones fill the front without
    // gaps. With parameters A, B, C and children C, A, first A goes to 0, then C to 1.
    int nextIndex = 0;
    for (auto* parameter : getParameters())
    {
        const auto* withId = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (withId == nullptr)
            continue;
        if (auto* child = xml.getChildByAttribute ("id", withId->getParameterID()))
        {
            // False detaches the child without deleting it; the next line gives it back to the
            // same parent.
            xml.removeChildElement (child, false);
            xml.insertChildElement (child, nextIndex++);
        }
    }
}

void VesperineAudioProcessor::setStateInformation (const void* data, int sizeInBytes)
{
    const auto document = untrustedXml::parseStateBlobKeepingTakeText (data, sizeInBytes);
    const auto& xml = document.root;
    // A refused blob or a foreign root tag leaves the current parameters, take and scope
    // untouched.
    if (xml == nullptr || ! xml->hasTagName (parameters.state.getType()))
        return;

    // The engine converts the take here and swaps it in between two blocks: the host's audio
    // thread never waits for a restore.
    if (auto restored = readCaptureElement (*xml, getSampleRate(), document.takeText))
        engine.handInRestoredTake (std::move (*restored));
    auto phrases = readPhrasesElement (*xml, getSampleRate(), document.keptTexts);
    const auto scope = scopeNamed (xml->getStringAttribute (captureScopeAttribute));

    juce::StringArray knownIds;
    for (auto* parameter : getParameters())
        if (const auto* withId = dynamic_cast<const juce::RangedAudioParameter*> (parameter))
            knownIds.add (withId->getParameterID());
    parameters.replaceState (juce::ValueTree::fromXml (*cleanParameterState (*xml, knownIds)));

    // The phrases render at once, with the parameters just restored.
    if (phrases.has_value())
    {
        writeEngineSettings();
        engine.restoreWholePass (std::move (*phrases));
    }
    // Set after the parameters, because "live" writes them to the engine again and reports the
    // lookahead to the host.
    setCaptureScope (scope);
}

void VesperineAudioProcessor::writeEngineSettings() noexcept
{
    // Before the first block the tempo is the initial 120; after that it is the one the last block
    // stored.
    const auto raw = readRawParameters();
    const double tempo = bpm.load();
    engine.writeSettings ([&raw, tempo] (SwellSettings& settings)
                          {
                              writeSettingsSnapshot (raw, settings);
                              settings.swellLengthSec = swellLengthSeconds (raw.swellSync, raw.swellNote, raw.swellMs, tempo);
                          });
}

bool VesperineAudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto input = layouts.getMainInputChannelSet();
    const auto output = layouts.getMainOutputChannelSet();

    // Accepts mono to mono, stereo to stereo and mono to stereo. Stereo to mono is refused.
    if (! isMonoOrStereo (output))
        return false;
    if (input == output)
        return true;
    return input == juce::AudioChannelSet::mono() && output == juce::AudioChannelSet::stereo();
}

BarPosition VesperineAudioProcessor::barPositionBefore (double timeSec) const noexcept
{
    // The leading colons pick the free function; without them the name would find this
    // one-argument member.
    return ::barPositionBefore (timeSec, getSampleRate(), bpm.load(), timeSigNumerator.load(),
                                timeSigDenominator.load());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new VesperineAudioProcessor();
}
