/*
 * Runs a publishing thread against a reading loop; the fields of a publication all derive from one
 * counter, so a mixture of two shows up as a mismatch.
 */
#include "engine/Seqlock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

// A reader never sees fields of two publications, however the writer and the reader interleave.
TEST (Seqlock, AReaderSeesEveryFieldFromOnePublication)
{
    struct Reading
    {
        // These zeros also satisfy the reader's check, since 0 % 100000 is 0.
        int64_t first = 0;
        int middle = 0;
        double last = 0.0;
    };
    Seqlock<Reading> published;
    std::atomic<bool> stop { false };

    std::thread writer (
        [&]
        {
            for (int64_t i = 1; ! stop.load(); ++i)
                published.publish ({ i, (int) (i % 100000), (double) i });
        });

    int torn = 0;
    for (int i = 0; i < 200000; ++i)
    {
        const auto reading = published.read();
        if (reading.middle != (int) (reading.first % 100000) || reading.last != (double) reading.first)
            ++torn;
    }
    stop = true;
    writer.join();
    EXPECT_EQ (torn, 0);
}
