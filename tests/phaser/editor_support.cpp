// Shared by the phaser editor's test programs: the leaks LeakSanitizer may
// ignore (the one-time caches fontconfig, Cairo and Xlib keep for the life
// of the process by design; nothing of the suite's own), and the plug-in
// library kept loaded to the end, so that anything its editor left behind is
// still named when the leak check runs at exit.
#include <dlfcn.h>

#include <string>

extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}

std::string phaserLibrary() {
    const std::string path = std::string(SUITE_VST_DIR) + "/VarnPhaser.so";
    static void* kept = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    (void)kept;
    return path;
}
