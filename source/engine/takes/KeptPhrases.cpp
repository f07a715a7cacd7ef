/*
 * Holds the current phrases behind a shared pointer to constant data, with mutes, places and
 * counters beside it. Writers swap the pointer under the store's lock and raise the change
 * counter, while readers who took a reference go on with the old phrases. Results of a render come
 * back through place(), which drops them if the generation has moved on.
 */
#include "KeptPhrases.h"

#include <cmath>

void KeptPhrases::keep (PassTakes&& phrases)
{
    if ((int) phrases.phrases.size() > maxPassPhrases)
        phrases.phrases.resize ((size_t) maxPassPhrases);
    // Built before the lock is taken, so others don't wait for the allocation. An empty set
    // becomes null, so a non-null pointer implies at least one phrase.
    auto newTakes = phrases.empty() ? nullptr : std::make_shared<const PassTakes> (std::move (phrases));

    const juce::ScopedLock scoped (lock);
    std::swap (takes, newTakes); // the replaced phrases are freed below, once the lock is let go
    const size_t count = takes != nullptr ? takes->phrases.size() : 0;
    // Slots past the last phrase are reset to enabled, so a mute from an earlier pass does not
    // linger there.
    for (size_t i = 0; i < enabled.size(); ++i)
        enabled[i] = i >= count || takes->phrases[i].enabled;
    kept = (int) count;
    phrasePlaces.clear();
    placed = 0;
    ++changes;
}

void KeptPhrases::clear()
{
    // Declared before the lock, so it is destroyed after it and the phrases are not freed while
    // others wait.
    std::shared_ptr<const PassTakes> replaced;
    const juce::ScopedLock scoped (lock);
    std::swap (takes, replaced);
    phrasePlaces.clear();
    kept = 0;
    placed = 0;
    ++changes;
}

void KeptPhrases::forgetPlaces()
{
    const juce::ScopedLock scoped (lock);
    phrasePlaces.clear();
    placed = 0;
    ++changes;
}

void KeptPhrases::place (int rendered, std::vector<PlacedSwell>&& newPlaces)
{
    const juce::ScopedLock scoped (lock);
    // Compared under the lock. keep() does not raise the generation; beginNewGeneration() does,
    // and that is what makes older results fail here.
    if (currentGeneration.load() != rendered)
        return;
    phrasePlaces = std::move (newPlaces);
    placed = (int) phrasePlaces.size();
    ++changes;
}

std::optional<PassTakes> KeptPhrases::copyForSaving() const
{
    const juce::ScopedLock scoped (lock);
    if (takes == nullptr)
        return std::nullopt;
    try
    {
        // Running out of memory during this copy gives the same empty result as having no phrases.
        auto copy = *takes;
        applyMutes (copy);
        return copy;
    }
    catch (const std::bad_alloc&)
    {
        return std::nullopt;
    }
}

void KeptPhrases::setEnabled (int phrase, bool shouldBeEnabled)
{
    if (phrase < 0 || phrase >= maxPassPhrases)
        return;
    const juce::ScopedLock scoped (lock);
    enabled[(size_t) phrase] = shouldBeEnabled;
    ++changes;
}

std::vector<PlacedSwell> KeptPhrases::places() const
{
    const juce::ScopedLock scoped (lock);
    return phrasePlaces;
}

bool KeptPhrases::copyForDisplay (int index, double engineRate, PhraseDisplay& into) const
{
    const juce::ScopedLock scoped (lock);
    if (takes == nullptr || index < 0 || index >= (int) takes->phrases.size())
        return false;
    const auto& take = takes->phrases[(size_t) index];
    into.audio.makeCopyOf (take.audio);
    into.sampleRate = takes->sampleRate > 0.0 ? takes->sampleRate : engineRate;
    // Read from the live flags, as setEnabled() leaves the phrase's own flag unchanged.
    into.enabled = isEnabled (index);
    into.placed = index < (int) phrasePlaces.size() ? phrasePlaces[(size_t) index] : PlacedSwell {};
    into.onset = -1;
    if (into.placed.onset >= 0 && engineRate > 0.0)
    {
        // Places are on the engine's timeline; the audio keeps its own rate.
        const double ratio = into.sampleRate / engineRate;
        // The onset is converted to the audio's rate and then made relative to the phrase's start.
        // Onset 48000 at 48000 Hz is 44100 at 44100 Hz; with startTL 40000 it becomes 4100.
        into.onset = (int) juce::jlimit<int64_t> (
            -1, take.audio.getNumSamples(), std::llround (double (into.placed.onset) * ratio) - take.startTL);
    }
    return true;
}

KeptPhrases::Shared KeptPhrases::share() const
{
    const juce::ScopedLock scoped (lock);
    // Only the pointer is copied, and it keeps these phrases alive after keep() or clear()
    // replaces them.
    return { takes, currentGeneration.load() };
}
