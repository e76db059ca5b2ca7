# cmake -DPLUGHOST=<plughost> -DOUT=<folder> -DGZIP_SCRIPT=<cmake/Gzip.cmake> -P manual_page.cmake
#
# Writes <folder>/plughost.1, the page `plughost --manual-page` prints from
# its own command line, and <folder>/plughost.1.gz, compressed as Debian
# installs manual pages. Each file appears only once complete.
execute_process(COMMAND ${PLUGHOST} --manual-page OUTPUT_FILE ${OUT}/plughost.1.tmp
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}/plughost.1.tmp)
  message(FATAL_ERROR "plughost --manual-page failed (${rc}): ${err}")
endif()
file(RENAME ${OUT}/plughost.1.tmp ${OUT}/plughost.1)
set(IN ${OUT}/plughost.1)
set(OUT ${OUT}/plughost.1.gz)
include(${GZIP_SCRIPT})
