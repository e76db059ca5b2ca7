// Many instances of every plug-in library in one process: all libraries are
// loaded with RTLD_GLOBAL (so that any symbol one of them wrongly exports
// would meet the others'), 32 instances of each are built and processed at
// once on several threads, and each instance's output must equal that of a
// lone instance fed the same input. A library whose instances are refused
// (its out-of-memory flag set) must not disturb the others.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "reliability.h"

namespace {

constexpr int kInstances = 32;
constexpr int32_t kBlock = 256;
constexpr int kBlocks = 12;
constexpr int kChangeAt = kBlocks / 2;

// Libraries whose output carries noise from the C library's shared
// generator, drawn when an instance is built: instances built at different
// moments differ by that noise, and no more than this.
const struct {
    const char* file;
    float tolerance;
} kNoiseFloors[] = {
    {"VarnPhaser.so", 1e-4f},
};

float toleranceOf(const std::string& path) {
    for (const auto& n : kNoiseFloors)
        if (rel::fileName(path) == n.file) return n.tolerance;
    return 0.0f;
}

// The settings every instance of a library gets, the same for the lone one:
// a program other than the first, then a parameter pattern, and a second
// pattern from the audio thread halfway through.
void configure(host::Plugin& p) {
    p.open();
    p.dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 48000.0f);
    p.dispatch(vst2::effSetBlockSize, 0, kBlock);
    if (p.numPrograms() > 1) p.setProgram(1);
    for (int32_t i = 0; i < p.numParams(); ++i) p.setParameter(i, 0.15f + 0.1f * static_cast<float>(i % 8));
    p.resume();
}

void changeMidway(host::Plugin& p) {
    for (int32_t i = 0; i < p.numParams(); i += 2) p.setParameter(i, 0.9f - 0.1f * static_cast<float>(i % 5));
}

// One instance's whole run: its input comes from `seed`.
struct InstanceRun {
    host::Plugin* plugin = nullptr;
    uint32_t seed = 0;
    std::vector<float> out;  // left then right, block after block
    rel::Signal sig{0};
    void block(int b) {
        if (b == kChangeAt) changeMidway(*plugin);
        rel::Block o = rel::run(*plugin, sig, kBlock, b % 3 != 2);
        out.insert(out.end(), o.ch(0), o.ch(0) + kBlock);
        out.insert(out.end(), o.ch(1), o.ch(1) + kBlock);
    }
};

std::vector<float> loneRun(const std::string& path, uint32_t seed) {
    std::string error;
    auto p = host::Plugin::load(path, error);
    EXPECT_TRUE(p) << error;
    if (!p) return {};
    configure(*p);
    InstanceRun r;
    r.plugin = p.get();
    r.sig = rel::Signal(seed);
    for (int b = 0; b < kBlocks; ++b) r.block(b);
    return r.out;
}

// A private copy of the probe library, so that its out-of-memory flag is
// its own; building its editor is made to fail, which sets the flag.
struct RefusedLibrary {
    RefusedLibrary() {
        path = std::string(SUITE_BINARY_DIR) + "/test-vst/FrameProbe-isolation-" +
               std::to_string(::getpid()) + ".so";
        std::ifstream src(SUITE_PROBE_LIBRARY, std::ios::binary);
        std::ofstream dst(path, std::ios::binary);
        dst << src.rdbuf();
    }
    ~RefusedLibrary() {
        if (handle) dlclose(handle);
        ::unlink(path.c_str());
    }
    bool refuse() {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle) return false;
        std::string error;
        ::setenv("PROBE_FAIL_EDITOR", "1", 1);
        const bool built = host::Plugin::load(path, error) != nullptr;
        ::unsetenv("PROBE_FAIL_EDITOR");
        return !built;
    }
    bool stillRefuses() {
        std::string error;
        return host::Plugin::load(path, error) == nullptr;
    }
    std::string path;
    void* handle = nullptr;
};

TEST(IsolationThreads, EveryInstanceSoundsAsIfAlone) {
    const auto libs = rel::pluginsOrFail();
    std::vector<void*> handles;
    for (const auto& path : libs) {
        void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        ASSERT_TRUE(h) << dlerror();
        handles.push_back(h);
    }
    RefusedLibrary refused;
    ASSERT_TRUE(refused.refuse()) << "the probe's copy built an instance despite its failed editor";

    // The crowd: every library, kInstances each, built one after another.
    std::vector<std::unique_ptr<host::Plugin>> plugins;
    std::vector<InstanceRun> runs;
    std::vector<size_t> libraryOf;
    runs.reserve(libs.size() * kInstances);
    for (size_t l = 0; l < libs.size(); ++l) {
        for (int k = 0; k < kInstances; ++k) {
            std::string error;
            auto p = host::Plugin::load(libs[l], error);
            ASSERT_TRUE(p) << rel::fileName(libs[l]) << " instance " << k << ": " << error;
            configure(*p);
            InstanceRun r;
            r.plugin = p.get();
            r.seed = static_cast<uint32_t>(1000 * l + k + 1);
            r.sig = rel::Signal(r.seed);
            runs.push_back(std::move(r));
            libraryOf.push_back(l);
            plugins.push_back(std::move(p));
        }
    }
    EXPECT_TRUE(refused.stillRefuses()) << "the refusing library recovered";

    // All of them at once: each thread takes every T-th instance and runs
    // its instances block by block, so that instances of one library run on
    // different threads at the same moment.
    const unsigned threads = std::max(2u, std::min(8u, std::thread::hardware_concurrency()));
    std::atomic<unsigned> ready{0};
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t) {
        pool.emplace_back([&, t] {
            ready.fetch_add(1);
            while (ready.load() < threads) std::this_thread::yield();
            for (int b = 0; b < kBlocks; ++b)
                for (size_t i = t; i < runs.size(); i += threads) runs[i].block(b);
        });
    }
    for (auto& th : pool) th.join();
    plugins.clear();  // every instance closed before the lone runs

    size_t compared = 0;
    std::vector<float> worstOf(libs.size(), 0.0f);
    for (size_t i = 0; i < runs.size(); ++i) {
        const std::string& path = libs[libraryOf[i]];
        const std::vector<float> alone = loneRun(path, runs[i].seed);
        ASSERT_EQ(alone.size(), runs[i].out.size());
        const float tol = toleranceOf(path);
        size_t first = alone.size();
        float worst = 0.0f;
        for (size_t s = 0; s < alone.size(); ++s) {
            const float d = std::fabs(alone[s] - runs[i].out[s]);
            const bool same = tol == 0.0f ? rel::bits(alone[s]) == rel::bits(runs[i].out[s]) : d <= tol;
            if (!same && first == alone.size()) first = s;
            if (!(d <= worst)) worst = d;
        }
        EXPECT_EQ(first, alone.size())
            << rel::fileName(path) << " instance " << i % kInstances << " differs from a lone one at sample "
            << first << " (block " << first / (2 * kBlock) << "), largest difference " << worst;
        worstOf[libraryOf[i]] = std::max(worstOf[libraryOf[i]], worst);
        ++compared;
    }
    for (size_t l = 0; l < libs.size(); ++l)
        if (toleranceOf(libs[l]) > 0.0f)
            std::printf("%s: largest difference %g (noise floor %g)\n", rel::fileName(libs[l]).c_str(),
                        worstOf[l], toleranceOf(libs[l]));
    EXPECT_EQ(compared, libs.size() * kInstances);
    std::printf("%zu instances of %zu libraries at once on %u threads\n", compared, libs.size(), threads);
    for (void* h : handles) dlclose(h);
}

}  // namespace
