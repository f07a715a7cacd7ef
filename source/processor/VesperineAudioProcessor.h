#pragma once

#include "../engine/SwellEngine.h"
#include "SettingsSnapshot.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

class VesperineAudioProcessor : public juce::AudioProcessor, private juce::Timer
{
public:
    VesperineAudioProcessor();
    ~VesperineAudioProcessor() override;

    const juce::String getName() const override;

    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void releaseResources() override;
    // The host stops processing (VST3 setProcessing (false)), maybe on its audio thread.
    void reset() override { engine.restartLiveStream(); }
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) VESPERINE_NONBLOCKING override;
    using juce::AudioProcessor::processBlock;

    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    bool isMidiEffect() const override { return false; }

    void setNonRealtime (bool isNonRealtime) noexcept override;

    juce::AudioProcessorEditor* createEditor() override;
    bool hasEditor() const override { return true; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destData) override;
    void setStateInformation (const void* data, int sizeInBytes) override;

    bool isBusesLayoutSupported (const BusesLayout& layouts) const override;

    BarPosition barPositionBefore (double timeSec) const noexcept;

    // Message thread: the engine's capture scope, with the latency "Live" reports.
    void setCaptureScope (CaptureScope scope);

    // Written by processBlock and read outside it, hence atomic. Until the first block they hold
    // 120 bpm and 4/4. Each is stored on its own, so a reader may catch a new numerator with an
    // old denominator.
    std::atomic<double> bpm { 120.0 };
    std::atomic<int> timeSigNumerator { 4 };
    std::atomic<int> timeSigDenominator { 4 };
    // rawValues points into this tree, so the tree must outlive every use of those pointers.
    juce::AudioProcessorValueTreeState parameters;
    SwellEngine engine;

private:
    RawParameterValues readRawParameters() const noexcept;
    // The parameters into the engine's settings, as each block does it; for renders between blocks.
    void writeEngineSettings() noexcept;
    void sortParametersInLayoutOrder (juce::XmlElement& xml) const;
    // Tells the host the latency in force: "Live"'s lookahead, else 0. The engine changes the
    // lookahead on its audio thread once new settings have rested; a timer brings it to the host.
    void reportLatency();
    void timerCallback() override { reportLatency(); }
    static constexpr int latencyCheckMs = 100;

    // The host's parameter values, in the table's order.
    std::array<std::atomic<float>*, parameterTable.size()> rawValues {};

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VesperineAudioProcessor)
};
