# Cross-builds for 64-bit Windows with Debian's MinGW-w64 (POSIX threads). Libraries are looked
# up in the compiler's own folder and in the static libraries built by
# scripts/build-mingw-libs.sh (VESPERINE_MINGW_PREFIX); programs such as juceaide are the build
# machine's own.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VESPERINE_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VESPERINE_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VESPERINE_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${VESPERINE_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${VESPERINE_MINGW_TRIPLE}-gcc-ar-posix)
set(CMAKE_RANLIB ${VESPERINE_MINGW_TRIPLE}-gcc-ranlib-posix)

set(CMAKE_FIND_ROOT_PATH /usr/${VESPERINE_MINGW_TRIPLE})
if(VESPERINE_MINGW_PREFIX)
    list(PREPEND CMAKE_FIND_ROOT_PATH ${VESPERINE_MINGW_PREFIX})
endif()
# Passed on to the try_compile projects CMake makes while it probes the compiler.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VESPERINE_MINGW_PREFIX)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

# Everything static: the modules and programs import Windows' own DLLs only.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
# zlib too: its import library (libz.dll.a) would make the modules load zlib1.dll. Build folders
# configured before keep the import library in their cache, so it is looked up again.
set(ZLIB_USE_STATIC_LIBS ON)
if(ZLIB_LIBRARY_RELEASE MATCHES "\\.dll\\.a$")
    unset(ZLIB_LIBRARY_RELEASE CACHE)
endif()

# JUCE's CMake package is the build machine's: it brings juceaide, which runs here.
if(NOT JUCE_DIR)
    file(GLOB VESPERINE_HOST_JUCE_DIRS /usr/lib/*-linux-gnu/cmake/JUCE-*)
    list(GET VESPERINE_HOST_JUCE_DIRS 0 JUCE_DIR)
endif()

# Windows programs that CTest runs run under Wine (scripts/test-windows.sh prepares it).
set(CMAKE_CROSSCOMPILING_EMULATOR /usr/lib/wine/wine64)
