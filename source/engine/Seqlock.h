#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <thread>
#include <type_traits>

// A value of plain data that one writer at a time publishes and any thread reads whole: a reader never
// sees fields of two publications. Writing never waits or allocates; a reader retries while a
// publication is under way (a few dozen stores).
template <typename Value>
class Seqlock
{
    static_assert (std::is_trivially_copyable_v<Value>);

public:
    void publish (const Value& value) noexcept
    {
        std::array<uint64_t, numWords> packed {};
        std::memcpy (packed.data(), &value, sizeof (Value));
        const auto sequence = counter.load (std::memory_order_relaxed);
        counter.store (sequence + 1, std::memory_order_relaxed);
        std::atomic_thread_fence (std::memory_order_release);
        for (size_t i = 0; i < numWords; ++i)
            words[i].store (packed[i], std::memory_order_relaxed);
        counter.store (sequence + 2, std::memory_order_release);
    }

    Value read() const noexcept
    {
        std::array<uint64_t, numWords> packed {};
        for (;;)
        {
            const auto before = counter.load (std::memory_order_acquire);
            if ((before & 1) == 0)
            {
                for (size_t i = 0; i < numWords; ++i)
                    packed[i] = words[i].load (std::memory_order_relaxed);
                std::atomic_thread_fence (std::memory_order_acquire);
                if (counter.load (std::memory_order_relaxed) == before)
                    break;
            }
            std::this_thread::yield();
        }
        Value value;
        std::memcpy (static_cast<void*> (&value), packed.data(), sizeof (Value));
        return value;
    }

private:
    static constexpr size_t numWords = (sizeof (Value) + sizeof (uint64_t) - 1) / sizeof (uint64_t);
    std::atomic<uint64_t> counter { 0 };
    std::array<std::atomic<uint64_t>, numWords> words {};
};
