# suite_embed_resources(<target> <dir>...)
#
# Embeds the pictures <dir>/<id>.png|.jpg|.jpeg|.bmp into <target> as the
# kit's resource table (ID and scale -> bytes, frame/kit/resources.h), each
# file once. <dir>/<id>@2x.<ext> is the same picture drawn at twice the
# resolution, in the same format; it needs its 1x file beside it. The table
# is generated at build time and rebuilt when a picture changes; a binary
# that links the kit and embeds nothing gets an empty table through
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
    set(_scale 1)
    if(_id MATCHES "^([0-9]+)@2x$")
      set(_id ${CMAKE_MATCH_1})
      set(_scale 2)
    endif()
    file(READ ${f} _hex HEX)
    file(SIZE ${f} _size)
    string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," _bytes "${_hex}")
    # Keep lines short for the compiler's and the reader's sake.
    string(REGEX REPLACE "((0x[0-9a-f][0-9a-f],){24})" "\\1\n" _bytes "${_bytes}")
    string(APPEND _src "static const unsigned char r${_id}_${_scale}x[] = {\n${_bytes}\n};\n")
    string(APPEND _entries "    {${_id}, ${_scale}, r${_id}_${_scale}x, ${_size}},\n")
    math(EXPR _n "${_n} + 1")
  endforeach()
  string(APPEND _src "\nextern const Resource kResourceTable[] = {\n${_entries}    {0, 0, nullptr, 0},\n};\n")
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
    set(doubles "")
    foreach(f IN LISTS found)
      get_filename_component(_name ${f} NAME_WE)
      if(_name MATCHES "^[0-9]+@2x$")
        list(APPEND doubles ${f})
        continue()
      endif()
      if(NOT _name MATCHES "^[0-9]+$")
        message(FATAL_ERROR "resource ${f}: the file name must be the numeric ID, or the ID and @2x")
      endif()
      if(_name IN_LIST ids)
        message(FATAL_ERROR "resource ${f}: ID ${_name} is embedded twice in ${target}")
      endif()
      get_filename_component(_ext ${f} LAST_EXT)
      string(TOLOWER "${_ext}" _ext)
      set(_ext_of_${_name} ${_ext})
      list(APPEND ids ${_name})
      list(APPEND files ${f})
    endforeach()
    # Each twice-resolution picture goes with the 1x picture of its folder.
    foreach(f IN LISTS doubles)
      get_filename_component(_name ${f} NAME_WE)
      string(REGEX REPLACE "@2x$" "" _id ${_name})
      get_filename_component(_ext ${f} LAST_EXT)
      string(TOLOWER "${_ext}" _ext)
      if(NOT EXISTS ${dir}/${_id}${_ext_of_${_id}} OR NOT DEFINED _ext_of_${_id})
        message(FATAL_ERROR "resource ${f}: there is no 1x picture ${_id}.<ext> beside it")
      endif()
      if(NOT _ext STREQUAL _ext_of_${_id})
        message(FATAL_ERROR "resource ${f}: not the format of ${_id}${_ext_of_${_id}}")
      endif()
      if(_name IN_LIST ids)
        message(FATAL_ERROR "resource ${f}: ${_name} is embedded twice in ${target}")
      endif()
      list(APPEND ids ${_name})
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
