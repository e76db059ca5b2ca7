// Three host threads at once on one instance of every plug-in library, as a
// host with an open window and automation playback drives it:
//
//   audio       processes blocks, process and processReplacing mixed;
//   window      sets parameters, programs and program names, loads and
//               saves chunks where the plug-in keeps its state in one, and
//               reads every kind of text;
//   automation  sets the other parameters.
//
// Calls and values are random from a fixed seed. Between phases every thread
// stops, and the instance is suspended, given a new sample rate and block
// size, and resumed. The audio must stay finite throughout and every
// parameter must read back within 0..1.
//
// Its purpose is to run under ThreadSanitizer (tools/ci-sanitizers.sh tsan),
// where any data race between the three threads fails it.
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "reliability.h"

namespace {

struct Phase {
    float rate;
    int32_t block;
};
// The sample rates and block sizes of the phases, in order.
const Phase kPhases[] = {{44100.0f, 256}, {48000.0f, 64}, {96000.0f, 512}, {22050.0f, 33}, {88200.0f, 128}};
constexpr long kBlocksPerPhase = 120;
constexpr auto kPhaseLimit = std::chrono::seconds(30);
constexpr long kCallsPerPhase = 100;  // by each of the other two threads

// Values as hosts send them: mostly anywhere in 0..1, often the two ends.
float randomValue(std::mt19937& random) {
    const unsigned pick = random() % 8;
    if (pick == 0) return 0.0f;
    if (pick == 1) return 1.0f;
    return std::uniform_real_distribution<float>(0.0f, 1.0f)(random);
}

bool keepsChunks(const host::Plugin& p) {
    return (p.effect()->flags & vst2::effFlagsProgramChunks) != 0;
}

// A waveshaper chunk with a random rising curve of 2 to 50 points and random
// settings (the one chunk layout among the plug-ins).
std::vector<unsigned char> randomCurveChunk(std::mt19937& random) {
    const int32_t n = 2 + static_cast<int32_t>(random() % 49);
    std::vector<float> floats;
    for (int32_t i = 0; i < n; ++i) {
        const float x = i == 0 ? 0.0f : i == n - 1 ? 1.0f : (i + randomValue(random)) / n;
        floats.push_back(x);
        floats.push_back(randomValue(random));
    }
    for (int i = 0; i < 7; ++i) floats.push_back(randomValue(random));
    std::vector<unsigned char> bytes(17 + 4 * floats.size());
    std::memcpy(bytes.data(), "Vitrane v1.0", 13);
    std::memcpy(bytes.data() + 13, &n, 4);
    std::memcpy(bytes.data() + 17, floats.data(), 4 * floats.size());
    return bytes;
}

// The parameters are shared out between the window and the automation
// thread by the parity of their index, the other way round in every other
// phase: `parity` is the window thread's.
int32_t withParity(int32_t index, int32_t parity) { return (index & ~1) | parity; }

// The window thread's calls until `stop`: parameters of one parity,
// programs, names, chunks and texts.
void windowThread(host::Plugin& p, uint32_t seed, int32_t parity, const std::atomic<bool>& stop,
                  std::atomic<long>& calls, std::vector<unsigned char>& saved) {
    std::mt19937 random(seed);
    const int32_t params = p.numParams();
    const bool chunks = keepsChunks(p);
    const bool curveChunks = rel::fileName(p.path()) == "Vitrane.so";
    for (; !stop.load(); calls.fetch_add(1)) {
        const unsigned op = random() % 16;
        const int32_t index = static_cast<int32_t>(random() % static_cast<unsigned>(params));
        if (op < 5) {
            const int32_t own = withParity(index, parity);
            if (own < params) p.setParameter(own, randomValue(random));
        } else if (op < 7) {
            if (p.numPrograms() > 0)
                p.setProgram(static_cast<int32_t>(random() % static_cast<unsigned>(p.numPrograms())));
        } else if (op == 7) {
            char name[vst2::kProgramNameCapacity] = {};
            const std::string text = "Take " + std::to_string(random() % 1000);
            std::strncpy(name, text.c_str(), sizeof name - 1);
            p.dispatch(vst2::effSetProgramName, 0, 0, name);
        } else if (op < 12) {
            (void)p.getParameter(index);
            (void)p.paramDisplay(index);
            (void)p.paramName(index);
            (void)p.paramLabel(index);
            (void)p.programName();
            bool ok = false;
            (void)p.programNameIndexed(p.numPrograms() > 0 ? index % p.numPrograms() : 0, &ok);
        } else if (chunks && op < 14) {
            void* data = nullptr;
            const intptr_t size = p.dispatch(vst2::effGetChunk, 0, 0, &data);
            if (size > 0 && data) {
                const unsigned char* bytes = static_cast<const unsigned char*>(data);
                saved.assign(bytes, bytes + size);
            }
        } else if (chunks) {
            std::vector<unsigned char> chunk =
                curveChunks && (op == 15 || saved.empty()) ? randomCurveChunk(random) : saved;
            if (!chunk.empty())
                p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(chunk.size()), chunk.data());
        }
    }
}

// The automation thread's calls until `stop`: parameters of the other parity.
void automationThread(host::Plugin& p, uint32_t seed, int32_t parity, const std::atomic<bool>& stop,
                      std::atomic<long>& calls) {
    std::mt19937 random(seed);
    const int32_t params = p.numParams();
    for (; !stop.load(); calls.fetch_add(1)) {
        const int32_t index =
            withParity(static_cast<int32_t>(random() % static_cast<unsigned>(params)), parity);
        if (index < params) p.setParameter(index, randomValue(random));
    }
}

class HostThreads : public ::testing::TestWithParam<std::string> {};

TEST_P(HostThreads, AudioWindowAndAutomationAtOnce) {
    const std::string& path = GetParam();
    auto p = rel::loadStarted(path, kPhases[0].rate, kPhases[0].block);
    ASSERT_TRUE(p);
    ASSERT_GT(p->numParams(), 0);
    std::vector<unsigned char> saved;
    long blocks = 0, calls = 0;
    for (size_t phase = 0; phase < sizeof kPhases / sizeof kPhases[0]; ++phase) {
        SCOPED_TRACE("phase " + std::to_string(phase));
        const Phase& ph = kPhases[phase];
        if (phase > 0) {
            // Nothing runs but this thread: the host switches the plug-in
            // off, changes rate and block size, and switches it on.
            p->suspend();
            p->sampleRate = ph.rate;
            p->blockSize = ph.block;
            p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, ph.rate);
            p->dispatch(vst2::effSetBlockSize, 0, ph.block);
            p->resume();
        }
        std::atomic<bool> stop{false};
        std::atomic<long> windowCalls{0}, automationCalls{0};
        std::string failure;
        const uint32_t seed = static_cast<uint32_t>(1000 * phase + 17);
        std::thread audio([&] {
            std::mt19937 random(seed);
            rel::Signal sig(seed);
            // At least kBlocksPerPhase blocks, and on until both other
            // threads have made enough calls while blocks ran (a time limit
            // keeps a thread the machine does not schedule from hanging the
            // test; the counts are checked below).
            const auto limit = std::chrono::steady_clock::now() + kPhaseLimit;
            for (long b = 0; failure.empty() &&
                             (b < kBlocksPerPhase || windowCalls.load() < kCallsPerPhase ||
                              automationCalls.load() < kCallsPerPhase) &&
                             std::chrono::steady_clock::now() < limit;
                 ++b) {
                const bool replacing = random() % 3 != 0;
                rel::Block out = rel::run(*p, sig, ph.block, replacing);
                const long bad = rel::firstNonFinite(out);
                if (bad >= 0)
                    failure = "non-finite output in block " + std::to_string(b) + " at " +
                              std::to_string(bad);
                ++blocks;
            }
            stop = true;
        });
        const int32_t parity = static_cast<int32_t>(phase % 2);
        std::thread window([&] { windowThread(*p, seed + 1, parity, stop, windowCalls, saved); });
        std::thread automation(
            [&] { automationThread(*p, seed + 2, 1 - parity, stop, automationCalls); });
        audio.join();
        window.join();
        automation.join();
        EXPECT_EQ(failure, "");
        EXPECT_GE(windowCalls.load(), kCallsPerPhase);
        EXPECT_GE(automationCalls.load(), kCallsPerPhase);
        calls += windowCalls.load() + automationCalls.load();
    }
    EXPECT_TRUE(rel::valuesInRange(*p));
    std::printf("%s: %ld blocks, %ld calls from the other threads\n", rel::fileName(path).c_str(),
                blocks, calls);
}

// One case per library, named after its file.
std::string caseName(const ::testing::TestParamInfo<std::string>& info) {
    std::string name = rel::fileName(info.param);
    name = name.substr(0, name.size() - 3);
    for (char& c : name)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EveryPlugin, HostThreads, ::testing::ValuesIn(rel::builtPlugins()), caseName);

}  // namespace
