// A real host's plug-in scanner accepts every built file.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli_support.h"
#include "plugin_fixture.h"
#include "vsthost.h"

namespace {

const std::string kScanner = "/usr/lib/ardour7/ardour-vst-scanner";

// The scanner writes its cache under $XDG_CACHE_HOME; give each run its own.
std::string scan(const std::string& file, const std::string& cacheDir, std::string& messages) {
    // The paths sit in single quotes, so spaces in them survive the shell. `timeout 60` ends a
    // scan that hangs, which then shows as a missing cache entry instead of a stalled test run.
    const auto r = cli::run("XDG_CACHE_HOME='" + cacheDir + "' LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 60 " +
                            kScanner + " -f '" + file + "'");
    // Both streams are joined, so a search for "ERROR" works whichever one the scanner writes to.
    messages = r.out + r.err;
    // The glob stays outside the quotes so that the shell expands it. With no cache file the
    // result is an empty string, in which the callers' searches find nothing.
    return cli::run("cat '" + cacheDir + "'/ardour7/vst/*.v2i 2>/dev/null").out;
}

int32_t idOf(const std::string& file) {
    std::string error;
    auto p = host::Plugin::load(file, error);
    // A file that does not load gives 0, and the caller then looks for id="0".
    return p ? p->effect()->uniqueID : 0;
}

TEST(ArdourScanner, AcceptsEveryBuiltPlugin) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "the host's scanner cannot load sanitizer-built libraries; the plain build runs this";
#endif
    if (!cli::exists(kScanner)) GTEST_SKIP() << "Debian's ardour package (its VST scanner) is not installed";
    const auto plugins = testing_support::builtPlugins();
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(plugins.empty());
    for (const std::string& file : plugins) {
        const std::string name = file.substr(file.rfind('/') + 1);
        const std::string cache = cli::tempDir("scan");
        std::string messages;
        const std::string entry = scan(file, cache, messages);
        EXPECT_EQ(messages.find("ERROR"), std::string::npos) << name << messages;
        EXPECT_NE(entry.find("id=\"" + std::to_string(idOf(file)) + "\""), std::string::npos) << name << entry;
        EXPECT_NE(entry.find("n_inputs=\"2\" n_outputs=\"2\""), std::string::npos) << name << entry;
    }
}

TEST(ArdourScanner, RefusesALibraryWithoutEntryPoint) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "the host's scanner cannot run beside sanitizer-built libraries; the plain build runs this";
#endif
    if (!cli::exists(kScanner)) GTEST_SKIP() << "Debian's ardour package (its VST scanner) is not installed";
    const std::string cache = cli::tempDir("scan-none");
    std::string messages;
    const std::string entry = scan(SUITE_NO_ENTRY_LIBRARY, cache, messages);
    // A scan that never ran would also leave the entry empty, so this message is what shows that
    // the scanner looked at the library and refused it.
    EXPECT_NE(messages.find("ERROR"), std::string::npos) << messages;
    EXPECT_EQ(entry.find("VST2Info"), std::string::npos) << entry;
}

}  // namespace
