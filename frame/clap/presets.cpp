// The preset-discovery factory: one provider that lists the plug-in's
// programs as presets inside the plug-in (location kind 1, load key = the
// program's index in decimal), so that a host can show them without
// creating an instance; the instance's preset-load selects one.
//
// Threads: the factory's calls are thread-safe; a provider is used by one
// thread at a time (the indexer's), never the audio thread.
#include <cstring>
#include <new>
#include <string>

#include "clapplugin.h"
#include "hostedeffect.h"
#include "parammodel.h"

namespace clapfx {
namespace {

using namespace clap;

struct ProviderIdentity {
    std::string id, name;
    clap_preset_discovery_provider_descriptor descriptor{};
    ProviderIdentity() {
        id = std::string(pluginId()) + ".programs";
        name = std::string(kPlugin.label) + " programs";
        descriptor.clap_version = kVersion;
        descriptor.id = id.c_str();
        descriptor.name = name.c_str();
        descriptor.vendor = clapfx::descriptor()->vendor;
    }
};

const ProviderIdentity& providerIdentity() {
    static const ProviderIdentity i;
    return i;
}

struct Provider {
    clap_preset_discovery_provider provider{};
    const clap_preset_discovery_indexer* indexer = nullptr;
};

Provider* self(const clap_preset_discovery_provider* p) { return p ? static_cast<Provider*>(p->provider_data) : nullptr; }

// The one location: the programs inside the plug-in.
bool providerInit(const clap_preset_discovery_provider* p) {
    Provider* s = self(p);
    if (!s || !s->indexer || !s->indexer->declare_location) return false;
    const clap_preset_discovery_location location = {CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT, "Programs",
                                                     CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr};
    return s->indexer->declare_location(s->indexer, &location);
}

void providerDestroy(const clap_preset_discovery_provider* p) { delete self(p); }

// Every program, named as the VST 2 build names it, read from an effect of
// the provider's own.
bool providerMetadata(const clap_preset_discovery_provider* p, uint32_t kind, const char* location,
                      const clap_preset_discovery_metadata_receiver* receiver) {
    if (!self(p) || !receiver || !receiver->begin_preset) return false;
    if (kind != CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN || location) return false;
    hosted::OwnedEffect effect;
    {
        const hosted::PrivateRandom random;
        if (!effect.build(kPlugin.createProcessor, &hosted::quietHost)) {
            if (receiver->on_error) receiver->on_error(receiver, 0, "the effect could not be built");
            return false;
        }
    }
    const clap_universal_plugin_id id = {"clap", pluginId()};
    for (int32_t k = 0; k < effect.numPrograms(); ++k) {
        char name[256];
        toUtf8(hosted::programName(effect, k).c_str(), name, sizeof name);
        const std::string key = std::to_string(k);
        if (!receiver->begin_preset(receiver, name, key.c_str())) break;
        if (receiver->add_plugin_id) receiver->add_plugin_id(receiver, &id);
        if (receiver->set_flags) receiver->set_flags(receiver, CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT);
    }
    return true;
}

const void* providerExtension(const clap_preset_discovery_provider*, const char*) { return nullptr; }

uint32_t factoryCount(const clap_preset_discovery_factory*) { return 1; }

const clap_preset_discovery_provider_descriptor* factoryDescriptor(const clap_preset_discovery_factory*,
                                                                   uint32_t index) {
    return index == 0 ? &providerIdentity().descriptor : nullptr;
}

const clap_preset_discovery_provider* factoryCreate(const clap_preset_discovery_factory*,
                                                    const clap_preset_discovery_indexer* indexer, const char* id) {
    if (!indexer || !id || std::strcmp(id, providerIdentity().id.c_str()) != 0) return nullptr;
    auto* s = new (std::nothrow) Provider;
    if (!s) return nullptr;
    s->indexer = indexer;
    s->provider.desc = &providerIdentity().descriptor;
    s->provider.provider_data = s;
    s->provider.init = providerInit;
    s->provider.destroy = providerDestroy;
    s->provider.get_metadata = providerMetadata;
    s->provider.get_extension = providerExtension;
    return &s->provider;
}

const clap_preset_discovery_factory kFactory = {factoryCount, factoryDescriptor, factoryCreate};

}  // namespace

const clap_preset_discovery_factory* presetDiscoveryFactory() {
    providerIdentity();
    return &kFactory;
}

bool programOfKey(const char* key, int32_t programs, int32_t& program) {
    if (!key || !*key || std::strlen(key) > 6) return false;
    int32_t v = 0;
    for (const char* c = key; *c; ++c) {
        if (*c < '0' || *c > '9') return false;
        v = v * 10 + (*c - '0');
    }
    if (v >= programs) return false;
    program = v;
    return true;
}

}  // namespace clapfx
