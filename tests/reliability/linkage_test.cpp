// What every plug-in library asks of the system it is loaded into, read from
// the file as a host's loader reads it: the shared libraries it needs
// (readelf -d) and the symbols it exports (nm -D). A host built against
// another C++ runtime must be able to load it, and many libraries must share
// one process without their symbols meeting.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "reliability.h"

namespace {

// The one statement of what a plug-in library may need: the C library, the
// maths library and the loader, for every plug-in (the C++ runtime is linked
// in); X11 and Cairo as well for the plug-ins that carry an editor. Nothing
// else, and the editor libraries are allowed, not required.
const std::set<std::string> kEveryPlugin = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2"};
const std::set<std::string> kEditorToo = {"libX11.so.6", "libcairo.so.2"};
const std::set<std::string> kWithEditor = {"Qel.so", "VarnPhaser.so", "Vitrane.so", "Lumbra.so"};

// The entry points hosts look up, and nothing more.
const std::vector<std::string> kExports = {"VSTPluginMain", "main", "main_plugin"};

std::set<std::string> allowedFor(const std::string& path) {
    std::set<std::string> allowed = kEveryPlugin;
    if (kWithEditor.count(rel::fileName(path))) allowed.insert(kEditorToo.begin(), kEditorToo.end());
    return allowed;
}

struct Output {
    std::vector<std::string> lines;
    int status = -1;
};

Output runTool(const std::string& command) {
    Output out;
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    if (!f) return out;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) out.lines.push_back(line);
    out.status = pclose(f);
    return out;
}

// The sonames of the (NEEDED) entries of the dynamic section.
std::vector<std::string> neededLibraries(const std::string& path, int& status) {
    const Output o = runTool("readelf -d '" + path + "'");
    status = o.status;
    std::vector<std::string> needed;
    for (const std::string& l : o.lines) {
        if (l.find("(NEEDED)") == std::string::npos) continue;
        const size_t open = l.find('['), close = l.find(']');
        needed.push_back(open != std::string::npos && close > open ? l.substr(open + 1, close - open - 1) : l);
    }
    return needed;
}

// The defined dynamic symbols, sorted.
std::vector<std::string> exportedSymbols(const std::string& path, int& status) {
    const Output o = runTool("nm -D --defined-only '" + path + "'");
    status = o.status;
    std::vector<std::string> symbols;
    for (const std::string& l : o.lines) {
        char type[8], name[512];
        unsigned long long address = 0;
        if (std::sscanf(l.c_str(), "%llx %7s %511s", &address, type, name) == 3) symbols.push_back(name);
    }
    std::sort(symbols.begin(), symbols.end());
    return symbols;
}

// Every name in the editor list is a library the build makes, so that no
// plug-in is allowed the editor libraries by a name that matches nothing.
TEST(Linkage, EditorListNamesBuiltPlugins) {
    const auto plugins = rel::pluginsOrFail();
    for (const std::string& name : kWithEditor)
        EXPECT_TRUE(std::any_of(plugins.begin(), plugins.end(),
                                [&](const std::string& p) { return rel::fileName(p) == name; }))
            << name << " is not in " << SUITE_VST_DIR;
}

TEST(Linkage, EveryPluginNeedsOnlyTheAllowedLibraries) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "sanitizer builds link the sanitizer runtime; the plain build checks the dependencies";
#endif
    for (const std::string& path : rel::pluginsOrFail()) {
        SCOPED_TRACE(path);
        int status = -1;
        const std::vector<std::string> needed = neededLibraries(path, status);
        EXPECT_EQ(status, 0) << "readelf failed";
        EXPECT_FALSE(needed.empty()) << "no dynamic section read";
        const std::set<std::string> allowed = allowedFor(path);
        for (const std::string& lib : needed) EXPECT_TRUE(allowed.count(lib)) << rel::fileName(path) << " needs " << lib;
    }
}

TEST(Linkage, EveryPluginExportsOnlyItsEntryPoints) {
    for (const std::string& path : rel::pluginsOrFail()) {
        SCOPED_TRACE(path);
        int status = -1;
        EXPECT_EQ(exportedSymbols(path, status), kExports) << rel::fileName(path);
        EXPECT_EQ(status, 0) << "nm failed";
    }
}

}  // namespace
