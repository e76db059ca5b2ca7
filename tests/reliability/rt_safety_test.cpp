// The audio thread's rule, checked on every plug-in library the build
// produced: process and processReplacing never allocate, free, lock, write
// or sleep.
//
// This executable defines the C library's allocation, lock, write and sleep
// functions itself (and exports them), so that every library loaded into it,
// plug-ins included, calls these. Each forwards to the C library's own
// function; while the calling thread is inside a process call it also
// records the call. Parameter and program changes between blocks are made
// with recording off: they may allocate.
//
// An interposer and a sanitizer's allocator do not mix, so the checks skip
// themselves in sanitizer builds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "lv2host.h"
#include "reliability.h"

// --- The interposer ---------------------------------------------------------

#ifndef SUITE_SANITIZING

#define EXPORTED __attribute__((visibility("default")))

namespace {

// Per thread: recording on, number of calls seen, name of the first.
thread_local int recording = 0;
thread_local int calls = 0;
thread_local const char* firstCall = nullptr;

inline void note(const char* what) {
    if (!recording) return;
    if (!calls) firstCall = what;
    ++calls;
}

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" {
void* __libc_malloc(size_t);
void __libc_free(void*);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void* __libc_memalign(size_t, size_t);

EXPORTED void* malloc(size_t n) {
    note("malloc");
    return __libc_malloc(n);
}
EXPORTED void free(void* p) {
    note("free");
    __libc_free(p);
}
EXPORTED void* calloc(size_t n, size_t size) {
    note("calloc");
    return __libc_calloc(n, size);
}
EXPORTED void* realloc(void* p, size_t n) {
    note("realloc");
    return __libc_realloc(p, n);
}
EXPORTED void* memalign(size_t align, size_t n) {
    note("memalign");
    return __libc_memalign(align, n);
}
EXPORTED void* aligned_alloc(size_t align, size_t n) {
    note("aligned_alloc");
    return __libc_memalign(align, n);
}
EXPORTED int posix_memalign(void** out, size_t align, size_t n) {
    note("posix_memalign");
    void* p = __libc_memalign(align, n);
    if (!p) return ENOMEM;
    *out = p;
    return 0;
}

EXPORTED int pthread_mutex_lock(pthread_mutex_t* m) {
    note("pthread_mutex_lock");
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_lock");
    return real(m);
}
EXPORTED int pthread_mutex_trylock(pthread_mutex_t* m) {
    note("pthread_mutex_trylock");
    static auto real = next<int (*)(pthread_mutex_t*)>("pthread_mutex_trylock");
    return real(m);
}
EXPORTED ssize_t write(int fd, const void* buf, size_t n) {
    note("write");
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    return real(fd, buf, n);
}
EXPORTED size_t fwrite(const void* buf, size_t size, size_t n, FILE* f) {
    note("fwrite");
    static auto real = next<size_t (*)(const void*, size_t, size_t, FILE*)>("fwrite");
    return real(buf, size, n, f);
}
EXPORTED int nanosleep(const struct timespec* t, struct timespec* rest) {
    note("nanosleep");
    static auto real = next<int (*)(const struct timespec*, struct timespec*)>("nanosleep");
    return real(t, rest);
}
EXPORTED int usleep(useconds_t us) {
    note("usleep");
    static auto real = next<int (*)(useconds_t)>("usleep");
    return real(us);
}
}  // extern "C"

// The C++ allocation functions of this executable (a plug-in with its own
// copy of the C++ runtime reaches malloc and free above instead).
EXPORTED void* operator new(size_t n) {
    note("operator new");
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
EXPORTED void* operator new[](size_t n) {
    note("operator new[]");
    if (void* p = __libc_malloc(n ? n : 1)) return p;
    throw std::bad_alloc();
}
EXPORTED void* operator new(size_t n, const std::nothrow_t&) noexcept {
    note("operator new");
    return __libc_malloc(n ? n : 1);
}
EXPORTED void* operator new[](size_t n, const std::nothrow_t&) noexcept {
    note("operator new[]");
    return __libc_malloc(n ? n : 1);
}
EXPORTED void operator delete(void* p) noexcept {
    note("operator delete");
    __libc_free(p);
}
EXPORTED void operator delete[](void* p) noexcept {
    note("operator delete[]");
    __libc_free(p);
}
EXPORTED void operator delete(void* p, size_t) noexcept {
    note("operator delete");
    __libc_free(p);
}
EXPORTED void operator delete[](void* p, size_t) noexcept {
    note("operator delete[]");
    __libc_free(p);
}
EXPORTED void operator delete(void* p, const std::nothrow_t&) noexcept {
    note("operator delete");
    __libc_free(p);
}
EXPORTED void operator delete[](void* p, const std::nothrow_t&) noexcept {
    note("operator delete[]");
    __libc_free(p);
}

#endif  // SUITE_SANITIZING

namespace {

#ifndef SUITE_SANITIZING
// Records the calls one operation makes on this thread.
template <typename F>
int recorded(F&& f, const char** first) {
    calls = 0;
    firstCall = nullptr;
    recording = 1;
    f();
    recording = 0;
    if (first) *first = firstCall;
    return calls;
}
#else
template <typename F>
int recorded(F&&, const char**) {
    return 0;
}
#endif

// --- Checks -----------------------------------------------------------------

#ifdef SUITE_SANITIZING
#define SKIP_WHEN_SANITIZING() GTEST_SKIP() << "the interposer needs the plain build"
#else
#define SKIP_WHEN_SANITIZING() (void)0
#endif

using Canary = void (*)();

// The interposer sees what a library built like a plug-in does.
TEST(RealTimeInterposer, SeesWhatALoadedLibraryDoes) {
    SKIP_WHEN_SANITIZING();
    void* lib = dlopen(SUITE_RT_CANARY, RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(lib) << dlerror();
    const struct {
        const char* symbol;
        const char* first;
    } cases[] = {{"canary_new", "malloc"}, {"canary_malloc", "malloc"}, {"canary_free", "free"},
                 {"canary_lock", "pthread_mutex_lock"}, {"canary_write", "write"},
                 {"canary_sleep", "nanosleep"}};
    for (const auto& c : cases) {
        auto f = reinterpret_cast<Canary>(dlsym(lib, c.symbol));
        ASSERT_TRUE(f) << c.symbol;
        const char* first = nullptr;
        EXPECT_GT(recorded(f, &first), 0) << c.symbol;
        EXPECT_STREQ(first ? first : "", c.first) << c.symbol;
    }
    auto quiet = reinterpret_cast<Canary>(dlsym(lib, "canary_quiet"));
    ASSERT_TRUE(quiet);
    EXPECT_EQ(recorded(quiet, nullptr), 0);
    dlclose(lib);
}

// Between blocks: parameters moved, programs changed, switched off and on.
void changeBetweenBlocks(host::Plugin& p, int block) {
    const int32_t n = p.numParams();
    for (int32_t i = 0; i < n; ++i) {
        float v = static_cast<float>((block * 37 + i * 53) % 101) / 100.0f;
        if (block % 7 == 3) v = (i % 2) ? 1.0f : 0.0f;
        if ((block + i) % 3 == 0 || block % 7 == 3) p.setParameter(i, v);
    }
    if (p.numPrograms() > 0 && block % 5 == 4) p.setProgram(block % p.numPrograms());
    if (block % 11 == 10) {
        p.suspend();
        p.resume();
    }
}

TEST(RealTimeSafety, ProcessNeitherAllocatesNorLocks) {
    SKIP_WHEN_SANITIZING();
    // Block sizes: the one set, tiny, odd, larger than the one set, empty.
    const int32_t sizes[] = {512, 1, 64, 511, 2048, 0, 512, 3};
    int blocks = 0;
    for (const std::string& path : rel::pluginsOrFail()) {
        SCOPED_TRACE(rel::fileName(path));
        auto p = rel::loadStarted(path, 44100.0f, 512);
        ASSERT_TRUE(p);
        // An open editor follows every change; it must not drag the audio
        // thread into its work either.
        p->dispatch(vst2::effEditOpen, 0, 0, nullptr);
        rel::Signal sig(21);
        vst2::AEffect* e = p->effect();
        for (int b = 0; b < 120; ++b) {
            changeBetweenBlocks(*p, b);
            const int32_t frames = sizes[b % (sizeof sizes / sizeof sizes[0])];
            rel::Block in(frames), out(frames);
            sig.fill(in.ch(0), in.ch(1), frames);
            const char* first = nullptr;
            const int replacing = recorded([&] { e->processReplacing(e, in.p(), out.p(), frames); }, &first);
            EXPECT_EQ(replacing, 0) << "processReplacing of " << frames << " frames, block " << b
                                    << ": first call " << (first ? first : "");
            const int adding = recorded([&] { e->process(e, in.p(), out.p(), frames); }, &first);
            EXPECT_EQ(adding, 0) << "process of " << frames << " frames, block " << b
                                 << ": first call " << (first ? first : "");
            if (replacing || adding) break;  // one report per plug-in is enough
            ++blocks;
        }
        p->dispatch(vst2::effEditClose);
    }
    std::printf("%d blocks checked in both modes\n", blocks);
}

// The LV2 builds: run hands every control port that changed to the
// effect's setParameter and then processes, so the changes themselves are
// inside the checked call. Only the host's side (the ports' values, queued
// messages, the worker) is outside it.
std::vector<std::string> lv2Bundles() {
    std::vector<std::string> names;
    std::stringstream list(SUITE_LV2_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) names.push_back(n);
    return names;
}

TEST(RealTimeSafety, Lv2RunNeitherAllocatesNorLocks) {
    SKIP_WHEN_SANITIZING();
    lv2host::World world(SUITE_LV2_DIR);
    const int32_t sizes[] = {512, 1, 64, 511, 2048, 0, 512, 3};
    int blocks = 0;
    const std::vector<std::string> bundles = lv2Bundles();
    ASSERT_EQ(bundles.size(), 9u);
    for (const std::string& b : bundles) {
        SCOPED_TRACE(b);
        lv2host::Instance::Options o;
        o.maxBlock = 2048;
        std::string error;
        std::srand(rel::kNoiseSeed);
        auto inst = lv2host::Instance::make(world, std::string(lv2::kUriBase) + "/" + b, o, error);
        ASSERT_TRUE(inst) << error;
        const std::vector<std::string>& symbols = inst->controlSymbols();
        ASSERT_FALSE(symbols.empty());
        inst->activate();
        rel::Signal sig(21);
        for (int block = 0; block < 120; ++block) {
            // The host moves ports between blocks; run applies them.
            for (size_t i = 0; i < symbols.size(); ++i) {
                float v = static_cast<float>((block * 37 + static_cast<int>(i) * 53) % 101) / 100.0f;
                if (block % 7 == 3) v = (i % 2) ? 1.0f : 0.0f;
                if ((block + static_cast<int>(i)) % 3 == 0 || block % 7 == 3) inst->setControl(symbols[i], v);
            }
            if (block % 11 == 10) {
                inst->deactivate();
                inst->activate();
            }
            const int32_t frames = sizes[block % (sizeof sizes / sizeof sizes[0])];
            rel::Block in(frames), out(frames);
            sig.fill(in.ch(0), in.ch(1), frames);
            const char* first = nullptr;
            const int calls = recorded([&] { inst->process(in.p(), out.p(), static_cast<uint32_t>(frames)); }, &first);
            EXPECT_EQ(calls, 0) << "run of " << frames << " frames, block " << block << ": first call "
                                << (first ? first : "");
            inst->collect();
            inst->work();
            if (calls) break;
            ++blocks;
        }
        inst->deactivate();
    }
    std::printf("%d LV2 blocks checked\n", blocks);
}

}  // namespace
