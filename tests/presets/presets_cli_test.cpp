// Preset files through plughost as a user runs it: saving, loading into a
// fresh instance, rendering with a preset, the layout of the files written,
// and the refusals of damaged or foreign files.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "../host/cli_support.h"
#include "preset_support.h"
#include "vsthost.h"

namespace {

using cli::run;
using presets::be32;
using presets::beFloat;
using presets::Bytes;
using presets::code;
using testing_support::loadPluginFile;

// Quotes a path for the command line given to run, so that spaces do not split it. The path must
// not hold a single quote itself.
std::string q(const std::string& s) { return "'" + s + "'"; }
std::string ph() { return cli::plughost(); }

// The zeros stay when the plug-in cannot be loaded: setsFor then adds no options, and the size and
// header checks have nothing real to match.
struct Facts {
    int32_t id = 0, version = 0, params = 0, programs = 0, flags = 0;
    bool chunks() const { return (flags & vst2::effFlagsProgramChunks) != 0; }
};

// Loads the plug-in into the test process and reads its numbers directly, so the files plughost
// writes are compared with the plug-in and not with plughost's own output.
Facts facts(const std::string& path) {
    Facts f;
    auto p = loadPluginFile(path);
    if (!p) return f;
    f.id = p->effect()->uniqueID;
    f.version = p->effect()->version;
    f.params = p->numParams();
    f.programs = p->numPrograms();
    f.flags = p->effect()->flags;
    return f;
}

// Builds one option per parameter, each with a leading space so the result can be appended to a
// command. The values are printed with six decimals: 0.137000 for parameter 0, 0.428000 for 1, and
// 0.010000 for 3, where 1.010 wraps round. Save and render get the same text and so the same
// rounding.
std::string setsFor(const Facts& f) {
    std::string s;
    for (int i = 0; i < f.params; ++i) s += " --set " + std::to_string(i) + "=" + std::to_string(presets::oddValue(i));
    return s;
}

// Half a second of stereo noise with a few clicks, the same every run.
std::string testSound(const std::string& dir) {
    cli::Sound s;
    // A fixed seed and unsigned arithmetic, which wraps at 32 bits, give the same samples on each
    // run. Tests that compare two renders byte for byte depend on that.
    uint32_t seed = 12345;
    for (int i = 0; i < 22050; ++i) {
        for (int c = 0; c < 2; ++c) {
            seed = seed * 1664525u + 1013904223u;
            // The shift leaves 24 bits, which a float holds exactly. Dividing by 2^24 gives 0 up
            // to but not including 1, so the noise lies between -0.4 and 0.4.
            float v = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 0.8f;
            // Replaces the noise at frames 100, 5100, 10100, 15100 and 20100, with +0.9 on the
            // left and -0.9 on the right, so that swapped channels would show.
            if (i % 5000 == 100) v = c ? -0.9f : 0.9f;
            s.samples.push_back(v);
        }
    }
    const std::string path = dir + "/in.wav";
    EXPECT_TRUE(cli::writeSound(path, s));
    return path;
}

// One line on standard error, in the host's style.
void expectOneErrorLine(const cli::Result& r, const std::string& contains, const std::string& what) {
    EXPECT_NE(r.exitCode, 0) << what;
    // Searching backwards from position 0 can match only at the very start, so this asks whether
    // the text begins with the prefix.
    EXPECT_EQ(r.err.rfind("plughost: ", 0), 0u) << what << ": " << r.err;
    // Exactly one line break means that a second message, or a line left without its end, fails
    // the check.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << what << ": " << r.err;
    EXPECT_NE(r.err.find(contains), std::string::npos) << what << ": expected '" << contains << "' in: " << r.err;
}

// --- Round trips ------------------------------------------------------------------

// Saved, loaded into a fresh instance and saved again, every plug-in gives
// back the same file: parameters, program names, chunks and current program.
// Rendering with the preset sounds exactly like a fresh instance given the
// same settings on the command line.
TEST(PresetRoundTrip, EveryPluginThroughTheBinary) {
    const std::string dir = cli::tempDir("preset-roundtrip");
    const std::string in = testSound(dir);
    const auto plugins = presets::pluginsUnderTest();
    // The chunk plug-in is in the list whether or not any product was built, so three entries mean
    // at least two products.
    ASSERT_GE(plugins.size(), 3u) << "no plug-ins built in " << SUITE_VST_DIR;
    for (const std::string& plugin : plugins) {
        SCOPED_TRACE(plugin);
        const Facts f = facts(plugin);
        const std::string sets = setsFor(f);
        // The file names are reused for each plug-in. The assertions on the exit codes end the
        // test at the first failing command, so a file left by the plug-in before is not compared
        // by mistake.
        const std::string a = dir + "/a.fxp", b = dir + "/b.fxp";
        auto r = run(ph() + " preset save " + q(plugin) + " " + q(a) + sets);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // No --set here: all the odd values must come from the first file. A parameter that the
        // save or the load lost would return to its default and make the two files differ.
        r = run(ph() + " preset save " + q(plugin) + " " + q(b) + " --preset " + q(a));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(presets::readBytes(a), presets::readBytes(b));

        const std::string fresh = dir + "/fresh.wav", withPreset = dir + "/preset.wav";
        r = run(ph() + " render " + q(plugin) + " " + q(in) + " " + q(fresh) + sets);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = run(ph() + " render " + q(plugin) + " " + q(in) + " " + q(withPreset) + " --preset " + q(a));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // Compares whole files, so the two renders must agree in each sample and in the header.
        EXPECT_EQ(cli::slurp(fresh), cli::slurp(withPreset)) << "program preset renders differently";

        // A bank, saved with another current program where there is one.
        const std::string program = f.programs >= 2 ? " --program 1" : "";
        const std::string ba = dir + "/a.fxb", bb = dir + "/b.fxb";
        // The odd values go into the program selected here, program 1 where the plug-in has two or
        // more. The commands that read the bank back name no program, so they match only if the
        // bank also carries which program is current.
        r = run(ph() + " preset save-bank " + q(plugin) + " " + q(ba) + program + sets);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = run(ph() + " preset save-bank " + q(plugin) + " " + q(bb) + " --preset " + q(ba));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(presets::readBytes(ba), presets::readBytes(bb));

        // Overwrites the two sound files of the program preset, this time with the bank's program
        // selected before the values are set.
        r = run(ph() + " render " + q(plugin) + " " + q(in) + " " + q(fresh) + program + sets);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        r = run(ph() + " render " + q(plugin) + " " + q(in) + " " + q(withPreset) + " --preset " + q(ba));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(cli::slurp(fresh), cli::slurp(withPreset)) << "bank preset renders differently";
    }
}

// The preset comes first; --program and --set apply on top of it.
TEST(PresetRoundTrip, OptionsApplyAfterThePreset) {
    const std::string dir = cli::tempDir("preset-order");
    const std::string plugin = testing_support::pluginPath("Trevalle");
    const std::string bank = dir + "/t.fxb", out = dir + "/o.fxp";
    // Leaves a bank whose current program is 4 and whose program 4 holds 0.125 for parameter 0, a
    // value to recognise that program by.
    ASSERT_EQ(run(ph() + " preset save-bank " + q(plugin) + " " + q(bank) + " --program 4 --set 0=0.125").exitCode, 0);
    auto r = run(ph() + " preset save " + q(plugin) + " " + q(out) + " --preset " + q(bank) + " --set 1=0.75");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes f = presets::readBytes(out);
    // Parameter values start at byte 56 of a program file and take four bytes each, so parameter 1
    // is at byte 60.
    EXPECT_FLOAT_EQ(beFloat(f, 56), 0.125f);  // program 4 from the bank
    EXPECT_FLOAT_EQ(beFloat(f, 60), 0.75f);   // then --set
    // If --program were applied before the preset, the bank would switch back to program 4 and
    // 0.125 would turn up again. The check needs a program 0 whose own first value is not 0.125.
    r = run(ph() + " preset save " + q(plugin) + " " + q(out) + " --preset " + q(bank) + " --program 0");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(beFloat(presets::readBytes(out), 56), 0.125f) << "--program 0 should have left program 4";
}

// --- Layout of the files written ---------------------------------------------------

void expectCommonHeader(const Bytes& f, const char (&kind)[5], int32_t version, const Facts& facts, int32_t count) {
    // A failed assertion leaves only this helper and the calling test goes on. Callers therefore
    // check the file size themselves before they read beyond the header.
    ASSERT_GE(f.size(), 28u);
    EXPECT_EQ(be32(f, 0), code("CcnK"));
    // The field counts what follows it, so the four bytes of the magic and its own four are left
    // out: a file of 84 bytes says 76.
    EXPECT_EQ(be32(f, 4), f.size() - 8) << "byte size of the rest";
    EXPECT_EQ(be32(f, 8), code(kind));
    EXPECT_EQ(be32(f, 12), static_cast<uint32_t>(version));
    EXPECT_EQ(be32(f, 16), static_cast<uint32_t>(facts.id));
    EXPECT_EQ(be32(f, 20), static_cast<uint32_t>(facts.version));
    // The meaning of count depends on the kind: the callers pass the number of parameters for a
    // program file and the number of programs for a bank.
    EXPECT_EQ(be32(f, 24), static_cast<uint32_t>(count));
}

// Checks a parameter-value program file field by field against a second instance, which is brought
// to the same state in this process without going through a file.
TEST(PresetLayout, ProgramWithParameters) {
    const std::string dir = cli::tempDir("preset-fxck");
    const std::string plugin = testing_support::pluginPath("Trevalle"), file = dir + "/t.fxp";
    ASSERT_EQ(run(ph() + " preset save " + q(plugin) + " " + q(file) + " --program 2 --set 0=0.25 --set 6=0.625").exitCode, 0);
    const Bytes f = presets::readBytes(file);
    // The leading colons are needed: the new variable already hides the function of the same name
    // inside its own initialiser.
    const Facts facts = ::facts(plugin);
    // With Trevalle's seven parameters this is 56 + 28 = 84 bytes. The exact size also rules out
    // anything after the last value.
    ASSERT_EQ(f.size(), 56u + 4u * facts.params);
    expectCommonHeader(f, "FxCk", 1, facts, facts.params);

    auto p = loadPluginFile(plugin);
    ASSERT_TRUE(p);
    // The program is chosen before the values are set, because they belong to the current program.
    // This is the order the command line must have followed too.
    p->setProgram(2);
    p->setParameter(0, 0.25f);
    p->setParameter(6, 0.625f);
    EXPECT_EQ(presets::text(f, 28, 28), p->programName());
    // The name field runs from byte 28 to 55. All that the name leaves over must be zero, so no
    // leftover memory reaches the file.
    for (size_t k = 28 + p->programName().size(); k < 56; ++k) EXPECT_EQ(f[k], 0) << "name padding at " << k;
    for (int32_t i = 0; i < facts.params; ++i) EXPECT_EQ(beFloat(f, 56 + 4 * i), p->getParameter(i)) << "parameter " << i;
    EXPECT_EQ(beFloat(f, 56), 0.25f);
    // 0.625 is 1.25 * 2^-1, which gives the bits 3f200000. The constant pins both the byte order
    // and the place of parameter 6, at byte 56 + 24 = 80.
    EXPECT_EQ(be32(f, 56 + 4 * 6), 0x3f200000u) << "0.625 as a big-endian float";
}

// The chunk plug-in announces that its programs are chunks, so the same save command has to write
// an 'FPCh' file: header and name as before, then the chunk's size at byte 56 and its bytes from
// 60 on.
TEST(PresetLayout, ProgramAsChunk) {
    const std::string dir = cli::tempDir("preset-fpch");
    const std::string plugin = presets::probePath(), file = dir + "/p.fxp";
    ASSERT_EQ(run(ph() + " preset save " + q(plugin) + " " + q(file) + " --program 1 --set Gain=0.25").exitCode, 0);
    const Bytes f = presets::readBytes(file);
    const Facts facts = ::facts(plugin);
    ASSERT_GE(f.size(), 60u);
    expectCommonHeader(f, "FPCh", 1, facts, facts.params);
    // Program 1 carries the second letter, which shows that --program took effect before the name
    // was read.
    EXPECT_EQ(presets::text(f, 28, 28), "ProbeB");
    EXPECT_EQ(be32(f, 56), f.size() - 60) << "chunk size";

    auto p = loadPluginFile(plugin);
    ASSERT_TRUE(p);
    p->setProgram(1);
    p->setParameter(0, 0.25f);
    const Bytes own = presets::chunkOf(*p, true);
    // Without this, a file with no chunk at all would equal an empty answer from the plug-in.
    ASSERT_FALSE(own.empty());
    // The probe writes different magic bytes for a program and for a bank, so equality here also
    // proves that the host asked for the right kind.
    EXPECT_EQ(Bytes(f.begin() + 60, f.end()), own) << "the program's own chunk (is preset)";
}

// A bank of parameter values is a 156-byte header followed by one complete program file per
// program. Each record is compared with the same program of a live instance.
TEST(PresetLayout, BankWithParameters) {
    const std::string dir = cli::tempDir("preset-fxbk");
    const std::string plugin = testing_support::pluginPath("Trevalle"), file = dir + "/t.fxb";
    ASSERT_EQ(run(ph() + " preset save-bank " + q(plugin) + " " + q(file) + " --program 3 --set 2=0.375").exitCode, 0);
    const Bytes f = presets::readBytes(file);
    const Facts facts = ::facts(plugin);
    // For seven parameters a record is 84 bytes, and Trevalle's sixteen programs make a file of
    // 156 + 16 * 84 = 1500 bytes.
    const size_t record = 56 + 4 * facts.params;
    ASSERT_EQ(f.size(), 156 + facts.programs * record);
    expectCommonHeader(f, "FxBk", 2, facts, facts.programs);
    EXPECT_EQ(be32(f, 28), 3u) << "current program";
    for (size_t k = 32; k < 156; ++k) EXPECT_EQ(f[k], 0) << "reserved byte " << k;

    auto p = loadPluginFile(plugin);
    ASSERT_TRUE(p);
    // The changed value must land in program 3 before the loop below starts to switch programs.
    p->setProgram(3);
    p->setParameter(2, 0.375f);
    for (int32_t i = 0; i < facts.programs; ++i) {
        SCOPED_TRACE("program " + std::to_string(i));
        const size_t at = 156 + i * record;
        EXPECT_EQ(be32(f, at), code("CcnK"));
        // Each record has its own size field, again without its first 8 bytes: 84 - 8 = 76.
        EXPECT_EQ(be32(f, at + 4), record - 8);
        EXPECT_EQ(be32(f, at + 8), code("FxCk"));
        EXPECT_EQ(be32(f, at + 12), 1u);
        EXPECT_EQ(be32(f, at + 16), static_cast<uint32_t>(facts.id));
        EXPECT_EQ(be32(f, at + 24), static_cast<uint32_t>(facts.params));
        // Name and values are read from the current program, so the switch has to come before the
        // comparisons.
        p->setProgram(i);
        EXPECT_EQ(presets::text(f, at + 28, 28), p->programName());
        for (int32_t k = 0; k < facts.params; ++k) EXPECT_EQ(beFloat(f, at + 56 + 4 * k), p->getParameter(k));
    }
    // Checks the changed value at its absolute place: 156 + 3 * 84 + 56 + 8 = 472, the third value
    // of program 3.
    EXPECT_EQ(beFloat(f, 156 + 3 * record + 56 + 8), 0.375f);
}

// The bank counterpart of the 'FPCh' test: the 156-byte header of a bank, the chunk's size at byte
// 156, and the chunk from 160 on. With the probe's 104 bytes the file has 264.
TEST(PresetLayout, BankAsChunk) {
    const std::string dir = cli::tempDir("preset-fbch");
    const std::string plugin = presets::probePath(), file = dir + "/p.fxb";
    ASSERT_EQ(run(ph() + " preset save-bank " + q(plugin) + " " + q(file) + " --program 2 --set 1=0.125").exitCode, 0);
    const Bytes f = presets::readBytes(file);
    const Facts facts = ::facts(plugin);
    ASSERT_GE(f.size(), 160u);
    expectCommonHeader(f, "FBCh", 2, facts, facts.programs);
    EXPECT_EQ(be32(f, 28), 2u) << "current program";
    for (size_t k = 32; k < 156; ++k) EXPECT_EQ(f[k], 0) << "reserved byte " << k;
    EXPECT_EQ(be32(f, 156), f.size() - 160) << "chunk size";

    auto p = loadPluginFile(plugin);
    ASSERT_TRUE(p);
    p->setProgram(2);
    p->setParameter(1, 0.125f);
    // Asks for the chunk of the whole bank. It holds the current program as well, so program 2 has
    // to be selected in this instance first.
    const Bytes bank = presets::chunkOf(*p, false);
    ASSERT_FALSE(bank.empty());
    EXPECT_EQ(Bytes(f.begin() + 160, f.end()), bank) << "the bank chunk (not is preset)";
}

// --- What info shows -----------------------------------------------------------------

TEST(PresetInfo, ShowsWhatAFileHolds) {
    const std::string dir = cli::tempDir("preset-info");
    const std::string trevalle = testing_support::pluginPath("Trevalle"), probe = presets::probePath();
    const std::string fxp = dir + "/t.fxp", fxb = dir + "/t.fxb", chunk = dir + "/p.fxb";
    ASSERT_EQ(run(ph() + " preset save " + q(trevalle) + " " + q(fxp) + " --set 0=0.25").exitCode, 0);
    ASSERT_EQ(run(ph() + " preset save-bank " + q(trevalle) + " " + q(fxb)).exitCode, 0);
    ASSERT_EQ(run(ph() + " preset save-bank " + q(probe) + " " + q(chunk)).exitCode, 0);
    // The lines may appear anywhere in the output and in any order. The first three cases name no
    // plug-in, so info has to describe the file from its content alone; the last one also loads
    // it. The bytes 50 52 42 42 are "PRBB", the start of the probe's bank chunk.
    const struct {
        std::string args;
        std::vector<std::string> lines;
    } cases[] = {
        {"--preset " + q(fxp),
         {"Kind:           'FxCk' (one program, parameter values)", "Format version: 1",
          "Plug-in ID:     'Wqs1' (0x57717331)", "Parameters (7):", "    0  0.250000"}},
        {"--preset " + q(fxb),
         {"Kind:           'FxBk' (bank of programs, parameter values)", "Format version: 2", "Current program: 0",
          "Programs (16):"}},
        {"--preset " + q(chunk),
         {"Kind:           'FBCh' (bank, plug-in chunk)", "Plug-in ID:     'PrbC'", "Chunk:          104 bytes",
          "  0000  50 52 42 42"}},
        {q(trevalle) + " --preset " + q(fxp),
         {"Kind:           'FxCk'", "With the preset loaded:", "Unique ID:      'Wqs1'", "value 0.250000"}},
    };
    for (const auto& c : cases) {
        const auto r = run(ph() + " info " + c.args);
        ASSERT_EQ(r.exitCode, 0) << c.args << "\n" << r.err;
        for (const std::string& l : c.lines) EXPECT_NE(r.out.find(l), std::string::npos) << "missing: " << l << "\n" << r.out;
    }
}

// --- Refusals ------------------------------------------------------------------------

struct Refusal {
    const char* what;
    const char* source;  // "trevalle.fxp" and so on, made below
    // Edits an image in memory, not the file on disk. A plain function pointer is enough because
    // the lambdas in the table capture nothing.
    void (*damage)(Bytes&);
    // Differs from the plug-in that made the source in one entry, "another plug-in", where
    // Ostrand's file is given to Trevalle.
    const char* loadInto;  // file name of the plug-in that is given the file
    // Part of the expected error line. It is specific enough to show which check refused the file,
    // not merely that one did.
    const char* message;
};

// Each entry should fail at the check it names and not at an earlier one. Where an edit changes
// the length and the size field is not the subject, that field is put right again. The numbers
// rest on Trevalle having seven parameters and sixteen programs.
const Refusal kRefusals[] = {
    {"wrong magic", "trevalle.fxp", [](Bytes& b) { b[0] = 'X'; }, "Trevalle", "is not a preset file"},
    {"empty file", "trevalle.fxp", [](Bytes& b) { b.clear(); }, "Trevalle", "is truncated"},
    {"truncated", "trevalle.fxp", [](Bytes& b) { b.resize(b.size() - 4); }, "Trevalle", "is truncated"},
    {"size field too large", "trevalle.fxp", [](Bytes& b) { presets::setBe32(b, 4, be32(b, 4) + 4); }, "Trevalle",
     "is truncated"},
    {"size field too small", "trevalle.fxp", [](Bytes& b) { presets::setBe32(b, 4, be32(b, 4) - 4); }, "Trevalle",
     "is damaged"},
    {"unknown kind", "trevalle.fxp", [](Bytes& b) { b[11] = 'X'; }, "Trevalle", "unknown kind 'FxCX'"},
    {"unknown format version", "trevalle.fxp", [](Bytes& b) { presets::setBe32(b, 12, 3); }, "Trevalle",
     "format version 3"},
    {"parameter count", "trevalle.fxp",
     [](Bytes& b) {
         // Makes a consistent file of six parameters: the count says 6, one value is gone and the
         // size is corrected last, once the length is final. What remains wrong is the comparison
         // with the plug-in's seven.
         presets::setBe32(b, 24, 6);
         b.resize(b.size() - 4);
         presets::fixSize(b);
     },
     "Trevalle", "holds 6 parameters; the plug-in has 7"},
    {"count disagrees with the values", "trevalle.fxp", [](Bytes& b) { presets::setBe32(b, 24, 6); }, "Trevalle",
     "is damaged"},
    {"another plug-in", "ostrand.fxp", [](Bytes&) {}, "Trevalle", "is for another plug-in (unique ID 'WqP1'"},
    {"value outside 0..1", "trevalle.fxp", [](Bytes& b) { presets::setBeFloat(b, 60, 1.5f); }, "Trevalle",
     "holds 1.5 for parameter 1"},
    {"bank program count", "trevalle.fxb",
     [](Bytes& b) {
         // Takes away the last record, 56 + 4 * 7 = 84 bytes, and leaves a consistent bank of 15.
         // The same distance from the end finds program 15 in the entries below: byte 11 of its
         // record is the last letter of its kind, and byte 16 starts its unique ID.
         b.resize(b.size() - (56 + 4 * 7));
         presets::setBe32(b, 24, 15);
         presets::fixSize(b);
     },
     "Trevalle", "holds a bank of 15 programs; the plug-in has 16"},
    {"bank record damaged", "trevalle.fxb", [](Bytes& b) { b[b.size() - (56 + 4 * 7) + 11] = 'X'; }, "Trevalle",
     "program 15 of the bank"},
    {"bank record of another plug-in", "trevalle.fxb",
     [](Bytes& b) { presets::setBe32(b, b.size() - (56 + 4 * 7) + 16, code("WqP1")); }, "Trevalle",
     "program 15 of the bank carries unique ID 'WqP1'"},
    {"bank value not a number", "trevalle.fxb",
     [](Bytes& b) { presets::setBeFloat(b, b.size() - 4, std::nanf("")); }, "Trevalle", "in program 15"},
    {"bank with bytes after the programs", "trevalle.fxb",
     [](Bytes& b) {
         // The count stays at 16 while the size field takes in the four extra bytes, so they can
         // be noticed only after the last record has been read.
         b.insert(b.end(), 4, 0);
         presets::fixSize(b);
     },
     "Trevalle", "4 bytes follow the last of its 16 programs"},
    {"current program out of range", "trevalle.fxb", [](Bytes& b) { presets::setBe32(b, 28, 16); }, "Trevalle",
     "names current program 16"},
    {"chunk for a parameter plug-in", "trevalle.fxp",
     [](Bytes& b) { b = presets::programChunkFile(code("Wqs1"), 7, "x", Bytes{1, 2, 3, 4}); }, "Trevalle",
     "holds a chunk, but this plug-in keeps its state as parameter values"},
    {"chunk the plug-in refuses", "probe.fxp", [](Bytes& b) { b[60] = 'X'; }, "probe",
     "holds a chunk the plug-in refused"},
    {"bank chunk in a program file", "probe.fxb",
     [](Bytes& b) { b = presets::programChunkFile(code("PrbC"), 2, "x", Bytes(b.begin() + 160, b.end())); }, "probe",
     "holds a chunk the plug-in refused"},
    {"chunk size too large", "probe.fxp", [](Bytes& b) { presets::setBe32(b, 56, be32(b, 56) + 1); }, "probe",
     "is truncated: its chunk size says"},
    {"bank chunk size too small", "probe.fxb", [](Bytes& b) { presets::setBe32(b, 156, be32(b, 156) - 1); }, "probe",
     "is damaged: its chunk size says"},
};

// Every damaged or foreign file: one line on standard error, a non-zero exit,
// and no output appears (an existing output keeps its content).
TEST(PresetRefusal, DamagedAndForeignFiles) {
    const std::string dir = cli::tempDir("preset-refusal");
    const std::string in = testSound(dir);
    // The file names are the ones Refusal::source refers to. A new source in the table of refusals
    // needs an entry here as well.
    const struct {
        const char* file;
        const char* plugin;
        const char* command;
    } sources[] = {
        {"trevalle.fxp", "Trevalle", "save"},
        {"trevalle.fxb", "Trevalle", "save-bank"},
        {"ostrand.fxp", "Ostrand", "save"},
        {"probe.fxp", "probe", "save"},
        {"probe.fxb", "probe", "save-bank"},
    };
    for (const auto& s : sources) {
        // Saves intact files with program 1 current, so each of these plug-ins must have at least
        // two programs.
        const auto r = run(ph() + " preset " + s.command + " " + q(presets::pluginFile(s.plugin)) + " " + q(dir + "/" + s.file) +
                           " --program 1");
        ASSERT_EQ(r.exitCode, 0) << s.file << ": " << r.err;
    }
    for (const Refusal& c : kRefusals) {
        SCOPED_TRACE(c.what);
        // Reads the intact file again for each case, so the damage of one case does not carry over
        // into the next.
        Bytes b = presets::readBytes(dir + "/" + c.source);
        ASSERT_FALSE(b.empty());
        c.damage(b);
        // The ending says neither program nor bank, so the host has to tell them apart by the
        // content.
        const std::string bad = dir + "/bad.preset", plugin = q(presets::pluginFile(c.loadInto));
        presets::writeBytes(bad, b);

        const std::string out = dir + "/out.wav";
        // Removes what an earlier case may have left, so the check below speaks of this render
        // alone. It does not matter if there is nothing to remove.
        std::remove(out.c_str());
        auto r = run(ph() + " render " + plugin + " " + q(in) + " " + q(out) + " --preset " + q(bad));
        expectOneErrorLine(r, c.message, "render");
        EXPECT_FALSE(cli::exists(out)) << "render left an output";

        // The plug-in is named here because several refusals, such as a wrong parameter count or a
        // refused chunk, come up only when the file is compared with it or loaded into it.
        r = run(ph() + " info " + plugin + " --preset " + q(bad));
        expectOneErrorLine(r, c.message, "info");

        const std::string kept = dir + "/kept.fxp";
        // Written afresh for each case. The four bytes stand for a user's earlier file, which a
        // failed save must leave as it was.
        presets::writeBytes(kept, Bytes{'k', 'e', 'e', 'p'});
        r = run(ph() + " preset save " + plugin + " " + q(kept) + " --preset " + q(bad));
        expectOneErrorLine(r, c.message, "save");
        // The extra parentheses keep the commas inside the braces from being taken as separate
        // macro arguments.
        EXPECT_EQ(presets::readBytes(kept), (Bytes{'k', 'e', 'e', 'p'})) << "an existing output was overwritten";
    }
}

TEST(PresetRefusal, CommandLineMistakes) {
    const std::string dir = cli::tempDir("preset-usage");
    const std::string plugin = q(testing_support::pluginPath("Trevalle"));
    // Each entry has one mistake and the part of the message that names it. Program 16 is one past
    // the end, as Trevalle's are numbered 0 to 15. The bare names in.wav and out.wav need not
    // exist, since the missing option value is what must be reported.
    const struct {
        std::string args;
        const char* message;
    } cases[] = {
        {"preset", "preset: usage"},
        {"preset load " + plugin + " x.fxp", "preset: unknown sub-command 'load'"},
        {"preset save " + plugin, "preset save: usage"},
        {"preset save " + plugin + " " + q(dir + "/x.fxp") + " --bogus", "unknown option '--bogus'"},
        {"preset save " + plugin + " " + q(dir + "/x.fxp") + " --preset", "--preset needs a preset file"},
        {"preset save " + plugin + " " + q(dir + "/x.fxp") + " --set Nope=1", "unknown parameter 'Nope'"},
        {"preset save " + plugin + " " + q(dir + "/x.fxp") + " --program 16", "unknown program 16"},
        {"preset save " + plugin + " " + q(dir + "/") , "is a folder"},
        {"preset save " + plugin + " " + q(dir + "/no/such/dir/x.fxp"), "cannot create a file"},
        {"info --preset " + q(dir + "/missing.fxp"), "cannot read preset"},
        {"info --preset " + q(dir), "is not a file"},
        {"render " + plugin + " in.wav out.wav --preset", "--preset needs a preset file"},
    };
    for (const auto& c : cases) {
        const auto r = run(ph() + " " + c.args);
        // The arguments serve as the label, so a failure shows which command caused it.
        expectOneErrorLine(r, c.message, c.args);
    }
    // Several of the commands above name this file as their output; none of them may have created
    // it.
    EXPECT_FALSE(cli::exists(dir + "/x.fxp"));
}

// --- Earlier unique IDs ------------------------------------------------------------

// Qel's effect had the unique ID 'QelF' before its editor build took 'QelE':
// presets saved under 'QelF' still load into Qel, with a one-line note. Any
// other ID is refused as before, and 'QelF' belongs to Qel alone.
TEST(PresetEarlierId, QelLoadsPresetsOfItsEarlierIdWithANote) {
    const std::string dir = cli::tempDir("preset-earlier-id");
    const std::string in = testSound(dir);
    const std::string qel = q(presets::pluginFile("Qel"));
    // Used for both the program and the bank, so each file holds values that info and the byte
    // comparison can recognise.
    const std::string sets = " --set 1=0.25 --set 5=0";
    const std::string fxp = dir + "/qel.fxp", fxb = dir + "/qel.fxb";
    ASSERT_EQ(run(ph() + " preset save " + qel + " " + q(fxp) + sets).exitCode, 0);
    ASSERT_EQ(run(ph() + " preset save-bank " + qel + " " + q(fxb) + " --program 1" + sets).exitCode, 0);

    // The same files under another unique ID; a bank's program records carry it too.
    constexpr size_t kProgramRecord = 56 + 4 * 6;
    // Writes a copy with another ID and returns its path, so that a call can stand inside a
    // command. The length does not change, so the size field stays right.
    auto withId = [&](const std::string& from, const std::string& to, uint32_t id) {
        Bytes b = presets::readBytes(from);
        presets::setBe32(b, 16, id);
        // In a bank of parameter values the IDs in the records must change too, or the file would
        // contradict itself. The records start at byte 156 and are 80 bytes long for Qel's six
        // parameters.
        if (be32(b, 8) == code("FxBk"))
            for (size_t at = 156; at + kProgramRecord <= b.size(); at += kProgramRecord) presets::setBe32(b, at + 16, id);
        presets::writeBytes(to, b);
        return to;
    };
    // Holds the complete line with its line break, so comparing it with the whole of standard
    // error also excludes any second message.
    const std::string note = "plughost: note: preset made for earlier ID 'QelF' of this plug-in\n";
    for (const std::string& file : {fxp, fxb}) {
        SCOPED_TRACE(file);
        // Makes sure the file starts out with today's ID. Otherwise putting in the earlier one
        // would not show that it is accepted.
        ASSERT_EQ(be32(presets::readBytes(file), 16), code("QelE"));
        const std::string earlier = withId(file, dir + "/earlier.preset", code("QelF"));

        auto r = run(ph() + " info " + qel + " --preset " + q(earlier));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, note);
        EXPECT_NE(r.out.find("\"41.25\""), std::string::npos) << "the attack time of the preset: " << r.out;

        // Loaded, it is the same as the preset under today's ID: saving it
        // again gives today's file, and it renders the same.
        const std::string resaved = dir + "/resaved.preset";
        // The kind of save follows the kind of file, because a program file could not equal a bank
        // in the comparison below.
        r = run(ph() + " preset " + (file == fxb ? "save-bank " : "save ") + qel + " " + q(resaved) + " --preset " +
                q(earlier));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, note);
        // Equality covers the header, so the save must have written 'QelE' again and not passed
        // the earlier ID on.
        EXPECT_EQ(presets::readBytes(resaved), presets::readBytes(file));
        const std::string a = dir + "/a.wav", b = dir + "/b.wav";
        ASSERT_EQ(run(ph() + " render " + qel + " " + q(in) + " " + q(a) + " --preset " + q(file)).exitCode, 0);
        r = run(ph() + " render " + qel + " " + q(in) + " " + q(b) + " --preset " + q(earlier));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        // The note is looked for within standard error here, which leaves room for other lines
        // that render may print.
        EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
        EXPECT_EQ(cli::slurp(a), cli::slurp(b));

        // Today's ID gives no note.
        r = run(ph() + " info " + qel + " --preset " + q(file));
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.err, "");

        // Any other ID is still foreign.
        const std::string other = withId(file, dir + "/other.preset", code("QelG"));
        // 'QelG' differs from the accepted IDs in its last letter alone, so a match on the first
        // letters would be caught.
        expectOneErrorLine(run(ph() + " info " + qel + " --preset " + q(other)), "is for another plug-in (unique ID 'QelG'",
                           "another ID");
    }
    // The earlier ID is Qel's, not any plug-in's.
    const std::string trevalle = q(presets::pluginFile("Trevalle"));
    const std::string t = dir + "/t.fxp";
    ASSERT_EQ(run(ph() + " preset save " + trevalle + " " + q(t)).exitCode, 0);
    // A valid Trevalle file with nothing changed but its ID: the refusal can come only from 'QelF'
    // not counting as an earlier ID of this plug-in.
    expectOneErrorLine(run(ph() + " info " + trevalle + " --preset " + q(withId(t, dir + "/tq.fxp", code("QelF")))),
                       "is for another plug-in (unique ID 'QelF'", "Qel's earlier ID into Trevalle");
}

// --- The waveshaper ------------------------------------------------------------------

std::string vitrane() {
    // An empty string stands for a plug-in that has not been built, which the macro below turns
    // into a skipped test.
    const std::string path = testing_support::pluginPath("Vitrane");
    return presets::fileExists(path) ? path : std::string();
}

// Declares shaper for the rest of the test and returns from the function it stands in when the
// file is missing. It therefore belongs directly in a test's body, ahead of anything that uses the
// path, and not in a helper. SUITE_VST_DIR must be a string literal, as it is joined to the text
// around it.
#define REQUIRE_VITRANE()                                                                              \
    const std::string shaper = vitrane();                                                              \
    if (shaper.empty()) GTEST_SKIP() << "Vitrane.so is not built yet in " SUITE_VST_DIR "; skipped"

// A curve of five points travels in the .fxp and comes back byte for byte;
// it is really applied (the sound differs from the default curve).
TEST(PresetVitrane, CurveTravelsInTheChunk) {
    REQUIRE_VITRANE();
    const std::string dir = cli::tempDir("preset-vitrane");
    const std::string in = testSound(dir);
    const Facts f = facts(shaper);
    const float values[7] = {0.75f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    // The chunk has 13 bytes of magic, 4 for the count, 5 * 8 for the points and 7 * 4 for the
    // values, 85 in all.
    const Bytes chunk = presets::shaperChunk({{0.0f, 1.0f}, {0.2f, 0.9f}, {0.5f, 0.2f}, {0.8f, 0.6f}, {1.0f, 0.0f}}, 5, values);
    const std::string crafted = dir + "/curve.fxp", again = dir + "/again.fxp";
    // The ID and the parameter count come from the loaded plug-in, so the crafted header agrees
    // with it and the chunk is what gets tested.
    presets::writeBytes(crafted, presets::programChunkFile(static_cast<uint32_t>(f.id), static_cast<uint32_t>(f.params), "Init", chunk));
    auto r = run(ph() + " preset save " + q(shaper) + " " + q(again) + " --preset " + q(crafted));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const Bytes saved = presets::readBytes(again);
    ASSERT_GE(saved.size(), 60u);
    // The header may differ from the crafted one, so only the part from byte 60 on is compared.
    // Points that were rounded, sorted or dropped on the way would show here.
    EXPECT_EQ(Bytes(saved.begin() + 60, saved.end()), chunk);

    const std::string curved = dir + "/curved.wav", plain = dir + "/plain.wav";
    ASSERT_EQ(run(ph() + " render " + q(shaper) + " " + q(in) + " " + q(curved) + " --preset " + q(crafted)).exitCode, 0);
    // Sets PreGain to the same 0.75 that heads the crafted values, so the gain should not be what
    // makes the two sounds differ.
    ASSERT_EQ(run(ph() + " render " + q(shaper) + " " + q(in) + " " + q(plain) + " --set PreGain=0.75").exitCode, 0);
    EXPECT_NE(cli::slurp(curved), cli::slurp(plain));
}

// A chunk of 51 points in an otherwise well-formed file: the plug-in refuses
// it, and so does the host.
TEST(PresetVitrane, FiftyOnePointsAreRefused) {
    REQUIRE_VITRANE();
    const std::string dir = cli::tempDir("preset-vitrane51");
    const Facts f = facts(shaper);
    const float values[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.0f};
    std::vector<std::pair<float, float>> points;
    // The points run evenly along a falling line from (0, 1) to (1, 0). The curve itself is
    // ordinary, which leaves the number of points as the thing to refuse.
    for (int i = 0; i < 51; ++i) points.push_back({i / 50.0f, 1.0f - i / 50.0f});
    const Bytes chunk = presets::shaperChunk(points, 51, values);
    // Guards the helper's layout: 13 + 4 + 28 = 45 fixed bytes and 8 for each point, here 453. A
    // chunk of the wrong length could be refused for that reason instead.
    ASSERT_EQ(chunk.size(), 45u + 8u * 51u);
    const std::string bad = dir + "/n51.fxp";
    presets::writeBytes(bad, presets::programChunkFile(static_cast<uint32_t>(f.id), static_cast<uint32_t>(f.params), "Init", chunk));

    // Without a plug-in, info checks the file format alone. Its success shows that the refusals
    // below come from the plug-in's answer to the chunk.
    auto r = run(ph() + " info --preset " + q(bad));
    ASSERT_EQ(r.exitCode, 0) << "the file itself is well-formed: " << r.err;
    r = run(ph() + " info " + q(shaper) + " --preset " + q(bad));
    expectOneErrorLine(r, "holds a chunk the plug-in refused", "info");
    const std::string out = dir + "/out.fxp";
    r = run(ph() + " preset save " + q(shaper) + " " + q(out) + " --preset " + q(bad));
    expectOneErrorLine(r, "holds a chunk the plug-in refused", "save");
    // The output did not exist before, and a refused preset must not leave a new file behind.
    EXPECT_FALSE(cli::exists(out));
}

// Vitrane's effect had the unique ID 'Vitr' before its editor build took
// 'VitE': chunk presets saved under 'Vitr' still load into Vitrane, with a
// one-line note, and sound as under today's ID. Any other ID is refused, and
// 'Vitr' belongs to Vitrane alone.
TEST(PresetVitrane, LoadsPresetsOfItsEarlierIdWithANote) {
    REQUIRE_VITRANE();
    const std::string dir = cli::tempDir("preset-vitrane-earlier");
    const std::string in = testSound(dir);
    const Facts f = facts(shaper);
    // The effect keeps its ID as a signed number while code gives an unsigned one, hence the cast.
    // If the ID differed, the files crafted below would already be foreign.
    ASSERT_EQ(f.id, static_cast<int32_t>(code("VitE")));
    const float values[7] = {0.6f, 0.5f, 0.4f, 0.5f, 0.0f, 1.0f, 0.2f};
    const Bytes chunk = presets::shaperChunk({{0.0f, 1.0f}, {0.3f, 0.2f}, {0.7f, 0.6f}, {1.0f, 0.0f}}, 4, values);
    const std::string crafted = dir + "/crafted.fxp", today = dir + "/today.fxp";
    presets::writeBytes(crafted, presets::programChunkFile(code("VitE"), static_cast<uint32_t>(f.params), "Init", chunk));
    // Lets the host write the reference file. The crafted header has a fixed plug-in version of 1
    // and the name "Init", which a later save need not repeat, so comparing with the crafted file
    // could fail for no good reason.
    ASSERT_EQ(run(ph() + " preset save " + q(shaper) + " " + q(today) + " --preset " + q(crafted)).exitCode, 0);
    const std::string bank = dir + "/today.fxb";
    // Made from the program preset, so the bank carries the same curve and both rounds of the loop
    // test the same state.
    ASSERT_EQ(run(ph() + " preset save-bank " + q(shaper) + " " + q(bank) + " --preset " + q(today)).exitCode, 0);

    // Changing the ID at byte 16 is enough for these files: the rest is one chunk, with no program
    // records that carry an ID of their own. The chunk's bytes stay as they are.
    auto withId = [&](const std::string& from, const std::string& to, uint32_t id) {
        Bytes b = presets::readBytes(from);
        presets::setBe32(b, 16, id);
        presets::writeBytes(to, b);
        return to;
    };
    const std::string note = "plughost: note: preset made for earlier ID 'Vitr' of this plug-in\n";
    for (const std::string& file : {today, bank}) {
        SCOPED_TRACE(file);
        // Decides the save command and the file endings together, so that each file is compared
        // with one of its own kind.
        const bool isBank = file == bank;
        const std::string earlier = withId(file, dir + (isBank ? "/earlier.fxb" : "/earlier.fxp"), code("Vitr"));
        auto r = run(ph() + " info " + q(shaper) + " --preset " + q(earlier));
        EXPECT_EQ(r.exitCode, 0) << r.err;
        // The whole of standard error must be the note, so a warning next to it would fail as
        // well.
        EXPECT_EQ(r.err, note);

        // Loaded, it is the preset under today's ID: saved again it gives
        // today's file, and it renders the same.
        const std::string resaved = dir + (isBank ? "/resaved.fxb" : "/resaved.fxp");
        r = run(ph() + " preset " + (isBank ? "save-bank " : "save ") + q(shaper) + " " + q(resaved) + " --preset " +
                q(earlier));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, note);
        // The saved file must have today's ID in its header and an unchanged chunk, so one load
        // and save brings an old preset up to date.
        EXPECT_EQ(presets::readBytes(resaved), presets::readBytes(file));
        const std::string a = dir + "/a.wav", b = dir + "/b.wav";
        ASSERT_EQ(run(ph() + " render " + q(shaper) + " " + q(in) + " " + q(a) + " --preset " + q(file)).exitCode, 0);
        r = run(ph() + " render " + q(shaper) + " " + q(in) + " " + q(b) + " --preset " + q(earlier));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_NE(r.err.find(note), std::string::npos) << r.err;
        // The render from the old ID must equal the one from today's file in each byte, which
        // shows that the curve was loaded and not just the header accepted.
        EXPECT_EQ(cli::slurp(a), cli::slurp(b));

        r = run(ph() + " info " + q(shaper) + " --preset " + q(file));
        EXPECT_EQ(r.exitCode, 0);
        // The note belongs to the earlier ID: a preset with today's ID has to load without a word.
        EXPECT_EQ(r.err, "");
        const std::string other = withId(file, dir + "/other.preset", code("Vitx"));
        // 'Vitx' shares its first three letters with 'Vitr', so the earlier ID must be matched as
        // a whole.
        expectOneErrorLine(run(ph() + " info " + q(shaper) + " --preset " + q(other)),
                           "is for another plug-in (unique ID 'Vitx'", "another ID");
    }
    // The earlier ID is Vitrane's, not any plug-in's.
    const std::string trevalle = q(testing_support::pluginPath("Trevalle"));
    const std::string t = dir + "/t.fxp";
    ASSERT_EQ(run(ph() + " preset save " + trevalle + " " + q(t)).exitCode, 0);
    // The same check as for Qel: the file is Trevalle's own apart from the ID, so accepting it
    // would mean that one plug-in's earlier ID is honoured for another.
    expectOneErrorLine(run(ph() + " info " + trevalle + " --preset " + q(withId(t, dir + "/tv.fxp", code("Vitr")))),
                       "is for another plug-in (unique ID 'Vitr'", "Vitrane's earlier ID into Trevalle");
}

}  // namespace
