// The benchmark binary's main: the two baselines every case is compared
// with, and a summary that prints each case's cost per stereo frame beside
// its ratio to them, all from the same run.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "bench_util.h"
#include "baselines.h"

namespace {

// Baseline 1: a plain two-channel copy.
void BM_Baseline_Copy(benchmark::State& state) {
    bench::runBlocks(state, [](float** in, float** out, int32_t frames) {
        baseline::copy(in[0], in[1], out[0], out[1], frames);
    });
}

// Baseline 2: a scalar two-channel gain loop (built without vectorisation).
void BM_Baseline_Gain(benchmark::State& state) {
    float g = 0.7f;
    benchmark::DoNotOptimize(g);
    bench::runBlocks(state, [g](float** in, float** out, int32_t frames) {
        baseline::scalarGain(in[0], in[1], out[0], out[1], g, frames);
    });
}

BENCHMARK(BM_Baseline_Copy)->Arg(64)->Arg(512);
BENCHMARK(BM_Baseline_Gain)->Arg(64)->Arg(512);

// Collects every run's ns per frame for the summary.
class SummaryReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            auto it = r.counters.find("ns/frame");
            if (it == r.counters.end() || r.error_occurred) continue;
            results_.push_back({r.benchmark_name(), it->second.value * 1e9});
        }
    }
    void Finalize() override {
        ConsoleReporter::Finalize();
        std::map<std::string, double> base;
        for (const auto& [name, ns] : results_) base[name] = ns;
        std::printf("\n%-48s %12s %10s %10s\n", "case", "ns/frame", "x copy", "x gain");
        for (const auto& [name, ns] : results_) {
            // Compare with the baselines of the same block size.
            const std::string arg = name.substr(name.rfind('/') + 1);
            const double copy = base.count("BM_Baseline_Copy/" + arg) ? base["BM_Baseline_Copy/" + arg] : 0;
            const double gain = base.count("BM_Baseline_Gain/" + arg) ? base["BM_Baseline_Gain/" + arg] : 0;
            std::printf("%-48s %12.3f %10.2f %10.2f\n", name.c_str(), ns, copy > 0 ? ns / copy : 0.0,
                        gain > 0 ? ns / gain : 0.0);
        }
    }

private:
    std::vector<std::pair<std::string, double>> results_;
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    SummaryReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
