// A message and its attribute list (IMessage, IAttributeList) of the suite's
// own, for the messages between a VST 3 component and its controller. The
// plug-ins make theirs with these (whatever the host's context offers), and
// the suite's own host hands them out from its context.
//
// Both are reference counted: they start with one reference (the maker's)
// and delete themselves at the last release. Made, filled and read on the
// user-interface threads that send and deliver messages, never the audio
// thread (they allocate).
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <string>
#include <vector>

#include "vst3abi.h"

namespace vst3 {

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
    uint32_t addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t release() override {
        const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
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
        if (!text) return kInvalidArgument;
        Entry* e = slot(id);
        if (!e) return kInvalidArgument;
        e->type = Entry::kString;
        e->text.clear();
        for (const TChar* t = text; *t; ++t) e->text.push_back(*t);
        return kResultOk;
    }
    // `sizeInBytes` is the buffer's size in bytes; the text is cut to fit
    // and always terminated.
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
        if (!data && size) return kInvalidArgument;
        Entry* e = slot(id);
        if (!e) return kInvalidArgument;
        e->type = Entry::kBinary;
        const auto* bytes = static_cast<const uint8_t*>(data);
        e->bytes.assign(bytes, bytes + size);
        return kResultOk;
    }
    // The bytes stay the list's, valid until it changes or goes.
    tresult getBinary(const char* id, const void*& data, uint32_t& size) override {
        const Entry* e = find(id, Entry::kBinary);
        if (!e) return kResultFalse;
        data = e->bytes.data();
        size = static_cast<uint32_t>(e->bytes.size());
        return kResultOk;
    }

private:
    ~AttributeList() = default;

    struct Entry {
        enum Type { kInt, kFloat, kString, kBinary } type = kInt;
        std::string id;
        int64_t i = 0;
        double f = 0;
        std::u16string text;
        std::vector<uint8_t> bytes;
    };
    // The entry of `id`, made when there is none (a later set replaces it).
    Entry* slot(const char* id) {
        if (!id) return nullptr;
        for (Entry& e : entries_)
            if (e.id == id) {
                e = Entry{};
                e.id = id;
                return &e;
            }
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

    std::atomic<uint32_t> refs_{1};
    std::vector<Entry> entries_;
};

class Message final : public IMessage {
public:
    // Null when it could not be made.
    static Message* make() {
        auto* m = new (std::nothrow) Message;
        if (m && !m->attributes_) {
            m->release();
            return nullptr;
        }
        return m;
    }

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
    uint32_t addRef() override { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }
    uint32_t release() override {
        const uint32_t left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
        if (left == 0) delete this;
        return left;
    }

    FIDString getMessageID() override { return id_.c_str(); }
    void setMessageID(FIDString id) override { id_ = id ? id : ""; }
    // Owned by the message; no reference added (as Ardour's).
    IAttributeList* getAttributes() override { return attributes_; }

private:
    Message() : attributes_(new (std::nothrow) AttributeList) {}
    ~Message() {
        if (attributes_) attributes_->release();
    }

    std::atomic<uint32_t> refs_{1};
    std::string id_;
    AttributeList* attributes_;
};

}  // namespace vst3
