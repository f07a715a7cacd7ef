// The window of the built VST3, opened by the test host the way a host opens it. The window is not
// embedded in a screen window here: the VST3 view is created, sized, resized and released as a host does.
#include "../tools/host/PluginHost.h"

#include <gtest/gtest.h>

#ifdef VESPERINE_VST3_BUNDLE

namespace juce
{
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}

namespace
{
void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    do
    {
        while (juce::dispatchNextMessageOnSystemQueue (true))
        {
        }
        juce::Thread::sleep (2);
    } while (juce::Time::getMillisecondCounter() < end);
}

class HostedEditor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        juce::String error;
        plugin = host.load (juce::File (VESPERINE_VST3_BUNDLE), 48000.0, 512, error);
        ASSERT_NE (plugin, nullptr) << error;
        plugin->prepareToPlay (48000.0, 512);
    }

    void TearDown() override
    {
        if (plugin != nullptr)
            plugin->releaseResources();
    }

    std::unique_ptr<juce::AudioProcessorEditor> open()
    {
        return std::unique_ptr<juce::AudioProcessorEditor> (plugin->createEditorIfNeeded());
    }

    void close (std::unique_ptr<juce::AudioProcessorEditor>& editor)
    {
        if (editor->isOnDesktop())
            editor->removeFromDesktop();
        plugin->editorBeingDeleted (editor.get());
        editor.reset();
    }

    vesperine::host::PluginHost host;
    std::unique_ptr<juce::AudioPluginInstance> plugin;
};
} // namespace

TEST_F (HostedEditor, OpensAtTheDesignSizeAndFollowsAResize)
{
    ASSERT_TRUE (plugin->hasEditor());
    auto editor = open();
    ASSERT_NE (editor, nullptr);
    EXPECT_EQ (editor->getWidth(), 900);
    EXPECT_EQ (editor->getHeight(), 480);

    editor->setSize (1200, 640);
    pumpMessages (200);
    EXPECT_EQ (editor->getWidth(), 1200);
    EXPECT_EQ (editor->getHeight(), 640);
    close (editor);
}

TEST_F (HostedEditor, ClosesAndReopensTwentyTimesWhileAudioRuns)
{
    vesperine::host::ScriptedPlayHead playHead;
    plugin->setPlayHead (&playHead);
    juce::AudioBuffer<float> audio (2, 4096);

    for (int i = 0; i < 20; ++i)
    {
        SCOPED_TRACE (i);
        auto editor = open();
        ASSERT_NE (editor, nullptr);
        EXPECT_EQ (editor->getWidth(), 900);
        EXPECT_EQ (editor->getHeight(), 480);
        audio.clear();
        vesperine::host::processInBlocks (*plugin, playHead, audio, 512);
        pumpMessages (30);
        close (editor);
        EXPECT_EQ (plugin->getActiveEditor(), nullptr);
    }
    plugin->setPlayHead (nullptr);
}

#endif
