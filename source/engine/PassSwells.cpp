#include "PassSwells.h"

std::vector<PassSwell> renderPassSwells (const PassRecorder& pass, const RenderSettings& settings,
                                         const UserImpulses& userImpulses)
{
    std::vector<PassSwell> swells;
    if (pass.state.load() != PassRecorder::State::finished || pass.numPhrases() == 0)
        return swells;

    const auto& passSettings = pass.getSettings();
    PhraseSwellRenderer renderer (passSettings.sampleRate, passSettings.numChannels, settings, userImpulses);
    const auto& audio = pass.getStorage().getAudio();
    const int64_t passEnd = pass.timelineStart() + pass.recordedSamples.load();

    swells.resize ((size_t) pass.numPhrases());
    for (int i = 0; i < pass.numPhrases(); ++i)
    {
        const auto& phrase = pass.phrase (i);
        auto& result = swells[(size_t) i];
        // A whole take needs no second run of its capture; one cut by the pass's end is captured
        // again, silence after it, as on a stem that ends there.
        const int64_t startTL = pass.timelineStart() + phrase.windowStart;
        result.placed = phrase.wholeTake
                            ? renderer.renderCaptured (audio, phrase.storageOffset, phrase.length, startTL, passEnd)
                            : renderer.render (audio, phrase.storageOffset, phrase.length, startTL, passEnd);
        result.swell.setSize (renderer.swell().getNumChannels(), result.placed.length);
        for (int channel = 0; channel < result.swell.getNumChannels(); ++channel)
            result.swell.copyFrom (channel, 0, renderer.swell(), channel, result.placed.skipped, result.placed.length);
    }
    return swells;
}
