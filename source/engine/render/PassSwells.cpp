/*
 * Turns the phrases of a finished pass into one swell each. The audio is first copied out of the
 * pass's storage into takes, then each phrase is converted to the target rate and channels if it
 * needs it, rendered, placed on the timeline and trimmed to its heard part. With two or more
 * phrases the work is split between two renderers, which share the read-only takes and write to
 * separate elements of one result vector.
 */
#include "PassSwells.h"

#include "engine/BothCores.h"
#include "engine/takes/RateConversion.h"

#include <limits>

namespace
{
// A phrase at ratio times its rate with numChannels channels, as a restored take is converted.
void convertPhrase (const PassPhraseTake& from, double ratio, int numChannels, PassPhraseTake& to)
{
    const int length = from.audio.getNumSamples();
    const int n = convertedLength (length, ratio, 1, std::numeric_limits<int>::max());
    // Callers may pass the same target for phrase after phrase, so its memory is reused and its
    // old samples are not cleared. That is why the branch without input has to clear it.
    to.audio.setSize (numChannels, n, false, false, true);
    if (length > 0 && from.audio.getNumChannels() > 0)
        convertRate (to.audio, from.audio, length, ratio, n);
    else
        to.audio.clear();
    to.startTL = convertedPlace (from.startTL, ratio);
    to.wholeTake = from.wholeTake && ratio == 1.0; // a converted take is captured again
    to.enabled = from.enabled;
}

// An empty phrase counts too, so that convertPhrase gives it a buffer with the right channels.
// When only the channels differ the ratio is 1, and wholeTake survives the conversion.
bool needsConverting (const PassPhraseTake& phrase, double ratio, int numChannels)
{
    return ratio != 1.0 || phrase.audio.getNumChannels() != numChannels || phrase.audio.getNumSamples() <= 0;
}
} // namespace

PassTakes atRate (const PassTakes& takes, double sampleRate, int numChannels)
{
    PassTakes converted;
    converted.sampleRate = sampleRate;
    // One ratio serves the end of the recording, the phrase starts and the audio, which keeps them
    // aligned with each other.
    const double ratio = rateRatio (sampleRate, takes.sampleRate);
    converted.heardUntil = convertedPlace (takes.heardUntil, ratio);
    converted.phrases.resize (takes.phrases.size());
    for (size_t i = 0; i < takes.phrases.size(); ++i)
        convertPhrase (takes.phrases[i], ratio, numChannels, converted.phrases[i]);
    return converted;
}

PassTakes takesOfPass (const PassRecorder& pass)
{
    PassTakes takes;
    if (pass.state.load() != PassRecorder::State::finished)
        return takes;

    const auto& audio = pass.getStorage().getAudio();
    takes.sampleRate = pass.getSettings().sampleRate;
    // A pass that starts at 48000 and records 96000 samples is heard until 144000.
    takes.heardUntil = pass.timelineStart() + pass.recordedSamples.load();
    takes.phrases.resize ((size_t) pass.numPhrases());
    for (int i = 0; i < pass.numPhrases(); ++i)
    {
        const auto& phrase = pass.phrase (i);
        auto& take = takes.phrases[(size_t) i];
        take.audio.setSize (audio.getNumChannels(), phrase.length);
        for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            take.audio.copyFrom (channel, 0, audio, channel, phrase.storageOffset, phrase.length);
        // windowStart counts from the start of the pass, whereas storageOffset above is a place in
        // its storage; the two must not be swapped.
        take.startTL = pass.timelineStart() + phrase.windowStart;
        take.wholeTake = phrase.wholeTake;
    }
    return takes;
}

std::vector<PassSwell> renderPassSwells (const PassTakes& takes, double sampleRate, int numChannels,
                                         const RenderSettings& settings, const UserImpulses& userImpulses)
{
    std::vector<PassSwell> swells;
    if (takes.empty())
        return swells;

    const double ratio = rateRatio (sampleRate, takes.sampleRate);
    const int64_t heardUntil = convertedPlace (takes.heardUntil, ratio);
    // Sized before the work is split: the renderers then assign to different elements and nothing
    // moves the vector under them.
    swells.resize (takes.phrases.size());

    // Every step-th phrase from `first` on, into its own swell.
    const auto renderEvery = [&] (PhraseSwellRenderer& renderer, size_t first, size_t step)
    {
        // Local to each call, so each of the two renderers converts into its own buffer.
        PassPhraseTake converted;
        for (size_t i = first; i < takes.phrases.size(); i += step)
        {
            const auto* take = &takes.phrases[i];
            if (needsConverting (*take, ratio, numChannels))
            {
                convertPhrase (*take, ratio, numChannels, converted);
                take = &converted;
            }
            auto& result = swells[i];
            // A whole take needs no second run of its capture; one cut by the pass's end is captured
            // again, silence after it, as on a stem that ends there.
            const int length = take->audio.getNumSamples();
            result.placed = take->wholeTake ? renderer.renderCaptured (take->audio, 0, length, take->startTL, heardUntil)
                                            : renderer.render (take->audio, 0, length, take->startTL, heardUntil);
            // The renderer's swell is replaced by its next render, so the heard part is copied out
            // now. The first skipped samples were cut by the placement and are left behind.
            result.swell.setSize (renderer.swell().getNumChannels(), result.placed.length);
            for (int channel = 0; channel < result.swell.getNumChannels(); ++channel)
                result.swell.copyFrom (channel, 0, renderer.swell(), channel, result.placed.skipped,
                                       result.placed.length);
        }
    };

    PhraseSwellRenderer renderer (sampleRate, numChannels, settings, userImpulses);
    // A single phrase leaves nothing for a helper to do.
    if (takes.phrases.size() < 2)
    {
        renderEvery (renderer, 0, 1);
        return swells;
    }

    // Both cores: a helper renders every second phrase with a renderer of its own on the same
    // impulse; each phrase's swell is the same whichever renders it.
    onBothCores ([&] { renderEvery (renderer, 0, 2); },
                 [&]
                 {
                     // With five phrases this one renders 1 and 3 while the first takes 0, 2 and
                     // 4.
                     auto second = PhraseSwellRenderer::withTheImpulseOf (renderer);
                     renderEvery (second, 1, 2);
                 });
    return swells;
}

// The target rate is the one takesOfPass stores in the takes. An unfinished pass gives empty takes
// and therefore no swells.
std::vector<PassSwell> renderPassSwells (const PassRecorder& pass, const RenderSettings& settings,
                                         const UserImpulses& userImpulses)
{
    return renderPassSwells (takesOfPass (pass), pass.getSettings().sampleRate, pass.getSettings().numChannels,
                             settings, userImpulses);
}
