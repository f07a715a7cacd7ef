/*
 * Reads audio files and plays a take through the plug-in's processor to obtain its captured take
 * and swell. A file passes the checks in openAudioFile, loadTake copies its useful part, and
 * captureAndRender feeds that to the engine in fixed blocks under a scripted play head. The
 * engine's snapshot steers the loop, and the results are copied into a SwellRun once the capture
 * has ended. Functions that return a string use an empty one for success.
 */
#include "CaptureRun.h"

#include "engine/playback/SwellPlacement.h"
#include "host/PluginHost.h"

#include <cmath>

namespace vesperine::render
{
namespace
{
    constexpr double longestUsefulTakeSeconds = 31.0; // the engine's take holds 30 s

    // Fills the block with the take from sample `from` on and leaves silence where the take has
    // run out. With 1000 samples and blocks of 512, the second block gets 488 samples and 24
    // zeros; at 1024 the count is clamped to 0. The clear is needed because the processor has
    // written its output into the same block.
    void writeBlock (const Take& take, int64_t from, juce::AudioBuffer<float>& block)
    {
        block.clear();
        const int64_t available = take.audio.getNumSamples() - from;
        const int count = (int) juce::jlimit ((int64_t) 0, (int64_t) block.getNumSamples(), available);
        for (int channel = 0; channel < block.getNumChannels() && count > 0; ++channel)
            block.copyFrom (channel, 0, take.audio, channel, (int) from, count);
    }

    // The sample frames the file really holds: the reader takes the header's word and reads zeros
    // past the end of a file that was cut short.
    juce::int64 framesPresent (juce::AudioFormatManager& formats, const juce::AudioFormatReader& reader,
                               const juce::File& file)
    {
        // The reader does not say which format object made it, so the format is found again by
        // name. Mapping the file yields a range that ends where its data ends, whatever the header
        // says.
        for (int i = 0; i < formats.getNumKnownFormats(); ++i)
        {
            auto* format = formats.getKnownFormat (i);
            if (format->getFormatName() != reader.getFormatName())
                continue;
            std::unique_ptr<juce::MemoryMappedAudioFormatReader> mapped (format->createMemoryMappedReader (file));
            if (mapped != nullptr && mapped->mapEntireFile())
                return mapped->getMappedSection().getEnd();
        }
        // A file that cannot be mapped keeps the header's length, so the truncation check in
        // openAudioFile lets it pass.
        return reader.lengthInSamples;
    }

    juce::String secondsText (juce::int64 frames, double sampleRate)
    {
        return juce::String ((double) frames / sampleRate, 2) + " s";
    }

    // The length must not exceed the source's; callers clamp it first. Zero or less gives an empty
    // buffer with the same channel count.
    juce::AudioBuffer<float> copyOf (const juce::AudioBuffer<float>& source, int length)
    {
        juce::AudioBuffer<float> copy (source.getNumChannels(), juce::jmax (0, length));
        for (int channel = 0; channel < source.getNumChannels() && length > 0; ++channel)
            copy.copyFrom (channel, 0, source, channel, 0, length);
        return copy;
    }
} // namespace

std::unique_ptr<juce::AudioFormatReader> openAudioFile (const juce::File& file, juce::String& error)
{
    // Folders are tested first because they would also fail existsAsFile and get the wrong
    // message.
    if (file.isDirectory())
    {
        error = file.getFullPathName() + " is a folder, not an audio file";
        return {};
    }
    if (! file.existsAsFile())
    {
        error = "no such file: " + file.getFullPathName();
        return {};
    }

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    const auto name = file.getFileName();
    // The order matters: the reader must exist before its fields are read, and the rate must be
    // known to be usable before secondsText divides by it. The negated range test also refuses a
    // NaN rate. Mapping the file comes last, when the cheaper tests have passed.
    if (reader == nullptr)
        error = "cannot read " + name + " as WAV or AIFF audio";
    else if (! (reader->sampleRate >= 8000.0 && reader->sampleRate <= 384000.0))
        error = name + " has an unusable sample rate (" + juce::String (reader->sampleRate) + " Hz)";
    else if (reader->lengthInSamples <= 0 || reader->numChannels < 1)
        error = name + " holds no audio";
    else if (reader->numChannels > 2)
        error = name + " has " + juce::String (reader->numChannels) + " channels; the renderer takes mono or stereo";
    else if (const auto present = framesPresent (formats, *reader, file); present < reader->lengthInSamples)
        error = name + " is truncated: its header promises " + secondsText (reader->lengthInSamples, reader->sampleRate)
                + " of audio, the file holds " + secondsText (present, reader->sampleRate);
    else
        return reader;
    return {};
}

juce::String loadTake (const juce::File& file, Take& take)
{
    juce::String error;
    const auto reader = openAudioFile (file, error);
    if (reader == nullptr)
        return error;

    const double rate = reader->sampleRate;

    const int channels = (int) reader->numChannels;
    // The limit is applied in 64 bits before the cast to int. At 44100 Hz it is 1367100 samples,
    // and at the highest accepted rate, 384000 Hz, 11904000, so the length fits an int.
    const auto useful = (juce::int64) std::ceil (longestUsefulTakeSeconds * rate);
    const int length = (int) juce::jmin (reader->lengthInSamples, useful);

    take.sampleRate = rate;
    take.audio.setSize (channels, length);
    // The last flag asks for the right channel, which a mono buffer does not have.
    if (! reader->read (&take.audio, 0, length, 0, true, channels > 1))
        return "cannot read the audio of " + file.getFileName();
    return {};
}

//==============================================================================
int64_t SwellRun::swellStartSample() const noexcept
{
    return SwellPlacement { startTL, wordPosition, swellLength(), sampleRate }.heardFromFor (gapSec);
}

BarPosition SwellRun::barPositionBefore (double timeSec) const noexcept
{
    // The leading :: selects the free function; without it the name would find this member.
    return ::barPositionBefore (timeSec, sampleRate, bpm, timeSigNumerator, timeSigDenominator);
}

juce::String captureAndRender (VesperineAudioProcessor& processor, const Take& take, const HostTimeline& timeline,
                               SwellRun& run)
{
    const int channels = take.audio.getNumChannels();
    if (channels < 1 || channels > 2 || take.audio.getNumSamples() <= 0 || take.sampleRate <= 0.0)
        return "the take has no usable audio";

    // Input and output get the take's own channel layout, and this is settled before
    // prepareToPlay.
    const auto channelSet = channels == 1 ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    juce::AudioProcessor::BusesLayout layout;
    layout.inputBuses.add (channelSet);
    layout.outputBuses.add (channelSet);
    if (! processor.setBusesLayout (layout))
        return "the plug-in refused the " + channelSet.getDescription() + " layout";

    host::ScriptedPlayHead playHead;
    playHead.isPlaying = true;
    // Rounded to the nearest sample: 2.5 s at 48000 Hz becomes 120000.
    playHead.timeInSamples = std::llround (timeline.positionSeconds * take.sampleRate);
    playHead.bpm = timeline.bpm;
    playHead.numerator = timeline.timeSigNumerator;
    playHead.denominator = timeline.timeSigDenominator;

    // The processor keeps a pointer to this local object, so no return may be added between here
    // and the call that clears it.
    processor.setPlayHead (&playHead);
    processor.setNonRealtime (true);
    processor.setRateAndBufferSizeDetails (take.sampleRate, hostBlockSize);
    processor.prepareToPlay (take.sampleRate, hostBlockSize);

    auto& engine = processor.engine;
    juce::AudioBuffer<float> block (channels, hostBlockSize);
    juce::MidiBuffer midi;
    int64_t fed = 0;
    // The play head moves on after processBlock, so during a block it shows that block's first
    // sample. It and `fed` advance together, which keeps the timeline continuous while silence
    // follows the take.
    const auto playNextBlock = [&]
    {
        writeBlock (take, fed, block);
        processor.processBlock (block, midi);
        playHead.timeInSamples += hostBlockSize;
        fed += hostBlockSize;
    };

    // The take stops by itself a little after the word, at the latest when its 30 s are full.
    const int64_t takeSamples = take.audio.getNumSamples();
    // Bounds the loop should the capture never end: room for the whole take plus a full capture,
    // and a few blocks more. With 480000 samples, a capacity of 1440000 and blocks of 512, that is
    // 3754.
    const int64_t blockLimit = (takeSamples + engine.snapshot().takeCapacity) / hostBlockSize + 4;
    bool stopPosted = false;

    // One block is played before the loop first tests `recording`, so that the posted command has
    // had a block in which to take effect.
    engine.postCommand (EngineCommand::startCapture);
    playNextBlock();
    for (int64_t blocks = 1; engine.snapshot().recording && blocks < blockLimit; ++blocks)
    {
        // Once the take has been fed without a detected word, the capture is ended by command.
        // With a word it is left to stop by itself while silence is fed. The flag keeps the
        // command from being posted again in later rounds.
        if (fed >= takeSamples && ! stopPosted && ! engine.snapshot().wordDetected)
        {
            engine.postCommand (EngineCommand::stopCapture);
            stopPosted = true;
        }
        playNextBlock();
    }

    // The loop also ends at the block limit, so this tells a finished capture from one that was
    // given up.
    const bool finished = ! engine.snapshot().recording;
    if (finished)
        playNextBlock(); // installs the offline render

    // Detached before the error returns below, since playHead dies with this call.
    processor.setPlayHead (nullptr);

    if (! finished)
        return "the capture did not finish";
    const auto reading = engine.snapshot();
    if (reading.rendersCompleted == 0)
        return "the engine rendered nothing";

    // Clamped to the capacity because copyOf needs a length the take buffer can supply.
    const int takeLength = juce::jmin (reading.takeLength, reading.takeCapacity);
    if (takeLength <= 0)
        return "the capture recorded nothing";

    run.sampleRate = reading.sampleRate;
    run.startTL = reading.startTL;
    // The run gets its own copies, so it stays valid after the engine moves on to another capture.
    engine.readTakeAndSwell ([&run, takeLength] (const TakeAndSwell& read)
                             {
                                 run.take = copyOf (read.take, takeLength);
                                 run.swell = copyOf (read.swell, juce::jmin (read.swellLength, read.swell.getNumSamples()));
                             });
    run.wordDetected = reading.wordDetected;
    run.onsetPosition = reading.onsetPosition;
    run.wordPosition = reading.wordPosition;
    run.swellStartSeconds = reading.swellStartSeconds;
    // Settings and tempo are read back from the engine and processor, so the run records the
    // values they held and not those that were requested.
    run.gapSec = engine.getSettings().gapSec.load();
    run.mode = engine.getSettings().mode.load();
    run.swellGain = engine.getSettings().swellGain.load();
    run.bpm = processor.bpm.load();
    run.timeSigNumerator = processor.timeSigNumerator.load();
    run.timeSigDenominator = processor.timeSigDenominator.load();
    return {};
}

} // namespace vesperine::render
