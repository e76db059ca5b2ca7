// Vitrane's LV2 build on the threads an LV2 host uses at once: the audio
// thread runs blocks (moving ports, sending curves and requests), the
// worker's thread loads the curves, and a third thread saves and restores
// the state (which the plug-in declares thread-safe), through the worker
// and without it. Nothing may race, crash or leave a broken state.
#include <gtest/gtest.h>

#include <lv2/state/state.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "lv2_support.h"

namespace {

struct Stored {
    std::vector<uint8_t> chunk;
    uint32_t type = 0;
};

LV2_State_Status store(LV2_State_Handle h, uint32_t, const void* value, size_t size, uint32_t type, uint32_t) {
    auto* s = static_cast<Stored*>(h);
    const auto* b = static_cast<const uint8_t*>(value);
    s->chunk.assign(b, b + size);
    s->type = type;
    return LV2_STATE_SUCCESS;
}

const void* retrieve(LV2_State_Handle h, uint32_t, size_t* size, uint32_t* type, uint32_t* flags) {
    auto* s = static_cast<Stored*>(h);
    *size = s->chunk.size();
    *type = s->type;
    *flags = LV2_STATE_IS_POD | LV2_STATE_IS_PORTABLE;
    return s->chunk.data();
}

// The chunk's curve: the count at byte 13, then the points.
int pointsOf(const Stored& s) {
    int32_t n = -1;
    if (s.chunk.size() >= 17) std::memcpy(&n, s.chunk.data() + 13, sizeof n);
    return n;
}

TEST(Lv2Threads, VitraneRunWorkerAndStateAtOnce) {
    lv2host::Instance::Options o;
    o.threadedWorker = true;
    std::string error;
    auto inst = lv2host::Instance::make(lv2test::world(), lv2test::uriOf("Vitrane"), o, error);
    ASSERT_TRUE(inst) << error;
    LilvInstance* raw = inst->raw();
    auto* state =
        static_cast<const LV2_State_Interface*>(lilv_instance_get_extension_data(raw, LV2_STATE__interface));
    ASSERT_TRUE(state);
    const std::string uri = lv2test::uriOf("Vitrane");
    lv2host::UridMap& urids = lv2test::world().urids();
    // Every message made here, before the threads start (the map locks).
    std::vector<std::vector<uint8_t>> curves;
    for (int k = 0; k < 8; ++k) {
        std::vector<float> xy = {0.0f, 1.0f};
        for (int i = 1; i <= k; ++i) {
            xy.push_back(static_cast<float>(i) / static_cast<float>(k + 1));
            xy.push_back(1.0f - std::sqrt(static_cast<float>(i) / static_cast<float>(k + 1)));
        }
        xy.push_back(1.0f);
        xy.push_back(0.0f);
        curves.push_back(lv2host::floatsMessage(urids, uri + "#Curve", uri + "#points", xy));
    }
    const auto request = lv2host::emptyMessage(urids, uri + "#CurveRequest");

    inst->activate();
    std::atomic<bool> stop{false};
    std::atomic<long> blocks{0}, bad{0};
    std::thread audio([&] {
        const lv2test::Stereo in = lv2test::material(44100);
        std::vector<float> l(256), r(256), ol(256), orr(256);
        for (int b = 0; !stop.load() || b < 200; ++b) {
            const size_t at = static_cast<size_t>(b) * 256 % (in.frames() - 256);
            std::copy(in.l.begin() + static_cast<long>(at), in.l.begin() + static_cast<long>(at) + 256, l.begin());
            std::copy(in.r.begin() + static_cast<long>(at), in.r.begin() + static_cast<long>(at) + 256, r.begin());
            if (b % 3 == 0) inst->send(reinterpret_cast<const LV2_Atom*>(curves[b % curves.size()].data()));
            if (b % 7 == 0) inst->send(reinterpret_cast<const LV2_Atom*>(request.data()));
            inst->setControl("pregain", static_cast<float>(b % 10) / 10.0f);
            inst->setControl("preswitch", (b / 5) % 2 ? 1.0f : 0.0f);
            float* ins[2] = {l.data(), r.data()};
            float* outs[2] = {ol.data(), orr.data()};
            inst->process(ins, outs, 256);
            inst->collect();
            inst->notifications.clear();
            for (size_t i = 0; i < 256; ++i)
                if (!std::isfinite(ol[i]) || !std::isfinite(orr[i])) ++bad;
            ++blocks;
            // Blocks come at about the pace of a host's, so that the worker
            // keeps up with the curves.
            std::this_thread::sleep_for(std::chrono::microseconds(500));
        }
    });
    long saves = 0;
    Stored kept;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (std::chrono::steady_clock::now() < end) {
        Stored s;
        ASSERT_EQ(LV2_STATE_SUCCESS, state->save(lilv_instance_get_handle(raw), store, &s, 0, nullptr));
        const int n = pointsOf(s);
        EXPECT_GE(n, 2);
        EXPECT_LE(n, 9);
        EXPECT_EQ(s.chunk.size(), 45u + 8u * static_cast<size_t>(n));
        if (saves % 2 == 1 && !kept.chunk.empty()) {
            EXPECT_EQ(LV2_STATE_SUCCESS, state->restore(lilv_instance_get_handle(raw), retrieve, &kept, 0,
                                                        inst->features(saves % 4 == 1)));
        }
        kept = s;
        ++saves;
        // A host saves and restores between other work, not in a tight
        // loop: a rebuild that keeps being asked for again keeps its builder.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    stop = true;
    audio.join();
    inst->deactivate();
    EXPECT_EQ(bad.load(), 0);
    EXPECT_GT(saves, 10);
    EXPECT_GT(blocks.load(), 200);
    std::printf("%ld blocks beside %ld saves\n", blocks.load(), saves);
}

}  // namespace
