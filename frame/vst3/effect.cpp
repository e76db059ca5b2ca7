// The owned effect, streams, the state record glue and the adapter's own
// message object.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "adapter.h"
#include "message.h"

namespace vst2 {
// The library's out-of-memory flag: an effect sets it when it cannot be built.
std::atomic<bool> oome{false};
}  // namespace vst2

namespace vst3 {

intptr_t quietHost(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

bool isHidden(int32_t index) {
    for (int32_t i = 0; i < kPlugin.hiddenCount; ++i)
        if (kPlugin.hidden && kPlugin.hidden[i] == index) return true;
    return false;
}

void toHostText(const char* text, char16_t* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t i = 0;
    for (; text && text[i] && i + 1 < capacity; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        char16_t c = b;
        for (int32_t k = 0; k < kPlugin.textByteCount; ++k)
            if (kPlugin.textBytes[k].byte == b) c = kPlugin.textBytes[k].character;
        out[i] = c;
    }
    out[i] = 0;
}

void fromHostText(const char16_t* text, size_t maxUnits, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t i = 0;
    for (; text && i < maxUnits && text[i] && i + 1 < capacity; ++i) {
        const char16_t c = text[i];
        int byte = c < 0x100 ? c : '?';
        for (int32_t k = 0; k < kPlugin.textByteCount; ++k) {
            if (kPlugin.textBytes[k].character == c) byte = kPlugin.textBytes[k].byte;
            // A byte that stands for another character is not its Latin-1 one.
            else if (kPlugin.textBytes[k].byte == c && byte == c) byte = '?';
        }
        out[i] = static_cast<char>(byte);
    }
    out[i] = 0;
}

// --- Streams -------------------------------------------------------------------

int64_t readStream(IBStream* stream, void* buffer, int64_t n) {
    int64_t got = 0;
    auto* out = static_cast<unsigned char*>(buffer);
    while (got < n) {
        const int64_t left = n - got;
        const int32_t want = left > (1 << 30) ? (1 << 30) : static_cast<int32_t>(left);
        int32_t done = 0;
        if (stream->read(out + got, want, &done) != kResultOk || done <= 0) break;
        got += done > want ? want : done;
    }
    return got;
}

bool writeStream(IBStream* stream, const void* buffer, size_t n) {
    auto* in = static_cast<unsigned char*>(const_cast<void*>(buffer));
    size_t put = 0;
    while (put < n) {
        const size_t left = n - put;
        const int32_t want = left > (1u << 30) ? (1 << 30) : static_cast<int32_t>(left);
        int32_t done = 0;
        if (stream->write(in + put, want, &done) != kResultOk || done <= 0) return false;
        put += static_cast<size_t>(done > want ? want : done);
    }
    return true;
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

state::Shape shapeOf(const OwnedEffect& effect) {
    state::Shape s{};
    s.uniqueId = static_cast<uint32_t>(kPlugin.uniqueId);
    s.kind = effect.hasChunks() ? state::kChunk : state::kPrograms;
    s.programs = static_cast<uint32_t>(effect.numPrograms() > 0 ? effect.numPrograms() : 0);
    s.params = static_cast<uint32_t>(effect.numParams() > 0 ? effect.numParams() : 0);
    return s;
}

bool captureState(const OwnedEffect& effect, state::Record& out) {
    const state::Shape shape = shapeOf(effect);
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

state::Refusal readState(IBStream* stream, const state::Shape& shape, state::Record& out) {
    if (!stream) return state::Refusal::kEmpty;
    std::vector<uint8_t> bytes(state::kHeaderBytes + state::fixedBytes(shape.kind));
    const int64_t head = readStream(stream, bytes.data(), state::kHeaderBytes);
    state::Refusal r = state::checkHeader(bytes.data(), static_cast<size_t>(head), shape);
    if (r != state::Refusal::kNone) return r;
    const int64_t fixed = static_cast<int64_t>(state::fixedBytes(shape.kind));
    const int64_t more = readStream(stream, bytes.data() + state::kHeaderBytes, fixed);
    uint64_t total = 0;
    r = state::checkFixed(bytes.data(), static_cast<size_t>(head + more), shape, total);
    if (r != state::Refusal::kNone) return r;
    const size_t prefix = bytes.size();
    bytes.resize(static_cast<size_t>(total));
    const int64_t rest = static_cast<int64_t>(total - prefix);
    const int64_t got = readStream(stream, bytes.data() + prefix, rest);
    if (got < rest) return state::Refusal::kTruncated;
    return state::decode(bytes.data(), bytes.size(), shape, out);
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

// --- Messages --------------------------------------------------------------------

IMessage* makeBinaryMessage(const char* id, const char* attribute, const void* data, uint32_t size) {
    Message* m = Message::make();
    if (!m) return nullptr;
    m->setMessageID(id);
    m->getAttributes()->setBinary(attribute, data, size);
    return m;
}

}  // namespace vst3
