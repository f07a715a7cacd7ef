// A preset file from the user's preset folder, loaded the way the window's preset box loads it.
#include "FuzzSupport.h"
#include "processor/PresetLibrary.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto& processor = fuzzSupport::processor();
    static const auto file = PresetLibrary::presetFolder().getChildFile ("Fuzzed.xml");
    file.getParentDirectory().createDirectory();
    file.replaceWithData (data, size);

    PresetLibrary::loadPreset (processor.parameters, "Fuzzed");
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        fuzzSupport::check (std::isfinite (value) && value >= 0.0f && value <= 1.0f);
    }
    PresetLibrary::listPresetNames();
    fuzzSupport::checkSavedState (processor);
    return 0;
}
