// Leaks LeakSanitizer may ignore in plughost (only a sanitizer build asks):
// the one-time caches fontconfig, Cairo and Xlib keep for the life of the
// process by design, which an editor's text and window make in `shot` and
// `gui`. Nothing of the suite's own is named here; the tests carry the same
// list (tests/kit/lsan_suppressions.cpp).
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n"
           "leak:libcairo.so\n"
           "leak:libX11.so\n"
           "leak:libxcb.so\n";
}

// The list of suppressions used would follow plughost's own output on
// standard error at exit; the one-line errors stay one line.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
    return "print_suppressions=0";
}
