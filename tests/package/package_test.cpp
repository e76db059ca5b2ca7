// The Debian package as apt would get it. tools/package.sh built it from a
// clean Release build of what ships (the package_build test, which these
// cases need); they look inside: every file in its place with its mode, the
// control fields, the dependencies dpkg-shlibdeps gives for the packaged
// binaries, no build or source path in any file, stripped binaries without
// a run path, plughost's page, and lintian.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

namespace fs = std::filesystem;

const std::string kDeb = SUITE_PACKAGE_DEB;
const std::string kPackage = SUITE_PACKAGE_NAME;
const std::string kDocDir = "usr/share/doc/" + kPackage + "/";

std::string q(const std::string& s) { return "'" + s + "'"; }

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

std::string trim(std::string s) {
    while (!s.empty() && (s.back() == '\n' || s.back() == ' ')) s.pop_back();
    return s;
}

// The package unpacked once per test program: data/ holds the files as
// dpkg installs them, control/ the control files.
struct Unpacked {
    std::string dir, data, control;
    std::string error;
    Unpacked() {
        dir = cli::tempDir("package");
        data = dir + "/data";
        control = dir + "/control";
        if (!cli::exists(kDeb)) {
            error = "no package at " + kDeb + " (the package_build test makes it)";
            return;
        }
        const auto x = cli::run("dpkg-deb -x " + q(kDeb) + " " + q(data));
        const auto e = cli::run("dpkg-deb -e " + q(kDeb) + " " + q(control));
        if (x.exitCode != 0 || e.exitCode != 0) error = "dpkg-deb cannot unpack " + kDeb + ": " + x.err + e.err;
    }
    ~Unpacked() { std::system(("rm -rf " + q(dir)).c_str()); }
};

const Unpacked& unpacked() {
    static Unpacked u;
    return u;
}

#define REQUIRE_PACKAGE()                                 \
    do {                                                  \
        ASSERT_EQ(unpacked().error, "") << "cannot test"; \
    } while (0)

// One entry of `dpkg-deb -c`: mode, owner, size and path (without "./").
struct Entry {
    std::string mode, owner, path;
};

std::vector<Entry> listing() {
    std::vector<Entry> entries;
    const auto r = cli::run("dpkg-deb -c " + q(kDeb));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    for (const std::string& line : linesOf(r.out)) {
        std::istringstream in(line);
        Entry e;
        std::string size, date, time;
        in >> e.mode >> e.owner >> size >> date >> time;
        std::getline(in, e.path);
        e.path = e.path.substr(e.path.find_first_not_of(' '));
        if (e.path.rfind("./", 0) == 0) e.path.erase(0, 2);
        if (!e.path.empty() && e.path.back() == '/') e.path.pop_back();
        if (!e.path.empty()) entries.push_back(e);
    }
    return entries;
}

struct PlugIn {
    const char* name;  // the file and bundle name
    bool editor;       // its LV2 bundle holds a UI library
};
const PlugIn kPlugIns[] = {
    {"Qel", true},     {"VarnPhaser", true}, {"Vitrane", true},  {"Lumbra", true},    {"ovk-Skelvo", false},
    {"Kindra", false}, {"Trevalle", false},  {"Ostrand", false}, {"Rectifier", false},
};

// What the package must hold, as paths without a leading slash.
std::set<std::string> expectedFiles() {
    std::set<std::string> files = {
        "usr/bin/plughost",           "usr/share/man/man1/plughost.1.gz", kDocDir + "README.md",
        kDocDir + "LICENSE",          kDocDir + "copyright",              kDocDir + "changelog.gz",
    };
    for (const PlugIn& p : kPlugIns) {
        const std::string n = p.name, lv2 = "usr/lib/lv2/" + n + ".lv2/";
        files.insert("usr/lib/vst/" + n + ".so");
        for (const std::string& f : {n + ".so", std::string("manifest.ttl"), n + ".ttl", std::string("presets.ttl")})
            files.insert(lv2 + f);
        if (p.editor) files.insert(lv2 + n + "UI.so");
        files.insert("usr/lib/vst3/" + n + ".vst3/Contents/" SUITE_VST3_ARCH_DIR "/" + n + ".so");
        files.insert("usr/lib/clap/" + n + ".clap");
    }
    // The README's pictures beside it.
    for (const auto& f : fs::directory_iterator(std::string(SUITE_SOURCE_DIR) + "/docs"))
        if (f.path().extension() == ".png") files.insert(kDocDir + "docs/" + f.path().filename().string());
    return files;
}

TEST(PackageFiles, HoldEveryFormatOfEveryPlugInPlughostItsPageAndTheDocuments) {
    REQUIRE_PACKAGE();
    std::set<std::string> files;
    for (const Entry& e : listing()) {
        SCOPED_TRACE(e.path);
        EXPECT_EQ(e.owner, "root/root");
        if (e.mode[0] == 'd') {
            EXPECT_EQ(e.mode, "drwxr-xr-x");
            continue;
        }
        EXPECT_EQ(e.mode[0], '-') << "only folders and plain files";
        files.insert(e.path);
        // Hosts load the libraries and nobody runs them; plughost runs.
        EXPECT_EQ(e.mode, e.path == "usr/bin/plughost" ? "-rwxr-xr-x" : "-rw-r--r--");
    }
    const std::set<std::string> expected = expectedFiles();
    for (const std::string& f : expected) EXPECT_TRUE(files.count(f)) << "missing: " << f;
    for (const std::string& f : files) EXPECT_TRUE(expected.count(f)) << "not expected: " << f;
}

// Every picture the installed README shows lies where its link points.
TEST(PackageFiles, HoldThePicturesTheReadmeShows) {
    REQUIRE_PACKAGE();
    const std::string readme = cli::slurp(unpacked().data + "/" + kDocDir + "README.md");
    ASSERT_FALSE(readme.empty());
    const std::regex link(R"(\]\((docs/[^)\s]+\.png)\))");
    int pictures = 0;
    for (auto m = std::sregex_iterator(readme.begin(), readme.end(), link); m != std::sregex_iterator(); ++m, ++pictures)
        EXPECT_TRUE(cli::exists(unpacked().data + "/" + kDocDir + (*m)[1].str())) << (*m)[1].str();
    EXPECT_GT(pictures, 0) << "the README shows the editors";
}

std::map<std::string, std::string> controlFields() {
    std::map<std::string, std::string> fields;
    const auto r = cli::run("dpkg-deb -f " + q(kDeb));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    std::string key;
    for (const std::string& line : linesOf(r.out)) {
        if (!line.empty() && line[0] == ' ') {
            fields[key] += "\n" + line;
            continue;
        }
        const size_t colon = line.find(": ");
        if (colon == std::string::npos) continue;
        key = line.substr(0, colon);
        fields[key] = line.substr(colon + 2);
    }
    return fields;
}

// The ELF files of the unpacked package, as paths.
std::vector<std::string> binaries() {
    std::vector<std::string> found;
    for (const auto& f : fs::recursive_directory_iterator(unpacked().data)) {
        if (!f.is_regular_file()) continue;
        std::ifstream in(f.path(), std::ios::binary);
        char magic[4] = {};
        in.read(magic, 4);
        if (in && std::string(magic, 4) == "\x7f" "ELF") found.push_back(f.path().string());
    }
    std::sort(found.begin(), found.end());
    return found;
}

// What dpkg-shlibdeps says the packaged binaries need, as a Depends field.
std::string computedDepends() {
    const std::string work = unpacked().dir + "/shlibdeps";
    std::string args;
    for (const std::string& b : binaries()) args += " " + q(b);
    const auto r = cli::run("mkdir -p " + q(work + "/debian") + " && touch " + q(work + "/debian/control") + " && cd " +
                            q(work) + " && dpkg-shlibdeps -O" + args);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string prefix = "shlibs:Depends=";
    for (const std::string& line : linesOf(r.out))
        if (line.rfind(prefix, 0) == 0) return line.substr(prefix.size());
    return "";
}

TEST(PackageControl, NamesThePackageTheProjectVersionTheArchitectureAndComputedDepends) {
    REQUIRE_PACKAGE();
    const std::map<std::string, std::string> fields = controlFields();
    const auto field = [&fields](const std::string& key) {
        const auto found = fields.find(key);
        return found == fields.end() ? std::string() : found->second;
    };
    const std::string arch = trim(cli::run("dpkg --print-architecture").out);
    ASSERT_FALSE(arch.empty());
    EXPECT_EQ(field("Package"), kPackage);
    EXPECT_EQ(field("Version"), SUITE_PROJECT_VERSION);
    EXPECT_EQ(field("Architecture"), arch);
    EXPECT_EQ(fs::path(kDeb).filename().string(), kPackage + "_" SUITE_PROJECT_VERSION "_" + arch + ".deb");
    EXPECT_EQ(field("Section"), "sound");
    EXPECT_NE(field("Maintainer"), "");
    EXPECT_NE(field("Description").find('\n'), std::string::npos) << "a summary and a longer description";

    const std::string depends = field("Depends");
    EXPECT_NE(depends.find("libc6 ("), std::string::npos) << depends;
    EXPECT_EQ(depends, computedDepends()) << "Depends is what dpkg-shlibdeps finds the binaries need";

    // No maintainer scripts: installing copies files and nothing else, and
    // apt remove leaves no trace in dpkg's lists.
    std::set<std::string> controlFiles;
    for (const auto& f : fs::directory_iterator(unpacked().control)) controlFiles.insert(f.path().filename().string());
    EXPECT_EQ(controlFiles, (std::set<std::string>{"control", "md5sums"}));

    // The changelog's newest entry is this version's.
    const auto log = cli::run("gzip -dc " + q(unpacked().data + "/" + kDocDir + "changelog.gz"));
    ASSERT_EQ(log.exitCode, 0) << log.err;
    EXPECT_EQ(log.out.rfind(kPackage + " (" SUITE_PROJECT_VERSION ") ", 0), 0u) << log.out;
}

// A file's bytes as installed: compressed documents decompressed.
std::string contentOf(const fs::path& path) {
    if (path.extension() == ".gz") return cli::run("gzip -dc " + q(path.string())).out;
    return cli::slurp(path.string());
}

TEST(PackageContents, NoFileHoldsTheSourceOrBuildPath) {
    REQUIRE_PACKAGE();
    const std::vector<std::string> paths = {SUITE_SOURCE_DIR, SUITE_BINARY_DIR, SUITE_PACKAGE_BUILD};
    size_t files = 0;
    for (const std::string& root : {unpacked().data, unpacked().control}) {
        for (const auto& f : fs::recursive_directory_iterator(root)) {
            if (!f.is_regular_file()) continue;
            ++files;
            const std::string bytes = contentOf(f.path());
            for (const std::string& p : paths)
                EXPECT_EQ(bytes.find(p), std::string::npos) << f.path().string() << " holds " << p;
        }
    }
    EXPECT_GT(files, expectedFiles().size());
}

TEST(PackageBinaries, AreStrippedAndHaveNoRunPath) {
    REQUIRE_PACKAGE();
    const std::vector<std::string> found = binaries();
    // The libraries of every format and plughost.
    size_t libraries = 0;
    for (const PlugIn& p : kPlugIns) libraries += p.editor ? 5 : 4;
    EXPECT_EQ(found.size(), libraries + 1);
    for (const std::string& b : found) {
        SCOPED_TRACE(b);
        const auto r = cli::run("readelf -W -d -S " + q(b));
        ASSERT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.find("(RPATH)"), std::string::npos);
        EXPECT_EQ(r.out.find("(RUNPATH)"), std::string::npos);
        EXPECT_EQ(r.out.find(" .symtab "), std::string::npos) << "not stripped";
        EXPECT_EQ(r.out.find(" .debug_"), std::string::npos) << "debugging information left";
    }
}

// The installed page is the one the installed plughost writes from its own
// command line.
TEST(PackagePlughost, RunsAndItsPageIsItsOwn) {
    REQUIRE_PACKAGE();
    const std::string plughost = unpacked().data + "/usr/bin/plughost";
    const auto version = cli::run(q(plughost) + " --version");
    EXPECT_EQ(version.exitCode, 0) << version.err;
    EXPECT_EQ(version.out.rfind("plughost " SUITE_PROJECT_VERSION " ", 0), 0u) << version.out;
    const auto page = cli::run(q(plughost) + " --manual-page");
    ASSERT_EQ(page.exitCode, 0) << page.err;
    EXPECT_EQ(contentOf(unpacked().data + "/usr/share/man/man1/plughost.1.gz"), page.out);
    EXPECT_NE(page.out.find(".TH PLUGHOST 1 "), std::string::npos);
}

TEST(PackageLintian, ReportsNoError) {
    REQUIRE_PACKAGE();
    if (cli::run("command -v lintian").exitCode != 0) GTEST_SKIP() << "lintian is not installed";
    const auto r = cli::run("lintian --display-info " + q(kDeb));
    std::vector<std::string> errors;
    for (const std::string& line : linesOf(r.out))
        if (line.rfind("E: ", 0) == 0) errors.push_back(line);
    EXPECT_TRUE(errors.empty()) << r.out << r.err;
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    // What lintian said, for the log.
    std::printf("%s", r.out.c_str());
}

}  // namespace
