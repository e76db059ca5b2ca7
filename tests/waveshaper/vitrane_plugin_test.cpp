// The built Vitrane.so driven as a host drives it: descriptor, texts,
// processing, the state chunk, and a chunk loaded while another thread
// rebuilds the table.
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <thread>
#include <vector>

#include "plugin_fixture.h"
#include "start_line.h"

using testing_support::loadPlugin;
using testing_support::processBlock;
using testing_support::StereoBuffer;

namespace {

// A chunk ends with parameters 1 to 7 in order. Parameter 0 is not stored, so index k here belongs
// to parameter k + 1.
constexpr int kFloatsAfterPoints = 7;

// Copies the plug-in's bytes into a vector of its own, so a later call into the plug-in cannot
// change what a test holds. A size of zero or less, or a null pointer, gives an empty vector,
// which then fails the comparison with an expected chunk.
std::vector<unsigned char> getChunk(const host::Plugin& p) {
    void* data = nullptr;
    const intptr_t size = p.dispatch(vst2::effGetChunk, 0, 0, &data);
    if (size <= 0 || !data) return {};
    const unsigned char* b = static_cast<const unsigned char*>(data);
    return std::vector<unsigned char>(b, b + size);
}

// Takes the bytes by value because dispatch wants a pointer to non-const data. The tests expect 1
// for a chunk that was taken and 0 for one that was refused.
intptr_t setChunk(const host::Plugin& p, std::vector<unsigned char> bytes) {
    return p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()),
                      bytes.empty() ? nullptr : bytes.data());
}

// A chunk in the plug-in's layout: magic, N, points, seven parameter values.
std::vector<unsigned char> makeChunk(int32_t n, const std::vector<float>& coords,
                                     const std::vector<float>& params) {
    // The size follows from the vectors and not from n, so a test can build a chunk whose count
    // disagrees with its contents. The 17 is 13 bytes of magic plus 4 of count: two points give 17
    // + 4 * (4 + 7) = 61 bytes.
    std::vector<unsigned char> b(17 + 4 * (coords.size() + params.size()));
    // Twelve characters and their terminating zero, which is part of the magic.
    std::memcpy(b.data(), "Vitrane v1.0", 13);
    // The count starts at the odd offset 13, so it and the floats after it are unaligned and must
    // be copied with memcpy, not written through a cast pointer.
    std::memcpy(b.data() + 13, &n, 4);
    // An empty vector may return a null data(), which memcpy must not be given even for zero
    // bytes.
    if (!coords.empty()) std::memcpy(b.data() + 17, coords.data(), 4 * coords.size());
    if (!params.empty())
        std::memcpy(b.data() + 17 + 4 * coords.size(), params.data(), 4 * params.size());
    return b;
}

// Values of parameters 1 to 7 in a new instance: the two gains and two cutoffs in the middle, both
// switches low-pass, and parameter 7 at 0.
const std::vector<float> kDefaultParams = {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0};

// A repeatable generator that relies on unsigned wrap-around, so equal seeds give equal signals in
// every run. Dropping the low 8 bits leaves 24, which a float holds exactly; dividing by 2^24
// gives 0 up to 1, and the rest maps that to -amp up to amp.
std::vector<float> noise(size_t n, unsigned seed, float amp) {
    std::vector<float> v(n);
    for (auto& x : v) {
        seed = seed * 1664525u + 1013904223u;
        x = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 2 * amp;
    }
    return v;
}

// Everything a host can read back: the chunk, the parameters, and the
// output of one block of noise.
struct Snapshot {
    std::vector<unsigned char> chunk;
    std::vector<float> params;
    std::vector<float> left, right;
};

// Reads the chunk and the parameters before it runs audio. The block of noise moves the filter
// state and the cutoff glide, so taking a snapshot changes the instance: two instances can be
// compared only if both have had the same calls before it.
Snapshot snapshot(const host::Plugin& p) {
    Snapshot s;
    s.chunk = getChunk(p);
    for (int i = 0; i < 8; ++i) s.params.push_back(p.getParameter(i));
    auto out = processBlock(p, noise(512, 7, 0.8f), noise(512, 8, 0.8f));
    s.left = out.left;
    s.right = out.right;
    return s;
}

// Compares without tolerance. That works because both instances run the same code on the same
// input, so any difference in state shows up, however small.
void expectSame(const Snapshot& a, const Snapshot& b, const std::string& what) {
    EXPECT_EQ(a.chunk, b.chunk) << what;
    EXPECT_EQ(a.params, b.params) << what;
    EXPECT_EQ(a.left, b.left) << what;
    EXPECT_EQ(a.right, b.right) << what;
}

}  // namespace

TEST(VitranePlugin, Descriptor) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    const vst2::AEffect* e = p->effect();
    EXPECT_EQ(e->uniqueID, vst2::fourCC("VitE"));
    EXPECT_EQ(p->numParams(), 8);
    EXPECT_EQ(p->numPrograms(), 0);
    EXPECT_EQ(p->numInputs(), 2);
    EXPECT_EQ(p->numOutputs(), 2);
    EXPECT_EQ(e->flags, vst2::effFlagsHasEditor | vst2::effFlagsCanMono | vst2::effFlagsCanReplacing |
                            vst2::effFlagsProgramChunks);
    EXPECT_EQ(p->programName(), "Init");
    // The name has 31 characters and 23 of them are kept, which with the terminator makes 24
    // bytes.
    p->dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>("A name longer than twenty-three"));
    EXPECT_EQ(p->programName(), "A name longer than twen");
    p->setProgram(0);  // no programs: nothing happens
    EXPECT_EQ(p->program(), 0);
}

TEST(VitranePlugin, ParameterTexts) {
    struct Case {
        int index;
        float value;
        const char* name;
        const char* label;
        const char* display;
    };
    // Gains display 20 * log10(2 * value): 0.5 is factor 1 and 0 dB, 1.0 is factor 2 and 6.02 dB,
    // 0.25 is factor 0.5 and -6.02 dB, and 0 has no finite logarithm. Numbers are cut to 8
    // characters, so the negative one loses a decimal. Cutoffs show the raw 0 to 1 value. A switch
    // at 0.3 already reads HP, and parameter 7 is truncated, not rounded: 0.299 shows 29.
    const Case cases[] = {
        {0, 0.3f, "Shaper", "", "-special-"},
        {1, 0.5f, "PreGain", "dB", "0.000000"},
        {1, 1.0f, "PreGain", "dB", "6.020599"},
        {1, 0.0f, "PreGain", "dB", "  -oo   "},
        {2, 0.5f, "PreFilter", "Hz", "0.500000"},
        {2, 0.25f, "PreFilter", "Hz", "0.250000"},
        {3, 0.25f, "PostGain", "dB", "-6.02059"},
        {4, 1.0f, "PostFilter", "Hz", "1.000000"},
        {5, 0.0f, "PreSwitch", "", "LP"},
        {5, 0.3f, "PreSwitch", "", "HP"},
        {6, 1.0f, "PostSwitch", "", "HP"},
        {6, 0.0f, "PostSwitch", "", "LP"},
        {7, 0.5f, "DryWet", "% wet", "     50"},
        {7, 0.0f, "DryWet", "% wet", "      0"},
        {7, 1.0f, "DryWet", "% wet", "    100"},
        {7, 0.299f, "DryWet", "% wet", "     29"},
    };
    for (const Case& c : cases) {
        auto p = loadPlugin("Vitrane");
        ASSERT_TRUE(p);
        p->setParameter(c.index, c.value);
        EXPECT_EQ(p->paramName(c.index), c.name) << c.index;
        EXPECT_EQ(p->paramLabel(c.index), c.label) << c.index;
        EXPECT_EQ(p->paramDisplay(c.index), c.display) << c.index << " at " << c.value;
    }
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    // Indices past the end and below zero must both give empty texts.
    for (int index : {8, 100, -1}) {
        EXPECT_EQ(p->paramName(index), "");
        EXPECT_EQ(p->paramLabel(index), "");
        EXPECT_EQ(p->paramDisplay(index), "");
    }
}

TEST(VitranePlugin, ParameterValues) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    const float defaults[8] = {0, 0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(p->getParameter(i), defaults[i]) << i;
    // Multiples of 0.125 are exact in a float, so the values can be compared with EXPECT_EQ.
    for (int i = 1; i < 8; ++i) {
        p->setParameter(i, 0.125f * i);
        EXPECT_EQ(p->getParameter(i), 0.125f * i) << i;
    }
    // Setting parameter 0 acts as a command to rebuild the table; the value is not kept and reads
    // back as 0.
    p->setParameter(0, 1.0f);
    EXPECT_EQ(p->getParameter(0), 0.0f);
    // An index out of range is ignored on writing and reads as 0.
    p->setParameter(9, 1.0f);
    EXPECT_EQ(p->getParameter(9), 0.0f);
    EXPECT_EQ(p->getParameter(-3), 0.0f);
}

TEST(VitranePlugin, SilenceAndDryPassThrough) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    auto silent = processBlock(*p, std::vector<float>(512, 0.0f), std::vector<float>(512, 0.0f));
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_EQ(silent.left[i], 0.0f);
        ASSERT_EQ(silent.right[i], 0.0f);
    }
    // At 1 the shaped signal has no share left, and the input must come back bit for bit, with no
    // rounding from the mix.
    p->setParameter(7, 1.0f);  // dry only
    const auto inL = noise(512, 1, 0.9f), inR = noise(512, 2, 0.9f);
    auto out = processBlock(*p, inL, inR);
    EXPECT_EQ(out.left, inL);
    EXPECT_EQ(out.right, inR);
}

TEST(VitranePlugin, ClipsBeforeTheShaper) {
    struct Case {
        float preGain;
        float expected;
    };
    // With the default curve the table's top entry is 1022/1024; the float
    // coefficients of the filters leave their DC gains within 0.1 % of 1.
    const Case cases[] = {{1.0f, 0.99805f}, {0.75f, 0.99805f}, {0.5f, 0.8981f}};
    float clipped[2] = {};
    for (const Case& c : cases) {
        auto p = loadPlugin("Vitrane");
        ASSERT_TRUE(p);
        p->setParameter(1, c.preGain);
        // 8192 samples of a constant let the filters settle, so the last sample is the steady
        // value. The right channel gets the negated input to check the other sign.
        auto out = processBlock(*p, std::vector<float>(8192, 0.9f), std::vector<float>(8192, -0.9f));
        EXPECT_NEAR(out.left.back(), c.expected, 1e-3f) << c.preGain;
        EXPECT_NEAR(out.right.back(), -c.expected, 1e-3f) << c.preGain;
        if (c.preGain == 1.0f) clipped[0] = out.left.back();
        if (c.preGain == 0.75f) clipped[1] = out.left.back();
    }
    // Factors 2 and 1.5 both reach the shaper as 1.
    EXPECT_NEAR(clipped[0], clipped[1], 1e-6f);
    // The post gain is limited to 1 after the filter on the positive side.
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    // Factor 2 would take the settled 0.898 to about 1.8 in size, so the exact 1.0 and -1.0
    // expected below show that the output is limited.
    p->setParameter(3, 1.0f);
    auto out = processBlock(*p, std::vector<float>(8192, 0.9f), std::vector<float>(8192, -0.9f));
    EXPECT_EQ(out.left.back(), 1.0f);
    EXPECT_EQ(out.right.back(), -1.0f);
}

TEST(VitranePlugin, ProcessAddsAndProcessReplacingOverwrites) {
    auto a = loadPlugin("Vitrane"), b = loadPlugin("Vitrane");
    ASSERT_TRUE(a && b);
    for (auto* p : {a.get(), b.get()}) p->setParameter(7, 0.3f);
    const auto inL = noise(256, 3, 0.7f), inR = noise(256, 4, 0.7f);
    // Both outputs start at 0.25 to tell the two calls apart: processReplacing must leave no trace
    // of it, process must add to it. Two fresh instances with the same settings and input are
    // needed, since one instance would enter the second call with other filter state.
    StereoBuffer in(256), outA(256, 0.25f), outB(256, 0.25f);
    in.left = inL;
    in.right = inR;
    // Assigning a vector may move its storage, so the channel pointers are taken again.
    in.ptrs[0] = in.left.data();
    in.ptrs[1] = in.right.data();
    a->processReplacing(in.data(), outA.data(), 256);
    b->process(in.data(), outB.data(), 256);
    for (size_t i = 0; i < 256; ++i) {
        ASSERT_EQ(outB.left[i], 0.25f + outA.left[i]) << i;
        ASSERT_EQ(outB.right[i], 0.25f + outA.right[i]) << i;
    }
}

TEST(VitranePlugin, SurvivesNonFiniteInput) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    for (float bad : {std::numeric_limits<float>::quiet_NaN(),
                      std::numeric_limits<float>::infinity(),
                      -std::numeric_limits<float>::infinity()}) {
        std::vector<float> inL = noise(256, 5, 0.5f), inR = noise(256, 6, 0.5f);
        // One bad sample in the left channel only. The filters feed back, so it can linger there;
        // the left output is therefore not checked until the state has been cleared.
        inL[10] = bad;
        auto out = processBlock(*p, inL, inR);
        // The other channel is untouched by it.
        for (float v : out.right) ASSERT_TRUE(std::isfinite(v));
        // Switching off and on clears the filters.
        p->suspend();
        // The next bad value runs through the same instance, so this reset also gives each pass a
        // finite start.
        p->resume();
        out = processBlock(*p, noise(256, 5, 0.5f), inR);
        for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
    }
}

TEST(VitranePlugin, SampleRateChangeKeepsSettings) {
    auto p = loadPlugin("Vitrane", 96000.0f);
    ASSERT_TRUE(p);
    // With the pre-filter high-pass a constant input must fade to 0. Had the restart put the type
    // back to low-pass, the last sample would stay near 0.5.
    p->setParameter(5, 1.0f);
    p->setParameter(2, 0.8f);
    p->suspend();
    p->start(48000.0f, 512);
    EXPECT_EQ(p->getParameter(2), 0.8f);
    auto out = processBlock(*p, std::vector<float>(8192, 0.5f), std::vector<float>(8192, 0.5f));
    EXPECT_NEAR(out.left.back(), 0.0f, 1e-3f);  // still high-pass
}

// --- Chunk ----------------------------------------------------------------------

TEST(VitraneChunk, NewEffectChunkIs61Bytes) {
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    const auto expected = makeChunk(2, {0, 1, 1, 0}, kDefaultParams);
    ASSERT_EQ(expected.size(), 61u);
    EXPECT_EQ(getChunk(*p), expected);
    // The bytes at fixed places, spelled out.
    const auto c = getChunk(*p);
    // Must stop here on a wrong size, because the lines below index up to byte 16.
    ASSERT_EQ(c.size(), 61u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(c.data())), "Vitrane v1.0");
    EXPECT_EQ(c[12], 0);
    // The count is stored low byte first: 2 is the bytes 2, 0, 0, 0 at offsets 13 to 16.
    EXPECT_EQ(c[13], 2);
    EXPECT_EQ(c[14] | c[15] | c[16], 0);
}

TEST(VitraneChunk, RoundTrip) {
    auto a = loadPlugin("Vitrane");
    ASSERT_TRUE(a);
    // The last point ends at 0.05 and not at the default 0, so a loader that forced the end points
    // would be noticed.
    const std::vector<float> coords = {0, 1, 0.2f, 0.3f, 0.4f, 0.8f, 0.7f, 0.1f, 1, 0.05f};
    ASSERT_EQ(setChunk(*a, makeChunk(5, coords, kDefaultParams)), 1);
    const float values[8] = {0, 0.9f, 0.3f, 0.6f, 0.7f, 1.0f, 0.0f, 0.25f};
    for (int i = 1; i < 8; ++i) a->setParameter(i, values[i]);
    const auto saved = getChunk(*a);
    // Seven values for the eight parameters: values[0] belongs to parameter 0 and is left out.
    EXPECT_EQ(saved, makeChunk(5, coords, {0.9f, 0.3f, 0.6f, 0.7f, 1.0f, 0.0f, 0.25f}));

    auto b = loadPlugin("Vitrane");
    ASSERT_TRUE(b);
    ASSERT_EQ(setChunk(*b, saved), 1);
    EXPECT_EQ(getChunk(*b), saved);
    for (int i = 0; i < 8; ++i) EXPECT_EQ(b->getParameter(i), a->getParameter(i)) << i;
    EXPECT_EQ(b->paramDisplay(5), "HP");

    // Once the cutoffs have arrived the two sound the same.
    processBlock(*a, std::vector<float>(8192, 0.0f), std::vector<float>(8192, 0.0f));
    // Each cutoff glides by 1/3000 of its whole distance per sample and so stops within about 3000
    // samples however far it has to go; 8192 are enough for both instances.
    processBlock(*b, std::vector<float>(8192, 0.0f), std::vector<float>(8192, 0.0f));
    // Suspending clears the filter state but keeps the cutoffs where they arrived, so both
    // instances start the noise from the same point.
    a->suspend();
    b->suspend();
    const auto inL = noise(512, 9, 0.8f), inR = noise(512, 10, 0.8f);
    auto oa = processBlock(*a, inL, inR), ob = processBlock(*b, inL, inR);
    EXPECT_EQ(oa.left, ob.left);
    EXPECT_EQ(oa.right, ob.right);
}

TEST(VitraneChunk, RefusedChunksChangeNothing) {
    const std::vector<float> pts3 = {0, 1, 0.5f, 0.2f, 1, 0};
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float kMax = std::numeric_limits<float>::max();
    struct Case {
        const char* what;
        std::vector<unsigned char> bytes;
    };
    std::vector<Case> cases;
    {
        auto c = makeChunk(3, pts3, kDefaultParams);
        // Only the case of one letter differs, so the magic must be compared exactly.
        c[0] = 'v';
        cases.push_back({"first magic byte", c});
    }
    {
        auto c = makeChunk(3, pts3, kDefaultParams);
        // All 13 bytes of the magic count, the terminator included.
        c[12] = '!';
        cases.push_back({"magic terminator", c});
    }
    {
        auto c = makeChunk(3, pts3, kDefaultParams);
        // 16 bytes are one short of the 17 that hold the magic and the count, so the count cannot
        // be read whole.
        c.resize(16);
        cases.push_back({"shorter than the count", c});
    }
    cases.push_back({"empty", {}});
    cases.push_back({"negative count", makeChunk(-1, {}, kDefaultParams)});
    // All 102 coordinates are really there, so the size is right and only the limit of 50 points
    // can refuse it.
    cases.push_back({"count 51", makeChunk(51, std::vector<float>(102, 0.5f), kDefaultParams)});
    // The needed size must not be computed in 32 bits: 45 + 8 * 0x7fffffff wraps to 37, which is
    // less than the 69 bytes given, and the chunk would pass a size check.
    cases.push_back({"huge count", makeChunk(0x7fffffff, pts3, kDefaultParams)});
    {
        auto c = makeChunk(3, pts3, kDefaultParams);
        c.pop_back();
        cases.push_back({"one byte short", c});
    }
    // Three points need 24 bytes after the count, and only 12 follow.
    cases.push_back({"points cut off", makeChunk(3, {0, 1, 0.5f}, {})});
    cases.push_back({"NaN x", makeChunk(3, {0, 1, nan, 0.2f, 1, 0}, kDefaultParams)});
    cases.push_back({"infinite y", makeChunk(3, {0, 1, 0.5f, -inf, 1, 0}, kDefaultParams)});
    cases.push_back({"NaN parameter", makeChunk(3, pts3, {0.5f, 0.5f, nan, 0.5f, 0, 0, 0})});
    // Infinity is refused, although a finite value outside 0 to 1 is clamped and accepted.
    cases.push_back({"infinite parameter", makeChunk(3, pts3, {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, inf})});
    // Every number is finite here; it is the size of the level that gets the chunk refused.
    cases.push_back({"curve far beyond full scale", makeChunk(2, {0, -2e6f, 1, 0}, kDefaultParams)});
    // Each coordinate is a valid float, but the step from kMax to -kMax is twice the largest float
    // and overflows to infinity.
    cases.push_back({"overflowing curve",
                     makeChunk(3, {0, kMax, 0.5f, -kMax, 1, kMax}, kDefaultParams)});

    for (const Case& c : cases) {
        // The twin gets the same calls except for the refused chunk, so anything the refusal
        // leaves behind makes the two snapshots differ. Fresh instances per case keep one case
        // from hiding another.
        auto p = loadPlugin("Vitrane"), twin = loadPlugin("Vitrane");
        ASSERT_TRUE(p && twin);
        // Both start from the same non-default state.
        for (auto* q : {p.get(), twin.get()}) {
            ASSERT_EQ(setChunk(*q, makeChunk(4, {0, 1, 0.3f, 0.9f, 0.6f, 0.1f, 1, 0.2f},
                                             {0.7f, 0.4f, 0.6f, 0.3f, 1, 0, 0.2f})),
                      1);
        }
        EXPECT_EQ(setChunk(*p, c.bytes), 0) << c.what;
        expectSame(snapshot(*p), snapshot(*twin), c.what);
    }
}

TEST(VitraneChunk, ShortCountsRestoreTheDefaultCurve) {
    struct Case {
        int32_t n;
        std::vector<float> coords;
    };
    const Case cases[] = {{0, {}}, {1, {0.3f, 0.3f}}};
    for (const Case& c : cases) {
        auto p = loadPlugin("Vitrane");
        ASSERT_TRUE(p);
        // Loads another curve first; otherwise a chunk that left the curve alone would look the
        // same as one that restored the default.
        ASSERT_EQ(setChunk(*p, makeChunk(3, {0, 1, 0.1f, 0.9f, 1, 0}, kDefaultParams)), 1);
        const std::vector<float> params = {0.1f, 0.2f, 0.3f, 0.4f, 1.0f, 0.0f, 0.7f};
        const auto bytes = makeChunk(c.n, c.coords, params);
        // The single point of the second case still takes its 8 bytes, so the parameters start
        // after it: 45 bytes for no points, 53 for one.
        ASSERT_EQ(bytes.size(), 45u + 8u * static_cast<size_t>(c.n));
        ASSERT_EQ(setChunk(*p, bytes), 1) << c.n;
        // The parameters are taken from the chunk even though its curve is not, and the saved
        // count is 2, not the one loaded.
        EXPECT_EQ(getChunk(*p), makeChunk(2, {0, 1, 1, 0}, params)) << c.n;
        for (int i = 1; i < 8; ++i) EXPECT_EQ(p->getParameter(i), params[i - 1]) << c.n;
    }
}

TEST(VitraneChunk, AcceptedOddities) {
    // Unsorted points are taken as they come; extra bytes after the record
    // are ignored; finite parameters outside 0..1 are clamped.
    auto p = loadPlugin("Vitrane");
    ASSERT_TRUE(p);
    const std::vector<float> unsorted = {0.9f, 0.1f, 0.1f, 0.8f, 0.5f, 0.5f, 0.2f, 0.2f};
    auto bytes = makeChunk(4, unsorted, {1.5f, -0.5f, 0.5f, 0.5f, 3.0f, 0, -1e30f});
    // Adds 20 bytes to a complete 77-byte record. They must not come back when the chunk is saved.
    bytes.resize(bytes.size() + 20, 0xee);
    ASSERT_EQ(setChunk(*p, bytes), 1);
    // The points return in the order given. Of the parameters, 1.5 and 3.0 become 1, and -0.5 and
    // -1e30 become 0.
    EXPECT_EQ(getChunk(*p), makeChunk(4, unsorted, {1.0f, 0.0f, 0.5f, 0.5f, 1.0f, 0, 0.0f}));
    auto out = processBlock(*p, noise(512, 11, 0.9f), noise(512, 12, 0.9f));
    for (size_t i = 0; i < 512; ++i) {
        ASSERT_TRUE(std::isfinite(out.left[i]));
        ASSERT_TRUE(std::isfinite(out.right[i]));
    }
    // Points outside the unit square within reason are taken too.
    ASSERT_EQ(setChunk(*p, makeChunk(3, {-0.5f, 1.5f, 0.5f, -1.0f, 2.0f, 3.0f}, kDefaultParams)), 1);
    out = processBlock(*p, noise(512, 13, 0.9f), noise(512, 14, 0.9f));
    for (size_t i = 0; i < 512; ++i) ASSERT_TRUE(std::isfinite(out.left[i]));
    // Fifty points, the most a chunk may carry.
    std::vector<float> fifty;
    // Points on the straight line y = 1 - x, from (0, 1) to (1, 0).
    for (int i = 0; i < 50; ++i) {
        fifty.push_back(i / 49.0f);
        fifty.push_back(1.0f - i / 49.0f);
    }
    ASSERT_EQ(setChunk(*p, makeChunk(50, fifty, kDefaultParams)), 1);
    EXPECT_EQ(getChunk(*p).size(), 45u + 400u);
}

namespace {

// Eight blocks of noise through the instance, both channels in order.
std::vector<float> renderNoise(const host::Plugin& p) {
    std::vector<float> out;
    for (unsigned b = 0; b < 8; ++b) {
        const auto block = processBlock(p, noise(512, 100 + b, 0.8f), noise(512, 200 + b, 0.8f));
        out.insert(out.end(), block.left.begin(), block.left.end());
        out.insert(out.end(), block.right.begin(), block.right.end());
    }
    return out;
}

}  // namespace

// One thread loads a chunk while another sets parameter 0, which rebuilds
// the table from the curve: once both have returned, the loaded curve and
// settings are what the audio hears, as in a fresh instance given the chunk.
TEST(VitraneConcurrency, ChunkLoadedWhileTheShaperIsSetReachesTheAudio) {
    auto keeper = loadPlugin("Vitrane");  // keeps the library loaded
    ASSERT_TRUE(keeper);
    constexpr int kTrials = 60;
    // The fixed seed makes the curves and settings the same in every run; only the timing of the
    // threads varies.
    std::mt19937 random(77);
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    int lost = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        // A curve of 2 to 12 points rising in x from 0 to 1, and settings.
        const int32_t n = 2 + static_cast<int32_t>(random() % 11);
        std::vector<float> coords;
        for (int32_t i = 0; i < n; ++i) {
            // Point i gets an x between i/n and (i + 1)/n, so the order holds whatever is drawn.
            // With n = 4 the second point lies in 0.25 to 0.5, the third in 0.5 to 0.75, and the
            // ends are fixed at 0 and 1.
            coords.push_back(i == 0 ? 0.0f : i == n - 1 ? 1.0f : (i + unit(random)) / n);
            coords.push_back(unit(random));
        }
        std::vector<float> params;
        for (int i = 0; i < kFloatsAfterPoints; ++i) params.push_back(unit(random));
        const auto chunk = makeChunk(n, coords, params);
        // Drawn before the threads start, so the generator stays on one thread. The values
        // themselves do not matter, since each set only asks for a rebuild.
        const float shaperValues[3] = {unit(random), unit(random), unit(random)};

        auto p = loadPlugin("Vitrane");
        ASSERT_TRUE(p);
        testing_support::StartLine line(2);
        // A plain variable is enough: the loader writes it and the test reads it only after join,
        // which orders the two.
        intptr_t taken = 0;
        std::thread loader([&] {
            line.arrive();
            taken = setChunk(*p, chunk);
        });
        std::thread shaper([&] {
            line.arrive();
            for (float v : shaperValues) p->setParameter(0, v);
        });
        loader.join();
        shaper.join();
        // Checked after both joins, because a failed ASSERT returns from the test, and destroying
        // a thread that is still joinable ends the program.
        ASSERT_EQ(taken, 1) << "trial " << trial;

        auto fresh = loadPlugin("Vitrane");
        ASSERT_TRUE(fresh);
        ASSERT_EQ(setChunk(*fresh, chunk), 1);
        // A rebuild that read the old curve but published its table after the loader's would leave
        // the old curve sounding, and is counted here. Counting instead of stopping lets the final
        // message show how often it happens.
        if (renderNoise(*p) != renderNoise(*fresh)) ++lost;
    }
    EXPECT_EQ(lost, 0) << "of " << kTrials << " trials did not sound like the loaded chunk";
}

// A chunk switches both filters to high-pass while automation keeps setting
// them to low-pass, until just after the chunk is in: whichever value each
// switch ends on, the filters must be of that type, as in a fresh instance
// given the chunk and the final switch values.
TEST(VitraneConcurrency, ChunkAndAutomationSettingOneSwitchTogetherAgree) {
    auto keeper = loadPlugin("Vitrane");
    ASSERT_TRUE(keeper);
    constexpr int kTrials = 300;
    // The default curve and middle settings, with the fifth and sixth values, parameters 5 and 6,
    // set to high-pass.
    const auto chunk = makeChunk(2, {0, 1, 1, 0}, {0.5f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 0.0f});
    int disagree = 0;
    for (int trial = 0; trial < kTrials; ++trial) {
        auto p = loadPlugin("Vitrane");
        ASSERT_TRUE(p);
        testing_support::StartLine line(2);
        std::atomic<bool> loaded{false};
        std::thread loader([&] {
            line.arrive();
            setChunk(*p, chunk);
            loaded = true;
        });
        std::thread automation([&] {
            line.arrive();
            // The body runs at least once, and the flag is read only after both switches have been
            // set. The last writes can fall before, during or after the load, so either value may
            // win, and the two switches may end up different.
            do {
                p->setParameter(5, 0.0f);
                p->setParameter(6, 0.0f);
            } while (!loaded.load());
        });
        loader.join();
        automation.join();

        auto fresh = loadPlugin("Vitrane");
        ASSERT_TRUE(fresh);
        ASSERT_EQ(setChunk(*fresh, chunk), 1);
        // Takes over whatever p reports, so both outcomes of the race are accepted. Only a filter
        // whose type does not match its own switch makes the two renderings differ.
        fresh->setParameter(5, p->getParameter(5));
        fresh->setParameter(6, p->getParameter(6));
        if (renderNoise(*p) != renderNoise(*fresh)) ++disagree;
    }
    EXPECT_EQ(disagree, 0) << "of " << kTrials << " trials left a filter type unlike its switch";
}
