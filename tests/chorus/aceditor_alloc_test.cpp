// The chorus without its editor: when the editor object cannot be allocated
// the effect marks itself as failed, so the entry point refuses the instance
// instead of handing a host a plug-in that claims no editor.
#include <gtest/gtest.h>

#include <memory>
#include <new>

#include "aceditor.h"
#include "achorus.h"
#include "failing_allocations.h"

using testing_support::FailingAllocations;

// The non-throwing single-object allocations are the ones that can be made to fail.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (FailingAllocations::fails()) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}

namespace {

TEST(ChorusEditorAllocation, NoEditorRefusesTheInstance) {
    {
        FailingAllocations arm(-1);
        AChorus chorus(nullptr);
        EXPECT_FALSE(chorus.constructionFailed());
        EXPECT_NE(nullptr, dynamic_cast<ACEditor*>(chorus.getEditor()));
        EXPECT_TRUE(chorus.getAeffect()->flags & vst2::effFlagsHasEditor);
        ASSERT_GE(FailingAllocations::count(), 1);
    }
    FailingAllocations arm(0);  // the editor itself
    auto chorus = std::make_unique<AChorus>(nullptr);
    EXPECT_TRUE(chorus->constructionFailed());
    EXPECT_EQ(nullptr, chorus->getEditor());
    EXPECT_FALSE(chorus->getAeffect()->flags & vst2::effFlagsHasEditor);
}

}  // namespace
