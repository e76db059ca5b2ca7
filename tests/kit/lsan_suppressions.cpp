// Leaks LeakSanitizer may ignore in the kit's tests: the one-time caches that
// fontconfig, Cairo and Xlib keep for the life of the process by design
// (font configuration, font faces, locale and extension tables). Nothing of
// the suite's own is named here. The tests keep the plug-in library loaded
// (kitTestLibrary), so its frames and the libraries it pulled in are still
// named when the leak check runs at exit.
#include <dlfcn.h>

#include <string>

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}

std::string kitTestLibrary() {
    const std::string path = std::string(SUITE_BINARY_DIR) + "/test-vst/KitTest.so";
    static void* kept = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    (void)kept;
    return path;
}
