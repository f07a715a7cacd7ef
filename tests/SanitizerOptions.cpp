// Run-time options of the sanitizer builds, compiled into the test programs so that CTest, the
// fuzzers and a developer running a test by hand all get the same ones.
#ifndef VESPERINE_SYMBOLIZER
 #define VESPERINE_SYMBOLIZER "llvm-symbolizer"
#endif
#define VESPERINE_COMMON_OPTIONS "external_symbolizer_path=" VESPERINE_SYMBOLIZER ":"

#if defined(__has_feature)
 #if __has_feature(address_sanitizer)
extern "C" const char* __asan_default_options()
{
    return VESPERINE_COMMON_OPTIONS "detect_stack_use_after_return=1:check_initialization_order=1";
}

extern "C" const char* __ubsan_default_options()
{
    return VESPERINE_COMMON_OPTIONS "print_stacktrace=1:halt_on_error=1";
}

extern "C" const char* __lsan_default_options()
{
    return VESPERINE_COMMON_OPTIONS;
}
 #endif

 #if __has_feature(thread_sanitizer)
extern "C" const char* __tsan_default_options()
{
    return VESPERINE_COMMON_OPTIONS "halt_on_error=1:second_deadlock_stack=1";
}
 #endif

 #if __has_feature(realtime_sanitizer)
extern "C" const char* __rtsan_default_options()
{
    return VESPERINE_COMMON_OPTIONS "halt_on_error=1";
}
 #endif
#endif
