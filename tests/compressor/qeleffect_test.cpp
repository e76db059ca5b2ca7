// Qeleffect as the editor build will use it: setParameter is virtual and
// setProgram goes through it in a fixed order; an editor is notified of
// every setParameter.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "qeleffect.h"

namespace {

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// Records what reaches the overridden setParameter and the editor hook, the
// way the editor build forwards them.
class RecordingEffect : public Qeleffect {
public:
    RecordingEffect() : Qeleffect(host) {}
    void setParameter(int32_t index, float value) override {
        calls.emplace_back(index, value);
        Qeleffect::setParameter(index, value);
    }
    std::vector<std::pair<int32_t, float>> calls;
    int editorUpdates = 0;

protected:
    void postUpdateEditor() override { ++editorUpdates; }
};

TEST(Qeleffect, SetProgramReappliesEveryValueInItsOrder) {
    RecordingEffect fx;
    ASSERT_FALSE(fx.constructionFailed());
    fx.setParameter(Qeleffect::kAmount, 0.25f);
    fx.setParameter(Qeleffect::kInputGain, 0.75f);
    fx.calls.clear();
    fx.setProgram(0);  // the same program, unchanged values: applied again all the same
    const std::vector<std::pair<int32_t, float>> expected = {
        {1, 0.3f}, {2, 0.1f}, {3, 0.25f}, {4, 0.6f}, {0, 0.75f}, {5, 1.0f}};
    EXPECT_EQ(fx.calls, expected);
}

TEST(Qeleffect, EditorHearsOfEverySetParameterOnceRegistered) {
    RecordingEffect fx;
    fx.setParameter(0, 0.2f);
    EXPECT_EQ(fx.editorUpdates, 0);  // no editor yet
    new vst2::AEffEditor(&fx);        // registers itself; the effect owns it
    fx.setParameter(0, 0.2f);
    fx.setParameter(9, 0.2f);  // even an index outside the table
    EXPECT_EQ(fx.editorUpdates, 2);
    fx.setProgram(1);
    EXPECT_EQ(fx.editorUpdates, 8);
    EXPECT_EQ(fx.getParameter(9), 0.0f);
}

}  // namespace
