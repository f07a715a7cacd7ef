#pragma once

// Where the tests find the checkout and the built bundles. The folders are written into one file
// that CMake generates in the build folder (tests/TestPaths.cpp.in), not into the test files' compile
// flags, so a checkout in another folder compiles every test file from the compiler cache.
namespace testPaths
{
extern const char* const sourceFolder;
extern const char* const vst3Bundle;
extern const char* const lv2Bundle;
extern const char* const renderParityFolder;
} // namespace testPaths

#define VESPERINE_SOURCE_DIR testPaths::sourceFolder
#define VESPERINE_RENDER_PARITY_DIR testPaths::renderParityFolder
// Tests of the built bundles exist only where the build makes them.
#if VESPERINE_TESTS_HAVE_VST3
 #define VESPERINE_VST3_BUNDLE testPaths::vst3Bundle
#endif
#if VESPERINE_TESTS_HAVE_LV2
 #define VESPERINE_LV2_BUNDLE testPaths::lv2Bundle
#endif
