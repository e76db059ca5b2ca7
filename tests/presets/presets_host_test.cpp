// The preset reader and writer inside a host: state saved from one instance
// and loaded into a fresh one comes back identical, a refused preset leaves
// the plug-in exactly as it was, and no file image, however damaged, is read
// outside its bytes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "fxp.h"
#include "preset_support.h"
#include "vsthost.h"

namespace {

using host::Preset;
using host::PresetKind;
using presets::Bytes;
using testing_support::loadPluginFile;

bool chunks(const host::Plugin& p) { return (p.effect()->flags & vst2::effFlagsProgramChunks) != 0; }

// Everything a host can read back: every program's values and own name, the
// current program, and the chunks. Visits every program and comes back.
struct State {
    int32_t current = 0;
    std::vector<std::vector<float>> values;
    std::vector<std::string> names;
    Bytes programChunk, bankChunk;
    bool operator==(const State& o) const {
        return current == o.current && values == o.values && names == o.names && programChunk == o.programChunk &&
               bankChunk == o.bankChunk;
    }
};

State stateOf(const host::Plugin& p) {
    State s;
    s.current = p.program();
    const int32_t programs = std::max<int32_t>(p.numPrograms(), 1);
    for (int32_t k = 0; k < programs; ++k) {
        if (p.numPrograms() > 0) p.setProgram(k);
        std::vector<float> v;
        for (int32_t i = 0; i < p.numParams(); ++i) v.push_back(p.getParameter(i));
        s.values.push_back(v);
        s.names.push_back(host::programOwnName(p, k));
    }
    if (p.numPrograms() > 0) p.setProgram(s.current);
    if (chunks(p)) {
        s.programChunk = presets::chunkOf(p, true);
        s.bankChunk = presets::chunkOf(p, false);
    }
    return s;
}

// A state far from the one a fresh instance has: renamed programs, odd
// values in each, another current program, and a drawn curve for the
// waveshaper.
void makeDistinct(const host::Plugin& p) {
    if (p.effect()->uniqueID == vst2::fourCC("Vitr") || p.effect()->uniqueID == vst2::fourCC("VitE")) {
        const float values[7] = {0.625f, 0.25f, 0.375f, 0.75f, 1.0f, 0.0f, 0.125f};
        Bytes c = presets::shaperChunk({{0.0f, 1.0f}, {0.3f, 0.7f}, {0.6f, 0.4f}, {1.0f, 0.0f}}, 4, values);
        ASSERT_EQ(p.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(c.size()), c.data()), 1);
    }
    const int32_t programs = std::max<int32_t>(p.numPrograms(), 1);
    for (int32_t k = 0; k < programs; ++k) {
        if (p.numPrograms() > 0) p.setProgram(k);
        std::string name = "Saved " + std::to_string(k) + " with a long name";
        name.resize(23);
        p.dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>(name.c_str()));
        for (int32_t i = 0; i < p.numParams(); ++i) p.setParameter(i, presets::oddValue(i + 3 * k));
    }
    if (p.numPrograms() >= 2) p.setProgram(1);
}

Preset throughFile(const Preset& p) {
    const Bytes image = host::encodePreset(p);
    Preset back;
    std::string error;
    EXPECT_TRUE(host::decodePreset(image.data(), image.size(), back, error)) << error;
    return back;
}

// --- Round trips ----------------------------------------------------------------------

TEST(PresetState, BankRoundTripForEveryPlugin) {
    const auto plugins = presets::pluginsUnderTest();
    ASSERT_GE(plugins.size(), 3u);
    for (const std::string& path : plugins) {
        SCOPED_TRACE(path);
        auto a = loadPluginFile(path);
        ASSERT_TRUE(a);
        makeDistinct(*a);
        const State before = stateOf(*a);
        Preset bank;
        std::string error;
        ASSERT_TRUE(host::capturePreset(*a, true, bank, error)) << error;
        EXPECT_EQ(stateOf(*a), before) << "saving the bank changed the plug-in";
        EXPECT_EQ(bank.kind, chunks(*a) ? PresetKind::BankChunk : PresetKind::Bank);

        auto b = loadPluginFile(path);
        ASSERT_TRUE(b);
        ASSERT_TRUE(host::applyPreset(*b, throughFile(bank), error)) << error;
        const State after = stateOf(*b);
        EXPECT_EQ(after.current, before.current);
        EXPECT_EQ(after.values, before.values);
        // A chunk bank has no name fields: the names are what the chunk
        // carries. A plug-in without programs keeps its one name beside its
        // chunk (the waveshaper), so only its program file carries that name.
        if (bank.kind == PresetKind::Bank || a->numPrograms() > 0) {
            EXPECT_EQ(after.names, before.names);
        }
        EXPECT_EQ(after.bankChunk, before.bankChunk);
    }
}

TEST(PresetState, ProgramRoundTripForEveryPlugin) {
    for (const std::string& path : presets::pluginsUnderTest()) {
        SCOPED_TRACE(path);
        auto a = loadPluginFile(path);
        ASSERT_TRUE(a);
        makeDistinct(*a);
        Preset program;
        std::string error;
        ASSERT_TRUE(host::capturePreset(*a, false, program, error)) << error;
        EXPECT_EQ(program.kind, chunks(*a) ? PresetKind::ProgramChunk : PresetKind::Program);

        // Into program 0 of a fresh instance; the other programs stay as they were.
        auto b = loadPluginFile(path);
        ASSERT_TRUE(b);
        const State freshState = stateOf(*b);
        ASSERT_TRUE(host::applyPreset(*b, throughFile(program), error)) << error;
        const State sa = stateOf(*a), sb = stateOf(*b);
        EXPECT_EQ(sb.values[sb.current], sa.values[sa.current]);
        EXPECT_EQ(sb.names[sb.current], sa.names[sa.current]);
        EXPECT_EQ(sb.programChunk, sa.programChunk);
        for (size_t k = 1; k < sb.values.size(); ++k) EXPECT_EQ(sb.values[k], freshState.values[k]) << "program " << k;
    }
}

// A bank keeps each program's own name where the plug-in gives it, not the
// numbered text it shows for an untouched program.
TEST(PresetState, BankKeepsTheIndexedNames) {
    int shownDifferently = 0;
    for (const std::string& path : presets::pluginsUnderTest()) {
        SCOPED_TRACE(path);
        auto p = loadPluginFile(path);
        ASSERT_TRUE(p);
        if (chunks(*p) || p->numPrograms() == 0) continue;
        Preset bank;
        std::string error;
        ASSERT_TRUE(host::capturePreset(*p, true, bank, error)) << error;
        ASSERT_EQ(bank.programs.size(), static_cast<size_t>(p->numPrograms()));
        for (int32_t k = 0; k < p->numPrograms(); ++k) {
            bool indexed = false;
            const std::string own = p->programNameIndexed(k, &indexed);
            p->setProgram(k);
            const std::string shown = p->programName();
            EXPECT_EQ(bank.programs[k].name, indexed ? own : shown) << "program " << k;
            if (indexed && own != shown) ++shownDifferently;
        }
    }
    if (presets::fileExists(testing_support::pluginPath("VarnPhaser"))) {
        EXPECT_GT(shownDifferently, 0) << "VarnPhaser shows untouched programs with their number";
    }
}

// Another host's chunk plug-in, run as a black box.
TEST(PresetState, ThirdPartyChunkPlugin) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "third-party plug-ins are not built for the sanitizers; the plain build runs this";
#endif
    const std::string path = "/usr/lib/vst/lsp-plugins/comp-delay-mono.so";
    if (!presets::fileExists(path)) GTEST_SKIP() << path << " is not installed; skipped";
    auto a = loadPluginFile(path);
    ASSERT_TRUE(a);
    if (!chunks(*a)) GTEST_SKIP() << path << " does not keep its state as a chunk";
    a->setParameter(1, 0.5f);
    a->setParameter(3, 0.25f);
    Preset program;
    std::string error;
    ASSERT_TRUE(host::capturePreset(*a, false, program, error)) << error;
    auto b = loadPluginFile(path);
    ASSERT_TRUE(b);
    ASSERT_TRUE(host::applyPreset(*b, throughFile(program), error)) << error;
    for (int32_t i = 0; i < a->numParams(); ++i) EXPECT_EQ(b->getParameter(i), a->getParameter(i)) << "parameter " << i;
}

// --- Refusals leave the plug-in as it was -----------------------------------------------

struct Refusal {
    const char* what;
    const char* plugin;  // "Trevalle", or "probe" for the tests' chunk plug-in
    bool bank;           // start from the bank (true) or the current program
    void (*damage)(Preset&);
    const char* message;
};

const Refusal kRefusals[] = {
    {"another plug-in", "Trevalle", false, [](Preset& p) { p.pluginId = vst2::fourCC("WqP1"); }, "another plug-in"},
    {"fewer parameters", "Trevalle", false,
     [](Preset& p) {
         p.params.pop_back();
         p.count -= 1;
     },
     "holds 6 parameters"},
    {"value above 1", "Trevalle", false, [](Preset& p) { p.params[3] = 1.0001f; }, "for parameter 3"},
    {"fewer programs", "Trevalle", true,
     [](Preset& p) {
         p.programs.pop_back();
         p.count -= 1;
     },
     "bank of 15 programs"},
    // Found only in the last program: nothing before it may have been loaded.
    {"bad value in the last program", "Trevalle", true, [](Preset& p) { p.programs.back().params[0] = -0.5f; },
     "in program 15"},
    {"too few values in the last program", "Trevalle", true, [](Preset& p) { p.programs.back().params.pop_back(); },
     "parameter values per program"},
    {"current program outside the bank", "Trevalle", true, [](Preset& p) { p.currentProgram = 99; },
     "names current program 99"},
    {"chunk for a parameter plug-in", "Trevalle", false,
     [](Preset& p) {
         p.kind = PresetKind::ProgramChunk;
         p.chunk = {1, 2, 3};
     },
     "holds a chunk"},
    {"chunk refused", "probe", false, [](Preset& p) { p.chunk[0] ^= 1; }, "refused"},
    {"empty chunk", "probe", false, [](Preset& p) { p.chunk.clear(); }, "refused"},
    {"bank chunk given as a program", "probe", true, [](Preset& p) { p.kind = PresetKind::ProgramChunk; p.count = 2; },
     "refused"},
    {"program count of a chunk bank", "probe", true, [](Preset& p) { p.count = 4; }, "bank of 4 programs"},
};

TEST(PresetState, RefusedPresetsChangeNothing) {
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.what);
        auto source = loadPluginFile(presets::pluginFile(c.plugin));
        ASSERT_TRUE(source);
        Preset preset;
        std::string error;
        ASSERT_TRUE(host::capturePreset(*source, c.bank, preset, error)) << error;
        c.damage(preset);

        auto target = loadPluginFile(presets::pluginFile(c.plugin));
        ASSERT_TRUE(target);
        makeDistinct(*target);
        const State before = stateOf(*target);
        EXPECT_FALSE(host::applyPreset(*target, preset, error));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(error.find('\n'), std::string::npos) << error;
        EXPECT_EQ(stateOf(*target), before);
    }
}

TEST(PresetState, VitraneRefusesFiftyOnePoints) {
    const std::string path = testing_support::pluginPath("Vitrane");
    if (!presets::fileExists(path)) GTEST_SKIP() << "Vitrane.so is not built yet in " << SUITE_VST_DIR << "; skipped";
    auto p = loadPluginFile(path);
    ASSERT_TRUE(p);
    makeDistinct(*p);
    const State before = stateOf(*p);
    std::vector<std::pair<float, float>> points;
    for (int i = 0; i < 51; ++i) points.push_back({i / 50.0f, 1.0f - i / 50.0f});
    const float values[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    Preset preset;
    std::string error;
    ASSERT_TRUE(host::capturePreset(*p, false, preset, error)) << error;
    preset.chunk = presets::shaperChunk(points, 51, values);
    preset.name = "Fifty-one";
    EXPECT_FALSE(host::applyPreset(*p, throughFile(preset), error));
    EXPECT_NE(error.find("refused"), std::string::npos) << error;
    EXPECT_EQ(stateOf(*p), before);

    // The same curve cut to 50 points is taken.
    points.pop_back();
    preset.chunk = presets::shaperChunk(points, 50, values);
    EXPECT_TRUE(host::applyPreset(*p, throughFile(preset), error)) << error;
    EXPECT_EQ(stateOf(*p).programChunk, preset.chunk);
    EXPECT_EQ(p->programName(), "Fifty-one");
}

// --- File images from outside --------------------------------------------------------

std::vector<Bytes> sampleImages() {
    std::vector<Bytes> images;
    for (const char* name : {"Trevalle", "probe"}) {
        auto p = loadPluginFile(presets::pluginFile(name));
        if (!p) continue;
        makeDistinct(*p);
        for (bool bank : {false, true}) {
            Preset preset;
            std::string error;
            EXPECT_TRUE(host::capturePreset(*p, bank, preset, error)) << error;
            images.push_back(host::encodePreset(preset));
        }
    }
    return images;
}

// Each image cut at every length is refused as truncated; the reader gets a
// buffer of exactly that length, so a read past it shows up under the
// sanitizers.
TEST(PresetImage, EveryTruncationIsRefused) {
    for (const Bytes& image : sampleImages()) {
        SCOPED_TRACE(std::to_string(image.size()) + "-byte image");
        for (size_t n = 0; n < image.size(); ++n) {
            std::vector<unsigned char> cut(image.begin(), image.begin() + n);
            Preset out;
            std::string error;
            ASSERT_FALSE(host::decodePreset(cut.data(), cut.size(), out, error)) << n << " bytes";
            EXPECT_NE(error.find("is truncated"), std::string::npos) << n << " bytes: " << error;
        }
        Preset out;
        std::string error;
        EXPECT_TRUE(host::decodePreset(image.data(), image.size(), out, error)) << error;
    }
}

// Every single field of the headers set to extreme values: decoded or
// refused, never read outside the image, never an allocation the image does
// not justify.
TEST(PresetImage, ExtremeFieldsAreSafe) {
    const uint32_t extremes[] = {0u, 1u, 0x7fffffffu, 0x80000000u, 0xffffffffu, 0x00010000u};
    for (const Bytes& image : sampleImages()) {
        const size_t fields = std::min<size_t>(image.size(), 160) / 4;
        for (size_t f = 0; f < fields; ++f) {
            for (uint32_t v : extremes) {
                Bytes b = image;
                presets::setBe32(b, 4 * f, v);
                Preset out;
                std::string error;
                if (host::decodePreset(b.data(), b.size(), out, error)) {
                    EXPECT_LE(out.chunk.size(), b.size());
                    EXPECT_LE(out.programs.size() * 56, b.size());
                } else {
                    EXPECT_FALSE(error.empty());
                }
            }
        }
    }
}

TEST(PresetImage, EncodedNamesAreBounded) {
    Preset p;
    p.pluginId = vst2::fourCC("Test");
    p.count = 1;
    p.params = {0.5f};
    p.name = std::string(40, 'n');
    const Bytes image = host::encodePreset(p);
    ASSERT_EQ(image.size(), 60u);
    EXPECT_EQ(presets::text(image, 28, 28), std::string(27, 'n'));
    EXPECT_EQ(image[55], 0);
    Preset back = throughFile(p);
    EXPECT_EQ(back.name, std::string(27, 'n'));
    EXPECT_EQ(back.params, p.params);
}

// Files written by hosts in the older bank format (1) name no current program.
TEST(PresetImage, ReadsBankFormatOne) {
    auto p = loadPluginFile(testing_support::pluginPath("Trevalle"));
    ASSERT_TRUE(p);
    makeDistinct(*p);
    Preset bank;
    std::string error;
    ASSERT_TRUE(host::capturePreset(*p, true, bank, error)) << error;
    Bytes image = host::encodePreset(bank);
    presets::setBe32(image, 12, 1);
    presets::setBe32(image, 28, 0);
    Preset back;
    ASSERT_TRUE(host::decodePreset(image.data(), image.size(), back, error)) << error;
    EXPECT_EQ(back.formatVersion, 1);
    EXPECT_EQ(back.currentProgram, -1);

    auto q = loadPluginFile(testing_support::pluginPath("Trevalle"));
    ASSERT_TRUE(q);
    q->setProgram(5);
    ASSERT_TRUE(host::applyPreset(*q, back, error)) << error;
    EXPECT_EQ(q->program(), 5) << "no current program in the file: the plug-in keeps its own";
    EXPECT_EQ(stateOf(*q).values, stateOf(*p).values);
}

}  // namespace
