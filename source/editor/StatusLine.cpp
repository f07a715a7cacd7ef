#include "StatusLine.h"

namespace statusLine
{
namespace
{
    juce::String utf8 (const char* text)
    {
        return juce::String (juce::CharPointer_UTF8 (text));
    }

    // The word's time in the take, or nothing without a word or a rate.
    std::optional<double> wordSeconds (const EngineReadings& readings)
    {
        if (readings.wordPosition >= 0 && readings.sampleRate > 0.0)
            return samplesToSeconds (readings.wordPosition, readings.sampleRate);
        return {};
    }

    // Where to drop the exported file: the start of the bar before the swell's bar, shown 1-based.
    juce::String barHint (const EngineReadings& readings)
    {
        double start = readings.swellStartSeconds;
        if (start < 0.0)
            return {};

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
    display.captureButtonText = readings.recording ? stopText() : captureText();
    display.resetEnabled = readings.takeLength > 0 && ! readings.recording;
    display.dragEnabled = readings.swellLength > 0 && ! readings.recording;
    return display;
}
} // namespace statusLine
