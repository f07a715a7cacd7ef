# What a user downloads: how each build installs, and CPack's packages of that.
#   Linux, component "system": the Debian package's tree (/usr/lib/vst3, /usr/lib/lv2, /usr/bin, the
#     menu entry, manual pages and /usr/share/doc/vesperine).
#   Linux and Windows, component "portable": one folder with the bundles, the programs and the
#     texts, packed as the tarball or the ZIP; the Windows installer (packaging/windows/Vesperine.nsi)
#     installs the same files.
# scripts/release.sh runs CPack in both build folders and makes the installer.
if(NOT VESPERINE_BUILD_PLUGIN OR NOT TARGET vesperine-render)
    return()
endif()

set(CPACK_PACKAGE_CONTACT "HALVORN <${VESPERINE_EMAIL}>")
string(REPLACE "mailto:" "" CPACK_PACKAGE_CONTACT "${CPACK_PACKAGE_CONTACT}")
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
set(packaging ${CMAKE_SOURCE_DIR}/packaging)
set(generated ${CMAKE_BINARY_DIR}/packaging)
set(VERSION ${PROJECT_VERSION})
string(TOLOWER ${CMAKE_SYSTEM_NAME} system)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
    ${packaging}/THIRD-PARTY-NOTICES.in ${packaging}/${system}/INSTALL.txt ${CMAKE_SOURCE_DIR}/CHANGELOG.md)

# The notices: our list, then the Debian copyright files of the libraries built into the programs.
if(WIN32)
    set(notice_packages juce-modules-source libfftw3-single3 libpng16-16 libjpeg62-turbo libz-mingw-w64
        mingw-w64-x86-64-dev gcc-mingw-w64-base)
    set(text .txt) # Windows opens texts by their extension
else()
    set(notice_packages juce-modules-source libfftw3-single3)
    set(text "")
endif()
set(notices ${generated}/THIRD-PARTY-NOTICES${text})
configure_file(${packaging}/THIRD-PARTY-NOTICES.in ${notices} @ONLY)
foreach(package IN LISTS notice_packages)
    set(copyright /usr/share/doc/${package}/copyright)
    if(NOT EXISTS ${copyright})
        message(FATAL_ERROR "${copyright} is missing: the notices need the package ${package}")
    endif()
    file(READ ${copyright} copyright_text)
    file(APPEND ${notices} "\n\n==== ${package}: ${copyright} ====\n\n${copyright_text}")
endforeach()
configure_file(${packaging}/${system}/INSTALL.txt ${generated}/INSTALL.txt @ONLY)

# The portable folder.
install(DIRECTORY ${VESPERINE_VST3_BUNDLE} DESTINATION . COMPONENT portable)
install(PROGRAMS $<TARGET_FILE:vesperine-render> DESTINATION . COMPONENT portable)
install(FILES ${CMAKE_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE${text} COMPONENT portable)
install(FILES ${notices} ${generated}/INSTALL.txt ${CMAKE_SOURCE_DIR}/CHANGELOG.md DESTINATION . COMPONENT portable)
if(WIN32)
    install(PROGRAMS $<TARGET_FILE:Vesperine_Standalone> DESTINATION . COMPONENT portable)
else()
    install(DIRECTORY ${VESPERINE_LV2_BUNDLE} DESTINATION . COMPONENT portable)
    install(PROGRAMS $<TARGET_FILE:Vesperine_Standalone> DESTINATION . RENAME vesperine COMPONENT portable)
endif()

if(NOT WIN32)
    # The Debian package's tree. Its changelog and manual pages are gzipped without a time stamp.
    find_program(GZIP gzip REQUIRED)
    include(${CMAKE_SOURCE_DIR}/cmake/DebianChangelog.cmake)
    vesperine_debian_changelog(${CMAKE_SOURCE_DIR}/CHANGELOG.md vesperine "${CPACK_PACKAGE_CONTACT}"
        ${generated}/changelog)
    set(gzipped ${generated}/changelog)
    foreach(page vesperine.1 vesperine-render.1)
        configure_file(${packaging}/linux/${page} ${generated}/${page} @ONLY)
        list(APPEND gzipped ${generated}/${page})
    endforeach()
    file(COPY_FILE ${notices} ${generated}/THIRD-PARTY-NOTICES.doc)
    list(APPEND gzipped ${generated}/THIRD-PARTY-NOTICES.doc)
    foreach(file IN LISTS gzipped)
        execute_process(COMMAND ${GZIP} -9nf ${file} COMMAND_ERROR_IS_FATAL ANY)
    endforeach()

    set(doc share/doc/vesperine)
    install(DIRECTORY ${VESPERINE_VST3_BUNDLE} DESTINATION lib/vst3 COMPONENT system)
    install(DIRECTORY ${VESPERINE_LV2_BUNDLE} DESTINATION lib/lv2 COMPONENT system)
    install(PROGRAMS $<TARGET_FILE:Vesperine_Standalone> DESTINATION bin RENAME vesperine COMPONENT system)
    install(PROGRAMS $<TARGET_FILE:vesperine-render> DESTINATION bin COMPONENT system)
    install(FILES ${packaging}/linux/vesperine.desktop DESTINATION share/applications COMPONENT system)
    install(FILES ${CMAKE_SOURCE_DIR}/resources/icon.png DESTINATION share/icons/hicolor/256x256/apps
        RENAME vesperine.png COMPONENT system)
    install(FILES ${generated}/vesperine.1.gz ${generated}/vesperine-render.1.gz DESTINATION share/man/man1
        COMPONENT system)
    install(FILES ${packaging}/debian/copyright ${generated}/changelog.gz DESTINATION ${doc} COMPONENT system)
    install(FILES ${generated}/THIRD-PARTY-NOTICES.doc.gz DESTINATION ${doc} RENAME THIRD-PARTY-NOTICES.gz
        COMPONENT system)

    # Stripped as Debian strips its packages (cmake --install --strip, and CPack), in either layout.
    install(CODE "
        if(CMAKE_INSTALL_DO_STRIP)
            set(root \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\")
            file(GLOB files \${root}/lib/vst3/Vesperine.vst3/Contents/x86_64-linux/*.so \${root}/lib/lv2/Vesperine.lv2/*.so
                \${root}/bin/vesperine \${root}/bin/vesperine-render \${root}/Vesperine.vst3/Contents/x86_64-linux/*.so
                \${root}/Vesperine.lv2/*.so \${root}/vesperine \${root}/vesperine-render)
            foreach(file IN LISTS files)
                execute_process(COMMAND ${CMAKE_STRIP} --remove-section=.comment --remove-section=.note
                    --strip-unneeded \${file} COMMAND_ERROR_IS_FATAL ANY)
            endforeach()
        endif()" ALL_COMPONENTS)
endif()

# CPack: each generator packs one component (cmake/CPackComponents.cmake).
set(CPACK_PACKAGE_NAME Vesperine)
set(CPACK_PACKAGE_VENDOR HALVORN)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "reverse-reverb swells that rise into a vocal phrase")
set(CPACK_PACKAGE_DESCRIPTION "Captures a vocal phrase in step with the host's timeline, finds its first word
and renders a swell: reverb played backwards that rises out of silence into
the word, placed so that it ends just before it. With the VST3 and LV2
plug-ins, a Standalone program and the command-line renderer vesperine-render.")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_SOURCE_DIR}/cmake/CPackComponents.cmake)
if(WIN32)
    set(CPACK_GENERATOR ZIP)
    set(CPACK_PACKAGE_FILE_NAME Vesperine-${VERSION}-Windows-x64)
else()
    set(CPACK_GENERATOR DEB TGZ)
    set(CPACK_PACKAGE_FILE_NAME Vesperine-${VERSION}-Linux-x86_64)
    set(CPACK_DEBIAN_PACKAGE_NAME vesperine)
    set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set(CPACK_DEBIAN_PACKAGE_SECTION sound)
    set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
    set(CPACK_DEBIAN_PACKAGE_HOMEPAGE ${VESPERINE_WEBSITE})
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # The windows open libX11 and libXext at run time, the other X libraries when present.
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6")
    set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libxcursor1, libxinerama1, libxrandr2, libxrender1")
    set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
    set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
endif()
include(CPack)
