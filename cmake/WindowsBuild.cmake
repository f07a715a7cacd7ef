# The 64-bit Windows build (cross-built with cmake/WindowsToolchain.cmake): the image and
# compression libraries Debian's JUCE links by itself only on Linux, the module's version
# resource, and the tests that run under Wine.

find_package(ZLIB REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
target_link_libraries(VesperineCode INTERFACE PNG::PNG JPEG::JPEG ZLIB::ZLIB)

if(TARGET Vesperine_VST3)
    # Product name, maker and version in the module's file properties, as JUCE writes them for its
    # Windows applications.
    _juce_add_resources_rc(Vesperine Vesperine_VST3)
endif()

if(NOT VESPERINE_BUILD_TESTS)
    return()
endif()

enable_testing()

# GoogleTest from Debian's sources, built with the cross compiler.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

# CTest runs the Windows programs under Wine (scripts/test-windows.sh prepares it).
find_program(VESPERINE_WINE wine64 HINTS /usr/lib/wine REQUIRED)
set(CMAKE_CROSSCOMPILING_EMULATOR ${VESPERINE_WINE})

# Wine sees the build machine's root folder as drive Z:.
set(VESPERINE_WINE_ROOT "Z:")

# The tests that need neither X11 nor the Linux bundles' layout, plus the Windows ones. The
# renderer's code without its main() comes along for its tests.
set(VESPERINE_WINDOWS_TEST_SOURCES
    TestMain.cpp
    CaptureTests.cpp
    EngineTests.cpp
    ImpulseTests.cpp
    PlaybackTests.cpp
    ProcessorTests.cpp
    RendererTests.cpp
    SpeechTests.cpp
    StateFormatTests.cpp
    StateTests.cpp
    UntrustedXmlTests.cpp
    HostedPluginTests.cpp
    windows/WindowsPlatformTests.cpp)
list(TRANSFORM VESPERINE_WINDOWS_TEST_SOURCES PREPEND ${CMAKE_SOURCE_DIR}/tests/)
file(GLOB VESPERINE_RENDER_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/render/*.cpp)
list(FILTER VESPERINE_RENDER_TOOL_SOURCES EXCLUDE REGEX "/RenderMain\\.cpp$")

add_executable(vesperine_tests ${VESPERINE_WINDOWS_TEST_SOURCES} ${VESPERINE_RENDER_TOOL_SOURCES})
target_include_directories(vesperine_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vesperine_tests PRIVATE vesperine_runtime gtest)
target_compile_definitions(vesperine_tests PRIVATE
    VESPERINE_SOURCE_DIR="${VESPERINE_WINE_ROOT}${CMAKE_SOURCE_DIR}")
if(TARGET Vesperine_VST3)
    target_compile_definitions(vesperine_tests PRIVATE
        VESPERINE_VST3_BUNDLE="${VESPERINE_WINE_ROOT}${VESPERINE_VST3_BUNDLE}")
    add_dependencies(vesperine_tests Vesperine_VST3)
endif()

# Wine starts a program in about a second, so the suite runs as a few shards, not one process per
# test. The tests of the Wine user's own folders run alone: they put files where every other test's
# processor looks.
set(VESPERINE_WINDOWS_TEST_SHARDS 2)
math(EXPR last_shard "${VESPERINE_WINDOWS_TEST_SHARDS} - 1")
foreach(shard RANGE ${last_shard})
    add_test(NAME windows_tests_${shard} COMMAND vesperine_tests --gtest_filter=-WindowsFolders.*)
    set_tests_properties(windows_tests_${shard} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${VESPERINE_WINDOWS_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}"
        TIMEOUT 900)
endforeach()
add_test(NAME windows_user_folders COMMAND vesperine_tests --gtest_filter=WindowsFolders.*)
set_tests_properties(windows_user_folders PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)

# The module must need nothing but Windows' own DLLs: a host machine has no MinGW runtime.
if(TARGET Vesperine_VST3)
    add_test(NAME windows_module_imports_system_dlls_only
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${VESPERINE_MINGW_TRIPLE}-objdump
            -DMODULE=$<TARGET_FILE:Vesperine_VST3>
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckWindowsImports.cmake)
endif()
if(TARGET vesperine-render)
    add_test(NAME windows_renderer_imports_system_dlls_only
        COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${VESPERINE_MINGW_TRIPLE}-objdump
            -DMODULE=$<TARGET_FILE:vesperine-render>
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckWindowsImports.cmake)
endif()
