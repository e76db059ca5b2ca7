// The VST 3 build sounds to the bit as the VST 2 build, through the suite's
// own hosts (the library, not plughost's command line): at the defaults,
// with every parameter moved, and under ramps of changes given to VST 3 as
// points at sample offsets and to VST 2 as setParameter between sub-blocks
// split at the same offsets, at 44.1 kHz in blocks of 512 and at 96 kHz in
// blocks of 77.
#include <gtest/gtest.h>

#include "vst3_support.h"

namespace {

using vst3test::Stereo;
using vst3test::TimedChange;

struct Config {
    int rate;
    int32_t block;
};
const Config kConfigs[] = {{44100, 512}, {96000, 77}};

std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

class Vst3Render : public ::testing::TestWithParam<std::string> {};

// Every visible parameter ramps through its range, one change point every
// 173 frames (so that points fall anywhere in a block, at its first and
// last frames too), each fourth point joined by another parameter's at the
// same offset.
std::vector<TimedChange> ramp(const vst3host::Plugin& p, long frames) {
    std::vector<vst3::ParamID> ids;
    for (const auto& info : p.parameters())
        if (!(info.flags & vst3::kIsProgramChange)) ids.push_back(info.id);
    std::vector<TimedChange> out;
    if (ids.empty()) return out;
    for (long k = 0, frame = 0; frame < frames; ++k, frame += 173) {
        const size_t i = static_cast<size_t>(k) % ids.size();
        const double phase = static_cast<double>(frame) / static_cast<double>(frames);
        out.push_back({frame, ids[i], std::fmod(0.05 + 0.9 * phase + 0.37 * static_cast<double>(i), 1.0)});
        if (k % 4 == 3 && ids.size() > 1) {
            const size_t j = (i + 1) % ids.size();
            out.push_back({frame, ids[j], std::fmod(0.95 - 0.9 * phase + 0.21 * static_cast<double>(j), 1.0)});
        }
    }
    return out;
}

TEST_P(Vst3Render, DefaultsAndEveryParameterMovedSoundAsTheVst2Build) {
    const std::string name = GetParam();
    for (const Config& cfg : kConfigs) {
        const Stereo in = vst3test::material(cfg.rate);
        for (bool moved : {false, true}) {
            SCOPED_TRACE(name + " at " + std::to_string(cfg.rate) + " Hz, blocks of " + std::to_string(cfg.block) +
                         (moved ? ", every parameter moved" : ", defaults"));
            auto v3 = vst3test::vst3(name, cfg.rate, cfg.block);
            auto v2 = vst3test::vst2(name, static_cast<float>(cfg.rate), cfg.block);
            ASSERT_TRUE(v3 && v2);
            if (moved) {
                // Set on the controller between blocks, as a host's controls
                // do: the values reach the processor at the next block's start.
                for (const vst3host::Change& c : vst3test::movedSetting(*v3)) {
                    ASSERT_EQ(v3->setNormalized(c.id, c.value), vst3::kResultOk);
                    v2->setParameter(static_cast<int32_t>(c.id), static_cast<float>(c.value));
                }
            }
            const Stereo a = vst3test::renderVst3(*v3, in, cfg.block);
            const Stereo b = vst3test::renderVst2(*v2, in, cfg.block);
            EXPECT_TRUE(vst3test::sameSound(a, b));
            // Not a trivial agreement: the plug-in changed the sound.
            EXPECT_NE(vst3test::firstDifference(a, in), -1);
        }
    }
}

TEST_P(Vst3Render, RampsAtSampleOffsetsSoundAsVst2SubBlocks) {
    const std::string name = GetParam();
    for (const Config& cfg : kConfigs) {
        SCOPED_TRACE(name + " at " + std::to_string(cfg.rate) + " Hz, blocks of " + std::to_string(cfg.block));
        const Stereo in = vst3test::material(cfg.rate);
        auto v3 = vst3test::vst3(name, cfg.rate, cfg.block);
        auto v2 = vst3test::vst2(name, static_cast<float>(cfg.rate), cfg.block);
        ASSERT_TRUE(v3 && v2);
        const std::vector<TimedChange> changes = ramp(*v3, static_cast<long>(in.frames()));
        ASSERT_GT(changes.size(), 100u);
        const Stereo a = vst3test::renderVst3(*v3, in, cfg.block, changes);
        const Stereo b = vst3test::renderVst2(*v2, in, cfg.block, changes);
        EXPECT_TRUE(vst3test::sameSound(a, b));
        // The changes mattered: without them the sound differs.
        auto plain = vst3test::vst3(name, cfg.rate, cfg.block);
        ASSERT_TRUE(plain);
        EXPECT_NE(vst3test::firstDifference(a, vst3test::renderVst3(*plain, in, cfg.block)), -1);
        // And where they fall matters: the same changes a frame late sound
        // different, so the offsets were honoured, not rounded to blocks.
        std::vector<TimedChange> shifted = changes;
        for (TimedChange& c : shifted) c.frame = std::min<long>(c.frame + 1, static_cast<long>(in.frames()) - 1);
        auto late = vst3test::vst3(name, cfg.rate, cfg.block);
        ASSERT_TRUE(late);
        EXPECT_NE(vst3test::firstDifference(a, vst3test::renderVst3(*late, in, cfg.block, shifted)), -1);
    }
}

// The buffers may be the same memory (Ardour processes in place).
TEST_P(Vst3Render, InPlaceSoundsTheSame) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto apart = vst3test::vst3(name, 44100, 256);
    auto shared = vst3test::vst3(name, 44100, 256);
    ASSERT_TRUE(apart && shared);
    const Stereo a = vst3test::renderVst3(*apart, in, 256);
    Stereo b = in;
    for (size_t at = 0; at < in.frames(); at += 256) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(256, in.frames() - at));
        float* io[2] = {b.l.data() + at, b.r.data() + at};
        ASSERT_TRUE(shared->process(io, io, n));
    }
    EXPECT_TRUE(vst3test::sameSound(a, b));
}

// Points beyond the block are applied at its end: they sound from the next
// block on, as a VST 2 setParameter after the block does.
TEST_P(Vst3Render, PointsBeyondTheBlockApplyAtItsEnd) {
    const std::string name = GetParam();
    Stereo in = vst3test::material(44100, 0.5);
    in.l.resize(in.frames() / 256 * 256);
    in.r.resize(in.l.size());
    auto v3 = vst3test::vst3(name, 44100, 256);
    auto v2 = vst3test::vst2(name, 44100.0f, 256);
    ASSERT_TRUE(v3 && v2);
    const std::vector<vst3host::Change> moved = vst3test::movedSetting(*v3);
    Stereo a = in, b = in;
    for (size_t at = 0, k = 0; at + 256 <= in.frames(); at += 256, ++k) {
        std::vector<vst3host::Change> beyond;
        if (k % 3 == 1 && k / 3 < moved.size())
            beyond.push_back({moved[k / 3].id, 256 + static_cast<int32_t>(k), moved[k / 3].value});
        float* ioA[2] = {a.l.data() + at, a.r.data() + at};
        ASSERT_TRUE(v3->process(ioA, ioA, 256, beyond.data(), beyond.size()));
        float* ioB[2] = {b.l.data() + at, b.r.data() + at};
        v2->processReplacing(ioB, ioB, 256);
        for (const auto& c : beyond) v2->setParameter(static_cast<int32_t>(c.id), static_cast<float>(c.value));
    }
    EXPECT_TRUE(vst3test::sameSound(a, b));
    // They were not dropped: without them the sound differs.
    auto plain = vst3test::vst3(name, 44100, 256);
    ASSERT_TRUE(plain);
    EXPECT_NE(vst3test::firstDifference(a, vst3test::renderVst3(*plain, in, 256)), -1);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, Vst3Render, ::testing::ValuesIn(vst3test::names()), nameOf);

TEST(Vst3Bundles, EveryPlugInHasOne) {
    // The build names nine, and each loads through the suite's VST 3 host.
    const auto names = vst3test::names();
    EXPECT_EQ(names.size(), 9u);
    for (const std::string& n : names) {
        std::string error;
        EXPECT_TRUE(vst3host::Plugin::load(vst3test::bundleOf(n), error)) << n << ": " << error;
    }
}

}  // namespace
