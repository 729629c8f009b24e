# SPDX-License-Identifier: MIT
# Installation: the shared library with its soname links, the header, the
# tool, a pkg-config file and a CMake package. Included by the top-level
# CMakeLists.txt once every target exists.
include(CMakePackageConfigHelpers)

install(TARGETS OstraXi
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/include/OstraXi.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})

# pkg-config: the plain paths of the prefix the tree is installed under,
# which `cmake --install --prefix` may choose after the build; so the file is
# written at install time.
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  message(FATAL_ERROR "OstraXi installs with a CMAKE_INSTALL_LIBDIR and INCLUDEDIR relative to the prefix")
endif()
set(OSTRAXI_PC_PREFIX "@OSTRAXI_PC_PREFIX@")
configure_file(${PROJECT_SOURCE_DIR}/cmake/OstraXi.pc.in ${PROJECT_BINARY_DIR}/OstraXi.pc.in @ONLY)
install(CODE "
  set(OSTRAXI_PC_PREFIX \"\${CMAKE_INSTALL_PREFIX}\")
  configure_file(\"${PROJECT_BINARY_DIR}/OstraXi.pc.in\" \"${PROJECT_BINARY_DIR}/OstraXi.pc\" @ONLY)")
install(FILES ${PROJECT_BINARY_DIR}/OstraXi.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# CMake package.
set(OSTRAXI_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/OstraXi)
get_target_property(OSTRAXI_LIBRARY_VERSION OstraXi VERSION)
get_target_property(OSTRAXI_LIBRARY_SOVERSION OstraXi SOVERSION)
set(OSTRAXI_LIBRARY_FILE
  ${CMAKE_SHARED_LIBRARY_PREFIX}OstraXi${CMAKE_SHARED_LIBRARY_SUFFIX}.${OSTRAXI_LIBRARY_VERSION})
set(OSTRAXI_LIBRARY_SONAME
  ${CMAKE_SHARED_LIBRARY_PREFIX}OstraXi${CMAKE_SHARED_LIBRARY_SUFFIX}.${OSTRAXI_LIBRARY_SOVERSION})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/OstraXiConfig.cmake.in
  ${PROJECT_BINARY_DIR}/OstraXiConfig.cmake
  INSTALL_DESTINATION ${OSTRAXI_CMAKE_DIR}
  PATH_VARS CMAKE_INSTALL_LIBDIR CMAKE_INSTALL_INCLUDEDIR)
write_basic_package_version_file(${PROJECT_BINARY_DIR}/OstraXiConfigVersion.cmake
  VERSION ${PROJECT_VERSION}
  COMPATIBILITY SameMajorVersion)
install(FILES
  ${PROJECT_BINARY_DIR}/OstraXiConfig.cmake
  ${PROJECT_BINARY_DIR}/OstraXiConfigVersion.cmake
  DESTINATION ${OSTRAXI_CMAKE_DIR})

# The reference, when the docs target has rendered it: the manual pages and
# the HTML page.
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/man/ DESTINATION ${CMAKE_INSTALL_MANDIR} OPTIONAL)
install(DIRECTORY ${PROJECT_BINARY_DIR}/docs/html/ DESTINATION ${CMAKE_INSTALL_DOCDIR}/html OPTIONAL)
