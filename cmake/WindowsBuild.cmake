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

if(TARGET vesperine-render)
    configure_file(${CMAKE_SOURCE_DIR}/packaging/windows/vesperine-render.rc.in ${CMAKE_BINARY_DIR}/vesperine-render.rc @ONLY)
    target_sources(vesperine-render PRIVATE ${CMAKE_BINARY_DIR}/vesperine-render.rc)
endif()

# Release programs without symbols: the static runtime libraries bring theirs along (9 MB of 16).
foreach(program Vesperine_VST3 Vesperine_Standalone vesperine-render)
    if(TARGET ${program})
        target_link_options(${program} PRIVATE $<$<CONFIG:Release>:-s>)
    endif()
endforeach()

if(NOT VESPERINE_BUILD_TESTS)
    return()
endif()

enable_testing()

# GoogleTest from Debian's sources, built with the cross compiler.
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)

set(VESPERINE_WINE ${CMAKE_CROSSCOMPILING_EMULATOR})

# Wine sees the build machine's root folder as drive Z:.
set(VESPERINE_WINE_ROOT "Z:")

# The whole suite but the tests bound to Linux: the allocation audit (it interposes the operators
# through the dynamic linker), the Linux bundles' layout and LV2, the preset tests (they move
# $HOME), the X11 keyboard focus, and the install crossfade paced in real time (its engine code is
# the same on every platform); the Windows folders and bundle have tests of their own in tests/windows. The renderer's
# code without its main() comes along for its tests.
file(GLOB VESPERINE_WINDOWS_TEST_SOURCES CONFIGURE_DEPENDS
    ${CMAKE_SOURCE_DIR}/tests/*.cpp ${CMAKE_SOURCE_DIR}/tests/windows/*.cpp)
list(FILTER VESPERINE_WINDOWS_TEST_SOURCES EXCLUDE REGEX
    "/(AllocationAudit|RealtimeTests|HostedRealtimeTests|HostedKeyboardFocusTests|HostedInstallCrossfadeTests|HostedBlockTimingTests|BundleTests|Lv2[A-Za-z]*|AboutTests|PresetTests|SanitizerOptions)\\.cpp$")
file(GLOB VESPERINE_RENDER_TOOL_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tools/render/*.cpp)
list(FILTER VESPERINE_RENDER_TOOL_SOURCES EXCLUDE REGEX "/RenderMain\\.cpp$")

set(VESPERINE_RENDER_PARITY_DIR ${CMAKE_BINARY_DIR}/render-parity)
set(VESPERINE_TEST_SOURCE_DIR ${VESPERINE_WINE_ROOT}${CMAKE_SOURCE_DIR})
set(VESPERINE_TEST_RENDER_PARITY_DIR ${VESPERINE_WINE_ROOT}${VESPERINE_RENDER_PARITY_DIR})
set(VESPERINE_TEST_VST3_BUNDLE ${VESPERINE_WINE_ROOT}${VESPERINE_VST3_BUNDLE})
configure_file(${CMAKE_SOURCE_DIR}/tests/TestPaths.cpp.in ${CMAKE_BINARY_DIR}/TestPaths.cpp @ONLY)
add_executable(vesperine_tests ${VESPERINE_WINDOWS_TEST_SOURCES} ${VESPERINE_RENDER_TOOL_SOURCES}
    ${CMAKE_BINARY_DIR}/TestPaths.cpp)
target_include_directories(vesperine_tests PRIVATE ${CMAKE_SOURCE_DIR}/tests)
target_link_libraries(vesperine_tests PRIVATE vesperine_runtime gtest)
if(TARGET Vesperine_VST3)
    target_compile_definitions(vesperine_tests PRIVATE VESPERINE_TESTS_HAVE_VST3=1)
    add_dependencies(vesperine_tests Vesperine_VST3)
endif()

# Wine starts a program in about a second, so the suite runs as a few shards, not one process per
# test. The tests of the Wine user's own folders run alone: they put files where every other test's
# processor looks.
set(VESPERINE_WINDOWS_TEST_SHARDS 4)
math(EXPR last_shard "${VESPERINE_WINDOWS_TEST_SHARDS} - 1")
foreach(shard RANGE ${last_shard})
    add_test(NAME windows_tests_${shard} COMMAND vesperine_tests --gtest_filter=-WindowsFolders.*:RenderParity.*:StateExchange.*)
    set_tests_properties(windows_tests_${shard} PROPERTIES
        ENVIRONMENT "GTEST_TOTAL_SHARDS=${VESPERINE_WINDOWS_TEST_SHARDS};GTEST_SHARD_INDEX=${shard}"
        TIMEOUT 900 COST 100)
endforeach()
add_test(NAME windows_user_folders COMMAND vesperine_tests --gtest_filter=WindowsFolders.*)
set_tests_properties(windows_user_folders PROPERTIES RUN_SERIAL TRUE TIMEOUT 300)

# The programs must need nothing but Windows' own DLLs: a user's machine has no MinGW runtime.
foreach(program Vesperine_VST3 Vesperine_Standalone vesperine-render)
    if(TARGET ${program})
        add_test(NAME windows_imports_${program}
            COMMAND ${CMAKE_COMMAND} -DOBJDUMP=${VESPERINE_MINGW_TRIPLE}-objdump -DMODULE=$<TARGET_FILE:${program}>
                -P ${CMAKE_SOURCE_DIR}/cmake/CheckWindowsImports.cmake)
    endif()
endforeach()

# A project saved on one system opens on the other (tests/StateExchangeTests.cpp), in both directions
# when the Linux build's test program is at hand.
set(VESPERINE_LINUX_BUILD_DIR ${CMAKE_SOURCE_DIR}/build CACHE PATH "The Linux build the Windows one is compared with")
set(VESPERINE_LINUX_TESTS ${VESPERINE_LINUX_BUILD_DIR}/vesperine_tests)
set(exchange ${CMAKE_BINARY_DIR}/state-exchange)
# Runs a Linux program, or reports the test skipped (77) when the Linux build has not made it.
set(VESPERINE_IF_BUILT sh -c "test -x \"$1\" || exit 77 && exec \"$@\"" if-built)
add_test(NAME windows_saves_project COMMAND vesperine_tests --gtest_filter=StateExchange.SavesAProjectWithATake)
add_test(NAME linux_saves_project
    COMMAND ${VESPERINE_IF_BUILT} ${VESPERINE_LINUX_TESTS} --gtest_filter=StateExchange.SavesAProjectWithATake)
add_test(NAME windows_opens_linux_project COMMAND vesperine_tests --gtest_filter=StateExchange.RestoresTheOtherSystemsProject)
add_test(NAME linux_opens_windows_project
    COMMAND ${VESPERINE_IF_BUILT} ${VESPERINE_LINUX_TESTS} --gtest_filter=StateExchange.RestoresTheOtherSystemsProject)
set_tests_properties(windows_saves_project windows_opens_linux_project PROPERTIES
    ENVIRONMENT "VESPERINE_STATE_EXCHANGE=${VESPERINE_WINE_ROOT}${exchange};VESPERINE_STATE_FROM=linux")
set_tests_properties(linux_saves_project linux_opens_windows_project PROPERTIES
    ENVIRONMENT "VESPERINE_STATE_EXCHANGE=${exchange};VESPERINE_STATE_FROM=windows" SKIP_RETURN_CODE 77)
set_tests_properties(windows_saves_project PROPERTIES FIXTURES_SETUP windows_project)
set_tests_properties(linux_saves_project PROPERTIES FIXTURES_SETUP linux_project)
set_tests_properties(windows_opens_linux_project PROPERTIES FIXTURES_REQUIRED linux_project)
set_tests_properties(linux_opens_windows_project PROPERTIES FIXTURES_REQUIRED windows_project)

# vesperine-render on Windows renders the demo voice as the Linux build's renderer does (from the
# Linux build folder, when there is one), and refuses a file it cannot read in one line.
if(TARGET vesperine-render)
    set(demo_voice resources/demo/hello_there.wav)
    add_test(NAME windows_renderer_demo
        COMMAND vesperine-render ${VESPERINE_WINE_ROOT}${CMAKE_SOURCE_DIR}/${demo_voice} --position 4.0
            --output ${VESPERINE_WINE_ROOT}${VESPERINE_RENDER_PARITY_DIR}/windows/hello_there)
    add_test(NAME linux_renderer_demo
        COMMAND ${VESPERINE_IF_BUILT} ${VESPERINE_LINUX_BUILD_DIR}/vesperine-render ${CMAKE_SOURCE_DIR}/${demo_voice} --position 4.0
            --output ${VESPERINE_RENDER_PARITY_DIR}/linux/hello_there)
    set_tests_properties(windows_renderer_demo linux_renderer_demo PROPERTIES
        FIXTURES_SETUP demo_renders SKIP_RETURN_CODE 77 TIMEOUT 300)
    add_test(NAME windows_renderer_matches_linux COMMAND vesperine_tests --gtest_filter=RenderParity.*)
    set_tests_properties(windows_renderer_matches_linux PROPERTIES FIXTURES_REQUIRED demo_renders)

    add_test(NAME windows_renderer_unreadable_file
        COMMAND ${CMAKE_COMMAND} -DEMULATOR=${VESPERINE_WINE} -DRENDERER=$<TARGET_FILE:vesperine-render>
            -DINPUT=${VESPERINE_WINE_ROOT}${CMAKE_SOURCE_DIR}/README.md
            -DOUTPUT=${VESPERINE_WINE_ROOT}${VESPERINE_RENDER_PARITY_DIR}/unreadable
            -P ${CMAKE_SOURCE_DIR}/cmake/CheckRenderFailure.cmake)
endif()
