// A user impulse file: the first byte picks the extension (".wav", ".aiff" or ".aif"), the rest is
// the file, read and built into an impulse the way a prepare does.
#include "FuzzSupport.h"
#include "engine/impulse/UserImpulses.h"

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    static const juce::String extensions[] = { ".wav", ".aiff", ".aif" };
    static const auto folder = []
    {
        auto f = juce::File::createTempFile ("vesperine-fuzz-irs");
        f.createDirectory();
        return f;
    }();
    folder.deleteRecursively();
    folder.createDirectory();
    const auto file = folder.getChildFile (juce::String (reverbTypeAt (0).name) + extensions[data[0] % 3]);
    file.replaceWithData (data + 1, size - 1);

    constexpr double rate = 48000.0;
    const int capacity = (int) std::ceil (15.0 * rate);
    static UserImpulses users;
    loadUserImpulses (folder, rate, capacity, users);

    static juce::AudioBuffer<float> impulse (2, capacity);
    RenderSettings settings;
    settings.reverbType = 0;
    const int length = buildImpulse (impulse, capacity, rate, settings, users);
    fuzzSupport::check (length >= 0 && length <= capacity);
    for (int c = 0; c < impulse.getNumChannels(); ++c)
        for (int i = 0; i < length; ++i)
            fuzzSupport::check (std::isfinite (impulse.getSample (c, i)));
    return 0;
}
