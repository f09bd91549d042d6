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
#                                           (libuplimit-dev_*.deb) and the Python module
#                                           (python3-uplimit_*.deb), installing under /usr (the
#                                           libraries in the multiarch directory: configure with
#                                           -DCMAKE_INSTALL_PREFIX=/usr, as the `package` preset
#                                           does), each with its copyright and changelog and the
#                                           manual pages gzipped as Debian wants them.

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

# pkg-config, three modules: `uplimit` the shared library (C; `--static` adds what the archive
# needs from the C++ run time); `uplimit-static` the archive itself, named by its path because
# the linker takes the shared library whenever both lie in one directory; `uplimit-cxx` the C++
# interface's -std=c++20, kept out of `uplimit` because a C compiler refuses that flag.
# Each file finds its prefix from where it lies, so the tree can be installed anywhere.
file(RELATIVE_PATH UPLIMIT_PC_TO_PREFIX /${CMAKE_INSTALL_LIBDIR}/pkgconfig /)
string(REGEX REPLACE "/$" "" UPLIMIT_PC_TO_PREFIX "${UPLIMIT_PC_TO_PREFIX}")
foreach(module IN ITEMS uplimit uplimit-static uplimit-cxx)
  configure_file(${PROJECT_SOURCE_DIR}/cmake/${module}.pc.in ${PROJECT_BINARY_DIR}/${module}.pc @ONLY)
  install(FILES ${PROJECT_BINARY_DIR}/${module}.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig
    COMPONENT development)
endforeach()

set(UPLIMIT_PACKAGE_CONTACT "uplimit maintainers <uplimit@example.org>"
    CACHE STRING "Maintainer named in the Debian package")

set(CPACK_PACKAGE_NAME uplimit)
set(CPACK_PACKAGE_VENDOR "uplimit")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_CONTACT "${UPLIMIT_PACKAGE_CONTACT}")
# Lines of at most 80 characters for the Description field of the control file: each package's
# own synopsis, then what it holds, then the text shared by all of them. (No
# CPACK_PACKAGE_DESCRIPTION_SUMMARY: CPack would put that one line above every package's own.)
string(JOIN "\n" _uplimit_common_description
  "A measurement gave X0 with a Gaussian standard deviation sigma of a quantity"
  "that cannot be negative. uplimit gives, for a confidence level CL, the"
  "CL-quantile of the Gaussian, the limit recommended near the physical boundary"
  "at zero (which sets aside the probability below zero), exactly as its console"
  "program computes them in single precision, and the unified (Feldman-Cousins)"
  "interval in double precision.")
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "The interactive console program uplimit reads CL, X0 and sigma and prints the"
  "two upper limits, exact to the byte; uplimit-table computes them for every row"
  "of a table of measurements, as CSV, TSV or JSON Lines."
  "${_uplimit_common_description}")
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
  "upper limits of a Gaussian measurement near zero - programs\n${CPACK_PACKAGE_DESCRIPTION}")
string(JOIN "\n" CPACK_DEBIAN_LIBRARY_DESCRIPTION
  "upper limits of a Gaussian measurement near zero - shared library"
  "The shared library libuplimit.so.1 with its C interface, which gives the"
  "console program's limits bit for bit and the unified interval, thread-safe."
  "${_uplimit_common_description}")
string(JOIN "\n" CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
  "upper limits of a Gaussian measurement near zero - development files"
  "The C header uplimit/uplimit.h, the C++20 header uplimit/uplimit.hpp, the"
  "static library, the pkg-config modules uplimit, uplimit-static and"
  "uplimit-cxx, and the CMake package (find_package(uplimit))."
  "${_uplimit_common_description}")
string(JOIN "\n" CPACK_DEBIAN_PYTHON_DESCRIPTION
  "upper limits of a Gaussian measurement near zero - Python module"
  "The Python 3 module uplimit: the console program's limits over NumPy arrays,"
  "bit for bit, its number reader and value field, and the unified interval."
  "${_uplimit_common_description}")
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
set(CPACK_COMPONENT_DEVELOPMENT_DEPENDS library)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS
  "libuplimit${UPLIMIT_LIBRARY_SOVERSION} (= ${PROJECT_VERSION})")
# The extension module is built for one Python version (python/ says which).
set(CPACK_DEBIAN_PYTHON_PACKAGE_DEPENDS "${UPLIMIT_PYTHON_PACKAGE_DEPENDS}")
# The library package carries a shlibs file, so that programs built on it depend on it, and
# the ldconfig trigger, so that the linker's cache learns of it when it is installed.
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
file(WRITE ${PROJECT_BINARY_DIR}/debian-library/triggers "activate-noawait ldconfig\n")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_BINARY_DIR}/debian-library/triggers)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries, as dpkg-shlibdeps finds them in the binary: none for the default
# static executable, the C and C++ libraries for a build with -DUPLIMIT_STATIC=OFF.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

# Debian's shape of each package, made in the staged tree just before the packages are built,
# so that `cmake --install` still gives plain pages and no Debian files: the manual pages
# gzipped, and in every package usr/share/doc/PACKAGE/ its copyright (machine-readable, the
# licence's full text) and changelog.Debian.gz. The libraries must be in the multiarch
# directory; a tree configured for another prefix is refused rather than packaged with lib/.
set(CPACK_UPLIMIT_LICENSE_FILE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_UPLIMIT_CHANGELOG_FILE ${PROJECT_SOURCE_DIR}/cmake/changelog.Debian)
set(CPACK_UPLIMIT_LIBDIR ${CMAKE_INSTALL_LIBDIR})
set(CPACK_UPLIMIT_MULTIARCH "${CMAKE_LIBRARY_ARCHITECTURE}")
set(_uplimit_debian_script ${PROJECT_BINARY_DIR}/cpack-debian-files.cmake)
file(WRITE ${_uplimit_debian_script} [=[
if(CPACK_UPLIMIT_MULTIARCH AND NOT CPACK_UPLIMIT_LIBDIR STREQUAL "lib/${CPACK_UPLIMIT_MULTIARCH}")
  message(FATAL_ERROR "the libraries would go to /usr/${CPACK_UPLIMIT_LIBDIR}, not the multiarch "
    "/usr/lib/${CPACK_UPLIMIT_MULTIARCH}: configure with -DCMAKE_INSTALL_PREFIX=/usr "
    "(cmake --preset package)")
endif()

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

# The copyright file: the licence's text after its title and copyright lines, each line indented
# by one blank and an empty line written as " .".
# (file(STRINGS) would drop the empty lines: the text is split by hand.)
file(READ "${CPACK_UPLIMIT_LICENSE_FILE}" _license)
string(REGEX REPLACE "\n$" "" _license "${_license}")
string(REPLACE ";" "\\;" _license "${_license}")
string(REPLACE "\n" ";" _license "${_license}")
list(GET _license 2 _holder)
string(REGEX REPLACE "^Copyright \\(c\\) " "" _holder "${_holder}")
list(SUBLIST _license 5 -1 _terms)
set(_copyright "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n")
string(APPEND _copyright "Upstream-Name: uplimit\n\nFiles: *\nCopyright: ${_holder}\n")
string(APPEND _copyright "License: BSD-3-Clause\n")
foreach(_line IN LISTS _terms)
  if(_line STREQUAL "")
    string(APPEND _copyright " .\n")
  else()
    string(APPEND _copyright " ${_line}\n")
  endif()
endforeach()

# The programs are linked statically on purpose (they start in a fraction of the time of a
# dynamically linked program); Debian's checker is told so.
set(_overrides "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/program${CPACK_PACKAGING_INSTALL_PREFIX}/share/lintian/overrides")
file(MAKE_DIRECTORY "${_overrides}")
file(WRITE "${_overrides}/${CPACK_DEBIAN_PROGRAM_PACKAGE_NAME}" "\
# Linked statically on purpose: a static program starts in a fraction of the time.
${CPACK_DEBIAN_PROGRAM_PACKAGE_NAME}: statically-linked-binary [usr/bin/uplimit]
${CPACK_DEBIAN_PROGRAM_PACKAGE_NAME}: statically-linked-binary [usr/bin/uplimit-table]
")

foreach(_component IN LISTS CPACK_COMPONENTS_ALL)
  string(TOUPPER "${_component}" _upper)
  set(_package "${CPACK_DEBIAN_${_upper}_PACKAGE_NAME}")
  set(_doc "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/${_component}${CPACK_PACKAGING_INSTALL_PREFIX}/share/doc/${_package}")
  file(MAKE_DIRECTORY "${_doc}")
  file(WRITE "${_doc}/copyright" "${_copyright}")
  file(COPY_FILE "${CPACK_UPLIMIT_CHANGELOG_FILE}" "${_doc}/changelog.Debian")
  execute_process(COMMAND gzip -9nf "${_doc}/changelog.Debian" RESULT_VARIABLE _rc)
  if(NOT _rc EQUAL 0)
    message(FATAL_ERROR "gzip ${_doc}/changelog.Debian failed")
  endif()
endforeach()
]=])
set(CPACK_PRE_BUILD_SCRIPTS ${_uplimit_debian_script})

set(CPACK_GENERATOR DEB)
include(CPack)
