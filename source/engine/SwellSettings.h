#pragma once

#include <atomic>

// The clamped, unit-converted parameter values. The engine owns them and lets one writer in at a time:
// the audio callback at the start of each block, or the message thread between two blocks when it
// prepares or restores (SwellEngine::writeSettings). The render worker and the window read single
// fields, so a reader may see fields of two successive writes; a render copies them once
// (RenderSettings) and works from that copy.
struct SwellSettings
{
    std::atomic<double> swellLengthSec { 1.0 };
    std::atomic<double> sensitivity { 0.5 };
    std::atomic<double> bodySec { 1.2 };
    std::atomic<int> reverbType { 0 };
    std::atomic<double> preDelaySec { 0.0 };
    std::atomic<double> decaySec { 1.5 };
    std::atomic<double> tone { 0.0 };
    std::atomic<bool> lowCutOn { false };
    std::atomic<double> lowCutHz { 100.0 };
    std::atomic<int> lowCutSlope { 1 };
    std::atomic<bool> highCutOn { false };
    std::atomic<double> highCutHz { 10000.0 };
    std::atomic<int> highCutSlope { 1 };
    std::atomic<double> gapSec { 0.0 };
    std::atomic<int> fadeShape { 0 };
    std::atomic<double> offsetSec { 0.0 };
    std::atomic<int> mode { 0 };
    std::atomic<float> swellGain { 1.0f };
};

// A plain copy of the settings that one render works from, so every stage sees
// the values of one moment and can be tested without atomics.
struct RenderSettings
{
    double swellLengthSec = 1.0;
    double sensitivity = 0.5;
    double bodySec = 1.2;
    int reverbType = 0;
    double preDelaySec = 0.0;
    double decaySec = 1.5;
    double tone = 0.0;
    bool lowCutOn = false;
    double lowCutHz = 100.0;
    int lowCutSlope = 1;
    bool highCutOn = false;
    double highCutHz = 10000.0;
    int highCutSlope = 1;
    double gapSec = 0.0;
    int fadeShape = 0;
    double offsetSec = 0.0;

    static RenderSettings from (const SwellSettings& s)
    {
        RenderSettings r;
        r.swellLengthSec = s.swellLengthSec.load();
        r.sensitivity = s.sensitivity.load();
        r.bodySec = s.bodySec.load();
        r.reverbType = s.reverbType.load();
        r.preDelaySec = s.preDelaySec.load();
        r.decaySec = s.decaySec.load();
        r.tone = s.tone.load();
        r.lowCutOn = s.lowCutOn.load();
        r.lowCutHz = s.lowCutHz.load();
        r.lowCutSlope = s.lowCutSlope.load();
        r.highCutOn = s.highCutOn.load();
        r.highCutHz = s.highCutHz.load();
        r.highCutSlope = s.highCutSlope.load();
        r.gapSec = s.gapSec.load();
        r.fadeShape = s.fadeShape.load();
        r.offsetSec = s.offsetSec.load();
        return r;
    }
};
