/*
 * Turns readings of the capture engine into what the window shows: a status text, the caption of
 * the Capture button and which buttons can be used. One take, a whole pass and live each have a
 * text function and a describe function that calls it and adds the button states. Nothing is kept
 * between calls except the two fixed captions, so equal readings give equal results.
 */
#include "StatusLine.h"

namespace statusLine
{
namespace
{
    // Texts with characters beyond ASCII go through here, because juce::String's plain const char*
    // constructor expects ASCII.
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    // The word's time on the host's timeline, as the bar hint and a pass's phrases give theirs, or
    // nothing without a word or a rate.
    std::optional<double> wordSeconds (const EngineReadings& readings)
    {
        // Position 0 is a valid word; only a negative one means none. A take that starts at sample
        // 441000 with its word 22050 samples in gives 463050 / 44100 = 10.5 s.
        if (readings.wordPosition >= 0 && readings.sampleRate > 0.0)
            return (double) (readings.takeStartTimeline + readings.wordPosition) / readings.sampleRate;
        return {};
    }

    // Where to drop the exported file: the start of the bar before the swell's bar, shown 1-based.
    juce::String barHint (const EngineReadings& readings)
    {
        double start = readings.swellStartSeconds;
        if (start < 0.0)
            return {};

        // A valid bar replaces the swell's time with the bar's own start, so the number and the
        // seconds name the same spot. barIndex counts from 0: index 4 is shown as bar 5.
        const auto& bar = readings.barBeforeSwell;
        if (bar.valid)
            start = bar.startSec;

        const int barNumber = bar.valid ? bar.barIndex + 1 : -1;
        return utf8 ("  \xc2\xb7  drag WAV @ bar ") + juce::String (barNumber) + " (" + secs (start) + " s)";
    }
} // namespace

juce::String secs (double seconds)
{
    return juce::String (seconds, 2);
}

double samplesToSeconds (int samples, double sampleRate) noexcept
{
    // The default rate of 0 in the readings gives 0 s instead of a division by zero. 66150 samples
    // at 44100 Hz give 1.5.
    return sampleRate > 0.0 ? (double) samples / sampleRate : 0.0;
}

const juce::String& captureText()
{
    static const juce::String text ("Capture");
    return text;
}

const juce::String& stopText()
{
    static const juce::String text (juce::CharPointer_UTF8 ("Stop \xe2\x96\xa0"));
    return text;
}

juce::String statusText (const EngineReadings& readings)
{
    // The order of the checks decides the text: a running recording wins over an armed one, and a
    // take is described only when neither applies.
    if (readings.captureArmed && ! readings.recording)
        return utf8 ("Capture armed \xe2\x80\x94 waiting for the host to play");

    if (readings.recording)
    {
        const juce::String prefix = readings.wordDetected ? "Word detected, finishing... "
                                                          : "Recording... waiting for first word  ";
        return prefix + secs (samplesToSeconds (readings.recordedSamples, readings.sampleRate)) + " s";
    }

    if (readings.takeLength < 1)
        return utf8 ("Empty \xe2\x80\x94 ready to record");

    const auto word = wordSeconds (readings);
    const juce::String ready = utf8 ("Ready \xe2\x80\x94 word @ ");

    if (readings.swellLength > 0)
        return ready + (word ? secs (*word) + " s" : juce::String ("?")) + ", tail "
               + secs (samplesToSeconds (readings.swellLength, readings.sampleRate)) + " s" + barHint (readings);

    return ready + (word ? secs (*word) : juce::String ("?")) + " s (move word later for a tail)";
}

Display describe (const EngineReadings& readings)
{
    Display display;
    display.status = statusText (readings);
    // Armed counts as busy, so the button already offers Stop while the host stands still, and
    // Reset and the drag stay off until the take is complete.
    const bool busy = readings.recording || readings.captureArmed;
    display.captureButtonText = busy ? stopText() : captureText();
    display.resetEnabled = readings.takeLength > 0 && ! busy;
    display.dragEnabled = readings.swellLength > 0 && ! busy;
    return display;
}

//==============================================================================
namespace
{
    // Why a pass stopped before the user stopped it, shown in front of its phrases.
    juce::String passEndNote (PassEnd reason)
    {
        // Endings that need no explanation break out to the empty text. Without a default label,
        // compilers that check enums can point out a PassEnd value that is not handled.
        switch (reason)
        {
            case PassEnd::storageFull: return utf8 ("Storage full, recording stopped \xc2\xb7 ");
            case PassEnd::phraseSlotsFull: return utf8 ("64 phrases kept, recording stopped \xc2\xb7 ");
            case PassEnd::timeLimit: return utf8 ("20 minutes recorded, recording stopped \xc2\xb7 ");
            case PassEnd::timelineJumped: return utf8 ("Playhead moved, recording stopped \xc2\xb7 ");
            case PassEnd::none:
            case PassEnd::stopped:
            case PassEnd::transportStopped: break;
        }
        return {};
    }

    juce::String phraseCount (int phrases)
    {
        return juce::String (phrases) + (phrases == 1 ? " phrase" : " phrases");
    }
} // namespace

juce::String passStatusText (const PassReadings& readings)
{
    const auto& pass = readings.pass;
    if (pass.recorderState == PassRecorder::State::armed)
        return utf8 ("Every phrase \xe2\x80\x94 waiting for the host to play");
    if (pass.recorderState == PassRecorder::State::recording)
        return "Recording the pass... " + phraseCount (pass.phrasesFound) + "  "
               + secs (samplesToSeconds (pass.recordedSamples, readings.sampleRate)) + " s";

    if (pass.phrases < 1)
    {
        // This check comes before the next one: while rendering is busy, a finished pass must not
        // be reported as having no phrase.
        if (pass.recorderState == PassRecorder::State::finished && pass.renderBusy)
            return "Keeping the phrases...";
        if (pass.recorderState == PassRecorder::State::finished)
            return passEndNote (pass.endReason) + utf8 ("No phrase found \xe2\x80\x94 ready to record");
        return utf8 ("Empty \xe2\x80\x94 press Capture and play the whole vocal");
    }

    auto text = passEndNote (pass.endReason) + phraseCount (pass.phrases) + utf8 (" \xc2\xb7 ")
                + juce::String (readings.shownPhrase + 1) + ": ";
    // A swell is shown only with a length and a word at 0 or later. While rendering is busy it may
    // still arrive, so "no swell" appears only once rendering is idle.
    const auto& place = readings.shownPlace;
    if (place.length > 0 && place.word >= 0)
        text += "word @ " + secs ((double) place.word / juce::jmax (1.0, readings.sampleRate)) + " s, tail "
                + secs (samplesToSeconds (place.length, readings.sampleRate)) + " s";
    else if (pass.renderBusy)
        text += "rendering...";
    else
        text += "no swell (move the word later for a tail)";
    return readings.shownEnabled ? text : text + " (muted)";
}

Display describePass (const PassReadings& readings)
{
    const bool recording = readings.pass.isRecording();
    Display display;
    display.status = passStatusText (readings);
    display.captureButtonText = recording ? stopText() : captureText();
    display.resetEnabled = readings.pass.phrases > 0 && ! recording;
    // Dragging needs a rendered phrase, Reset only a kept one: with 12 phrases and none rendered,
    // Reset works and the drag does not.
    display.dragEnabled = readings.pass.renderedPhrases > 0 && ! recording;
    return display;
}
//==============================================================================
juce::String liveStatusText (const LiveSnapshot& live, double sampleRate)
{
    if (! live.active)
        return utf8 ("Live \xc2\xb7 waiting for the host to start");
    auto text = utf8 ("Live \xc2\xb7 lookahead ")
                + juce::String (samplesToSeconds (live.lookaheadSamples, sampleRate), 1) + " s";
    // A negative time means there is no word to show, so the text ends after the lookahead, such
    // as "2.0 s" for 88200 samples at 44100 Hz.
    if (live.latestWordSeconds < 0.0)
        return text;
    text += utf8 (" \xc2\xb7 word @ ") + secs (live.latestWordSeconds) + " s";
    if (live.latestTail > 0)
        return text + ", tail " + secs (samplesToSeconds (live.latestTail, sampleRate)) + " s";
    return text + " (move the word later for a tail)";
}

Display describeLive (const LiveSnapshot& live, double sampleRate)
{
    Display display;
    display.status = liveStatusText (live, sampleRate);
    display.captureButtonText = captureText();
    // Display has Capture enabled by default, so it must be switched off here; Reset and the drag
    // are off by default.
    display.captureEnabled = false;
    return display;
}
} // namespace statusLine
