// Shared pieces of the benchmark binary: per-frame accounting, running a
// built plug-in through its dispatcher as a host does, and driving an editor
// headless.
#pragma once

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "kit/headless.h"
#include "vsthost.h"

namespace bench {

// Every case reports its cost per stereo frame under this counter name; the
// summary at the end divides it by the baselines'.
inline void setFrames(benchmark::State& state, int64_t framesPerIteration) {
    state.SetItemsProcessed(state.iterations() * framesPerIteration);
    state.counters["ns/frame"] = benchmark::Counter(
        static_cast<double>(state.iterations() * framesPerIteration),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    // kIsRate|kInvert gives seconds per frame; the reporter scales to ns.
}

// A deterministic test signal: a few partials plus noise, around -6 dBFS.
inline void fillSignal(std::vector<float>& l, std::vector<float>& r, float rate = 44100.0f) {
    unsigned seed = 12345;
    for (size_t i = 0; i < l.size(); ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.05f;
        const double t = static_cast<double>(i) / rate;
        l[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 220 * t) + 0.2 * std::sin(2 * M_PI * 1375 * t)) + noise;
        r[i] = static_cast<float>(0.3 * std::sin(2 * M_PI * 330 * t) + 0.15 * std::sin(2 * M_PI * 2750 * t)) - noise;
    }
}

inline std::unique_ptr<host::Plugin> loadBuilt(const std::string& fileName) {
    std::string error;
    auto p = host::Plugin::load(std::string(SUITE_VST_DIR) + "/" + fileName + ".so", error);
    if (!p) {
        std::fprintf(stderr, "benchmark: %s\n", error.c_str());
        return nullptr;
    }
    p->open();
    p->start(44100.0f, 512);
    return p;
}

// Runs `kernel(in, out, frames)` on `frames`-frame blocks taken in turn from
// a long steady signal, into output buffers of one block. Plug-ins and the
// baselines share this arrangement, so their costs compare like for like.
template <typename Kernel>
void runBlocks(benchmark::State& state, Kernel kernel) {
    const int32_t frames = static_cast<int32_t>(state.range(0));
    const size_t total = 1 << 16;
    std::vector<float> inL(total + frames), inR(total + frames);
    fillSignal(inL, inR);
    // Both output channels in one allocation, the right one 64 floats past
    // the end of the left: its addresses never share their low 12 bits with
    // the left's (which would stall stores on 4 KiB aliasing and slow the
    // simplest loops most).
    std::vector<float> outputs(2 * static_cast<size_t>(frames) + 64);
    float* out[2] = {outputs.data(), outputs.data() + frames + 64};
    size_t pos = 0;
    for (auto _ : state) {
        float* in[2] = {inL.data() + pos, inR.data() + pos};
        kernel(in, out, frames);
        benchmark::DoNotOptimize(outputs.data());
        benchmark::ClobberMemory();
        pos += static_cast<size_t>(frames);
        if (pos >= total) pos = 0;
    }
    setFrames(state, frames);
}

// Runs processReplacing of a built plug-in on blocks of a steady signal
// (state-dependent plug-ins see real material, not one block again and
// again). `setup` may set parameters before the timing starts.
template <typename Setup>
void runPlugin(benchmark::State& state, const std::string& fileName, Setup setup) {
    auto p = loadBuilt(fileName);
    if (!p) {
        state.SkipWithError("plug-in not built");
        return;
    }
    setup(*p);
    host::Plugin& plugin = *p;
    runBlocks(state, [&plugin](float** in, float** out, int32_t frames) {
        plugin.processReplacing(in, out, frames);
    });
}

inline void runPlugin(benchmark::State& state, const std::string& fileName) {
    runPlugin(state, fileName, [](host::Plugin&) {});
}

// --- Editors, headless ---------------------------------------------------------

// One of the kit's headless requests through a built plug-in's dispatcher.
inline intptr_t headless(const host::Plugin& p, int request, void* ptr = nullptr) {
    return p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request, ptr);
}

// Times opening an editor and drawing its first full picture: `open()`
// (1 when it opened), `idle()` (the first idle draws everything) and
// `close()`, the close left out of the time unless `timeClose`.
template <typename Open, typename Idle, typename Close>
void runOpenAndFirstDraw(benchmark::State& state, Open open, Idle idle, Close close, bool timeClose = true) {
    for (auto _ : state) {
        if (open() != 1) {
            state.SkipWithError("the editor did not open");
            break;
        }
        idle();
        if (!timeClose) state.PauseTiming();
        close();
        if (!timeClose) state.ResumeTiming();
    }
}

// The same for build/vst/<fileName>.so through its dispatcher, at the
// host's `scale` (kKitSetScale) when it is above 0.
inline void runEditorOpenAndFirstDraw(benchmark::State& state, const std::string& fileName, bool timeClose = true,
                                      float scale = 0.0f) {
    auto p = loadBuilt(fileName);
    if (!p) {
        state.SkipWithError("plug-in not built");
        return;
    }
    host::Plugin& plugin = *p;
    if (scale > 0.0f && plugin.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr, scale) != 1) {
        state.SkipWithError("the editor took no scale");
        return;
    }
    runOpenAndFirstDraw(
        state, [&plugin] { return headless(plugin, kKitHeadlessOpen); },
        [&plugin] { plugin.dispatch(vst2::effEditIdle); }, [&plugin] { headless(plugin, kKitHeadlessClose); },
        timeClose);
}

// Opens the editor of build/vst/<fileName>.so headless and draws it once,
// then times `step(plugin)`; closes it after.
template <typename Step>
void runOpenEditor(benchmark::State& state, const std::string& fileName, Step step) {
    auto p = loadBuilt(fileName);
    if (!p || headless(*p, kKitHeadlessOpen) != 1) {
        state.SkipWithError("the editor did not open");
        return;
    }
    p->dispatch(vst2::effEditIdle);
    for (auto _ : state) step(*p);
    headless(*p, kKitHeadlessClose);
}

// One idle pass after a host change of parameter `index`, which goes to
// `high`, `low`, `high` ... so that every pass has a control to redraw.
inline void runEditorIdleAfterAHostChange(benchmark::State& state, const std::string& fileName, int32_t index,
                                          float low, float high) {
    bool up = true;
    runOpenEditor(state, fileName, [&](host::Plugin& p) {
        p.setParameter(index, up ? high : low);
        up = !up;
        p.dispatch(vst2::effEditIdle);
    });
}

}  // namespace bench
