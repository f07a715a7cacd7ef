# Read by CPack for each generator: the Debian package holds the "system" tree under /usr, the
# tarball and the ZIP the "portable" folder (cmake/Packaging.cmake).
list(GET CPACK_INSTALL_CMAKE_PROJECTS 0 build_folder)
if(CPACK_GENERATOR STREQUAL "DEB")
    set(CPACK_INSTALL_CMAKE_PROJECTS "${build_folder};Vesperine;system;/")
else()
    set(CPACK_INSTALL_CMAKE_PROJECTS "${build_folder};Vesperine;portable;/")
endif()
