# Run by CPack once the Debian package is written (CPACK_POST_BUILD_SCRIPTS
# in cmake/Package.cmake), with CPACK_PACKAGE_FILES naming it.
#
# CPack gives every package holding an ELF library in a folder of /usr/lib
# a postinst and a postrm that only run ldconfig. The plug-ins there are no
# libraries the dynamic linker looks up (hosts load them by path), so the
# runs do nothing, lintian warns about them (maintscript-calls-ldconfig),
# and a postrm keeps a removed package listed by dpkg until it is purged.
# This takes those two scripts out again, when they are exactly what CPack
# writes, and rebuilds the package with dpkg-deb from the same files.
foreach(deb IN LISTS CPACK_PACKAGE_FILES)
  if(NOT deb MATCHES "\\.deb$")
    continue()
  endif()
  set(tree ${deb}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb --raw-extract ${deb} ${tree} RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dpkg-deb cannot unpack ${deb}")
  endif()
  set(changed FALSE)
  foreach(script postinst postrm)
    set(path ${tree}/DEBIAN/${script})
    if(EXISTS ${path})
      file(READ ${path} text)
      string(REGEX REPLACE "[ \t\n]+" " " text "${text}")
      if(text MATCHES "^#!/bin/sh set -e if \\[ \"\\$1\" = \"(configure|remove)\" \\]; then ldconfig fi ?$")
        file(REMOVE ${path})
        set(changed TRUE)
      endif()
    endif()
  endforeach()
  if(changed)
    execute_process(COMMAND dpkg-deb --root-owner-group -Zxz --build ${tree} ${deb}
      OUTPUT_QUIET RESULT_VARIABLE rc)
    if(NOT rc EQUAL 0)
      message(FATAL_ERROR "dpkg-deb cannot rebuild ${deb}")
    endif()
  endif()
  file(REMOVE_RECURSE ${tree})
endforeach()
