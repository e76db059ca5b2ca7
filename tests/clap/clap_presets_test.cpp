// The programs as presets: the preset-discovery factory's one provider
// lists every program inside the plug-in (location kind 1, load key = the
// index) with the VST 2 build's names, without an instance; preset-load
// selects one, the values and the sound follow as a VST 2 program change
// does, and a key that is no program is refused and changes nothing.
// Discovery through raw calls (the suite's host has no indexer); loading
// through the suite's CLAP host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "clap_support.h"

namespace {

using namespace clap;

// Collects what the provider reports. Both callback structs below point back at one Found, so it
// must outlive them and the provider that holds them.
struct Found {
    std::vector<clap_preset_discovery_location> locations;
    struct Preset {
        std::string name, key;
        // Each entry is the ABI and the id joined by a colon, as in "clap:" followed by the
        // plug-in's id.
        std::vector<std::string> ids;
        uint32_t flags = 0;
    };
    std::vector<Preset> presets;
};

// The callbacks are lambdas without captures, as C function pointers demand, so the data pointer
// in the struct is their only way back to the test's Found.
Found* found(const clap_preset_discovery_indexer* i) { return static_cast<Found*>(i->indexer_data); }
Found* found(const clap_preset_discovery_metadata_receiver* r) { return static_cast<Found*>(r->receiver_data); }

clap_preset_discovery_indexer indexerFor(Found& f) {
    clap_preset_discovery_indexer i{};
    i.clap_version = {1, 2, 10};
    i.name = "suite-test";
    i.vendor = "suite";
    i.url = "";
    i.version = "1";
    i.indexer_data = &f;
    i.declare_filetype = [](const clap_preset_discovery_indexer*, const clap_preset_discovery_filetype*) {
        return true;
    };
    i.declare_location = [](const clap_preset_discovery_indexer* x, const clap_preset_discovery_location* l) {
        // A shallow copy: the pointers inside still belong to the provider, so they are read only
        // before p->destroy.
        found(x)->locations.push_back(*l);
        return true;
    };
    i.declare_soundpack = [](const clap_preset_discovery_indexer*, const clap_preset_discovery_soundpack*) {
        return true;
    };
    i.get_extension = [](const clap_preset_discovery_indexer*, const char*) -> const void* { return nullptr; };
    return i;
}

clap_preset_discovery_metadata_receiver receiverFor(Found& f) {
    clap_preset_discovery_metadata_receiver r{};
    r.receiver_data = &f;
    // Errors are dropped here; the tests judge a failure by what get_metadata returns.
    r.on_error = [](const clap_preset_discovery_metadata_receiver*, int32_t, const char*) {};
    r.begin_preset = [](const clap_preset_discovery_metadata_receiver* x, const char* name, const char* key) {
        // Opens a new entry with no ids and flags 0. The id and flag callbacks write to
        // presets.back(), so they depend on this one having run first for each preset.
        found(x)->presets.push_back({name ? name : "", key ? key : "", {}, 0});
        return true;
    };
    r.add_plugin_id = [](const clap_preset_discovery_metadata_receiver* x, const clap_universal_plugin_id* id) {
        found(x)->presets.back().ids.push_back(std::string(id->abi) + ":" + id->id);
    };
    r.set_soundpack_id = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    r.set_flags = [](const clap_preset_discovery_metadata_receiver* x, uint32_t flags) {
        found(x)->presets.back().flags = flags;
    };
    r.add_creator = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    r.set_description = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    r.set_timestamps = [](const clap_preset_discovery_metadata_receiver*, uint64_t, uint64_t) {};
    r.add_feature = [](const clap_preset_discovery_metadata_receiver*, const char*) {};
    r.add_extra_info = [](const clap_preset_discovery_metadata_receiver*, const char*, const char*) {};
    return r;
}

class ClapPresets : public ::testing::TestWithParam<std::string> {};

TEST_P(ClapPresets, TheProviderListsEveryProgramWithItsVst2Name) {
    const std::string name = GetParam();
    auto c = claptest::clap(name, 44100, 512, false);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(c && v2);
    // Both factory ids go through the same full sequence, each with a fresh Found, so nothing
    // listed under the first id counts towards the second.
    for (const char* factoryId : {kPresetDiscoveryFactoryId, kPresetDiscoveryFactoryIdCompat}) {
        SCOPED_TRACE(factoryId);
        const auto* f = static_cast<const clap_preset_discovery_factory*>(c->entry()->get_factory(factoryId));
        ASSERT_TRUE(f);
        ASSERT_EQ(f->count(f), 1u);
        // With a count of 1 the only valid index is 0, so 1 is the first that must give null.
        EXPECT_EQ(f->get_descriptor(f, 1), nullptr);
        const clap_preset_discovery_provider_descriptor* d = f->get_descriptor(f, 0);
        ASSERT_TRUE(d);
        EXPECT_EQ(std::string(d->id), std::string(c->plugin()->desc->id) + ".programs");
        Found got;
        const clap_preset_discovery_indexer indexer = indexerFor(got);
        EXPECT_EQ(f->create(f, &indexer, "org.example.none"), nullptr);
        const clap_preset_discovery_provider* p = f->create(f, &indexer, d->id);
        ASSERT_TRUE(p);
        // init has to come before get_metadata: it is the step in which the provider declares its
        // locations to the indexer, and the checks just after read them.
        ASSERT_TRUE(p->init(p));
        ASSERT_EQ(got.locations.size(), 1u);
        EXPECT_EQ(got.locations[0].kind, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN));
        EXPECT_EQ(got.locations[0].location, nullptr);
        const clap_preset_discovery_metadata_receiver receiver = receiverFor(got);
        // A refused kind must also report nothing. Any preset begun here would stay in got and
        // make the count check below fail.
        EXPECT_FALSE(p->get_metadata(p, CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/x", &receiver));
        ASSERT_TRUE(p->get_metadata(p, CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, &receiver));
        ASSERT_EQ(got.presets.size(), static_cast<size_t>(v2->effect()->numPrograms));
        for (size_t k = 0; k < got.presets.size(); ++k) {
            SCOPED_TRACE(k);
            bool ok = false;
            std::string want = v2->programNameIndexed(static_cast<int32_t>(k), &ok);
            // Where the VST 2 build gives no name by index, the program is selected and its
            // current name read instead. That moves the twin's current program, which doesn't
            // matter here because only names are compared.
            if (!ok) {
                v2->setProgram(static_cast<int32_t>(k));
                want = v2->programName();
            }
            EXPECT_EQ(got.presets[k].name, want);
            EXPECT_EQ(got.presets[k].key, std::to_string(k));
            // Comparing whole vectors demands exactly one id per preset, so a missing, extra or
            // repeated id fails.
            EXPECT_EQ(got.presets[k].ids, std::vector<std::string>{"clap:" + std::string(c->plugin()->desc->id)});
            EXPECT_EQ(got.presets[k].flags, static_cast<uint32_t>(CLAP_PRESET_DISCOVERY_IS_FACTORY_CONTENT));
        }
        // Destroyed while the indexer, the receiver and got still exist, as the provider was
        // handed pointers to them.
        p->destroy(p);
    }
}

// Each program through preset-load while processing: the values read back
// as the VST 2 twin's after effSetProgram, the host is asked to rescan
// them, and the sound follows from the next block.
TEST_P(ClapPresets, PresetLoadSelectsAProgramAsVst2Does) {
    const std::string name = GetParam();
    auto c = claptest::clap(name);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(c && v2);
    const auto* load = static_cast<const clap_plugin_preset_load*>(c->extension(CLAP_EXT_PRESET_LOAD));
    ASSERT_TRUE(load);
    const int32_t programs = v2->effect()->numPrograms;
    std::vector<uint8_t> before, after;
    // The state saved here is the baseline that the refused loads below are compared with, byte
    // for byte.
    ASSERT_TRUE(c->saveState(before));
    // Each key fails in its own way: empty, not a number, negative, a fraction, far out of range.
    // "1.5" catches a parser that stops at the point and would load program 1.
    for (const char* bad : {"", "x", "-1", "1.5", "9999999"}) {
        EXPECT_FALSE(load->from_location(c->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr, bad)) << bad;
    }
    // The first index past the end. With 8 programs the keys "0" to "7" are valid and "8" must be
    // refused.
    EXPECT_FALSE(load->from_location(c->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                     std::to_string(programs).c_str()));
    // The key "0" names a real program, so the file location kind alone has to cause this refusal.
    EXPECT_FALSE(load->from_location(c->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_FILE, "/tmp/0", "0"));
    ASSERT_TRUE(c->saveState(after));
    EXPECT_EQ(after, before) << "a refused preset changed the state";
    const vst3test::Stereo in = vst3test::material(44100, 0.1);
    // Counts down, so each load asks for a different program from the one before it and program 0
    // comes last.
    for (int32_t k = programs - 1; k >= 0; --k) {
        SCOPED_TRACE(k);
        // Taken before the load so that the check after it demands exactly one new rescan request,
        // neither none nor two.
        const size_t rescans = c->paramRescans().size();
        ASSERT_TRUE(load->from_location(c->plugin(), CLAP_PRESET_DISCOVERY_LOCATION_PLUGIN, nullptr,
                                        std::to_string(k).c_str()));
        EXPECT_EQ(c->paramRescans().size(), rescans + 1);
        // The twin gets the same programs in the same order and renders the same input, so both
        // have the same history whenever they are compared.
        v2->setProgram(k);
        // The twin's value is converted to the CLAP parameter's plain range first, since the two
        // formats express values differently.
        for (const claphost::Parameter& info : c->parameters())
            EXPECT_EQ(c->value(info.id), claptest::vst2Plain(*v2, info)) << info.id;
        EXPECT_TRUE(vst3test::sameSound(claptest::renderClap(*c, in, 512),
                                        claptest::renderVst2(*v2, in, 512, {}, c->parameters())));
    }
}

// Runs both tests once for each plug-in name, and nameOf supplies the readable test suffix.
INSTANTIATE_TEST_SUITE_P(EveryPlugIn, ClapPresets, ::testing::ValuesIn(claptest::names()), claptest::nameOf);

}  // namespace
