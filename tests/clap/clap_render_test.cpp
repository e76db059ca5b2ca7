// The CLAP build sounds to the bit as the VST 2 build, through the suite's
// own hosts: at the defaults, with every parameter moved, and under ramps of
// changes given to CLAP as param-value events at sample offsets and to
// VST 2 as setParameter between sub-blocks split at the same offsets, at
// 44.1 kHz in blocks of 512 and at 96 kHz in blocks of 77.
#include <gtest/gtest.h>

#include "clap_support.h"

namespace {

using claptest::Stereo;
using claptest::TimedChange;

struct Config {
    int rate;
    uint32_t block;
};
const Config kConfigs[] = {{44100, 512}, {96000, 77}};

class ClapRender : public ::testing::TestWithParam<std::string> {};

// Every parameter ramps through its range, one event every 173 frames (so
// that events fall anywhere in a block, at its first and last frames too),
// each fourth joined by another parameter's at the same offset. A stepped
// parameter goes through its steps.
std::vector<TimedChange> ramp(const claphost::Plugin& p, long frames) {
    const std::vector<claphost::Parameter>& infos = p.parameters();
    std::vector<TimedChange> out;
    if (infos.empty()) return out;
    auto plain = [](const claphost::Parameter& info, double n) {
        double v = claptest::plainOf(info, n);
        if (claptest::stepped(info)) v = std::floor(v + 0.5);
        return std::min(std::max(v, info.min), info.max);
    };
    for (long k = 0, frame = 0; frame < frames; ++k, frame += 173) {
        const size_t i = static_cast<size_t>(k) % infos.size();
        const double phase = static_cast<double>(frame) / static_cast<double>(frames);
        out.push_back({frame, infos[i].id, plain(infos[i], std::fmod(0.05 + 0.9 * phase + 0.37 * i, 1.0))});
        if (k % 4 == 3 && infos.size() > 1) {
            const size_t j = (i + 1) % infos.size();
            out.push_back({frame, infos[j].id, plain(infos[j], std::fmod(0.95 - 0.9 * phase + 0.21 * j, 1.0))});
        }
    }
    return out;
}

TEST_P(ClapRender, DefaultsAndEveryParameterMovedSoundAsTheVst2Build) {
    const std::string name = GetParam();
    for (const Config& cfg : kConfigs) {
        const Stereo in = vst3test::material(cfg.rate);
        for (bool moved : {false, true}) {
            SCOPED_TRACE(name + " at " + std::to_string(cfg.rate) + " Hz, blocks of " + std::to_string(cfg.block) +
                         (moved ? ", every parameter moved" : ", defaults"));
            auto c = claptest::clap(name, cfg.rate, cfg.block);
            auto v2 = vst3test::vst2(name, static_cast<float>(cfg.rate), static_cast<int32_t>(cfg.block));
            ASSERT_TRUE(c && v2);
            if (moved) {
                // As a host's controls: the values reach the plug-in as
                // events at the start of the next block.
                const auto setting = claptest::movedSetting(*c);
                for (const claphost::Change& ch : setting) ASSERT_TRUE(c->setValue(ch.id, ch.value));
                claptest::setVst2(*v2, setting, c->parameters());
            }
            const Stereo a = claptest::renderClap(*c, in, cfg.block);
            const Stereo b = claptest::renderVst2(*v2, in, static_cast<int32_t>(cfg.block), {}, c->parameters());
            EXPECT_TRUE(vst3test::sameSound(a, b));
            // Not a trivial agreement: the plug-in changed the sound.
            EXPECT_NE(vst3test::firstDifference(a, in), -1);
        }
    }
}

TEST_P(ClapRender, EventsAtSampleOffsetsSoundAsVst2SubBlocks) {
    const std::string name = GetParam();
    for (const Config& cfg : kConfigs) {
        SCOPED_TRACE(name + " at " + std::to_string(cfg.rate) + " Hz, blocks of " + std::to_string(cfg.block));
        const Stereo in = vst3test::material(cfg.rate);
        auto c = claptest::clap(name, cfg.rate, cfg.block);
        auto v2 = vst3test::vst2(name, static_cast<float>(cfg.rate), static_cast<int32_t>(cfg.block));
        ASSERT_TRUE(c && v2);
        const std::vector<TimedChange> changes = ramp(*c, static_cast<long>(in.frames()));
        ASSERT_GT(changes.size(), 100u);
        const Stereo a = claptest::renderClap(*c, in, cfg.block, changes);
        const Stereo b = claptest::renderVst2(*v2, in, static_cast<int32_t>(cfg.block), changes, c->parameters());
        EXPECT_TRUE(vst3test::sameSound(a, b));
        EXPECT_EQ(c->droppedEvents.load(), 0);
        // The changes mattered: without them the sound differs.
        auto plain = claptest::clap(name, cfg.rate, cfg.block);
        ASSERT_TRUE(plain);
        EXPECT_NE(vst3test::firstDifference(a, claptest::renderClap(*plain, in, cfg.block)), -1);
        // And where they fall matters: the same changes a frame late sound
        // different, so the offsets were honoured, not rounded to blocks.
        std::vector<TimedChange> shifted = changes;
        for (TimedChange& ch : shifted) ch.frame = std::min<long>(ch.frame + 1, static_cast<long>(in.frames()) - 1);
        auto late = claptest::clap(name, cfg.rate, cfg.block);
        ASSERT_TRUE(late);
        EXPECT_NE(vst3test::firstDifference(a, claptest::renderClap(*late, in, cfg.block, shifted)), -1);
        // get_value answers the processing effect's value, as the VST 2
        // twin holds it after the same changes, in the plain range.
        for (const claphost::Parameter& info : c->parameters())
            EXPECT_EQ(c->value(info.id), claptest::vst2Plain(*v2, info)) << info.id;
    }
}

// The buffers may be the same memory (hosts process in place).
TEST_P(ClapRender, InPlaceSoundsTheSame) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto apart = claptest::clap(name, 44100, 256);
    auto shared = claptest::clap(name, 44100, 256);
    ASSERT_TRUE(apart && shared);
    const Stereo a = claptest::renderClap(*apart, in, 256);
    Stereo b = in;
    for (size_t at = 0; at < in.frames(); at += 256) {
        const uint32_t n = static_cast<uint32_t>(std::min<size_t>(256, in.frames() - at));
        float* io[2] = {b.l.data() + at, b.r.data() + at};
        ASSERT_TRUE(shared->process(io, io, n));
    }
    EXPECT_TRUE(vst3test::sameSound(a, b));
}

// Events the host sends while the plug-in is active but not processing go
// through flush on the audio thread and sound from the next block on, as a
// VST 2 setParameter between blocks.
TEST_P(ClapRender, FlushedValuesSoundFromTheNextBlock) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto c = claptest::clap(name, 44100, 256);
    auto v2 = vst3test::vst2(name, 44100.0f, 256);
    ASSERT_TRUE(c && v2);
    const auto setting = claptest::movedSetting(*c);
    Stereo half;
    half.l.assign(in.l.begin(), in.l.begin() + 11025);
    half.r.assign(in.r.begin(), in.r.begin() + 11025);
    const Stereo a1 = claptest::renderClap(*c, half, 256);
    const Stereo b1 = claptest::renderVst2(*v2, half, 256, {}, c->parameters());
    c->stopProcessing();
    ASSERT_TRUE(c->flush(setting.data(), setting.size()));
    ASSERT_TRUE(c->startProcessing());
    claptest::setVst2(*v2, setting, c->parameters());
    const Stereo a2 = claptest::renderClap(*c, half, 256);
    const Stereo b2 = claptest::renderVst2(*v2, half, 256, {}, c->parameters());
    EXPECT_TRUE(vst3test::sameSound(a1, b1));
    EXPECT_TRUE(vst3test::sameSound(a2, b2));
    for (const claphost::Parameter& info : c->parameters())
        EXPECT_EQ(c->value(info.id), claptest::vst2Plain(*v2, info)) << info.id;
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, ClapRender, ::testing::ValuesIn(claptest::names()), claptest::nameOf);

TEST(ClapPlugIns, EveryPlugInHasOne) {
    const auto names = claptest::names();
    EXPECT_EQ(names.size(), 9u);
    for (const std::string& n : names) {
        std::string error;
        EXPECT_TRUE(claphost::Plugin::load(claptest::clapOf(n), error)) << n << ": " << error;
    }
}

}  // namespace
