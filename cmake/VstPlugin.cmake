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

# How every format's plug-in libraries are installed: readable, not
# executable (hosts load them; nobody runs them), as Debian ships libraries.
set(SUITE_LIBRARY_PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)

# suite_module(<target> <file name> <export map> <folder>)
#
# What every loadable library of the suite shares (VST 2 plug-ins, LV2 DSP
# and UI libraries): <file name>.so in <folder>, only the symbols the export
# map names, symbols bound inside the library, every reference resolved at
# link time, and the C++ runtime linked in.
function(suite_module target output map)
  set_target_properties(${target} PROPERTIES
    PREFIX ""
    SUFFIX ".so"
    OUTPUT_NAME ${output}
    LIBRARY_OUTPUT_DIRECTORY ${ARGN})
  target_link_options(${target} PRIVATE
    -Wl,--version-script=${map}
    -Wl,-Bsymbolic
    -Wl,--exclude-libs,ALL
    -Wl,-z,defs)
  if(NOT SUITE_SANITIZING)
    target_link_options(${target} PRIVATE -static-libstdc++ -static-libgcc)
  endif()
  set_property(TARGET ${target} APPEND PROPERTY LINK_DEPENDS ${map})
endfunction()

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
  suite_module(${target} ${P_OUTPUT_NAME} ${SUITE_EXPORTS_MAP} ${SUITE_VST_DIR})
  install(TARGETS ${target} LIBRARY DESTINATION lib/vst PERMISSIONS ${SUITE_LIBRARY_PERMISSIONS})
  set_property(GLOBAL APPEND PROPERTY SUITE_PLUGIN_TARGETS ${target})
endfunction()
