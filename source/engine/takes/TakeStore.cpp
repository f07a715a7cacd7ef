#include "TakeStore.h"

#include "RateConversion.h"

#include <cmath>
#include <new>
#include <thread>

namespace
{
// Resizes only when the shape differs; a resized buffer is zeroed, an unchanged one keeps its storage.
void sizeBuffer (juce::AudioBuffer<float>& buffer, int channels, int samples)
{
    if (buffer.getNumChannels() != channels || buffer.getNumSamples() != samples)
    {
        buffer.setSize (channels, samples);
        buffer.clear();
    }
}

// Copies the first length samples of the channels both buffers have (zeros from a buffer flagged clear).
void copySamples (juce::AudioBuffer<float>& destination, const juce::AudioBuffer<float>& source, int length)
{
    const int channels = juce::jmin (destination.getNumChannels(), source.getNumChannels());
    for (int channel = 0; channel < channels; ++channel)
    {
        if (source.hasBeenCleared())
            destination.clear (channel, 0, length);
        else
            destination.copyFrom (channel, 0, source, channel, 0, length);
    }
}

} // namespace

//==============================================================================
void TakeStore::prepare (int channels, int capacity, double sampleRate)
{
    const juce::ScopedLock scoped (otherThreads);
    sizeBuffer (live, channels, capacity);
    liveRate = sampleRate;
    workerKept.reset();
    workerCopy.setSize (channels, 0); // sized to each take by copyForWorker
    workerVersion = noCopy;
    workerLength = 0;
    submittedLength = 0;
    staged = false;
    access = 0;
}

void TakeStore::keepLiveTake (int length, double sampleRate, int64_t startTL, bool isRecording, bool prepared)
{
    const juce::ScopedLock scoped (otherThreads);

    if (isRecording || length <= 0)
    {
        // A running capture has replaced the take, and without a live take only a restored take
        // that was never adopted still waits.
        if (prepared)
            takeToAdopt = false;
        return;
    }

    if (originalGeneration != currentGeneration.load() || originalLength() <= 0)
    {
        // A take the worker has not kept yet (or changed since): keep a copy at the current rate.
        try
        {
            juce::AudioBuffer<float> copy (live.getNumChannels(), length);
            copySamples (copy, live, length);
            original = std::make_shared<const PassTakes> (
                PassTakes::ofOneTake (std::move (copy), length, sampleRate, startTL));
        }
        catch (const std::bad_alloc&)
        {
            return;
        }
    }
    takeToAdopt = true;
}

void TakeStore::handIn (PassTakes&& take)
{
    if (take.phrases.size() > 1)
        take.phrases.resize (1);
    auto restored = std::make_shared<const PassTakes> (std::move (take));

    const juce::ScopedLock scoped (otherThreads);
    beginReading (true); // keeps the audio thread from installing a staged take meanwhile
    staged = false;
    std::swap (original, restored);
    originalGeneration = -1;
    takeToAdopt = true;
    endReading();
}

bool TakeStore::stageTakeToAdopt (double sampleRate)
{
    const juce::ScopedLock scoped (otherThreads);
    beginReading (true);
    staged = false; // taken back from the audio thread, if it had not installed it yet
    endReading();

    const int capacity = live.getNumSamples();
    const int length = originalLength();
    if (! takeToAdopt || length <= 0 || capacity <= 0 || original->phrases.front().audio.getNumChannels() <= 0)
    {
        takeToAdopt = false;
        return false;
    }

    try
    {
        sizeBuffer (stagedTake, live.getNumChannels(), capacity);
    }
    catch (const std::bad_alloc&)
    {
        return false;
    }

    const auto& take = original->phrases.front();
    const double ratio = rateRatio (sampleRate, original->sampleRate);
    const int n = convertedLength (length, ratio, 0, capacity);
    convertRate (stagedTake, take.audio, length, ratio, n);
    stagedPlace = { n, convertedPlace (take.startTL, ratio) };
    staged = true;
    return true;
}

TakeStore::Installed TakeStore::installStagedTake() noexcept
{
    std::swap (live, stagedTake);
    staged = false;
    takeToAdopt = false;
    // The original stays as the source that saving writes.
    originalGeneration = currentGeneration.load();
    return stagedPlace;
}

bool TakeStore::tryBeginInstall() noexcept
{
    uint32_t expected = access.load() & recording;
    return access.compare_exchange_strong (expected, expected | installing);
}

void TakeStore::endInstall() noexcept
{
    access &= ~installing;
}

std::optional<PassTakes> TakeStore::copyForSaving (const std::function<LivePlace()>& livePlace) const
{
    const juce::ScopedLock scoped (otherThreads);
    if (! beginReading())
        return std::nullopt;

    std::optional<PassTakes> saved;
    try
    {
        const auto place = livePlace();
        const int liveLength = place.length;
        const bool originalIsLiveSource = originalGeneration == currentGeneration.load() && liveLength > 0;
        if ((takeToAdopt || originalIsLiveSource) && originalLength() > 0)
        {
            saved = *original;
        }
        else if (const int length = juce::jmin (liveLength, live.getNumSamples()); length > 0)
        {
            juce::AudioBuffer<float> copy (live.getNumChannels(), length);
            copySamples (copy, live, length);
            saved = PassTakes::ofOneTake (std::move (copy), length, place.sampleRate, place.startTL);
        }
    }
    catch (const std::bad_alloc&)
    {
        saved.reset();
    }
    endReading();
    return saved;
}

bool TakeStore::copyForWorker()
{
    const auto version = submitted.load();
    if (version == workerVersion)
        return true;

    const int generation = submittedGeneration.load();
    const int wanted = juce::jlimit (0, live.getNumSamples(), submittedLength.load());
    bool keptAsItIs = false, keepsTheCopy = false;
    {
        const juce::ScopedLock scoped (otherThreads);
        keptAsItIs = originalGeneration == generation && originalIsLiveTakeAsItIs (wanted);
        // A take recorded here is kept as the original, unless a restored take waits to replace it.
        keepsTheCopy = ! keptAsItIs && originalGeneration != generation && ! takeToAdopt && wanted > 0;
    }

    std::shared_ptr<PassTakes> fresh; // the take to keep, when this copy is kept
    auto* copy = keptAsItIs ? &workerCopy : storageForCopy (keepsTheCopy, wanted, fresh);
    if (copy == nullptr)
        return false; // no memory for the copy: the installed swell stays

    // Takes this thread lets go of are freed as it returns, after the audio thread has the take back.
    std::shared_ptr<const PassTakes> letGo, replaced;
    const juce::ScopedLock scoped (otherThreads);
    if (! beginReading())
        return false;

    // A restore may have replaced the original meanwhile: its own submission follows.
    const bool stillAsDecided = keptAsItIs   ? originalGeneration == generation && originalIsLiveTakeAsItIs (wanted)
                                : keepsTheCopy ? originalGeneration != generation && ! takeToAdopt
                                               : true;
    const bool settled = currentGeneration.load() == generation && submitted.load() == version && stillAsDecided;
    if (settled)
    {
        letGo = std::move (workerKept);
        workerLength = keptAsItIs ? wanted : juce::jmin (wanted, copy->getNumSamples());
        if (keptAsItIs)
        {
            workerKept = original; // the original is the live take, sample for sample
        }
        else
        {
            copySamples (*copy, live, workerLength);
            if (keepsTheCopy)
            {
                replaced = std::move (original);
                original = std::move (fresh);
                originalGeneration = generation;
                workerKept = original;
            }
        }
        workerGeneration = generation;
        workerVersion = version;
    }
    endReading();

    // An installed restored take left the live take's old storage behind: the audio thread swaps
    // only a staged take, and none can be staged while this thread holds the lock.
    if (! staged.load() && stagedTake.getNumSamples() > 0)
        stagedTake.setSize (stagedTake.getNumChannels(), 0);
    return settled;
}

juce::AudioBuffer<float>* TakeStore::storageForCopy (bool keepsTheCopy, int wanted, std::shared_ptr<PassTakes>& fresh)
{
    // The copy's storage is written once, outside the reading claim: the copy under the claim then
    // meets no fresh page, and the audio thread is kept from the take no longer than it takes to copy.
    auto* copy = &workerCopy;
    try
    {
        if (keepsTheCopy)
        {
            fresh = std::make_shared<PassTakes> (PassTakes::ofOneTake (
                juce::AudioBuffer<float> (live.getNumChannels(), wanted), wanted, liveRate, submittedStartTL.load()));
            copy = &fresh->phrases.front().audio;
        }
        else if (workerCopy.getNumSamples() < wanted)
        {
            workerCopy.setSize (live.getNumChannels(), wanted, false, false, true); // grows to the longest take
        }
        else
        {
            return copy;
        }
    }
    catch (const std::bad_alloc&)
    {
        return nullptr;
    }
    for (int channel = 0; channel < copy->getNumChannels(); ++channel)
        juce::FloatVectorOperations::clear (copy->getWritePointer (channel), wanted);
    return copy;
}

bool TakeStore::originalIsLiveTakeAsItIs (int length) const noexcept
{
    if (originalLength() != length || original->sampleRate != liveRate)
        return false;
    return original->phrases.front().audio.getNumChannels() == live.getNumChannels();
}

const juce::AudioBuffer<float>& TakeStore::workerTake() const noexcept
{
    return workerKept != nullptr ? workerKept->phrases.front().audio : workerCopy;
}

//==============================================================================
bool TakeStore::setUnless (uint32_t blockedBy, uint32_t flag) noexcept
{
    auto state = access.load();
    do
    {
        if ((state & blockedBy) != 0)
            return false;
    } while (! access.compare_exchange_weak (state, state | flag));
    return true;
}

bool TakeStore::beginBlock() noexcept
{
    return setUnless (installing, inBlock);
}

void TakeStore::endBlock() noexcept
{
    access &= ~inBlock;
}

bool TakeStore::tryClaimForWriting() noexcept
{
    return setUnless (reading, writing);
}

void TakeStore::releaseWriting() noexcept
{
    access &= ~writing;
}

void TakeStore::setRecording (bool isRecording) noexcept
{
    if (isRecording)
        access |= recording;
    else
        access &= ~recording;
}

void TakeStore::submitForRender (int length, int64_t startTL) noexcept
{
    submittedLength = juce::jmax (0, juce::jmin (length, live.getNumSamples()));
    submittedStartTL = startTL;
    submittedGeneration = currentGeneration.load();
    ++submitted;
}

bool TakeStore::beginReading (bool evenWhileRecording) const noexcept
{
    // The audio thread writes for a part of one block at most, and an install between blocks is a
    // swap of buffers, so waiting for either is short.
    for (;;)
    {
        auto state = access.load();
        if ((state & recording) != 0 && ! evenWhileRecording)
            return false;
        if ((state & (writing | installing)) == 0 && access.compare_exchange_weak (state, state | reading))
            return true;
        std::this_thread::yield();
    }
}

void TakeStore::endReading() const noexcept
{
    access &= ~reading;
}

TakeStore::Footprint TakeStore::footprint() const noexcept
{
    auto bytesOf = [] (const juce::AudioBuffer<float>& buffer)
    { return sizeof (float) * (size_t) buffer.getNumChannels() * (size_t) buffer.getNumSamples(); };
    return { bytesOf (live), originalLength() > 0 ? bytesOf (original->phrases.front().audio) : 0,
             bytesOf (stagedTake), bytesOf (workerCopy) };
}
