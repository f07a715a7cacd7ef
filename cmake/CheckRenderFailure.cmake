# The renderer given a file it cannot read must say so in one line and end with a non-zero exit
# code. Run with -DEMULATOR=<wine or empty> -DRENDERER=<program> -DINPUT=<unreadable file>
# -DOUTPUT=<output prefix>.
cmake_minimum_required(VERSION 3.22)
execute_process(COMMAND ${EMULATOR} ${RENDERER} ${INPUT} --output ${OUTPUT}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE error)

if(result EQUAL 0)
    message(FATAL_ERROR "the renderer succeeded on ${INPUT}")
endif()
string(STRIP "${error}" error)
if(error STREQUAL "" OR error MATCHES "\n")
    message(FATAL_ERROR "expected one line on the error output, got:\n${error}")
endif()
message(STATUS "exit code ${result}: ${error}")
