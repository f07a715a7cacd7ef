#pragma once

// Every wait in the tests has a bound and names what did not happen, so a fault fails its test in
// seconds instead of holding the run until CTest's time-out.
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <cstdio>
#include <cstdlib>
#include <string>

// Polls `done` every pollMs until it holds or timeoutMs have passed; true when it held.
template <typename Condition>
bool waitUntil (Condition done, int timeoutMs, int pollMs = 1)
{
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
            return done();

        juce::Thread::sleep (pollMs);
    }

    return true;
}

// For a thread of the test's own that is stuck on the test's objects: the test cannot end cleanly
// while it runs, so this reports what did not happen and ends the program.
[[noreturn]] inline void stopBecauseAThreadIsStuck (const std::string& whatDidNotHappen)
{
    ADD_FAILURE() << whatDidNotHappen;
    std::fprintf (stderr, "Stopping the test program: %s\n", whatDidNotHappen.c_str());
    std::fflush (stdout);
    std::fflush (stderr);
    std::_Exit (1);
}
