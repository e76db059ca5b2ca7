# The VST 3 bundles through the suite's own VST 3 host (host/lib/vst3host),
# each beside its VST 2 twin through host::Plugin: renders, parameters,
# programs, state and the three threads a host uses at once.
get_property(_v3h_bundles GLOBAL PROPERTY SUITE_VST3_BUNDLES)
get_property(_v3h_targets GLOBAL PROPERTY SUITE_VST3_TARGETS)
get_property(_v3h_vst2 GLOBAL PROPERTY SUITE_PLUGIN_TARGETS)
list(JOIN _v3h_bundles "," _v3h_list)

foreach(_v3h_test vst3_render_test vst3_params_test vst3_programs_test vst3_host_state_test vst3_threads_test)
  suite_add_test(${_v3h_test} SOURCES ${_v3h_test}.cpp PLUGINS ${_v3h_targets} ${_v3h_vst2})
  target_compile_definitions(${_v3h_test} PRIVATE SUITE_VST3_BUNDLES="${_v3h_list}"
    SUITE_VST3_DIR="${SUITE_VST3_DIR}")
endforeach()

# The four editors through the host: headless, and under Xvfb in a window
# with the host's run loop.
find_package(PkgConfig REQUIRED)
pkg_check_modules(V3H_X11 REQUIRED IMPORTED_TARGET x11)
suite_add_test(vst3_editor_host_test SOURCES vst3_editor_host_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/lsan_suppressions.cpp
  LIBS PkgConfig::V3H_X11 ${CMAKE_DL_LIBS} PLUGINS ${_v3h_targets} ${_v3h_vst2})
target_compile_definitions(vst3_editor_host_test PRIVATE SUITE_VST3_BUNDLES="${_v3h_list}"
  SUITE_VST3_DIR="${SUITE_VST3_DIR}")
