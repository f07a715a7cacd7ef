/*
 * Turns a command line into swell files, a picture and a report. Arguments are parsed into
 * RenderOptions, whose settings are applied to a processor; the run then goes either to the
 * whole-stem tool or through capture, export, writing and report for a single take. Helpers hand
 * errors back as text, with an empty string for success. runRenderTool prints the first error and
 * picks the exit code: 2 for a bad command line, 1 for a failure after that. The parameter checks
 * serve presets and --set alike.
 */
#include "SwellRenderTool.h"

#include "AlignedExport.h"
#include "PhraseTool.h"
#include "SwellPicture.h"

#include <cmath>
#include <cstdlib>

#ifndef VESPERINE_VERSION
 #error "VESPERINE_VERSION must be defined by the build"
#endif

namespace vesperine::render
{
namespace
{
    // These limits are inclusive. The error messages print them from the constants, so a changed
    // limit shows up there by itself.
    constexpr double longestPositionSeconds = 86400.0;
    constexpr double lowestBpm = 10.0;
    constexpr double highestBpm = 999.0;
    constexpr double longestMinGapSeconds = 60.0;

    // Accepts text only if the whole of it is one finite number: "1e3" passes, "12s" stops before
    // the end and fails, and "inf" or "nan" fail the last test. value may be overwritten even when
    // the result is false.
    bool parseNumber (const juce::String& text, double& value)
    {
        const auto trimmed = text.trim().toStdString();
        // Needed because strtod consumes nothing from an empty text, which would satisfy the end
        // test below and pass as 0.
        if (trimmed.empty())
            return false;
        char* end = nullptr;
        value = std::strtod (trimmed.c_str(), &end);
        return end == trimmed.c_str() + trimmed.size() && std::isfinite (value);
    }

    // Judges the value and not the spelling, so "4.0" and "1e2" are whole numbers while "4.5" is
    // not. The limit of 1.0e9 keeps the conversion within the range of int. value is left alone on
    // failure.
    bool parseWholeNumber (const juce::String& text, int& value)
    {
        double number = 0.0;
        if (! parseNumber (text, number) || number != std::floor (number) || std::abs (number) > 1.0e9)
            return false;
        value = (int) number;
        return true;
    }

    juce::String formatNumber (double value)
    {
        // Zeros are trimmed before the point, so zeros of the whole part survive: 86400 becomes
        // "86400.000000", then "86400.", then "86400". Six decimals also show a single-precision
        // 0.1 as "0.1".
        return juce::String (value, 6).trimCharactersAtEnd ("0").trimCharactersAtEnd (".");
    }

    juce::String seconds (double value)
    {
        return juce::String (value, 3) + " s";
    }

    // Splits at the first slash, so "6/8/4" fails because "8/4" is not a number. Both outputs may
    // be written even when the result is false, so callers should pass temporaries.
    bool parseTimeSignature (const juce::String& text, int& numerator, int& denominator)
    {
        if (! text.containsChar ('/'))
            return false;
        if (! parseWholeNumber (text.upToFirstOccurrenceOf ("/", false, false), numerator)
            || ! parseWholeNumber (text.fromFirstOccurrenceOf ("/", false, false), denominator))
            return false;
        // A power of two has a single bit set, so the AND with its predecessor is zero: 8 & 7 is
        // 0, but 6 & 5 is 4. The test for a positive value comes first because 0 would pass the
        // bit test.
        const bool powerOfTwo = denominator > 0 && (denominator & (denominator - 1)) == 0;
        return numerator >= 1 && numerator <= 32 && powerOfTwo && denominator <= 32;
    }

    // A relative path is taken from the current folder, while getChildFile() returns an absolute
    // path as it is.
    juce::File fileFromArgument (const juce::String& path)
    {
        return juce::File::getCurrentWorkingDirectory().getChildFile (path.trim());
    }

    // Handles the options that take a value. Each branch checks the value before it stores
    // anything, so an error leaves that option as it was. The result is the error text, empty on
    // success.
    juce::String parseOption (const juce::String& name, const juce::String& value, RenderOptions& options)
    {
        if (name == "--position")
        {
            double position = 0.0;
            if (! parseNumber (value, position) || position < 0.0 || position > longestPositionSeconds)
                return "--position must be a number of seconds from 0 to " + formatNumber (longestPositionSeconds)
                       + ", got '" + value + "'";
            options.timeline.positionSeconds = position;
            return {};
        }

        if (name == "--set")
        {
            // Only the first equals sign separates ID and value, so a value may contain more of
            // them. The pair is just collected here; whether the ID exists and the value fits is
            // decided later in setParameter(), which has the parameters at hand.
            const auto id = value.upToFirstOccurrenceOf ("=", false, false).trim();
            const auto setting = value.fromFirstOccurrenceOf ("=", false, false).trim();
            if (! value.containsChar ('=') || id.isEmpty() || setting.isEmpty())
                return "--set expects ID=VALUE, got '" + value + "'";
            options.assignments.push_back ({ id, setting });
            return {};
        }

        if (name == "--preset")
        {
            options.preset = fileFromArgument (value);
            return {};
        }

        if (name == "--output")
        {
            options.outputPrefix = fileFromArgument (value);
            return {};
        }

        if (name == "--phrases")
        {
            // This option names the input file as well as the mode, so it clashes with an input
            // given earlier as a plain argument or by another --phrases.
            if (options.input != juce::File())
                return "more than one input file: '" + value + "'";
            options.input = fileFromArgument (value);
            options.phrases = true;
            return {};
        }

        if (name == "--min-gap")
        {
            double gap = 0.0;
            if (! parseNumber (value, gap) || gap < 0.0 || gap > longestMinGapSeconds)
                return "--min-gap must be a number of seconds from 0 to " + formatNumber (longestMinGapSeconds)
                       + ", got '" + value + "'";
            options.minGapSec = gap;
            return {};
        }

        if (name == "--bpm")
        {
            double bpm = 0.0;
            if (! parseNumber (value, bpm) || bpm < lowestBpm || bpm > highestBpm)
                return "--bpm must be a tempo from " + formatNumber (lowestBpm) + " to " + formatNumber (highestBpm)
                       + ", got '" + value + "'";
            options.timeline.bpm = bpm;
            return {};
        }

        if (name == "--time-signature")
        {
            // Local values keep a half-parsed signature such as "7/x" out of the options.
            int numerator = 0, denominator = 0;
            if (! parseTimeSignature (value, numerator, denominator))
                return "--time-signature expects N/D with N from 1 to 32 and D a power of two up to 32, got '" + value
                       + "'";
            options.timeline.timeSigNumerator = numerator;
            options.timeline.timeSigDenominator = denominator;
            return {};
        }

        return "unknown option " + name;
    }

    juce::String describeChoices (const juce::AudioParameterChoice& choice)
    {
        return "an index from 0 to " + juce::String (choice.choices.size() - 1) + " or one of "
               + choice.choices.joinIntoString (", ");
    }

    // The parameters that differ from their defaults, as ID=value text.
    juce::String describeSettings (juce::AudioProcessor& processor)
    {
        // Both values compared below are in the normalised 0 to 1 range. Call this after the
        // preset and the --set values have been applied, as it reads the processor's current
        // state.
        juce::StringArray changed;
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr || ranged->getValue() == ranged->getDefaultValue())
                continue;
            auto text = ranged->getParameterID() + "=" + ranged->getCurrentValueAsText();
            if (ranged->getLabel().isNotEmpty())
                text << " " << ranged->getLabel();
            changed.add (text);
        }
        return changed.isEmpty() ? juce::String ("defaults") : changed.joinIntoString (", ");
    }

    juce::String parameterList()
    {
        // A processor of its own supplies IDs, ranges and defaults, so the help text follows the
        // real parameters and needs no upkeep here.
        VesperineAudioProcessor processor;
        juce::String text;
        for (auto* parameter : processor.getParameters())
        {
            auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (parameter);
            if (ranged == nullptr)
                continue;
            text << "  " << ranged->getParameterID().paddedRight (' ', 13);
            // Choice and bool are tested first, because the last branch prints a numeric range,
            // which would tell the user nothing about names or on and off.
            if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (ranged))
                text << choice->choices.joinIntoString (" | ");
            else if (dynamic_cast<juce::AudioParameterBool*> (ranged) != nullptr)
                text << "off | on";
            else
            {
                const auto& range = ranged->getNormalisableRange();
                text << formatNumber (range.start) << " to " << formatNumber (range.end) << " " << ranged->getLabel();
            }
            // getDefaultValue() is normalised, and getText() turns it into the text for the real
            // value, here up to 64 characters.
            text << "  (default " << ranged->getText (ranged->getDefaultValue(), 64) << ")\n";
        }
        return text;
    }

} // namespace

//==============================================================================
juce::String usageText()
{
    // The adjacent literals join into one before the parameter list is appended. The limits and
    // defaults in this text are typed by hand and must be changed along with the code.
    return "usage: vesperine-render INPUT [options]\n"
           "       vesperine-render --phrases STEM [options]\n"
           "\n"
           "Plays a vocal take (WAV or AIFF) into Vesperine as a host would, captures it, detects the first\n"
           "word and renders the swell offline. Writes PREFIX_swell.wav (24-bit, Level applied),\n"
           "PREFIX_aligned.wav (swell and word from the bar before the swell, as the drag export makes it)\n"
           "and PREFIX.png (the take, the onset, the word and the swell in place).\n"
           "\n"
           "options:\n"
           "  --position SECONDS      timeline position of the take's first sample (default 0)\n"
           "  --set ID=VALUE          set a parameter; choices by index or by text (reverbType=Hall)\n"
           "  --preset FILE           load parameters from a preset file (PARAMETERS with PARAM children);\n"
           "                          --set values apply after it\n"
           "  --output PREFIX         where the results go (default: the input's name next to it)\n"
           "  --bpm BPM               host tempo (default 120)\n"
           "  --time-signature N/D    host time signature (default 4/4)\n"
           "  --help                  this text\n"
           "  --version               the program's version\n"
           "\n"
           "whole-stem mode:\n"
           "  --phrases STEM          render a swell before every phrase of a vocal stem (WAV or AIFF, mono or\n"
           "                          stereo, up to 20 minutes). Each phrase is rendered as if it had been\n"
           "                          captured with the stem playing from timeline 0, so Gap and Start apply and\n"
           "                          a swell that would begin before the stem is cut there. Writes\n"
           "                          PREFIX_swells.wav (the swells alone, as long as the stem: place it under\n"
           "                          the vocal at the same start), PREFIX_with_swells.wav (stem plus swells),\n"
           "                          PREFIX_phrases.csv and PREFIX.png\n"
           "  --min-gap SECONDS       quiet needed before a word for it to start a new phrase (default 1.0).\n"
           "                          The gap runs from the end of the last sound to the start of the word,\n"
           "                          both as the capture's word detector hears them: its 5 ms average level\n"
           "                          against max (absolute threshold, noise floor x factor) set by\n"
           "                          sensitivity; a sound is at least 15 ms above that threshold, so shorter\n"
           "                          clicks do not break a gap. Words closer together form one phrase\n"
           "  --float                 write 32-bit float WAV files instead of 24-bit\n"
           "  --quiet                 no progress line and no summary, only errors\n"
           "\n"
           "parameters:\n"
           + parameterList();
}

juce::String parseArguments (const juce::StringArray& arguments, RenderOptions& options)
{
    // Starts from defaults, so nothing from an earlier call remains.
    options = {};
    for (int i = 0; i < arguments.size(); ++i)
    {
        const auto& argument = arguments[i];
        if (argument == "--help" || argument == "-h")
        {
            // Ends parsing at once: later arguments are not looked at and no input file is
            // required. An error in an earlier argument still comes first.
            options.showHelp = true;
            return {};
        }

        if (argument == "--version")
        {
            options.showVersion = true;
            return {};
        }

        // These two take no value. "--float=1" does not match here; it goes on to parseOption(),
        // which reports an unknown option.
        if (argument == "--float" || argument == "--quiet")
        {
            (argument == "--float" ? options.floatOutput : options.quiet) = true;
            continue;
        }

        // A single "-" is too short to be an option and is treated as a file name.
        if (argument.startsWith ("-") && argument.length() > 1)
        {
            // Both "--bpm=90" and "--bpm 90" work. The split is at the first equals sign, so
            // "--set=reverbType=Hall" gives the name "--set" and the value "reverbType=Hall". A
            // following argument is taken as the value even if it starts with a dash, so
            // "--position -1" gets the range message.
            auto name = argument.upToFirstOccurrenceOf ("=", false, false);
            juce::String value;
            if (argument.containsChar ('='))
                value = argument.fromFirstOccurrenceOf ("=", false, false);
            else if (i + 1 < arguments.size())
                value = arguments[++i];
            else
                return name + " needs a value";

            // Option names are checked only now, so an unknown option at the very end is reported
            // as needing a value.
            if (auto error = parseOption (name, value, options); error.isNotEmpty())
                return error;
            continue;
        }

        if (options.input != juce::File())
            return "more than one input file: '" + argument + "'";
        options.input = fileFromArgument (argument);
    }

    if (options.input == juce::File())
        return "no input file given";

    // Checked after the loop because the two options may come in either order. An explicit
    // position of 0 agrees with the mode and passes.
    if (options.phrases && options.timeline.positionSeconds != 0.0)
        return "--position does not apply to --phrases: the stem starts at timeline 0";

    // The 1.0 stands for "not set" and must match the default of minGapSec in RenderOptions;
    // otherwise a plain run without these options would end here.
    if (! options.phrases && (options.floatOutput || options.quiet || options.minGapSec != 1.0))
        return "--min-gap, --float and --quiet belong to the whole-stem mode (--phrases STEM)";

    // The default prefix is the input path without its extension, so "vocals/take.wav" leads to
    // "vocals/take_swell.wav" and its companions.
    if (options.outputPrefix == juce::File())
        options.outputPrefix = options.input.getSiblingFile (options.input.getFileNameWithoutExtension());

    return {};
}

// Checks a text against the parameter's kind and gives the value in real units: the index for a
// choice, 0 or 1 for a bool, otherwise the number itself. realValue is written only on success.
// The order of the kinds matters, since the range check at the end knows nothing about choice
// names or on and off.
juce::String parseParameterValue (const juce::RangedAudioParameter& parameter, const juce::String& text,
                                  float& realValue)
{
    const auto id = parameter.getParameterID();
    const auto trimmed = text.trim();
    double number = 0.0;
    const bool isNumber = parseNumber (trimmed, number);

    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        int index = -1;
        if (isNumber)
        {
            // Text that reads as a number is treated as an index and is never compared with the
            // choice names. "1.0" counts as index 1, while "1.5" or an index past the last choice
            // is an error.
            if (! parseWholeNumber (trimmed, index) || index < 0 || index >= choice->choices.size())
                return id + " must be " + describeChoices (*choice) + ", got '" + text + "'";
        }
        else
        {
            // Ignores case and stops at the first match, because index is then no longer negative.
            for (int i = 0; i < choice->choices.size() && index < 0; ++i)
                if (choice->choices[i].equalsIgnoreCase (trimmed))
                    index = i;
            if (index < 0)
                return id + " must be " + describeChoices (*choice) + ", got '" + text + "'";
        }
        realValue = (float) index;
        return {};
    }

    if (dynamic_cast<const juce::AudioParameterBool*> (&parameter) != nullptr)
    {
        const auto lower = trimmed.toLowerCase();
        // The number is compared by value, so "1.0" switches on just as "1" does. Other numbers
        // are errors.
        if (lower == "on" || lower == "true" || (isNumber && number == 1.0))
            realValue = 1.0f;
        else if (lower == "off" || lower == "false" || (isNumber && number == 0.0))
            realValue = 0.0f;
        else
            return id + " must be on or off (also true/false, 1/0), got '" + text + "'";
        return {};
    }

    const auto& range = parameter.getNormalisableRange();
    const auto allowed = "between " + formatNumber (range.start) + " and " + formatNumber (range.end);
    if (! isNumber)
        return id + " must be a number " + allowed + ", got '" + text + "'";
    // The range is single precision: 0.1 must pass a range that starts at 0.1f.
    const auto value = (float) number;
    // Both ends of the range are allowed. A value outside is refused, not moved to the nearest
    // limit.
    if (value < range.start || value > range.end)
        return id + " must be " + allowed + " " + parameter.getLabel() + ", got " + formatNumber (number);
    realValue = value;
    return {};
}

// The single route by which preset and command line values reach the processor, so both obey the
// same checks. Nothing is changed when an error is returned.
juce::String setParameter (juce::AudioProcessorValueTreeState& parameters, const ParameterAssignment& assignment)
{
    auto* parameter = parameters.getParameter (assignment.id);
    if (parameter == nullptr)
        return "unknown parameter '" + assignment.id + "' (--help lists them)";

    float realValue = 0.0f;
    if (auto error = parseParameterValue (*parameter, assignment.value, realValue); error.isNotEmpty())
        return error;

    // setValueNotifyingHost() expects the normalised 0 to 1 value, while realValue is in the
    // parameter's own units.
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (realValue));
    return {};
}

// Collects ID and value pairs from a preset in file order without checking them against the
// parameters; applySettings() does that. After an error the list may hold the entries read so far
// and should not be used.
juce::String readPreset (const juce::File& file, std::vector<ParameterAssignment>& assignments)
{
    const auto name = "preset " + file.getFileName();
    if (! file.existsAsFile())
        return "no preset file at " + file.getFullPathName();

    juce::XmlDocument document (file);
    const auto xml = document.getDocumentElement();
    if (xml == nullptr)
        return name + " is not readable XML: " + document.getLastParseError();
    if (! xml->hasTagName ("PARAMETERS"))
        return name + " has the root element <" + xml->getTagName() + ">, not <PARAMETERS>";

    assignments.clear();
    // Visits only direct children of the root with this tag; other elements are passed over.
    for (auto* element : xml->getChildWithTagNameIterator ("PARAM"))
    {
        if (! element->hasAttribute ("id") || ! element->hasAttribute ("value"))
            return name + " has a PARAM without \"id\" or \"value\"";
        // The value stays text, so it goes through the same parsing as a value given with --set.
        assignments.push_back ({ element->getStringAttribute ("id"), element->getStringAttribute ("value") });
    }

    // A preset without entries is an error; accepting it would render with unchanged settings and
    // give no hint why.
    if (assignments.empty())
        return name + " holds no PARAM elements";
    return {};
}

//==============================================================================
namespace
{
    // The preset is applied before the --set values, so these win when both name the same
    // parameter, and of two --set for one ID the later wins. It stops at the first error with the
    // earlier values already set, so the caller must not go on to render.
    juce::String applySettings (VesperineAudioProcessor& processor, const RenderOptions& options)
    {
        if (options.preset != juce::File())
        {
            std::vector<ParameterAssignment> fromPreset;
            if (auto error = readPreset (options.preset, fromPreset); error.isNotEmpty())
                return error;
            for (const auto& assignment : fromPreset)
                if (auto error = setParameter (processor.parameters, assignment); error.isNotEmpty())
                    return "preset " + options.preset.getFileName() + ": " + error;
        }

        for (const auto& assignment : options.assignments)
            if (auto error = setParameter (processor.parameters, assignment); error.isNotEmpty())
                return error;
        return {};
    }

    juce::String writeResults (const RenderOptions& options, const SwellRun& run, const AlignedExport& exported,
                               const juce::String& settingsText, juce::StringArray& written)
    {
        const auto prefix = options.outputPrefix;
        if (! prefix.getParentDirectory().createDirectory())
            return "cannot create the folder " + prefix.getParentDirectory().getFullPathName();

        // The gain goes onto a copy. The picture applies swellGain itself when it draws run.swell,
        // so changing the original would count the gain twice there.
        juce::AudioBuffer<float> swell (run.swell);
        swell.applyGain (run.swellGain);

        const auto swellFile = prefix.getSiblingFile (prefix.getFileName() + "_swell.wav");
        const auto alignedFile = prefix.getSiblingFile (prefix.getFileName() + "_aligned.wav");
        const auto pictureFile = prefix.getSiblingFile (prefix.getFileName() + ".png");

        // The files are written one after another, and the first failure returns without trying
        // the rest.
        if (auto error = writeWav24 (swellFile, swell, run.sampleRate); error.isNotEmpty())
            return error;
        if (auto error = writeWav24 (alignedFile, exported.audio, run.sampleRate); error.isNotEmpty())
            return error;

        const auto title = options.input.getFileName() + "  ·  " + settingsText;
        if (auto error = writePng (drawSwellPicture (run, exported, title), pictureFile); error.isNotEmpty())
            return error;

        // Filled only once all three files are on disk, so the report never lists a file that was
        // not written.
        written.addArray (
            { swellFile.getFullPathName(), alignedFile.getFullPathName(), pictureFile.getFullPathName() });
        return {};
    }

    void printReport (std::ostream& out, const RenderOptions& options, const SwellRun& run,
                      const AlignedExport& exported, const juce::String& settingsText, const juce::StringArray& written)
    {
        const double rate = run.sampleRate;
        // Takes a position on the host timeline. The onset and the word are stored relative to the
        // take's start, which is why startTL is added to them below; with a start at 48000 and a
        // word at 24000, 48000 Hz gives 1.500 s.
        const auto timelineSeconds = [&] (int64_t sample) { return seconds (double (sample) / rate); };
        const auto channels = run.take.getNumChannels() == 1 ? "mono" : "stereo";
        const int64_t swellStart = run.swellStartSample();
        // One past the last sample of the swell, so end minus start equals the length printed
        // above it.
        const int64_t swellEnd = swellStart + run.swellLength();

        out << "Take:      " << options.input.getFileName() << ", " << formatNumber (rate) << " Hz " << channels << ", "
            << seconds (run.takeLength() / rate) << " captured from " << timelineSeconds (run.startTL) << "\n"
            << "Settings:  " << settingsText << "\n"
            << "Onset:     " << timelineSeconds (run.startTL + run.onsetPosition) << " (sample "
            << juce::String (run.startTL + run.onsetPosition) << ")\n"
            << "Word:      " << timelineSeconds (run.startTL + run.wordPosition) << " (sample "
            << juce::String (run.startTL + run.wordPosition) << ")\n"
            << "Swell:     " << seconds (run.swellLength() / rate) << " (" << run.swellLength() << " samples)\n"
            << "Placement: " << timelineSeconds (swellStart) << " to " << timelineSeconds (swellEnd) << " (samples "
            << juce::String (swellStart) << " to " << juce::String (swellEnd) << ")\n";

        // The bar number is 1 or more when the file starts on a bar; otherwise the time stands
        // alone.
        if (exported.barNumber >= 1)
            out << "Drop at:   bar " << exported.barNumber << " (" << timelineSeconds (exported.timelineStart)
                << "), where the aligned file starts\n";
        else
            out << "Drop at:   " << timelineSeconds (exported.timelineStart) << " (no bar grid at this tempo)\n";

        out << "Wrote:     " << written.joinIntoString ("\n           ") << "\n";
    }
} // namespace

juce::String versionText()
{
    // The macro has to be a string literal, since it is joined to the text by the compiler.
    return "vesperine-render " VESPERINE_VERSION;
}

// Returns the exit code and writes only to the two streams it is given: results to out, errors to
// err.
int runRenderTool (const juce::StringArray& arguments, std::ostream& out, std::ostream& err, bool errIsTerminal)
{
    const auto fail = [&err] (const juce::String& message, int code)
    {
        err << "vesperine-render: " << message << "\n";
        return code;
    };

    RenderOptions options;
    // The hint about --help is added only here, because later errors are about files, settings or
    // audio and not about usage.
    if (auto error = parseArguments (arguments, options); error.isNotEmpty())
        return fail (error + " (--help shows the usage)", 2);

    if (options.showHelp || options.showVersion)
    {
        out << (options.showHelp ? usageText() : versionText() + "\n");
        return 0;
    }

    VesperineAudioProcessor processor;
    if (auto error = applySettings (processor, options); error.isNotEmpty())
        return fail (error, 1);
    // Taken after all settings are in place, so the picture title and the report show the values
    // in effect.
    const auto settingsText = describeSettings (processor);

    // Branches off before the take is loaded, as the whole-stem mode reads its input itself. It
    // gets the processor with the settings already applied.
    if (options.phrases)
        return runPhraseTool (options, processor, settingsText, out, err, errIsTerminal);

    Take take;
    if (auto error = loadTake (options.input, take); error.isNotEmpty())
        return fail (error, 1);

    SwellRun run;
    if (auto error = captureAndRender (processor, take, options.timeline, run); error.isNotEmpty())
        return fail (error, 1);
    // Playback is over at this point; what follows works on the data held in run.
    processor.releaseResources();

    // Without a word the plug-in's capture never stops by itself, so its take is not used.
    if (! run.wordDetected || run.onsetPosition < 0)
        return fail ("no word detected in " + options.input.getFileName()
                         + " (the detector needs a quieter lead-in before the word, or a higher sensitivity)",
                     1);
    // The word was found, but no samples are left for a swell ahead of it. A later timeline
    // position makes room, which is why the message suggests --position.
    if (run.swellLength() <= 0)
        return fail ("no room for a swell before the word at "
                         + seconds ((run.startTL + run.wordPosition) / run.sampleRate)
                         + " (play the take later with --position)",
                     1);

    AlignedExport exported;
    // Comes after the checks for a word and a swell, so the export gets a run that has both.
    if (! makeAlignedExport (run, exported))
        return fail ("the swell and the word leave nothing to export", 1);

    juce::StringArray written;
    if (auto error = writeResults (options, run, exported, settingsText, written); error.isNotEmpty())
        return fail (error, 1);

    // Printed last, so a report on the output means that all files were written.
    printReport (out, options, run, exported, settingsText, written);
    return 0;
}
} // namespace vesperine::render
