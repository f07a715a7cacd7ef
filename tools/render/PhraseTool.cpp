/*
 * Runs the whole-stem mode from loading to summary. The stem is read, phrase starts are searched
 * in it, and one renderer turns each start into a phrase whose swell is added to a buffer as long
 * as the stem. That buffer and the list of phrases then feed two WAV files, a table and a picture.
 * Steps that return text report success with an empty string; the first failure ends the run with
 * code 1 after the progress line has been wiped.
 */
#include "PhraseTool.h"

#include "PhraseOutputs.h"
#include "PhrasePicture.h"
#include "SwellPicture.h"

namespace vesperine::render
{
namespace
{
    // One line on the terminal, rewritten in place: wiped before an error, ended before the summary.
    class ProgressLine
    {
    public:
        // With isQuiet set, show(), clear() and finish() write nothing, so callers need no test of
        // their own. The stream is held by reference and must outlive this object.
        ProgressLine (std::ostream& stream, bool isQuiet)
            : out (stream)
            , quiet (isQuiet)
        {
        }

        // The carriage return goes back to the line start without erasing, so a shorter text is
        // padded to the length of the one before. After 40 characters, a text of 25 gets 15
        // spaces. Only the 25 are remembered, because the rest of the line is blank by then.
        void show (const juce::String& text)
        {
            if (quiet)
                return;
            out << "\r" << text.paddedRight (' ', juce::jmax (text.length(), shownLength)) << std::flush;
            shownLength = text.length();
        }

        // Leaves the line empty, so an error that follows stands alone.
        void clear()
        {
            if (! quiet && shownLength > 0)
                out << "\r" << juce::String::repeatedString (" ", shownLength) << "\r" << std::flush;
            shownLength = 0;
        }

        // Keeps the last text visible and moves below it. The length goes back to zero, so a
        // second call, or a clear() after it, prints nothing.
        void finish()
        {
            if (! quiet && shownLength > 0)
                out << "\n" << std::flush;
            shownLength = 0;
        }

    private:
        std::ostream& out;
        bool quiet;
        // Zero means that nothing is on the line, which makes clear() and finish() harmless before
        // the first show().
        int shownLength = 0;
    };

    // The suffix is appended to the whole file name and no extension is replaced: a prefix
    // "song.v2" gives "song.v2_swells.wav".
    juce::File outputFile (const juce::File& prefix, const juce::String& suffix)
    {
        return prefix.getSiblingFile (prefix.getFileName() + suffix);
    }
} // namespace

int runPhraseTool (const RenderOptions& options, VesperineAudioProcessor& processor, const juce::String& settingsText,
                   std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    ProgressLine progress (err, options.quiet || ! errIsTerminal);
    const auto fail = [&] (const juce::String& message)
    {
        progress.clear();
        err << "vesperine-render: " << message << "\n";
        return 1;
    };

    Stem stem;
    progress.show ("reading " + options.input.getFileName());
    if (auto error = loadStem (options.input, stem); error.isNotEmpty())
        return fail (error);

    const double rate = stem.sampleRate;
    const int length = stem.audio.getNumSamples();
    // Read once before the loop, so all phrases are rendered with the same settings and tempo.
    const auto settings = phraseSettingsFrom (processor.parameters, options.timeline.bpm);

    progress.show ("finding phrases");
    const auto starts = findPhrases (stem.audio, length, rate, settings.render.sensitivity, options.minGapSec);
    if (starts.empty())
        return fail ("no phrase found in " + options.input.getFileName()
                     + " (no word rises above the detector's threshold after a quiet start; try a higher sensitivity)");

    const auto found = juce::String ((int) starts.size()) + " phrases found";
    progress.show (found + ", building the impulse");
    // Built once and reused for all phrases; the progress text above announces this step because
    // it comes before the first rendered phrase.
    PhraseRenderer renderer (rate, stem.audio.getNumChannels(), settings, userImpulseFolder());

    // Same channel count and length as the stem, so sample n of one belongs to sample n of the
    // other. A new AudioBuffer holds undefined samples, hence the clear() before swells are added.
    juce::AudioBuffer<float> swells (stem.audio.getNumChannels(), length);
    swells.clear();
    std::vector<PhraseSwell> phrases;
    phrases.reserve (starts.size());
    for (size_t i = 0; i < starts.size(); ++i)
    {
        // i counts the phrases already done, so the display starts at "rendered 0 of N"; the line
        // after the loop shows N of N.
        progress.show (found + ", rendered " + juce::String ((int) i) + " of " + juce::String ((int) starts.size()));
        const auto phrase = renderer.render (stem.audio, length, phraseWindowStart (starts[i], rate));
        renderer.addSwellTo (swells, phrase);
        phrases.push_back (phrase);
    }
    progress.show (found + ", rendered " + juce::String ((int) starts.size()) + " of "
                   + juce::String ((int) starts.size()) + ", writing");

    const auto prefix = options.outputPrefix;
    if (! prefix.getParentDirectory().createDirectory())
        return fail ("cannot create the folder " + prefix.getParentDirectory().getFullPathName());

    const WavFormat format { rate, options.floatOutput };
    const auto swellsFile = outputFile (prefix, "_swells.wav");
    const auto mixFile = outputFile (prefix, "_with_swells.wav");
    const auto tableFile = outputFile (prefix, "_phrases.csv");
    const auto pictureFile = outputFile (prefix, ".png");

    if (auto error = writeWav (swellsFile, swells, format); error.isNotEmpty())
        return fail (error);
    // The stem and the swells are passed separately, so the stem buffer stays unmixed for the
    // picture below.
    if (auto error = writeWav (mixFile, stem.audio, format, &swells); error.isNotEmpty())
        return fail (error);
    // The two false flags select UTF-8 without a byte order mark, and the last argument gives
    // plain "\n" line ends on every platform.
    if (! tableFile.replaceWithText (phraseTable (phrases, rate), false, false, "\n"))
        return fail ("cannot write " + tableFile.getFullPathName());

    const auto title = options.input.getFileName() + "  ·  " + settingsText;
    if (auto error = writePng (drawPhrasePicture (stem.audio, swells, rate, phrases, title), pictureFile);
        error.isNotEmpty())
        return fail (error);
    // Must come before the summary, which would otherwise start on the progress line when both
    // streams share a terminal.
    progress.finish();

    if (! options.quiet)
    {
        // A phrase can have a swell length of zero; it still counts as a phrase, so the summary
        // gives both numbers.
        int withSwell = 0;
        for (const auto& phrase : phrases)
            withSwell += phrase.swellLength > 0 ? 1 : 0;
        out << "Stem:     " << options.input.getFileName() << ", " << juce::String (rate, 0) << " Hz, "
            << (stem.audio.getNumChannels() == 1 ? "mono" : "stereo") << ", " << juce::String (length / rate, 2)
            << " s\n"
            << "Settings: " << settingsText << "\n"
            << "Phrases:  " << (int) phrases.size() << " (" << withSwell << " with a swell; min gap "
            << juce::String (options.minGapSec, 2) << " s)\n"
            << "Wrote:    " << swellsFile.getFullPathName() << "\n          " << mixFile.getFullPathName()
            << "\n          " << tableFile.getFullPathName() << "\n          " << pictureFile.getFullPathName() << "\n";
    }
    return 0;
}
} // namespace vesperine::render
