# The Debian package of the whole suite (tools/package.sh builds it with
# CPack): the nine plug-ins in every format, plughost with its manual page,
# and the README, the licence and the changelog under share/doc/<package>.
#
# Everything that names the package derives from the build's identity,
# SUITE_LV2_URI_BASE, as the LV2, VST 3 and CLAP identities do: the package
# is "<domain name>-plugins" ("https://example.org/lv2" and
# "https://audio.example.org/lv2" give example-plugins; a domain name that
# ends in "plugins" is the name as it is) unless SUITE_PACKAGE_NAME names
# it, the maintainer is the VST 3 factory's e-mail, the home page its web
# address. The version is the project's. The dependencies are computed from
# the packaged files by dpkg-shlibdeps when the package is made.
#
# The same install rules serve `cmake --install` into /usr/local.
set(SUITE_PACKAGE_NAME "" CACHE STRING
  "Name of the Debian package (empty: <domain name>-plugins, from the host of SUITE_LV2_URI_BASE)")

if(NOT SUITE_LV2_URI_BASE MATCHES "^([A-Za-z][A-Za-z0-9+.-]*)://([^/:?#]+)")
  message(FATAL_ERROR "SUITE_LV2_URI_BASE must be an absolute URI with a host (got '${SUITE_LV2_URI_BASE}')")
endif()
set(_pkg_scheme ${CMAKE_MATCH_1})
set(_pkg_host ${CMAKE_MATCH_2})
if(SUITE_PACKAGE_NAME)
  set(SUITE_PACKAGE ${SUITE_PACKAGE_NAME})
else()
  # The host's label before its top-level domain: example.org and
  # plugins.example.org both give "example".
  string(TOLOWER ${_pkg_host} _pkg_name)
  string(REGEX REPLACE "\\.[^.]+$" "" _pkg_name ${_pkg_name})
  string(REGEX REPLACE "^.*\\." "" _pkg_name ${_pkg_name})
  if(NOT _pkg_name MATCHES "plugins$")
    string(APPEND _pkg_name "-plugins")
  endif()
  set(SUITE_PACKAGE ${_pkg_name})
endif()
# Debian's rule for package names.
if(NOT SUITE_PACKAGE MATCHES "^[a-z0-9][a-z0-9+.-]+$")
  message(FATAL_ERROR "'${SUITE_PACKAGE}' is no Debian package name (lower-case letters, digits, '+', '-' and '.'; "
    "set SUITE_PACKAGE_NAME)")
endif()
set(SUITE_PACKAGE_MAINTAINER "The suite's authors <plugins@${_pkg_host}>")
set(SUITE_PACKAGE_HOMEPAGE "${_pkg_scheme}://${_pkg_host}")
set(SUITE_PACKAGE_DOC_DIR share/doc/${SUITE_PACKAGE})

# --- The documents ----------------------------------------------------------

set(_pkg_dir ${CMAKE_BINARY_DIR}/package)
file(MAKE_DIRECTORY ${_pkg_dir})

# The changelog: packaging/changelog in Debian's format, its newest entry
# for the project's version.
file(STRINGS ${CMAKE_SOURCE_DIR}/packaging/changelog _pkg_top LIMIT_COUNT 1)
if(NOT _pkg_top MATCHES "^@SUITE_PACKAGE@ \\(([^)]+)\\) ")
  message(FATAL_ERROR "packaging/changelog must start with an entry '@SUITE_PACKAGE@ (<version>) ...'")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL PROJECT_VERSION)
  message(FATAL_ERROR "packaging/changelog's newest entry is for ${CMAKE_MATCH_1}, the project is ${PROJECT_VERSION}: "
    "add an entry for ${PROJECT_VERSION}")
endif()
configure_file(${CMAKE_SOURCE_DIR}/packaging/changelog ${_pkg_dir}/changelog @ONLY)

# The copyright file in Debian's machine-readable format, holding the
# licence from LICENSE.
file(READ ${CMAKE_SOURCE_DIR}/LICENSE _pkg_license)
if(NOT _pkg_license MATCHES "Copyright \\(c\\) ([^\n]+)\n+(.*[^\n])\n*$")
  message(FATAL_ERROR "LICENSE: no 'Copyright (c) ...' line followed by the licence's text")
endif()
set(_pkg_holder ${CMAKE_MATCH_1})
set(_pkg_terms ${CMAKE_MATCH_2})
string(REPLACE "\n" "\n " _pkg_terms " ${_pkg_terms}")
string(REPLACE "\n \n" "\n .\n" _pkg_terms "${_pkg_terms}")
file(CONFIGURE OUTPUT ${_pkg_dir}/copyright CONTENT
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: ${SUITE_PACKAGE}
Upstream-Contact: ${SUITE_PACKAGE_MAINTAINER}
Source: ${SUITE_PACKAGE_HOMEPAGE}

Files: *
Copyright: ${_pkg_holder}
License: Expat
${_pkg_terms}
")

# Compressed as Debian's tools compress it (cmake/Gzip.cmake).
add_custom_command(OUTPUT ${_pkg_dir}/changelog.gz
  COMMAND ${CMAKE_COMMAND} -DIN=${_pkg_dir}/changelog -DOUT=${_pkg_dir}/changelog.gz
          -P ${CMAKE_SOURCE_DIR}/cmake/Gzip.cmake
  DEPENDS ${_pkg_dir}/changelog ${CMAKE_SOURCE_DIR}/cmake/Gzip.cmake
  COMMENT "Compressing the changelog"
  VERBATIM)
add_custom_target(suite_package_docs ALL DEPENDS ${_pkg_dir}/changelog.gz)

install(FILES ${CMAKE_SOURCE_DIR}/README.md ${CMAKE_SOURCE_DIR}/LICENSE ${_pkg_dir}/copyright ${_pkg_dir}/changelog.gz
  DESTINATION ${SUITE_PACKAGE_DOC_DIR})
# The pictures the README shows.
install(DIRECTORY ${CMAKE_SOURCE_DIR}/docs/ DESTINATION ${SUITE_PACKAGE_DOC_DIR}/docs FILES_MATCHING PATTERN "*.png")

# --- The package --------------------------------------------------------------

set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME ${SUITE_PACKAGE})
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_VENDOR ${_pkg_host})
set(CPACK_PACKAGE_CONTACT ${SUITE_PACKAGE_MAINTAINER})
set(CPACK_PACKAGE_HOMEPAGE_URL ${SUITE_PACKAGE_HOMEPAGE})
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "nine audio effects as VST 2, LV2, VST 3 and CLAP plug-ins")
set(CPACK_PACKAGE_DESCRIPTION
"Nine stereo audio-effect plug-ins for Linux hosts, each in four formats that
sound the same to the bit: a VST 2 library, an LV2 bundle, a VST 3 bundle and
a CLAP file. Qel is a compressor, VarnPhaser a phaser, Vitrane a waveshaper
with a drawn curve, Lumbra an ensemble chorus, ovk Skelvo! a loop pitch
changer, Kindra a saturation effect; Trevalle, Ostrand and Rectifier are
channel utilities. Qel, VarnPhaser, Vitrane and Lumbra bring their own
graphical editors in every format.

The package also holds plughost, a command-line host that shows, renders
audio files through and benchmarks any VST 2, VST 3 or CLAP plug-in.")
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${SUITE_PACKAGE_MAINTAINER})
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Depends: what dpkg-shlibdeps finds the packaged binaries need.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
  OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# Binaries without their symbol tables, as Debian ships them.
set(CPACK_STRIP_FILES ON)
# Without the ldconfig runs CPack adds (cmake/PackageFinish.cmake).
set(CPACK_POST_BUILD_SCRIPTS ${CMAKE_SOURCE_DIR}/cmake/PackageFinish.cmake)
# No source package: the sources are the repository.
set(CPACK_SOURCE_GENERATOR "")
include(CPack)
