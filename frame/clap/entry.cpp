// The library's entry (the data symbol clap_entry), the plug-in factory and
// the one descriptor, the plug-in's ID and its text conversions.
#include <atomic>
#include <cctype>
#include <cstring>
#include <string>

#include "clapplugin.h"
#include "version.h"

#ifndef SUITE_CLAP_VENDOR
#error "SUITE_CLAP_VENDOR and SUITE_CLAP_URL are set by the build"
#endif

namespace vst2 {
// The library's out-of-memory flag: an effect sets it when it cannot be built.
std::atomic<bool> oome{false};
}  // namespace vst2

namespace clapfx {
namespace {

using namespace clap;

// init and deinit are counted (a host may call each more than once); the
// host never runs them at the same time as any other call.
std::atomic<int> gInits{0};

struct Identity {
    std::string id;
    clap_plugin_descriptor descriptor{};
    Identity() {
        id = SUITE_CLAP_ID_PREFIX;
        id += '.';
        for (const char* c = kPlugin.name; *c; ++c)
            id += static_cast<char>(std::tolower(static_cast<unsigned char>(*c)));
        descriptor.clap_version = kVersion;
        descriptor.id = id.c_str();
        descriptor.name = kPlugin.label;
        descriptor.vendor = SUITE_CLAP_VENDOR;
        descriptor.url = SUITE_CLAP_URL;
        descriptor.manual_url = SUITE_CLAP_URL;
        descriptor.support_url = SUITE_CLAP_URL;
        descriptor.version = SUITE_VERSION_STRING;
        descriptor.description = kPlugin.description;
        descriptor.features = kPlugin.features;
    }
};

// Built on first use (any thread: a function-local static is thread-safe)
// and kept for the library's life, so every pointer stays valid until deinit
// and after.
const Identity& identity() {
    static const Identity i;
    return i;
}

// --- The plug-in factory: every call thread-safe ----------------------------------

uint32_t factoryCount(const clap_plugin_factory*) { return 1; }

const clap_plugin_descriptor* factoryDescriptor(const clap_plugin_factory*, uint32_t index) {
    return index == 0 ? &identity().descriptor : nullptr;
}

const clap_plugin* factoryCreate(const clap_plugin_factory*, const clap_host* host, const char* id) {
    if (!host || !id || std::strcmp(id, pluginId()) != 0) return nullptr;
    if (!versionIsCompatible(host->clap_version)) return nullptr;
    return createInstance(host);
}

const clap_plugin_factory kFactory = {factoryCount, factoryDescriptor, factoryCreate};

// --- The entry --------------------------------------------------------------------

bool entryInit(const char*) {
    identity();
    gInits.fetch_add(1);
    return true;
}

void entryDeinit() {
    int n = gInits.load();
    while (n > 0 && !gInits.compare_exchange_weak(n, n - 1)) {
    }
}

// Thread-safe; answers only after init (and before the last deinit).
const void* entryFactory(const char* id) {
    if (!id || gInits.load() <= 0) return nullptr;
    if (std::strcmp(id, kPluginFactoryId) == 0) return &kFactory;
    if (std::strcmp(id, kPresetDiscoveryFactoryId) == 0 || std::strcmp(id, kPresetDiscoveryFactoryIdCompat) == 0)
        return presetDiscoveryFactory();
    return nullptr;
}

}  // namespace

const char* pluginId() { return identity().id.c_str(); }
const clap_plugin_descriptor* descriptor() { return &identity().descriptor; }

bool isHidden(int32_t index) {
    for (int32_t i = 0; i < kPlugin.hiddenCount; ++i)
        if (kPlugin.hidden && kPlugin.hidden[i] == index) return true;
    return false;
}

void toUtf8(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t o = 0;
    for (size_t i = 0; text && text[i]; ++i) {
        const unsigned char b = static_cast<unsigned char>(text[i]);
        char bytes[8] = {};
        const char* mapped = nullptr;
        for (int32_t k = 0; k < kPlugin.textByteCount; ++k)
            if (kPlugin.textBytes[k].byte == b) mapped = kPlugin.textBytes[k].utf8;
        if (!mapped) {
            if (b < 0x80) {
                bytes[0] = static_cast<char>(b);
            } else {
                bytes[0] = static_cast<char>(0xC0 | (b >> 6));
                bytes[1] = static_cast<char>(0x80 | (b & 0x3F));
            }
            mapped = bytes;
        }
        const size_t n = std::strlen(mapped);
        if (o + n + 1 > capacity) break;  // never half a character
        std::memcpy(out + o, mapped, n);
        o += n;
    }
    out[o] = 0;
}

void fromUtf8(const char* text, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t o = 0;
    const auto* s = reinterpret_cast<const unsigned char*>(text ? text : "");
    while (*s && o + 1 < capacity) {
        // The plug-in's own signs first (their UTF-8 bytes as a whole).
        bool done = false;
        for (int32_t k = 0; k < kPlugin.textByteCount && !done; ++k) {
            const char* u = kPlugin.textBytes[k].utf8;
            const size_t n = std::strlen(u);
            if (n && std::strncmp(reinterpret_cast<const char*>(s), u, n) == 0) {
                out[o++] = static_cast<char>(kPlugin.textBytes[k].byte);
                s += n;
                done = true;
            }
        }
        if (done) continue;
        uint32_t c = *s;
        size_t len = 1;
        if (c >= 0xC0 && c < 0xE0 && (s[1] & 0xC0) == 0x80) {
            c = ((c & 0x1F) << 6) | (s[1] & 0x3F);
            len = 2;
        } else if (c >= 0xE0 && c < 0xF0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80) {
            c = 0xFFFF;
            len = 3;
        } else if (c >= 0xF0 && (s[1] & 0xC0) == 0x80 && (s[2] & 0xC0) == 0x80 && (s[3] & 0xC0) == 0x80) {
            c = 0xFFFF;
            len = 4;
        } else if (c >= 0x80) {
            c = 0xFFFF;  // a stray byte
        }
        int byte = c < 0x100 ? static_cast<int>(c) : '?';
        // A byte that stands for another character is not its Latin-1 one.
        for (int32_t k = 0; k < kPlugin.textByteCount; ++k)
            if (kPlugin.textBytes[k].byte == c) byte = '?';
        out[o++] = static_cast<char>(byte);
        s += len;
    }
    out[o] = 0;
}

}  // namespace clapfx

// The one symbol the library exports.
extern "C" __attribute__((visibility("default"))) const clap::clap_plugin_entry clap_entry = {
    clap::kVersion, clapfx::entryInit, clapfx::entryDeinit, clapfx::entryFactory};
