/*
 * Turns each row of parameterTable into the JUCE parameter object of its kind and adds them to the
 * layout in table order, so a new parameter needs a row there and no code here.
 */
#include "ParameterLayout.h"

#include "ParameterTable.h"

namespace
{
std::unique_ptr<juce::RangedAudioParameter> makeParameter (const ParameterRow& row)
{
    const juce::ParameterID id { row.id, parameterVersionHint };
    switch (row.kind)
    {
        case ParameterKind::choice:
        {
            juce::StringArray choices;
            // Shorter lists leave null entries at the end of the fixed array, which must not
            // become choices.
            for (const auto* choice : row.choices)
                if (choice != nullptr)
                    choices.add (choice);
            return std::make_unique<juce::AudioParameterChoice> (id, row.name, choices, (int) row.defaultValue);
        }
        case ParameterKind::toggle:
            return std::make_unique<juce::AudioParameterBool> (id, row.name, row.defaultValue > 0.5f);
        case ParameterKind::real:
            break;
    }
    // Reached by real rows alone, the other kinds having returned inside the switch.
    return std::make_unique<juce::AudioParameterFloat> (
        id, row.name, juce::NormalisableRange<float> (row.start, row.end, row.step, row.skew), row.defaultValue,
        juce::AudioParameterFloatAttributes().withLabel (row.label));
}
} // namespace

juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    juce::AudioProcessorValueTreeState::ParameterLayout layout;
    for (const auto& row : parameterTable)
        layout.add (makeParameter (row));
    return layout;
}
