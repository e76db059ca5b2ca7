# add_lv2_plugin(<Name> VST <the plug-in's VST 2 target>
#                SOURCES <the LV2 library's own sources> [LIBS <static libraries>]
#                [UI_SOURCES <the UI library's sources> UI_LIBS <static libraries>
#                 UI_RESOURCES <folder of pictures>])
#
# Builds the LV2 bundle ${SUITE_LV2_DIR}/<Name>.lv2: the DSP library
# <Name>.so (target <Name>_lv2), for a plug-in with an editor the UI library
# <Name>UI.so (target <Name>_lv2ui), and the bundle's description
# (manifest.ttl, <Name>.ttl, presets.ttl), which tools/lv2gen writes from the
# built libraries and the VST 2 build of the same effect. Hidden visibility,
# only lv2_descriptor (lv2ui_descriptor) exported, the C++ runtime linked in.
set(SUITE_LV2_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/../frame/lv2/lv2_exports.map)
set(SUITE_LV2UI_EXPORTS_MAP ${CMAKE_CURRENT_LIST_DIR}/../frame/lv2/lv2ui_exports.map)

function(add_lv2_plugin name)
  cmake_parse_arguments(P "" "VST;UI_RESOURCES" "SOURCES;LIBS;UI_SOURCES;UI_LIBS" ${ARGN})
  set(bundle ${SUITE_LV2_DIR}/${name}.lv2)

  add_library(${name}_lv2 MODULE ${P_SOURCES})
  target_link_libraries(${name}_lv2 PRIVATE suite_lv2 ${P_LIBS} suite_frame)
  suite_module(${name}_lv2 ${name} ${SUITE_LV2_EXPORTS_MAP} ${bundle})

  set(gen_args --vst $<TARGET_FILE:${P_VST}> --lv2 $<TARGET_FILE:${name}_lv2> --out ${bundle})
  set(gen_deps lv2gen ${P_VST} ${name}_lv2)
  set(ui_target "")
  if(P_UI_SOURCES)
    add_library(${name}_lv2ui MODULE ${P_UI_SOURCES})
    target_link_libraries(${name}_lv2ui PRIVATE suite_lv2ui ${P_UI_LIBS} suite_frame)
    if(P_UI_RESOURCES)
      suite_embed_resources(${name}_lv2ui ${P_UI_RESOURCES})
    endif()
    suite_module(${name}_lv2ui ${name}UI ${SUITE_LV2UI_EXPORTS_MAP} ${bundle})
    # Cairo's pixel library keeps process-wide state an unloaded library
    # would strand: the UI library stays loaded once loaded.
    target_link_options(${name}_lv2ui PRIVATE -Wl,-z,nodelete)
    list(APPEND gen_args --ui $<TARGET_FILE:${name}_lv2ui>)
    list(APPEND gen_deps ${name}_lv2ui)
    set(ui_target ${name}_lv2ui)
  endif()

  # Fuzzing builds link the sanitizer runtime as a shared library that the
  # generator, run at build time, would not find; they fuzz the libraries,
  # not the bundle descriptions.
  if(SUITE_FUZZ)
    return()
  endif()

  set(ttl ${bundle}/manifest.ttl ${bundle}/${name}.ttl ${bundle}/presets.ttl)
  add_custom_command(OUTPUT ${ttl}
    COMMAND lv2gen ${gen_args}
    DEPENDS ${gen_deps}
    COMMENT "Describing the LV2 bundle ${name}.lv2"
    VERBATIM)
  add_custom_target(${name}_lv2_bundle ALL DEPENDS ${ttl})

  # The bundle's files, each by its own rule (an install of the whole build
  # folder would carry whatever else lies there, and leave the libraries
  # unstripped where the install strips).
  install(TARGETS ${name}_lv2 ${ui_target} LIBRARY DESTINATION lib/lv2/${name}.lv2
    PERMISSIONS ${SUITE_LIBRARY_PERMISSIONS})
  install(FILES ${ttl} DESTINATION lib/lv2/${name}.lv2)
  set_property(GLOBAL APPEND PROPERTY SUITE_LV2_BUNDLES ${name})
  set_property(GLOBAL APPEND PROPERTY SUITE_LV2_TARGETS ${name}_lv2_bundle)
endfunction()
