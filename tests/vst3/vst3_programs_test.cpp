// The VST 3 build's programs, as Ardour finds and loads them: the program
// list (IUnitInfo) names every program as the VST 2 build does; a program
// chosen through the program-change parameter, as a point at a sample
// offset, sounds as the VST 2 build switched with effSetProgram at the same
// frame; and the controller's parameters follow the program chosen.
#include <gtest/gtest.h>

#include "vst3_support.h"

namespace {

using vst3test::Stereo;
using vst3test::TimedChange;

std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

class Vst3ProgramsBesideVst2 : public ::testing::TestWithParam<std::string> {};

TEST_P(Vst3ProgramsBesideVst2, TheListNamesEveryProgramAsTheVst2Build) {
    const std::string name = GetParam();
    auto v3 = vst3test::vst3(name, 44100, 512, false);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(v3 && v2);
    EXPECT_EQ(v3->programNames(), vst3test::vst2ProgramNames(*v2));
    EXPECT_EQ(v3->programCount(), v2->numPrograms());

    // The unit and list records themselves, as Ardour reads them.
    void* obj = nullptr;
    ASSERT_EQ(v3->controller()->queryInterface(vst3::kIUnitInfoIid.data(), &obj), vst3::kResultOk);
    auto* units = static_cast<vst3::IUnitInfo*>(obj);
    ASSERT_EQ(units->getUnitCount(), 1);
    vst3::UnitInfo unit{};
    ASSERT_EQ(units->getUnitInfo(0, unit), vst3::kResultOk);
    EXPECT_EQ(unit.id, vst3::kRootUnitId);
    EXPECT_EQ(unit.parentUnitId, vst3::kNoParentUnitId);
    EXPECT_EQ(vst3host::utf8(unit.name, 128), "Root");
    if (v2->numPrograms() > 0) {
        EXPECT_EQ(unit.programListId, 1);
        ASSERT_EQ(units->getProgramListCount(), 1);
        vst3::ProgramListInfo list{};
        ASSERT_EQ(units->getProgramListInfo(0, list), vst3::kResultOk);
        EXPECT_EQ(list.id, 1);
        EXPECT_EQ(vst3host::utf8(list.name, 128), "Programs");
        EXPECT_EQ(list.programCount, v2->numPrograms());
        vst3::String128 s = {};
        EXPECT_NE(units->getProgramName(1, v2->numPrograms(), s), vst3::kResultOk);
        EXPECT_NE(units->getProgramName(2, 0, s), vst3::kResultOk);
    } else {
        EXPECT_EQ(unit.programListId, vst3::kNoProgramListId);
        EXPECT_EQ(units->getProgramListCount(), 0);
    }
    units->release();
}

// The program parameter at a sample offset: the block splits there and the
// rest sounds as the chosen program. The current program's (program 0's)
// values are moved first, so that choosing another program changes the
// sound even where all programs start alike.
TEST_P(Vst3ProgramsBesideVst2, AProgramChosenAtAnOffsetSoundsAsTheVst2Switch) {
    const std::string name = GetParam();
    auto probe = vst3test::vst2(name);
    ASSERT_TRUE(probe);
    const int32_t programs = probe->numPrograms();
    if (programs < 2) {
        // Nothing to choose: no program parameter, and choosing is refused.
        auto v3 = vst3test::vst3(name);
        ASSERT_TRUE(v3);
        EXPECT_EQ(v3->programParameter(), vst3::kNoParamId);
        EXPECT_FALSE(v3->selectProgram(0));
        return;
    }
    const Stereo in = vst3test::material(44100, 0.75);
    for (int32_t k : {programs - 1, 1}) {
        SCOPED_TRACE(name + " program " + std::to_string(k));
        auto v3 = vst3test::vst3(name);
        auto v2 = vst3test::vst2(name);
        ASSERT_TRUE(v3 && v2);
        std::vector<TimedChange> changes;
        for (const auto& c : vst3test::movedSetting(*v3)) changes.push_back({0, c.id, c.value});
        const double value = static_cast<double>(k) / (programs - 1);
        changes.push_back({5000 + 123, vst3test::kProgramParam, value});  // inside the tenth block
        changes.push_back({9000, 0, 0.25});                                 // and a change after it
        const Stereo a = vst3test::renderVst3(*v3, in, 512, changes);
        const Stereo b = vst3test::renderVst2(*v2, in, 512, changes);
        EXPECT_TRUE(vst3test::sameSound(a, b));
        EXPECT_EQ(v2->program(), k);
        // Without the switch the sound differs from the switch on.
        std::vector<TimedChange> none(changes.begin(), changes.end() - 2);
        auto plain = vst3test::vst3(name);
        ASSERT_TRUE(plain);
        const Stereo c = vst3test::renderVst3(*plain, in, 512, none);
        EXPECT_EQ(vst3test::firstDifference(a, c) >= 5123 || vst3test::firstDifference(a, c) == -1, true)
            << "the sound changed before the switch";
        EXPECT_NE(vst3test::firstDifference(a, c), -1) << "the switch changed nothing";
    }
}

// Chosen on the controller (as Ardour loads a program preset), the
// program's values show in every parameter, and come back after another
// program was chosen, with the edits made to it kept (as the VST 2 build
// keeps them); the processor, told by a point in the next block, sounds as
// the VST 2 build on that program.
TEST_P(Vst3ProgramsBesideVst2, TheControllersParametersFollowTheProgram) {
    const std::string name = GetParam();
    auto v3 = vst3test::vst3(name);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(v3 && v2);
    const int32_t programs = v2->numPrograms();
    if (programs < 2) {
        // Without programs to follow, the values stay as set.
        EXPECT_EQ(v3->programParameter(), vst3::kNoParamId);
        for (const auto& c : vst3test::movedSetting(*v3)) {
            v3->setNormalized(c.id, c.value);
            EXPECT_EQ(v3->getNormalized(c.id), static_cast<double>(static_cast<float>(c.value))) << c.id;
        }
        return;
    }
    const std::vector<int32_t> visible = vst3test::visibleParameters(name, *v2);
    auto same = [&](const std::string& when) {
        for (int32_t i : visible)
            EXPECT_EQ(v3->getNormalized(static_cast<vst3::ParamID>(i)), static_cast<double>(v2->getParameter(i)))
                << when << ", parameter " << i;
        EXPECT_EQ(v3->getNormalized(vst3test::kProgramParam),
                  static_cast<double>(v2->program()) / (programs - 1))
            << when;
    };
    same("at the start");
    const std::vector<vst3host::Change> moved = vst3test::movedSetting(*v3);
    for (const auto& c : moved) {
        v3->setNormalized(c.id, c.value);
        v2->setParameter(static_cast<int32_t>(c.id), static_cast<float>(c.value));
    }
    ASSERT_TRUE(v3->flush());
    for (int32_t k : {programs - 1, 0, 1, 0}) {
        ASSERT_TRUE(v3->selectProgram(k));
        ASSERT_TRUE(v3->flush());
        v2->setProgram(k);
        same("after choosing program " + std::to_string(k));
    }
    const Stereo in = vst3test::material(44100, 0.5);
    EXPECT_TRUE(vst3test::sameSound(vst3test::renderVst3(*v3, in, 512), vst3test::renderVst2(*v2, in, 512)));
}

// The processor tells the host the new values of a program change in its
// output changes (where the host passes them), so that a host that keeps
// its own copies stays in step.
TEST_P(Vst3ProgramsBesideVst2, AProgramChangeReportsTheNewValues) {
    const std::string name = GetParam();
    auto v3 = vst3test::vst3(name);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(v3 && v2);
    const int32_t programs = v2->numPrograms();
    if (programs < 2) {
        // A program change it has no parameter for is ignored: nothing
        // reported, the sound as before.
        const vst3host::Change c = {vst3test::kProgramParam, 0, 1.0};
        ASSERT_TRUE(v3->flush(&c, 1));
        for (size_t i = 0; i < v3->outputChangeCount(); ++i)
            EXPECT_NE(v3->outputChanges()[i].id, vst3test::kProgramParam);
        const Stereo in = vst3test::material(44100, 0.25);
        EXPECT_TRUE(vst3test::sameSound(vst3test::renderVst3(*v3, in, 512), vst3test::renderVst2(*v2, in, 512)));
        return;
    }
    const vst3host::Change c = {vst3test::kProgramParam, 0, 1.0};
    ASSERT_TRUE(v3->flush(&c, 1));
    v2->setProgram(programs - 1);
    int reported = 0;
    for (size_t i = 0; i < v3->outputChangeCount(); ++i) {
        const vst3host::Change& out = v3->outputChanges()[i];
        if (out.id == vst3test::kProgramParam) continue;
        EXPECT_EQ(out.value, static_cast<double>(v2->getParameter(static_cast<int32_t>(out.id)))) << out.id;
        ++reported;
    }
    EXPECT_EQ(reported, static_cast<int>(vst3test::visibleParameters(name, *v2).size()));
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, Vst3ProgramsBesideVst2, ::testing::ValuesIn(vst3test::names()), nameOf);

}  // namespace
