// The owned effect, streams, the state record glue and the adapter's own
// message object.
#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "adapter.h"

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

namespace {

// An attribute list holding binary, integer, float and text attributes. UI
// threads only (messages pass between component and controller there).
class AttributeList final : public IAttributeList {
public:
    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (kIAttributeListIid.is(iid) || kFUnknownIid.is(iid)) {
            addRef();
            *obj = static_cast<IAttributeList*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return refs_.add(); }
    uint32_t release() override {
        const uint32_t left = refs_.drop();
        if (left == 0) delete this;
        return left;
    }

    tresult setInt(const char* id, int64_t value) override {
        Entry* e = slot(id);
        if (!e) return kInvalidArgument;
        e->type = Entry::kInt;
        e->i = value;
        return kResultOk;
    }
    tresult getInt(const char* id, int64_t& value) override {
        const Entry* e = find(id, Entry::kInt);
        if (!e) return kResultFalse;
        value = e->i;
        return kResultOk;
    }
    tresult setFloat(const char* id, double value) override {
        Entry* e = slot(id);
        if (!e) return kInvalidArgument;
        e->type = Entry::kFloat;
        e->f = value;
        return kResultOk;
    }
    tresult getFloat(const char* id, double& value) override {
        const Entry* e = find(id, Entry::kFloat);
        if (!e) return kResultFalse;
        value = e->f;
        return kResultOk;
    }
    tresult setString(const char* id, const TChar* text) override {
        Entry* e = slot(id);
        if (!e || !text) return kInvalidArgument;
        e->type = Entry::kString;
        e->text.clear();
        for (const TChar* t = text; *t; ++t) e->text.push_back(*t);
        return kResultOk;
    }
    tresult getString(const char* id, TChar* text, uint32_t sizeInBytes) override {
        const Entry* e = find(id, Entry::kString);
        if (!e || !text || sizeInBytes < sizeof(TChar)) return kResultFalse;
        const size_t units = sizeInBytes / sizeof(TChar);
        size_t i = 0;
        for (; i + 1 < units && i < e->text.size(); ++i) text[i] = e->text[i];
        text[i] = 0;
        return kResultOk;
    }
    tresult setBinary(const char* id, const void* data, uint32_t size) override {
        Entry* e = slot(id);
        if (!e || (!data && size)) return kInvalidArgument;
        e->type = Entry::kBinary;
        const auto* bytes = static_cast<const uint8_t*>(data);
        e->bytes.assign(bytes, bytes + size);
        return kResultOk;
    }
    tresult getBinary(const char* id, const void*& data, uint32_t& size) override {
        const Entry* e = find(id, Entry::kBinary);
        if (!e) return kResultFalse;
        data = e->bytes.data();
        size = static_cast<uint32_t>(e->bytes.size());
        return kResultOk;
    }

private:
    struct Entry {
        enum Type { kInt, kFloat, kString, kBinary } type = kInt;
        std::string id;
        int64_t i = 0;
        double f = 0;
        std::u16string text;
        std::vector<uint8_t> bytes;
    };
    Entry* slot(const char* id) {
        if (!id) return nullptr;
        for (Entry& e : entries_)
            if (e.id == id) return &e;
        entries_.emplace_back();
        entries_.back().id = id;
        return &entries_.back();
    }
    const Entry* find(const char* id, Entry::Type type) const {
        if (!id) return nullptr;
        for (const Entry& e : entries_)
            if (e.id == id && e.type == type) return &e;
        return nullptr;
    }

    RefCount refs_;
    std::vector<Entry> entries_;
};

class Message final : public IMessage {
public:
    Message() : attributes_(new (std::nothrow) AttributeList) {}
    ~Message() {
        if (attributes_) attributes_->release();
    }
    bool ok() const { return attributes_ != nullptr; }

    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (kIMessageIid.is(iid) || kFUnknownIid.is(iid)) {
            addRef();
            *obj = static_cast<IMessage*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return refs_.add(); }
    uint32_t release() override {
        const uint32_t left = refs_.drop();
        if (left == 0) delete this;
        return left;
    }

    FIDString getMessageID() override { return id_.c_str(); }
    void setMessageID(FIDString id) override { id_ = id ? id : ""; }
    IAttributeList* getAttributes() override { return attributes_; }

private:
    RefCount refs_;
    std::string id_;
    AttributeList* attributes_;
};

}  // namespace

IMessage* makeBinaryMessage(const char* id, const char* attribute, const void* data, uint32_t size) {
    auto* m = new (std::nothrow) Message;
    if (!m) return nullptr;
    if (!m->ok()) {
        m->release();
        return nullptr;
    }
    m->setMessageID(id);
    m->getAttributes()->setBinary(attribute, data, size);
    return m;
}

}  // namespace vst3
