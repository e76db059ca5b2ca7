// Arbitrary bytes as a CLAP state, handed over as a host does (state.load
// from a stream holding exactly those bytes, read in pieces of a size the
// input's first byte picks), then one block of audio. A refused state must
// leave the saved state and every parameter's value exactly as they were;
// an accepted one must save as a good record and leave every value in its
// range.
//
// Linked with one plug-in's CLAP entry (clapfx::kPlugin) and the adapter's
// own sources: fuzz_clap_state_kindra (a bank of programs) and
// fuzz_clap_state_vitrane (a chunk).
#include <cstdint>
#include <cstring>
#include <vector>

#include "clapabi.h"
#include "state.h"

extern "C" const clap::clap_plugin_entry clap_entry;

namespace {

using namespace clap;

constexpr uint32_t kFrames = 256;

struct Reader {
    const uint8_t* data;
    size_t size, at, step;
};
int64_t readBytes(const clap_istream* s, void* buffer, uint64_t size) {
    auto* r = static_cast<Reader*>(s->ctx);
    size_t n = r->size - r->at;
    if (size < n) n = static_cast<size_t>(size);
    if (r->step < n) n = r->step;
    if (n) std::memcpy(buffer, r->data + r->at, n);
    r->at += n;
    return static_cast<int64_t>(n);
}
int64_t writeBytes(const clap_ostream* s, const void* buffer, uint64_t size) {
    auto* out = static_cast<std::vector<uint8_t>*>(s->ctx);
    const auto* b = static_cast<const uint8_t*>(buffer);
    out->insert(out->end(), b, b + size);
    return static_cast<int64_t>(size);
}

const void* noExtension(const clap_host*, const char*) { return nullptr; }
void noRequest(const clap_host*) {}
const clap_host kHost = {{1, 2, 10}, nullptr, "fuzz", "suite", "", "1.0.0", noExtension, noRequest, noRequest, noRequest};

std::vector<uint8_t> save(const clap_plugin* p, const clap_plugin_state* st) {
    std::vector<uint8_t> out;
    const clap_ostream s{&out, writeBytes};
    if (!st->save(p, &s)) __builtin_trap();
    return out;
}

std::vector<double> values(const clap_plugin* p, const clap_plugin_params* pa) {
    std::vector<double> out;
    for (uint32_t i = 0; i < pa->count(p); ++i) {
        clap_param_info info{};
        double v = 0;
        if (!pa->get_info(p, i, &info) || !pa->get_value(p, info.id, &v)) __builtin_trap();
        if (!(v >= info.min_value && v <= info.max_value)) __builtin_trap();
        out.push_back(v);
    }
    return out;
}

uint32_t noEvents(const clap_input_events*) { return 0; }
const clap_event_header* noEvent(const clap_input_events*, uint32_t) { return nullptr; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 20)) return 0;
    static const bool ready = clap_entry.init("fuzz.clap");
    if (!ready) __builtin_trap();
    const auto* f = static_cast<const clap_plugin_factory*>(clap_entry.get_factory(kPluginFactoryId));
    if (!f) __builtin_trap();
    const clap_plugin* p = f->create_plugin(f, &kHost, f->get_plugin_descriptor(f, 0)->id);
    if (!p || !p->init(p)) __builtin_trap();
    const auto* st = static_cast<const clap_plugin_state*>(p->get_extension(p, CLAP_EXT_STATE));
    const auto* pa = static_cast<const clap_plugin_params*>(p->get_extension(p, CLAP_EXT_PARAMS));
    if (!st || !pa) __builtin_trap();

    const size_t step = size ? 1 + data[0] % 16 : 1;
    const std::vector<uint8_t> before = save(p, st);
    const std::vector<double> valuesBefore = values(p, pa);
    Reader r{data, size, 0, step};
    const clap_istream in{&r, readBytes};
    const bool taken = st->load(p, &in);
    const std::vector<uint8_t> after = save(p, st);
    const std::vector<double> valuesAfter = values(p, pa);
    if (!taken && (after != before || valuesAfter != valuesBefore)) __builtin_trap();
    if (taken) {
        if (after.size() < 16) __builtin_trap();
        state::Shape shape{};
        std::memcpy(&shape.uniqueId, &after[8], 4);
        std::memcpy(&shape.kind, &after[12], 4);
        if (shape.kind == state::kPrograms && after.size() >= 28) {
            std::memcpy(&shape.programs, &after[20], 4);
            std::memcpy(&shape.params, &after[24], 4);
        }
        state::Record record;
        if (state::decode(after.data(), after.size(), shape, record) != state::Refusal::kNone) __builtin_trap();
    }

    // One block of audio through whatever was loaded.
    if (!p->activate(p, 44100.0, 1, kFrames) || !p->start_processing(p)) __builtin_trap();
    float inL[kFrames], inR[kFrames], outL[kFrames], outR[kFrames];
    for (uint32_t i = 0; i < kFrames; ++i) {
        inL[i] = static_cast<float>((i * 37) % 101) / 50.0f - 1.0f;
        inR[i] = -inL[i] * 0.5f;
    }
    float* ins[2] = {inL, inR};
    float* outs[2] = {outL, outR};
    clap_audio_buffer inBus{ins, nullptr, 2, 0, 0}, outBus{outs, nullptr, 2, 0, 0};
    const clap_input_events events{nullptr, noEvents, noEvent};
    clap_process pr{};
    pr.steady_time = 0;
    pr.frames_count = kFrames;
    pr.audio_inputs = &inBus;
    pr.audio_outputs = &outBus;
    pr.audio_inputs_count = pr.audio_outputs_count = 1;
    pr.in_events = &events;
    if (p->process(p, &pr) == CLAP_PROCESS_ERROR) __builtin_trap();
    p->stop_processing(p);
    p->deactivate(p);
    p->destroy(p);
    return 0;
}
