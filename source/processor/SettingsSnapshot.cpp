/*
 * Turns raw parameter floats and the host's play head into bounded figures: seconds, hertz, linear
 * gain and list indices. Two clamps carry most of the work, and they part on NaN: the double one
 * yields its upper bound, the integer one its lower. Nothing is remembered between calls, so the
 * last time signature and the tempo for the length and bar sums come in as arguments.
 */
#include "SettingsSnapshot.h"

#include <cmath>

double clampLowerFirst (double value, double lo, double hi) noexcept
{
    if (value < lo)
        return lo;
    return value > hi || std::isnan (value) ? hi : value;
}

int truncateAndClamp (double value, int lo, int hi) noexcept
{
    // Negated so that NaN leaves here too: the cast below is undefined for NaN and for values
    // beyond int.
    if (! (value >= lo))
        return lo;
    if (value >= hi)
        return hi;
    return static_cast<int> (value);
}

void writeSettingsSnapshot (const RawParameterValues& raw, SwellSettings& s) noexcept
{
    s.sensitivity = clampLowerFirst (double (raw.sensitivity) / 100.0, 0.0, 1.0);
    s.reverbType = truncateAndClamp (raw.reverbType, 0, 5);
    s.preDelaySec = clampLowerFirst (double (raw.preDelayMs) / 1000.0, 0.0, 0.2);
    s.decaySec = clampLowerFirst (raw.decaySec, 0.1, 10.0);
    s.tone = clampLowerFirst (double (raw.reverbTone) / 100.0, -1.0, 1.0);
    s.bodySec = clampLowerFirst (double (raw.srcMs) / 1000.0, 0.05, longestBodySeconds);
    s.lowCutOn = raw.lowCutOn > 0.5f;
    s.lowCutHz = clampLowerFirst (raw.lowCutHz, 20.0, 500.0);
    s.lowCutSlope = truncateAndClamp (raw.lowCutSlope, 0, 2);
    s.highCutOn = raw.highCutOn > 0.5f;
    s.highCutHz = clampLowerFirst (raw.highCutHz, 1000.0, 20000.0);
    s.highCutSlope = truncateAndClamp (raw.highCutSlope, 0, 2);
    s.gapSec = clampLowerFirst (double (raw.gapMs) / 1000.0, -0.5, 0.2);
    s.fadeShape = truncateAndClamp (raw.fadeShape, 0, 2);
    s.offsetSec = clampLowerFirst (double (raw.offsetMs) / 1000.0, -0.4, 0.4);
    s.mode = truncateAndClamp (raw.mode, 0, 1);
    const double gainDb = raw.swellGainDb;
    // Decibels to amplitude, so -20 dB gives 0.1; at -100 dB or below, or for NaN, the swell is
    // exactly silent.
    s.swellGain = gainDb > -100.0 ? static_cast<float> (std::pow (10.0, gainDb * 0.05)) : 0.0f;
}

double swellLengthSeconds (float swellSync, float swellNote, float swellMs, double bpm) noexcept
{
    static constexpr double noteFactors[] = { 1.0, 0.5, 0.25, 0.125, 0.0625, 0.03125 };
    double length = double (swellMs) / 1000.0;

    // A whole note lasts 240 / bpm seconds: at 120 bpm that is 2 s, and note index 2 makes it 0.5
    // s.
    if (truncateAndClamp (swellSync, -1, 2) == 1)
        length = 240.0 / bpm * noteFactors[truncateAndClamp (swellNote, 0, 5)];

    return clampLowerFirst (length, 0.05, 12.0);
}

HostFacts readHostFacts (juce::AudioPlayHead* playHead, int lastNumerator, int lastDenominator)
{
    HostFacts facts;
    facts.timeSigNumerator = lastNumerator;
    facts.timeSigDenominator = lastDenominator;

    if (playHead == nullptr)
        return facts;

    const auto position = playHead->getPosition();
    if (! position.hasValue())
        return facts;

    facts.isPlaying = position->getIsPlaying();

    if (const auto samples = position->getTimeInSamples())
    {
        facts.timelineSample = *samples;
        facts.hasTimeline = true;
    }

    // Without a usable tempo the default of 120 stays, so later divisions by bpm never meet zero.
    if (const auto tempo = position->getBpm(); tempo.hasValue() && *tempo > 0.0)
        facts.bpm = *tempo;

    if (const auto signature = position->getTimeSignature())
    {
        facts.timeSigNumerator = signature->numerator < 1 ? 4 : signature->numerator;
        facts.timeSigDenominator = signature->denominator < 1 ? 4 : signature->denominator;
    }

    return facts;
}

BarPosition barPositionBefore (double timeSec, double sampleRate, double bpm, int numerator, int denominator) noexcept
{
    BarPosition result;
    if (timeSec < 0.0)
        return result;

    const double rate = sampleRate > 0.0 ? sampleRate : 44100.0;
    const double barSeconds = (4.0 / denominator) * numerator * (60.0 / bpm);
    // Negated to refuse NaN as well; a zero tempo or denominator gives infinity, which llround
    // could not turn into a sample count.
    if (! (barSeconds > 0.01) || ! std::isfinite (barSeconds))
        return result;

    const auto barSamples = static_cast<int64_t> (std::llround (barSeconds * rate));
    const auto pos = static_cast<int64_t> (std::llround (rate * timeSec));
    if (barSamples <= 0)
        return result;

    result.valid = true;
    // At 48 kHz, 120 bpm and 4/4 a bar is 96000 samples: position 250000 lies in bar index 2, so k
    // is 1 and the start is 96000 samples, 2 s. Inside the first bar k is -1 and the result stays
    // at timeline 0.
    const int64_t k = pos / barSamples - 1;
    result.barIndex = k < 0 ? 0 : static_cast<int> (k);
    result.startSec = k < 0 ? 0.0 : double (pos - pos % barSamples - barSamples) / rate;
    return result;
}
