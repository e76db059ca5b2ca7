// The chorus without its editor: when the editor object cannot be allocated
// the effect marks itself as failed, so the entry point refuses the instance
// instead of handing a host a plug-in that claims no editor.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "aceditor.h"
#include "achorus.h"

namespace {

// The non-throwing single-object allocations made while armed are counted;
// the one numbered `failAt` (from 0) returns null.
int allocations = 0;
int failAt = -1;
bool armed = false;

struct Arm {
    explicit Arm(int fail) {
        allocations = 0;
        failAt = fail;
        armed = true;
    }
    ~Arm() { armed = false; }
};

}  // namespace

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (armed && allocations++ == failAt) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

TEST(ChorusEditorAllocation, NoEditorRefusesTheInstance) {
    {
        Arm arm(-1);
        AChorus chorus(nullptr);
        EXPECT_FALSE(chorus.constructionFailed());
        EXPECT_NE(nullptr, dynamic_cast<ACEditor*>(chorus.getEditor()));
        EXPECT_TRUE(chorus.getAeffect()->flags & vst2::effFlagsHasEditor);
        ASSERT_GE(allocations, 1);
    }
    Arm arm(0);  // the editor itself
    auto chorus = std::make_unique<AChorus>(nullptr);
    EXPECT_TRUE(chorus->constructionFailed());
    EXPECT_EQ(nullptr, chorus->getEditor());
    EXPECT_FALSE(chorus->getAeffect()->flags & vst2::effFlagsHasEditor);
}

}  // namespace
