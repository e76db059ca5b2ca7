# add_vst_plugin(<target> OUTPUT_NAME <file name without .so>
#                SOURCES <sources of the library only> [LIBS <static libraries>]
#                [RESOURCES <folder of pictures named <id>.png|.jpg|.bmp>])
#
# Builds one plug-in as a MODULE library in ${SUITE_VST_DIR}: hidden
# visibility, only the entry points exported, symbols bound inside the
# library, and the C++ runtime linked in so that a host built against another
# runtime can load it.
set(SUITE_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/../frame/exports.map)
include(${CMAKE_CURRENT_LIST_DIR}/Resources.cmake)

function(add_vst_plugin target)
  cmake_parse_arguments(P "" "OUTPUT_NAME;RESOURCES" "SOURCES;LIBS" ${ARGN})
  if(NOT P_OUTPUT_NAME)
    set(P_OUTPUT_NAME ${target})
  endif()
  add_library(${target} MODULE ${P_SOURCES})
  target_link_libraries(${target} PRIVATE suite_entry ${P_LIBS} suite_frame)
  if(P_RESOURCES)
    suite_embed_resources(${target} ${P_RESOURCES})
  endif()
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME ${P_OUTPUT_NAME}
    LIBRARY_OUTPUT_DIRECTORY ${SUITE_VST_DIR})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${SUITE_EXPORTS_MAP}
    -Wl,-Bsymbolic
    -Wl,--exclude-libs,ALL
    -Wl,-z,defs)
  if(NOT SUITE_SANITIZING)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${SUITE_EXPORTS_MAP})
  install(TARGETS ${target} LIBRARY DESTINATION lib/vst)
  set_property(GLOBAL APPEND PROPERTY SUITE_PLUGIN_TARGETS ${target})
endfunction()
