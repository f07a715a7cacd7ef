// Records one line per audio block: the host's play state, position and block length. The lines are
// written when the host releases the plug-in, to $VESPERINE_PROBE_LOG (default /tmp/host-probe.csv).
// Every instance after the first reports $VESPERINE_PROBE_LATENCY samples of latency and writes no
// log: put on a bus after the probed track, it stands for a latent plug-in or a sound card's output
// latency, which make a host pre-roll its tracks when the transport starts.
#include <juce_audio_utils/juce_audio_utils.h>

#include <array>
#include <atomic>
#include <cstdio>

namespace
{
// One line of the log. The flags keep a value the host did not give apart from a real 0.
struct BlockRecord
{
    double wallMs = 0.0;
    juce::int64 timeInSamples = 0;
    double ppq = 0.0;
    int numSamples = 0;
    bool hasPosition = false;
    bool hasTime = false;
    bool isPlaying = false;
    bool isRecording = false;
    bool isLooping = false;
    bool offline = false;
};

// Passes audio through untouched while processBlock fills a fixed array of records, which writeLog
// later turns into text. The count of finished records links the two.
class HostProbe : public juce::AudioProcessor
{
public:
    HostProbe()
        : AudioProcessor (BusesProperties()
                              .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                              .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
    {
        static std::atomic<int> instances { 0 };
        // fetch_add returns the value before the addition, so the first instance gets 0 and keeps
        // the log. The counter never goes down, so an instance made after the first was deleted
        // still counts as a later one.
        latent = instances.fetch_add (1) > 0;
        if (latent)
            setLatencySamples (juce::SystemStats::getEnvironmentVariable ("VESPERINE_PROBE_LATENCY", "0").getIntValue());
    }

    // Catches blocks recorded since the last release, or all of them if the host never released
    // the plug-in.
    ~HostProbe() override { writeLog(); }

    const juce::String getName() const override { return "Vesperine Host Probe"; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return "Default"; }
    void changeProgramName (int, const juce::String&) override {}
    bool hasEditor() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}

    void prepareToPlay (double rate, int maxBlock) override
    {
        std::fprintf (stderr, "host-probe: prepare %.0f Hz, up to %d samples\n", rate, maxBlock);
    }

    void releaseResources() override { writeLog(); }

    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&) override
    {
        const int index = count.load();
        // Once the array is full, further blocks are not recorded. Its 262144 entries last about
        // 46 minutes with 512-sample blocks at 48000 Hz.
        if (index >= (int) records.size())
            return;
        auto& record = records[(size_t) index];
        record = {};
        record.wallMs = juce::Time::getMillisecondCounterHiRes();
        record.numSamples = buffer.getNumSamples();
        record.offline = isNonRealtime();
        if (auto* head = getPlayHead())
        {
            if (const auto position = head->getPosition())
            {
                record.hasPosition = true;
                record.isPlaying = position->getIsPlaying();
                record.isRecording = position->getIsRecording();
                record.isLooping = position->getIsLooping();
                // A host may report a position without a sample time, so the time has a flag of
                // its own.
                if (const auto samples = position->getTimeInSamples())
                {
                    record.hasTime = true;
                    record.timeInSamples = *samples;
                }
                // A missing musical position is logged as 0, with no flag to tell it from a real
                // one.
                record.ppq = position->getPpqPosition().orFallback (0.0);
            }
        }
        // Raised only after the record is complete, so a reader that goes by count does not pick
        // up a half-filled line.
        count.store (index + 1);
    }

private:
    void writeLog()
    {
        if (latent)
            return;
        const auto path = juce::SystemStats::getEnvironmentVariable ("VESPERINE_PROBE_LOG", "/tmp/host-probe.csv");
        juce::String text ("wall_ms,playing,has_position,has_time,time_in_samples,ppq,block,recording,looping,offline\n");
        const int total = count.load();
        // Starts where the previous call stopped, so a release followed by destruction logs each
        // block once.
        for (int i = written; i < total; ++i)
        {
            const auto& r = records[(size_t) i];
            text << juce::String (r.wallMs, 1) << ',' << (int) r.isPlaying << ',' << (int) r.hasPosition << ','
                 << (int) r.hasTime << ',' << r.timeInSamples << ',' << juce::String (r.ppq, 4) << ',' << r.numSamples
                 << ',' << (int) r.isRecording << ',' << (int) r.isLooping << ',' << (int) r.offline << '\n';
        }
        juce::File file (path);
        // The first write replaces a log left by an earlier run. Later ones append, and cut the
        // text after its first line break so that the column names are not repeated.
        if (written == 0)
            file.replaceWithText (text);
        else
            file.appendText (text.fromFirstOccurrenceOf ("\n", false, false));
        written = total;
    }

    // Sized in advance so that recording a block allocates no memory on the audio thread.
    std::array<BlockRecord, 1 << 18> records {};
    std::atomic<int> count { 0 };
    // How many records are already in the file; count minus this is what the next writeLog adds.
    int written = 0;
    bool latent = false;
};
} // namespace

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    // JUCE's plug-in wrapper calls this for each instance and takes ownership of the result.
    return new HostProbe();
}
