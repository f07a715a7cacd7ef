// The swell display's geometry: layout fields, zones under the pointer and waveform columns,
// computed from plain inputs without a processor or a display.
#include "views/SwellLayout.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr double rate = 48000.0;

// Leaves every other input at its default, which means no take and an unanchored layout, so a test
// shows the effect of just the inputs it sets.
SwellInputs viewSize (float width = 624.0f, float height = 182.0f)
{
    SwellInputs in;
    in.width = width;
    in.height = height;
    return in;
}

// The default 624 x 182 display: W 592, plotH 144, bottomY 164, midX 312, waveX0 319, right 608.
TEST (SwellLayout, FrameOfTheDefaultSize)
{
    // W is the width less 16 px on each side, 624 - 32 = 592, and the half from midX to the right
    // edge is 296 px. Most pixel values in the tests below are fractions of these two.
    const auto l = computeSwellLayout (viewSize());
    EXPECT_FLOAT_EQ (l.W, 592.0f);
    EXPECT_FLOAT_EQ (l.H, 154.0f);
    EXPECT_FLOAT_EQ (l.bottomY, 164.0f);
    EXPECT_FLOAT_EQ (l.topY, 20.0f);
    EXPECT_FLOAT_EQ (l.plotH, 144.0f);
    EXPECT_FLOAT_EQ (l.right, 608.0f);
    EXPECT_FLOAT_EQ (l.midX, 312.0f);
    EXPECT_FLOAT_EQ (l.waveX0, 319.0f);
    EXPECT_FLOAT_EQ (l.midY, 92.0f);
    EXPECT_EQ (l.typeLabelRect, juce::Rectangle<float> (242.0f, 12.0f, 140.0f, 15.0f));
    EXPECT_FALSE (l.hasTake);
    EXPECT_FALSE (l.anchored);

    // Defaults: no offset, 1.2 s body, 1.5 s swell, no gap, 0 dB, no pre-delay, 2 s Plate decay.
    EXPECT_FLOAT_EQ (l.wordX, 312.0f);
    // 4 s of body would fill the 296 px half, so 1.2 s takes 1.2 / 4 x 296 = 88.8 px.
    EXPECT_NEAR (l.bodyEndX, 312.0f + 88.8f, 1e-3);
    // The width grows with the square root of the length: sqrt (1.5 / 12) of 0.58 W, where 0.58 x
    // 592 = 343.36. Short swells therefore stay wide enough to see and grab.
    EXPECT_NEAR (l.swellWidth, std::sqrt (0.125f) * 343.36f, 1e-3);
    EXPECT_FLOAT_EQ (l.swellEndX, 312.0f);
    EXPECT_NEAR (l.swellStartX, 312.0f - std::sqrt (0.125f) * 343.36f, 1e-3);
    // 0 dB sits at 0.6 of the plot height, 0.6 x 144 = 86.4 px above the bottom, which leaves room
    // for gains above 0 dB.
    EXPECT_NEAR (l.levelY, 164.0f - 86.4f, 1e-3);
    EXPECT_NEAR (l.swellHeight, 86.4f, 1e-3);
    EXPECT_FLOAT_EQ (l.preX, 310.0f); // at most wordX - 2
    // One second of decay is 0.05 W = 29.6 px, times the type's scale, which is 1 for Plate: 2 s
    // give 59.2 px.
    EXPECT_NEAR (l.decayX, 310.0f - 59.2f, 1e-3);
    EXPECT_FLOAT_EQ (l.swellSec, 1.5f);
}

struct LayoutCase
{
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; a lambda with a
    // capture would not convert to it.
    void (*setUp) (SwellInputs&);
    // A pointer to member lets one table check a different layout field in each row. It fits float
    // fields only.
    float SwellLayout::*field;
    float expected;
};

// Each row changes the defaults in one respect. 400 ms of start is 0.2 W = 118.4 px, so the word
// lands at 430.4. A 50 ms body would be 3.7 px and is raised to 0.03 x 296 = 8.88. A gap of 200 ms
// is 0.06 W = 35.52 px, and a negative gap moves the curve's end right of the word. The 12 s swell
// keeps its full width of 343.36 even though its start is held at 16.
TEST (SwellLayout, FieldsFollowTheParametersWithinTheirBounds)
{
    const LayoutCase cases[] {
        { "start +400 ms", [] (SwellInputs& in) { in.offsetMs = 400.0f; }, &SwellLayout::wordX, 430.4f },
        { "start -400 ms stays at the middle", [] (SwellInputs& in) { in.offsetMs = -400.0f; }, &SwellLayout::wordX,
          312.0f },
        { "body 4 s fills the right half", [] (SwellInputs& in) { in.srcMs = 4000.0f; }, &SwellLayout::bodyEndX,
          606.0f },
        { "body 50 ms shows 3 % of the half", [] (SwellInputs& in) { in.srcMs = 50.0f; }, &SwellLayout::bodyEndX,
          320.88f },
        { "gap 200 ms", [] (SwellInputs& in) { in.gapMs = 200.0f; }, &SwellLayout::swellEndX, 276.48f },
        { "gap -500 ms", [] (SwellInputs& in) { in.gapMs = -500.0f; }, &SwellLayout::swellEndX, 400.8f },
        { "12 s swell reaches the left edge", [] (SwellInputs& in) { in.swellMs = 12000.0f; },
          &SwellLayout::swellStartX, 16.0f },
        { "12 s swell fills 0.58 W", [] (SwellInputs& in) { in.swellMs = 12000.0f; }, &SwellLayout::swellWidth,
          343.36f },
        { "0 s swell still 0.06 W", [] (SwellInputs& in) { in.swellMs = 0.0f; }, &SwellLayout::swellWidth, 35.52f },
        { "0 s swell length", [] (SwellInputs& in) { in.swellMs = 0.0f; }, &SwellLayout::swellSec, 0.05f },
        { "+12 dB tops out at the plot", [] (SwellInputs& in) { in.swellGainDb = 12.0f; }, &SwellLayout::levelY,
          20.0f },
        { "-24 dB stops at 6 %", [] (SwellInputs& in) { in.swellGainDb = -24.0f; }, &SwellLayout::levelY, 155.36f },
        { "-24 dB tail is 12 % high", [] (SwellInputs& in) { in.swellGainDb = -24.0f; }, &SwellLayout::swellHeight,
          17.28f },
        { "pre-delay 200 ms", [] (SwellInputs& in) { in.preDelayMs = 200.0f; }, &SwellLayout::preX, 229.12f },
        { "long Cathedral decay stops at 20",
          [] (SwellInputs& in)
          {
              in.decaySec = 10.0f;
              // 10 s x 29.6 px x 3.2 would be 947 px, far beyond the left edge, so the bound of 20
              // decides.
              in.reverbType = 5.0f;
          },
          &SwellLayout::decayX, 20.0f },
        { "Hall decay",
          [] (SwellInputs& in)
          {
              in.decaySec = 1.0f;
              in.reverbType = 2.0f;
          },
          &SwellLayout::decayX, 310.0f - 29.6f * 1.75f },
        { "short decay keeps 0.03 W from the pre-delay", [] (SwellInputs& in) { in.decaySec = 0.1f; },
          &SwellLayout::decayX, 310.0f - 17.76f },
    };

    for (const auto& c : cases)
    {
        // Fresh inputs for each row, so that no setting carries over to the next.
        auto in = viewSize();
        c.setUp (in);
        // The call binds tighter than the member-pointer operator, so the field is read from the
        // returned layout without extra parentheses.
        EXPECT_NEAR (computeSwellLayout (in).*c.field, c.expected, 1e-3) << c.what;
    }
}

// At 60 x 182 the bounds cross: W 28, midX 30, right 44. The upper bound wins only for a
// value that passed the lower one.
TEST (SwellLayout, CrossingBoundsTestTheLowerFirst)
{
    // With so little width a lower bound can exceed its upper bound. std::clamp is undefined for
    // such a pair, so the order in which the two are tested has to be fixed, and these values pin
    // it down.
    auto in = viewSize (60.0f);
    auto l = computeSwellLayout (in);
    EXPECT_FLOAT_EQ (l.wordX, 14.0f); // 30 is not below midX, so right - 30 applies
    EXPECT_FLOAT_EQ (l.preX, 40.0f);  // 14 is below 40: the lower bound wins over wordX - 2
    EXPECT_FLOAT_EQ (l.swellEndX, 24.0f);

    // The offset is worth 0.2 x 28 = 5.6 px, so 30 - 5.6 = 24.4 fails the lower test and midX is
    // returned without looking at the upper bound of 14.
    in.offsetMs = -400.0f; // 24.4 is below midX
    l = computeSwellLayout (in);
    EXPECT_FLOAT_EQ (l.wordX, 30.0f);

    // Here 20 - 32 would be negative; W and H stop at 0, and no position may turn into an infinity
    // or NaN from a size of 0.
    auto tiny = computeSwellLayout (viewSize (20.0f, 10.0f));
    EXPECT_FLOAT_EQ (tiny.W, 0.0f);
    EXPECT_FLOAT_EQ (tiny.H, 0.0f);
    for (float value : { tiny.wordX, tiny.bodyEndX, tiny.swellStartX, tiny.levelY, tiny.preX, tiny.decayX })
        EXPECT_TRUE (std::isfinite (value));
}

TEST (SwellLayout, TimeWindowAnchorsOnTheWord)
{
    auto in = viewSize();
    in.sampleRate = rate;
    // A take length marks a finished take; the recording test further down sets recordedSamples
    // alone.
    in.takeLength = in.recordedSamples = 96000; // 2 s
    in.onsetPosition = 38400;                   // 0.8 s

    auto l = computeSwellLayout (in);
    ASSERT_TRUE (l.anchored);
    // The window opens 0.12 s before the word, 0.8 - 0.12 = 0.68, and runs to the take's end, 2 -
    // 0.68 = 1.32 s. It is spread over the 289 px from waveX0 to the right edge.
    EXPECT_DOUBLE_EQ (l.viewStart, 0.68);
    EXPECT_NEAR (l.viewLen, 1.32, 1e-12);
    EXPECT_NEAR (l.wordX, 319.0f + 0.12f / 1.32f * 289.0f, 1e-3);
    EXPECT_NEAR (l.bodyEndX, 608.0f, 1e-3); // 0.8 + 1.2 s is the take's end

    in.offsetMs = 100.0f;
    in.srcMs = 50.0f;
    l = computeSwellLayout (in);
    // The offset moves the marker but not the window, so the word is 0.12 + 0.1 = 0.22 s into it,
    // and 50 ms of body end at 0.27 s.
    EXPECT_NEAR (l.wordX, 319.0f + 0.22f / 1.32f * 289.0f, 1e-3);
    EXPECT_NEAR (l.bodyEndX, 319.0f + 0.27f / 1.32f * 289.0f, 1e-3);

    // A word in the first 0.12 s of a short take: the window starts at 0 and is at least 0.3 s.
    in.offsetMs = 0.0f;
    in.takeLength = in.recordedSamples = 9600; // 0.2 s
    in.onsetPosition = 2400;                   // 0.05 s
    l = computeSwellLayout (in);
    EXPECT_DOUBLE_EQ (l.viewStart, 0.0);
    EXPECT_DOUBLE_EQ (l.viewLen, 0.3);
    EXPECT_NEAR (l.wordX, 319.0f + 0.05f / 0.3f * 289.0f, 1e-3);
    EXPECT_NEAR (l.bodyEndX, 319.0f + 0.1f / 0.3f * 289.0f, 1e-3); // 50 ms of body

    in.offsetMs = -400.0f; // before the window: the marker sits at its left edge, the body 4 px on
    l = computeSwellLayout (in);
    EXPECT_FLOAT_EQ (l.wordX, 319.0f);
    EXPECT_FLOAT_EQ (l.bodyEndX, 323.0f);

    // The offset is still -400 ms, so the unanchored marker is held at midX, 312, as in the table
    // above.
    in.sampleRate = 0.0; // an unprepared engine shows the unanchored layout
    l = computeSwellLayout (in);
    EXPECT_FALSE (l.anchored);
    EXPECT_FLOAT_EQ (l.wordX, 312.0f);
}

TEST (SwellLayout, RecordingFollowsTheLastFourSeconds)
{
    auto in = viewSize();
    in.sampleRate = rate;
    // With no take length set, these samples count as a recording in progress. Of the 5 s only the
    // last 4 are in view, so the window starts at 1 s.
    in.recordedSamples = 5 * 48000;
    auto l = computeSwellLayout (in);
    EXPECT_FALSE (l.hasTake);
    EXPECT_DOUBLE_EQ (l.viewLen, 4.0);
    EXPECT_DOUBLE_EQ (l.viewStart, 1.0);

    // Under 4 s the window is just as long as the recording and starts at 0.
    in.recordedSamples = 48000;
    l = computeSwellLayout (in);
    EXPECT_DOUBLE_EQ (l.viewLen, 1.0);
    EXPECT_DOUBLE_EQ (l.viewStart, 0.0);
}

TEST (SwellLayout, TypeScalesCaptionsAndTone)
{
    const float scales[] { 1.0f, 1.1f, 1.75f, 1.3f, 2.3f, 3.2f };
    const char* captions[] { "PLATE", "ROOM", "HALL", "CHAMBER", "SPACE", "CATHEDRAL" };
    for (int type = 0; type < 6; ++type)
    {
        EXPECT_FLOAT_EQ (decayScale (type), scales[type]);
        EXPECT_EQ (reverbTypeCaption (type), captions[type]);
    }
    // Types outside 0 to 5 fall back to the nearest end of the table instead of reading beyond it.
    EXPECT_FLOAT_EQ (decayScale (-1), 1.0f);
    EXPECT_FLOAT_EQ (decayScale (9), 3.2f);
    EXPECT_EQ (reverbTypeCaption (9), "CATHEDRAL");

    auto in = viewSize();
    EXPECT_EQ (computeSwellLayout (in).toneColour, juce::Colour (0xffbf7a30));
    // Negative tone blends towards the lighter colour, -50 being halfway; at +100 the darker one
    // is reached in full.
    in.reverbTone = -50.0f;
    EXPECT_EQ (computeSwellLayout (in).toneColour,
               juce::Colour (0xffbf7a30).interpolatedWith (juce::Colour (0xffd99a4e), 0.5f));
    in.reverbTone = 100.0f;
    EXPECT_EQ (computeSwellLayout (in).toneColour, juce::Colour (0xff6e441a));

    // Both lengths under 10 s are given one decimal, so 0.05 rounds up to 0.1, while 12 and 10.25
    // appear without rounding.
    EXPECT_EQ (swellLengthCaption (0.05f), "0.1 s");
    EXPECT_EQ (swellLengthCaption (1.5f), "1.5 s");
    EXPECT_EQ (swellLengthCaption (12.0f), "12 s");
    EXPECT_EQ (swellLengthCaption (10.25f), "10.25 s");
    // The start is cut towards zero, -123.7 giving -123. The second argument is the start offset
    // and the third the body length, both in ms, although the body is shown in seconds.
    EXPECT_EQ (readoutText (SwellZone::wordMarker, -123.7f, 0.0f), "START -123 ms");
    EXPECT_EQ (readoutText (SwellZone::bodyHandle, 0.0f, 1250.0f), "BODY 1.25 s");
    EXPECT_FLOAT_EQ (swellFade (2, 0.5f), 0.5f);
    // Shape 1 squares its input, 0.5 x 0.5 = 0.25. The unknown shape 7 in the next check hands its
    // input back unchanged.
    EXPECT_FLOAT_EQ (swellFade (1, 0.5f), 0.25f);
    EXPECT_FLOAT_EQ (swellFade (7, 0.3f), 0.3f);
}

TEST (SwellLayout, ZonesUnderThePointer)
{
    auto in = viewSize();
    in.preDelayMs = 100.0f; // moves the square handle away from the curve's end: preX 270.56
    const auto l = computeSwellLayout (in);

    // The first point lies on the curve's end and on the word marker's line at once, so the
    // curve's end has to win; lower on the same line the marker answers. The body handle reaches
    // 0.34 x 144 = 48.96 px from midY, so y 130 (38 px away) hits and y 150 (58 px) misses.
    const struct
    {
        juce::Point<float> point;
        SwellZone zone;
    } cases[] {
        { { 312.0f, 77.6f }, SwellZone::swellEndHandle },
        { { 317.0f, 83.0f }, SwellZone::swellEndHandle }, // within 8 px
        { { l.swellStartX + 5.0f, 160.0f }, SwellZone::swellStartHandle },
        { { 315.0f, 120.0f }, SwellZone::wordMarker },
        { { 312.0f, 167.0f }, SwellZone::wordMarker },
        { { 400.8f, 92.0f }, SwellZone::bodyHandle },
        { { 405.0f, 130.0f }, SwellZone::bodyHandle }, // 38 px from midY, within 0.34 plotH
        { { 270.56f, 77.6f }, SwellZone::preDelayHandle },
        { { 250.8f, 164.0f }, SwellZone::noZone }, // the decay handle moved with the pre-delay
        { { l.decayX + 3.0f, 166.0f }, SwellZone::decayHandle },
        { { 260.0f, 19.0f }, SwellZone::typeLabel },
        { { 239.0f, 9.0f }, SwellZone::typeLabel }, // grown by 4
        { { 100.0f, 50.0f }, SwellZone::noZone },
        { { 450.0f, 130.0f }, SwellZone::noZone },
        { { 405.0f, 150.0f }, SwellZone::noZone }, // below the body handle's reach
        { { 290.0f, 77.6f }, SwellZone::noZone },  // between the square and the curve's end
        { { 312.0f, 180.0f }, SwellZone::noZone },
    };

    for (const auto& c : cases)
        EXPECT_EQ (swellZoneAt (l, c.point), c.zone) << c.point.toString();
}

TEST (SwellLayout, ColumnPeaksCoverTheWindowAtTheTakesEnd)
{
    juce::AudioBuffer<float> take (2, 1000);
    take.clear();
    take.setSample (0, 999, 0.5f); // channel mean 0.25
    take.setSample (1, 999, 0.0f);
    take.setSample (0, 600, -0.2f);
    take.setSample (1, 600, -0.1f); // mean 0.15
    take.setSample (0, 100, 1.0f);  // outside the window

    std::vector<float> peaks;
    // Peaks are magnitudes of the channel mean, scaled so that the loudest column in the window is
    // 1: 0.25 becomes 1.0 and 0.15 becomes 0.15 / 0.25 = 0.6. If sample 100, with a mean of 0.5,
    // were counted, both would be halved.
    computeColumnPeaks (peaks, take, 1000, 0.5, 1000.0, 10); // the last 500 samples, 50 per column
    ASSERT_EQ (peaks.size(), 10u);
    EXPECT_FLOAT_EQ (peaks[9], 1.0f);
    EXPECT_NEAR (peaks[2], 0.6f, 1e-6); // sample 600 sits in column (600 - 500) / 50
    for (int i : { 0, 1, 3, 4, 5, 6, 7, 8 })
        EXPECT_EQ (peaks[(size_t) i], 0.0f);

    // An unchanged data pointer shows that a second call with the same column count reuses the
    // vector's memory.
    const auto* storage = peaks.data();
    computeColumnPeaks (peaks, take, 0, 0.5, 1000.0, 10); // no samples: zeros, same storage
    EXPECT_EQ (peaks.data(), storage);
    EXPECT_EQ (peaks, std::vector<float> (10, 0.0f));

    EXPECT_EQ (waveformColumns (computeSwellLayout (viewSize())), 289);
    // At 40 px wide, waveX0 (27) is already past the right edge (24), so the minimum of 32 columns
    // applies. At 4000 px the 1977 px of room are cut to 1024.
    EXPECT_EQ (waveformColumns (computeSwellLayout (viewSize (40.0f))), 32);
    EXPECT_EQ (waveformColumns (computeSwellLayout (viewSize (4000.0f))), 1024);
}
} // namespace

// "START" names the word marker: beside it, and clear of the reverb caption, the take's waveform and
// the swell's length caption, wherever the word sits and at every size.
TEST (SwellLayout, StartLabelKeepsClearOfTheCaptionsAndTheWaveform)
{
    for (const auto size : { juce::Point<float> (468.0f, 136.0f), juce::Point<float> (624.0f, 182.0f),
                             juce::Point<float> (1248.0f, 364.0f) })
        for (const float offsetMs : { -400.0f, -100.0f, 0.0f, 150.0f, 400.0f })
            for (const bool anchored : { false, true })
            {
                SCOPED_TRACE (juce::String (size.x) + " wide, Start " + juce::String (offsetMs) + " ms"
                              + (anchored ? ", word found" : ""));
                auto in = viewSize (size.x, size.y);
                in.offsetMs = offsetMs;
                if (anchored)
                {
                    // With the word at 0.6 s the window opens at 0.48 s, so the offset of -400 ms
                    // puts the word before it, at 0.2 s, and the marker at the window's edge is
                    // covered too.
                    in.sampleRate = rate;
                    in.takeLength = in.recordedSamples = (int) (3.0 * rate);
                    in.onsetPosition = (int) (0.6 * rate);
                }
                const auto l = computeSwellLayout (in);
                const auto label = l.startLabelRect;

                EXPECT_FALSE (label.intersects (l.typeLabelRect));
                // Below the waveform's lowest reach, so the label cannot touch it at whatever
                // level the take is drawn.
                EXPECT_GE (label.getY(), l.midY + l.plotH * SwellLayout::waveformReach);
                EXPECT_LE (label.getBottom(), size.y);
                EXPECT_GE (label.getX(), l.left);
                EXPECT_LE (label.getRight(), l.right);
                // The label may sit on either side of the marker, so the nearer of its two edges
                // has to be within 4 px.
                EXPECT_LE (std::min (std::abs (label.getX() - l.wordX), std::abs (label.getRight() - l.wordX)), 4.0f);
                EXPECT_FALSE (label.intersects (l.lengthCaptionRect));
            }
}
