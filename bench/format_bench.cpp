// The same effect in every format: processReplacing of the VST 2 build
// beside run of the LV2 build (through lilv, as LV2 hosts call it), process
// of the VST 3 build (through the suite's VST 3 host, with the host's empty
// parameter queues, as a host calls it between changes) and process of the
// CLAP build (through the suite's CLAP host, with empty event lists), for
// each plug-in at its defaults, registered side by side so that the cases of
// a plug-in run one after the other in the same run.
#include <cstdlib>
#include <string>

#include "bench_util.h"
#include "claphost.h"
#include "layout.h"
#include "lv2host.h"
#include "vst3host.h"

namespace {

lv2host::World& world() {
    static lv2host::World w(SUITE_LV2_DIR);
    return w;
}

void vst2(benchmark::State& state, const std::string& file) { bench::runPlugin(state, file); }

void lv2(benchmark::State& state, const std::string& bundle) {
    lv2host::Instance::Options o;
    o.rate = 44100;
    o.maxBlock = 512;
    std::string error;
    std::srand(1);
    auto inst = lv2host::Instance::make(world(), std::string(lv2::kUriBase) + "/" + bundle, o, error);
    if (!inst) {
        state.SkipWithError(error.c_str());
        return;
    }
    inst->activate();
    lv2host::Instance& i = *inst;
    bench::runBlocks(state, [&i](float** in, float** out, int32_t frames) {
        i.process(in, out, static_cast<uint32_t>(frames));
    });
    inst->deactivate();
}

void vst3(benchmark::State& state, const std::string& bundle) {
    std::string error;
    auto p = vst3host::Plugin::load(std::string(SUITE_VST3_DIR) + "/" + bundle + ".vst3", error);
    if (!p || !p->start(44100.0, 512)) {
        state.SkipWithError(p ? p->lastError().c_str() : error.c_str());
        return;
    }
    vst3host::Plugin& plugin = *p;
    bench::runBlocks(state, [&plugin](float** in, float** out, int32_t frames) { plugin.process(in, out, frames); });
    p->stop();
}

void clap(benchmark::State& state, const std::string& name) {
    std::string error;
    auto p = claphost::Plugin::load(std::string(SUITE_CLAP_DIR) + "/" + name + ".clap", error);
    if (!p || !p->start(44100.0, 512)) {
        state.SkipWithError(p ? p->lastError().c_str() : error.c_str());
        return;
    }
    claphost::Plugin& plugin = *p;
    bench::runBlocks(state, [&plugin](float** in, float** out, int32_t frames) {
        plugin.process(in, out, static_cast<uint32_t>(frames));
    });
    p->stop();
}

// VST 2 and CLAP file names, LV2 and VST 3 bundle names are the same.
const char* const kPlugins[] = {"Qel",      "VarnPhaser", "Vitrane", "Lumbra",   "ovk-Skelvo",
                                "Kindra",   "Trevalle",   "Ostrand", "Rectifier"};

const bool kRegistered = [] {
    for (const char* p : kPlugins) {
        const std::string name = p;
        benchmark::RegisterBenchmark(("BM_Format/" + name + "/vst2").c_str(), vst2, name)->Arg(512);
        benchmark::RegisterBenchmark(("BM_Format/" + name + "/lv2").c_str(), lv2, name)->Arg(512);
        benchmark::RegisterBenchmark(("BM_Format/" + name + "/vst3").c_str(), vst3, name)->Arg(512);
        benchmark::RegisterBenchmark(("BM_Format/" + name + "/clap").c_str(), clap, name)->Arg(512);
    }
    return true;
}();

}  // namespace
