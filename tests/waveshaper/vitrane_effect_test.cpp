// The waveshaper effect class driven directly: the cutoff glide, the filter
// types, the published tables, and a table rebuild racing the audio thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "vitraneeffect.h"

using waveshaper::CShaper;
using waveshaper::Point;

namespace {

struct Block {
    explicit Block(int frames, float value = 0.0f)
        : inL(frames, value), inR(frames, value), outL(frames), outR(frames) {
        in[0] = inL.data();
        in[1] = inR.data();
        out[0] = outL.data();
        out[1] = outR.data();
    }
    std::vector<float> inL, inR, outL, outR;
    float* in[2];
    float* out[2];
};

void run(VitraneEffect& fx, int frames, float value = 0.1f) {
    Block b(frames, value);
    fx.processReplacing(b.in, b.out, frames);
}

std::unique_ptr<VitraneEffect> makeEffect() {
    auto fx = std::make_unique<VitraneEffect>(nullptr);
    EXPECT_FALSE(fx->constructionFailed());
    return fx;
}

float nowOf(const VitraneEffect& fx, int param) {
    return param == VitraneEffect::kPreFilter ? fx.preCutoffNow() : fx.postCutoffNow();
}

}  // namespace

TEST(VitraneGlide, GlidesLinearlyAndStopsShortOfTheTarget) {
    for (int param : {VitraneEffect::kPreFilter, VitraneEffect::kPostFilter}) {
        auto fx = makeEffect();
        fx->setParameter(param, 1.0f);
        const float step = 0.5f / 3000.0f;
        run(*fx, 1);
        EXPECT_FLOAT_EQ(nowOf(*fx, param), 0.5f + step) << param;
        run(*fx, 999);
        EXPECT_NEAR(nowOf(*fx, param), 0.5f + 1000 * step, 1e-4f) << param;
        // Sample by sample until it stops.
        int moved = 1000;
        for (int i = 0; i < 4000; ++i) {
            const float before = nowOf(*fx, param);
            run(*fx, 1);
            if (nowOf(*fx, param) == before) break;
            ++moved;
        }
        EXPECT_NEAR(moved, 2940, 2) << param;
        EXPECT_GE(nowOf(*fx, param), 0.99f) << param;
        EXPECT_LT(nowOf(*fx, param), 0.99f + 1.5f * step) << param;
        // The other pair never moved.
        const int other = param == VitraneEffect::kPreFilter ? VitraneEffect::kPostFilter
                                                             : VitraneEffect::kPreFilter;
        EXPECT_EQ(nowOf(*fx, other), 0.5f);
    }
}

TEST(VitraneGlide, SmallChangesDoNotMove) {
    for (float v : {0.505f, 0.495f, 0.51f}) {
        auto fx = makeEffect();
        fx->setParameter(VitraneEffect::kPreFilter, v);
        fx->setParameter(VitraneEffect::kPostFilter, v);
        run(*fx, 4096);
        EXPECT_EQ(fx->preCutoffNow(), 0.5f) << v;
        EXPECT_EQ(fx->postCutoffNow(), 0.5f) << v;
    }
    // Just beyond 0.01 it moves.
    auto fx = makeEffect();
    fx->setParameter(VitraneEffect::kPreFilter, 0.52f);
    run(*fx, 1);
    EXPECT_GT(fx->preCutoffNow(), 0.5f);
}

TEST(VitraneGlide, NewTargetStartsFromThePresentPosition) {
    auto fx = makeEffect();
    fx->setParameter(VitraneEffect::kPreFilter, 1.0f);
    run(*fx, 1200);
    const float where = fx->preCutoffNow();
    ASSERT_GT(where, 0.6f);
    fx->setParameter(VitraneEffect::kPreFilter, 0.0f);
    run(*fx, 1);
    EXPECT_FLOAT_EQ(fx->preCutoffNow(), where + (0.0f - where) / 3000.0f);
    run(*fx, 5000);
    EXPECT_LE(fx->preCutoffNow(), 0.01f);
    EXPECT_GT(fx->preCutoffNow(), 0.0f);
}

TEST(VitraneGlide, CutoffsSurviveSuspendAndRateChanges) {
    auto fx = makeEffect();
    fx->setParameter(VitraneEffect::kPostFilter, 0.2f);
    run(*fx, 500);
    const float where = fx->postCutoffNow();
    fx->suspend();
    fx->setSampleRate(96000.0f);
    fx->resume();
    EXPECT_EQ(fx->postCutoffNow(), where);
    EXPECT_EQ(fx->getParameter(VitraneEffect::kPostFilter), 0.2f);
}

TEST(VitraneTables, ChunkAndShaperParameterPublishTheCurve) {
    auto fx = makeEffect();
    // A new effect publishes the default curve.
    CShaper reference;
    std::vector<float> T(1024), D(1024);
    reference.GetFloatList(T.data(), 1024);
    EXPECT_EQ(std::memcmp(fx->publishedTransfer(), T.data(), sizeof(float) * 1024), 0);

    // Editing the curve changes nothing until parameter 0 is set.
    const Point pts[3] = {{0, 1}, {0.1f, 0.1f}, {1, 0}};
    fx->curve().SetData(pts, 3);
    EXPECT_EQ(std::memcmp(fx->publishedTransfer(), T.data(), sizeof(float) * 1024), 0);
    fx->setParameter(VitraneEffect::kShaper, 0.7f);
    reference.SetData(pts, 3);
    reference.GetFloatList(T.data(), 1024);
    waveshaper::differences(T.data(), D.data(), 1024);
    EXPECT_EQ(std::memcmp(fx->publishedTransfer(), T.data(), sizeof(float) * 1024), 0);
    EXPECT_EQ(std::memcmp(fx->publishedDifference(), D.data(), sizeof(float) * 1024), 0);
    EXPECT_EQ(fx->getParameter(VitraneEffect::kShaper), 0.0f);

    // Several rebuilds between two blocks, then blocks in between: the
    // audio side always ends up on the newest tables.
    for (int round = 0; round < 5; ++round) {
        const Point p[3] = {{0, 1}, {0.5f, 0.1f * round}, {1, 0}};
        fx->curve().SetData(p, 3);
        fx->setParameter(VitraneEffect::kShaper, 0);
        if (round % 2) run(*fx, 16);
        reference.SetData(p, 3);
        reference.GetFloatList(T.data(), 1024);
        EXPECT_EQ(std::memcmp(fx->publishedTransfer(), T.data(), sizeof(float) * 1024), 0) << round;
    }
}

// A curve whose table cannot be used (levels far beyond the post-filters'
// range) builds no table: the audio keeps the previous one.
TEST(VitraneTables, ACurveThatFailsToBuildKeepsThePreviousTable) {
    auto fx = makeEffect();
    const Point bend[3] = {{0, 1}, {0.1f, 0.1f}, {1, 0}};
    fx->curve().SetData(bend, 3);
    fx->setParameter(VitraneEffect::kShaper, 0);
    run(*fx, 16);
    const std::vector<float> before(fx->publishedTransfer(), fx->publishedTransfer() + 1024);
    const Point huge[3] = {{0, 1}, {0.5f, -1e30f}, {1, 0}};
    fx->curve().SetData(huge, 3);
    fx->setParameter(VitraneEffect::kShaper, 0);
    EXPECT_EQ(std::memcmp(fx->publishedTransfer(), before.data(), sizeof(float) * 1024), 0);
    Block b(256, 0.5f);
    fx->processReplacing(b.in, b.out, 256);
    for (float v : b.outL) ASSERT_TRUE(std::isfinite(v) && std::fabs(v) < 10.0f) << v;
}

TEST(VitraneTables, ShapedOutputUsesThePublishedTable) {
    // Gains at unity, filters wide open at DC: a constant input settles on the
    // table's value.
    auto fx = makeEffect();
    const Point pts[3] = {{0, 1}, {0.0f, 0.0f}, {1, 0}};  // a strong bend
    fx->curve().SetData(pts, 3);
    fx->setParameter(VitraneEffect::kShaper, 0);
    Block b(8192, 0.25f);
    fx->processReplacing(b.in, b.out, 8192);
    const float* T = fx->publishedTransfer();
    const float* D = fx->publishedDifference();
    const float expected = waveshaper::shape(T, D, 0.25f);
    EXPECT_NEAR(b.outL.back(), expected, 2e-4f);
    EXPECT_NEAR(b.outR.back(), expected, 2e-4f);
    EXPECT_GT(expected, 0.4f);  // far from the identity
}

TEST(VitraneFilters, SwitchesMakeTheFiltersHighPass) {
    struct Case {
        int param;
        float value;
        bool blocksDc;
    };
    const Case cases[] = {
        {VitraneEffect::kPreSwitch, 1.0f, true},   {VitraneEffect::kPreSwitch, 0.3f, true},
        {VitraneEffect::kPostSwitch, 1.0f, true},  {VitraneEffect::kPostSwitch, 0.0f, false},
        {VitraneEffect::kPreSwitch, 0.0f, false},
    };
    for (const Case& c : cases) {
        auto fx = makeEffect();
        fx->setParameter(c.param, c.value);
        Block b(8192, 0.5f);
        fx->processReplacing(b.in, b.out, 8192);
        if (c.blocksDc)
            EXPECT_NEAR(b.outL.back(), 0.0f, 1e-3f) << c.param << " " << c.value;
        else
            EXPECT_GT(b.outL.back(), 0.45f) << c.param << " " << c.value;
    }
}

TEST(VitraneFilters, TypeChangeAndBackBetweenBlocksStillClearsState) {
    // Two effects with the same history; one gets a type change and its
    // undoing before the next block. The filter state of that one starts
    // from zero, so its next output differs from the untouched twin's and
    // equals that of a freshly suspended effect.
    auto a = makeEffect(), b = makeEffect(), c = makeEffect();
    for (auto* fx : {a.get(), b.get(), c.get()}) run(*fx, 300, 0.7f);
    b->setParameter(VitraneEffect::kPreSwitch, 1.0f);
    b->setParameter(VitraneEffect::kPreSwitch, 0.0f);
    b->setParameter(VitraneEffect::kPostSwitch, 1.0f);
    b->setParameter(VitraneEffect::kPostSwitch, 0.0f);
    c->suspend();
    Block ba(1, 0.7f), bb(1, 0.7f), bc(1, 0.7f);
    a->processReplacing(ba.in, ba.out, 1);
    b->processReplacing(bb.in, bb.out, 1);
    c->processReplacing(bc.in, bc.out, 1);
    EXPECT_NE(ba.outL[0], bb.outL[0]);
    EXPECT_EQ(bb.outL[0], bc.outL[0]);
    // Setting the type it already has clears nothing.
    auto d = makeEffect();
    run(*d, 300, 0.7f);
    d->setParameter(VitraneEffect::kPreSwitch, 0.0f);
    Block bd(1, 0.7f);
    d->processReplacing(bd.in, bd.out, 1);
    EXPECT_EQ(bd.outL[0], ba.outL[0]);
}

// A rebuild on one thread while another processes: every block reads one
// whole table set. Run under ThreadSanitizer this shows the publication is
// free of data races.
TEST(VitraneTables, RebuildsWhileProcessing) {
    auto fx = makeEffect();
    std::atomic<bool> stop{false};
    std::thread audio([&] {
        Block b(64, 0.3f);
        while (!stop.load()) {
            fx->processReplacing(b.in, b.out, 64);
            for (float v : b.outL) ASSERT_TRUE(std::isfinite(v));
        }
    });
    for (int i = 0; i < 60; ++i) {
        const Point p[4] = {{0, 1}, {0.3f, 0.01f * i}, {0.6f, 0.5f}, {1, 0}};
        unsigned char chunk[45 + 8 * 4];
        std::memcpy(chunk, "Vitrane v1.0", 13);
        const int32_t n = 4;
        std::memcpy(chunk + 13, &n, 4);
        std::memcpy(chunk + 17, p, sizeof p);
        const float values[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0, 0, 0};
        std::memcpy(chunk + 17 + 8 * 4, values, sizeof values);
        ASSERT_EQ(fx->setChunk(chunk, 45 + 8 * 4), 1);
        fx->setParameter(VitraneEffect::kShaper, 0);
        fx->setParameter(VitraneEffect::kPreGain, 0.01f * i);
    }
    stop = true;
    audio.join();
}

TEST(VitraneGlide, OneLongBlockSoundsLikeManyShortOnes) {
    // Inside a block the gliding rows are loaded sample by sample; between
    // blocks the filters carry the position. Both must give the same sound.
    auto whole = makeEffect(), pieces = makeEffect();
    for (auto* fx : {whole.get(), pieces.get()}) {
        fx->setParameter(VitraneEffect::kPreFilter, 0.9f);
        fx->setParameter(VitraneEffect::kPostFilter, 0.1f);
        fx->setParameter(VitraneEffect::kPostSwitch, 1.0f);
    }
    const int frames = 3500;
    Block a(frames), b(frames);
    for (int i = 0; i < frames; ++i) {
        a.inL[i] = b.inL[i] = 0.6f * std::sin(0.05f * i);
        a.inR[i] = b.inR[i] = 0.4f * std::sin(0.21f * i);
    }
    whole->processReplacing(a.in, a.out, frames);
    for (int start = 0; start < frames; start += 7) {
        const int n = std::min(7, frames - start);
        float* in[2] = {b.in[0] + start, b.in[1] + start};
        float* out[2] = {b.out[0] + start, b.out[1] + start};
        pieces->processReplacing(in, out, n);
    }
    EXPECT_EQ(a.outL, b.outL);
    EXPECT_EQ(a.outR, b.outR);
    EXPECT_EQ(whole->preCutoffNow(), pieces->preCutoffNow());
    EXPECT_LT(whole->postCutoffNow(), 0.2f);
}
