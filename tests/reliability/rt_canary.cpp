// A library built like a plug-in (own C++ runtime, symbols bound inside),
// whose functions each do one thing the audio thread must not do. The
// real-time test checks that its interposer sees each of them.
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {
// Results go to volatile sinks so that the calls are not optimised away.
void* volatile sink = nullptr;
std::mutex mutex;
int counter = 0;
}  // namespace

#define CANARY extern "C" __attribute__((visibility("default"))) void

CANARY canary_new() {
    int* p = new int[64];
    sink = p;
    delete[] static_cast<int*>(sink);
}
CANARY canary_malloc() { sink = std::malloc(32); }
CANARY canary_free() { std::free(sink); }
CANARY canary_lock() {
    std::lock_guard<std::mutex> hold(mutex);
    ++counter;
}
CANARY canary_write() {
    const char nothing = 0;
    if (write(-1, &nothing, 0) > 0) ++counter;
}
CANARY canary_sleep() {
    const timespec t{0, 1};
    nanosleep(&t, nullptr);
}
CANARY canary_quiet() {
    int* volatile p = &counter;
    *p += 1;
}
