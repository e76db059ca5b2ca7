# cmake -DIN=<file> -DOUT=<file.gz> -P Gzip.cmake
#
# Compresses IN into OUT as Debian's tools compress documents and manual
# pages: best compression, without the file's name and time, so that the same
# text always gives the same bytes. OUT appears only once complete.
execute_process(COMMAND gzip -9nc INPUT_FILE ${IN} OUTPUT_FILE ${OUT}.tmp RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  file(REMOVE ${OUT}.tmp)
  message(FATAL_ERROR "gzip ${IN} failed (${rc}): ${err}")
endif()
file(RENAME ${OUT}.tmp ${OUT})
