// Golden renders: every plug-in renders the built-in demo material exactly
// as it did when the hashes beside this file were recorded. Any change to a
// result, however small, shows here; rearranging code for speed must not.
//
// After a deliberate change of sound, record anew with
//   SUITE_GOLDEN_UPDATE=1 build/tests/golden/golden_test
#include <gtest/gtest.h>
#include <sndfile.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "../host/cli_support.h"
#include "demosignal.h"

namespace {

const std::string kCases = std::string(SUITE_SOURCE_DIR) + "/tests/golden/cases.txt";
const std::string kHashes = std::string(SUITE_SOURCE_DIR) + "/tests/golden/hashes.txt";

struct Case {
    std::string plugin;
    std::vector<std::string> settings;
    std::string key() const {
        std::string k = plugin;
        for (const auto& s : settings) k += " " + s;
        return k;
    }
};

std::vector<Case> readCases() {
    std::vector<Case> cases;
    std::ifstream f(kCases);
    std::string line;
    while (std::getline(f, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        Case c;
        words >> c.plugin;
        std::string s;
        while (words >> s) c.settings.push_back(s);
        cases.push_back(c);
    }
    return cases;
}

std::map<std::string, std::string> readHashes() {
    std::map<std::string, std::string> h;
    std::ifstream f(kHashes);
    std::string line;
    while (std::getline(f, line)) {
        const size_t tab = line.find('\t');
        if (tab != std::string::npos) h[line.substr(tab + 1)] = line.substr(0, tab);
    }
    return h;
}

// FNV-1a over the rendered float samples.
std::string hashOf(const std::vector<float>& samples) {
    uint64_t h = 1469598103934665603ull;
    const auto* bytes = reinterpret_cast<const unsigned char*>(samples.data());
    for (size_t i = 0; i < samples.size() * sizeof(float); ++i) {
        h ^= bytes[i];
        h *= 1099511628211ull;
    }
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(h));
    return buf;
}

TEST(Golden, RendersMatchTheRecordedHashes) {
    const auto cases = readCases();
    ASSERT_FALSE(cases.empty());
    const std::string dir = cli::tempDir("golden");
    const host::StereoSignal demo = host::makeDemoSignal(44100.0f);
    cli::Sound in;
    for (size_t i = 0; i < demo.left.size(); ++i) {
        in.samples.push_back(demo.left[i]);
        in.samples.push_back(demo.right[i]);
    }
    ASSERT_TRUE(cli::writeSound(dir + "/demo.wav", in));

    const bool update = std::getenv("SUITE_GOLDEN_UPDATE") != nullptr;
    const auto recorded = readHashes();
    std::ostringstream fresh;
    for (const Case& c : cases) {
        // Each render in a process of its own, as a user runs it: nothing
        // one plug-in leaves in the process reaches the next.
        std::string cmd = cli::plughost() + " render '" + SUITE_VST_DIR + "/" + c.plugin + ".so' '" + dir +
                          "/demo.wav' '" + dir + "/out.wav' --tail 0.5";
        for (const auto& s : c.settings) cmd += " --set " + s;
        const auto r = cli::run(cmd);
        ASSERT_EQ(r.exitCode, 0) << c.key() << ": " << r.err;
        cli::Sound out;
        ASSERT_TRUE(cli::readSound(dir + "/out.wav", out));
        const std::string h = hashOf(out.samples);
        fresh << h << "\t" << c.key() << "\n";
        if (update) continue;
        auto it = recorded.find(c.key());
        if (it == recorded.end()) {
            ADD_FAILURE() << "no recorded hash for '" << c.key() << "' (record with SUITE_GOLDEN_UPDATE=1)";
            continue;
        }
        EXPECT_EQ(h, it->second) << "the render of '" << c.key() << "' changed";
    }
    if (update) {
        std::ofstream(kHashes) << fresh.str();
        std::printf("recorded %zu hashes in %s\n", cases.size(), kHashes.c_str());
    }
}

}  // namespace
