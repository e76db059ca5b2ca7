// The hosted effect and the state record glue.
#include "hostedeffect.h"

#include <cmath>
#include <string>
#include <utility>
#include <vector>

namespace hosted {

intptr_t quietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// --- The effect ------------------------------------------------------------------

bool OwnedEffect::build(vst2::AudioEffect* (*create)(vst2::HostCallback), vst2::HostCallback host) {
    reset();
    if (!create) return false;
    vst2::AudioEffect* fx = create(host);
    if (!fx) return false;
    if (vst2::oome.load() || fx->constructionFailed()) {
        delete fx;  // through the virtual destructor, as the VST 2 entry point does
        return false;
    }
    fx_ = fx;
    ae_ = fx->getAeffect();
    dispatch(vst2::effOpen);
    return true;
}

void OwnedEffect::reset() {
    // effClose closes an open editor and deletes the effect.
    if (ae_) ae_->dispatcher(ae_, vst2::effClose, 0, 0, nullptr, 0.0f);
    fx_ = nullptr;
    ae_ = nullptr;
}

// --- State -----------------------------------------------------------------------

state::Shape shapeOf(const OwnedEffect& effect, int32_t uniqueId) {
    state::Shape s{};
    s.uniqueId = static_cast<uint32_t>(uniqueId);
    s.kind = effect.hasChunks() ? state::kChunk : state::kPrograms;
    s.programs = static_cast<uint32_t>(effect.numPrograms() > 0 ? effect.numPrograms() : 0);
    s.params = static_cast<uint32_t>(effect.numParams() > 0 ? effect.numParams() : 0);
    return s;
}

bool captureState(const OwnedEffect& effect, int32_t uniqueId, state::Record& out) {
    const state::Shape shape = shapeOf(effect, uniqueId);
    state::Record r;
    r.uniqueId = shape.uniqueId;
    r.kind = shape.kind;
    if (shape.kind == state::kChunk) {
        void* data = nullptr;
        const intptr_t size = effect.dispatch(vst2::effGetChunk, 0, 0, &data);
        if (!data || size < 0 || size > static_cast<intptr_t>(state::kMaxChunkBytes)) return false;
        const auto* bytes = static_cast<const uint8_t*>(data);
        r.chunk.assign(bytes, bytes + size);
        out = std::move(r);
        return true;
    }
    if (shape.programs == 0) return false;
    r.programs = shape.programs;
    r.params = shape.params;
    r.current = effect.program();
    if (r.current < 0 || static_cast<uint32_t>(r.current) >= r.programs) r.current = 0;
    r.values.resize(static_cast<size_t>(r.programs) * r.params);
    r.names.resize(r.programs);
    for (uint32_t p = 0; p < r.programs; ++p) {
        char name[state::kNameBytes] = {};
        float* values = r.values.data() + static_cast<size_t>(p) * r.params;
        if (!effect.fx()->readProgram(static_cast<int32_t>(p), values, name, nullptr, sizeof name)) {
            // An effect without readable records: only its one program, as
            // it is now, can be written without switching.
            if (r.programs != 1) return false;
            for (uint32_t k = 0; k < r.params; ++k) values[k] = effect.getParameter(static_cast<int32_t>(k));
            char text[256] = {};
            effect.dispatch(vst2::effGetProgramName, 0, 0, text);
            text[sizeof text - 1] = 0;
            vst2::copyText(name, text, sizeof name);
        }
        // Values reach the effect clamped to 0..1 through the descriptor;
        // an editor's own call could bypass that, and the record must
        // always load again.
        for (uint32_t k = 0; k < r.params; ++k)
            if (!std::isfinite(values[k]) || values[k] < 0.0f || values[k] > 1.0f)
                values[k] = values[k] > 0.5f ? 1.0f : 0.0f;
        r.names[p] = name;
    }
    out = std::move(r);
    return true;
}

bool applyState(const OwnedEffect& effect, const state::Record& record) {
    if (record.kind == state::kChunk) {
        // The effect reads the chunk and must not write it; it gets a copy.
        std::vector<uint8_t> copy(record.chunk);
        if (copy.empty()) copy.push_back(0);
        return effect.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(record.chunk.size()), copy.data()) != 0;
    }
    for (uint32_t p = 0; p < record.programs; ++p) {
        effect.dispatch(vst2::effSetProgram, 0, static_cast<intptr_t>(p));
        const float* values = record.values.data() + static_cast<size_t>(p) * record.params;
        for (uint32_t k = 0; k < record.params; ++k) effect.setParameter(static_cast<int32_t>(k), values[k]);
        char name[state::kNameBytes] = {};
        vst2::copyText(name, record.names[p].c_str(), sizeof name);
        effect.dispatch(vst2::effSetProgramName, 0, 0, name);
    }
    effect.dispatch(vst2::effSetProgram, 0, record.current);
    return true;
}

}  // namespace hosted
