// The LV2 bundle as an LV2 host reads it: its description, and choices set through it.
#include "../tools/host/PluginHost.h"
#include "processor/VesperineAudioProcessor.h"
#include "TestPaths.h"

#include <gtest/gtest.h>

#include <map>

#ifdef VESPERINE_LV2_BUNDLE

namespace
{
// One selectable value and the text shown for it. The value stays a double so that a test can tell
// a whole index such as 3 from a fraction such as 0.6.
struct ScalePoint
{
    juce::String label;
    double value = 0.0;
};

// Parameter ID → scale points, read from the bundle's description with an RDF parser (sordi),
// the way LV2 hosts load it.
std::map<juce::String, std::vector<ScalePoint>> readScalePoints (const juce::File& description)
{
    juce::ChildProcess sordi;
    // An empty map also comes back when sordi cannot be started, so callers must treat empty as a
    // failure.
    if (! sordi.start (juce::StringArray { "sordi", "-o", "ntriples", description.getFullPathName(),
                                           description.getParentDirectory().getFullPathName() }))
        return {};
    juce::StringArray triples;
    triples.addLines (sordi.readAllProcessOutput());

    const juce::String scalePoint = "<http://lv2plug.in/ns/lv2core#scalePoint>";
    const juce::String label = "<http://www.w3.org/2000/01/rdf-schema#label>";
    const juce::String value = "<http://www.w3.org/1999/02/22-rdf-syntax-ns#value>";
    // A point's parameter, label and value arrive as separate triples, joined by node name.
    // Collecting them in two maps first means their order in the output doesn't matter.
    std::map<juce::String, juce::String> parameterOfNode;
    std::map<juce::String, ScalePoint> pointOfNode;

    for (const auto& line : triples)
    {
        // The quote character keeps a label with spaces in one token. The quotes stay on the
        // token, hence the unquoted() calls below.
        auto parts = juce::StringArray::fromTokens (line, " ", "\"");
        if (parts.size() < 3)
            continue;
        const auto& subject = parts[0];
        // A subject ending in ":gapMs>" is cut to "gapMs". A value token that starts with "3" in
        // quotes, followed by ^^ and its type, becomes 3.0.
        if (parts[1] == scalePoint)
            parameterOfNode[parts[2]] = subject.fromLastOccurrenceOf (":", false, false).upToLastOccurrenceOf (">", false, false);
        else if (parts[1] == label)
            pointOfNode[subject].label = parts[2].unquoted();
        else if (parts[1] == value)
            pointOfNode[subject].value = parts[2].upToFirstOccurrenceOf ("^^", false, false).unquoted().getDoubleValue();
    }

    // Labels on other subjects drop out here, because only nodes named by a scalePoint triple are
    // looked up. Points come out in node name order, not by value.
    std::map<juce::String, std::vector<ScalePoint>> result;
    for (const auto& [node, parameter] : parameterOfNode)
        result[parameter].push_back (pointOfNode[node]);
    return result;
}

juce::File lv2Bundle()
{
    return juce::File (VESPERINE_LV2_BUNDLE);
}

// The plug-in's own saved state, from inside the state an LV2 host keeps for it.
std::unique_ptr<juce::XmlElement> pluginStateOf (juce::AudioPluginInstance& lv2)
{
    juce::MemoryBlock hostState;
    lv2.getStateInformation (hostState);
    const auto text = hostState.toString();
    // Takes the text between the first two quotes after the key. If the key is missing this is
    // empty, decoding fails and the caller gets null.
    const auto encoded = text.fromFirstOccurrenceOf ("StateString>", false, false)
                             .fromFirstOccurrenceOf ("\"", false, false)
                             .upToFirstOccurrenceOf ("\"", false, false);
    juce::MemoryBlock blob;
    if (! blob.fromBase64Encoding (encoded))
        return {};
    return juce::AudioProcessor::getXmlFromBinary (blob.getData(), (int) blob.getSize());
}
} // namespace

TEST (Lv2Description, ChoiceScalePointsCarryTheChoiceIndex)
{
    const auto scalePoints = readScalePoints (lv2Bundle().getChildFile ("dsp.ttl"));
    ASSERT_FALSE (scalePoints.empty()) << "sordi found no scale points";

    VesperineAudioProcessor processor;
    int choiceParameters = 0;
    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
        // Discrete parameters with at most 100 steps count as choices; continuous ones and longer
        // stepped ranges are passed over.
        if (ranged == nullptr || ! ranged->isDiscrete() || ranged->getNumSteps() > 100)
            continue;
        const auto id = ranged->getParameterID();
        SCOPED_TRACE (id);
        ++choiceParameters;

        const auto found = scalePoints.find (id);
        ASSERT_NE (found, scalePoints.end());
        const auto& points = found->second;
        // Equal counts catch a choice the description leaves out, which the loop over its points
        // could not notice.
        ASSERT_EQ ((int) points.size(), ranged->getNumSteps());
        for (const auto& point : points)
        {
            // What the plug-in does with that value when a host sends it.
            const auto normalised = ranged->convertTo0to1 ((float) point.value);
            EXPECT_EQ (ranged->getText (normalised, 64), point.label) << point.value;
            EXPECT_EQ (point.value, std::round (point.value)) << point.label;
        }
    }
    // Keeps the test from passing because the filter above let too few parameters through.
    EXPECT_GE (choiceParameters, 9);
}

TEST (Lv2Description, ChoiceSetThroughTheHostSelectsThatChoice)
{
    vesperine::host::PluginHost host;
    juce::String error;
    auto lv2 = host.load (lv2Bundle(), 48000.0, 512, error);
    ASSERT_NE (lv2, nullptr) << error;
    lv2->prepareToPlay (48000.0, 512);

    juce::AudioProcessorParameter* reverbType = nullptr;
    for (auto* parameter : lv2->getParameters())
        if (parameter->getName (64) == "Reverb Type")
            reverbType = parameter;
    ASSERT_NE (reverbType, nullptr);

    // Must stay in the plug-in's own order, since the position in this list is compared with the
    // saved value.
    const juce::StringArray types { "Plate", "Room", "Hall", "Chamber", "Space", "Cathedral" };
    vesperine::host::ScriptedPlayHead playHead;
    lv2->setPlayHead (&playHead);
    for (int index = types.size() - 1; index >= 0; --index)
    {
        SCOPED_TRACE (types[index]);
        // setValue takes a 0 to 1 value, so with six evenly spaced choices "Chamber", index 3, is
        // sent as 0.6.
        reverbType->setValue (reverbType->getValueForText (types[index])); // as a host's choice menu does
        juce::AudioBuffer<float> audio (2, 512);
        audio.clear();
        // An LV2 plug-in reads its control values when it runs, so a block has to pass before the
        // state is read.
        vesperine::host::processInBlocks (*lv2, playHead, audio, 512);

        const auto state = pluginStateOf (*lv2);
        ASSERT_NE (state, nullptr);
        const auto* param = state->getChildByAttribute ("id", "reverbType");
        ASSERT_NE (param, nullptr);
        // The state holds the plain index: "Cathedral" is expected as 5. A later choice that got
        // lost would leave the previous index here.
        EXPECT_EQ (param->getDoubleAttribute ("value"), double (index));
    }
    lv2->releaseResources();
    // The play head is declared after the plug-in and so destroyed before it; the pointer must be
    // cleared first.
    lv2->setPlayHead (nullptr);
}

#endif
