// The status line's texts and the buttons' states, computed from engine readings without a window.
#include "editor/StatusLine.h"

#include <gtest/gtest.h>

namespace
{
// The expected texts are raw UTF-8 bytes such as \xe2\x80\x94, and juce::String's plain char
// constructor expects ASCII, so the bytes have to be named as UTF-8 before a comparison means
// anything.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}
} // namespace

// Each row is turned into one set of pass readings, described once, and compared on the status
// text, the Capture button's caption and the two enabled flags. The comparison is exact, down to
// the double space before a recording's time.
TEST (StatusLine, AWholePassNamesItsPhrasesTheShownOneAndWhyItStopped)
{
    using State = PassRecorder::State;
    struct Row
    {
        // Goes into SCOPED_TRACE, so a failed expectation inside the loop tells which row it came
        // from.
        const char* name;
        State state;
        PassEnd end;
        // While recording, the count shown comes from found: the row with found 4 and phrases 0
        // reads "4 phrases", and found 1 drops the plural. The finished rows with phrases set both
        // to the same number.
        int found, phrases, rendered;
        // shownEnabled false only appends "(muted)" to the text; reset and drag stay enabled.
        bool busy, shownEnabled;
        // Left as {} where there is no swell to show. A finished, fully rendered pass then says so
        // in place of the word and tail times, and the drag stays enabled.
        PlacedSwell shown;
        const char* status;
        bool stop, reset, drag;
    };
    // The second value is the word's place, 2314080 / 48000 = 48.21 s, and the fourth the tail,
    // 72000 / 48000 = 1.50 s.
    const PlacedSwell third { 2307000, 2314080, 2242000, 72000, 0 }; // word @ 48.21 s, tail 1.50 s at 48 kHz
    // Stopping by hand or with the transport adds nothing to the text, while the other ends put
    // their reason in front of the phrase count. When editing a text, keep a character that is not
    // a hex digit after an escape: \x takes in as many hex digits as follow it.
    const Row rows[] = {
        { "empty", State::idle, PassEnd::none, 0, 0, 0, false, true, {},
          "Empty \xe2\x80\x94 press Capture and play the whole vocal", false, false, false },
        { "armed", State::armed, PassEnd::none, 0, 0, 0, false, true, {},
          "Every phrase \xe2\x80\x94 waiting for the host to play", true, false, false },
        { "recording", State::recording, PassEnd::none, 4, 0, 0, false, true, {},
          "Recording the pass... 4 phrases  12.00 s", true, false, false },
        { "one phrase so far", State::recording, PassEnd::none, 1, 0, 0, false, true, {},
          "Recording the pass... 1 phrase  12.00 s", true, false, false },
        { "stopped, nothing found", State::finished, PassEnd::stopped, 0, 0, 0, false, true, {},
          "No phrase found \xe2\x80\x94 ready to record", false, false, false },
        { "rendering", State::finished, PassEnd::transportStopped, 12, 12, 0, true, true, {},
          "12 phrases \xc2\xb7 3: rendering...", false, true, false },
        { "shown phrase", State::finished, PassEnd::stopped, 12, 12, 12, false, true, third,
          "12 phrases \xc2\xb7 3: word @ 48.21 s, tail 1.50 s", false, true, true },
        { "muted", State::finished, PassEnd::stopped, 12, 12, 12, false, false, third,
          "12 phrases \xc2\xb7 3: word @ 48.21 s, tail 1.50 s (muted)", false, true, true },
        { "storage full", State::finished, PassEnd::storageFull, 12, 12, 12, false, true, third,
          "Storage full, recording stopped \xc2\xb7 12 phrases \xc2\xb7 3: word @ 48.21 s, tail 1.50 s", false, true, true },
        { "slots full", State::finished, PassEnd::phraseSlotsFull, 64, 64, 64, false, true, third,
          "64 phrases kept, recording stopped \xc2\xb7 64 phrases \xc2\xb7 3: word @ 48.21 s, tail 1.50 s", false, true,
          true },
        { "time limit", State::finished, PassEnd::timeLimit, 12, 12, 12, false, true, third,
          "20 minutes recorded, recording stopped \xc2\xb7 12 phrases \xc2\xb7 3: word @ 48.21 s, tail 1.50 s", false,
          true, true },
        { "playhead moved", State::finished, PassEnd::timelineJumped, 12, 12, 12, false, true, third,
          "Playhead moved, recording stopped \xc2\xb7 12 phrases \xc2\xb7 3: word @ 48.21 s, tail 1.50 s", false, true,
          true },
        { "no swell for the shown phrase", State::finished, PassEnd::stopped, 12, 12, 12, false, true, {},
          "12 phrases \xc2\xb7 3: no swell (move the word later for a tail)", false, true, true },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        statusLine::PassReadings readings;
        readings.pass.recorderState = row.state;
        readings.pass.endReason = row.end;
        readings.pass.phrasesFound = row.found;
        // The same in each row, but only the recording rows print it: 576000 samples at 48 kHz
        // give "12.00 s".
        readings.pass.recordedSamples = 12 * 48000;
        readings.pass.phrases = row.phrases;
        readings.pass.renderedPhrases = row.rendered;
        readings.pass.renderBusy = row.busy;
        // Counted from zero, so index 2 is the "3:" in the expected texts.
        readings.shownPhrase = 2;
        readings.shownPlace = row.shown;
        readings.shownEnabled = row.shownEnabled;
        readings.sampleRate = 48000.0;
        const auto display = statusLine::describePass (readings);
        EXPECT_EQ (display.status, utf8 (row.status));
        EXPECT_EQ (display.captureButtonText, row.stop ? utf8 ("Stop \xe2\x96\xa0") : juce::String ("Capture"));
        EXPECT_EQ (display.resetEnabled, row.reset);
        EXPECT_EQ (display.dragEnabled, row.drag);
    }
}

// 7.305 has no exact double; the stored value lies just below it, so two decimals give 7.30 and
// not 7.31.
TEST (StatusLine, SecondsHaveTwoDecimals)
{
    EXPECT_EQ (statusLine::secs (1.5), "1.50");
    EXPECT_EQ (statusLine::secs (0.0), "0.00");
    EXPECT_EQ (statusLine::secs (7.305), "7.30");
    EXPECT_EQ (statusLine::secs (12.0), "12.00");
    // A sample rate of 0 has to give 0 seconds, where a plain division would give infinity.
    EXPECT_DOUBLE_EQ (statusLine::samplesToSeconds (48000, 0.0), 0.0);
}

TEST (StatusLine, TextButtonAndEnabledStatesFollowTheEngine)
{
    struct Row
    {
        const char* name;
        // Filled by position, so a new member in the middle would shift the rows' values. Rows
        // that stop at the bar leave the last two members at their defaults. Where given, the
        // first of these is added to the word's place, (96000 + 144000) / 48000 = 5.00 s, and the
        // second marks an armed capture, which hides a take already held.
        statusLine::EngineReadings readings;
        const char* status;
        bool stop, reset, drag;
    };
    // The bar index counts from zero, so 2 is shown as "bar 3", and the time beside it is the
    // bar's 4.0 s, not the swell's start at 7.3 s.
    const BarPosition bar3 { true, 2, 4.0 };
    // Without a valid bar the text falls back to "bar -1" with the swell's own start, 7.30 s. A
    // swell start of -1.0 drops the drag hint altogether.
    const BarPosition noBar { false, 0, 0.0 };

    // recording, word, recorded, takeLength, wordPosition, swellLength, rate, swellStart, bar
    const Row rows[] = {
        { "empty", { false, false, 0, 0, -1, 0, 48000.0, -1.0, noBar }, "Empty \xe2\x80\x94 ready to record", false,
          false, false },
        { "recording", { true, false, 24000, 0, -1, 0, 48000.0, -1.0, noBar },
          "Recording... waiting for first word  0.50 s", true, false, false },
        { "recording over an old take", { true, false, 0, 96000, 38400, 60000, 48000.0, 7.3, bar3 },
          "Recording... waiting for first word  0.00 s", true, false, false },
        { "word found", { true, true, 60000, 0, -1, 0, 48000.0, -1.0, noBar }, "Word detected, finishing... 1.25 s",
          true, false, false },
        { "ready with swell", { false, false, 0, 96000, 38400, 60000, 48000.0, 7.3, bar3 },
          "Ready \xe2\x80\x94 word @ 0.80 s, tail 1.25 s  \xc2\xb7  drag WAV @ bar 3 (4.00 s)", false, true, true },
        { "bar in the first bar", { false, false, 0, 96000, 38400, 60000, 48000.0, 0.3, BarPosition { true, 0, 0.0 } },
          "Ready \xe2\x80\x94 word @ 0.80 s, tail 1.25 s  \xc2\xb7  drag WAV @ bar 1 (0.00 s)", false, true, true },
        { "no bar grid", { false, false, 0, 96000, 38400, 60000, 48000.0, 7.3, noBar },
          "Ready \xe2\x80\x94 word @ 0.80 s, tail 1.25 s  \xc2\xb7  drag WAV @ bar -1 (7.30 s)", false, true, true },
        { "no swell start", { false, false, 0, 96000, 38400, 60000, 48000.0, -1.0, noBar },
          "Ready \xe2\x80\x94 word @ 0.80 s, tail 1.25 s", false, true, true },
        { "ready without swell", { false, false, 0, 96000, 38400, 0, 48000.0, -1.0, noBar },
          "Ready \xe2\x80\x94 word @ 0.80 s (move word later for a tail)", false, true, false },
        { "no word, swell", { false, false, 0, 96000, -1, 60000, 48000.0, 7.3, bar3 },
          "Ready \xe2\x80\x94 word @ ?, tail 1.25 s  \xc2\xb7  drag WAV @ bar 3 (4.00 s)", false, true, true },
        { "no word, no swell", { false, false, 0, 96000, -1, 0, 48000.0, -1.0, noBar },
          "Ready \xe2\x80\x94 word @ ? s (move word later for a tail)", false, true, false },
        { "rate 0 while recording", { true, false, 24000, 0, -1, 0, 0.0, -1.0, noBar },
          "Recording... waiting for first word  0.00 s", true, false, false },
        { "rate 0 with swell", { false, false, 0, 96000, 38400, 60000, 0.0, -1.0, noBar },
          "Ready \xe2\x80\x94 word @ ?, tail 0.00 s", false, true, true },
        { "one sample", { false, false, 0, 1, 0, 0, 48000.0, -1.0, noBar },
          "Ready \xe2\x80\x94 word @ 0.00 s (move word later for a tail)", false, true, false },
        { "word on the song's timeline", { false, false, 0, 96000, 96000, 60000, 48000.0, 3.7, bar3, 144000 },
          "Ready \xe2\x80\x94 word @ 5.00 s, tail 1.25 s  \xc2\xb7  drag WAV @ bar 3 (4.00 s)", false, true, true },
        { "armed, the host runs no block", { false, false, 0, 0, -1, 0, 48000.0, -1.0, noBar, 0, true },
          "Capture armed \xe2\x80\x94 waiting for the host to play", true, false, false },
        { "armed over a take", { false, false, 0, 96000, 38400, 60000, 48000.0, 7.3, bar3, 0, true },
          "Capture armed \xe2\x80\x94 waiting for the host to play", true, false, false },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // A word position of -1 reads "?", whereas 0 is a real place and reads "0.00 s". With a
        // rate of 0 the word also reads "?", and lengths read "0.00 s".
        const auto display = statusLine::describe (row.readings);
        EXPECT_EQ (display.status, utf8 (row.status));
        EXPECT_EQ (display.captureButtonText, row.stop ? utf8 ("Stop \xe2\x96\xa0") : juce::String ("Capture"));
        EXPECT_EQ (display.resetEnabled, row.reset);
        EXPECT_EQ (display.dragEnabled, row.drag);
    }
}

// "Live" shows its lookahead and the latest phrase; Capture, Reset and the drag wait for another scope.
TEST (StatusLine, LiveShowsTheLookaheadAndTheLatestPhrase)
{
    struct Row
    {
        const char* name;
        LiveSnapshot live;
        const char* status;
    };
    // Sets just the four members the text depends on here; the rest of the snapshot keeps its
    // defaults. The word is in seconds, with -1.0 for no phrase yet, but lookahead and tail are in
    // samples.
    const auto live = [] (bool active, int lookahead, double word, int tail)
    {
        LiveSnapshot snap;
        snap.active = active;
        snap.lookaheadSamples = lookahead;
        snap.latestWordSeconds = word;
        snap.latestTail = tail;
        return snap;
    };
    // The lookahead has one decimal, 168000 / 48000 = 3.5 s, and the times two. 12.345 is stored
    // slightly above its decimal value, so it rounds up to 12.35.
    const Row rows[] = {
        { "before prepare", live (false, 0, -1.0, 0), "Live \xc2\xb7 waiting for the host to start" },
        { "no phrase yet", live (true, 168000, -1.0, 0), "Live \xc2\xb7 lookahead 3.5 s" },
        { "a phrase", live (true, 312000, 12.345, 72000), "Live \xc2\xb7 lookahead 6.5 s \xc2\xb7 word @ 12.35 s, tail 1.50 s" },
        { "a phrase without a swell", live (true, 312000, 0.25, 0),
          "Live \xc2\xb7 lookahead 6.5 s \xc2\xb7 word @ 0.25 s (move the word later for a tail)" },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // The rate is passed separately because it turns the snapshot's sample counts into
        // seconds.
        const auto display = statusLine::describeLive (row.live, 48000.0);
        EXPECT_EQ (display.status, utf8 (row.status));
        // The caption stays "Capture" even while Live is active, since no capture runs that the
        // button could stop.
        EXPECT_EQ (display.captureButtonText, juce::String ("Capture"));
        EXPECT_FALSE (display.captureEnabled);
        EXPECT_FALSE (display.resetEnabled);
        EXPECT_FALSE (display.dragEnabled);
    }
}
