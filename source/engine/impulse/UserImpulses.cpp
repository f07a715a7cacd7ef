#include "UserImpulses.h"

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>

namespace
{
const char* const userImpulseExtensions[] = { ".wav", ".aiff", ".aif" };

// JUCE's WAV and AIFF readers copy whole frames through a 5760-byte block; a header
// claiming frames larger than that would never finish reading.
constexpr unsigned int maxUserImpulseChannels = 64;
constexpr unsigned int maxUserImpulseBits = 32;

constexpr double maxReadSeconds = 6 * 4;
constexpr float maxUserImpulsePeak = 1000.0f; // 60 dB over full scale

// The framework's WAV and AIFF readers allocate whatever size a metadata chunk claims before reading
// it. A chunk other than the sample data that claims more bytes than the file holds marks a damaged
// or hostile file, which is skipped before any reader sees it.
bool chunkSizesFitTheFile (const juce::File& file)
{
    juce::FileInputStream stream (file);
    if (! stream.openedOk())
        return false;

    char container[4] {}, form[4] {};
    if (stream.read (container, 4) != 4)
        return true; // too short to be either format: the readers refuse it themselves
    const bool bigEndian = std::memcmp (container, "FORM", 4) == 0;
    if (! bigEndian && std::memcmp (container, "RIFF", 4) != 0)
        return true;

    stream.readInt();
    stream.read (form, 4);
    const char* sampleData = bigEndian ? "SSND" : "data";

    while (! stream.isExhausted())
    {
        char id[4] {};
        if (stream.read (id, 4) != 4)
            break;
        const auto size = (uint32_t) (bigEndian ? stream.readIntBigEndian() : stream.readInt());
        const auto remaining = stream.getTotalLength() - stream.getPosition();
        if ((int64_t) size > remaining)
            return std::memcmp (id, sampleData, 4) == 0; // cut-short sample data is read as far as it goes
        stream.setPosition (stream.getPosition() + size + (size & 1));
    }
    return true;
}

std::unique_ptr<juce::AudioFormatReader> openReader (juce::AudioFormatManager& formats, const juce::File& file)
{
    if (! chunkSizesFitTheFile (file))
        return {};

    for (int i = 0; i < formats.getNumKnownFormats(); ++i)
    {
        auto* format = formats.getKnownFormat (i);

        if (! format->canHandleFile (file))
            continue;

        auto stream = std::make_unique<juce::FileInputStream> (file);

        if (! stream->openedOk())
            continue;

        if (auto* reader = format->createReaderFor (stream.release(), true))
            return std::unique_ptr<juce::AudioFormatReader> (reader);
    }

    return {};
}

bool isReadable (const juce::AudioFormatReader& reader)
{
    return reader.lengthInSamples > 0 && reader.numChannels > 0 && reader.numChannels <= maxUserImpulseChannels
           && reader.bitsPerSample <= maxUserImpulseBits;
}

// Fills `into` with the file's first one or two channels at the engine rate; returns the
// sample count, or 0 when the file gives nothing usable.
int readUserImpulse (juce::AudioFormatManager& formats, const juce::File& file, double sampleRate,
                     int impulseCapacity, juce::AudioBuffer<float>& into)
{
    const auto reader = openReader (formats, file);

    if (reader == nullptr || ! isReadable (*reader))
        return 0;

    const double maxSamples = std::min (std::trunc (sampleRate * maxReadSeconds),
                                        (double) std::numeric_limits<int>::max());
    const int numRead = (int) std::min ((double) reader->lengthInSamples, maxSamples);

    if (numRead <= 0)
        return 0;

    // Only the kept channels are read: the rest would be dropped anyway.
    const int keep = juce::jlimit (1, 2, (int) reader->numChannels);
    juce::AudioBuffer<float> source (keep, numRead);
    source.clear();
    reader->read (&source, 0, numRead, 0, true, true);

    // A float file may hold NaN or infinity, which would run through every render: they count as
    // silence. Values near the float limit would overflow in resampling and convolution: such a file
    // is scaled to a peak of 1 (the render matches the swell's level to the word anyway).
    for (int channel = 0; channel < keep; ++channel)
    {
        auto* samples = source.getWritePointer (channel);
        for (int i = 0; i < numRead; ++i)
            if (! std::isfinite (samples[i]))
                samples[i] = 0.0f;
    }
    if (const float peak = source.getMagnitude (0, numRead); peak > maxUserImpulsePeak)
        source.applyGain (1.0f / peak);

    const double fileRate = reader->sampleRate > 0.0 ? reader->sampleRate : sampleRate;
    const double ratio = fileRate / sampleRate;
    const double outSamples = std::min (std::floor (numRead / ratio), (double) impulseCapacity);

    if (! (outSamples > 0.0))
        return 0;

    const int outLength = (int) outSamples;
    into.setSize (keep, outLength);
    into.clear();

    for (int channel = 0; channel < keep; ++channel)
    {
        if (std::abs (ratio - 1.0) < 1e-6)
        {
            into.copyFrom (channel, 0, source, channel, 0, std::min (numRead, outLength));
        }
        else
        {
            juce::LagrangeInterpolator interpolator;
            interpolator.reset();
            interpolator.process (ratio, source.getReadPointer (channel), into.getWritePointer (channel), outLength,
                                  numRead, 0);
        }
    }

    return outLength;
}
} // namespace

juce::File userImpulseFolder()
{
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);

    if (documents.getFullPathName().isEmpty())
        return {};

    return documents.getChildFile ("Ostrel").getChildFile ("IRs");
}

juce::File findUserImpulseFile (const juce::File& folder, int reverbType)
{
    if (folder.getFullPathName().isEmpty())
        return {};

    const juce::String baseName (reverbTypeAt (reverbType).name);

    for (const auto* extension : userImpulseExtensions)
    {
        const auto candidate = folder.getChildFile (baseName + extension);

        if (candidate.existsAsFile())
            return candidate;
    }

    return {};
}

void loadUserImpulses (const juce::File& folder, double sampleRate, int impulseCapacity, UserImpulses& into)
{
    for (size_t t = 0; t < (size_t) numReverbTypes; ++t)
    {
        into.userImpulseLoaded[t] = false;
        into.userImpulseLength[t] = 0;
    }

    if (folder.getFullPathName().isEmpty() || ! (std::isfinite (sampleRate) && sampleRate > 0.0))
        return;

    folder.createDirectory();

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();

    for (int t = 0; t < numReverbTypes; ++t)
    {
        auto& buffer = into.userImpulses[(size_t) t];
        const auto file = findUserImpulseFile (folder, t);
        const int length = file == juce::File() ? 0
                                                : readUserImpulse (formats, file, sampleRate,
                                                                   std::max (1, impulseCapacity), buffer);

        if (length > 0)
        {
            into.userImpulseLength[(size_t) t] = length;
            into.userImpulseLoaded[(size_t) t] = true;
        }
        else
        {
            buffer.setSize (0, 0); // gives back the memory of a file that is gone
        }
    }
}

int buildImpulse (juce::AudioBuffer<float>& impulse, int impulseCapacity, double sampleRate,
                  const RenderSettings& settings, const UserImpulses& users)
{
    const int type = settings.reverbType;

    if (type >= 0 && type < numReverbTypes && users.userImpulseLoaded[(size_t) type].load())
        return copyUserImpulse (impulse, impulseCapacity, sampleRate, settings, users.userImpulses[(size_t) type],
                                users.userImpulseLength[(size_t) type]);

    return generateImpulse (impulse, impulseCapacity, sampleRate, settings);
}

bool ImpulseRecipe::operator== (const ImpulseRecipe& o) const noexcept
{
    return fromUserFile == o.fromUserFile && plan.reverbType == o.plan.reverbType
           && plan.preDelaySamples == o.plan.preDelaySamples && plan.decay == o.plan.decay
           && plan.damping == o.plan.damping && plan.tailCap == o.plan.tailCap && plan.rt60 == o.plan.rt60
           && plan.impulseLength == o.plan.impulseLength && sampleRate == o.sampleRate && capacity == o.capacity
           && channels == o.channels && userWantSec == o.userWantSec && modulationDepth == o.modulationDepth;
}

ImpulseRecipe impulseRecipeFor (int numChannels, int impulseCapacity, double sampleRate, const RenderSettings& settings,
                                const UserImpulses& users)
{
    ImpulseRecipe recipe;
    const int type = settings.reverbType;
    recipe.fromUserFile = type >= 0 && type < numReverbTypes && users.userImpulseLoaded[(size_t) type].load();
    recipe.capacity = std::max (0, impulseCapacity);
    recipe.plan = planImpulse (settings, sampleRate, std::max (1, recipe.capacity));
    recipe.sampleRate = sampleRate;
    recipe.channels = numChannels;

    if (recipe.fromUserFile)
    {
        // The file is cut to max (Length, Decay); NaN compares unequal and so always rebuilds.
        recipe.plan.reverbType = type;
        recipe.plan.damping = recipe.plan.tailCap = recipe.plan.rt60 = 0.0;
        recipe.userWantSec = std::max (settings.swellLengthSec, recipe.plan.decay);
        return recipe;
    }

    // The swell length and Decay reach the network only through the tail and the modulation depth.
    recipe.modulationDepth =
        networkLayoutFor (reverbTypeAt (recipe.plan.reverbType), sampleRate, recipe.plan).modulationDepth;
    recipe.plan.decay = recipe.plan.tailCap = 0.0;

    return recipe;
}

int impulseSamplesNeeded (const ImpulseRecipe& recipe, const UserImpulses& users)
{
    // A buffer this long leaves the planned length, the pre-delay and a user file's cut exactly
    // as the full capacity does: none of them reaches its end.
    int64_t needed = recipe.plan.impulseLength;

    if (recipe.fromUserFile)
        needed = (int64_t) users.userImpulseLength[(size_t) recipe.plan.reverbType] + recipe.plan.preDelaySamples + 1;

    return (int) std::max ((int64_t) 1, std::min ((int64_t) recipe.capacity, needed));
}
