// The module's entry points and its factory, which describes the two
// classes (the component and its controller) and makes them.
//
// The factory's identity comes from the build: the vendor, web address and
// e-mail derive from SUITE_LV2_URI_BASE (SUITE_VST3_VENDOR, SUITE_VST3_URL,
// SUITE_VST3_EMAIL), the class IDs from its hash (vst3plugin.h).
#include <atomic>
#include <cstring>
#include <mutex>

#include "adapter.h"
#include "version.h"

#if !defined(SUITE_VST3_VENDOR) || !defined(SUITE_VST3_URL) || !defined(SUITE_VST3_EMAIL)
#error "the factory's identity (SUITE_VST3_VENDOR, SUITE_VST3_URL, SUITE_VST3_EMAIL) is set by the build"
#endif

namespace vst3 {
namespace {

constexpr const char* kSdkVersion = "VST 3.7.14";

void copyField(char* dst, const char* src, size_t capacity) { vst2::copyText(dst, src, capacity); }

class Factory final : public IPluginFactory3 {
public:
    // Any thread. Each call hands out one reference; the factory lives
    // until the last is released, and a later call makes a new one.
    static Factory* acquire() {
        std::lock_guard<std::mutex> lock(mutex());
        if (instance_) {
            instance_->addRef();
            return instance_;
        }
        instance_ = new (std::nothrow) Factory;
        return instance_;
    }

    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (kIPluginFactory3Iid.is(iid) || kIPluginFactory2Iid.is(iid) || kIPluginFactoryIid.is(iid) ||
            kFUnknownIid.is(iid)) {
            addRef();
            *obj = static_cast<IPluginFactory3*>(this);
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return refs_.add(); }
    uint32_t release() override {
        std::lock_guard<std::mutex> lock(mutex());
        const uint32_t left = refs_.drop();
        if (left == 0) {
            if (instance_ == this) instance_ = nullptr;
            delete this;
        }
        return left;
    }

    // --- IPluginFactory (any thread; Ardour's scanner) ---------------------------
    tresult getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        copyField(info->vendor, SUITE_VST3_VENDOR, sizeof info->vendor);
        copyField(info->url, SUITE_VST3_URL, sizeof info->url);
        copyField(info->email, SUITE_VST3_EMAIL, sizeof info->email);
        info->flags = kFactoryUnicode;
        return kResultOk;
    }
    int32_t countClasses() override { return 2; }
    tresult getClassInfo(int32_t index, PClassInfo* info) override {
        if (!info || index < 0 || index > 1) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        const Uid id = index == 0 ? componentUid() : controllerUid();
        std::memcpy(info->cid, id.bytes, sizeof info->cid);
        info->cardinality = kManyInstances;
        copyField(info->category, categoryOf(index), sizeof info->category);
        copyField(info->name, kPlugin.label, sizeof info->name);
        return kResultOk;
    }
    // Makes the class and hands out the interface asked for (one reference).
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
        if (!cid || !iid) return kInvalidArgument;
        FUnknown* made = nullptr;
        if (componentUid().is(cid))
            made = createComponent();
        else if (controllerUid().is(cid))
            made = createController();
        else
            return kNoInterface;
        if (!made) return kOutOfMemory;
        const tresult r = made->queryInterface(iid, obj);
        made->release();
        return r;
    }

    // --- IPluginFactory2 ---------------------------------------------------------
    tresult getClassInfo2(int32_t index, PClassInfo2* info) override {
        if (!info || index < 0 || index > 1) return kInvalidArgument;
        std::memset(info, 0, sizeof *info);
        PClassInfo base;
        getClassInfo(index, &base);
        std::memcpy(info->cid, base.cid, sizeof info->cid);
        info->cardinality = base.cardinality;
        std::memcpy(info->category, base.category, sizeof info->category);
        std::memcpy(info->name, base.name, sizeof info->name);
        info->classFlags = index == 0 ? kDistributable : 0;
        copyField(info->subCategories, index == 0 ? kPlugin.subCategories : "", sizeof info->subCategories);
        copyField(info->vendor, SUITE_VST3_VENDOR, sizeof info->vendor);
        copyField(info->version, SUITE_VERSION_STRING, sizeof info->version);
        copyField(info->sdkVersion, kSdkVersion, sizeof info->sdkVersion);
        return kResultOk;
    }

    // --- IPluginFactory3 ---------------------------------------------------------
    tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) override {
        if (!info || index < 0 || index > 1) return kInvalidArgument;
        PClassInfo2 narrow;
        getClassInfo2(index, &narrow);
        std::memset(info, 0, sizeof *info);
        std::memcpy(info->cid, narrow.cid, sizeof info->cid);
        info->cardinality = narrow.cardinality;
        std::memcpy(info->category, narrow.category, sizeof info->category);
        toUtf16(narrow.name, info->name, 64);
        info->classFlags = narrow.classFlags;
        std::memcpy(info->subCategories, narrow.subCategories, sizeof info->subCategories);
        toUtf16(narrow.vendor, info->vendor, 64);
        toUtf16(narrow.version, info->version, 64);
        toUtf16(narrow.sdkVersion, info->sdkVersion, 64);
        return kResultOk;
    }
    // The host's context; the adapter asks nothing of it (views take the
    // run loop from their frame), but keeps it while the factory lives.
    tresult setHostContext(FUnknown* context) override {
        if (context) context->addRef();
        releaseAndClear(context_);
        context_ = context;
        return kResultOk;
    }

private:
    Factory() = default;
    ~Factory() { releaseAndClear(context_); }

    static const char* categoryOf(int32_t index) {
        return index == 0 ? kVstAudioEffectClass : kVstComponentControllerClass;
    }
public:
    // The context of the factory that is handed out now (a reference added).
    static FUnknown* context() {
        std::lock_guard<std::mutex> lock(mutex());
        FUnknown* c = instance_ ? instance_->context_ : nullptr;
        if (c) c->addRef();
        return c;
    }

private:
    static std::mutex& mutex() {
        static std::mutex m;
        return m;
    }

    RefCount refs_;
    FUnknown* context_ = nullptr;
    static Factory* instance_;
};

Factory* Factory::instance_ = nullptr;

}  // namespace

FUnknown* factoryContext() { return Factory::context(); }

namespace {

// ModuleEntry calls not yet matched by a ModuleExit.
std::atomic<int32_t> entries{0};

}  // namespace
}  // namespace vst3

extern "C" {

// The host's first call after dlopen (and possibly again, counted).
__attribute__((visibility("default"))) bool ModuleEntry(void*) {
    vst3::entries.fetch_add(1);
    return true;
}

// One per ModuleEntry, before dlclose; false for an exit without an entry.
__attribute__((visibility("default"))) bool ModuleExit(void) {
    int32_t n = vst3::entries.load();
    while (n > 0 && !vst3::entries.compare_exchange_weak(n, n - 1)) {
    }
    return n > 0;
}

__attribute__((visibility("default"))) vst3::IPluginFactory* GetPluginFactory(void) {
    return vst3::Factory::acquire();
}

}  // extern "C"
