// The window pictures that `vesperine-host snapshot` writes, probed at known places so a blank or
// broken picture fails. The tests run the tool built beside this program and are skipped without it.
#include "EngineTestHarness.h"
#include "PixelProbes.h"
#include "TemporaryFolder.h"
#include "TestPaths.h"
#include "editor/EditorLayout.h"
#include "processor/StateFormat.h"
#include "render/AlignedExport.h"
#include "../tools/host/PluginHost.h"

#include <gtest/gtest.h>

namespace
{
juce::File snapshotTool()
{
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("vesperine-host");
}

// Runs the tool for a 900 x 480 picture; the error says what went wrong, or is empty.
juce::String takeSnapshot (juce::StringArray arguments, const juce::File& picture, juce::Image& image)
{
    arguments.insert (0, snapshotTool().getFullPathName());
    arguments.insert (1, "snapshot");
    arguments.addArray ({ "--size", "900x480", "--out", picture.getFullPathName() });

    juce::ChildProcess tool;
    if (! tool.start (arguments))
        return "the snapshot tool did not start";
    if (! tool.waitForProcessToFinish (30000))
    {
        tool.kill();
        return "the snapshot tool did not finish within 30 s";
    }
    const auto output = tool.readAllProcessOutput();
    if (tool.getExitCode() != 0)
        return "the snapshot tool failed: " + output;

    image = juce::ImageFileFormat::loadFrom (picture);
    return image.isValid() ? juce::String() : "no picture in " + picture.getFullPathName();
}

// A quiet floor, then a word at 1.0 s, played in from 4.0 s on the timeline.
juce::File writeSpokenTake (const TemporaryFolder& folder)
{
    const auto file = folder.file ("take.wav");
    EXPECT_EQ (vesperine::render::writeWav24 (file, EngineHarness::makeTake (48000.0, 3.0, 1.0), 48000.0), "");
    return file;
}

// The background beside the left panel, the left end of "Capture" (clear of its text), and a band
// across the middle of the swell display, where the take's waveform is drawn in dark ink and where
// nothing is dark without a take.
void expectTheWindow (const juce::Image& image, bool withTake, const juce::String& name)
{
    ASSERT_EQ (image.getWidth(), 900);
    ASSERT_EQ (image.getHeight(), 480);
    const juce::Rectangle<int> background { 2, 200, 8, 80 }, capture { 358, 412, 24, 16 },
        displayBand { 278, 122, 584, 40 };
    EXPECT_GT (pixels::shareWhere (image, background, pixels::isDarkGrey), 0.95)
        << "background " << pixels::colourAt (image, background);
    EXPECT_GT (pixels::shareWhere (image, capture, pixels::isRed), 0.9)
        << "Capture " << pixels::colourAt (image, capture);
    const auto ink = pixels::shareWhere (image, displayBand, pixels::isDarkGrey);
    if (withTake)
        EXPECT_GT (ink, 0.05) << "the take's waveform is missing";
    else
        EXPECT_LT (ink, 0.01) << "dark ink in the display without a take";
    EXPECT_GT (pixels::shareWhere (image, displayBand, pixels::isLightGrey), 0.3) << "the display's paper is missing";
    if (::testing::Test::HasFailure())
        ADD_FAILURE() << pixels::keepForLooking (image, name);
}
} // namespace

TEST (HostSnapshot, InProcessPicturesShowTheWindowWithAndWithoutATake)
{
    if (! snapshotTool().existsAsFile())
        GTEST_SKIP() << "no vesperine-host beside the test program";

    TemporaryFolder folder ("vesperine-snapshot-tests-");
    juce::Image image;
    ASSERT_EQ (takeSnapshot ({ "--in-process" }, folder.file ("empty.png"), image), "");
    expectTheWindow (image, false, "snapshot-in-process-empty");

    const auto take = writeSpokenTake (folder);
    ASSERT_EQ (takeSnapshot ({ "--in-process", "--take", take.getFullPathName(), "--position", "4.0" },
                             folder.file ("take.png"), image),
               "");
    expectTheWindow (image, true, "snapshot-in-process-take");
}

#if defined(VESPERINE_VST3_BUNDLE) && ! JUCE_WINDOWS
TEST (HostSnapshot, TheBundlesWindowGrabbedFromTheScreenShowsTheTake)
{
    if (! snapshotTool().existsAsFile())
        GTEST_SKIP() << "no vesperine-host beside the test program";

    TemporaryFolder folder ("vesperine-snapshot-tests-");
    const auto take = writeSpokenTake (folder);
    juce::Image image;
    ASSERT_EQ (takeSnapshot ({ VESPERINE_VST3_BUNDLE, "--take", take.getFullPathName(), "--position", "4.0" },
                             folder.file ("bundle.png"), image),
               "");
    expectTheWindow (image, true, "snapshot-bundle-take");
}
#endif

#if defined(VESPERINE_VST3_BUNDLE) && ! JUCE_WINDOWS
// `vesperine-host capture` presses Capture in the bundle's window and plays the stem from timeline 0.
TEST (HostCaptureTool, SavesTheTakeCapturedThroughTheWindowFromTimelineZero)
{
    if (! snapshotTool().existsAsFile())
        GTEST_SKIP() << "no vesperine-host beside the test program";

    TemporaryFolder folder ("vesperine-snapshot-tests-");
    const auto stem = writeSpokenTake (folder);
    const auto stateFile = folder.file ("state.bin");
    const auto run = [&] (juce::StringArray arguments, int& exitCode)
    {
        juce::StringArray command { snapshotTool().getFullPathName(), "capture", VESPERINE_VST3_BUNDLE };
        command.addArray (arguments);
        juce::ChildProcess tool;
        if (! tool.start (command))
            return juce::String ("the tool did not start");
        if (! tool.waitForProcessToFinish (30000))
            tool.kill();
        const auto output = tool.readAllProcessOutput();
        exitCode = (int) tool.getExitCode();
        return output;
    };

    int exitCode = -1;
    const auto output = run ({ "--stem", stem.getFullPathName(), "--out", stateFile.getFullPathName() }, exitCode);
    ASSERT_EQ (exitCode, 0) << output;

    juce::MemoryBlock saved;
    ASSERT_TRUE (stateFile.loadFileAsData (saved));
    const auto state = vesperine::host::unwrapVst3State (saved);
    const auto xml = juce::AudioProcessor::getXmlFromBinary (state.getData(), (int) state.getSize());
    ASSERT_NE (xml, nullptr);
    const auto* capture = xml->getChildByName ("CAPTURE");
    ASSERT_NE (capture, nullptr);
    const auto header = readCaptureHeader (*capture, 44100.0);
    ASSERT_TRUE (header.has_value());
    EXPECT_EQ (header->startTL, 0);
    EXPECT_EQ (header->sampleRate, 48000.0);
    // The word starts at 1.0 s; the capture ends by itself a Body and a little after it.
    EXPECT_GT (header->length, (int) (2.2 * 48000.0));
    EXPECT_LT (header->length, 3 * 48000);

    EXPECT_TRUE (run ({ "--stem", stem.getFullPathName() }, exitCode).contains ("--out"));
    EXPECT_EQ (exitCode, 2);
    EXPECT_TRUE (run ({ "--stem", folder.file ("none.wav").getFullPathName(), "--out", "x" }, exitCode)
                     .contains ("no such file"));
    EXPECT_EQ (exitCode, 1);
}
#endif
