#pragma once

// A small LV2 host built on lilv for tests of the built LV2 bundle: it loads the plug-in the way LV2
// hosts do, gives it the features it needs (URID map and unmap, options with the block lengths, bounded
// block length), connects every port and runs blocks with audio and messages on the control port.
#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/options/options.h>
#include <lv2/urid/urid.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace lv2test
{
// The host's URIDs, as urid:map and urid:unmap give them to the plug-in.
class UridMap
{
public:
    UridMap();
    LV2_URID map (const char* uri);
    const char* unmap (LV2_URID urid) const;

    LV2_URID_Map mapFeature {};
    LV2_URID_Unmap unmapFeature {};

private:
    mutable std::mutex lock;
    std::map<std::string, LV2_URID> urids;
    std::deque<std::string> uris; // index = urid - 1
};

// How the host hands the maximum block length over in the options: an atom type and a value size.
struct BlockLengthOption
{
    const char* type = LV2_ATOM__Int;
    uint32_t size = 4;
    int64_t value = 512;
};

// The transport as a time:Position message describes it.
struct TransportPosition
{
    int64_t frame = 0;
    double speed = 1.0;
    double bpm = 120.0;
    int beatsPerBar = 4;
    int beatUnit = 4;
};

// A parameter value the plug-in sent on its control output port (patch:Set).
struct ParameterMessage
{
    juce::String parameterId;
    float value = 0.0f;
};

class Lv2Plugin
{
public:
    ~Lv2Plugin();

    // Loads the bundle and instantiates its plug-in; nullptr when the plug-in refuses (error says why).
    static std::unique_ptr<Lv2Plugin> load (const juce::File& bundle, double sampleRate,
                                            BlockLengthOption maxBlockLength, juce::String& error);
    static std::unique_ptr<Lv2Plugin> load (const juce::File& bundle, double sampleRate, int maxBlockLength,
                                            juce::String& error);

    // Messages for the next block, at a frame within it.
    void sendPosition (const TransportPosition& position, uint32_t frameInBlock = 0);
    void sendPatchGet (const juce::String& parameterId = {}); // all parameters when empty
    void sendPatchSet (const juce::String& parameterId, float value);

    // Runs one block in place on the first channels of audio, from `start` on, allocating nothing itself.
    void run (juce::AudioBuffer<float>& audio, int start, int numSamples);
    // The parameter values the plug-in sent on its control output in the last block.
    std::vector<ParameterMessage> parameterMessages() const;

    // Sets an input control port by its symbol ("freeWheeling", "enabled"), or reads a control port
    // ("latency", which the plug-in writes in every block).
    void setControl (const char* symbol, float value);
    float control (const char* symbol) const;

    // A property the bundle's description declares for a parameter, e.g. LV2_CORE__default.
    std::optional<float> declared (const juce::String& parameterId, const char* propertyUri) const;

    // Restores the plug-in's own saved state through the LV2 state interface, as hosts do on load.
    bool restoreState (const juce::MemoryBlock& pluginState);

    // The names of the presets the bundle's description declares for the plug-in.
    juce::StringArray presetNames() const;

    UridMap& urids() { return *uridMap; }
    const juce::String& uri() const { return pluginUri; }

private:
    Lv2Plugin() = default;
    juce::String parameterUri (const juce::String& parameterId) const { return pluginUri + ":" + parameterId; }

    std::unique_ptr<UridMap> uridMap = std::make_unique<UridMap>();
    LilvWorld* world = nullptr;
    const LilvPlugin* plugin = nullptr;
    LilvInstance* instance = nullptr;
    juce::String pluginUri;
    double sampleRate = 48000.0;

    std::vector<uint32_t> audioInputs, audioOutputs;
    std::vector<float> controlValues;
    std::vector<std::vector<float>> audioScratch;
    uint32_t controlIn = 0, controlOut = 0;
    LV2_URID chunkType = 0;
    std::vector<uint64_t> inputBuffer, outputBuffer, lastOutput; // 8-byte aligned, as atoms must be
    LV2_Atom_Forge forge {};
    LV2_Atom_Forge_Frame sequenceFrame {};
    int64_t optionValue = 0;
    std::vector<LV2_Options_Option> options;
};
} // namespace lv2test
