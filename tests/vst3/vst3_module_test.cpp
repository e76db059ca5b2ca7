// Every VST 3 bundle as a host's scanner reads it: dlopen the library inside
// the bundle, ModuleEntry, GetPluginFactory, the factory's and the classes'
// descriptions; the class IDs pinned at the build's default identity, since
// a class ID may never change once released. And the library file as the
// loader reads it: only the three entry points exported, and no shared
// library needed beyond what the plug-in's VST 2 twin needs.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "vst3abi.h"

namespace {

using namespace vst3;

// One row per bundle, and most tests loop over the table. The name finds the files on disk, the
// label is what a host shows, and they can differ: "ovk-Skelvo" on disk is "ovk Skelvo!" as a
// class. A changed ID here means saved projects would no longer find the plug-in.
struct Expected {
    const char* name;           // bundle and file name
    const char* label;          // class name
    const char* subCategories;
    // Digits 1 to 16 are the hash, 17 to 24 the kind and 25 to 32 the unique ID. For Qel, 436F6D70
    // spells "Comp" and 51656C45 spells "QelE".
    const char* componentId;    // 32 hex digits at the default identity
    // The same digits as componentId except the kind, where 436F6E74 spells "Cont".
    const char* controllerId;
};

// The default identity is "https://example.org/lv2": its FNV-1a hash
// 2CCAF2AF08E572B7, then "Comp" or "Cont", then the VST 2 unique ID.
const Expected kPlugins[] = {
    {"Qel", "Qel", "Fx|Dynamics", "2CCAF2AF08E572B7436F6D7051656C45", "2CCAF2AF08E572B7436F6E7451656C45"},
    {"VarnPhaser", "VarnPhaser", "Fx|Modulation", "2CCAF2AF08E572B7436F6D7041565045",
     "2CCAF2AF08E572B7436F6E7441565045"},
    {"Vitrane", "Vitrane", "Fx|Distortion", "2CCAF2AF08E572B7436F6D7056697445", "2CCAF2AF08E572B7436F6E7456697445"},
    {"Lumbra", "Lumbra", "Fx|Modulation", "2CCAF2AF08E572B7436F6D704C554D43", "2CCAF2AF08E572B7436F6E744C554D43"},
    {"ovk-Skelvo", "ovk Skelvo!", "Fx|Pitch Shift", "2CCAF2AF08E572B7436F6D706F766B59",
     "2CCAF2AF08E572B7436F6E746F766B59"},
    {"Kindra", "Kindra", "Fx|Distortion", "2CCAF2AF08E572B7436F6D704B4E4452", "2CCAF2AF08E572B7436F6E744B4E4452"},
    {"Trevalle", "Trevalle", "Fx|Tools", "2CCAF2AF08E572B7436F6D7057717331", "2CCAF2AF08E572B7436F6E7457717331"},
    {"Ostrand", "Ostrand", "Fx|Tools", "2CCAF2AF08E572B7436F6D7057715031", "2CCAF2AF08E572B7436F6E7457715031"},
    {"Rectifier", "Rectifier", "Fx|Distortion", "2CCAF2AF08E572B7436F6D7057717231",
     "2CCAF2AF08E572B7436F6E7457717231"},
};

// The pinned IDs start with a hash of the identity, so they hold for this one alone. Builds with
// another identity skip the comparison with the table but still have the layout of their IDs
// checked.
const bool kDefaultIdentity = std::strcmp(SUITE_VST3_URI_BASE, "https://example.org/lv2") == 0;

// The name appears twice, as the bundle folder and as the library within it. The architecture
// folder is fixed, so these tests look for x86_64 Linux bundles only.
std::string library(const std::string& name) {
    return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3/Contents/x86_64-linux/" + name + ".so";
}

// Reads exactly 16 bytes, since a class ID is raw bytes without a terminator, and writes upper
// case digits to match the table.
std::string hex(const char* bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string s;
    for (int i = 0; i < 16; ++i) {
        // Where char is signed, a byte such as 0xCC is -52, and shifting it right by 4 would index
        // the digits at -4. As unsigned it gives 12 and 12, "CC".
        const auto b = static_cast<unsigned char>(bytes[i]);
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

// The length is the capacity of the source array in 16-bit units, not bytes. The result is built
// from out as a C string, so this relies on fromUtf16 ending it with a zero.
std::string narrow(const char16_t* text, size_t units) {
    char out[256];
    fromUtf16(text, units, out, sizeof out);
    return out;
}

// Empty items are dropped, so a doubled or trailing comma adds no name: "Qel,,Kindra," gives two.
// Spaces are kept as part of an item.
std::vector<std::string> split(const std::string& list) {
    std::vector<std::string> out;
    std::stringstream s(list);
    std::string item;
    while (std::getline(s, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}

// A loaded module: dlopen, ModuleEntry, GetPluginFactory; undone in order.
class Module {
public:
    // Stops at the first step that fails and leaves the reason in error_, with factory_ still
    // null; tests therefore assert factory() before anything else. RTLD_NOW makes an unresolved
    // symbol fail here rather than at some later call, and RTLD_LOCAL keeps the entry points,
    // named alike in every bundle, out of the global scope.
    explicit Module(const std::string& path) {
        handle_ = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle_) {
            error_ = dlerror();
            return;
        }
        entry_ = reinterpret_cast<bool (*)(void*)>(dlsym(handle_, "ModuleEntry"));
        exit_ = reinterpret_cast<bool (*)()>(dlsym(handle_, "ModuleExit"));
        getFactory_ = reinterpret_cast<IPluginFactory* (*)()>(dlsym(handle_, "GetPluginFactory"));
        // All three are required before any is called, so the destructor can rely on exit_
        // whenever entered_ is set.
        if (!entry_ || !exit_ || !getFactory_) {
            error_ = "an entry point is missing";
            return;
        }
        entered_ = entry_(handle_);
        if (!entered_) {
            error_ = "ModuleEntry refused";
            return;
        }
        factory_ = getFactory_();
        // entered_ stays true in this case, so the destructor still pairs the entry with its
        // ModuleExit.
        if (!factory_) error_ = "no factory";
    }
    // The reverse of the constructor, each step taken only if its counterpart succeeded. The
    // factory's code lives in the library, so the release and ModuleExit must both come before
    // dlclose can unmap it.
    ~Module() {
        if (factory_) factory_->release();
        if (entered_) exit_();
        if (handle_) dlclose(handle_);
    }
    // A copy would release the factory, leave the module and close the handle a second time.
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Lent, not handed over: the Module keeps its one reference and gives it back in its
    // destructor, so callers must not release this pointer.
    IPluginFactory* factory() const { return factory_; }
    const std::string& error() const { return error_; }
    // Reads as a const method without arguments that returns a pointer to a bool function taking
    // void*. The next two accessors follow the same pattern.
    bool (*moduleEntry() const)(void*) { return entry_; }
    bool (*moduleExit() const)() { return exit_; }
    IPluginFactory* (*getFactory() const)() { return getFactory_; }
    void* handle() const { return handle_; }

private:
    void* handle_ = nullptr;
    bool (*entry_)(void*) = nullptr;
    bool (*exit_)() = nullptr;
    IPluginFactory* (*getFactory_)() = nullptr;
    bool entered_ = false;
    IPluginFactory* factory_ = nullptr;
    std::string error_;
};

// Returns null when the interface is refused; otherwise the caller owns a reference and must
// release it. T cannot be deduced and has to be the interface that iid names, because the cast
// from void* checks nothing.
template <class T>
T* ask(FUnknown* object, const Uid& iid) {
    void* p = nullptr;
    if (object->queryInterface(iid.data(), &p) != kResultOk) return nullptr;
    return static_cast<T*>(p);
}

// The table holds every bundle the build makes, and only those.
TEST(Vst3Module, TheTableNamesEveryBuiltBundle) {
    // Both lists are sorted because only the contents matter. Comparing whole vectors also catches
    // a name listed twice.
    std::vector<std::string> built = split(SUITE_VST3_BUNDLES), listed;
    for (const Expected& e : kPlugins) listed.push_back(e.name);
    std::sort(built.begin(), built.end());
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(built, listed);
}

TEST(Vst3Module, FactoryDescribesTheBuildsIdentity) {
    // The vendor is the identity's host, the address its scheme and host.
    const std::string base = SUITE_VST3_URI_BASE;
    const size_t scheme = base.find("://");
    ASSERT_NE(scheme, std::string::npos);
    // The host ends at a port, path, query or fragment, or with the string itself when end is
    // npos. For the default identity scheme is 5, the search starts at 8 and end is 19, so the
    // host is the 11 characters from 8.
    const size_t end = base.find_first_of("/:?#", scheme + 3);
    const std::string host = base.substr(scheme + 3, end == std::string::npos ? std::string::npos : end - scheme - 3);
    if (kDefaultIdentity) {
        EXPECT_EQ(host, "example.org");
    }
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        Module m(library(e.name));
        ASSERT_TRUE(m.factory()) << m.error();
        PFactoryInfo info;
        // Filled with a non-zero pattern so that a field the factory leaves unwritten cannot pass
        // for an empty string or a zero flag.
        std::memset(&info, 0x55, sizeof info);
        ASSERT_EQ(m.factory()->getFactoryInfo(&info), kResultOk);
        EXPECT_STREQ(info.vendor, host.c_str());
        EXPECT_EQ(std::string(info.url), base.substr(0, scheme + 3) + host);
        EXPECT_EQ(std::string(info.email), "plugins@" + host);
        EXPECT_EQ(info.flags, kFactoryUnicode);
        EXPECT_EQ(m.factory()->getFactoryInfo(nullptr), kInvalidArgument);
    }
}

TEST(Vst3Module, ClassesAreTheComponentAndItsController) {
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        Module m(library(e.name));
        ASSERT_TRUE(m.factory()) << m.error();
        IPluginFactory* f = m.factory();
        // The order is fixed too: the checks below take index 0 as the component and index 1 as
        // the controller.
        ASSERT_EQ(f->countClasses(), 2);

        PClassInfo c0, c1;
        ASSERT_EQ(f->getClassInfo(0, &c0), kResultOk);
        ASSERT_EQ(f->getClassInfo(1, &c1), kResultOk);
        EXPECT_STREQ(c0.category, "Audio Module Class");
        EXPECT_STREQ(c1.category, "Component Controller Class");
        EXPECT_STREQ(c0.name, e.label);
        EXPECT_STREQ(c1.name, e.label);
        EXPECT_EQ(c0.cardinality, kManyInstances);
        if (kDefaultIdentity) {
            EXPECT_EQ(hex(c0.cid), e.componentId);
            EXPECT_EQ(hex(c1.cid), e.controllerId);
        }
        // The class ID's last four bytes are the VST 2 unique ID, the kind before them.
        EXPECT_EQ(std::string(c0.cid + 8, 4), "Comp");
        EXPECT_EQ(std::string(c1.cid + 8, 4), "Cont");
        // The first eight bytes come from the identity and the last four from the plug-in, so the
        // two IDs differ only in bytes 8 to 11. Unlike the pinned values, this is checked at every
        // identity.
        EXPECT_EQ(std::memcmp(c0.cid, c1.cid, 8), 0);
        EXPECT_EQ(std::memcmp(c0.cid + 12, c1.cid + 12, 4), 0);
        PClassInfo bad;
        // One past the end and one before the start of the valid indexes 0 and 1.
        EXPECT_EQ(f->getClassInfo(2, &bad), kInvalidArgument);
        EXPECT_EQ(f->getClassInfo(-1, &bad), kInvalidArgument);

        // The newer factory interfaces must describe the same classes as the first one, so their
        // answers are compared with c0 and the table. Each ask takes a reference that is released
        // after its block.
        auto* f2 = ask<IPluginFactory2>(f, kIPluginFactory2Iid);
        ASSERT_TRUE(f2);
        PClassInfo2 i2;
        ASSERT_EQ(f2->getClassInfo2(0, &i2), kResultOk);
        EXPECT_EQ(std::memcmp(i2.cid, c0.cid, 16), 0);
        EXPECT_STREQ(i2.name, e.label);
        EXPECT_STREQ(i2.subCategories, e.subCategories);
        EXPECT_STREQ(i2.version, "1.0.0");
        EXPECT_STREQ(i2.sdkVersion, "VST 3.7.14");
        EXPECT_EQ(i2.classFlags, kDistributable);
        PFactoryInfo info;
        f->getFactoryInfo(&info);
        EXPECT_STREQ(i2.vendor, info.vendor);
        ASSERT_EQ(f2->getClassInfo2(1, &i2), kResultOk);
        EXPECT_STREQ(i2.category, "Component Controller Class");
        f2->release();

        auto* f3 = ask<IPluginFactory3>(f, kIPluginFactory3Iid);
        ASSERT_TRUE(f3);
        PClassInfoW w;
        ASSERT_EQ(f3->getClassInfoUnicode(0, &w), kResultOk);
        EXPECT_EQ(std::memcmp(w.cid, c0.cid, 16), 0);
        // The wide fields are converted before comparing; 64 counts UTF-16 units.
        EXPECT_EQ(narrow(w.name, 64), e.label);
        EXPECT_EQ(narrow(w.vendor, 64), info.vendor);
        EXPECT_EQ(narrow(w.version, 64), "1.0.0");
        EXPECT_EQ(narrow(w.sdkVersion, 64), "VST 3.7.14");
        EXPECT_STREQ(w.subCategories, e.subCategories);
        EXPECT_EQ(f3->getClassInfoUnicode(2, &w), kInvalidArgument);
        EXPECT_EQ(f3->setHostContext(nullptr), kResultOk);
        f3->release();

        // The component names the controller class; both can be made.
        IComponent* component = nullptr;
        ASSERT_EQ(f->createInstance(c0.cid, kIComponentIid.data(), reinterpret_cast<void**>(&component)), kResultOk);
        ASSERT_TRUE(component);
        char controllerId[16];
        // A host uses this ID to create the matching controller, so it has to equal the one the
        // factory lists.
        ASSERT_EQ(component->getControllerClassId(controllerId), kResultOk);
        EXPECT_EQ(std::memcmp(controllerId, c1.cid, 16), 0);
        // Zero shows that creation handed out exactly one reference and that the calls in between
        // kept none.
        EXPECT_EQ(component->release(), 0u);
        IEditController* controller = nullptr;
        ASSERT_EQ(f->createInstance(c1.cid, kIEditControllerIid.data(), reinterpret_cast<void**>(&controller)),
                  kResultOk);
        ASSERT_TRUE(controller);
        EXPECT_EQ(controller->release(), 0u);

        // Unknown classes and interfaces are refused with the pointer cleared.
        void* obj = &obj;
        char unknown[16] = {};
        EXPECT_EQ(f->createInstance(unknown, kIComponentIid.data(), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
        // Made non-null again, because the refusal above left it null and the next check would
        // pass even if the factory never touched it. This time the class is known and only the
        // interface is wrong.
        obj = &obj;
        EXPECT_EQ(f->createInstance(c0.cid, kIPlugViewIid.data(), &obj), kNoInterface);
        EXPECT_EQ(obj, nullptr);
        EXPECT_EQ(f->createInstance(nullptr, kIComponentIid.data(), &obj), kInvalidArgument);
        EXPECT_EQ(f->createInstance(c0.cid, kIComponentIid.data(), nullptr), kInvalidArgument);
    }
}

// Each GetPluginFactory hands out one reference; the factory lives until
// the last release. ModuleEntry may come more than once, each matched by a
// ModuleExit; an exit without an entry is refused.
TEST(Vst3Module, FactoryReferencesAndModuleEntriesAreCounted) {
    Module m(library("Kindra"));
    ASSERT_TRUE(m.factory()) << m.error();
    IPluginFactory* again = m.getFactory()();
    ASSERT_EQ(again, m.factory());
    // The Module holds the first reference and the call above took the second, so this makes
    // three. The two releases bring it back to one, which belongs to the Module's destructor.
    EXPECT_EQ(again->addRef(), 3u);
    EXPECT_EQ(again->release(), 2u);
    EXPECT_EQ(again->release(), 1u);
    void* p = nullptr;
    ASSERT_EQ(m.factory()->queryInterface(kFUnknownIid.data(), &p), kResultOk);
    // The query raised the count to two, so the release reports one.
    EXPECT_EQ(static_cast<FUnknown*>(p)->release(), 1u);
    p = &p;
    EXPECT_EQ(m.factory()->queryInterface(kIComponentIid.data(), &p), kNoInterface);
    EXPECT_EQ(p, nullptr);

    // The Module's constructor has already entered once, so this is a nested entry and its exit
    // must leave the module usable.
    EXPECT_TRUE(m.moduleEntry()(m.handle()));
    EXPECT_TRUE(m.moduleExit()());
    // The module's own entry is still open (the Module's destructor ends it).
    EXPECT_TRUE(m.moduleEntry()(m.handle()));
    EXPECT_TRUE(m.moduleExit()());
}

TEST(Vst3Module, AnExitWithoutAnEntryIsRefused) {
    // Opened by hand because Module enters in its constructor, which would hide the state before
    // the first entry. The count then runs 0, 1, 2, 1, 0, with an exit refused at both ends.
    void* h = dlopen(library("Ostrand").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_TRUE(h) << dlerror();
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(h, "ModuleEntry"));
    auto exit = reinterpret_cast<bool (*)()>(dlsym(h, "ModuleExit"));
    ASSERT_TRUE(entry && exit);
    EXPECT_FALSE(exit());
    EXPECT_TRUE(entry(h));
    EXPECT_TRUE(entry(h));
    EXPECT_TRUE(exit());
    EXPECT_TRUE(exit());
    EXPECT_FALSE(exit());
    dlclose(h);
}

// --- The library files ---------------------------------------------------------

std::vector<std::string> toolLines(const std::string& command, int& status) {
    std::vector<std::string> lines;
    // Error output is merged into the lines, so callers must pick out the lines they know. Callers
    // also quote the path for the shell.
    FILE* f = popen((command + " 2>&1").c_str(), "r");
    // status is left alone here, so the caller's initial -1 stands and its check for 0 fails.
    if (!f) return lines;
    char line[1024];
    while (std::fgets(line, sizeof line, f)) lines.push_back(line);
    // This is the wait status of the shell; 0 means the tool ran and exited with 0.
    status = pclose(f);
    return lines;
}

std::vector<std::string> needed(const std::string& path) {
    int status = -1;
    std::vector<std::string> libs;
    for (const std::string& l : toolLines("readelf -d '" + path + "'", status)) {
        if (l.find("(NEEDED)") == std::string::npos) continue;
        // The library's name stands between brackets. With '[' at 10 and ']' at 20 the name is the
        // 9 characters from 11, as for libc.so.6.
        const size_t open = l.find('['), close = l.find(']');
        // A line without brackets is kept whole, so that it shows up as a difference instead of
        // vanishing.
        libs.push_back(open != std::string::npos && close > open ? l.substr(open + 1, close - open - 1) : l);
    }
    // Tells a failed tool apart from a library that needs nothing; both would give an empty list.
    EXPECT_EQ(status, 0) << "readelf failed on " << path;
    std::sort(libs.begin(), libs.end());
    return libs;
}

std::vector<std::string> exported(const std::string& path) {
    int status = -1;
    std::vector<std::string> symbols;
    for (const std::string& l : toolLines("nm -D --defined-only '" + path + "'", status)) {
        char type[8], name[512];
        unsigned long long address = 0;
        // A symbol line is address, type letter and name; lines that do not yield all three are
        // skipped. The widths 7 and 511 leave room for the terminator in each buffer.
        if (std::sscanf(l.c_str(), "%llx %7s %511s", &address, type, name) == 3) symbols.push_back(name);
    }
    EXPECT_EQ(status, 0) << "nm failed on " << path;
    std::sort(symbols.begin(), symbols.end());
    return symbols;
}

TEST(Vst3Module, OnlyTheThreeEntryPointsAreExported) {
    // Written in sorted order because exported() sorts its result. Equality fails on an extra
    // symbol as well as on a missing one.
    const std::vector<std::string> expected = {"GetPluginFactory", "ModuleEntry", "ModuleExit"};
    for (const Expected& e : kPlugins) EXPECT_EQ(exported(library(e.name)), expected) << e.name;
}

// The same libraries as the VST 2 build of the same plug-in: the C
// runtime, and Cairo and X11 for the four with an editor.
TEST(Vst3Module, EachLibraryNeedsWhatItsVst2TwinNeeds) {
#ifdef SUITE_SANITIZING
    // Skipping returns from the test, so the loop below is compiled but not run in these builds.
    GTEST_SKIP() << "sanitizer builds link the sanitizer runtime; the plain build checks the dependencies";
#endif
    for (const Expected& e : kPlugins) {
        SCOPED_TRACE(e.name);
        const std::vector<std::string> vst3 = needed(library(e.name));
        // Two empty lists would compare equal, so this is ruled out first.
        EXPECT_FALSE(vst3.empty());
        // Both lists come back sorted, so the order in which the libraries were linked makes no
        // difference.
        EXPECT_EQ(vst3, needed(std::string(SUITE_VST_DIR) + "/" + e.name + ".so"));
    }
}

}  // namespace
