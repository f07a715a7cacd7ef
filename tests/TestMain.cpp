#include "TemporaryHome.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

// JUCE's message manager and leak detectors need the framework initialised for the whole run; the
// home comes first, so that nothing the framework or the tests write lands in the user's.
int main (int argc, char** argv)
{
    vesperineTests::TemporaryHome home;
    ::testing::InitGoogleTest (&argc, argv);
    juce::ScopedJuceInitialiser_GUI juce;
    return RUN_ALL_TESTS();
}
