#pragma once

// Marks for the audio callback. Its entry points are declared non-blocking, so a build with
// clang's RealtimeSanitizer stops at any allocation, lock or blocking system call made inside
// them; other compilers see nothing.
#if defined(__clang__) && defined(__has_cpp_attribute)
 #if __has_cpp_attribute(clang::nonblocking)
  #define VESPERINE_NONBLOCKING [[clang::nonblocking]]
 #endif
#endif
#ifndef VESPERINE_NONBLOCKING
 #define VESPERINE_NONBLOCKING
#endif

#if defined(__has_feature)
 #if __has_feature(realtime_sanitizer)
  #include <sanitizer/rtsan_interface.h>
  #define VESPERINE_REALTIME_SANITIZER 1
 #endif
#endif

// Work inside the callback that is not real-time by design: a render while the host bounces
// offline, which the host waits for block by block.
class OfflineWorkInCallback
{
public:
    OfflineWorkInCallback() = default;
    OfflineWorkInCallback (const OfflineWorkInCallback&) = delete;
    OfflineWorkInCallback& operator= (const OfflineWorkInCallback&) = delete;

private:
#if VESPERINE_REALTIME_SANITIZER
    __rtsan::ScopedDisabler realtimeChecksOff;
#endif
};
