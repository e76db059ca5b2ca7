// When the editor cannot be created, the library sets its out-of-memory flag:
// the instance being built is destroyed and the host gets none, and every
// later call of any of the library's entry points gets none as well, though
// memory is there again. A library of its own keeps working.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "vst2abi.h"

namespace {

int versionRequests = 0;

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    if (opcode == vst2::audioMasterVersion) {
        ++versionRequests;
        return 2400;
    }
    return 0;
}

using Entry = vst2::AEffect* (*)(vst2::HostCallback);

Entry entry(void* lib, const char* name) {
    return reinterpret_cast<Entry>(dlsym(lib, name));
}

TEST(QelEditorAllocation, AFailedEditorRefusesThisAndEveryLaterInstance) {
    const std::string path = std::string(SUITE_BINARY_DIR) + "/test-vst/QelEditorFault.so";
    void* lib = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(lib, nullptr) << dlerror();
    Entry first = entry(lib, "main_plugin");
    ASSERT_NE(first, nullptr);
    // Unarmed, the library builds instances like the product.
    vst2::AEffect* before = first(host);
    ASSERT_NE(before, nullptr);
    EXPECT_TRUE(before->flags & vst2::effFlagsHasEditor);
    before->dispatcher(before, vst2::effClose, 0, 0, nullptr, 0.0f);

    ::setenv("QEL_EDITOR_FAULT", "1", 1);
    versionRequests = 0;
    EXPECT_EQ(first(host), nullptr) << "the editor's allocation failed";
    ::unsetenv("QEL_EDITOR_FAULT");
    EXPECT_EQ(versionRequests, 1);
    // Only the first editor allocation fails; the flag refuses the rest.
    for (const char* name : {"main_plugin", "VSTPluginMain", "main", "main_plugin"}) {
        Entry e = entry(lib, name);
        ASSERT_NE(e, nullptr) << name;
        EXPECT_EQ(e(host), nullptr) << name;
    }
    EXPECT_EQ(versionRequests, 5);
    dlclose(lib);

    // The product library has a flag of its own.
    void* qel = dlopen((std::string(SUITE_VST_DIR) + "/Qel.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(qel, nullptr) << dlerror();
    Entry good = entry(qel, "main_plugin");
    ASSERT_NE(good, nullptr);
    vst2::AEffect* e = good(host);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->uniqueID, vst2::fourCC("QelE"));
    EXPECT_TRUE(e->flags & vst2::effFlagsHasEditor);
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f);
    dlclose(qel);
}

}  // namespace
