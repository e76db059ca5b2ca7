// The CLAP plug-ins in Qtractor 0.9.31's own plug-in scanner (Debian's
// qtractor package): a separate program that reads `CLAP:<path>` lines on
// its standard input and, for each descriptor of each file, creates the
// plug-in with a host record that answers null to every extension, reads
// its ports, parameters, editor and state extensions, destroys it and
// prints one line:
//
//   CLAP|name|audio ins:outs|note ins:outs|params:read-only|flags|file|index|0xhash
//
// audio counts being the channels of the ports flagged main, the parameter
// count those not read-only, the flags GUI (x11 embedding), EXT (state) and
// RT, the hash the descriptor's address (different every run). A file it
// cannot use prints nothing, or "plugin file error", and the exit status is
// 0 either way, so the test reads every line. Skipped where qtractor is not
// installed, and in the sanitizer builds (the scanner loads the plain
// build only).
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "claphost.h"
#include "cli_support.h"

namespace {

const std::string kScanner = "/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan";

// What Qtractor lists for each plug-in: its name, its parameter count (every
// VST 2 parameter but Vitrane's curve trigger, which travels in the state)
// and whether it has an editor. All are 2:2 audio, no note ports, no
// read-only parameter, with a state.
struct Expected {
    const char* file;  // the file's base name
    const char* name;
    int params;
    bool editor;
};

const Expected kExpected[] = {
    {"Qel", "Qel", 6, true},
    {"VarnPhaser", "VarnPhaser", 15, true},
    {"Vitrane", "Vitrane", 7, true},
    {"Lumbra", "Lumbra", 12, true},
    {"ovk-Skelvo", "ovk Skelvo!", 7, false},
    {"Kindra", "Kindra", 4, false},
    {"Trevalle", "Trevalle", 7, false},
    {"Ostrand", "Ostrand", 2, false},
    {"Rectifier", "Rectifier", 2, false},
};

std::vector<std::string> builtNames() {
    std::vector<std::string> names;
    std::stringstream list(SUITE_CLAP_BUNDLES);
    for (std::string n; std::getline(list, n, ',');)
        if (!n.empty()) names.push_back(n);
    return names;
}

std::string clapPath(const std::string& name) { return std::string(SUITE_CLAP_DIR) + "/" + name + ".clap"; }

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out(1);
    for (char c : s) {
        if (c == sep)
            out.emplace_back();
        else
            out.back() += c;
    }
    return out;
}

#ifdef SUITE_SANITIZING
constexpr bool kSanitizing = true;
#else
constexpr bool kSanitizing = false;
#endif

#define SKIP_WITHOUT_QTRACTOR()                                                                  \
    do {                                                                                         \
        if (kSanitizing) GTEST_SKIP() << "Qtractor's scanner loads the plain build only";        \
        if (!cli::exists(kScanner)) GTEST_SKIP() << "Debian's qtractor package is not installed"; \
    } while (0)

// Runs the scanner on `lines` (each a line of its input); its result.
cli::Result scan(const std::vector<std::string>& lines) {
    std::string input;
    for (const std::string& l : lines) input += "'" + l + "\\n' ";
    return cli::run("printf '%b' " + input + "| " + kScanner);
}

// The scanner's CLAP lines, split at '|'.
std::vector<std::vector<std::string>> clapLines(const std::string& out) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.compare(0, 5, "CLAP|") == 0) rows.push_back(split(line, '|'));
    return rows;
}

TEST(ClapQtractorScan, TheTableNamesEveryBuiltPlugIn) {
    std::set<std::string> table;
    for (const Expected& e : kExpected) table.insert(e.file);
    const std::vector<std::string> built = builtNames();
    EXPECT_EQ(built.size(), std::size(kExpected));
    for (const std::string& n : built) EXPECT_TRUE(table.count(n)) << n << " is not in the table";
}

// Every built file in one run, as Qtractor scans a folder: one line each,
// in input order, with the name, 2:2 audio channels on the main ports, no
// note ports, the parameters (none read-only), GUI for the four editors,
// EXT and RT, the file and descriptor index 0; nothing on standard error.
TEST(ClapQtractorScan, ListsEveryPlugInWithItsPortsParametersEditorAndState) {
    SKIP_WITHOUT_QTRACTOR();
    std::vector<std::string> input;
    for (const Expected& e : kExpected) input.push_back("CLAP:" + clapPath(e.file));
    const cli::Result r = scan(input);
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err.find("plugin file error"), std::string::npos) << r.err;
    const auto rows = clapLines(r.out);
    ASSERT_EQ(rows.size(), std::size(kExpected)) << r.out << r.err;
    for (size_t k = 0; k < rows.size(); ++k) {
        const Expected& e = kExpected[k];
        SCOPED_TRACE(e.file);
        // Qtractor keys its cache by the file field: one line per file.
        const auto at = std::find_if(rows.begin(), rows.end(), [&](const std::vector<std::string>& f) {
            return f.size() > 6 && f[6] == clapPath(e.file);
        });
        ASSERT_NE(at, rows.end()) << "no line for " << clapPath(e.file) << "\n" << r.out;
        EXPECT_EQ(at - rows.begin(), static_cast<long>(k)) << "not in input order";
        const std::vector<std::string>& f = *at;
        ASSERT_EQ(f.size(), 9u);
        EXPECT_EQ(f[1], e.name);
        EXPECT_EQ(f[2], "2:2") << "audio ins:outs";
        EXPECT_EQ(f[3], "0:0") << "note ins:outs";
        EXPECT_EQ(f[4], std::to_string(e.params) + ":0") << "parameters:read-only";
        const std::vector<std::string> flags = split(f[5], ',');
        const std::set<std::string> got(flags.begin(), flags.end());
        std::set<std::string> want = {"EXT", "RT"};
        if (e.editor) want.insert("GUI");
        EXPECT_EQ(got, want) << f[5];
        EXPECT_EQ(f[6], clapPath(e.file));
        EXPECT_EQ(f[7], "0");
        EXPECT_EQ(f[8].compare(0, 2, "0x"), 0);
    }
}

// What the scanner counts is what Qtractor's session shows: it shows only
// parameters flagged automatable and not read-only, so every parameter the
// scanner counts must be automatable, or it would be counted but never
// shown. Read with the suite's own host from the same files.
TEST(ClapQtractorScan, EveryCountedParameterIsOneQtractorShows) {
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.file);
        std::string error;
        auto p = claphost::Plugin::load(clapPath(e.file), error, claphost::Plugin::Options::qtractor());
        ASSERT_TRUE(p) << error;
        int shown = 0, counted = 0;
        for (const claphost::Parameter& info : p->parameters()) {
            if (info.flags & clap::CLAP_PARAM_IS_READONLY) continue;
            ++counted;
            EXPECT_TRUE(info.flags & clap::CLAP_PARAM_IS_AUTOMATABLE) << "parameter " << info.id << " " << info.name;
            EXPECT_FALSE(info.flags & clap::CLAP_PARAM_IS_HIDDEN) << "parameter " << info.id << " " << info.name;
            if (info.flags & clap::CLAP_PARAM_IS_AUTOMATABLE) ++shown;
        }
        EXPECT_EQ(counted, e.params);
        EXPECT_EQ(shown, e.params);
    }
}

// Each file on its own, twice in one run (Qtractor rescans): the same line
// every time but for the hash, so nothing of one scan is left to change
// the next.
TEST(ClapQtractorScan, EachFileScansTheSameTwice) {
    SKIP_WITHOUT_QTRACTOR();
    for (const Expected& e : kExpected) {
        SCOPED_TRACE(e.file);
        const std::string line = "CLAP:" + clapPath(e.file);
        const cli::Result r = scan({line, line});
        EXPECT_EQ(r.exitCode, 0);
        const auto rows = clapLines(r.out);
        ASSERT_EQ(rows.size(), 2u) << r.out << r.err;
        ASSERT_EQ(rows[0].size(), 9u);
        ASSERT_EQ(rows[1].size(), 9u);
        for (size_t k = 0; k < 8; ++k) EXPECT_EQ(rows[0][k], rows[1][k]) << "field " << k;
        EXPECT_EQ(rows[0][1], e.name);
    }
}

}  // namespace
