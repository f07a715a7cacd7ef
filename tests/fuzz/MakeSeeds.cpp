// Writes the fuzzers' starting inputs: valid states, presets and impulse files, small enough that
// the fuzzers can mutate them quickly. Usage: vesperine_fuzz_seeds <folder>
#include "../EngineTestHarness.h"
#include "FuzzSupport.h"
#include "processor/PhrasesState.h"
#include "processor/PresetLibrary.h"
#include "processor/StateFormat.h"

namespace
{
// Stores one state twice under the same name: in state/ framed by copyXmlToBinary, the form
// getXmlFromBinary reads, and in state_xml/ as bare text on a single line with no XML header.
void writeState (const juce::File& folder, const juce::String& name, const juce::XmlElement& xml)
{
    juce::MemoryBlock binary;
    juce::AudioProcessor::copyXmlToBinary (xml, binary);
    folder.getChildFile ("state").getChildFile (name).replaceWithData (binary.getData(), binary.getSize());
    const auto text = xml.toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
    folder.getChildFile ("state_xml").getChildFile (name).replaceWithText (text);
}

// Encodes 600 samples of decaying noise and writes them behind a one-byte selector. The random
// seed comes from the arguments, for example 2 * 100 + 24 = 224 for 24-bit stereo, so a rerun
// gives the same samples. The envelope falls from 1 to exp (-5.99), about 0.0025, at the last
// sample.
void writeImpulse (const juce::File& folder, const juce::String& name, int extension, juce::AudioFormat& format,
                   int channels, int bits, double rate)
{
    juce::AudioBuffer<float> impulse (channels, 600);
    juce::Random random (channels * 100 + bits);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < impulse.getNumSamples(); ++i)
            impulse.setSample (c, i, (random.nextFloat() * 2.0f - 1.0f) * std::exp (-0.01f * (float) i));

    juce::MemoryBlock file;
    {
        // The writer takes over the stream, and destroying it completes the header and trims
        // `file` to the bytes written. The inner scope makes that happen before `file` is copied
        // below.
        auto* stream = new juce::MemoryOutputStream (file, false);
        std::unique_ptr<juce::AudioFormatWriter> writer (
            format.createWriterFor (stream, rate, (unsigned int) channels, bits, {}, 0));
        if (writer == nullptr)
            return;
        writer->writeFromAudioSampleBuffer (impulse, 0, impulse.getNumSamples());
    }
    juce::MemoryBlock seed;
    // The seed is this byte followed by the encoded file, so a reader has to skip the first byte
    // to reach the audio header. main passes 0 with WAV and 1 or 2 with AIFF.
    const auto selector = (char) extension;
    seed.append (&selector, 1);
    seed.append (file.getData(), file.getSize());
    folder.getChildFile ("impulse").getChildFile (name).replaceWithData (seed.getData(), seed.getSize());
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
        return 2;
    // Has to run before processor() and presetFolder() are used: the presets copied near the end
    // are then the ones in the temporary home.
    fuzzSupport::useTemporaryHome();
    const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]));
    for (auto* name : { "state", "state_xml", "preset", "impulse" })
        folder.getChildFile (name).createDirectory();

    // States: the defaults, takes at two rates and channel counts, and the damaged ones seen so far.
    auto& processor = fuzzSupport::processor();
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);
    const auto defaults = juce::AudioProcessor::getXmlFromBinary (saved.getData(), (int) saved.getSize());
    writeState (folder, "defaults", *defaults);

    struct TakeSeed
    {
        const char* name;
        double rate;
        int channels;
    };
    for (const auto& seed : { TakeSeed { "take_48k_stereo", 48000.0, 2 }, TakeSeed { "take_44k_mono", 44100.0, 1 } })
    {
        const auto take = EngineHarness::makeTake (seed.rate, 0.05, 0.02, seed.channels);
        auto xml = std::make_unique<juce::XmlElement> (*defaults);
        xml->addChildElement (makeCaptureElement (take, take.getNumSamples(), seed.rate, 96000).release());
        writeState (folder, seed.name, *xml);
        if (seed.channels == 2)
        {
            // The valid seed is already on disk, so the same tree can be spoiled: a rate that is
            // not a number, and a child tag that saved states do not use.
            xml->getChildByName ("CAPTURE")->setAttribute ("sr", "nan");
            xml->addChildElement (new juce::XmlElement ("PARIM"));
            writeState (folder, "take_damaged", *xml);
        }
    }

    // A whole pass's phrases: stereo with a take, mono alone with one text long enough to be kept
    // in the blob, and a damaged one.
    struct PassSeed
    {
        const char* name;
        int channels;
        std::vector<int> lengths;
        bool withTake;
    };
    // Starts are spaced four lengths apart. Stereo: 96000, 97200 and 98000, with heardUntil at
    // 98480; mono: 96000 and 100400, with heardUntil at 100760. The 300-sample phrase thus ends at
    // 96300, 900 samples before the next one.
    for (const auto& seed : { PassSeed { "phrases_48k_stereo", 2, { 300, 200, 120 }, true },
                              PassSeed { "phrases_44k_mono", 1, { 1100, 90 }, false } })
    {
        const double rate = seed.channels == 2 ? 48000.0 : 44100.0;
        PassTakes pass;
        pass.sampleRate = rate;
        int64_t start = 96000;
        for (const int length : seed.lengths)
        {
            PassPhraseTake phrase;
            // Asks for two samples more than needed, so rounding seconds back to samples cannot
            // leave the take short, then cuts it to exactly `length` while keeping the content.
            phrase.audio = EngineHarness::makeTake (rate, (length + 2.0) / rate, 0.2 * length / rate, seed.channels);
            phrase.audio.setSize (seed.channels, length, true);
            phrase.startTL = start;
            // Compares by length, not index, so the earlier lengths of a pass must differ from its
            // last one: 300 and 200 give true, 120 gives false.
            phrase.wholeTake = length != seed.lengths.back();
            phrase.enabled = start != 96000 || seed.channels == 1;
            pass.phrases.push_back (std::move (phrase));
            start += 4 * length;
        }
        pass.heardUntil = start;

        auto xml = std::make_unique<juce::XmlElement> (*defaults);
        if (seed.withTake)
        {
            const auto take = EngineHarness::makeTake (rate, 0.01, 0.004, seed.channels);
            xml->addChildElement (makeCaptureElement (take, take.getNumSamples(), rate, 90000).release());
        }
        xml->addChildElement (makePhrasesElement (pass).release());
        writeState (folder, seed.name, *xml);
        if (seed.channels == 2)
        {
            // Changes the second phrase after the valid seed is written: it holds 200 samples but
            // now claims 201, and its on/off flag gets a value other than 0 or 1.
            auto* damaged = xml->getChildByName ("PHRASES")->getChildElement (1);
            damaged->setAttribute ("length", 201);
            damaged->setAttribute ("enabled", 2);
            writeState (folder, "phrases_damaged", *xml);
        }
    }

    // Presets: the factory set as written on first run.
    for (const auto& file : PresetLibrary::presetFolder().findChildFiles (juce::File::findFiles, false, "*.xml"))
        file.copyFileTo (folder.getChildFile ("preset").getChildFile (file.getFileNameWithoutExtension()));

    // Impulse files: WAV and AIFF, mono and stereo, several sample formats.
    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    writeImpulse (folder, "wav_16_mono", 0, wav, 1, 16, 48000.0);
    writeImpulse (folder, "wav_24_stereo_44k", 0, wav, 2, 24, 44100.0);
    writeImpulse (folder, "wav_32_stereo", 0, wav, 2, 32, 96000.0);
    writeImpulse (folder, "aiff_16_stereo", 1, aiff, 2, 16, 48000.0);
    writeImpulse (folder, "aif_24_mono", 2, aiff, 1, 24, 22050.0);
    return 0;
}
