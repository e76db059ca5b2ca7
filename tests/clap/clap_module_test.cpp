// Every CLAP file as a host's scanner reads it, through raw calls: dlopen,
// the data symbol clap_entry, init with the file's path, the plug-in
// factory and its one descriptor; the plug-in IDs pinned at the build's
// default identity, since an ID may never change once released. The
// entry's init and deinit counted as hosts from 1.2.0 call them. The
// instance's extensions as a scanner asks for them. And the file as the
// loader reads it: only clap_entry exported, and no shared library needed
// beyond what the plug-in's VST 2 twin needs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "clapabi.h"
#include "version.h"

namespace {

using namespace clap;

struct Expected {
    const char* name;   // file name
    const char* id;     // at the default identity
    const char* label;  // the descriptor's name
    std::vector<std::string> features;
    bool editor;
};

const std::vector<Expected> kPlugins = {
    {"Qel", "org.example.qel", "Qel", {"audio-effect", "stereo", "compressor"}, true},
    {"VarnPhaser", "org.example.varnphaser", "VarnPhaser", {"audio-effect", "stereo", "phaser"}, true},
    {"Vitrane", "org.example.vitrane", "Vitrane", {"audio-effect", "stereo", "distortion"}, true},
    {"Lumbra", "org.example.lumbra", "Lumbra", {"audio-effect", "stereo", "chorus"}, true},
    {"ovk-Skelvo", "org.example.ovk-skelvo", "ovk Skelvo!", {"audio-effect", "stereo", "pitch-shifter"}, false},
    {"Kindra", "org.example.kindra", "Kindra", {"audio-effect", "stereo", "distortion"}, false},
    {"Trevalle", "org.example.trevalle", "Trevalle", {"audio-effect", "stereo", "mixing", "utility"}, false},
    {"Ostrand", "org.example.ostrand", "Ostrand", {"audio-effect", "stereo", "utility"}, false},
    {"Rectifier", "org.example.rectifier", "Rectifier", {"audio-effect", "stereo", "distortion"}, false},
};

const bool kDefaultIdentity = std::strcmp(SUITE_CLAP_ID_PREFIX, "org.example") == 0;

std::string file(const std::string& name) { return std::string(SUITE_CLAP_DIR) + "/" + name + ".clap"; }

// One loaded file, closed at the end of the scope (each test sees a fresh
// entry: RTLD_LOCAL, and the count of inits starts at zero).
class Module {
public:
    explicit Module(const std::string& path) : path_(path) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle_) entry_ = static_cast<const clap_plugin_entry*>(dlsym(handle_, "clap_entry"));
    }
    ~Module() {
        if (handle_) dlclose(handle_);
    }
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;
    const clap_plugin_entry* entry() const { return entry_; }
    const std::string& path() const { return path_; }
    const clap_plugin_factory* factory() const {
        return static_cast<const clap_plugin_factory*>(entry_->get_factory(kPluginFactoryId));
    }

private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry* entry_ = nullptr;
};

// A host record that offers nothing, as Qtractor's scanner gives.
const void* noExtension(const clap_host*, const char*) { return nullptr; }
void noRequest(const clap_host*) {}
const clap_host kScanHost = {{1, 1, 6}, nullptr, "suite-test", "suite", "", "1.0.0",
                             noExtension,  noRequest, noRequest, noRequest};

std::vector<std::string> featuresOf(const clap_plugin_descriptor* d) {
    std::vector<std::string> out;
    for (const char* const* f = d->features; f && *f; ++f) out.push_back(*f);
    return out;
}

TEST(ClapModule, TheBuildListsTheNine) {
    std::vector<std::string> built, expected;
    std::string list = SUITE_CLAP_BUNDLES;
    for (size_t at = 0; at <= list.size();) {
        const size_t comma = std::min(list.find(',', at), list.size());
        built.push_back(list.substr(at, comma - at));
        at = comma + 1;
    }
    for (const Expected& e : kPlugins) expected.push_back(e.name);
    std::sort(built.begin(), built.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(built, expected);
}

TEST(ClapModule, EachDescriptorNamesThePlugInAsReleased) {
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        Module m(file(e.name));
        ASSERT_TRUE(m.entry()) << dlerror();
        EXPECT_EQ(m.entry()->clap_version.major, 1u);
        EXPECT_EQ(m.entry()->clap_version.minor, 2u);
        EXPECT_EQ(m.entry()->clap_version.revision, 10u);
        ASSERT_TRUE(m.entry()->init(m.path().c_str()));
        const clap_plugin_factory* f = m.factory();
        ASSERT_TRUE(f);
        ASSERT_EQ(f->get_plugin_count(f), 1u);
        EXPECT_EQ(f->get_plugin_descriptor(f, 1), nullptr);
        const clap_plugin_descriptor* d = f->get_plugin_descriptor(f, 0);
        ASSERT_TRUE(d);
        EXPECT_EQ(d->clap_version.major, 1u);
        EXPECT_EQ(d->clap_version.minor, 2u);
        EXPECT_EQ(d->clap_version.revision, 10u);
        if (kDefaultIdentity) {
            EXPECT_STREQ(d->id, e.id);
            EXPECT_STREQ(d->vendor, "example.org");
            EXPECT_STREQ(d->url, "https://example.org");
        } else {
            EXPECT_EQ(std::string(d->id).rfind(std::string(SUITE_CLAP_ID_PREFIX) + ".", 0), 0u);
        }
        EXPECT_STREQ(d->name, e.label);
        EXPECT_STREQ(d->manual_url, d->url);
        EXPECT_STREQ(d->support_url, d->url);
        EXPECT_STREQ(d->version, SUITE_VERSION_STRING);
        ASSERT_TRUE(d->description);
        EXPECT_GT(std::strlen(d->description), 0u);
        EXPECT_EQ(featuresOf(d), e.features);
        m.entry()->deinit();
    }
}

// The plug-in factory and the preset-discovery factory (under its draft ID
// too); other IDs and null answer null.
TEST(ClapModule, TheEntryOffersOnlyThePlugInFactory) {
    Module m(file("Kindra"));
    ASSERT_TRUE(m.entry());
    ASSERT_TRUE(m.entry()->init(m.path().c_str()));
    EXPECT_TRUE(m.entry()->get_factory("clap.plugin-factory"));
    EXPECT_TRUE(m.entry()->get_factory("clap.preset-discovery-factory/2"));
    EXPECT_TRUE(m.entry()->get_factory("clap.preset-discovery-factory/draft-2"));
    for (const char* id : {"clap.plugin-factory/2", "clap.preset-discovery-factory/draft-1", "", "clap.plugin"})
        EXPECT_EQ(m.entry()->get_factory(id), nullptr) << id;
    EXPECT_EQ(m.entry()->get_factory(nullptr), nullptr);
    m.entry()->deinit();
}

// init and deinit are counted: the factory answers while more inits than
// deinits were made, and again after a new init; extra deinits change nothing.
TEST(ClapModule, InitAndDeinitAreCounted) {
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        Module m(file(e.name));
        ASSERT_TRUE(m.entry());
        const clap_plugin_entry* en = m.entry();
        EXPECT_EQ(en->get_factory(kPluginFactoryId), nullptr) << "answers before init";
        ASSERT_TRUE(en->init(m.path().c_str()));
        ASSERT_TRUE(en->init(m.path().c_str()));
        en->deinit();
        EXPECT_TRUE(en->get_factory(kPluginFactoryId)) << "one init is still open";
        en->deinit();
        EXPECT_EQ(en->get_factory(kPluginFactoryId), nullptr) << "answers after the last deinit";
        en->deinit();  // one too many: the next init counts from zero
        ASSERT_TRUE(en->init(m.path().c_str()));
        EXPECT_TRUE(en->get_factory(kPluginFactoryId));
        en->deinit();
        EXPECT_EQ(en->get_factory(kPluginFactoryId), nullptr);
    }
}

// create_plugin refuses another ID, a null host and a host of version 0.x;
// the instance offers what a scanner asks for, and the editor's extensions
// exactly where there is an editor.
TEST(ClapModule, TheInstanceOffersItsExtensions) {
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        Module m(file(e.name));
        ASSERT_TRUE(m.entry());
        ASSERT_TRUE(m.entry()->init(m.path().c_str()));
        const clap_plugin_factory* f = m.factory();
        ASSERT_TRUE(f);
        const char* id = f->get_plugin_descriptor(f, 0)->id;
        EXPECT_EQ(f->create_plugin(f, &kScanHost, "org.example.none"), nullptr);
        EXPECT_EQ(f->create_plugin(f, nullptr, id), nullptr);
        clap_host old = kScanHost;
        old.clap_version = {0, 9, 0};
        EXPECT_EQ(f->create_plugin(f, &old, id), nullptr);
        const clap_plugin* p = f->create_plugin(f, &kScanHost, id);
        ASSERT_TRUE(p);
        EXPECT_EQ(p->desc, f->get_plugin_descriptor(f, 0));
        ASSERT_TRUE(p->init(p));
        for (const char* ext : {CLAP_EXT_AUDIO_PORTS, CLAP_EXT_PARAMS, CLAP_EXT_STATE, CLAP_EXT_LATENCY,
                                CLAP_EXT_PRESET_LOAD, CLAP_EXT_PRESET_LOAD_COMPAT})
            EXPECT_TRUE(p->get_extension(p, ext)) << ext;
        for (const char* ext : {CLAP_EXT_NOTE_PORTS, CLAP_EXT_TAIL, CLAP_EXT_RENDER, "clap.note-name", "nothing"})
            EXPECT_EQ(p->get_extension(p, ext), nullptr) << ext;
        for (const char* ext : {CLAP_EXT_GUI, CLAP_EXT_TIMER_SUPPORT, CLAP_EXT_POSIX_FD_SUPPORT, "suite.editor-access"})
            EXPECT_EQ(p->get_extension(p, ext) != nullptr, e.editor) << ext;

        const auto* ports = static_cast<const clap_plugin_audio_ports*>(p->get_extension(p, CLAP_EXT_AUDIO_PORTS));
        for (bool input : {true, false}) {
            ASSERT_EQ(ports->count(p, input), 1u);
            clap_audio_port_info info{};
            ASSERT_TRUE(ports->get(p, 0, input, &info));
            EXPECT_FALSE(ports->get(p, 1, input, &info));
            EXPECT_EQ(info.id, 0u);
            EXPECT_STREQ(info.name, input ? "Stereo In" : "Stereo Out");
            EXPECT_EQ(info.flags, static_cast<uint32_t>(CLAP_AUDIO_PORT_IS_MAIN));
            EXPECT_EQ(info.channel_count, 2u);
            EXPECT_STREQ(info.port_type, "stereo");
            EXPECT_EQ(info.in_place_pair, 0u);
        }
        const auto* latency = static_cast<const clap_plugin_latency*>(p->get_extension(p, CLAP_EXT_LATENCY));
        EXPECT_EQ(latency->get(p), 0u);
        if (e.editor) {
            const auto* gui = static_cast<const clap_plugin_gui*>(p->get_extension(p, CLAP_EXT_GUI));
            EXPECT_TRUE(gui->is_api_supported(p, "x11", false));
            EXPECT_FALSE(gui->is_api_supported(p, "x11", true));
            EXPECT_FALSE(gui->is_api_supported(p, "wayland", false));
            const char* api = nullptr;
            bool floating = true;
            EXPECT_TRUE(gui->get_preferred_api(p, &api, &floating));
            EXPECT_STREQ(api, "x11");
            EXPECT_FALSE(floating);
        }
        p->destroy(p);
        m.entry()->deinit();
    }
}

// --- The files ---------------------------------------------------------------------

std::vector<std::string> toolLines(const std::string& command, int& status) {
    std::vector<std::string> lines;
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) lines.push_back(line);
    status = pclose(f);
    return lines;
}

std::vector<std::string> needed(const std::string& path) {
    int status = -1;
    std::vector<std::string> libs;
    for (const std::string& l : toolLines("readelf -d '" + path + "'", status)) {
        if (l.find("(NEEDED)") == std::string::npos) continue;
        const size_t open = l.find('['), close = l.find(']');
        libs.push_back(open != std::string::npos && close > open ? l.substr(open + 1, close - open - 1) : l);
    }
    EXPECT_EQ(status, 0) << "readelf failed on " << path;
    std::sort(libs.begin(), libs.end());
    return libs;
}

std::vector<std::string> exported(const std::string& path) {
    int status = -1;
    std::vector<std::string> symbols;
    for (const std::string& l : toolLines("nm -D --defined-only '" + path + "'", status)) {
        char type[8], name[512];
        unsigned long long address = 0;
        if (std::sscanf(l.c_str(), "%llx %7s %511s", &address, type, name) == 3) symbols.push_back(name);
    }
    EXPECT_EQ(status, 0) << "nm failed on " << path;
    std::sort(symbols.begin(), symbols.end());
    return symbols;
}

TEST(ClapModule, OnlyClapEntryIsExported) {
    const std::vector<std::string> expected = {"clap_entry"};
    for (const Expected& e : kPlugins) EXPECT_EQ(exported(file(e.name)), expected) << e.name;
}

// The same libraries as the VST 2 build of the same plug-in: the C
// runtime, and Cairo and X11 for the four with an editor.
TEST(ClapModule, EachFileNeedsWhatItsVst2TwinNeeds) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "sanitizer builds link the sanitizer runtime; the plain build checks the dependencies";
#endif
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        const std::vector<std::string> clap = needed(file(e.name));
        EXPECT_FALSE(clap.empty());
        EXPECT_EQ(clap, needed(std::string(SUITE_VST_DIR) + "/" + e.name + ".so"));
    }
}

}  // namespace
