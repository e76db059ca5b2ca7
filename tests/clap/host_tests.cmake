# The suite's CLAP host (host/lib/claphost): on its own against a probe
# plug-in of the tests' own, one file per way a file can refuse.
set(_clap_probe_dir ${CMAKE_BINARY_DIR}/test-clap)
set(_clap_probes "")
set(_clap_fault 0)
foreach(_clap_probe Probe ProbeOldVersion ProbeEntryRefuses ProbeNoFactory ProbeNoDescriptor ProbeCreateRefuses
        ProbeInitRefuses)
  add_library(Clap${_clap_probe} MODULE ${CMAKE_CURRENT_LIST_DIR}/clap_probe.cpp)
  target_include_directories(Clap${_clap_probe} PRIVATE ${CMAKE_SOURCE_DIR}/frame ${CMAKE_SOURCE_DIR}/frame/clap)
  target_compile_definitions(Clap${_clap_probe} PRIVATE PROBE_FAULT=${_clap_fault})
  set_target_properties(Clap${_clap_probe} PROPERTIES PREFIX "" SUFFIX ".clap" OUTPUT_NAME ${_clap_probe}
    LIBRARY_OUTPUT_DIRECTORY ${_clap_probe_dir} CXX_VISIBILITY_PRESET hidden)
  list(APPEND _clap_probes Clap${_clap_probe})
  math(EXPR _clap_fault "${_clap_fault} + 1")
endforeach()
suite_add_test(claphost_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/claphost_test.cpp LIBS ${CMAKE_DL_LIBS}
  PLUGINS NoEntry ${_clap_probes})
target_compile_definitions(claphost_test PRIVATE SUITE_CLAP_PROBE_DIR="${_clap_probe_dir}"
  SUITE_NO_ENTRY_LIBRARY="${CMAKE_BINARY_DIR}/test-vst/NoEntry.so")

# The CLAP plug-ins through the suite's CLAP host beside their VST 2 twins
# (and VST 3 bundles for the state): renders, parameters, state, the orders
# real hosts use, and the three threads a host uses at once.
get_property(_clh_bundles GLOBAL PROPERTY SUITE_CLAP_BUNDLES)
get_property(_clh_targets GLOBAL PROPERTY SUITE_CLAP_TARGETS)
get_property(_clh_vst3 GLOBAL PROPERTY SUITE_VST3_BUNDLES)
get_property(_clh_vst3_targets GLOBAL PROPERTY SUITE_VST3_TARGETS)
get_property(_clh_vst2 GLOBAL PROPERTY SUITE_PLUGIN_TARGETS)
list(JOIN _clh_bundles "," _clh_list)
list(JOIN _clh_vst3 "," _clh_vst3_list)
foreach(_clh_test clap_render_test clap_params_test clap_state_test clap_host_orders_test clap_threads_test)
  suite_add_test(${_clh_test} SOURCES ${CMAKE_CURRENT_LIST_DIR}/${_clh_test}.cpp
    PLUGINS ${_clh_targets} ${_clh_vst3_targets} ${_clh_vst2})
  target_compile_definitions(${_clh_test} PRIVATE SUITE_CLAP_BUNDLES="${_clh_list}"
    SUITE_CLAP_DIR="${SUITE_CLAP_DIR}" SUITE_VST3_BUNDLES="${_clh_vst3_list}" SUITE_VST3_DIR="${SUITE_VST3_DIR}")
endforeach()

# The four editors through the host: headless, and under Xvfb in a window
# on the host's run loop.
find_package(PkgConfig REQUIRED)
pkg_check_modules(CLH_X11 REQUIRED IMPORTED_TARGET x11)
suite_add_test(clap_editor_test SOURCES ${CMAKE_CURRENT_LIST_DIR}/clap_editor_test.cpp
  ${CMAKE_SOURCE_DIR}/tests/kit/lsan_suppressions.cpp
  LIBS PkgConfig::CLH_X11 ${CMAKE_DL_LIBS} PLUGINS ${_clh_targets} ${_clh_vst2})
target_compile_definitions(clap_editor_test PRIVATE SUITE_CLAP_BUNDLES="${_clh_list}"
  SUITE_CLAP_DIR="${SUITE_CLAP_DIR}" SUITE_VST3_BUNDLES="${_clh_vst3_list}" SUITE_VST3_DIR="${SUITE_VST3_DIR}")
