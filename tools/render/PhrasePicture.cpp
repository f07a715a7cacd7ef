/*
 * Draws a stem and its swells as rows of peak envelopes with time ticks, phrase numbers and onset
 * lines. phrasePictureLayout turns the duration into a row count and image height, and
 * drawPhrasePicture walks those rows. A Row ties a rectangle to a span of seconds, and the helpers
 * place their drawing through it. Stem and swells share one time axis and one vertical scale, so
 * they can be compared directly.
 */
#include "PhrasePicture.h"

#include "views/Palette.h"

#include <cmath>

namespace vesperine::render
{
namespace
{
    // The plug-in's palette, so the picture reads like its display.
    using namespace ostrel::palette;
    const juce::Colour gridColour (0xff46464a);
    const juce::Colour onsetRed (0xffe0574c);

    constexpr double longestRowSeconds = 30.0;
    constexpr int headerHeight = 56;
    constexpr int rowHeight = 120;
    constexpr int rowGap = 14;
    constexpr int footerHeight = 16;
    constexpr float marginLeft = 58.0f;
    constexpr float marginRight = 16.0f;

    // `seconds` is a divisor in xFor and must stay above zero; phrasePictureLayout guarantees that
    // for the rows drawn here.
    struct Row
    {
        juce::Rectangle<float> area;
        double firstSecond = 0.0;
        double seconds = 1.0;

        // Linear from the row's left edge. With an area starting at 58 and 1726 wide, second 15 of
        // a row covering 0 to 30 lands at 58 + 863 = 921.
        float xFor (double second) const
        {
            return area.getX() + (float) ((second - firstSecond) / seconds) * area.getWidth();
        }
    };

    // Peak envelope of all channels, one column per pixel; only the part of the row the audio covers.
    void drawEnvelope (juce::Graphics& g, const juce::AudioBuffer<float>& audio, double sampleRate, const Row& row,
                       float scale, juce::Colour colour)
    {
        const int width = (int) row.area.getWidth();
        const int length = audio.getNumSamples();
        g.setColour (colour);
        for (int x = 0; x < width; ++x)
        {
            // A column's end is computed by the same formula as the next column's start, so no
            // sample falls between two columns. A 30 s row at 48000 Hz and 1726 pixels has about
            // 834 samples per column.
            const auto from = (int64_t) ((row.firstSecond + row.seconds * x / width) * sampleRate);
            const auto to = (int64_t) ((row.firstSecond + row.seconds * (x + 1) / width) * sampleRate);
            // Later columns start further right still, so nothing remains to draw. It also keeps
            // `from` inside the buffer for the reads below.
            if (from >= length)
                break;
            float peak = 0.0f;
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                // The last column may reach past the audio, so its end is clamped to the length.
                const auto range =
                    audio.findMinMax (channel, (int) from, (int) (juce::jmin ((int64_t) length, to) - from));
                peak = juce::jmax (peak, std::abs (range.getStart()), std::abs (range.getEnd()));
            }
            if (peak <= 0.0f)
                continue;
            // Quiet but non-zero audio still gets a line one pixel high. The upper bound keeps a
            // swell louder than the stem inside its row, because the scale is taken from the
            // stem's peak.
            const float half = juce::jmin (row.area.getHeight() * 0.5f, juce::jmax (0.5f, peak * scale));
            g.fillRect (row.area.getX() + (float) x, row.area.getCentreY() - half, 1.0f, 2.0f * half);
        }
    }

    void drawTimeTicks (juce::Graphics& g, const Row& row)
    {
        g.setFont (juce::Font (12.0f));
        // Keeps the labels from crowding: a 30 s row gets a tick every 5 s, a 10 s row every
        // second, a 3 s row every half second.
        const double step = row.seconds > 20.0 ? 5.0 : (row.seconds > 6.0 ? 1.0 : 0.5);
        // Starts at the first multiple of the step at or after the row's start. The small
        // tolerance keeps a tick that falls on the row's end from being lost to rounding.
        for (double tick = std::ceil (row.firstSecond / step) * step; tick <= row.firstSecond + row.seconds + 1e-9;
             tick += step)
        {
            const float x = row.xFor (tick);
            g.setColour (gridColour);
            g.drawVerticalLine ((int) x, row.area.getY(), row.area.getBottom());
            g.setColour (mutedColour);
            g.drawText (juce::String (tick, step < 1.0 ? 1 : 0) + " s",
                        juce::Rectangle<float> (x + 3.0f, row.area.getBottom() - 15.0f, 60.0f, 14.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    void drawMarkers (juce::Graphics& g, const Row& row, double sampleRate, const std::vector<PhraseSwell>& phrases)
    {
        const double rowEnd = row.firstSecond + row.seconds;
        g.setFont (juce::Font (13.0f, juce::Font::bold));
        for (size_t i = 0; i < phrases.size(); ++i)
        {
            const auto& phrase = phrases[i];
            if (phrase.swellLength > 0)
            {
                // The band is clipped to the row, so a swell across a row break is drawn in parts:
                // one from 28 s to 32 s fills 28 to 30 on the first row and 30 to 32 on the
                // second.
                const double from = juce::jmax (row.firstSecond, phrase.swellStart / sampleRate);
                const double to = juce::jmin (rowEnd, (phrase.swellStart + phrase.swellLength) / sampleRate);
                if (to > from)
                {
                    g.setColour (reverbOrange.withAlpha (0.13f));
                    g.fillRect (juce::Rectangle<float>::leftTopRightBottom (row.xFor (from), row.area.getY(),
                                                                            row.xFor (to), row.area.getBottom()));
                }
            }

            const double onset = phrase.onset / sampleRate;
            // A negative onset means none was found; the swell band above does not depend on it.
            // Both ends of the row count as inside, so an onset at exactly 30 s appears at the end
            // of one row and the start of the next.
            if (phrase.onset < 0 || onset < row.firstSecond || onset > rowEnd)
                continue;
            const float x = row.xFor (onset);
            g.setColour (onsetRed);
            g.drawLine (x, row.area.getY(), x, row.area.getBottom(), 1.5f);
            g.drawText (juce::String ((int) i + 1),
                        juce::Rectangle<float> (x + 3.0f, row.area.getY() + 2.0f, 40.0f, 15.0f),
                        juce::Justification::centredLeft, false);
        }
    }
} // namespace

PhrasePictureLayout phrasePictureLayout (double stemSeconds)
{
    PhrasePictureLayout layout;
    // An empty stem still gets a tiny positive duration, since Row divides by it.
    const double seconds = juce::jmax (0.001, stemSeconds);
    // The tolerance stops rounding noise from adding an empty row: 60 s gives 2 rows, 61 s gives
    // 3.
    layout.rows = juce::jmax (1, (int) std::ceil (seconds / longestRowSeconds - 1e-9));
    // A stem that fits one row is stretched over the full width; otherwise rows have equal spans
    // and the last may be partly empty.
    layout.rowSeconds = layout.rows == 1 ? seconds : longestRowSeconds;
    // Two rows give 56 + 2 * 134 + 16 = 340 pixels.
    layout.height = headerHeight + layout.rows * (rowHeight + rowGap) + footerHeight;
    return layout;
}

juce::Image drawPhrasePicture (const juce::AudioBuffer<float>& stem, const juce::AudioBuffer<float>& swells,
                               double sampleRate, const std::vector<PhraseSwell>& phrases, const juce::String& title)
{
    // The sample rate must be above zero.
    const double stemSeconds = stem.getNumSamples() / sampleRate;
    const auto layout = phrasePictureLayout (stemSeconds);
    juce::Image image (juce::Image::RGB, layout.width, layout.height, true);
    juce::Graphics g (image);
    g.fillAll (windowBackground);

    g.setColour (textColour);
    g.setFont (juce::Font (16.0f, juce::Font::bold));
    g.drawText (title, 16, 8, layout.width - 32, 22, juce::Justification::centredLeft, true);
    g.setFont (juce::Font (13.0f));
    g.setColour (mutedColour);
    g.drawText (juce::String ((int) phrases.size()) + " phrases in " + juce::String (stemSeconds, 1)
                    + " s  ·  blue: the stem  ·  orange: the swells  ·  red: phrase onsets",
                16, 30, layout.width - 32, 18, juce::Justification::centredLeft, true);

    // The floor keeps the scale below finite for a silent stem.
    float peak = 1e-6f;
    for (int channel = 0; channel < stem.getNumChannels(); ++channel)
        peak = juce::jmax (peak, stem.getMagnitude (channel, 0, stem.getNumSamples()));

    for (int r = 0; r < layout.rows; ++r)
    {
        Row row;
        row.area = { marginLeft, (float) (headerHeight + r * (rowHeight + rowGap)),
                     (float) layout.width - marginLeft - marginRight, (float) rowHeight };
        row.firstSecond = r * layout.rowSeconds;
        row.seconds = layout.rowSeconds;

        g.setColour (fieldBackground);
        g.fillRect (row.area);
        g.setColour (mutedColour);
        g.setFont (juce::Font (12.0f));
        // Minutes and two-digit seconds: a row starting at 90 s is labelled 1:30.
        g.drawText (juce::String ((int) row.firstSecond / 60) + ":"
                        + juce::String ((int) row.firstSecond % 60).paddedLeft ('0', 2),
                    juce::Rectangle<float> (4.0f, row.area.getY(), marginLeft - 8.0f, 16.0f),
                    juce::Justification::centredRight, false);

        drawTimeTicks (g, row);
        // The stem's highest peak reaches 0.47 of the row height each way, 56.4 of 120 pixels,
        // which leaves a thin margin.
        const float scale = row.area.getHeight() * 0.47f / peak;
        // Markers go first so that the envelopes lie over the swell bands and onset lines; the
        // swells are drawn last, over the stem.
        drawMarkers (g, row, sampleRate, phrases);
        drawEnvelope (g, stem, sampleRate, row, scale, accent.withAlpha (0.85f));
        drawEnvelope (g, swells, sampleRate, row, scale, reverbOrange.withAlpha (0.8f));
    }

    return image;
}
} // namespace vesperine::render
