# Known defects of the framework release we build against, mended in a build-tree copy of the
# affected framework files. The system copy stays untouched; each patch lives in patches/.

set(VESPERINE_PATCHED_JUCE_DIR ${CMAKE_BINARY_DIR}/patched-juce)
find_program(VESPERINE_PATCH_PROGRAM patch REQUIRED)

# Applies each of patch_files, in order, to the framework files staged in `staging`, then copies the
# listed files (relative to it) into copy_root. Files whose patched text has not changed keep their
# time stamps, so nothing rebuilds. Stops the configure step when a patch no longer applies.
function(vesperine_apply_staged_patches staging patch_files copy_root)
    foreach(patch_file IN LISTS patch_files)
        execute_process(
            COMMAND ${VESPERINE_PATCH_PROGRAM} --batch --silent -p1 -d ${staging} -i ${patch_file}
            RESULT_VARIABLE result)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "Could not apply ${patch_file} to the framework in ${JUCE_MODULES_DIR}")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${patch_file})
    endforeach()
    foreach(relative IN LISTS ARGN)
        get_filename_component(folder ${copy_root}/${relative} DIRECTORY)
        file(MAKE_DIRECTORY ${folder})
        file(COPY_FILE ${staging}/${relative} ${copy_root}/${relative} ONLY_IF_DIFFERENT)
    endforeach()
    file(REMOVE_RECURSE ${staging})
endfunction()

# Copies the listed module files (paths relative to the modules folder) into
# VESPERINE_PATCHED_JUCE_DIR with patch_files (one, or a list applied in order) applied.
function(vesperine_patch_juce_files patch_files)
    set(staging ${CMAKE_BINARY_DIR}/patched-juce-staging)
    file(REMOVE_RECURSE ${staging})
    foreach(relative IN LISTS ARGN)
        get_filename_component(folder ${staging}/${relative} DIRECTORY)
        file(COPY ${JUCE_MODULES_DIR}/${relative} DESTINATION ${folder})
    endforeach()
    vesperine_apply_staged_patches(${staging} "${patch_files}" ${VESPERINE_PATCHED_JUCE_DIR} ${ARGN})
endfunction()

# Makes a framework target compile the build-tree copy of one of its source files (in
# VESPERINE_PATCHED_JUCE_DIR, or in the folder given as a third argument).
function(vesperine_use_patched_juce_source target relative)
    set(copy_root ${VESPERINE_PATCHED_JUCE_DIR})
    if(ARGC GREATER 2)
        set(copy_root ${ARGV2})
    endif()
    get_target_property(sources ${target} INTERFACE_SOURCES)
    list(TRANSFORM sources REPLACE "^${JUCE_MODULES_DIR}/${relative}$" "${copy_root}/${relative}")
    if(NOT "${copy_root}/${relative}" IN_LIST sources)
        message(FATAL_ERROR "${target} does not compile ${relative}")
    endif()
    set_target_properties(${target} PROPERTIES INTERFACE_SOURCES "${sources}")
endfunction()

# Copies a whole framework module into copy_root and applies patch_file to the copy. For headers
# that the module includes by relative paths, which only a copy of the module can replace.
function(vesperine_patch_juce_module module patch_file copy_root)
    set(staging ${CMAKE_BINARY_DIR}/patched-juce-staging)
    file(REMOVE_RECURSE ${staging})
    file(COPY ${JUCE_MODULES_DIR}/${module} DESTINATION ${staging})
    file(GLOB_RECURSE files RELATIVE ${staging} ${staging}/${module}/*)
    vesperine_apply_staged_patches(${staging} ${patch_file} ${copy_root} ${files})
endfunction()

# LV2, one fault a patch, applied in this order:
# - scale points of choice parameters carry real values, as the plug-in reads them from hosts;
# - the time position runs on between the host's position messages;
# - block lengths given as 8-byte integers are read (instantiation failed without them);
# - a program without a name is not written as a preset;
# - the host's patch:Get is answered with the current values;
# - the host's window follows the size the plug-in's window takes;
# - a resizable window is not described as one the user may not resize.
set(VESPERINE_LV2_PATCHES scale-point-values position-between-messages integer-block-length-options
    unnamed-program-preset answer-patch-get host-window-follows-editor resizable-ui-description)
list(TRANSFORM VESPERINE_LV2_PATCHES PREPEND ${CMAKE_SOURCE_DIR}/patches/juce-lv2-)
list(TRANSFORM VESPERINE_LV2_PATCHES APPEND .patch)
vesperine_patch_juce_files("${VESPERINE_LV2_PATCHES}"
    juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp
    juce_audio_plugin_client/LV2/juce_LV2_Client.cpp)
vesperine_use_patched_juce_source(juce_audio_plugin_client_LV2
    juce_audio_plugin_client/juce_audio_plugin_client_LV2.cpp)

# VST3: the wrapper copied a channel map (and its std::vector) on every process call, one
# allocation and free per audio block. The wrapper includes the header with angle brackets, so the
# plug-in's VST3 target searches the patched copy first (vesperine_use_patched_juce_headers).
vesperine_patch_juce_files(${CMAKE_SOURCE_DIR}/patches/juce-vst3-channel-map-reference.patch
    juce_audio_processors/format_types/juce_VST3Common.h)

# Makes a target find the patched framework headers before the system's.
function(vesperine_use_patched_juce_headers target)
    target_include_directories(${target} BEFORE PRIVATE ${VESPERINE_PATCHED_JUCE_DIR})
endfunction()

# clang 19 and later reject a constructor template of AudioPluginInstance that no instantiation
# could compile. The sanitizer builds use clang, so they compile a copy of the module without it:
# its headers come first on every include path and the module's sources are the copy's.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 19)
    set(VESPERINE_PATCHED_JUCE_MODULES ${CMAKE_BINARY_DIR}/patched-juce-modules)
    vesperine_patch_juce_module(juce_audio_processors
        ${CMAKE_SOURCE_DIR}/patches/juce-plugin-instance-layout-constructor.patch ${VESPERINE_PATCHED_JUCE_MODULES})
    include_directories(BEFORE ${VESPERINE_PATCHED_JUCE_MODULES})
    foreach(source juce_audio_processors.cpp juce_audio_processors_ara.cpp juce_audio_processors_lv2_libs.cpp)
        vesperine_use_patched_juce_source(juce_audio_processors juce_audio_processors/${source}
            ${VESPERINE_PATCHED_JUCE_MODULES})
    endforeach()
endif()
