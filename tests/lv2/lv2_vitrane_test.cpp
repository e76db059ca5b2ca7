// Vitrane's curve in LV2: a message of its points, loaded by the worker
// (never in run), sounds as the same curve loaded into the VST 2 build as a
// chunk; the ports keep parameters 1-7; the state round-trips through lilv,
// with the worker and without, and a restored curve goes back out to the UI.
#include <gtest/gtest.h>

#include <cstring>

#include "lv2_support.h"
#include "vsthost.h"

namespace {

const std::string kUri = lv2test::uriOf("Vitrane");
const std::string kCurve = kUri + "#Curve";
const std::string kPoints = kUri + "#points";
const std::string kRequest = kUri + "#CurveRequest";

// A drawn curve, as the view stores it (y downwards: output level 1 - y).
const std::vector<float> kDrawn = {0.0f, 1.0f, 0.2f, 0.35f, 0.5f, 0.2f, 0.8f, 0.1f, 1.0f, 0.0f};

std::vector<uint8_t> curveMessage(const std::vector<float>& xy) {
    return lv2host::floatsMessage(lv2test::world().urids(), kCurve, kPoints, xy);
}
void send(lv2host::Instance& inst, const std::vector<uint8_t>& atom) {
    inst.send(reinterpret_cast<const LV2_Atom*>(atom.data()));
}

// Runs silent blocks: queued messages are taken, the worker loads them and
// glides settle (3000 samples).
void settle(lv2host::Instance& inst, int blocks = 8) {
    std::vector<float> l(512), r(512), ol(512), orr(512);
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    inst.activate();
    for (int b = 0; b < blocks; ++b) inst.run(in, out, 512);
    inst.deactivate();
}

// The chunk layout of the effect: magic, N, N points, parameters 1-7.
std::vector<unsigned char> chunkOf(const std::vector<float>& xy, const float params[7]) {
    const char magic[13] = {'V', 'i', 't', 'r', 'a', 'n', 'e', ' ', 'v', '1', '.', '0', '\0'};
    std::vector<unsigned char> c(magic, magic + 13);
    const int32_t n = static_cast<int32_t>(xy.size() / 2);
    const auto put = [&c](const void* p, size_t size) {
        const auto* b = static_cast<const unsigned char*>(p);
        c.insert(c.end(), b, b + size);
    };
    put(&n, sizeof n);
    for (float v : xy) put(&v, sizeof v);
    for (int i = 0; i < 7; ++i) put(&params[i], sizeof(float));
    return c;
}

// The VST 2 build with a chunk loaded, rendered block by block as plughost does.
lv2test::Stereo viaVstChunk(const std::vector<unsigned char>& chunk, const lv2test::Stereo& in) {
    std::string error;
    std::srand(1);
    auto p = host::Plugin::load(lv2test::vstOf("Vitrane"), error);
    EXPECT_TRUE(p) << error;
    lv2test::Stereo out;
    if (!p) return out;
    p->open();
    p->start(44100.0f, 512);
    std::vector<unsigned char> copy = chunk;
    EXPECT_EQ(1, p->dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(copy.size()), copy.data()));
    out.l.resize(in.frames());
    out.r.resize(in.frames());
    for (size_t at = 0; at < in.frames(); at += 512) {
        const int32_t n = static_cast<int32_t>(std::min<size_t>(512, in.frames() - at));
        std::vector<float> l(in.l.begin() + static_cast<long>(at), in.l.begin() + static_cast<long>(at) + n);
        std::vector<float> r(in.r.begin() + static_cast<long>(at), in.r.begin() + static_cast<long>(at) + n);
        float* ins[2] = {l.data(), r.data()};
        float* outs[2] = {out.l.data() + at, out.r.data() + at};
        p->processReplacing(ins, outs, n);
    }
    return out;
}

// Parameters 1-7 at their defaults but PreGain and DryWet.
const float kParams[7] = {0.8f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.25f};
void setPorts(lv2host::Instance& inst) {
    inst.setControl("pregain", kParams[0]);
    inst.setControl("drywet", kParams[6]);
}

TEST(Lv2Vitrane, ACurveMessageSoundsAsTheSameCurveInAChunk) {
    const lv2test::Stereo in = lv2test::material(44100);
    auto inst = lv2test::instance("Vitrane", 44100, 512);
    ASSERT_TRUE(inst);
    setPorts(*inst);
    const lv2test::Stereo before = lv2test::renderLv2(*inst, in, 512);
    send(*inst, curveMessage(kDrawn));
    settle(*inst);
    const lv2test::Stereo after = lv2test::renderLv2(*inst, in, 512);
    EXPECT_NE(lv2test::firstDifference(before, after), -1) << "the curve did not change the sound";
    const lv2test::Stereo vst = viaVstChunk(chunkOf(kDrawn, kParams), in);
    EXPECT_EQ(lv2test::firstDifference(after, vst), -1);
}

// The message holds the curve only: the ports keep parameters 1-7, the
// chunk the state saves shows the ports' values.
TEST(Lv2Vitrane, TheCurveNeverOverwritesThePorts) {
    auto inst = lv2test::instance("Vitrane", 44100, 512);
    ASSERT_TRUE(inst);
    setPorts(*inst);
    settle(*inst);
    send(*inst, curveMessage(kDrawn));
    settle(*inst);
    const std::string state = inst->saveState();
    auto reference = lv2test::instance("Vitrane", 44100, 512);
    setPorts(*reference);
    send(*reference, curveMessage(kDrawn));
    settle(*reference);
    EXPECT_EQ(state, reference->saveState());
    EXPECT_EQ(inst->control("pregain"), kParams[0]);
}

TEST(Lv2Vitrane, RefusedCurvesChangeNothing) {
    const lv2test::Stereo in = lv2test::material(44100);
    auto inst = lv2test::instance("Vitrane", 44100, 512);
    ASSERT_TRUE(inst);
    const lv2test::Stereo plain = lv2test::renderLv2(*inst, in, 512);
    const std::vector<std::vector<float>> refused = {
        {0.0f, 1.0f, 0.5f},                                                    // an odd count
        {0.0f, 1.0f, 0.5f, std::nanf(""), 1.0f, 0.0f},                         // not a number
        {0.0f, 1.0f, 0.5f, -1e30f, 1.0f, 0.0f},                                // beyond any level
        std::vector<float>(102, 0.5f),                                         // 51 points
    };
    for (const auto& xy : refused) send(*inst, curveMessage(xy));
    // A message of another type, and a request, change nothing either.
    send(*inst, lv2host::floatsMessage(lv2test::world().urids(), kUri + "#Other", kPoints, kDrawn));
    send(*inst, lv2host::emptyMessage(lv2test::world().urids(), kRequest));
    settle(*inst);
    EXPECT_EQ(lv2test::firstDifference(plain, lv2test::renderLv2(*inst, in, 512)), -1);
}

TEST(Lv2Vitrane, StateRoundTripsWithTheWorkerAndWithout) {
    const lv2test::Stereo in = lv2test::material(44100);
    auto original = lv2test::instance("Vitrane", 44100, 512);
    ASSERT_TRUE(original);
    setPorts(*original);
    send(*original, curveMessage(kDrawn));
    settle(*original);
    const std::string state = original->saveState();
    ASSERT_NE(state.find("chunk"), std::string::npos) << state;
    settle(*original);
    const lv2test::Stereo expected = lv2test::renderLv2(*original, in, 512);

    for (bool viaWorker : {true, false}) {
        SCOPED_TRACE(viaWorker ? "restored through the worker" : "restored in place");
        auto restored = lv2test::instance("Vitrane", 44100, 512);
        ASSERT_TRUE(restored);
        ASSERT_TRUE(restored->restoreState(state, viaWorker));
        // The ports came back with the state.
        EXPECT_EQ(restored->control("pregain"), kParams[0]);
        EXPECT_EQ(restored->control("drywet"), kParams[6]);
        restored->work();
        settle(*restored);
        // The restored curve goes out to the UI once, as the plug-in holds it.
        int curves = 0;
        for (const auto& n : restored->notifications) {
            std::vector<float> xy;
            if (lv2host::floatsOf(lv2test::world().urids(), n, kCurve, kPoints, xy)) {
                ++curves;
                EXPECT_EQ(xy, kDrawn);
            }
        }
        EXPECT_EQ(curves, 1);
        EXPECT_EQ(restored->saveState(), state);
        EXPECT_EQ(lv2test::firstDifference(lv2test::renderLv2(*restored, in, 512), expected), -1);
    }
}

// A UI that opens asks for the curve and gets it.
TEST(Lv2Vitrane, ARequestIsAnsweredWithTheCurve) {
    auto inst = lv2test::instance("Vitrane", 44100, 512);
    ASSERT_TRUE(inst);
    send(*inst, curveMessage(kDrawn));
    settle(*inst, 2);
    inst->notifications.clear();
    send(*inst, lv2host::emptyMessage(lv2test::world().urids(), kRequest));
    settle(*inst, 2);
    ASSERT_EQ(inst->notifications.size(), 1u);
    std::vector<float> xy;
    ASSERT_TRUE(lv2host::floatsOf(lv2test::world().urids(), inst->notifications[0], kCurve, kPoints, xy));
    EXPECT_EQ(xy, kDrawn);
}

}  // namespace
