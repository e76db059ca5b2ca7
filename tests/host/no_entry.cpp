// A shared library with no plug-in entry point, for the refusal tests.
extern "C" __attribute__((visibility("default"))) int not_a_plugin(void) { return 42; }
