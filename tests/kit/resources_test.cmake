# The resource embedding (cmake/Resources.cmake) as a project meets it: a
# folder of pictures configured into a small project of its own, once for
# each case, and the table it writes. A twice-resolution picture without its
# 1x picture, in another format, or a file named otherwise stops the
# configure with a message naming the file; a good folder gives one entry
# per file with its ID and scale.
#
# cmake -DRESOURCES_CMAKE=<cmake/Resources.cmake> -DWORK=<scratch dir> -P resources_test.cmake
file(REMOVE_RECURSE ${WORK})

# Configures a project embedding a folder that holds `files` (names only;
# the bytes do not matter here). Sets `rc` and `out` in the caller.
function(configure_with name files)
  set(dir ${WORK}/${name})
  file(MAKE_DIRECTORY ${dir}/pictures)
  foreach(f IN LISTS files)
    file(WRITE ${dir}/pictures/${f} "${f}")
  endforeach()
  file(WRITE ${dir}/empty.c "int resources_test_empty;\n")
  file(WRITE ${dir}/CMakeLists.txt
    "cmake_minimum_required(VERSION 3.16)\nproject(resources_case C)\n"
    "include(${RESOURCES_CMAKE})\nadd_library(t STATIC empty.c)\n"
    "suite_embed_resources(t \${CMAKE_CURRENT_SOURCE_DIR}/pictures)\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -S ${dir} -B ${dir}/build
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(rc ${result} PARENT_SCOPE)
  # CMake wraps its messages: compare with the spaces and line ends as one.
  string(REGEX REPLACE "[ \t\r\n]+" " " output "${output}")
  set(out "${output}" PARENT_SCOPE)
endfunction()

function(expect_refused name files pattern)
  configure_with(${name} "${files}")
  if(rc EQUAL 0)
    message(FATAL_ERROR "${name}: the configure took ${files}")
  endif()
  if(NOT out MATCHES "${pattern}")
    message(FATAL_ERROR "${name}: the configure stopped without saying '${pattern}':\n${out}")
  endif()
endfunction()

expect_refused(double_alone "1.png;2@2x.png" "2@2x.png: there is no 1x picture 2")
expect_refused(double_in_another_format "3.png;3@2x.jpg" "3@2x.jpg: not the format of 3.png")
expect_refused(misnamed "4.png;4@3x.png" "4@3x.png: the file name must be the numeric ID")
expect_refused(named_by_word "knob.png" "knob.png: the file name must be the numeric ID")

configure_with(good "5.png;5@2x.png;6.jpg;7.bmp;7@2x.bmp")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "good: the configure failed:\n${out}")
endif()

# The table the build writes from those files.
set(pictures ${WORK}/good/pictures)
set(table ${WORK}/good/table.cpp)
execute_process(COMMAND ${CMAKE_COMMAND} -DOUT=${table}
  "-DFILES=${pictures}/5.png;${pictures}/5@2x.png;${pictures}/6.jpg;${pictures}/7.bmp;${pictures}/7@2x.bmp"
  -P ${RESOURCES_CMAKE} RESULT_VARIABLE rc)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "the table was not written")
endif()
file(READ ${table} src)
# The bytes of each file ("5@2x.png" is 8 bytes long) and one entry each.
foreach(entry "{5, 1, r5_1x, 5}" "{5, 2, r5_2x, 8}" "{6, 1, r6_1x, 5}" "{7, 1, r7_1x, 5}" "{7, 2, r7_2x, 8}"
              "kResourceCount = 5;")
  string(FIND "${src}" "${entry}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the table lacks ${entry}:\n${src}")
  endif()
endforeach()
message(STATUS "resource embedding: refusals and table as expected")
