/*
 * Turns a finished pass into one swell per phrase. Each phrase is first copied out of the
 * recorder's storage with its timeline place, then rendered from that copy, so the renderer needs
 * no access to the recorder. The overload taking a recorder chains the two steps, and an
 * unfinished pass comes out as an empty list.
 */
#include "PassSwells.h"

PassTakes takesOfPass (const PassRecorder& pass)
{
    PassTakes takes;
    if (pass.state.load() != PassRecorder::State::finished)
        return takes;

    const auto& audio = pass.getStorage().getAudio();
    takes.sampleRate = pass.getSettings().sampleRate;
    // Both render calls get this end: a pass starting at sample 48000 with 96000 recorded has
    // 144000.
    takes.heardUntil = pass.timelineStart() + pass.recordedSamples.load();
    takes.phrases.resize ((size_t) pass.numPhrases());
    for (int i = 0; i < pass.numPhrases(); ++i)
    {
        const auto& phrase = pass.phrase (i);
        auto& take = takes.phrases[(size_t) i];
        take.audio.setSize (audio.getNumChannels(), phrase.length);
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            take.audio.copyFrom (channel, 0, audio, channel, phrase.storageOffset, phrase.length);
        // storageOffset finds the audio in the storage, while windowStart places it in the pass;
        // the two must not be swapped.
        take.startTL = pass.timelineStart() + phrase.windowStart;
        take.wholeTake = phrase.wholeTake;
    }
    return takes;
}

std::vector<PassSwell> renderPassSwells (const PassTakes& takes, int numChannels, const RenderSettings& settings,
                                         const UserImpulses& userImpulses)
{
    std::vector<PassSwell> swells;
    if (takes.empty())
        return swells;

    PhraseSwellRenderer renderer (takes.sampleRate, numChannels, settings, userImpulses);
    swells.resize (takes.phrases.size());
    for (size_t i = 0; i < takes.phrases.size(); ++i)
    {
        const auto& take = takes.phrases[i];
        auto& result = swells[i];
        // A whole take needs no second run of its capture; one cut by the pass's end is captured
        // again, silence after it, as on a stem that ends there.
        const int length = take.audio.getNumSamples();
        result.placed = take.wholeTake ? renderer.renderCaptured (take.audio, 0, length, take.startTL, takes.heardUntil)
                                       : renderer.render (take.audio, 0, length, take.startTL, takes.heardUntil);
        // Only the heard part is kept: with skipped 100 and length 400, rendered samples 100 to
        // 499 become 0 to 399. It is copied before the next phrase uses the same renderer.
        result.swell.setSize (renderer.swell().getNumChannels(), result.placed.length);
        for (int channel = 0; channel < result.swell.getNumChannels(); ++channel)
            result.swell.copyFrom (channel, 0, renderer.swell(), channel, result.placed.skipped, result.placed.length);
    }
    return swells;
}

std::vector<PassSwell> renderPassSwells (const PassRecorder& pass, const RenderSettings& settings,
                                         const UserImpulses& userImpulses)
{
    return renderPassSwells (takesOfPass (pass), pass.getSettings().numChannels, settings, userImpulses);
}
