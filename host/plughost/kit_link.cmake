# What plughost's editor commands need: X11 for `gui`, the stb PNG writer
# for `shot`, and the kit's protocol header.
find_package(PkgConfig REQUIRED)
pkg_check_modules(PLUGHOST_X11 REQUIRED IMPORTED_TARGET x11)
find_path(PLUGHOST_STB_DIR stb/stb_image_write.h REQUIRED)
target_include_directories(plughost SYSTEM PRIVATE ${PLUGHOST_STB_DIR})
target_link_libraries(plughost PRIVATE PkgConfig::PLUGHOST_X11)
# stb's image writer (compiled into cmd_shot.cpp) shifts negative values by
# design; keep the undefined-behaviour sanitizer off that idiom.
set_source_files_properties(cmd_shot.cpp PROPERTIES COMPILE_OPTIONS -fno-sanitize=shift)
