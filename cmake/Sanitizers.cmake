# Sanitizer builds of the test suite, made with clang:
#   address   AddressSanitizer with UndefinedBehaviorSanitizer, plus the fuzzers (libFuzzer)
#   thread    ThreadSanitizer
#   realtime  RealtimeSanitizer over the audio callback's tests
# They build the tests only; the plug-in formats are built by the plain build.

set(VESPERINE_SANITIZER "" CACHE STRING "Sanitizer for a test build: address, thread, realtime or empty")
set_property(CACHE VESPERINE_SANITIZER PROPERTY STRINGS "" address thread realtime)

if(VESPERINE_SANITIZER)
    if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
        message(FATAL_ERROR "Sanitizer builds need clang (configure with -DCMAKE_CXX_COMPILER=clang++-22)")
    endif()
    if(VESPERINE_SANITIZER STREQUAL "address")
        # Coverage for the fuzzers comes with it, so one build serves both.
        # The exceptions file by a path relative to the build folder, so the compiler cache serves a
        # checkout in another folder; the cache hashes its contents (CCACHE_EXTRAFILES in CMakeLists.txt).
        set(VESPERINE_SANITIZER_IGNORELIST ${CMAKE_SOURCE_DIR}/tests/sanitizers/undefined.ignorelist)
        file(RELATIVE_PATH ignorelist ${CMAKE_BINARY_DIR} ${VESPERINE_SANITIZER_IGNORELIST})
        set(VESPERINE_SANITIZER_FLAGS -fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all
            -fsanitize-ignorelist=${ignorelist})
    elseif(VESPERINE_SANITIZER STREQUAL "thread")
        set(VESPERINE_SANITIZER_FLAGS -fsanitize=thread)
    elseif(VESPERINE_SANITIZER STREQUAL "realtime")
        set(VESPERINE_SANITIZER_FLAGS -fsanitize=realtime)
    else()
        message(FATAL_ERROR "Unknown VESPERINE_SANITIZER '${VESPERINE_SANITIZER}'")
    endif()
    add_compile_options(${VESPERINE_SANITIZER_FLAGS} -fno-omit-frame-pointer -gline-tables-only)
    # Reports name functions and lines through the symbolizer of the same LLVM release.
    string(REGEX MATCH "^[0-9]+" clang_major ${CMAKE_CXX_COMPILER_VERSION})
    find_program(VESPERINE_SYMBOLIZER NAMES llvm-symbolizer-${clang_major} llvm-symbolizer
        HINTS /usr/lib/llvm-${clang_major}/bin)
    if(VESPERINE_SYMBOLIZER)
        add_compile_definitions(VESPERINE_SYMBOLIZER="${VESPERINE_SYMBOLIZER}")
    endif()
    add_link_options(${VESPERINE_SANITIZER_FLAGS})
    set(VESPERINE_BUILD_PLUGIN OFF CACHE BOOL "" FORCE)
    set(VESPERINE_BUILD_TOOLS OFF CACHE BOOL "" FORCE)
    set(VESPERINE_BUILD_BENCHMARKS OFF CACHE BOOL "" FORCE)
    set(VESPERINE_COPY_PLUGIN OFF CACHE BOOL "" FORCE)
endif()
