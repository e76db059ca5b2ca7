// plughost as a user runs it: info, render on real files, and its refusals.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <sys/stat.h>

#include "cli_support.h"

namespace {

using cli::run;

// SUITE_VST_DIR comes from the build. `name` is the bare plug-in name without its extension:
// "Trevalle" gives SUITE_VST_DIR/Trevalle.so.
std::string vst(const std::string& name) { return std::string(SUITE_VST_DIR) + "/" + name + ".so"; }
// Quotes one argument for the shell that cli::run's command lines go through, so spaces and the
// like survive. Nothing is escaped inside, so `s` must not contain a single quote.
std::string q(const std::string& s) { return "'" + s + "'"; }

// Each expected piece is looked up on its own, so their order in the output is not checked, but
// the padding inside the quotes is. The -10.4575 dB is 20*log10(0.3), the same 0.3 that trevalle()
// below multiplies by.
TEST(PlughostInfo, ShowsTrevalleExactly) {
    const auto r = run(cli::plughost() + " info " + q(vst("Trevalle")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const char* expected[] = {
        "Unique ID:      'Wqs1'",
        "Parameters (7):",
        "name \" L Gain\"      label \"   dB\"    display \"-10.4575\"",
        "name \" Left Ch\"     label \"  Pan\"    display \"64.00000\"",
        "name \" Right Ch\"    label \"  Pan\"    display \"-64.0000\"",
        "name \" L Phase\"     label \" \"        display \"REVERSE\"",
        "name \" Dry Gain\"    label \"   dB\"    display \"0.000000\"",
        "Programs (16):",
        "   15  \"Default\"",
        "Inputs:         2",
        "Outputs:        2",
        "Flags:          hasVu canReplacing",
    };
    // EXPECT rather than ASSERT, so one run reports every missing piece.
    for (const char* e : expected) EXPECT_NE(r.out.find(e), std::string::npos) << "missing: " << e << "\n" << r.out;
}

TEST(PlughostVersion, PrintsTheSuiteVersion) {
    const auto r = run(cli::plughost() + " --version");
    EXPECT_EQ(r.exitCode, 0);
    // Only the major version is pinned; a minor release passes without touching the test.
    EXPECT_NE(r.out.find("plughost 1."), std::string::npos) << r.out;
}

// The utilities' default programs, computed as the effects compute them.
struct Expected {
    const char* plugin;
    // Maps one input frame (left, right) to the output frame. A plain function of the current
    // frame, so it suits only effects that keep no state between frames.
    std::pair<float, float> (*frame)(float, float);
};

// With the defaults this reduces to left = L - 0.3 R and right = R - 0.3 L: the frame (0.5, -0.5)
// gives (0.65, -0.65). The results are compared for exact equality, so keep the arithmetic in
// float; a double in between could round differently.
std::pair<float, float> trevalle(float L, float R) {
    float mL = ((1.0f - 1.0f) * L + (1.0f - 0.0f) * R) * 0.3f;
    float mR = (1.0f * L + 0.0f * R) * 0.3f;
    return {-mL + L * 1.0f, -mR + R * 1.0f};
}
// Left inverted, right unchanged: (0.5, -0.5) gives (-0.5, -0.5).
std::pair<float, float> ostrand(float L, float R) { return {-1.0f * L, 1.0f * R}; }
std::pair<float, float> rectifier(float L, float R) {
    const float e = (1.0f - 0.5f) * -2.0f, g = 2.0f * 1.0f;
    auto f = [&](float x) { return (x < 0.0f ? e * x : x) * g; };
    return {f(L), f(R)};
}

// Renders each plug-in for both channel counts, sample rates and block sizes, 24 renders in all,
// and compares each sample with the functions above. Neither the sample rate nor the block size
// may change the result.
TEST(PlughostRender, MatchesTheAlgorithmOnRealFiles) {
    const Expected plugins[] = {{"Trevalle", trevalle}, {"Ostrand", ostrand}, {"Rectifier", rectifier}};
    const std::string dir = cli::tempDir("render");
    for (int channels : {1, 2}) {
        for (int rate : {44100, 96000}) {
            cli::Sound in;
            in.rate = rate;
            in.channels = channels;
            // A multiple of neither block size, so the last block is a short one: 3 * 512 leaves
            // 467 frames and 54 * 37 leaves 5.
            const int frames = 2003;
            // The second channel has twice the frequency and an offset of -0.1, so swapped or
            // duplicated channels show up as mismatches. Its lowest value is near -0.9, which the
            // rectifier turns into about 1.8, so the exact comparison needs a file format that
            // keeps values above 1.
            for (int i = 0; i < frames; ++i)
                for (int c = 0; c < channels; ++c)
                    in.samples.push_back(static_cast<float>(0.8 * std::sin(0.013 * i * (c + 1)) - 0.1 * c));
            const std::string inPath = dir + "/in.wav";
            ASSERT_TRUE(cli::writeSound(inPath, in));
            for (const auto& p : plugins) {
                for (int block : {512, 37}) {
                    // The same path for every render, so from the second one on plughost has to
                    // replace an existing output.
                    const std::string outPath = dir + "/out.wav";
                    const auto r = run(cli::plughost() + " render " + q(vst(p.plugin)) + " " + q(inPath) +
                                       " " + q(outPath) + " --block " + std::to_string(block));
                    ASSERT_EQ(r.exitCode, 0) << r.err;
                    cli::Sound out;
                    ASSERT_TRUE(cli::readSound(outPath, out));
                    // Two channels even for a mono input: the output follows the plug-in, while
                    // rate and format follow the input file.
                    EXPECT_EQ(out.channels, 2);
                    EXPECT_EQ(out.rate, rate);
                    EXPECT_EQ(out.format, in.format);
                    // Has to be an ASSERT: the loop below indexes the output by the input's frame
                    // count.
                    ASSERT_EQ(out.frames(), frames);
                    int mismatches = 0;
                    for (int i = 0; i < frames; ++i) {
                        const float L = in.samples[i * channels];
                        // A mono input is expected on both of the plug-in's inputs.
                        const float R = channels == 2 ? in.samples[i * channels + 1] : L;
                        const auto [l, r2] = p.frame(L, R);
                        // Adds 1 for a frame with either channel wrong. Counting gives one message
                        // per render instead of up to 2003.
                        mismatches += out.samples[2 * i] != l || out.samples[2 * i + 1] != r2;
                    }
                    EXPECT_EQ(mismatches, 0) << p.plugin << " ch " << channels << " rate " << rate
                                             << " block " << block;
                }
            }
        }
    }
}

// With these two settings the rectifier passes its input through unchanged, so the expected output
// is the input followed by a silent tail, with --accumulate on as well.
TEST(PlughostRender, SettingsProgramsTailAndAccumulate) {
    const std::string dir = cli::tempDir("settings");
    cli::Sound in;
    in.samples = {0.5f, -0.5f, -0.25f, 0.25f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    // Padded names match without their spaces and without regard to case.
    auto r = run(cli::plughost() + " render " + q(vst("Rectifier")) + " " + q(dir + "/in.wav") + " " +
                 q(dir + "/out.wav") + " --program 3 --set 'GAIN=0.5' --set ' rectifier =0' --tail 0.001 --accumulate");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    cli::Sound out;
    ASSERT_TRUE(cli::readSound(dir + "/out.wav", out));
    // 0.001 s * 44100 is 44.1, of which 44 whole frames are kept, after the 2 frames of input.
    ASSERT_EQ(out.frames(), 2 + 44);  // 1 ms of tail at 44.1 kHz
    EXPECT_EQ(out.samples[0], 0.5f);
    EXPECT_EQ(out.samples[1], -0.5f);
    EXPECT_EQ(out.samples[2], -0.25f);
    // Samples are interleaved, so index 4 is the left sample of frame 2, the first frame of the
    // tail.
    for (size_t i = 4; i < out.samples.size(); ++i) EXPECT_EQ(out.samples[i], 0.0f);

    // By index.
    r = run(cli::plughost() + " render " + q(vst("Ostrand")) + " " + q(dir + "/in.wav") + " " +
            q(dir + "/out2.wav") + " --set 0=0 --set 1=1");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    ASSERT_TRUE(cli::readSound(dir + "/out2.wav", out));
    // The reverse of ostrand() above: left now passes and right is inverted, so the first frame
    // (0.5, -0.5) becomes (0.5, 0.5).
    EXPECT_EQ(out.samples[0], 0.5f);
    EXPECT_EQ(out.samples[1], 0.5f);
}

// The same render gives the same bytes: no chunk with the time of writing.
TEST(PlughostRender, OutputCarriesNoTimestamp) {
    const std::string dir = cli::tempDir("stamp");
    cli::Sound in;
    in.samples = {0.5f, -0.5f, 0.25f, 0.0f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    const auto r = run(cli::plughost() + " render " + q(vst("Ostrand")) + " " + q(dir + "/in.wav") + " " +
                       q(dir + "/out.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string bytes = cli::slurp(dir + "/out.wav");
    // Without this an empty or unreadable output would pass the search below.
    ASSERT_FALSE(bytes.empty());
    // PEAK is the chunk libsndfile can add to float WAV files; it holds a time stamp, which would
    // make two equal renders differ.
    EXPECT_EQ(bytes.find("PEAK"), std::string::npos);
}

// Outputs get the mode of any new file under the caller's umask, not the
// private mode of plughost's temporary file.
TEST(PlughostRender, OutputsTakeTheUmasksMode) {
    const std::string dir = cli::tempDir("mode");
    cli::Sound in;
    in.samples = {0.5f, -0.5f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    struct Case {
        // Octal digits as the shell's umask command takes them; also part of the output's name.
        const char* umask;
        mode_t mode;
    };
    // A new file gets 0666 with the umask's bits cleared: 022 gives 0644, 077 gives 0600, 002
    // gives 0664. The 077 case alone could not tell the umask's mode from a private 0600, so the
    // other two are needed.
    for (const Case c : {Case{"022", 0644}, Case{"077", 0600}, Case{"002", 0664}}) {
        // A new name for each case, because overwriting a file could keep the mode it already has.
        const std::string out = dir + "/out" + c.umask + ".wav";
        // The umask is set in the command's own shell, so the test process keeps its own.
        const auto r = run("umask " + std::string(c.umask) + " && " + cli::plughost() + " render " +
                           q(vst("Ostrand")) + " " + q(dir + "/in.wav") + " " + q(out));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        struct stat st {};
        ASSERT_EQ(::stat(out.c_str(), &st), 0) << out;
        // The mask drops the file type bits that st_mode also carries.
        EXPECT_EQ(st.st_mode & 0777, c.mode) << "umask " << c.umask;
    }
}

TEST(PlughostRender, IntegerFormatsClipAndReportIt) {
    const std::string dir = cli::tempDir("clip");
    cli::Sound in;
    in.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
    // Three stereo frames. Rectified and doubled they are 1.8, 0.2, 1.8, 0.4, 0.6 and 0.6, so
    // exactly two samples go over full scale.
    in.samples = {0.9f, 0.1f, -0.9f, 0.2f, 0.3f, 0.3f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    const auto r = run(cli::plughost() + " render " + q(vst("Rectifier")) + " " + q(dir + "/in.wav") + " " +
                       q(dir + "/out.wav"));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("clipped 2 samples"), std::string::npos) << r.out;
    cli::Sound out;
    ASSERT_TRUE(cli::readSound(dir + "/out.wav", out));
    EXPECT_EQ(out.format, in.format);
    // The largest 16-bit sample reads back as 32767/32768, about 0.00003 below 1, hence the
    // tolerance. A wrapped 1.8 would read as about -0.2.
    EXPECT_NEAR(out.samples[0], 1.0f, 1e-4);   // clipped, not wrapped
    EXPECT_NEAR(out.samples[2], 1.0f, 1e-4);   // full-wave: -0.9 -> 1.8 -> 1
    EXPECT_NEAR(out.samples[4], 0.6f, 1e-3);
}

TEST(PlughostRender, RefusalsLeaveNoFileAndNeverOverwrite) {
    const std::string dir = cli::tempDir("refuse");
    cli::Sound in;
    in.samples = {0.5f, -0.5f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    {
        // The inner block closes both streams, so their text is on disk before plughost opens the
        // files.
        std::ofstream junk(dir + "/not-audio.wav");
        junk << "this is not a sound file";
        std::ofstream lib(dir + "/not-a-plugin.so");
        lib << "not a library";
    }
    const std::string existing = dir + "/existing.wav";
    {
        std::ofstream e(existing);
        e << "keep me";
    }
    const std::string ph = cli::plughost() + " render ";
    const std::string in_ = q(dir + "/in.wav");
    // The numeric cases sit on the edge of what Trevalle has: 7 parameters make index 7 the first
    // bad one, and 16 programs make 16 the first bad program.
    const struct {
        std::string args;
        // Text that must occur in the error line. The value "usage" also marks the case that is
        // run without an output path.
        const char* says;
    } cases[] = {
        {q(vst("Trevalle")) + " " + q(dir + "/missing.wav"), "cannot read input"},
        {q(vst("Trevalle")) + " " + q(dir + "/not-audio.wav"), "cannot read input"},
        {q(dir + "/not-a-plugin.so") + " " + in_, "cannot load"},
        {q("/usr/lib/x86_64-linux-gnu/libm.so.6") + " " + in_, "is not a VST 2 plug-in"},
        {q(dir + "/nothing-here.so") + " " + in_, "cannot load"},
        {q(vst("Trevalle")) + " " + in_ + "", "usage"},
        {q(vst("Trevalle")) + " " + in_ + " --set 'No Such=0.5'", "unknown parameter 'No Such'"},
        {q(vst("Trevalle")) + " " + in_ + " --set 7=0.5", "out of range"},
        {q(vst("Trevalle")) + " " + in_ + " --set 0=1.5", "outside 0..1"},
        {q(vst("Trevalle")) + " " + in_ + " --set 0=-0.1", "outside 0..1"},
        {q(vst("Trevalle")) + " " + in_ + " --set 0=abc", "not a number"},
        {q(vst("Trevalle")) + " " + in_ + " --set 0=nan", "not a number"},
        {q(vst("Trevalle")) + " " + in_ + " --program 16", "unknown program 16"},
        {q(vst("Trevalle")) + " " + in_ + " --program -1", "unknown program -1"},
        {q(vst("Trevalle")) + " " + in_ + " --block 0", "--block"},
        {q(vst("Trevalle")) + " " + in_ + " --tail -1", "--tail"},
        {q(vst("Trevalle")) + " " + in_ + " --bogus", "unknown option"},
    };
    for (const auto& c : cases) {
        // Two-argument cases name the existing file as their output.
        const bool usageCase = std::string(c.says) == "usage";
        // Every other case could destroy existing.wav if plughost opened its output before
        // checking its input and options.
        const std::string args = usageCase ? c.args : c.args + " " + q(existing);
        auto r = run(ph + args);
        EXPECT_NE(r.exitCode, 0) << args;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << args << "\nstderr: " << r.err;
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << "one line: " << r.err;
        // Checked after each case, so a failure names the arguments that touched the file.
        EXPECT_EQ(cli::slurp(existing), "keep me") << args;
    }
    // Nothing else was left in the folder: no temporary files.
    const auto ls = run("ls -A " + q(dir));
    // ls -A lists dot files too, so a hidden temporary file would show.
    EXPECT_EQ(ls.out, "existing.wav\nin.wav\nnot-a-plugin.so\nnot-audio.wav\n");

    // A render into a folder that does not exist fails cleanly too.
    auto r = run(ph + q(vst("Trevalle")) + " " + in_ + " " + q(dir + "/no/such/dir/out.wav"));
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot create"), std::string::npos) << r.err;
}

TEST(PlughostInfo, ErrorsAreOneLine) {
    // Three kinds of failure: a library that cannot be loaded, a command that does not exist, and
    // a command without its plug-in.
    auto r = run(cli::plughost() + " info /nonexistent/X.so");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("cannot load /nonexistent/X.so"), std::string::npos) << r.err;
    r = run(cli::plughost() + " nosuchcommand");
    EXPECT_NE(r.exitCode, 0);
    EXPECT_NE(r.err.find("unknown command"), std::string::npos);
    r = run(cli::plughost() + " info");
    EXPECT_NE(r.exitCode, 0);
}

// demo writes the signal it made as demo-input.wav and one file per plug-in, named after the
// plug-in, into the --out folder.
TEST(PlughostDemo, RendersEveryBuiltPlugin) {
    const std::string dir = cli::tempDir("demo");
    const auto r = run(cli::plughost() + " demo --out " + q(dir) + " " + q(vst("Trevalle")) + " " +
                       q(vst("Rectifier")));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Trevalle"), std::string::npos);
    EXPECT_NE(r.out.find("Rectifier"), std::string::npos);
    cli::Sound input, out;
    ASSERT_TRUE(cli::readSound(dir + "/demo-input.wav", input));
    ASSERT_TRUE(cli::readSound(dir + "/Rectifier.wav", out));
    // Equal sizes keep the index below in range and show that demo adds no tail.
    ASSERT_EQ(out.samples.size(), input.samples.size());
    // More than eight seconds at 44.1 kHz, that is over 352800 frames.
    EXPECT_GT(input.frames(), 44100 * 8);
    // Same result as rectifier() above: -0.4 must come out as 0.8. The odd step makes the checks
    // alternate between even and odd positions, so both channels of an interleaved stereo file are
    // covered.
    for (size_t i = 0; i < input.samples.size(); i += 997) EXPECT_EQ(out.samples[i], std::fabs(input.samples[i]) * 2.0f);
}

// --- Help and command-line mistakes -------------------------------------------------

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    // A final newline adds no extra entry, but blank lines inside the text stay as empty strings:
    // "a\n\nb\n" gives "a", "", "b". section() relies on those to find where a section ends.
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// The entries of one section of a help text ("Options:" and so on): each
// line of the section is two spaces, the entry, two or more spaces and a
// description, which may not be empty.
std::vector<std::string> section(const std::string& help, const std::string& title) {
    std::vector<std::string> entries;
    const std::vector<std::string> lines = linesOf(help);
    auto at = std::find(lines.begin(), lines.end(), title + ":");
    // A missing section reads as an empty one, which is what HelpCase's empty lists expect.
    if (at == lines.end()) return entries;
    // The section ends at the first line that is not indented by two spaces, normally the blank
    // line after it.
    for (++at; at != lines.end() && at->rfind("  ", 0) == 0; ++at) {
        // The search starts after the indentation, and single spaces do not end an entry: in "
        // --block N   Frames" the gap is at 11, so the entry is the 9 characters "--block N".
        const size_t gap = at->find("  ", 2);
        const size_t text = gap == std::string::npos ? std::string::npos : at->find_first_not_of(' ', gap);
        // Fails both when there is no gap and when only spaces follow it. The entry is still
        // added, so the caller's comparison stays meaningful.
        EXPECT_NE(text, std::string::npos) << "no description: '" << *at << "'";
        entries.push_back(at->substr(2, gap == std::string::npos ? std::string::npos : gap - 2));
    }
    return entries;
}

// The synopsis lines of the README's section on the command-line host.
std::vector<std::string> readmeSynopsis() {
    std::vector<std::string> synopsis;
    const std::vector<std::string> lines = linesOf(cli::slurp(std::string(SUITE_SOURCE_DIR) + "/README.md"));
    auto at = std::find(lines.begin(), lines.end(), "## The command-line host");
    // Takes the first bare fence after the heading; one with a language name would not match. If
    // the heading is missing, both searches stop at the end and the result is empty, which the
    // size check in the overview test catches.
    at = std::find(at, lines.end(), "```");
    if (at != lines.end())
        for (++at; at != lines.end() && *at != "```"; ++at) synopsis.push_back(*at);
    return synopsis;
}

struct HelpCase {
    // As typed after plughost; a sub-command is two words, such as "preset save".
    const char* command;
    // In the order the help prints them, since whole lists are compared. Leave "-h,--help" out of
    // the options; the test puts it in front.
    std::vector<std::string> positionals, options, commands;
};

// Must stay above kHelp, which copies it: objects in one source file are initialised in the order
// they are defined.
const std::string kSet = "--set NAME_OR_INDEX=VALUE";
// A new command needs a row here, or the overview test fails; a new option needs adding to its
// command's row.
const HelpCase kHelp[] = {
    {"info", {"PLUGIN"}, {"--preset FILE"}, {}},
    {"render", {"PLUGIN", "IN", "OUT"},
     {"--preset FILE", "--program N", kSet, "--block N", "--tail SECONDS", "--accumulate"}, {}},
    {"preset", {}, {}, {"save", "save-bank"}},
    {"preset save", {"PLUGIN", "OUT.fxp"}, {"--preset FILE", "--program N", kSet}, {}},
    {"preset save-bank", {"PLUGIN", "OUT.fxb"}, {"--preset FILE", "--program N", kSet}, {}},
    {"demo", {"PLUGIN ..."}, {"--out DIR"}, {}},
    {"bench", {"PLUGIN ..."}, {"--block N", "--rounds N", "--seconds S"}, {}},
    {"shot", {"PLUGIN", "OUT.png"}, {"--program N", kSet, "--scale S", "--click X,Y", "--drag X1,Y1:X2,Y2"}, {}},
    {"gui", {"PLUGIN"}, {"--program N", kSet, "--scale S", "--seconds S"}, {}},
};

// Every command's help names each of its arguments and options with a
// description, and its synopsis shows every option.
TEST(PlughostHelp, EveryCommandListsEachOfItsOptions) {
    for (const HelpCase& c : kHelp) {
        SCOPED_TRACE(c.command);
        const auto r = run(cli::plughost() + " " + c.command + " --help");
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        std::vector<std::string> options = {"-h,--help"};
        options.insert(options.end(), c.options.begin(), c.options.end());
        // Whole lists are compared, so an option that is added, dropped or moved fails as well as
        // a renamed one.
        EXPECT_EQ(section(r.out, "Options"), options) << r.out;
        EXPECT_EQ(section(r.out, "Positionals"), c.positionals) << r.out;
        EXPECT_EQ(section(r.out, "Commands"), c.commands) << r.out;

        std::string usage;
        // Further synopsis lines are indented by seven spaces, the width of "Usage: ", and are
        // gathered here with the first.
        for (const std::string& line : linesOf(r.out))
            if (line.rfind("Usage: plughost ", 0) == 0 || line.rfind("       plughost ", 0) == 0) usage += line + "\n";
        // The space after the command keeps "preset save" from matching the usage of "preset
        // save-bank".
        EXPECT_EQ(usage.rfind(std::string("Usage: plughost ") + c.command + " ", 0), 0u) << r.out;
        // The option must appear in brackets together with its value's name, such as "[--block
        // N]".
        for (const std::string& o : c.options) EXPECT_NE(usage.find("[" + o + "]"), std::string::npos) << o << "\n" << usage;

        EXPECT_EQ(run(cli::plughost() + " " + c.command + " -h").out, r.out) << "-h and --help differ";
    }
}

// The overview lists every command once, the README's synopsis line for
// line, and the same text for --help, -h and help; with no arguments at all
// it goes to standard error with a failing exit.
TEST(PlughostHelp, OverviewListsEveryCommandAndTheReadmeSynopsis) {
    const auto r = run(cli::plughost() + " --help");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(section(r.out, "Options"), (std::vector<std::string>{"-h,--help", "--version"}));
    const std::vector<std::string> listed = section(r.out, "Commands");
    std::set<std::string> tested;
    // Only the first word counts: the three preset rows all give "preset". For a single word find
    // returns npos, and substr then takes all of it.
    for (const HelpCase& c : kHelp) tested.insert(std::string(c.command).substr(0, std::string(c.command).find(' ')));
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()), tested) << "every command has a case above";
    // A command listed twice would make the set smaller than the list.
    EXPECT_EQ(std::set<std::string>(listed.begin(), listed.end()).size(), listed.size());

    const std::vector<std::string> synopsis = readmeSynopsis();
    // At least one README line per command. This also fails when the README section was not found
    // and the synopsis is empty.
    ASSERT_GE(synopsis.size(), listed.size());
    const std::vector<std::string> lines = linesOf(r.out);
    // One direction only: each README line must be in the help, which indents it by two spaces.
    for (const std::string& s : synopsis)
        EXPECT_NE(std::find(lines.begin(), lines.end(), "  " + s), lines.end()) << "README line not in --help: " << s;

    EXPECT_EQ(run(cli::plughost() + " -h").out, r.out);
    EXPECT_EQ(run(cli::plughost() + " help").out, r.out);
    const auto bare = run(cli::plughost());
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_EQ(bare.out, "");
    EXPECT_EQ(bare.err, r.out);
}

// Mistakes on the command line: the one line each gets, exit status 1,
// nothing on standard output and nothing written.
TEST(PlughostCommandLine, MistakesAreOneLineAndWriteNothing) {
    const std::string dir = cli::tempDir("mistakes");
    cli::Sound in;
    in.samples = {0.5f, -0.5f};
    ASSERT_TRUE(cli::writeSound(dir + "/in.wav", in));
    const std::string p = q(vst("Trevalle"));
    // The file names are relative because each case runs inside `dir`, so a wrongly written
    // out.wav would turn up in the listing below.
    const std::string render = "render " + p + " in.wav out.wav";
    // Options are checked from left to right and the first bad one is reported: "--tail -1 --block
    // 0" names --tail, the swapped order names --block. A repeated option is checked each time, so
    // "--scale 2 --scale 9" is refused for the 9.
    const struct {
        std::string args;
        std::string says;  // the whole line, or its start when `exact` is false
        // False only for --accumulate=maybe, where just the command's prefix is fixed and the rest
        // of the wording is left open.
        bool exact;
    } cases[] = {
        {render + " --block", "render: --block needs a frame count from 1 to 65536", true},
        {render + " --set", "render: --set needs NAME_OR_INDEX=VALUE", true},
        {render + " --set 0", "render: --set needs NAME_OR_INDEX=VALUE, not '0'", true},
        {render + " --program x", "render: --program needs a program number, not 'x'", true},
        {render + " --tail -1 --block 0", "render: --tail needs a number of seconds from 0 to 3600", true},
        {render + " --block 0 --tail -1", "render: --block needs a frame count from 1 to 65536", true},
        {render + " extra",
         "render: usage: plughost render PLUGIN IN OUT [--preset FILE] [--program N] [--set NAME=VALUE]... "
         "[--block N] [--tail SECONDS] [--accumulate]",
         true},
        {render + " --bogus=1", "render: unknown option '--bogus=1'", true},
        {render + " -- extra", "render: unknown option '--'", true},
        {render + " --accumulate=maybe", "render: ", false},
        {"--bogus " + render, "unknown command '--bogus' (plughost --help lists them)", true},
        {"info " + p + " --preset", "info: --preset needs a preset file", true},
        {"info " + p + " " + p, "info: more than one plug-in given", true},
        {"preset save " + p + " out.fxp --preset", "preset save: --preset needs a preset file", true},
        {"preset save-bank " + p + " out.fxb --program", "preset save-bank: --program needs a program number", true},
        {"preset --bogus save " + p + " out.fxp", "preset: unknown sub-command '--bogus' (save or save-bank)", true},
        {"shot " + p + " out.png --click 3,4 --drag 1,2", "shot: --drag needs X1,Y1:X2,Y2", true},
        {"shot " + p + " out.png --click", "shot: --click needs X,Y", true},
        // --scale: a number from 1 to 4, checked before anything is loaded.
        {"shot " + p + " out.png --scale", "shot: --scale needs a number from 1 to 4", true},
        {"shot " + p + " out.png --scale 0.5", "shot: --scale needs a number from 1 to 4, not '0.5'", true},
        {"shot " + p + " out.png --scale 0", "shot: --scale needs a number from 1 to 4, not '0'", true},
        {"shot " + p + " out.png --scale -2", "shot: --scale needs a number from 1 to 4, not '-2'", true},
        {"shot " + p + " out.png --scale 4.01", "shot: --scale needs a number from 1 to 4, not '4.01'", true},
        {"shot " + p + " out.png --scale nan", "shot: --scale needs a number from 1 to 4, not 'nan'", true},
        {"shot " + p + " out.png --scale inf", "shot: --scale needs a number from 1 to 4, not 'inf'", true},
        {"shot " + p + " out.png --scale 2x", "shot: --scale needs a number from 1 to 4, not '2x'", true},
        {"shot " + p + " out.png --scale 2 --scale 9", "shot: --scale needs a number from 1 to 4, not '9'", true},
        {"gui " + p + " --scale 1e9", "gui: --scale needs a number from 1 to 4, not '1e9'", true},
        {"gui " + p + " --scale", "gui: --scale needs a number from 1 to 4", true},
        {"bench " + p + " --rounds", "bench: --rounds needs a number from 1 to 1000", true},
        {"bench " + p + " --seconds 61", "bench: --seconds needs a time per round from 0 to 60", true},
        {"gui " + p + " --seconds 0", "gui: --seconds needs a positive number", true},
        {"demo " + p + " --out", "demo: --out needs a folder", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        const auto r = run("cd " + q(dir) + " && " + cli::plughost() + " " + c.args);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.out, "");
        if (c.exact)
            EXPECT_EQ(r.err, "plughost: " + c.says + "\n");
        else
            EXPECT_EQ(r.err.rfind("plughost: " + c.says, 0), 0u) << r.err;
        // Adds something only for the inexact case; an exact match already proves there is a
        // single line.
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(run("ls -A " + q(dir)).out, "in.wav\n") << "something was written";
    }
}

// A third-party plug-in, as a black box: plughost reads it like ours.
TEST(PlughostInfo, ReadsAThirdPartyPlugin) {
#ifdef SUITE_SANITIZING
    // GTEST_SKIP returns from the test, so in a sanitizer build nothing below it runs.
    GTEST_SKIP() << "third-party plug-ins are not built for the sanitizers; the plain build runs this";
#endif
    const std::string lsp = "/usr/lib/vst/lsp-plugins/comp-delay-stereo.so";
    if (!cli::exists(lsp)) GTEST_SKIP() << "Debian's lsp-plugins-vst is not installed";
    const auto r = run(cli::plughost() + " info " + q(lsp));
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("Parameters ("), std::string::npos);
    // The quote is left open on purpose, so only the start of the vendor name has to match.
    EXPECT_NE(r.out.find("Vendor:         \"LSP"), std::string::npos) << r.out;
}

}  // namespace
