// process adds to the host's buffers exactly what processReplacing writes:
// over a prefilled output, the adding call must leave prefill + (the
// replacing result), sample for sample and bit for bit, for every plug-in and
// for settings that take each of its signal paths. And a host may hand the
// input buffers back as the outputs, each channel on itself or the two
// crossed: either way both calls must give what separate buffers give.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "reliability.h"

namespace {

// One way to set up an instance. Both tests build each of their twins from the same entry, so the
// two start out alike and a difference in output can only come from how they are called.
struct Case {
    const char* plugin;  // file name in the plug-in folder, without .so
    int32_t program;     // -1 keeps the program the instance starts with
    // Pairs of parameter index and value, applied in the order listed.
    std::vector<std::pair<int32_t, float>> settings;
    const char* what;
};

// Both tests walk this table. Program numbers count from zero while the texts count from one, so 5
// is described as "program 6" and 9 as "program 10".
const Case kCases[] = {
    {"Qel", -1, {}, "default, saturating"},
    {"Qel", -1, {{5, 0.0f}, {0, 1.0f}}, "hard clip, driven"},
    {"Qel", 1, {{3, 1.0f}}, "second program, full amount"},
    {"VarnPhaser", -1, {}, "default, 13 stages"},
    {"VarnPhaser", -1, {{10, 0.0f}, {12, 1.0f}}, "3 stages, full feedback"},
    {"VarnPhaser", -1, {{10, 1.0f}, {9, 1.0f}, {11, 1.0f}}, "23 stages, extended, full drive"},
    {"VarnPhaser", 5, {}, "program 6"},
    {"Vitrane", -1, {}, "default"},
    {"Vitrane", -1, {{1, 1.0f}, {5, 1.0f}, {7, 0.5f}}, "filter types switched, half wet"},
    {"Vitrane", -1, {{2, 0.1f}, {4, 0.9f}, {6, 1.0f}}, "cutoffs gliding"},
    {"Lumbra", -1, {}, "default"},
    {"Lumbra", -1, {{10, 0.0f}}, "the other mode"},
    {"Lumbra", -1, {{11, 1.0f}, {3, 1.0f}, {7, 0.0f}}, "inverted wet, full feedback"},
    {"Lumbra", 9, {}, "program 10"},
    {"ovk-Skelvo", -1, {{6, 1.0f}}, "HIGH quality"},
    {"ovk-Skelvo", -1, {{6, 0.0f}}, "LOW quality"},
    {"ovk-Skelvo", -1, {{6, 1.0f}, {0, 0.5f}, {1, 0.3f}, {2, 1.0f}, {5, 0.5f}},
     "HIGH, interpolated playback, swelling, half mix"},
    {"ovk-Skelvo", -1, {{6, 0.0f}, {0, 0.5f}, {1, 0.3f}, {2, 0.1f}, {5, 0.5f}},
     "LOW, repitched, fading, half mix"},
    {"ovk-Skelvo", -1, {{6, 1.0f}, {4, 0.0f}, {3, 0.2f}}, "HIGH, no hold, low threshold"},
    {"Kindra", -1, {}, "default"},
    {"Kindra", -1, {{0, 0.0f}, {2, 1.0f}, {3, 0.5f}}, "first curve, full depth, half mix"},
    {"Kindra", -1, {{0, 0.5f}, {1, 0.0f}}, "second curve"},
    {"Kindra", -1, {{0, 1.0f}, {1, 1.0f}}, "third curve, full pre-amplifier"},
    {"Trevalle", -1, {}, "default"},
    {"Trevalle", -1, {{2, 0.0f}, {3, 1.0f}, {6, 0.5f}}, "polarity and pan"},
    {"Ostrand", -1, {}, "default"},
    {"Ostrand", -1, {{0, 0.0f}, {1, 1.0f}}, "one side inverted"},
    {"Rectifier", -1, {}, "default"},
    {"Rectifier", -1, {{0, 0.2f}, {1, 0.5f}}, "half-wave side, half gain"},
    {"Rectifier", -1, {{0, 1.0f}, {1, 1.0f}}, "full-wave side, full gain"},
};

// The host's buffer before the adding call: values of either sign that are
// not small beside the plug-in's output, new in every block.
void prefill(std::vector<float>& v, uint32_t& state) {
    // The state is passed by reference and carries on from call to call, which is what makes each
    // block's prefill new while every run still repeats the same values.
    for (float& x : v) {
        // Unsigned arithmetic wraps modulo 2^32, so the overflow here is well defined. From 99 the
        // first state is 1178692198.
        state = state * 1664525u + 1013904223u;
        // Reading the state as signed gives both signs; dividing by 2^31 brings it to -1..1 and
        // the factor to -0.8..0.8. The state 1178692198 becomes about 0.549, then about 0.439.
        x = static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f * 0.8f;
    }
}

// Builds a fresh instance on each call. A failed load comes back as null, which the callers must
// assert on before use.
std::unique_ptr<host::Plugin> prepared(const Case& c) {
    auto p = rel::loadStarted(std::string(SUITE_VST_DIR) + "/" + c.plugin + ".so");
    if (!p) return p;
    // The program is chosen before the settings, so that the settings land on top of it instead of
    // being replaced by the program's own values.
    if (c.program >= 0) p->setProgram(c.program);
    for (const auto& [index, value] : c.settings) p->setParameter(index, value);
    return p;
}

TEST(AddingProcess, AddsExactlyWhatReplacingWrites) {
    // Uneven sizes, down to a single frame, make block boundaries fall at changing places in the
    // signal. They add up to 2450 frames, so 12 rounds run 29400 frames per case.
    const int32_t blocks[] = {512, 1, 37, 256, 1000, 3, 512, 129};
    for (const Case& c : kCases) {
        SCOPED_TRACE(std::string(c.plugin) + ": " + c.what);
        // Two instances are needed because a call moves the plug-in's internal state on: one
        // instance given both calls would meet the same block twice, with different history.
        auto replacing = prepared(c);
        auto adding = prepared(c);
        ASSERT_TRUE(replacing && adding);
        // Two generators started alike, each filled once per block with the same length, keep both
        // inputs identical.
        rel::Signal sigA(7), sigB(7);
        uint32_t fillState = 99;
        long mismatches = 0;
        long firstAt = -1;
        float firstGot = 0, firstWant = 0;
        int64_t frame = 0;
        for (int round = 0; round < 12; ++round) {
            for (const int32_t n : blocks) {
                rel::Block inA(n), inB(n), outA(n), outB(n);
                sigA.fill(inA.ch(0), inA.ch(1), n);
                sigB.fill(inB.ch(0), inB.ch(1), n);
                // Both channels in one vector: channel 0 in the first n values, channel 1 in the
                // next n. With n = 37, frame 0 of channel 1 is at index 37. This copy has to stay
                // apart from outB, which process overwrites.
                std::vector<float> pre(2 * static_cast<size_t>(n));
                prefill(pre, fillState);
                for (int32_t i = 0; i < n; ++i) {
                    outA.ch(0)[i] = 123.0f;  // replacing must ignore this
                    outA.ch(1)[i] = -123.0f;
                    outB.ch(0)[i] = pre[static_cast<size_t>(i)];
                    outB.ch(1)[i] = pre[static_cast<size_t>(n + i)];
                }
                replacing->processReplacing(inA.p(), outA.p(), n);
                adding->process(inB.p(), outB.p(), n);
                for (int32_t ch = 0; ch < 2; ++ch) {
                    const float* r = outA.ch(ch);
                    const float* a = outB.ch(ch);
                    for (int32_t i = 0; i < n; ++i) {
                        // The expected value is one float addition onto the finished output. A
                        // plug-in that added its dry and wet parts to the buffer one after the
                        // other could round differently and fail here.
                        const float want = pre[static_cast<size_t>(ch * n + i)] + r[i];
                        // Comparing bit patterns is stricter than ==, which takes 0.0f and -0.0f
                        // as equal.
                        if (rel::bits(want) != rel::bits(a[i])) {
                            // Only the first mismatch is kept, as later ones may just follow from
                            // it. Its position counts from the start of the case: i = 10 in the
                            // fourth block is frame 512 + 1 + 37 + 10 = 560.
                            if (firstAt < 0) {
                                firstAt = static_cast<long>(frame + i);
                                firstGot = a[i];
                                firstWant = want;
                            }
                            ++mismatches;
                        }
                    }
                }
                frame += n;
            }
        }
        // Checked once per case, so a broken plug-in gives one message instead of one for each
        // sample.
        EXPECT_EQ(mismatches, 0) << "first at frame " << firstAt << ": process left " << firstGot
                                 << ", prefill + replacing is " << firstWant;
    }
}

// How the host lays out the output buffers of one call.
enum class Layout { kInPlace, kCrossed };

TEST(InPlaceProcess, InputsAsOutputsGiveWhatSeparateBuffersGive) {
    const int32_t blocks[] = {512, 1, 37, 256, 1000, 3, 64, 129};
    for (const Case& c : kCases) {
        for (const bool replacing : {true, false}) {
            for (const Layout layout : {Layout::kInPlace, Layout::kCrossed}) {
                const bool crossed = layout == Layout::kCrossed;
                SCOPED_TRACE(std::string(c.plugin) + ": " + c.what +
                             (replacing ? ", processReplacing" : ", process") +
                             (crossed ? ", outputs crossed on the inputs" : ", in place"));
                // A new pair for each combination of call and layout, so no state is carried from
                // one to the next.
                auto separate = prepared(c);
                auto shared = prepared(c);
                ASSERT_TRUE(separate && shared);
                rel::Signal sigA(5), sigB(5);
                long mismatches = 0;
                long firstAt = -1;
                int64_t frame = 0;
                for (int round = 0; round < 6; ++round) {
                    for (const int32_t n : blocks) {
                        // The reference: separate output buffers holding
                        // what the shared ones hold before the call (the
                        // input of the channel written there).
                        rel::Block in(n), out(n), io(n);
                        sigA.fill(in.ch(0), in.ch(1), n);
                        sigB.fill(io.ch(0), io.ch(1), n);
                        for (int32_t i = 0; i < n; ++i) {
                            // The starting content matters for process, which adds to it: in the
                            // crossed layout output 0 starts out holding input 1, just as the
                            // shared buffer does.
                            out.ch(0)[i] = in.ch(crossed ? 1 : 0)[i];
                            out.ch(1)[i] = in.ch(crossed ? 0 : 1)[i];
                        }
                        // Crossed, output 0 lies on input 1 and output 1 on input 0. A plug-in
                        // that writes one output of a frame before it has read both inputs loses
                        // an input here, though it could still pass in place.
                        float* onShared[2] = {io.ch(crossed ? 1 : 0), io.ch(crossed ? 0 : 1)};
                        if (replacing) {
                            separate->processReplacing(in.p(), out.p(), n);
                            shared->processReplacing(io.p(), onShared, n);
                        } else {
                            separate->process(in.p(), out.p(), n);
                            shared->process(io.p(), onShared, n);
                        }
                        // Shared results are read through onShared, so output ch is matched with
                        // output ch wherever it is stored; crossed, output 0 is found in io's
                        // channel 1.
                        for (int32_t ch = 0; ch < 2; ++ch)
                            for (int32_t i = 0; i < n; ++i)
                                if (rel::bits(out.ch(ch)[i]) != rel::bits(onShared[ch][i])) {
                                    if (firstAt < 0) firstAt = static_cast<long>(frame + i);
                                    ++mismatches;
                                }
                        frame += n;
                    }
                }
                EXPECT_EQ(mismatches, 0) << "first at frame " << firstAt;
            }
        }
    }
}

}  // namespace
