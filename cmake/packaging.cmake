# Install rules and the Debian package.
#
# Included from the top-level CMakeLists.txt after the uplimit target is defined.
#   cmake --install BUILD --prefix PREFIX   gives PREFIX/bin/uplimit and
#                                           PREFIX/share/man/man1/uplimit.1
#   cpack --config BUILD/CPackConfig.cmake -G DEB
#                                           gives BUILD/uplimit_<version>_<arch>.deb, installing
#                                           under /usr, with the manual page gzipped as Debian
#                                           wants it.

include(GNUInstallDirs)

install(TARGETS uplimit RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(FILES ${PROJECT_SOURCE_DIR}/docs/uplimit.1 DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)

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
  "output is exact to the byte.")
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION science)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# The run-time libraries, as dpkg-shlibdeps finds them in the binary: none for the default
# static executable, the C and C++ libraries for a build with -DUPLIMIT_STATIC=OFF.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS OFF)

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
