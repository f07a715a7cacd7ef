/*
 * Loads the first plug-in of an LV2 bundle through lilv and drives it block by block. Loading sets
 * up options, features, ports and buffers, then leaves an input event sequence open. The send
 * methods append to that sequence; run closes it, processes the audio, keeps a copy of the
 * plug-in's output events and opens a new sequence, so a message reaches exactly the next block.
 * Reported values are read from that copy and thus belong to the latest run. Control ports point
 * straight into one array shared by the getter and setter, and one URI map serves both host and
 * plug-in.
 */
#if VESPERINE_TESTS_HAVE_LV2

 #include "Lv2TestHost.h"

 #include <lv2/buf-size/buf-size.h>
 #include <lv2/patch/patch.h>
 #include <lv2/presets/presets.h>
 #include <lv2/state/state.h>
 #include <lv2/time/time.h>

 #include <cstring>

namespace lv2test
{
// Both features carry this object's address as their handle, so the map must stay where it is for
// as long as a plug-in may call it. The lambdas capture nothing, which lets them become the plain
// C function pointers LV2 expects.
UridMap::UridMap()
{
    mapFeature = { this, [] (LV2_URID_Map_Handle handle, const char* uri)
                   { return static_cast<UridMap*> (handle)->map (uri); } };
    unmapFeature = { this, [] (LV2_URID_Unmap_Handle handle, LV2_URID urid)
                     { return static_cast<UridMap*> (handle)->unmap (urid); } };
}

// Ids are positions in the list plus one, because LV2 reserves 0 for failure: the third new URI is
// stored at index 2 and gets id 3. A known URI keeps its id. The lock covers lookup and insertion
// together, so two threads cannot give one URI two ids.
LV2_URID UridMap::map (const char* uri)
{
    const std::scoped_lock scope (lock);
    if (const auto found = urids.find (uri); found != urids.end())
        return found->second;
    uris.emplace_back (uri);
    return urids[uri] = (LV2_URID) uris.size();
}

const char* UridMap::unmap (LV2_URID urid) const
{
    const std::scoped_lock scope (lock);
    // The lower bound comes first because id 0 would wrap around in the subtraction.
    return urid >= 1 && urid <= uris.size() ? uris[urid - 1].c_str() : nullptr;
}

namespace
{
// The capacity is 65536 bytes. The buffers are resized to an eighth of that, 8192 elements, while
// the forge and the copy in run use the full byte count, so their elements must stay 8 bytes wide.
constexpr size_t atomBufferBytes = 1 << 16;

// Takes ownership of the node and frees it once the text has been copied. A null node gives an
// empty string, and freeing null does nothing.
juce::String plainString (LilvNode* node)
{
    juce::String text = node != nullptr ? lilv_node_as_string (node) : "";
    lilv_node_free (node);
    return text;
}
} // namespace

std::unique_ptr<Lv2Plugin> Lv2Plugin::load (const juce::File& bundle, double sampleRate, int maxBlockLength,
                                            juce::String& error)
{
    return load (bundle, sampleRate, BlockLengthOption { LV2_ATOM__Int, 4, maxBlockLength }, error);
}

std::unique_ptr<Lv2Plugin> Lv2Plugin::load (const juce::File& bundle, double sampleRate,
                                            BlockLengthOption maxBlockLength, juce::String& error)
{
    // The early returns below rely on the destructor, which releases the world and skips an
    // instance that was never made.
    std::unique_ptr<Lv2Plugin> host (new Lv2Plugin());
    host->world = lilv_world_new();
    // lilv expects a bundle's URI to end with a slash, and relative names inside the bundle
    // resolve against it.
    const auto bundlePath = bundle.getFullPathName() + "/";
    auto* bundleNode = lilv_new_file_uri (host->world, nullptr, bundlePath.toRawUTF8());
    lilv_world_load_bundle (host->world, bundleNode);
    lilv_node_free (bundleNode);

    const auto* plugins = lilv_world_get_all_plugins (host->world);
    auto iterator = lilv_plugins_begin (plugins);
    if (lilv_plugins_is_end (plugins, iterator))
    {
        error = "no plug-in in " + bundlePath;
        return {};
    }
    host->plugin = lilv_plugins_get (plugins, iterator);
    host->pluginUri = lilv_node_as_uri (lilv_plugin_get_uri (host->plugin));
    host->sampleRate = sampleRate;

    // The value as the host keeps it: the option points at `size` bytes of it.
    host->optionValue = maxBlockLength.value;
    // A reader of a 4-byte option looks at the first four bytes. On a big-endian machine those
    // would be the zero upper half of 512 as a 64-bit number, so the value is stored again in 32
    // bits.
    if (maxBlockLength.size == 4)
    {
        const auto narrow = (int32_t) maxBlockLength.value;
        std::memcpy (&host->optionValue, &narrow, sizeof (narrow));
    }
    auto& urids = *host->uridMap;
    const auto type = urids.map (maxBlockLength.type);
    for (const auto* key : { LV2_BUF_SIZE__minBlockLength, LV2_BUF_SIZE__nominalBlockLength,
                             LV2_BUF_SIZE__maxBlockLength })
        host->options.push_back ({ LV2_OPTIONS_INSTANCE, 0, urids.map (key), maxBlockLength.size, type,
                                   &host->optionValue });
    // An entry with zero key and null value ends the array. It must be the last one added before
    // the array's address is taken below, as a further push_back could move the storage.
    host->options.push_back ({ LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr });

    const LV2_Feature mapFeature { LV2_URID__map, &urids.mapFeature };
    const LV2_Feature unmapFeature { LV2_URID__unmap, &urids.unmapFeature };
    const LV2_Feature optionsFeature { LV2_OPTIONS__options, host->options.data() };
    const LV2_Feature boundedFeature { LV2_BUF_SIZE__boundedBlockLength, nullptr };
    const LV2_Feature* features[] { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

    // Scratch audio is allocated only after this succeeds, so a refused length such as 2^40
    // samples never leads to an allocation of that size.
    host->instance = lilv_plugin_instantiate (host->plugin, sampleRate, features);
    if (host->instance == nullptr)
    {
        error = "the plug-in refused to instantiate";
        return {};
    }

    auto* audioClass = lilv_new_uri (host->world, LV2_CORE__AudioPort);
    auto* atomClass = lilv_new_uri (host->world, LV2_ATOM__AtomPort);
    auto* controlClass = lilv_new_uri (host->world, LV2_CORE__ControlPort);
    auto* inputClass = lilv_new_uri (host->world, LV2_CORE__InputPort);
    const auto numPorts = lilv_plugin_get_num_ports (host->plugin);
    // Ports start at their declared defaults; lilv writes NaN where none is declared. The array
    // gets its final size before the loop connects ports to its elements, and resizing it later
    // would leave the plug-in with stale pointers.
    host->controlValues.resize (numPorts, 0.0f);
    lilv_plugin_get_port_ranges_float (host->plugin, nullptr, nullptr, host->controlValues.data());
    host->inputBuffer.resize (atomBufferBytes / 8);
    host->outputBuffer.resize (atomBufferBytes / 8);
    host->lastOutput.resize (atomBufferBytes / 8);
    for (uint32_t index = 0; index < numPorts; ++index)
    {
        const auto* port = lilv_plugin_get_port_by_index (host->plugin, index);
        const bool isInput = lilv_port_is_a (host->plugin, port, inputClass);
        if (lilv_port_is_a (host->plugin, port, audioClass))
            (isInput ? host->audioInputs : host->audioOutputs).push_back (index);
        else if (lilv_port_is_a (host->plugin, port, atomClass))
            (isInput ? host->controlIn : host->controlOut) = index;
        else if (lilv_port_is_a (host->plugin, port, controlClass))
            lilv_instance_connect_port (host->instance, index, &host->controlValues[index]);
    }
    for (auto* node : { audioClass, atomClass, controlClass, inputClass })
        lilv_node_free (node);

    // The atom ports keep these two buffers for the life of the instance. Between blocks only
    // their contents change, so run never has to connect them again.
    lilv_instance_connect_port (host->instance, host->controlIn, host->inputBuffer.data());
    lilv_instance_connect_port (host->instance, host->controlOut, host->outputBuffer.data());
    // There is one buffer per audio port, inputs first and then outputs, and its length is the
    // largest block run may be given. The lower limit of 1 keeps a zero or negative length from
    // becoming a huge size in the cast.
    host->audioScratch.assign (host->audioInputs.size() + host->audioOutputs.size(),
                               std::vector<float> ((size_t) juce::jmax<int64_t> (1, maxBlockLength.value)));
    host->chunkType = urids.map (LV2_ATOM__Chunk);
    // The order matters: the forge needs its ids and a buffer before it can write the sequence
    // head, and the send methods need that open head to append to.
    lv2_atom_forge_init (&host->forge, &urids.mapFeature);
    lv2_atom_forge_set_buffer (&host->forge, reinterpret_cast<uint8_t*> (host->inputBuffer.data()), atomBufferBytes);
    lv2_atom_forge_sequence_head (&host->forge, &host->sequenceFrame, 0);
    lilv_instance_activate (host->instance);
    return host;
}

// The instance has to go before the world, which owns the plug-in's data. It is null if loading
// stopped early, and then there is nothing to deactivate.
Lv2Plugin::~Lv2Plugin()
{
    if (instance != nullptr)
    {
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }
    lilv_world_free (world);
}

// Events in a sequence must be in time order, so a message with a later offset has to be sent
// after those at frame 0 for the same block.
void Lv2Plugin::sendPosition (const TransportPosition& position, uint32_t frameInBlock)
{
    auto& urids = *uridMap;
    // Musical time is derived from the frame. At 48000 Hz, 120 bpm and four beats a bar, frame
    // 120000 is 2.5 s or 5 beats, which gives bar 1 and beat 1 within it, both counted from 0.
    const auto beats = (double) position.frame / sampleRate * position.bpm / 60.0;
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, frameInBlock);
    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_TIME__Position));
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__frame));
    lv2_atom_forge_long (&forge, position.frame);
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__speed));
    lv2_atom_forge_float (&forge, (float) position.speed);
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerMinute));
    lv2_atom_forge_float (&forge, (float) position.bpm);
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatsPerBar));
    lv2_atom_forge_float (&forge, (float) position.beatsPerBar);
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beatUnit));
    lv2_atom_forge_int (&forge, position.beatUnit);
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__beat));
    lv2_atom_forge_double (&forge, beats);
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__bar));
    lv2_atom_forge_long (&forge, (int64_t) std::floor (beats / position.beatsPerBar));
    lv2_atom_forge_key (&forge, urids.map (LV2_TIME__barBeat));
    lv2_atom_forge_float (&forge, (float) std::fmod (beats, (double) position.beatsPerBar));
    // This closes the position object alone; the sequence around it stays open for more events
    // until run closes it.
    lv2_atom_forge_pop (&forge, &object);
}

void Lv2Plugin::sendPatchGet (const juce::String& parameterId)
{
    auto& urids = *uridMap;
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Get));
    // A Get without a property asks for all values, so an empty id leaves the key out.
    if (parameterId.isNotEmpty())
    {
        lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
        lv2_atom_forge_urid (&forge, urids.map (parameterUri (parameterId).toRawUTF8()));
    }
    lv2_atom_forge_pop (&forge, &object);
}

void Lv2Plugin::sendPatchSet (const juce::String& parameterId, float value)
{
    auto& urids = *uridMap;
    LV2_Atom_Forge_Frame object;
    lv2_atom_forge_frame_time (&forge, 0);
    lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
    lv2_atom_forge_urid (&forge, urids.map (parameterUri (parameterId).toRawUTF8()));
    lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
    // Values travel as floats, choices included, which is also the one type that parameterMessages
    // accepts in return.
    lv2_atom_forge_float (&forge, value);
    lv2_atom_forge_pop (&forge, &object);
}

// Processes the range in place. numSamples must not exceed the block length given to load, since
// the scratch buffers have no more room.
void Lv2Plugin::run (juce::AudioBuffer<float>& audio, int start, int numSamples)
{
    lv2_atom_forge_pop (&forge, &sequenceFrame);
    auto* output = reinterpret_cast<LV2_Atom*> (outputBuffer.data());
    // By LV2 convention the host announces the free space as a Chunk: 65536 minus the 8-byte
    // header leaves 65528. The plug-in overwrites this header with its own, so it is written anew
    // for each block.
    output->type = chunkType;
    output->size = (uint32_t) (atomBufferBytes - sizeof (LV2_Atom));

    // Channels the buffer lacks read silence and write nowhere the test sees.
    size_t scratch = 0;
    for (size_t channel = 0; channel < audioInputs.size(); ++channel)
    {
        auto& input = audioScratch[scratch++];
        const bool present = (int) channel < audio.getNumChannels();
        for (int i = 0; i < numSamples; ++i)
            input[(size_t) i] = present ? audio.getSample ((int) channel, start + i) : 0.0f;
        lilv_instance_connect_port (instance, audioInputs[channel], input.data());
    }
    // The index carries on from the inputs: with two of each, inputs use scratch 0 and 1 and
    // outputs 2 and 3. The copy after the run finds the outputs by the same offset.
    for (auto port : audioOutputs)
        lilv_instance_connect_port (instance, port, audioScratch[scratch++].data());

    lilv_instance_run (instance, (uint32_t) numSamples);

    for (size_t channel = 0; channel < audioOutputs.size() && (int) channel < audio.getNumChannels(); ++channel)
        audio.copyFrom ((int) channel, start, audioScratch[audioInputs.size() + channel].data(), numSamples);

    std::memcpy (lastOutput.data(), outputBuffer.data(), atomBufferBytes);
    // Rewinding the buffer drops the events just delivered; without it they would reach the
    // plug-in again in the next block.
    lv2_atom_forge_set_buffer (&forge, reinterpret_cast<uint8_t*> (inputBuffer.data()), atomBufferBytes);
    lv2_atom_forge_sequence_head (&forge, &sequenceFrame, 0);
}

std::vector<ParameterMessage> Lv2Plugin::parameterMessages() const
{
    std::vector<ParameterMessage> messages;
    auto& urids = *uridMap;
    const auto* sequence = reinterpret_cast<const LV2_Atom_Sequence*> (lastOutput.data());
    // Before the first run this buffer is zeroed, and type 0 matches no mapped id, so the list is
    // empty. An output still marked as a Chunk is turned away here too.
    if (sequence->atom.type != urids.map (LV2_ATOM__Sequence))
        return messages;
    const auto parameterPrefix = pluginUri + ":";
    LV2_ATOM_SEQUENCE_FOREACH (sequence, event)
    {
        if (event->body.type != urids.map (LV2_ATOM__Object))
            continue;
        const auto* object = reinterpret_cast<const LV2_Atom_Object*> (&event->body);
        if (object->body.otype != urids.map (LV2_PATCH__Set))
            continue;
        const LV2_Atom* property = nullptr;
        const LV2_Atom* value = nullptr;
        // The zero ends the list of key and pointer pairs. A key that is absent leaves its pointer
        // null, hence the checks that follow before either atom is cast.
        lv2_atom_object_get (object, urids.map (LV2_PATCH__property), &property, urids.map (LV2_PATCH__value),
                             &value, 0);
        if (property == nullptr || property->type != urids.map (LV2_ATOM__URID) || value == nullptr
            || value->type != urids.map (LV2_ATOM__Float))
            continue;
        const juce::String uri = urids.unmap (reinterpret_cast<const LV2_Atom_URID*> (property)->body);
        // Cutting off the plug-in's URI and the colon leaves the bare id, such as "swellGainDb". A
        // property outside that prefix would come out with an empty id.
        messages.push_back ({ uri.fromFirstOccurrenceOf (parameterPrefix, false, false),
                              reinterpret_cast<const LV2_Atom_Float*> (value)->body });
    }
    return messages;
}

// Reads the array the port is connected to, so an output holds what the last run wrote. An unknown
// symbol gives 0, which cannot be told from a real 0.
float Lv2Plugin::control (const char* symbol) const
{
    float value = 0.0f;
    auto* symbolNode = lilv_new_string (world, symbol);
    if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode))
        value = controlValues[lilv_port_get_index (plugin, port)];
    lilv_node_free (symbolNode);
    return value;
}

// The plug-in sees the new value when it next runs. An unknown symbol changes nothing and is not
// reported.
void Lv2Plugin::setControl (const char* symbol, float value)
{
    auto* symbolNode = lilv_new_string (world, symbol);
    if (const auto* port = lilv_plugin_get_port_by_symbol (plugin, symbolNode))
        controlValues[lilv_port_get_index (plugin, port)] = value;
    lilv_node_free (symbolNode);
}

std::optional<float> Lv2Plugin::declared (const juce::String& parameterId, const char* propertyUri) const
{
    auto* parameter = lilv_new_uri (world, parameterUri (parameterId).toRawUTF8());
    auto* property = lilv_new_uri (world, propertyUri);
    auto* value = lilv_world_get (world, parameter, property, nullptr);
    std::optional<float> result;
    // Integers are accepted as well, because Turtle data may write a default as 2 instead of 2.0.
    // A missing or non-numeric value leaves the result empty.
    if (value != nullptr && (lilv_node_is_float (value) || lilv_node_is_int (value)))
        result = lilv_node_as_float (value);
    for (auto* node : { parameter, property, value })
        lilv_node_free (node);
    return result;
}

bool Lv2Plugin::restoreState (const juce::MemoryBlock& pluginState)
{
    const auto* descriptor = lilv_instance_get_descriptor (instance);
    const auto* state =
        descriptor->extension_data != nullptr
            ? static_cast<const LV2_State_Interface*> (descriptor->extension_data (LV2_STATE__interface))
            : nullptr;
    if (state == nullptr)
        return false;

    // The plug-in keeps its state in one string property, its saved state in base 64.
    struct Stored
    {
        UridMap& urids;
        LV2_URID key;
        std::string text;
    } stored { *uridMap, uridMap->map ((pluginUri + ":StateString").toRawUTF8()),
               pluginState.toBase64Encoding().toStdString() };
    // restore takes a C callback, so the lambda captures nothing and reaches the data through the
    // handle. It answers a single key and returns a pointer into the stored text, which lives
    // until this method returns. The size counts the closing zero, as LV2 strings require.
    const auto retrieve = [] (LV2_State_Handle handle, uint32_t key, size_t* size, uint32_t* type,
                              uint32_t* flags) -> const void*
    {
        auto& from = *static_cast<Stored*> (handle);
        if (key != from.key)
            return nullptr;
        *size = from.text.size() + 1;
        *type = from.urids.map (LV2_ATOM__String);
        *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
        return from.text.c_str();
    };
    const LV2_Feature* noFeatures[] { nullptr };
    return state->restore (lilv_instance_get_handle (instance), retrieve, &stored, 0, noFeatures) == LV2_STATE_SUCCESS;
}

juce::StringArray Lv2Plugin::presetNames() const
{
    juce::StringArray names;
    auto* presetClass = lilv_new_uri (world, LV2_PRESETS__Preset);
    auto* label = lilv_new_uri (world, LILV_NS_RDFS "label");
    auto* presets = lilv_plugin_get_related (plugin, presetClass);
    LILV_FOREACH (nodes, i, presets)
    {
        const auto* preset = lilv_nodes_get (presets, i);
        // A preset's label may sit in a separate file that the bundle's manifest merely points to,
        // so the resource is loaded before the label is looked up. A preset that still has none
        // adds an empty name instead of being skipped.
        lilv_world_load_resource (world, preset);
        names.add (plainString (lilv_world_get (world, preset, label, nullptr)));
    }
    lilv_nodes_free (presets);
    lilv_node_free (label);
    lilv_node_free (presetClass);
    return names;
}
} // namespace lv2test

#endif
