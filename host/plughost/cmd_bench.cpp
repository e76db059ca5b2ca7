// plughost bench PLUGIN...: cost per stereo frame of any VST 2, VST 3 or
// CLAP plug-in, loaded as a host loads it, measured round robin beside a
// two-channel copy and a scalar two-channel gain loop in the same run.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "demosignal.h"
#include "audio.h"
#include "baselines.h"

namespace {

using plughost::fail;
using Clock = std::chrono::steady_clock;

// One row of the table: a name, a call that handles one block of two channels, and the best time
// so far. The baselines and the plug-ins share this shape, so the timing loop treats them alike.
struct Subject {
    std::string name;
    std::function<void(const float*, const float*, float*, float*, int32_t)> run;
    // Infinity makes the first round's result replace it in std::min.
    double best = std::numeric_limits<double>::infinity();  // ns per frame
};

struct BenchArgs {
    long block = 512, rounds = 5;
    double seconds = 0.2;
    std::vector<std::string> paths;
};

// Loads every plug-in before timing starts, so one that fails to load ends the run with 1 and no
// table.
int runBench(const BenchArgs& a) {
    const long block = a.block, rounds = a.rounds;
    const double seconds = a.seconds;
    const std::vector<std::string>& paths = a.paths;
    if (paths.empty()) return fail("bench: usage: plughost bench PLUGIN... [--block N] [--rounds N] [--seconds S]");

    const host::StereoSignal demo = host::makeDemoSignal(44100.0f);
    // Start positions must stay below this, so a full block can be read from each one. With 2000
    // frames and a block of 512 it is 1488: blocks start at 0, 512 and 1024, then 1536 goes back
    // to 0. The demo must be longer than one block, as the subtraction is unsigned.
    const size_t total = demo.left.size() - static_cast<size_t>(block);
    std::vector<float> outL(block), outR(block);

    // Declared before the runners, so destroyed after them: each BlockRunner keeps a reference to
    // its Instance.
    std::vector<std::unique_ptr<plughost::Instance>> plugins;
    std::vector<std::unique_ptr<plughost::BlockRunner>> runners;
    std::vector<Subject> subjects;
    // The two baselines must stay first and in this order, because the table takes its divisors
    // from subjects[0] and subjects[1].
    subjects.push_back({"copy (baseline)", [](const float* a, const float* b, float* x, float* y, int32_t n) {
                            baseline::copy(a, b, x, y, n);
                        }});
    subjects.push_back({"scalar gain (baseline)", [](const float* a, const float* b, float* x, float* y, int32_t n) {
                            baseline::scalarGain(a, b, x, y, 0.7f, n);
                        }});
    for (const std::string& path : paths) {
        auto p = plughost::loadPlugin(path, 44100.0f, static_cast<int32_t>(block));
        if (!p) return 1;
        runners.push_back(std::make_unique<plughost::BlockRunner>(*p, static_cast<int32_t>(block), false));
        // The pointer stays valid while the vector grows, since growth moves the unique_ptr and
        // not the runner it owns.
        plughost::BlockRunner* r = runners.back().get();
        subjects.push_back({path, [r](const float* a, const float* b, float* x, float* y, int32_t n) {
                                const float* in[2] = {a, b};
                                r->run(in, 2, x, y, n);
                            }});
        plugins.push_back(std::move(p));
    }

    // Round robin: every subject runs once per round, so a slow moment of
    // the machine hits them all alike; the best round counts.
    for (long round = 0; round < rounds; ++round) {
        for (Subject& s : subjects) {
            size_t pos = 0;
            int64_t frames = 0;
            const auto t0 = Clock::now();
            double elapsed = 0;
            do {
                // The clock is read once per 64 blocks, which keeps its own cost out of the
                // result. Each subject therefore runs at least 64 blocks a round and may go
                // somewhat past the requested time.
                for (int k = 0; k < 64; ++k) {
                    s.run(demo.left.data() + pos, demo.right.data() + pos, outL.data(), outR.data(),
                          static_cast<int32_t>(block));
                    frames += block;
                    pos += static_cast<size_t>(block);
                    if (pos >= total) pos = 0;
                }
                elapsed = std::chrono::duration<double>(Clock::now() - t0).count();
            } while (elapsed < seconds);
            // For example, 0.2 s spent on 20,000,000 frames gives 10 ns per frame.
            s.best = std::min(s.best, elapsed * 1e9 / static_cast<double>(frames));
        }
    }

    const double copy = subjects[0].best, gain = subjects[1].best;
    std::printf("%d-frame blocks at 44100 Hz, best of %ld rounds\n\n", static_cast<int>(block), rounds);
    std::printf("%-52s %10s %9s %9s\n", "subject", "ns/frame", "x copy", "x gain");
    for (const Subject& s : subjects)
        std::printf("%-52s %10.3f %9.2f %9.2f\n", s.name.c_str(), s.best, s.best / copy, s.best / gain);
    return 0;
}

plughost::CommandRun declareBench(CLI::App& cmd) {
    auto a = std::make_shared<BenchArgs>();
    cmd.add_option("PLUGIN", a->paths,
                   "the plug-ins, this suite's or any other, each " + std::string(plughost::kPluginText))
        ->type_name("");
    // The lower limit keeps the read position moving, and the upper one keeps the casts to int32_t
    // exact.
    plughost::addInteger(
        cmd, "--block", a->block, [](long n) { return n >= 1 && n <= 65536; }, "N",
        "frames per processing call, 1 to 65536 (default 512)", "--block needs a frame count from 1 to 65536");
    plughost::addInteger(
        cmd, "--rounds", a->rounds, [](long n) { return n >= 1 && n <= 1000; }, "N",
        "rounds, each subject once per round; the best round counts (1 to 1000, default 5)",
        "--rounds needs a number from 1 to 1000");
    plughost::addNumber(
        cmd, "--seconds", a->seconds, [](double s) { return s > 0 && s <= 60; }, "S",
        "seconds each subject runs per round, up to 60 (default 0.2)",
        "--seconds needs a time per round from 0 to 60");
    // The options write into the shared BenchArgs when the command line is parsed; the returned
    // function holds a share, so the values are still there when it runs.
    return [a] { return runBench(*a); };
}

plughost::CommandRegistration reg({"bench",
                                   "cost per stereo frame of plug-ins, beside a copy and a scalar gain loop",
                                   "bench PLUGIN... [--block N] [--rounds N] [--seconds S]", declareBench});

}  // namespace
