/*
 * Draws one captured take and its swell as a picture of fixed size, and saves images as PNG files.
 * Positions arrive as sample numbers, become seconds through the sample rate, and reach pixels
 * through a single PlotFrame that the waveforms, markers, bar grid and time axis share, which
 * keeps them lined up. Later drawing covers earlier drawing, so the order runs from background to
 * grid, waveforms and labels. The PNG writer works on its own and serves any image.
 */
#include "SwellPicture.h"

#include "views/Palette.h"

#include <cmath>

namespace vesperine::render
{
namespace
{
    // The plug-in's palette, so the picture reads like its display.
    using namespace ostrel::palette;
    const juce::Colour gridColour (0xff46464a);
    const juce::Colour onsetRed (0xffe0574c); // the record red, lightened to read as a thin line

    constexpr int imageWidth = 1600;
    constexpr int imageHeight = 560;
    // A view that would need more bar lines than this gets no bar grid at all.
    constexpr int maximumGridLines = 200;

    // Maps timeline seconds to x and amplitude to y inside the plot.
    struct PlotFrame
    {
        // xFor() and secondAt() undo each other. lastSecond must be greater than firstSecond and
        // the area must have a width, since both are used as divisors. With an area from x 40,
        // 1530 wide, and seconds 0 to 1, second 0.5 lands on x 805.
        juce::Rectangle<float> area;
        double firstSecond = 0.0;
        double lastSecond = 1.0;
        float amplitudeScale = 1.0f;

        float xFor (double second) const
        {
            return area.getX() + (float) ((second - firstSecond) / (lastSecond - firstSecond)) * area.getWidth();
        }
        double secondAt (float x) const
        {
            return firstSecond + (double) ((x - area.getX()) / area.getWidth()) * (lastSecond - firstSecond);
        }
        // Pixel rows count downwards, so a positive amplitude is subtracted from the centre.
        // amplitudeScale is in pixels per unit of amplitude.
        float yFor (float amplitude) const { return area.getCentreY() - amplitude * amplitudeScale; }
    };

    // Takes the gain into account so that a quiet buffer with a high gain is measured as it will
    // be drawn. A buffer without channels gives 0.
    float peakOf (const juce::AudioBuffer<float>& buffer, float gain)
    {
        float peak = 0.0f;
        for (int channel = 0; channel < buffer.getNumChannels(); ++channel)
            peak = juce::jmax (peak, buffer.getMagnitude (channel, 0, buffer.getNumSamples()) * std::abs (gain));
        return peak;
    }

    // One vertical min-to-max stroke per pixel column, over all channels.
    void drawWaveform (juce::Graphics& g, const PlotFrame& frame, const juce::AudioBuffer<float>& audio, float gain,
                       int64_t firstTimelineSample, double sampleRate, juce::Colour colour)
    {
        g.setColour (colour);
        const int length = audio.getNumSamples();
        for (int x = (int) frame.area.getX(); x < (int) frame.area.getRight(); ++x)
        {
            // Floor and ceil widen each column to whole samples, so no sample falls between two
            // columns. At 44100 Hz with 10 s over 1530 pixels a column spans about 288.2 samples:
            // the first covers 0 to 288, the second 288 to 576. Subtracting the buffer's timeline
            // start turns the result into buffer indexes, which can be negative.
            const auto from = (int64_t) std::floor (frame.secondAt ((float) x) * sampleRate) - firstTimelineSample;
            const auto to = (int64_t) std::ceil (frame.secondAt ((float) x + 1.0f) * sampleRate) - firstTimelineSample;
            // These columns lie wholly before or after the buffer. Skipping them also guarantees
            // that the clamped range below starts inside a buffer that holds samples.
            if (to <= 0 || from >= length)
                continue;

            // Starting at zero makes each stroke touch the centre line: samples between 0.2 and
            // 0.5 are drawn from 0 to 0.5, so the waveform looks filled.
            float lowest = 0.0f, highest = 0.0f;
            for (int channel = 0; channel < audio.getNumChannels(); ++channel)
            {
                // The second argument is the first sample, clamped to 0, and the third is a count,
                // clamped to the buffer end. From -3 to 2 becomes start 0, count 2. The from + 1
                // asks for at least one sample when the view is zoomed in very far.
                const auto range = audio.findMinMax (
                    channel, (int) juce::jmax ((int64_t) 0, from),
                    (int) (juce::jmin ((int64_t) length, juce::jmax (to, from + 1)) - juce::jmax ((int64_t) 0, from)));
                lowest = juce::jmin (lowest, range.getStart() * gain);
                highest = juce::jmax (highest, range.getEnd() * gain);
            }
            const float top = frame.yFor (juce::jmax (lowest, highest));
            const float bottom = frame.yFor (juce::jmin (lowest, highest));
            // The minimum height of one pixel keeps silence visible as a thin line.
            g.fillRect (juce::Rectangle<float> ((float) x, top, 1.0f, juce::jmax (1.0f, bottom - top)));
        }
    }

    // Draws a vertical line over the full plot height and a label box beside it. labelRow moves
    // the box down by 22 pixels a row; as a box is 19 high, labels in different rows never cover
    // each other, however close their times are.
    void drawMarker (juce::Graphics& g, const PlotFrame& frame, double second, juce::Colour colour, bool dashed,
                     const juce::String& label, int labelRow)
    {
        const float x = frame.xFor (second);
        const juce::Line<float> line (x, frame.area.getY(), x, frame.area.getBottom());
        g.setColour (colour);
        if (dashed)
        {
            const float dashes[] = { 6.0f, 4.0f };
            g.drawDashedLine (line, dashes, 2, 2.0f);
        }
        else
        {
            g.drawLine (line, 2.0f);
        }

        g.setFont (juce::Font (14.0f, juce::Font::bold));
        const float width = g.getCurrentFont().getStringWidthFloat (label) + 12.0f;
        const float y = frame.area.getY() + 6.0f + (float) labelRow * 22.0f;
        // The box normally sits to the right of its line. If it would pass the right edge of the
        // plot, it flips to the left side instead.
        auto box = juce::Rectangle<float> (x + 5.0f, y, width, 19.0f);
        if (box.getRight() > frame.area.getRight())
            box.setX (x - 5.0f - width);
        g.setColour (fieldBackground.withAlpha (0.85f));
        g.fillRoundedRectangle (box, 3.0f);
        g.setColour (colour);
        g.drawText (label, box, juce::Justification::centred, false);
    }

    // Picks the smallest step that divides the span into at most 14 parts. For 10 s a step of 0.5
    // would give 20 parts, so 1.0 is chosen.
    double tickStepFor (double span)
    {
        static constexpr double steps[] = {
            0.01, 0.02, 0.05, 0.1, 0.2, 0.25, 0.5, 1.0, 2.0, 5.0, 10.0, 20.0, 30.0, 60.0
        };
        for (auto step : steps)
            if (span / step <= 14.0)
                return step;
        // Reached for spans above 840 s, where even 60 s steps are too many. The step is rounded
        // up to whole minutes: 1200 s gives 1.43 minutes, so 120 s.
        return std::ceil (span / 14.0 / 60.0) * 60.0;
    }

    void drawTimeAxis (juce::Graphics& g, const PlotFrame& frame)
    {
        const double step = tickStepFor (frame.lastSecond - frame.firstSecond);
        const int decimals = step < 0.1 ? 2 : (step < 1.0 ? 1 : 0);
        g.setFont (juce::Font (13.0f));
        // Starts at the first multiple of the step inside the view, so labels show round times:
        // with a step of 1 and a view from 3.7 s, the first tick is at 4.
        for (double tick = std::ceil (frame.firstSecond / step) * step; tick <= frame.lastSecond; tick += step)
        {
            const float x = frame.xFor (tick);
            g.setColour (mutedColour);
            g.drawLine (x, frame.area.getBottom(), x, frame.area.getBottom() + 6.0f, 1.0f);
            g.setColour (textColour);
            g.drawText (juce::String (tick, decimals) + " s",
                        juce::Rectangle<float> (x - 40.0f, frame.area.getBottom() + 8.0f, 80.0f, 16.0f),
                        juce::Justification::centred, false);
        }
        g.drawText (
            "host timeline (seconds)",
            juce::Rectangle<float> (frame.area.getX(), frame.area.getBottom() + 26.0f, frame.area.getWidth(), 16.0f),
            juce::Justification::centred, false);
    }

    void drawBarGrid (juce::Graphics& g, const PlotFrame& frame, const SwellRun& run)
    {
        // The tempo counts quarter notes, and 4 / denominator is the length of one beat in
        // quarters. 6/8 at 120 BPM gives 0.5 * 6 * 0.5 = 1.5 s a bar.
        const double barSeconds = (4.0 / run.timeSigDenominator) * run.timeSigNumerator * (60.0 / run.bpm);
        // Written as a negated comparison so that NaN is turned away too. The second test bounds
        // the loop below: with bars of 2 s, a view longer than 400 s has no grid.
        if (! (barSeconds > 0.01) || (frame.lastSecond - frame.firstSecond) / barSeconds > maximumGridLines)
            return;

        g.setFont (juce::Font (12.0f));
        // Bars are counted from timeline 0 as whole numbers, and each position is computed afresh
        // from the index, so rounding errors do not add up. Index 0 is labelled "bar 1".
        for (auto bar = (int64_t) std::ceil (frame.firstSecond / barSeconds); bar * barSeconds <= frame.lastSecond;
             ++bar)
        {
            const float x = frame.xFor ((double) bar * barSeconds);
            g.setColour (gridColour);
            g.drawLine (x, frame.area.getY(), x, frame.area.getBottom(), 1.0f);
            g.setColour (mutedColour);
            g.drawText ("bar " + juce::String (bar + 1),
                        juce::Rectangle<float> (x + 4.0f, frame.area.getBottom() - 18.0f, 60.0f, 14.0f),
                        juce::Justification::centredLeft, false);
        }
    }

    void drawLegend (juce::Graphics& g, juce::Rectangle<float> area)
    {
        const std::pair<juce::Colour, const char*> entries[] = {
            { textColour, "take" }, { mutedColour, "capture start" }, { reverbOrange, "swell" },
            { onsetRed, "onset" },  { accentLight, "word" },          { accent, "drop bar" }
        };
        g.setFont (juce::Font (14.0f));
        float x = area.getRight();
        // Walks the entries backwards from the right edge, so they end flush there yet read in the
        // listed order from left to right. An entry takes its text width plus 34 pixels: a swatch
        // of 14, a gap of 5, and the rest as space before its neighbour.
        for (auto it = std::rbegin (entries); it != std::rend (entries); ++it)
        {
            const float width = g.getCurrentFont().getStringWidthFloat (it->second);
            x -= width + 34.0f;
            g.setColour (it->first);
            g.fillRect (juce::Rectangle<float> (x, area.getCentreY() - 5.0f, 14.0f, 10.0f));
            g.setColour (textColour);
            g.drawText (it->second, juce::Rectangle<float> (x + 19.0f, area.getY(), width + 4.0f, area.getHeight()),
                        juce::Justification::centredLeft, false);
        }
    }
} // namespace

juce::Image drawSwellPicture (const SwellRun& run, const AlignedExport& exported, const juce::String& title)
{
    juce::Image image (juce::Image::ARGB, imageWidth, imageHeight, true);
    juce::Graphics g (image);
    g.fillAll (windowBackground);

    // The fallback only avoids a division by zero when the run has no sample rate.
    const double rate = run.sampleRate > 0.0 ? run.sampleRate : 44100.0;
    const auto secondsAt = [rate] (int64_t sample) { return double (sample) / rate; };
    // Swell and take positions are brought to timeline samples here; both end values point one
    // past the last sample.
    const int64_t swellStart = run.swellStartSample();
    const int64_t swellEnd = swellStart + run.swellLength();
    const int64_t takeEnd = run.startTL + run.takeLength();

    PlotFrame frame;
    frame.area = juce::Rectangle<float> (40.0f, 86.0f, (float) imageWidth - 70.0f, (float) imageHeight - 150.0f);
    // The view begins at the earliest of file start, swell start and take start, and ends with the
    // later of take and swell, so all of them fit.
    const double first = secondsAt (juce::jmin (exported.timelineStart, swellStart, run.startTL));
    const double last = secondsAt (juce::jmax (takeEnd, swellEnd));
    // Two percent of the span on either side, at least 20 ms: a view of 10 s gets 0.2 s. The
    // minimum also keeps the span from being zero. The left edge stops at second 0, so it may have
    // less margin.
    const double margin = juce::jmax (0.02, (last - first) * 0.02);
    frame.firstSecond = juce::jmax (0.0, first - margin);
    frame.lastSecond = last + margin;
    // Take and swell share one scale, so their heights can be compared directly. The tiny lower
    // bound prevents a division by zero when both are silent.
    const float peak = juce::jmax (peakOf (run.take, 1.0f), peakOf (run.swell, run.swellGain), 1.0e-6f);
    // The loudest sample reaches 42 percent of the plot height from the centre, which is 172 of
    // the 205 pixels available and leaves some space at the edges.
    frame.amplitudeScale = frame.area.getHeight() * 0.42f / peak;

    g.setColour (textColour);
    g.setFont (juce::Font (18.0f, juce::Font::bold));
    g.drawText (title, juce::Rectangle<float> (40.0f, 12.0f, (float) imageWidth - 80.0f, 24.0f),
                juce::Justification::centredLeft, true);

    juce::String summary;
    summary << "onset " << juce::String (secondsAt (run.startTL + run.onsetPosition), 3) << " s   word "
            << juce::String (secondsAt (run.startTL + run.wordPosition), 3) << " s   swell "
            << juce::String (secondsAt (swellStart), 3) << " to " << juce::String (secondsAt (swellEnd), 3) << " s ("
            << juce::String (run.swellLength() / rate, 3) << " s)   ";
    // A bar number below 1 means that the file start has no bar to name, so only the time is
    // given.
    if (exported.barNumber >= 1)
        summary << "aligned file from bar " << exported.barNumber << " at "
                << juce::String (secondsAt (exported.timelineStart), 3) << " s";
    else
        summary << "aligned file from " << juce::String (secondsAt (exported.timelineStart), 3) << " s";
    g.setColour (mutedColour);
    g.setFont (juce::Font (15.0f));
    g.drawText (summary, juce::Rectangle<float> (40.0f, 42.0f, (float) imageWidth - 80.0f, 20.0f),
                juce::Justification::centredLeft, true);
    drawLegend (g, juce::Rectangle<float> (40.0f, 62.0f, (float) imageWidth - 70.0f, 20.0f));

    g.setColour (fieldBackground);
    g.fillRect (frame.area);
    {
        // Limits drawing to the plot, as markers and the swell band could reach past its edges.
        // The saved state returns at the end of this block, which the time axis needs because it
        // draws below the plot.
        const juce::Graphics::ScopedSaveState clip (g);
        g.reduceClipRegion (frame.area.toNearestInt());

        // The band marking the swell's extent goes first, so that the grid and waveforms stay
        // readable on top of it.
        g.setColour (reverbOrange.withAlpha (0.10f));
        g.fillRect (juce::Rectangle<float>::leftTopRightBottom (frame.xFor (secondsAt (swellStart)), frame.area.getY(),
                                                                frame.xFor (secondsAt (swellEnd)),
                                                                frame.area.getBottom()));
        drawBarGrid (g, frame, run);
        g.setColour (gridColour);
        g.drawLine (frame.area.getX(), frame.area.getCentreY(), frame.area.getRight(), frame.area.getCentreY(), 1.0f);

        drawWaveform (g, frame, run.take, 1.0f, run.startTL, rate, textColour.withAlpha (0.9f));
        // Drawn after the take, so the swell covers it where the two overlap. The samples are
        // stored without the gain, so it is passed along here.
        drawWaveform (g, frame, run.swell, run.swellGain, swellStart, rate, reverbOrange);

        const auto at = [&secondsAt] (int64_t sample) { return " " + juce::String (secondsAt (sample), 3) + " s"; };
        // The four markers use rows 0 to 3, one each, because capture, file start, onset and word
        // can lie very close together.
        drawMarker (g, frame, secondsAt (run.startTL), mutedColour, true, "capture" + at (run.startTL), 3);
        drawMarker (
            g, frame, secondsAt (exported.timelineStart), accent, true,
            (exported.barNumber >= 1 ? "drop bar " + juce::String (exported.barNumber) : juce::String ("file start"))
                + at (exported.timelineStart),
            0);
        drawMarker (g, frame, secondsAt (run.startTL + run.onsetPosition), onsetRed, true,
                    "onset" + at (run.startTL + run.onsetPosition), 1);
        drawMarker (g, frame, secondsAt (run.startTL + run.wordPosition), accentLight, false,
                    "word" + at (run.startTL + run.wordPosition), 2);
    }
    // The frame is drawn after the clipped block so that no waveform or marker covers it.
    g.setColour (gridColour);
    g.drawRect (frame.area, 1.0f);
    drawTimeAxis (g, frame);
    return image;
}

// Returns an empty string on success; the steps that can fail share one message naming the file.
juce::String writePng (const juce::Image& image, const juce::File& file)
{
    const auto failure = "cannot write " + file.getFullPathName();
    // juce::FileOutputStream opens an existing file at its end, so without deleting it first the
    // new picture would be appended to the old bytes.
    if (file.exists() && ! file.deleteFile())
        return failure;

    juce::FileOutputStream stream (file);
    if (! stream.openedOk())
        return failure;

    juce::PNGImageFormat png;
    if (! png.writeImageToStream (image, stream))
        return failure;
    // Written data may still be buffered, so a full disk can show up only at the flush. The status
    // is therefore read after it.
    stream.flush();
    return stream.getStatus().wasOk() ? juce::String() : failure;
}
} // namespace vesperine::render
