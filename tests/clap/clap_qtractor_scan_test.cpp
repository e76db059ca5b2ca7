// The nine CLAP files through Qtractor's own plug-in scanner (a separate
// program reading "CLAP:/path" lines), as Qtractor finds plug-ins: one line
// per file with the product name, two audio channels each way, no note
// ports, every visible parameter (those Qtractor shows: automatable, not
// read-only), GUI exactly for the four with an editor, and the state
// extension. Skips where Qtractor is not installed.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

struct Expected {
    const char* name;
    const char* label;
    int params;  // the VST 2 parameters less the hidden ones
    bool gui;
};

const Expected kPlugins[] = {
    {"Qel", "Qel", 6, true},           {"VarnPhaser", "VarnPhaser", 15, true}, {"Vitrane", "Vitrane", 7, true},
    {"Lumbra", "Lumbra", 12, true},    {"ovk-Skelvo", "ovk Skelvo!", 7, false}, {"Kindra", "Kindra", 4, false},
    {"Trevalle", "Trevalle", 7, false}, {"Ostrand", "Ostrand", 2, false},      {"Rectifier", "Rectifier", 2, false},
};

const char* scanner() {
    for (const char* p : {"/usr/lib/x86_64-linux-gnu/qtractor/qtractor_plugin_scan", "/usr/lib/qtractor/qtractor_plugin_scan"})
        if (access(p, X_OK) == 0) return p;
    return nullptr;
}

std::vector<std::string> split(const std::string& s, char sep) {
    std::vector<std::string> out;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) out.push_back(part);
    return out;
}

TEST(ClapQtractorScan, EveryFileScansAsQtractorShowsIt) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "an outside program cannot load libraries built with the sanitizers";
#endif
    const char* scan = scanner();
    if (!scan) GTEST_SKIP() << "Qtractor's plug-in scanner is not installed";
    const std::string list = ::testing::TempDir() + "clap_qtractor_scan.txt";
    {
        FILE* f = std::fopen(list.c_str(), "w");
        ASSERT_TRUE(f);
        for (const Expected& e : kPlugins) std::fprintf(f, "CLAP:%s/%s.clap\n", SUITE_CLAP_DIR, e.name);
        std::fclose(f);
    }
    std::map<std::string, std::vector<std::string>> lines;  // by file
    std::string all;
    FILE* out = popen((std::string(scan) + " < '" + list + "' 2>&1").c_str(), "r");
    ASSERT_TRUE(out);
    char buffer[4096];
    while (std::fgets(buffer, sizeof buffer, out)) {
        std::string line(buffer);
        all += line;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        const std::vector<std::string> fields = split(line, '|');
        if (fields.size() >= 9 && fields[0] == "CLAP") lines[fields[6]] = fields;
    }
    pclose(out);
    std::remove(list.c_str());
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        const std::string file = std::string(SUITE_CLAP_DIR) + "/" + e.name + ".clap";
        auto it = lines.find(file);
        ASSERT_NE(it, lines.end()) << all;
        const std::vector<std::string>& f = it->second;
        EXPECT_EQ(f[1], e.label);
        EXPECT_EQ(f[2], "2:2");
        EXPECT_EQ(f[3], "0:0");
        EXPECT_EQ(f[4], std::to_string(e.params) + ":0");
        EXPECT_EQ(f[5], e.gui ? "GUI,EXT,RT" : "EXT,RT");
        EXPECT_EQ(f[7], "0");
    }
}

}  // namespace
