# add_vst3_plugin(<Name> SOURCES <the VST 3 library's own sources>
#                 [LIBS <static libraries>] [EDITOR RESOURCES <folder of pictures>])
#
# Builds the VST 3 bundle ${SUITE_VST3_DIR}/<Name>.vst3 holding
# Contents/<arch>-linux/<Name>.so (target <Name>_vst3): the adapter's
# component and controller over the plug-in's effect classes, with the
# editor's view (and the kit) when EDITOR is given. Hidden visibility, only
# GetPluginFactory, ModuleEntry and ModuleExit exported, the C++ runtime
# linked in.
set(SUITE_VST3_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/../frame/vst3/vst3_exports.map)

function(add_vst3_plugin name)
  cmake_parse_arguments(P "EDITOR" "RESOURCES" "SOURCES;LIBS" ${ARGN})
  set(bundle ${SUITE_VST3_DIR}/${name}.vst3)

  add_library(${name}_vst3 MODULE ${P_SOURCES})
  if(P_EDITOR)
    target_link_libraries(${name}_vst3 PRIVATE suite_vst3 suite_vst3_view ${P_LIBS} suite_kit suite_frame)
  else()
    target_link_libraries(${name}_vst3 PRIVATE suite_vst3 suite_vst3_noview ${P_LIBS} suite_frame)
  endif()
  if(P_RESOURCES)
    suite_embed_resources(${name}_vst3 ${P_RESOURCES})
  endif()
  suite_module(${name}_vst3 ${name} ${SUITE_VST3_EXPORTS_MAP}
    ${bundle}/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux)

  install(TARGETS ${name}_vst3 LIBRARY DESTINATION lib/vst3/${name}.vst3/Contents/${CMAKE_SYSTEM_PROCESSOR}-linux
    PERMISSIONS ${SUITE_LIBRARY_PERMISSIONS})
  set_property(GLOBAL APPEND PROPERTY SUITE_VST3_BUNDLES ${name})
  set_property(GLOBAL APPEND PROPERTY SUITE_VST3_TARGETS ${name}_vst3)
endfunction()
