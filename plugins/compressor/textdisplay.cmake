# CTextDisplay and the bitmap-font tables, for the compressor's editor build
# and the kit's tests. The glyph strip is resource 110 of resources/compressor.
# Included from more than one place; the first include defines the target.
if(TARGET qel_textdisplay)
  return()
endif()
add_library(qel_textdisplay STATIC ${CMAKE_CURRENT_LIST_DIR}/ctextdisplay.cpp)
target_include_directories(qel_textdisplay PUBLIC ${CMAKE_CURRENT_LIST_DIR})
target_link_libraries(qel_textdisplay PUBLIC suite_kit)
