# add_clap_plugin(<Name> SOURCES <the CLAP library's own sources>
#                 [LIBS <static libraries>] [EDITOR RESOURCES <folder of pictures>])
#
# Builds ${SUITE_CLAP_DIR}/<Name>.clap (target <Name>_clap): the adapter's
# instance over the plug-in's effect classes, with the editor (and the kit)
# when EDITOR is given. Hidden visibility, only the data symbol clap_entry
# exported, the C++ runtime linked in.
set(SUITE_CLAP_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/../frame/clap/clap_exports.map)

function(add_clap_plugin name)
  cmake_parse_arguments(P "EDITOR" "RESOURCES" "SOURCES;LIBS" ${ARGN})

  add_library(${name}_clap MODULE ${P_SOURCES})
  if(P_EDITOR)
    target_link_libraries(${name}_clap PRIVATE suite_clap suite_clap_gui ${P_LIBS} suite_kit suite_hosted suite_frame)
  else()
    target_link_libraries(${name}_clap PRIVATE suite_clap suite_clap_nogui ${P_LIBS} suite_hosted suite_frame)
  endif()
  if(P_RESOURCES)
    suite_embed_resources(${name}_clap ${P_RESOURCES})
  endif()
  suite_module(${name}_clap ${name} ${SUITE_CLAP_EXPORTS_MAP} ${SUITE_CLAP_DIR})
  set_target_properties(${name}_clap PROPERTIES SUFFIX ".clap")

  install(TARGETS ${name}_clap LIBRARY DESTINATION lib/clap PERMISSIONS ${SUITE_LIBRARY_PERMISSIONS})
  set_property(GLOBAL APPEND PROPERTY SUITE_CLAP_BUNDLES ${name})
  set_property(GLOBAL APPEND PROPERTY SUITE_CLAP_TARGETS ${name}_clap)
endfunction()
