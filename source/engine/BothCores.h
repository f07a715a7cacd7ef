#pragma once

#include <exception>
#include <system_error>
#include <thread>

// Runs second on a helper thread beside first on the calling thread, and returns once both are done;
// what either throws reaches the caller. Without a second core, or when no thread can be had, both
// run here, first then second. The helper exists only for the call, at the caller's priority; a
// job on it sets its own thread state (the denormal flags) where that matters.
template <typename First, typename Second>
void onBothCores (First&& first, Second&& second)
{
    if (std::thread::hardware_concurrency() < 2)
    {
        first();
        second();
        return;
    }

    std::exception_ptr helperFailed;
    std::thread helper;
    try
    {
        helper = std::thread (
            [&]
            {
                try
                {
                    second();
                }
                catch (...)
                {
                    helperFailed = std::current_exception();
                }
            });
    }
    catch (const std::system_error&)
    {
        first();
        second();
        return;
    }

    try
    {
        first();
    }
    catch (...)
    {
        helper.join();
        throw;
    }
    helper.join();
    if (helperFailed)
        std::rethrow_exception (helperFailed);
}
