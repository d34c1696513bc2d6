# What `cmake --install` lays out beside the player, the plug-ins and the header (installed where
# they are built), and the Debian package made from it (`cpack -G DEB` in the build folder):
#   bin/QuorinPlayerSmall
#   lib/quorin/plugins/NAME.so + NAME.inf       the shipped plug-ins
#   include/quorin/quorin_plugin.h              the plug-in contract
#   lib/cmake/Quorin/                           find_package(Quorin): Quorin::plugin,
#                                               quorin_add_plugin, Quorin::QuorinPlayerSmall
#   lib/pkgconfig/quorin.pc                     the same for builds without CMake
#   share/quorin/examples/NAME/                 the example demos and the plug-in template
#   share/doc/quorin/                           the README and stagehand's method reference
#   share/man/man1/QuorinPlayerSmall.1
# Every path inside the package files is relative to the installation, so an installation that
# is moved or unpacked elsewhere keeps working.
include(CMakePackageConfigHelpers)

set(QUORIN_INSTALL_CMAKEDIR lib/cmake/Quorin)
set(QUORIN_INSTALL_PKGCONFIGDIR lib/pkgconfig)
set(QUORIN_INSTALL_DOCDIR ${CMAKE_INSTALL_DATAROOTDIR}/doc/quorin)
set(package_dir ${CMAKE_CURRENT_LIST_DIR}/package)

# The CMake package.
install(EXPORT QuorinTargets NAMESPACE Quorin:: DESTINATION ${QUORIN_INSTALL_CMAKEDIR})
configure_package_config_file(${package_dir}/QuorinConfig.cmake.in
    ${CMAKE_BINARY_DIR}/package/QuorinConfig.cmake
    INSTALL_DESTINATION ${QUORIN_INSTALL_CMAKEDIR}
    PATH_VARS QUORIN_INSTALL_PLUGINDIR)
write_basic_package_version_file(${CMAKE_BINARY_DIR}/package/QuorinConfigVersion.cmake
    VERSION ${PROJECT_VERSION}
    COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_BINARY_DIR}/package/QuorinConfig.cmake
              ${CMAKE_BINARY_DIR}/package/QuorinConfigVersion.cmake
              ${CMAKE_CURRENT_LIST_DIR}/QuorinPlugin.cmake
              ${CMAKE_CURRENT_LIST_DIR}/QuorinMethodList.cmake
        DESTINATION ${QUORIN_INSTALL_CMAKEDIR})

# pkg-config.
configure_file(${package_dir}/quorin.pc.in ${CMAKE_BINARY_DIR}/package/quorin.pc @ONLY)
install(FILES ${CMAKE_BINARY_DIR}/package/quorin.pc DESTINATION ${QUORIN_INSTALL_PKGCONFIGDIR})

# Every folder of examples/. The installed demos carry no plug-ins: the player takes the
# installed ones (a binary has no place under share/, and one copy of each plug-in serves all).
file(GLOB example_entries LIST_DIRECTORIES true ${CMAKE_SOURCE_DIR}/examples/*)
foreach(entry IN LISTS example_entries)
    if(IS_DIRECTORY ${entry})
        install(DIRECTORY ${entry} DESTINATION ${QUORIN_INSTALL_DATADIR}/examples)
    endif()
endforeach()

# Documents.
install(FILES ${CMAKE_SOURCE_DIR}/README.md DESTINATION ${QUORIN_INSTALL_DOCDIR})
install(FILES ${CMAKE_SOURCE_DIR}/plugins/stagehand/README.md
        DESTINATION ${QUORIN_INSTALL_DOCDIR}/stagehand)
install(DIRECTORY ${CMAKE_SOURCE_DIR}/plugins/stagehand/pictures
        DESTINATION ${QUORIN_INSTALL_DOCDIR}/stagehand)
install(FILES ${CMAKE_SOURCE_DIR}/docs/QuorinPlayerSmall.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

# The Debian package: cpack -G DEB in the build folder writes quorin_VERSION_ARCH.deb there.
set(QUORIN_PACKAGE_MAINTAINER "Quorin developers <quorin@invalid>"
    CACHE STRING "The Maintainer field of the Debian package")
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME quorin)
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time demo player with OpenGL effect plug-ins")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
    "Quorin plays demos: real-time audiovisual presentations in which OpenGL scenes follow a\n"
    "soundtrack. QuorinPlayerSmall reads a project file, loads the effect plug-ins it names\n"
    "and streams its music. Three plug-ins come with it: meshvault (3DS models), prismlawn\n"
    "(a fogged lattice of cubes) and stagehand (camera, light, colour, fog and fades), with\n"
    "example demos, a plug-in template and the files to build plug-ins of one's own.")
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${QUORIN_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
# The libraries the programs link, found by dpkg-shlibdeps; the rest is looked up at run time.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "libgl1-mesa-dri, fonts-liberation2, ffmpeg")
set(CPACK_DEBIAN_PACKAGE_SUGGESTS "cmake, pkg-config, g++")
include(CPack)
