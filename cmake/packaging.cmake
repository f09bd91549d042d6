# Install rules and the Debian packages.
#
# Included from the top-level CMakeLists.txt after the targets are defined.
#   cmake --install BUILD --prefix PREFIX   gives PREFIX/bin/uplimit and uplimit-table (installed
#                                           from table/) with their manual pages, the
#                                           library (lib/libuplimit.so.1, lib/libuplimit.a), its
#                                           headers (include/uplimit/), lib/pkgconfig/uplimit.pc
#                                           and the CMake package (lib/cmake/uplimit/)
#   cpack --config BUILD/CPackConfig.cmake -G DEB
#                                           gives, as Debian splits a library, the program
#                                           (uplimit_*.deb), the run-time library
#                                           (libuplimit1_*.deb) and the development files
#                                           (libuplimit-dev_*.deb), installing under /usr, with
#                                           the manual page gzipped as Debian wants it.

include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS uplimit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT program)
install(FILES ${PROJECT_SOURCE_DIR}/docs/uplimit.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
  COMPONENT program)

install(TARGETS uplimit_shared EXPORT uplimitTargets
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library NAMELINK_COMPONENT development
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT library)
install(TARGETS uplimit_static EXPORT uplimitTargets
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT development)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/uplimit DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}
  COMPONENT development)

set(UPLIMIT_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/uplimit)
install(EXPORT uplimitTargets NAMESPACE uplimit:: DESTINATION ${UPLIMIT_CMAKE_DIR}
  COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/uplimitConfig.cmake.in
  ${PROJECT_BINARY_DIR}/uplimitConfig.cmake INSTALL_DESTINATION ${UPLIMIT_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/uplimitConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/uplimitConfig.cmake
  ${PROJECT_BINARY_DIR}/uplimitConfigVersion.cmake DESTINATION ${UPLIMIT_CMAKE_DIR}
  COMPONENT development)

# pkg-config: the shared library by default; `pkg-config --static` adds what the static archive
# needs from the C++ run time, so that a C program can link it too.
# The file finds its prefix from where it lies, so the tree can be installed anywhere.
file(RELATIVE_PATH UPLIMIT_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" UPLIMIT_PC_TO_PREFIX "${UPLIMIT_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/uplimit.pc.in ${PROJECT_BINARY_DIR}/uplimit.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/uplimit.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
  COMPONENT development)

set(UPLIMIT_PACKAGE_CONTACT "uplimit maintainers <uplimit@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME uplimit)
set(CPACK_PACKAGE_VENDOR "uplimit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${UPLIMIT_PACKAGE_CONTACT}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "upper limit of a non-negative quantity from one Gaussian measurement")
# Lines of at most 80 characters for the Description field of the control file.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "uplimit is an interactive console program that reads a confidence level CL,"
  "a measured value X0 and its Gaussian standard deviation sigma, and prints"
  "two upper limits: the CL-quantile of the Gaussian, and the limit recommended"
  "for measurements near the physical boundary at zero, which sets aside the"
  "probability below zero. Every quantity is a single-precision real, and the"
  "output is exact to the byte. uplimit-table computes the same limits for every"
  "row of a table of measurements, as CSV, TSV or JSON Lines.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL program library development)
if(TARGET uplimit_python)
  list(APPEND CPACK_COMPONENTS_ALL python)
endif()
set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME uplimit)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_NAME libuplimit${UPLIMIT_LIBRARY_SOVERSION})
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libuplimit-dev)
set(CPACK_DEBIAN_PYTHON_PACKAGE_NAME python3-uplimit)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_PYTHON_PACKAGE_SECTION python)
# Each package's Description: its own summary line, then the text shared by all of them.
set(CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "upper limits of a Gaussian measurement near zero - shared library\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "upper limits of a Gaussian measurement near zero - development files\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_DEBIAN_PYTHON_DESCRIPTION
  "upper limits of a Gaussian measurement near zero - Python module\n${CPACK_PACKAGE_DESCRIPTION}")
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libuplimit${UPLIMIT_LIBRARY_SOVERSION} (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "python3, python3-numpy")
# The library package carries a shlibs file, so that programs built on it depend on it.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries, as dpkg-shlibdeps finds them in the binary: none for the default
# static executable, the C and C++ libraries for a build with -DUPLIMIT_STATIC=OFF.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Debian installs manual pages gzipped. The staged tree is compressed just before the package
# is made, so that `cmake --install` still gives the plain page.
set(_uplimit_gzip_script ${PROJECT_BINARY_DIR}/cpack-gzip-man.cmake)
file(WRITE ${_uplimit_gzip_script} [=[
file(GLOB_RECURSE _pages "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
list(FILTER _pages INCLUDE REGEX "/man/man[1-9]/[^/]+\\.[1-9]$")
if(NOT _pages)
  message(FATAL_ERROR "no manual page in ${CPACK_TEMPORARY_INSTALL_DIRECTORY}")
endif()
foreach(_page IN LISTS _pages)
  execute_process(COMMAND gzip -9nf "${_page}" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${_page} failed")
  endif()
endforeach()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${_uplimit_gzip_script})

set(CPACK_GENERATOR DEB)
include(CPack)
