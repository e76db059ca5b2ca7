# The suite's CLAP host (host/lib/claphost): on its own against a probe
# plug-in of the tests' own, one file per way a file can refuse.
set(_clap_probe_dir ${CMAKE_BINARY_DIR}/test-clap)
set(_clap_probes "")
set(_clap_fault 0)
foreach(_clap_probe Probe ProbeOldVersion ProbeEntryRefuses ProbeNoFactory ProbeNoDescriptor ProbeCreateRefuses
        ProbeInitRefuses)
  add_library(Clap${_clap_probe} MODULE ${CMAKE_CURRENT_LIST_DIR}/clap_probe.cpp)
  target_include_directories(Clap${_clap_probe} PRIVATE ${CMAKE_SOURCE_DIR}/frame)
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
