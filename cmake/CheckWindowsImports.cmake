# Fails unless every DLL that MODULE imports is one of Windows' own: a user's machine has no
# MinGW runtime, zlib or image libraries. Run with -DOBJDUMP=<mingw objdump> -DMODULE=<dll or exe>.
cmake_minimum_required(VERSION 3.22)
set(system_dlls
    advapi32 bcrypt comctl32 comdlg32 crypt32 d2d1 d3d11 dwmapi dwrite dxgi gdi32 imm32 kernel32
    msvcrt ole32 oleaut32 opengl32 rpcrt4 setupapi shell32 shlwapi user32 userenv uxtheme
    version winhttp wininet winmm ws2_32 wsock32)

execute_process(COMMAND ${OBJDUMP} -p ${MODULE} OUTPUT_VARIABLE dump RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${MODULE}")
endif()

string(REGEX MATCHALL "DLL Name: [^\n]+" imports "${dump}")
if(NOT imports)
    message(FATAL_ERROR "${MODULE} lists no imported DLLs")
endif()

set(foreign)
foreach(line IN LISTS imports)
    string(REGEX REPLACE "DLL Name: ([^\n]+)" "\\1" dll "${line}")
    string(STRIP "${dll}" dll)
    string(TOLOWER "${dll}" name)
    string(REGEX REPLACE "\\.dll$" "" name "${name}")
    message(STATUS "imports ${dll}")
    if(NOT name IN_LIST system_dlls)
        list(APPEND foreign ${dll})
    endif()
endforeach()

if(foreign)
    message(FATAL_ERROR "${MODULE} imports DLLs that Windows does not ship: ${foreign}")
endif()
