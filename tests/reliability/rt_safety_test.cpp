// The audio thread's rule, checked on every plug-in library the build
// produced: process and processReplacing never allocate, free, lock, wait,
// write or sleep (nor do the LV2 builds' run, the VST 3 builds' process and
// the CLAP builds' process and flush, with their parameter changes inside
// the call); and a parameter set on the
// audio thread between blocks,
// while the window thread rebuilds tables and loads programs and chunks,
// does none of that either (it never waits for the window thread).
//
// This executable defines the C library's allocation, lock, wait, write and
// sleep functions itself (and exports them), so that every library loaded
// into it, plug-ins included, calls these. Each forwards to the C library's
// own function; while the calling thread is inside a recorded call it also
// records the call. Other parameter and program changes between blocks are
// made with recording off: they may allocate.
//
// An interposer and a sanitizer's allocator do not mix, so the checks skip
// themselves in sanitizer builds.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "claphost.h"
#include "layout.h"
#include "lv2host.h"
#include "reliability.h"
#include "vst3host.h"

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
EXPORTED int pthread_rwlock_rdlock(pthread_rwlock_t* l) {
    note("pthread_rwlock_rdlock");
    static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_rdlock");
    return real(l);
}
EXPORTED int pthread_rwlock_wrlock(pthread_rwlock_t* l) {
    note("pthread_rwlock_wrlock");
    static auto real = next<int (*)(pthread_rwlock_t*)>("pthread_rwlock_wrlock");
    return real(l);
}
EXPORTED int pthread_spin_lock(pthread_spinlock_t* l) {
    note("pthread_spin_lock");
    static auto real = next<int (*)(pthread_spinlock_t*)>("pthread_spin_lock");
    return real(l);
}
EXPORTED int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
    note("pthread_cond_wait");
    static auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*)>("pthread_cond_wait");
    return real(c, m);
}
EXPORTED int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const struct timespec* t) {
    note("pthread_cond_timedwait");
    static auto real = next<int (*)(pthread_cond_t*, pthread_mutex_t*, const struct timespec*)>(
        "pthread_cond_timedwait");
    return real(c, m, t);
}
EXPORTED int sem_wait(sem_t* s) {
    note("sem_wait");
    static auto real = next<int (*)(sem_t*)>("sem_wait");
    return real(s);
}
EXPORTED int sem_timedwait(sem_t* s, const struct timespec* t) {
    note("sem_timedwait");
    static auto real = next<int (*)(sem_t*, const struct timespec*)>("sem_timedwait");
    return real(s, t);
}
EXPORTED int sched_yield() {
    note("sched_yield");
    static auto real = next<int (*)()>("sched_yield");
    return real();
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
    } cases[] = {{"canary_new", "malloc"},
                 {"canary_malloc", "malloc"},
                 {"canary_free", "free"},
                 {"canary_lock", "pthread_mutex_lock"},
                 {"canary_rwlock", "pthread_rwlock_rdlock"},
                 {"canary_spin", "pthread_spin_lock"},
                 {"canary_cond_wait", "pthread_cond_timedwait"},
                 {"canary_sem_wait", "sem_wait"},
                 {"canary_yield", "sched_yield"},
                 {"canary_write", "write"},
                 {"canary_sleep", "nanosleep"}};
    // The condition wait needs its mutex held, taken outside the record.
    auto hold = reinterpret_cast<Canary>(dlsym(lib, "canary_cond_hold"));
    auto letGo = reinterpret_cast<Canary>(dlsym(lib, "canary_cond_let_go"));
    ASSERT_TRUE(hold && letGo);
    hold();
    for (const auto& c : cases) {
        auto f = reinterpret_cast<Canary>(dlsym(lib, c.symbol));
        ASSERT_TRUE(f) << c.symbol;
        const char* first = nullptr;
        EXPECT_GT(recorded(f, &first), 0) << c.symbol;
        EXPECT_STREQ(first ? first : "", c.first) << c.symbol;
    }
    letGo();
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

// The window thread, until `stop`: every parameter, programs and, where the
// plug-in keeps one, its own chunk loaded back, each a possible table
// rebuild. Unrecorded.
void windowWork(host::Plugin& p, const std::atomic<bool>& stop, std::atomic<long>& calls) {
    std::mt19937 random(5);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    const bool chunks = (p.effect()->flags & vst2::effFlagsProgramChunks) != 0;
    std::vector<unsigned char> chunk;
    if (chunks) {
        void* data = nullptr;
        const intptr_t size = p.dispatch(vst2::effGetChunk, 0, 0, &data);
        if (size > 0 && data)
            chunk.assign(static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    }
    for (; !stop.load(); calls.fetch_add(1)) {
        const unsigned op = random() % 8;
        if (op == 0 && p.numPrograms() > 0)
            p.setProgram(static_cast<int32_t>(random() % static_cast<unsigned>(p.numPrograms())));
        else if (op == 1 && !chunk.empty())
            p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data());
        else
            p.setParameter(static_cast<int32_t>(random() % static_cast<unsigned>(p.numParams())),
                           unit(random));
    }
}

// Hosts play automation on the audio thread, just before a block. Those
// setters must not wait for the window thread's rebuilds (nor allocate,
// write or sleep): every one of them, and every block, is recorded.
TEST(RealTimeSafety, SettersOnTheAudioThreadNeverWaitForTheWindowThread) {
    SKIP_WHEN_SANITIZING();
    constexpr int kBlocks = 400;
    constexpr long kWindowCalls = 200;
    constexpr int32_t kFrames = 64;
    for (const std::string& path : rel::pluginsOrFail()) {
        SCOPED_TRACE(rel::fileName(path));
        auto p = rel::loadStarted(path, 44100.0f, kFrames);
        ASSERT_TRUE(p);
        ASSERT_GT(p->numParams(), 0);
        std::atomic<bool> stop{false};
        std::atomic<long> windowCalls{0};
        std::thread window([&] { windowWork(*p, stop, windowCalls); });
        std::mt19937 random(9);
        std::uniform_real_distribution<float> unit(0.0f, 1.0f);
        rel::Signal sig(3);
        vst2::AEffect* e = p->effect();
        int setters = 0, bad = 0;
        // Blocks start once the window thread is at work, and go on until
        // it has made enough calls meanwhile (or a time limit has passed on
        // a machine that does not schedule it).
        while (windowCalls.load() == 0) std::this_thread::yield();
        const long startCalls = windowCalls.load();
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        for (int b = 0; bad == 0 &&
                        (b < kBlocks || windowCalls.load() - startCalls < kWindowCalls) &&
                        std::chrono::steady_clock::now() < limit;
             ++b) {
            for (int k = 0; k < 3; ++k) {
                const int32_t index =
                    static_cast<int32_t>(random() % static_cast<unsigned>(p->numParams()));
                const float v = unit(random);
                const char* first = nullptr;
                const int n = recorded([&] { p->setParameter(index, v); }, &first);
                EXPECT_EQ(n, 0) << "setParameter(" << index << ") before block " << b
                                << ": first call " << (first ? first : "");
                bad += n;
                ++setters;
            }
            rel::Block in(kFrames), out(kFrames);
            sig.fill(in.ch(0), in.ch(1), kFrames);
            const char* first = nullptr;
            const int n = recorded([&] { e->processReplacing(e, in.p(), out.p(), kFrames); }, &first);
            EXPECT_EQ(n, 0) << "processReplacing, block " << b << ": first call "
                            << (first ? first : "");
            bad += n;
        }
        stop = true;
        window.join();
        EXPECT_GE(windowCalls.load() - startCalls, kWindowCalls);
        std::printf("%s: %d setters beside %ld window calls\n", rel::fileName(path).c_str(), setters,
                    windowCalls.load());
    }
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
    int blocks = 0, messages = 0;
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
            // A plug-in with messages (Vitrane's curve) gets lists and requests:
            // run hands the lists to the worker and answers the requests.
            if (inst->port("control") >= 0 && block % 4 == 1) {
                const std::string uri = std::string(lv2::kUriBase) + "/" + b;
                const std::vector<float> xy = {0.0f, 1.0f, 0.1f * static_cast<float>(block % 9), 0.4f, 1.0f, 0.0f};
                const auto curve = lv2host::floatsMessage(world.urids(), uri + "#Curve", uri + "#points", xy);
                const auto request = lv2host::emptyMessage(world.urids(), uri + "#CurveRequest");
                inst->send(reinterpret_cast<const LV2_Atom*>(curve.data()));
                inst->send(reinterpret_cast<const LV2_Atom*>(request.data()));
                ++messages;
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
    EXPECT_GT(messages, 0) << "no plug-in with messages was checked";
    std::printf("%d LV2 blocks checked, %d with messages\n", blocks, messages);
}

// The VST 3 component's process, with points at offsets (the block split
// at each, several per parameter, program changes among them, points beyond
// the block) and calls without audio: what it needs was allocated in
// setupProcessing.
TEST(RealTimeSafety, Vst3ProcessNeitherAllocatesNorLocks) {
    SKIP_WHEN_SANITIZING();
    std::vector<std::string> bundles;
    std::stringstream list(SUITE_VST3_BUNDLES);
    for (std::string b; std::getline(list, b, ',');)
        if (!b.empty()) bundles.push_back(b);
    ASSERT_EQ(bundles.size(), 9u);
    const int32_t sizes[] = {512, 1, 64, 511, 2048, 0, 512, 3};
    int blocks = 0;
    for (const std::string& b : bundles) {
        SCOPED_TRACE(b);
        std::string error;
        std::srand(rel::kNoiseSeed);
        auto p = vst3host::Plugin::load(std::string(SUITE_VST3_DIR) + "/" + b + ".vst3", error);
        ASSERT_TRUE(p) << error;
        ASSERT_TRUE(p->start(44100.0, 2048)) << p->lastError();
        const std::vector<vst3host::Parameter> params = p->parameters();
        rel::Signal sig(23);
        for (int block = 0; block < 120; ++block) {
            const int32_t frames = sizes[block % (sizeof sizes / sizeof sizes[0])];
            std::vector<vst3host::Change> changes;
            for (size_t i = 0; i < params.size(); ++i) {
                if ((block + static_cast<int>(i)) % 3 != 0) continue;
                const bool program = (params[i].flags & vst3::kIsProgramChange) != 0;
                if (program && block % 5 != 2) continue;
                const double v = static_cast<double>((block * 37 + static_cast<int>(i) * 53) % 101) / 100.0;
                changes.push_back({params[i].id, 0, v});
                changes.push_back({params[i].id, frames / 2, 1.0 - v});
                if (block % 4 == 1) changes.push_back({params[i].id, frames + 5, v});
            }
            if (block % 13 == 12) {
                p->stop();
                ASSERT_TRUE(p->start(44100.0, 2048));
            }
            rel::Block in(frames ? frames : 1), out(frames ? frames : 1);
            sig.fill(in.ch(0), in.ch(1), frames);
            const char* first = nullptr;
            bool ok = false;
            const int calls = recorded(
                [&] {
                    ok = frames ? p->process(in.p(), out.p(), frames, changes.data(), changes.size())
                                : p->flush(changes.data(), changes.size());
                },
                &first);
            EXPECT_TRUE(ok) << "block " << block;
            EXPECT_EQ(calls, 0) << "process of " << frames << " frames, block " << block << ": first call "
                                << (first ? first : "");
            if (calls) break;
            ++blocks;
        }
    }
    std::printf("%d VST 3 blocks checked\n", blocks);
}

// The same with the suite's VST 3 host's side inside the checked call too:
// values set on the controller between blocks (unrecorded: the controller
// may allocate) reach the processor as points at the start of the next
// block, before the block's own points (several per parameter, anywhere in
// and beyond it, a program change in the middle of every fifth).
std::vector<std::string> vst3Bundles() {
    std::vector<std::string> names;
    std::stringstream list(SUITE_VST3_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) names.push_back(n);
    return names;
}

TEST(RealTimeSafety, Vst3ProcessWithControllerValuesNeitherAllocatesNorLocks) {
    SKIP_WHEN_SANITIZING();
    const int32_t sizes[] = {512, 1, 64, 511, 2048, 0, 512, 3};
    int blocks = 0, programChanges = 0, points = 0;
    const std::vector<std::string> bundles = vst3Bundles();
    ASSERT_EQ(bundles.size(), 9u);
    for (const std::string& b : bundles) {
        SCOPED_TRACE(b);
        std::string error;
        std::srand(rel::kNoiseSeed);
        auto p = vst3host::Plugin::load(std::string(SUITE_VST3_DIR) + "/" + b + ".vst3", error);
        ASSERT_TRUE(p) << error;
        ASSERT_TRUE(p->start(44100.0, 2048)) << p->lastError();
        std::vector<vst3::ParamID> ids;
        for (const auto& info : p->parameters())
            if (!(info.flags & vst3::kIsProgramChange)) ids.push_back(info.id);
        ASSERT_FALSE(ids.empty());
        const int32_t programs = p->programParameter() != vst3::kNoParamId ? p->programCount() : 0;
        std::vector<vst3host::Change> changes;
        changes.reserve(64);
        rel::Signal sig(21);
        for (int block = 0; block < 120; ++block) {
            const int32_t frames = sizes[block % (sizeof sizes / sizeof sizes[0])];
            // Points anywhere in the block (and beyond its end, which a
            // processor applies at its end), several per parameter.
            changes.clear();
            for (size_t i = 0; i < ids.size(); ++i) {
                if ((block + static_cast<int>(i)) % 3 != 0 && block % 7 != 3) continue;
                for (int k = 0; k < 2; ++k) {
                    double v = static_cast<double>((block * 37 + static_cast<int>(i) * 53 + k * 29) % 101) / 100.0;
                    if (block % 7 == 3) v = (i % 2) ? 1.0 : 0.0;
                    const int32_t offset =
                        frames > 0 ? (block * 13 + static_cast<int>(i) * 7 + k * 5) % (frames + 2) : 0;
                    changes.push_back({ids[i], offset, v});
                }
            }
            if (programs >= 2 && block % 5 == 4) {
                changes.push_back({p->programParameter(), frames / 2,
                                   static_cast<double>(block % programs) / (programs - 1)});
                ++programChanges;
            }
            points += static_cast<int>(changes.size());
            // Between blocks, unrecorded: a control moved on the controller,
            // switched off and on.
            if (block % 4 == 2) p->setNormalized(ids[static_cast<size_t>(block) % ids.size()], 0.5);
            if (block % 11 == 10) p->start(44100.0, 2048);
            rel::Block in(frames), out(frames);
            sig.fill(in.ch(0), in.ch(1), frames);
            const char* first = nullptr;
            bool ok = false;
            const int calls = recorded(
                [&] {
                    ok = frames > 0 ? p->process(in.p(), out.p(), frames, changes.data(), changes.size())
                                    : p->flush(changes.data(), changes.size());
                },
                &first);
            EXPECT_TRUE(ok) << "block " << block;
            EXPECT_EQ(calls, 0) << "process of " << frames << " frames with " << changes.size()
                                << " changes, block " << block << ": first call " << (first ? first : "");
            if (calls) break;
            ++blocks;
        }
    }
    EXPECT_GT(programChanges, 0);
    std::printf("%d VST 3 blocks checked with %d points, %d program changes among them\n", blocks, points,
                programChanges);
}

// The CLAP builds: process with param-value events at offsets (several per
// parameter, stepped ones at their steps, values set by the main thread
// between blocks among them), flush between stop_processing and
// start_processing (all three audio-thread calls, recorded), and blocks of
// every size the activation allows. What it needs was made in activate.
std::vector<std::string> clapPlugins() {
    std::vector<std::string> names;
    std::stringstream list(SUITE_CLAP_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) names.push_back(n);
    return names;
}

TEST(RealTimeSafety, ClapProcessAndFlushNeitherAllocateNorLock) {
    SKIP_WHEN_SANITIZING();
    const uint32_t sizes[] = {512, 1, 64, 511, 2048, 0, 512, 3};
    int blocks = 0, events = 0, flushes = 0;
    const std::vector<std::string> plugins = clapPlugins();
    ASSERT_EQ(plugins.size(), 9u);
    for (const std::string& name : plugins) {
        SCOPED_TRACE(name);
        std::string error;
        auto p = claphost::Plugin::load(std::string(SUITE_CLAP_DIR) + "/" + name + ".clap", error);
        ASSERT_TRUE(p) << error;
        std::srand(rel::kNoiseSeed);
        ASSERT_TRUE(p->start(44100.0, 2048)) << p->lastError();
        const std::vector<claphost::Parameter> params = p->parameters();
        ASSERT_FALSE(params.empty());
        std::vector<claphost::Change> changes;
        changes.reserve(4 * params.size() + 4);
        rel::Signal sig(25);
        for (int block = 0; block < 120; ++block) {
            const uint32_t frames = sizes[block % (sizeof sizes / sizeof sizes[0])];
            changes.clear();
            for (size_t i = 0; i < params.size(); ++i) {
                if ((block + static_cast<int>(i)) % 3 != 0 && block % 7 != 3) continue;
                const claphost::Parameter& info = params[i];
                for (int k = 0; k < 2; ++k) {
                    double v = static_cast<double>((block * 37 + static_cast<int>(i) * 53 + k * 29) % 101) / 100.0;
                    if (block % 7 == 3) v = (i % 2) ? 1.0 : 0.0;
                    v = info.min + v * (info.max - info.min);
                    if (info.flags & clap::CLAP_PARAM_IS_STEPPED) v = std::floor(v + 0.5);
                    const uint32_t offset =
                        frames > 0 ? static_cast<uint32_t>(block * 13 + static_cast<int>(i) * 7 + k * 5) % frames : 0;
                    changes.push_back({info.id, offset, v});
                }
            }
            std::stable_sort(changes.begin(), changes.end(),
                             [](const claphost::Change& a, const claphost::Change& b) { return a.offset < b.offset; });
            events += static_cast<int>(changes.size());
            // Between blocks, unrecorded: a control moved by the main
            // thread, to reach the plug-in at the next block's start; the
            // plug-in deactivated and activated again now and then.
            if (block % 4 == 2) p->setValue(params[static_cast<size_t>(block) % params.size()].id, params[0].min);
            if (block % 11 == 10) {
                p->stop();
                ASSERT_TRUE(p->start(44100.0, 2048));
            }
            p->clearOutputEvents();
            rel::Block in(frames ? static_cast<int32_t>(frames) : 1), out(frames ? static_cast<int32_t>(frames) : 1);
            sig.fill(in.ch(0), in.ch(1), static_cast<int32_t>(frames));
            const char* first = nullptr;
            bool ok = false;
            const int calls = recorded(
                [&] {
                    if (frames > 0) {
                        ok = p->process(in.p(), out.p(), frames, changes.data(), changes.size());
                    } else {
                        p->stopProcessing();
                        ok = p->flush(changes.data(), changes.size());
                        ok = p->startProcessing() && ok;
                    }
                },
                &first);
            EXPECT_TRUE(ok) << "block " << block;
            EXPECT_EQ(calls, 0) << (frames ? "process of " : "stop, flush and start with ") << frames << " frames and "
                                << changes.size() << " events, block " << block << ": first call "
                                << (first ? first : "");
            if (calls) break;
            flushes += frames == 0;
            ++blocks;
        }
        EXPECT_EQ(p->droppedEvents.load(), 0);
        p->stop();
    }
    EXPECT_GT(flushes, 0);
    std::printf("%d CLAP blocks checked with %d events, %d of them flushes\n", blocks, events, flushes);
}

}  // namespace
