// The frame's rules for values from outside, proved on every plug-in library
// the build produced: host parameter values are clamped to 0..1 and NaN or
// infinities dropped, program indexes out of range are ignored, insane sample
// rates and block sizes never reach the plug-in, texts are bounded by the
// host's buffer, and state records (chunks) from outside cannot break an
// instance.
//
// Most cases compare twins: two instances built alike, one of which receives
// the hostile call while the other receives what the rule says it amounts to
// (the clamped value, or nothing). Their readable state and their output
// must then be identical.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "reliability.h"

namespace {

using rel::Block;
using rel::GuardedText;
using rel::Signal;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// Some history both twins share: every parameter moved off its default.
void shareHistory(host::Plugin& p) {
    for (int32_t i = 0; i < p.numParams(); ++i) p.setParameter(i, 0.2f + 0.07f * (i % 9));
    Signal sig(11);
    rel::run(p, sig, 256);
}

// Both twins started, with the same history.
struct Twins {
    explicit Twins(const std::string& path) : a(rel::loadStarted(path)), b(rel::loadStarted(path)) {
        if (a && b) {
            shareHistory(*a);
            shareHistory(*b);
        }
    }
    bool ok() const { return a && b; }
    ::testing::AssertionResult same() {
        const rel::Snapshot sa = rel::snapshot(*a), sb = rel::snapshot(*b);
        if (!(sa == sb))
            return ::testing::AssertionFailure() << "state differs:\n  " << rel::describe(sa)
                                                 << "\n  " << rel::describe(sb);
        return rel::sameOutput(*a, *b);
    }
    std::unique_ptr<host::Plugin> a, b;
};

void hostValuesAreClamped(const std::string& path) {
    const struct {
        float sent;
        float meant;  // NaN: the call is dropped
    } cases[] = {{kNaN, kNaN},         {kInf, kNaN},      {-kInf, kNaN},    {-std::nanf("7"), kNaN},
                 {1.0000001f, 1.0f},  {2.0f, 1.0f},      {1e30f, 1.0f},    {-1e-45f, 0.0f},
                 {-0.0f, 0.0f},       {-1.0f, 0.0f},     {-1e30f, 0.0f},   {std::numeric_limits<float>::max(), 1.0f}};
    auto probe = rel::load(path);
    ASSERT_TRUE(probe);
    const int32_t params = probe->numParams();
    for (int32_t index = 0; index < params; ++index) {
        for (const auto& c : cases) {
            Twins t(path);
            ASSERT_TRUE(t.ok());
            t.a->setParameter(index, c.sent);
            if (!std::isnan(c.meant)) t.b->setParameter(index, c.meant);
            EXPECT_TRUE(rel::valuesInRange(*t.a)) << "after " << c.sent << " to " << index;
            EXPECT_TRUE(t.same()) << "parameter " << index << " sent " << c.sent;
        }
    }
}

void parameterIndexesOutOfRange(const std::string& path) {
    Twins t(path);
    ASSERT_TRUE(t.ok());
    const int32_t n = t.a->numParams();
    const int32_t indexes[] = {-1, n, n + 1, 1000, std::numeric_limits<int32_t>::max(),
                               std::numeric_limits<int32_t>::min()};
    for (int32_t i : indexes) {
        for (float v : {0.0f, 0.5f, 1.0f}) t.a->setParameter(i, v);
        EXPECT_EQ(t.a->getParameter(i), 0.0f) << "index " << i << " reads as 0";
    }
    EXPECT_TRUE(t.same());
}

void programIndexesOutOfRange(const std::string& path) {
    Twins t(path);
    ASSERT_TRUE(t.ok());
    const intptr_t n = t.a->numPrograms();
    if (n > 1) {
        t.a->setProgram(1);
        t.b->setProgram(1);
    }
    const intptr_t bad[] = {n, n + 1, -1, 4096, std::numeric_limits<intptr_t>::max(),
                            std::numeric_limits<intptr_t>::min(), (intptr_t(1) << 32),
                            (intptr_t(1) << 32) + 1, -(intptr_t(1) << 32)};
    for (intptr_t b : bad) t.a->dispatch(vst2::effSetProgram, 0, b);
    EXPECT_TRUE(t.same());

    // Indexed names and copies out of range: refused, nothing written, no
    // program changed.
    auto names = [&](host::Plugin& p) {
        std::vector<std::string> v;
        for (int32_t k = 0; k < n; ++k) {
            GuardedText g(vst2::kProgramNameCapacity);
            p.dispatch(vst2::effGetProgramNameIndexed, k, -1, g.p());
            v.push_back(g.untouched() ? std::string("<none>") : g.text());
        }
        return v;
    };
    const auto before = names(*t.a);
    const int32_t badIndex[] = {static_cast<int32_t>(n), -1, 1 << 20,
                                std::numeric_limits<int32_t>::min(),
                                std::numeric_limits<int32_t>::max()};
    for (int32_t k : badIndex) {
        GuardedText g(vst2::kProgramNameCapacity);
        EXPECT_EQ(t.a->dispatch(vst2::effGetProgramNameIndexed, k, -1, g.p()), 0) << "index " << k;
        EXPECT_TRUE(g.untouched()) << "index " << k;
        EXPECT_EQ(t.a->dispatch(vst2::effCopyProgram, k), 0) << "copy to " << k;
    }
    EXPECT_EQ(names(*t.a), before);
    EXPECT_TRUE(t.same());
}

void insaneRatesAndBlockSizes(const std::string& path) {
    Twins t(path);
    ASSERT_TRUE(t.ok());
    for (float r : {0.0f, -0.0f, -1.0f, -44100.0f, kNaN, kInf, -kInf, -1e-45f})
        t.a->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, r);
    for (intptr_t b : {intptr_t(0), intptr_t(-1), intptr_t(-512), intptr_t(1) << 31,
                       intptr_t(1) << 40, std::numeric_limits<intptr_t>::min(),
                       std::numeric_limits<intptr_t>::max()})
        t.a->dispatch(vst2::effSetBlockSize, 0, b);
    EXPECT_TRUE(t.same());
}

// Every text request of one kind, into a buffer of exactly the host's size.
struct TextRequest {
    int32_t opcode;
    size_t capacity;
    const char* name;
};

// Texts a plug-in gives for every index it does not know.
const struct {
    const char* file;
    int32_t opcode;
    const char* text;
} kUnknownIndexTexts[] = {
    {"Lumbra.so", vst2::effGetParamLabel, "        "},  // the chorus labels them eight spaces
};

void textsAreBounded(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    const TextRequest params[] = {{vst2::effGetParamName, vst2::kParamTextCapacity, "name"},
                                  {vst2::effGetParamLabel, vst2::kParamTextCapacity, "label"},
                                  {vst2::effGetParamDisplay, vst2::kParamTextCapacity, "display"}};
    const int32_t n = p->numParams();
    // Extreme values make the longest displays.
    for (float v : {0.0f, 1.0f, 0.5f, 1e-7f, 0.999999f}) {
        for (int32_t i = 0; i < n; ++i) p->setParameter(i, v);
        for (const auto& r : params) {
            for (int32_t i = 0; i < n; ++i) {
                GuardedText g(r.capacity);
                p->dispatch(r.opcode, i, 0, g.p());
                EXPECT_TRUE(g.guardIntact()) << r.name << " " << i << " at " << v;
                EXPECT_TRUE(g.terminated()) << r.name << " " << i << " at " << v;
            }
        }
    }
    // Unknown indexes leave the host's text untouched, except where a
    // plug-in's own rules give a fixed text for them.
    for (const auto& r : params) {
        const char* fixed = nullptr;
        for (const auto& x : kUnknownIndexTexts)
            if (rel::fileName(path) == x.file && r.opcode == x.opcode) fixed = x.text;
        for (int32_t i : {-1, n, n + 5, std::numeric_limits<int32_t>::max(),
                          std::numeric_limits<int32_t>::min()}) {
            GuardedText g(r.capacity);
            p->dispatch(r.opcode, i, 0, g.p());
            if (fixed) {
                EXPECT_TRUE(g.guardIntact() && g.terminated() && g.text() == fixed)
                    << r.name << " of index " << i;
            } else {
                EXPECT_TRUE(g.untouched()) << r.name << " of index " << i << " wrote \"" << g.text() << "\"";
            }
        }
    }
    const TextRequest single[] = {{vst2::effGetProgramName, vst2::kProgramNameCapacity, "program name"},
                                  {vst2::effGetEffectName, vst2::kEffectNameCapacity, "effect name"},
                                  {vst2::effGetVendorString, vst2::kVendorTextCapacity, "vendor"},
                                  {vst2::effGetProductString, vst2::kVendorTextCapacity, "product"}};
    for (const auto& r : single) {
        GuardedText g(r.capacity);
        p->dispatch(r.opcode, 0, 0, g.p());
        EXPECT_TRUE(g.guardIntact()) << r.name;
        EXPECT_TRUE(g.untouched() || g.terminated()) << r.name;
        EXPECT_EQ(p->dispatch(r.opcode, 0, 0, nullptr), 0) << r.name << " into no buffer";
    }
    for (int32_t k = 0; k < p->numPrograms(); ++k) {
        GuardedText g(vst2::kProgramNameCapacity);
        p->dispatch(vst2::effGetProgramNameIndexed, k, -1, g.p());
        EXPECT_TRUE(g.guardIntact()) << "indexed name " << k;
        EXPECT_TRUE(g.untouched() || g.terminated()) << "indexed name " << k;
    }
    // Records with text fields, zeroed as hosts hand them over: an answer
    // terminates every text field it writes. Filled with a pattern instead:
    // a refusal leaves the record untouched.
    for (int32_t i = -2; i < n + 2; ++i) {
        vst2::VstParameterProperties pp;
        std::memset(&pp, 0, sizeof pp);
        if (p->dispatch(vst2::effGetParameterProperties, i, 0, &pp)) {
            EXPECT_LT(strnlen(pp.label, sizeof pp.label), sizeof pp.label) << "properties " << i;
            EXPECT_LT(strnlen(pp.shortLabel, sizeof pp.shortLabel), sizeof pp.shortLabel) << "properties " << i;
            EXPECT_LT(strnlen(pp.categoryLabel, sizeof pp.categoryLabel), sizeof pp.categoryLabel)
                << "properties " << i;
        }
        std::memset(&pp, 0x5A, sizeof pp);
        const vst2::VstParameterProperties fill = pp;
        if (!p->dispatch(vst2::effGetParameterProperties, i, 0, &pp)) {
            EXPECT_EQ(std::memcmp(&pp, &fill, sizeof pp), 0) << "refused properties " << i << " written";
        }
    }
    for (int32_t opcode : {vst2::effGetInputProperties, vst2::effGetOutputProperties}) {
        for (int32_t i : {0, 1, 2, -1, std::numeric_limits<int32_t>::max()}) {
            vst2::VstPinProperties pin;
            std::memset(&pin, 0, sizeof pin);
            if (p->dispatch(opcode, i, 0, &pin)) {
                EXPECT_LT(strnlen(pin.label, sizeof pin.label), sizeof pin.label) << "pin " << i;
                EXPECT_LT(strnlen(pin.shortLabel, sizeof pin.shortLabel), sizeof pin.shortLabel) << "pin " << i;
            }
            std::memset(&pin, 0x5A, sizeof pin);
            const vst2::VstPinProperties fill = pin;
            if (!p->dispatch(opcode, i, 0, &pin)) {
                EXPECT_EQ(std::memcmp(&pin, &fill, sizeof pin), 0) << "refused pin " << i << " written";
            }
        }
    }
}

void programNamesOfAnyLength(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    const size_t lengths[] = {0, 1, 5, 22, 23, 24, 25, 31, 32, 33, 63, 64, 255, 256, 257, 4000};
    for (size_t len : lengths) {
        // Exactly len + 1 bytes, so that reading past the terminator shows.
        std::unique_ptr<char[]> name(new char[len + 1]);
        for (size_t i = 0; i < len; ++i) name[i] = static_cast<char>('A' + i % 26);
        name[len] = '\0';
        p->dispatch(vst2::effSetProgramName, 0, 0, name.get());
        GuardedText g(vst2::kProgramNameCapacity);
        p->dispatch(vst2::effGetProgramName, 0, 0, g.p());
        ASSERT_TRUE(g.guardIntact()) << "name of " << len;
        ASSERT_TRUE(g.terminated()) << "name of " << len;
        const std::string back = g.text();
        const std::string sent(name.get(), len);
        if (len < vst2::kProgramNameCapacity)
            EXPECT_EQ(back, sent) << "a name that fits comes back unchanged";
        else
            EXPECT_EQ(sent.compare(0, back.size(), back), 0) << "a long name is cut: \"" << back << "\"";
        // Neighbouring programs keep their names.
        if (p->numPrograms() > 1) {
            GuardedText next(vst2::kProgramNameCapacity);
            p->dispatch(vst2::effGetProgramNameIndexed, 1, -1, next.p());
            EXPECT_TRUE(next.untouched() || next.text().find("ABCDEFG") == std::string::npos)
                << "program 1 got \"" << next.text() << "\"";
        }
    }
    // A host buffer with no terminator within reach: read with a bound.
    std::unique_ptr<char[]> raw(new char[300]);
    std::memset(raw.get(), 'z', 300);
    p->dispatch(vst2::effSetProgramName, 0, 0, raw.get());
    p->dispatch(vst2::effCanDo, 0, 0, raw.get());
    EXPECT_EQ(p->dispatch(vst2::effSetProgramName, 0, 0, nullptr), 0);
    EXPECT_EQ(p->dispatch(vst2::effCanDo, 0, 0, nullptr), 0);
    char empty[1] = {0};
    EXPECT_EQ(p->dispatch(vst2::effCanDo, 0, 0, empty), 0);
    Signal sig(12);
    EXPECT_TRUE(rel::runsFinite(*p, sig, 1024, 256));
}

// Every opcode the interface has room for, with no buffer and with a zeroed
// one; only effClose is left out.
void everyOpcodeWithPlainArguments(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    std::vector<unsigned char> zeros(4096, 0);
    for (int32_t op = -4; op < 130; ++op) {
        if (op == vst2::effClose) continue;
        p->dispatch(op, 0, 0, nullptr, 0.0f);
        p->dispatch(op, -1, -1, nullptr, -1.0f);
        std::fill(zeros.begin(), zeros.end(), 0);
        p->dispatch(op, 0, 0, zeros.data(), 0.0f);
        if (op == vst2::effEditOpen) p->dispatch(vst2::effEditClose);
    }
    p->resume();
    Signal sig(13);
    EXPECT_TRUE(rel::runsFinite(*p, sig, 2048, 512));
}

// Chunks: for libraries whose programs are chunks. What the plug-in hands
// out comes back unchanged; any record from outside, cut short, with words
// replaced by out-of-range values or with random bytes, leaves an instance
// whose values read 0..1 and whose output is finite.
void chunksFromOutside(const std::string& path) {
    auto p = rel::loadStarted(path);
    ASSERT_TRUE(p);
    if (!(p->effect()->flags & vst2::effFlagsProgramChunks)) {
        void* data = nullptr;
        EXPECT_EQ(p->dispatch(vst2::effGetChunk, 0, 0, &data), 0);
        return;
    }
    auto chunkOf = [](host::Plugin& q) {
        void* data = nullptr;
        const intptr_t size = q.dispatch(vst2::effGetChunk, 0, 0, &data);
        if (size <= 0 || !data) return std::vector<unsigned char>();
        const auto* b = static_cast<const unsigned char*>(data);
        return std::vector<unsigned char>(b, b + size);
    };
    shareHistory(*p);
    const std::vector<unsigned char> good = chunkOf(*p);
    ASSERT_FALSE(good.empty());
    {
        auto q = rel::loadStarted(path);
        ASSERT_TRUE(q);
        std::vector<unsigned char> copy = good;
        EXPECT_EQ(q->dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data()), 1);
        EXPECT_EQ(chunkOf(*q), good) << "a chunk restored gives the same chunk";
        EXPECT_EQ(rel::snapshot(*q).values, rel::snapshot(*p).values);
    }
    Signal sig(14);
    int refused = 0, taken = 0;
    // Restores `bytes` (in an allocation of exactly their size) and checks.
    auto feed = [&](const std::vector<unsigned char>& bytes, const std::string& what) {
        std::unique_ptr<unsigned char[]> exact(new unsigned char[bytes.size() + (bytes.empty() ? 1 : 0)]);
        std::copy(bytes.begin(), bytes.end(), exact.get());
        const intptr_t r = p->dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()), exact.get());
        (r ? taken : refused)++;
        EXPECT_TRUE(rel::valuesInRange(*p)) << what;
        EXPECT_TRUE(rel::runsFinite(*p, sig, 512, 256)) << what;
        // Back to a good state for the next case.
        std::vector<unsigned char> copy = good;
        p->dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data());
        p->suspend();
        p->resume();
    };
    for (size_t len = 0; len < good.size(); ++len)
        feed(std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(len)),
             "chunk cut to " + std::to_string(len) + " bytes");
    const uint32_t words[] = {0x7fc00000u /* NaN */, 0xffc00001u, 0x7f800000u /* inf */, 0xff800000u,
                              0xbf800000u /* -1 */, 0x40000000u /* 2 */, 0x7149f2cau /* 1e30 */,
                              0xf149f2cau /* -1e30 */, 0x7f7fffffu /* largest */, 0xff000000u,
                              0x00800000u /* smallest normal */,
                              0x7fffffffu, 0x80000000u, 51u, 0xfffffffbu /* -5 */, 1000000u, 0x00000001u};
    for (size_t off = 0; off + 4 <= good.size(); ++off) {
        for (uint32_t w : words) {
            std::vector<unsigned char> c = good;
            std::memcpy(c.data() + off, &w, 4);
            char what[64];
            std::snprintf(what, sizeof what, "word 0x%08x at offset %zu", w, off);
            feed(c, what);
        }
    }
    uint32_t s = 99;
    for (int i = 0; i < 200; ++i) {
        s = s * 1664525u + 1013904223u;
        std::vector<unsigned char> c = good;
        c.resize(static_cast<size_t>(s >> 20) % (good.size() * 4 + 1));
        for (size_t k = std::min<size_t>(16, c.size()); k < c.size(); ++k) {
            s = s * 1664525u + 1013904223u;
            c[k] = static_cast<unsigned char>(s >> 24);
        }
        feed(c, "random chunk " + std::to_string(i) + " of " + std::to_string(c.size()) + " bytes");
    }
    std::printf("chunks: %d taken, %d refused\n", taken, refused);
}

struct EdgeCase {
    const char* name;
    void (*run)(const std::string& path);
};

const EdgeCase kCases[] = {
    {"HostValuesAreClamped", hostValuesAreClamped},
    {"ParameterIndexesOutOfRange", parameterIndexesOutOfRange},
    {"ProgramIndexesOutOfRange", programIndexesOutOfRange},
    {"InsaneRatesAndBlockSizes", insaneRatesAndBlockSizes},
    {"TextsAreBounded", textsAreBounded},
    {"ProgramNamesOfAnyLength", programNamesOfAnyLength},
    {"EveryOpcodeWithPlainArguments", everyOpcodeWithPlainArguments},
    {"ChunksFromOutside", chunksFromOutside},
};

class EdgeRules : public ::testing::TestWithParam<EdgeCase> {};

TEST_P(EdgeRules, EveryPlugin) {
    for (const std::string& path : rel::pluginsOrFail()) {
        SCOPED_TRACE(rel::fileName(path) + ": " + GetParam().name);
        GetParam().run(path);
    }
}

INSTANTIATE_TEST_SUITE_P(Rules, EdgeRules, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<EdgeCase>& i) { return std::string(i.param.name); });

// The libraries listed at run time include every plug-in the build made.
TEST(PluginListing, HoldsEveryBuiltPlugin) {
    const auto list = rel::builtPlugins();
    std::string expected = SUITE_EXPECTED_PLUGINS;
    size_t from = 0;
    while (from < expected.size()) {
        size_t to = expected.find(',', from);
        if (to == std::string::npos) to = expected.size();
        const std::string want = expected.substr(from, to - from);
        EXPECT_TRUE(std::any_of(list.begin(), list.end(),
                                [&](const std::string& p) { return rel::fileName(p) == want; }))
            << want << " is missing from " << SUITE_VST_DIR;
        from = to + 1;
    }
    EXPECT_FALSE(list.empty());
}

}  // namespace
