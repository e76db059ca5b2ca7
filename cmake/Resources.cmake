# suite_embed_resources(<target> <dir>...)
#
# Embeds the pictures <dir>/<id>.png|.jpg|.jpeg|.bmp into <target> as the
# kit's resource table (ID -> bytes, frame/kit/resources.h). The table is
# generated at build time and rebuilt when a picture changes; a binary that
# links the kit and embeds nothing gets an empty table through
# suite_embed_resources(<target> "").
#
# In script mode (cmake -DOUT=... -DFILES=a;b -P Resources.cmake) it writes
# the table source.
if(CMAKE_SCRIPT_MODE_FILE)
  set(_src "// Generated from the resource pictures; do not edit.\n#include \"resources.h\"\n\nnamespace kit {\n")
  set(_entries "")
  set(_n 0)
  foreach(f IN LISTS FILES)
    get_filename_component(_id ${f} NAME_WE)
    file(READ ${f} _hex HEX)
    file(SIZE ${f} _size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    # Keep lines short for the compiler's and the reader's sake.
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" _bytes "${_bytes}")
    string(APPEND _src "static const unsigned char r${_id}[] = {\n${_bytes}\n};\n")
    string(APPEND _entries "    {${_id}, r${_id}, ${_size}},\n")
    math(EXPR _n "${_n} + 1")
  endforeach()
  string(APPEND _src "\nextern const Resource kResourceTable[] = {\n${_entries}    {0, nullptr, 0},\n};\n")
  string(APPEND _src "extern const size_t kResourceCount = ${_n};\n\n}  // namespace kit\n")
  file(WRITE ${OUT}.tmp "${_src}")
  file(COPY_FILE ${OUT}.tmp ${OUT} ONLY_IF_DIFFERENT)
  file(REMOVE ${OUT}.tmp)
  return()
endif()

set(SUITE_RESOURCES_SCRIPT ${CMAKE_CURRENT_LIST_FILE})
get_filename_component(SUITE_KIT_DIR ${CMAKE_CURRENT_LIST_DIR}/../frame/kit ABSOLUTE)

function(suite_embed_resources target)
  set(files "")
  set(ids "")
  foreach(dir IN LISTS ARGN)
    if(NOT IS_ABSOLUTE ${dir})
      set(dir ${CMAKE_CURRENT_SOURCE_DIR}/${dir})
    endif()
    file(GLOB found CONFIGURE_DEPENDS ${dir}/*.png ${dir}/*.jpg ${dir}/*.jpeg ${dir}/*.bmp)
    list(SORT found)
    foreach(f IN LISTS found)
      get_filename_component(_id ${f} NAME_WE)
      # <id>@2x.<ext> is the picture's twice-resolution version, not a
      # picture of its own; this table holds the 1x pictures.
      if(_id MATCHES "^[0-9]+@2x$")
        continue()
      endif()
      if(NOT _id MATCHES "^[0-9]+$")
        message(FATAL_ERROR "resource ${f}: the file name must be the numeric ID")
      endif()
      if(_id IN_LIST ids)
        message(FATAL_ERROR "resource ${f}: ID ${_id} is embedded twice in ${target}")
      endif()
      list(APPEND ids ${_id})
      list(APPEND files ${f})
    endforeach()
  endforeach()
  set(out ${CMAKE_CURRENT_BINARY_DIR}/${target}_resources.cpp)
  add_custom_command(OUTPUT ${out}
    COMMAND ${CMAKE_COMMAND} -DOUT=${out} "-DFILES=${files}" -P ${SUITE_RESOURCES_SCRIPT}
    DEPENDS ${files} ${SUITE_RESOURCES_SCRIPT}
    COMMENT "Embedding the pictures of ${target}"
    VERBATIM)
  target_sources(${target} PRIVATE ${out})
  target_include_directories(${target} PRIVATE ${SUITE_KIT_DIR})
endfunction()
