/*
 * Converts swell and reverb settings into pixel positions for an editable plot, and converts
 * pointer positions back into settings. computeSwellLayout produces a SwellLayout that hit
 * testing, dragging and the waveform column count then read, so they need one computed from
 * current inputs. The formulas in swellDragValues invert those of the layout, and a scale changed
 * on one side must be changed on the other or handles will jump when grabbed. A separate routine
 * reduces the recorded take to normalised column peaks.
 */
#include "SwellLayout.h"

#include "../processor/ParameterIds.h"

#include "../engine/EngineTypes.h"

#include <cmath>

namespace
{
// Bounds are tested lower first: when they cross, the upper one wins only for a value that
// passed the lower one.
template <typename Value>
Value lowerThenUpper (Value value, Value lower, Value upper) noexcept
{
    // With a lower bound of 24 and an upper of 10, a value of 5 gives 24 and a value of 30 gives
    // 10. Narrow plots can make bounds cross like this.
    if (value < lower)
        return lower;

    return value > upper ? upper : value;
}

float distance (juce::Point<float> a, float x, float y) noexcept
{
    return a.getDistanceFrom ({ x, y });
}

// The level handles cover 6 % to 100 % of the plot, where 60 % is 0 dB.
float levelProportion (float gainDb) noexcept
{
    // The limits correspond to -20 dB at 6 % and about +4.4 dB at the top; levels beyond them
    // share the end positions.
    return juce::jlimit (0.06f, 1.0f, 0.6f * std::pow (10.0f, gainDb / 20.0f));
}

float levelDbAt (const SwellLayout& layout, float y) noexcept
{
    // Inverse of levelProportion with the same limits, so a drag yields between -20 and about +4.4
    // dB. A plot height under 1 is raised to avoid dividing by zero.
    const float g = juce::jlimit (0.06f, 1.0f, (layout.bottomY - y) / juce::jmax (layout.plotH, 1.0f)) / 0.6f;
    return 20.0f * std::log10 (juce::jmax (g, 0.0001f));
}

// The time under x in the anchored window, as the word marker and body handle read it.
double windowTimeAt (const SwellLayout& layout, float x) noexcept
{
    const float span = layout.right - layout.waveX0;
    // Inverse of timeToX: positions outside the waveform area give the window's first or last
    // moment.
    const double p = span <= 0.0f ? 0.0 : juce::jlimit (0.0, 1.0, (double) ((x - layout.waveX0) / span));
    return layout.viewStart + p * layout.viewLen;
}
} // namespace

float decayScale (int reverbType) noexcept
{
    // Indexed like the captions below, so a new type needs an entry in both tables; a missing
    // scale would compile and silently be zero.
    static constexpr float scales[reverbTypeCount] { 1.0f, 1.1f, 1.75f, 1.3f, 2.3f, 3.2f };

    if (reverbType < 0)
        return scales[0];

    return scales[juce::jmin (reverbType, reverbTypeCount - 1)];
}

juce::String reverbTypeCaption (int reverbType)
{
    static const char* const captions[reverbTypeCount] { "PLATE", "ROOM", "HALL", "CHAMBER", "SPACE", "CATHEDRAL" };
    return captions[juce::jlimit (0, reverbTypeCount - 1, reverbType)];
}

// Times outside the window stick to its edges, and an empty window maps everything to waveX0.
float SwellLayout::timeToX (double seconds) const noexcept
{
    const double p = viewLen <= 1e-6 ? 0.0 : juce::jlimit (0.0, 1.0, (seconds - viewStart) / viewLen);
    return waveX0 + (float) p * (right - waveX0);
}

namespace
{
// At the marker's foot, below the plot: the reverb caption and the take's waveform stay clear of it
// at every word position, and the swell with its length caption lies left of the word.
juce::Rectangle<float> startLabelBeside (const SwellLayout& l) noexcept
{
    constexpr float width = 36.0f, height = 12.0f, gap = 4.0f;
    // The label goes right of the marker if it fits, otherwise to the left.
    const float x = l.wordX + gap + width <= l.right ? l.wordX + gap : l.wordX - gap - width;
    return { juce::jmax (x, l.left), l.bottomY + 3.0f, width, height };
}
} // namespace

// The order matters: the window must exist before timeToX is called, wordX before the swell and
// preX, and preX before decayX.
SwellLayout computeSwellLayout (const SwellInputs& in) noexcept
{
    SwellLayout l;
    l.W = juce::jmax (in.width - 32.0f, 0.0f);
    l.H = juce::jmax (in.height - 28.0f, 0.0f);
    l.bottomY = l.top + l.H - 4.0f;
    l.plotH = l.bottomY - l.topY;
    l.right = l.left + l.W;
    l.midX = l.left + l.W * 0.5f;
    l.waveX0 = l.midX + 7.0f;
    l.midY = (l.topY + l.bottomY) * 0.5f;

    l.swellOnly = (int) in.mode == 1;
    l.fade = (int) in.fadeShape;
    l.type = (int) in.reverbType;

    // The time window: anchored on the word when there is one, else the last 4 s recorded.
    const double rate = in.sampleRate;
    l.hasTake = in.takeLength > 0;
    l.recSec = rate > 0.0 ? in.recordedSamples / rate : 0.0;
    // A value of -1 stands for no onset, and also covers a missing sample rate.
    l.onsetSec = in.onsetPosition >= 0 && rate > 0.0 ? in.onsetPosition / rate : -1.0;
    l.anchored = l.hasTake && l.onsetSec >= 0.0;

    if (l.anchored)
    {
        // An onset at 2.0 s in a 5.0 s recording gives a window from 1.88 s lasting 3.12 s. The
        // 0.3 s minimum keeps a very late onset from stretching a sliver of time across the view.
        l.viewStart = juce::jmax (l.onsetSec - 0.12, 0.0);
        l.viewLen = juce::jmax (l.recSec - l.viewStart, 0.3);
    }
    else
    {
        // A 6 s recording shows 2 s to 6 s; a 2.5 s one is shown whole.
        l.viewLen = juce::jmin (l.recSec, 4.0);
        l.viewStart = juce::jmax (l.recSec - l.viewLen, 0.0);
    }

    // The word marker includes the Start offset, so it follows the knob before a new render lands.
    if (l.anchored)
    {
        l.wordX = l.timeToX (l.onsetSec + in.offsetMs / 1000.0);
        l.bodyEndX = juce::jmax (l.timeToX (l.onsetSec + in.offsetMs / 1000.0 + in.srcMs / 1000.0), l.wordX + 4.0f);
    }
    else
    {
        // No recorded time fixes the word here, so a nominal scale applies: with W at 500, 400 ms
        // moves the marker 100 pixels. Negative offsets stay at midX.
        l.wordX = lowerThenUpper (l.midX + in.offsetMs / 400.0f * l.W * 0.2f, l.midX, l.right - 30.0f);

        const float span = juce::jmax (l.right - l.midX, 1.0f);
        // 4000 ms fills the right half, and 3 % of it is the least shown so that the handle stays
        // reachable.
        const float body = juce::jlimit (span * 0.03f, span, in.srcMs / 4000.0f * span);
        l.bodyEndX = lowerThenUpper (l.wordX + body, l.wordX + 4.0f, l.right - 2.0f);
    }

    l.swellSec = juce::jmax (in.swellMs / 1000.0f, 0.05f);
    // The square root gives short swells more room: 3 s takes half of the largest width and 12 s
    // all of it.
    const float lengthProportion = std::sqrt (juce::jlimit (0.0f, 1.0f, in.swellMs / 1000.0f / 12.0f));
    l.swellWidth = juce::jlimit (l.W * 0.06f, l.W * 0.58f, lengthProportion * l.W * 0.58f);
    // One second of gap is 0.3 W, so 500 ms at W 500 moves the swell 75 pixels left of the word.
    l.swellEndX = lowerThenUpper (l.wordX - in.gapMs / 1000.0f * l.W * 0.3f, 24.0f, l.right - 4.0f);
    l.swellStartX = juce::jmax (l.swellEndX - l.swellWidth, 16.0f);

    l.levelY = l.bottomY - l.plotH * levelProportion (in.swellGainDb);
    // The drawn height stops at 12 % while levelY can fall to 6 %, so at low levels the end handle
    // sits lower than the pre-delay handle.
    l.swellHeight = juce::jmax (l.bottomY - l.levelY, l.plotH * 0.12f);

    l.preX = lowerThenUpper (l.wordX - in.preDelayMs / 200.0f * l.W * 0.14f, 40.0f, l.wordX - 2.0f);
    // At W 500, a decay of 2 s reaches 50 pixels left of preX for type 0 and 87.5 for type 2. The
    // upper bound keeps the handle at least 0.03 W away from preX.
    l.decayX = lowerThenUpper (l.preX - l.W * 0.05f * in.decaySec * decayScale (l.type), 20.0f, l.preX - l.W * 0.03f);

    // The sign picks the end colour and the size the amount: -50 is halfway to brightTone.
    const auto toneEnd = in.reverbTone < 0.0f ? swellcolours::brightTone : swellcolours::darkTone;
    l.toneColour =
        swellcolours::swellAmber.interpolatedWith (toneEnd, juce::jmin (std::abs (in.reverbTone) / 100.0f, 1.0f));

    l.typeLabelRect = { l.left + l.W * 0.5f - 70.0f, l.top - 2.0f, 140.0f, 15.0f };
    l.lengthCaptionRect = { l.swellStartX - 26.0f, l.bottomY + 2.0f, 52.0f, 13.0f };
    l.startLabelRect = startLabelBeside (l);
    return l;
}

// The order of the tests is the priority where handles overlap. preX can come within 2 pixels of
// wordX, and the word marker then wins.
SwellZone swellZoneAt (const SwellLayout& l, juce::Point<float> p) noexcept
{
    constexpr float handleRadius = 8.0f;

    if (distance (p, l.swellEndX, l.levelY) <= handleRadius)
        return SwellZone::swellEndHandle;

    if (distance (p, l.swellStartX, l.bottomY) <= handleRadius)
        return SwellZone::swellStartHandle;

    if (std::abs (p.x - l.wordX) <= 6.0f && p.y >= l.topY - 4.0f && p.y <= l.bottomY + 4.0f)
        return SwellZone::wordMarker;

    if (std::abs (p.x - l.bodyEndX) <= 6.0f && std::abs (p.y - l.midY) <= l.plotH * 0.34f)
        return SwellZone::bodyHandle;

    if (distance (p, l.preX, l.bottomY - l.swellHeight) <= handleRadius)
        return SwellZone::preDelayHandle;

    if (distance (p, l.decayX, l.bottomY) <= handleRadius)
        return SwellZone::decayHandle;

    if (l.typeLabelRect.expanded (4.0f).contains (p))
        return SwellZone::typeLabel;

    return SwellZone::noZone;
}

// The ids and their order match what swellDragValues returns for the same zone; keep the two
// switches in step.
std::vector<juce::String> parameterIdsForZone (SwellZone zone)
{
    namespace id = ParameterIds;

    switch (zone)
    {
        case SwellZone::swellEndHandle:
            return { id::swellGainDb, id::gapMs };
        case SwellZone::swellStartHandle:
            return { id::swellMs };
        case SwellZone::wordMarker:
            return { id::offsetMs };
        case SwellZone::decayHandle:
            return { id::decaySec };
        case SwellZone::preDelayHandle:
            return { id::preDelayMs, id::swellGainDb };
        case SwellZone::bodyHandle:
            return { id::srcMs };
        case SwellZone::typeLabel:
        case SwellZone::noZone:
            break;
    }

    return {};
}

// Results are not limited to the parameters' ranges: dragging the end handle right of the word
// gives a negative gap, for instance.
SwellDragValues swellDragValues (SwellZone zone, const SwellLayout& l, juce::Point<float> p, float offsetMs) noexcept
{
    namespace id = ParameterIds;
    SwellDragValues result;
    auto add = [&result] (const char* parameterId, float value) {
        // Appends at count, so the array must hold the two values that some zones add.
        result.values[(size_t) result.count++] = { parameterId, value };
    };

    switch (zone)
    {
        case SwellZone::swellEndHandle:
            add (id::swellGainDb, levelDbAt (l, p.y));
            add (id::gapMs, (l.wordX - p.x) / juce::jmax (l.W * 0.3f, 1.0f) * 1000.0f);
            break;

        case SwellZone::swellStartHandle:
        {
            // Limited like the drawn width, then squared to undo the square root. At W 500 a
            // distance of 145 gives r 0.5 and 3000 ms; the shortest drag gives about 128 ms.
            const float d = juce::jlimit (l.W * 0.06f, l.W * 0.58f, l.swellEndX - p.x);
            const float r = d / juce::jmax (l.W * 0.58f, 0.0001f);
            add (id::swellMs, r * r * 12.0f * 1000.0f);
            break;
        }

        case SwellZone::wordMarker:
            // The branch must match the one that placed the marker, since the two cases use
            // different scales.
            if (l.anchored)
                add (id::offsetMs, (float) ((windowTimeAt (l, p.x) - l.onsetSec) * 1000.0));
            else
                add (id::offsetMs, (p.x - l.midX) / juce::jmax (l.W * 0.2f, 0.0001f) * 400.0f);
            break;

        case SwellZone::decayHandle:
            add (id::decaySec, (l.preX - p.x) / juce::jmax (l.W * 0.05f * decayScale (l.type), 0.0001f));
            break;

        case SwellZone::preDelayHandle:
            add (id::preDelayMs, (l.wordX - p.x) / juce::jmax (l.W * 0.14f, 0.0001f) * 200.0f);
            add (id::swellGainDb, levelDbAt (l, p.y));
            break;

        case SwellZone::bodyHandle:
            if (l.anchored)
            {
                // The word's time comes from the offset rather than wordX, which may be pinned to
                // the window's edge. With an onset at 2.0 s, an offset of 100 ms and the pointer
                // at 3.1 s, the body is 1000 ms.
                const double wordSec = offsetMs / 1000.0 + l.onsetSec;
                add (id::srcMs, (float) juce::jmax ((windowTimeAt (l, p.x) - wordSec) * 1000.0, 0.0));
            }
            else
            {
                add (id::srcMs, juce::jmax (p.x - l.wordX, 0.0f) / juce::jmax (l.right - l.midX, 1.0f) * 4000.0f);
            }
            break;

        case SwellZone::typeLabel:
        case SwellZone::noZone:
            break;
    }

    return result;
}

float swellFade (int fadeShape, float t) noexcept
{
    switch (fadeShape)
    {
        case 1:
            return t * t;
        case 2:
            return t * t * (3.0f - 2.0f * t);
        default:
            return t;
    }
}

juce::String readoutText (SwellZone zone, float offsetMs, float srcMs)
{
    switch (zone)
    {
        case SwellZone::swellEndHandle:
            return "VOLUME / GAP";
        case SwellZone::swellStartHandle:
            return "LENGTH";
        case SwellZone::wordMarker:
            // The cast drops the fraction towards zero, so -12.7 reads as -12.
            return "START " + juce::String ((int) offsetMs) + " ms";
        case SwellZone::decayHandle:
            return "DECAY";
        case SwellZone::preDelayHandle:
            return "PRE-DELAY / LEVEL";
        case SwellZone::bodyHandle:
            return "BODY " + juce::String (srcMs / 1000.0f, 2) + " s";
        case SwellZone::typeLabel:
            return "REVERB TYPE (click = next)";
        case SwellZone::noZone:
            break;
    }

    return {};
}

juce::String swellLengthCaption (float swellSec)
{
    return (swellSec < 10.0f ? juce::String (swellSec, 1) : juce::String (swellSec)) + " s";
}

int waveformColumns (const SwellLayout& l) noexcept
{
    // About one column per pixel, within limits that bound the work.
    return juce::jlimit (32, 1024, (int) juce::jmax (l.right - l.waveX0, 1.0f));
}

void computeColumnPeaks (std::vector<float>& columnPeaks, const juce::AudioBuffer<float>& take, int takeLength,
                         double viewLen, double sampleRate, int columns)
{
    // Sized and zeroed before the early return, so callers get the requested number of columns
    // even without a take.
    columnPeaks.assign ((size_t) juce::jmax (columns, 0), 0.0f);
    takeLength = juce::jmin (takeLength, take.getNumSamples());

    if (takeLength <= 0 || columns <= 0)
        return;

    const int64_t visible = viewLen > 0.0 ? (int64_t) std::llround (viewLen * sampleRate) : 0;
    // The window is the take's tail: 48000 samples at 48 kHz with 0.5 s visible start at 24000.
    // With nothing visible, the last sample alone is used.
    const int64_t first = juce::jlimit ((int64_t) 0, (int64_t) takeLength - 1, (int64_t) takeLength - visible);
    const int64_t count = juce::jmax ((int64_t) takeLength - first, (int64_t) 1);
    float largest = 1e-6f;

    for (int i = 0; i < columns; ++i)
    {
        // Multiplying before dividing makes one column's end the next one's start, so no sample is
        // skipped or counted twice. With fewer samples than columns, some ranges are empty and
        // stay at zero.
        const int64_t from = first + (int64_t) i * count / columns;
        const int64_t to = juce::jmin (first + (int64_t) (i + 1) * count / columns, (int64_t) takeLength);
        float peak = 0.0f;

        for (int64_t s = from; s < to; ++s)
            peak = juce::jmax (peak, meanAbsoluteLevel (take, (int) s));

        columnPeaks[(size_t) i] = peak;
        largest = juce::jmax (largest, peak);
    }

    // Scales the loudest column to 1. The starting value of 1e-6 keeps silence at zero instead of
    // dividing by it.
    for (auto& peak : columnPeaks)
        peak /= largest;
}
