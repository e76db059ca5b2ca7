// Every editor library of every format carries each of its plug-in's
// pictures, at both resolutions, exactly once: the twice-resolution set adds
// its own bytes to a file and nothing more. The libraries without an editor
// (the LV2 DSP library) carry none.
#include <gtest/gtest.h>

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

namespace {

// A file that cannot be opened gives an empty vector rather than an error, so the test checks
// sizes before it relies on the bytes.
std::vector<char> readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The picture files committed for one plug-in, 1x and 2x.
std::vector<std::string> pictures(const std::string& folder) {
    // A folder that cannot be opened leaves the list empty, which the test then rejects because it
    // finds no 2x picture. Entries starting with a dot are dropped, which also removes "." and
    // "..".
    std::vector<std::string> files;
    const std::string dir = std::string(SUITE_SOURCE_DIR) + "/resources/" + folder;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') files.push_back(dir + "/" + e->d_name);
        closedir(d);
    }
    // readdir promises no order; sorting keeps the order of failure messages the same on every
    // machine.
    std::sort(files.begin(), files.end());
    return files;
}

// Counts matches, overlapping ones included, because the search resumes one byte after each hit:
// "aa" in "aaa" counts 2. An empty needle would match at every position and give the haystack's
// size.
size_t occurrences(const std::vector<char>& haystack, const std::vector<char>& needle) {
    size_t n = 0;
    for (auto it = haystack.begin();; ++it) {
        it = std::search(it, haystack.end(), needle.begin(), needle.end());
        if (it == haystack.end()) return n;
        ++n;
    }
}

struct Editor {
    const char* name;    // file and bundle name
    const char* folder;  // under resources/
};

constexpr Editor kEditors[] = {
    {"Qel", "compressor"},
    {"VarnPhaser", "phaser"},
    {"Vitrane", "waveshaper"},
    {"Lumbra", "chorus"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in Editor's namespace;
// failures then show the name instead of raw bytes.
void PrintTo(const Editor& e, std::ostream* os) { *os << e.name; }

class PictureEmbedding : public ::testing::TestWithParam<Editor> {};

TEST_P(PictureEmbedding, EveryPictureOnceInEveryEditorLibrary) {
    const Editor e = GetParam();
    const std::string bin = SUITE_BINARY_DIR, name = e.name;
    const std::vector<std::string> editorLibraries = {
        bin + "/vst/" + name + ".so",
        bin + "/lv2/" + name + ".lv2/" + name + "UI.so",
        bin + "/vst3/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so",
        bin + "/clap/" + name + ".clap",
    };
    const std::vector<char> dsp = readAll(bin + "/lv2/" + name + ".lv2/" + name + ".so");
    ASSERT_FALSE(dsp.empty());
    const std::vector<std::string> files = pictures(e.folder);
    size_t twice = 0;
    for (const std::string& f : files) twice += f.find("@2x.") != std::string::npos;
    ASSERT_GT(twice, 0u) << "no 2x pictures for " << name;
    ASSERT_EQ(twice * 2, files.size()) << "each picture comes at 1x and 2x";
    for (const std::string& lib : editorLibraries) {
        const std::vector<char> bytes = readAll(lib);
        ASSERT_FALSE(bytes.empty()) << lib;
        for (const std::string& f : files) {
            const std::vector<char> picture = readAll(f);
            // A very short or empty picture could match by chance and make the count meaningless,
            // so the size is checked before the search.
            ASSERT_GT(picture.size(), 64u) << f;
            EXPECT_EQ(occurrences(bytes, picture), 1u) << f << " in " << lib;
        }
    }
    // The pictures are known to be readable here, since the loop above would have ended the test
    // otherwise.
    for (const std::string& f : files) EXPECT_EQ(occurrences(dsp, readAll(f)), 0u) << f << " in the DSP library";
}

INSTANTIATE_TEST_SUITE_P(Editors, PictureEmbedding, ::testing::ValuesIn(kEditors),
                         [](const ::testing::TestParamInfo<Editor>& i) { return std::string(i.param.name); });

}  // namespace
