// The VST 3 build's state: saved from an instance whose programs and
// parameters were changed and restored into a fresh one, it sounds as the
// saved instance (and as the VST 2 build with the same changes); a record
// written here from the VST 2 build's bank, by the layout the formats
// share, loads as that bank; and every malformed record is refused with
// kResultFalse and changes nothing, neither the state nor the sound.
#include <gtest/gtest.h>

#include <limits>

#include "state_records.h"
#include "vst3_support.h"

namespace {

using vst3test::Stereo;

std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

using namespace staterecords;

// --- Changing an instance the same way in both builds ---------------------------------

// Programs changed as a host does: a program chosen, its values moved, a
// second program chosen and moved, the first chosen again. The same steps
// through the VST 3 controller (each step's values reaching the processor
// before the next) and on a VST 2 instance.
// The two programs the changes use: the last and another.
int32_t firstProgram(int32_t programs) { return programs - 1; }
int32_t secondProgram(int32_t programs) { return programs > 2 ? 1 : 0; }

void changeVst3(vst3host::Plugin& p) {
    const std::vector<vst3host::Change> moved = vst3test::movedSetting(p);
    const int32_t programs = p.programParameter() != vst3::kNoParamId ? p.programCount() : 0;
    if (programs >= 2) {
        ASSERT_TRUE(p.selectProgram(firstProgram(programs)));
        ASSERT_TRUE(p.flush());
    }
    for (const auto& c : moved) p.setNormalized(c.id, c.value);
    ASSERT_TRUE(p.flush());
    if (programs >= 2) {
        ASSERT_TRUE(p.selectProgram(secondProgram(programs)));
        ASSERT_TRUE(p.flush());
        for (size_t k = 0; k < moved.size(); k += 2) p.setNormalized(moved[k].id, 1.0 - moved[k].value);
        ASSERT_TRUE(p.flush());
        ASSERT_TRUE(p.selectProgram(firstProgram(programs)));
        ASSERT_TRUE(p.flush());
    }
}

void changeVst2(host::Plugin& p, const std::vector<vst3host::Change>& moved) {
    const int32_t programs = p.numPrograms();
    if (programs >= 2) p.setProgram(firstProgram(programs));
    for (const auto& c : moved) p.setParameter(static_cast<int32_t>(c.id), static_cast<float>(c.value));
    if (programs >= 2) {
        p.setProgram(secondProgram(programs));
        for (size_t k = 0; k < moved.size(); k += 2)
            p.setParameter(static_cast<int32_t>(moved[k].id), static_cast<float>(1.0 - moved[k].value));
        p.setProgram(firstProgram(programs));
    }
}

class Vst3StateBesideVst2 : public ::testing::TestWithParam<std::string> {};

TEST_P(Vst3StateBesideVst2, ARestoredStateSoundsAsTheSavedInstance) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto saved = vst3test::vst3(name);
    ASSERT_TRUE(saved);
    changeVst3(*saved);
    const vst3host::State s = saved->saveState();
    ASSERT_TRUE(s.ok);
    // Written from where the host's stream stood (after its header).
    ASSERT_GE(s.component.size(), 20u);
    EXPECT_EQ(std::string(s.component.begin(), s.component.begin() + 4), "SuSt");
    EXPECT_EQ(le32(s.component, 4), 1u);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(v2);
    EXPECT_EQ(le32(s.component, 8), static_cast<uint32_t>(v2->effect()->uniqueID));
    EXPECT_EQ(le32(s.component, 12), (v2->effect()->flags & vst2::effFlagsProgramChunks) ? kKindChunk : kKindPrograms);

    auto fresh = vst3test::vst3(name);
    ASSERT_TRUE(fresh);
    ASSERT_TRUE(fresh->restoreState(s));
    // The controller shows the restored values.
    for (const auto& info : saved->parameters())
        EXPECT_EQ(fresh->getNormalized(info.id), saved->getNormalized(info.id)) << info.id;
    // Saved again, the values the VST 2 build holds after loading the same
    // bank (a value loaded is the effect's own: a stepped one may come back
    // snapped to its step), the names the VST 2 build shows, and from then
    // on the same bytes.
    const Bytes again = fresh->saveState().component;
    if (le32(s.component, 12) == kKindPrograms) {
        auto loaded = vst3test::vst2(name);
        ASSERT_TRUE(loaded);
        loadBank(*loaded, s.component);
        EXPECT_EQ(valuesOf(again), valuesOf(programsRecord(*loaded)));
        EXPECT_EQ(fresh->programNames(), vst3test::vst2ProgramNames(*loaded));
    } else {
        EXPECT_EQ(again, s.component);
    }
    auto third = vst3test::vst3(name);
    ASSERT_TRUE(third);
    ASSERT_EQ(third->setComponentState(again), vst3::kResultOk);
    EXPECT_EQ(third->saveState().component, again);

    changeVst2(*v2, vst3test::movedSetting(*saved));
    const Stereo a = vst3test::renderVst3(*saved, in, 512);
    const Stereo b = vst3test::renderVst3(*fresh, in, 512);
    const Stereo c = vst3test::renderVst2(*v2, in, 512);
    EXPECT_TRUE(vst3test::sameSound(a, b));
    EXPECT_TRUE(vst3test::sameSound(a, c));
    auto plain = vst3test::vst3(name);
    ASSERT_TRUE(plain);
    EXPECT_NE(vst3test::firstDifference(b, vst3test::renderVst3(*plain, in, 512)), -1) << "the state changed nothing";

    // Every program came back, not only the current one.
    if (saved->programParameter() != vst3::kNoParamId) {
        const int32_t programs = saved->programCount();
        for (int32_t k : {secondProgram(programs), firstProgram(programs), 0}) {
            ASSERT_TRUE(saved->selectProgram(k));
            ASSERT_TRUE(fresh->selectProgram(k));
            for (const auto& info : saved->parameters()) {
                if (info.flags & vst3::kIsProgramChange) continue;
                EXPECT_EQ(fresh->getNormalized(info.id), saved->getNormalized(info.id))
                    << "program " << k << " parameter " << info.id;
            }
        }
        EXPECT_EQ(fresh->programNames(), saved->programNames());
    }
}

// A record this test writes from the VST 2 build (its bank, or its chunk)
// is taken as that bank: the layout is the one the formats share.
TEST_P(Vst3StateBesideVst2, ARecordOfTheVst2BuildsBankSoundsAsIt) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto v2 = vst3test::vst2(name);
    auto v3 = vst3test::vst3(name);
    ASSERT_TRUE(v2 && v3);
    Bytes record;
    if (v2->effect()->flags & vst2::effFlagsProgramChunks) {
        const Bytes curve = vitraneCurve();
        ASSERT_EQ(v2->dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(curve.size()),
                               const_cast<uint8_t*>(curve.data())),
                  1);
        record = chunkRecord(static_cast<uint32_t>(v2->effect()->uniqueID), vst2Chunk(*v2));
    } else {
        changeVst2(*v2, vst3test::movedSetting(*v3));
        record = programsRecord(*v2);
    }
    ASSERT_EQ(v3->setComponentState(record), vst3::kResultOk);
    for (int32_t i : vst3test::visibleParameters(name, *v2))
        EXPECT_EQ(v3->getNormalized(static_cast<vst3::ParamID>(i)), static_cast<double>(v2->getParameter(i))) << i;
    EXPECT_TRUE(vst3test::sameSound(vst3test::renderVst3(*v3, in, 512), vst3test::renderVst2(*v2, in, 512)));
}

// --- Refusals ------------------------------------------------------------------------------

TEST_P(Vst3StateBesideVst2, MalformedRecordsAreRefusedAndChangeNothing) {
    const std::string name = GetParam();
    const auto names = vst3test::names();
    const std::string otherName = names[(std::find(names.begin(), names.end(), name) - names.begin() + 1) %
                                        static_cast<long>(names.size())];
    auto other = vst3test::vst3(otherName);
    ASSERT_TRUE(other);
    const Bytes otherState = other->saveState().component;

    const Stereo in = vst3test::material(44100, 0.5);
    auto target = vst3test::vst3(name);
    auto twin = vst3test::vst3(name);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(target && twin && v2);
    changeVst3(*target);
    changeVst3(*twin);
    const vst3host::State before = target->saveState();
    ASSERT_TRUE(before.ok);
    std::vector<double> values;
    for (const auto& info : target->parameters()) values.push_back(target->getNormalized(info.id));

    const std::vector<Bad> bad = badRecords(name, before.component, otherState, *v2);
    for (const Bad& b : bad) {
        SCOPED_TRACE(name + ": " + b.what);
        vst3host::MemoryStream s(b.bytes);
        EXPECT_EQ(target->component()->setState(&s), vst3::kResultFalse);
        vst3host::MemoryStream again(b.bytes);
        EXPECT_EQ(target->controller()->setComponentState(&again), vst3::kResultFalse);
        EXPECT_EQ(target->saveState().component, before.component);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(target->getNormalized(target->parameters()[i].id), values[i]) << target->parameters()[i].id;
    }
    // The sound after all of them is the sound of the twin that never saw one.
    EXPECT_TRUE(vst3test::sameSound(vst3test::renderVst3(*target, in, 512), vst3test::renderVst3(*twin, in, 512)));
    // And the good record is still taken.
    EXPECT_EQ(target->setComponentState(before.component), vst3::kResultOk);
}

// Streams are used from where they stand, as inside Ardour's container:
// the record is written after what the stream already holds (no seek back
// before it), and read from the stream's position, taking only the
// record's bytes even when more follow.
TEST_P(Vst3StateBesideVst2, StreamsAreUsedFromWhereTheyStand) {
    auto v3 = vst3test::vst3(GetParam());
    ASSERT_TRUE(v3);
    changeVst3(*v3);
    vst3host::MemoryStream out = vst3host::MemoryStream::withPrefix(48);
    const Bytes head(out.bytes().begin(), out.bytes().end());
    ASSERT_EQ(v3->component()->getState(&out), vst3::kResultOk);
    EXPECT_GE(out.lowestSeek, 48) << "the plug-in sought back before its own record";
    EXPECT_TRUE(std::equal(head.begin(), head.end(), out.bytes().begin())) << "the host's bytes were overwritten";
    const Bytes record = out.written();
    EXPECT_EQ(record, v3->saveState().component);

    Bytes container = head;
    container.insert(container.end(), record.begin(), record.end());
    for (int i = 0; i < 16; ++i) container.push_back(static_cast<uint8_t>(0xC0 + i));  // the next chunk
    vst3host::MemoryStream in(container, 48);
    auto fresh = vst3test::vst3(GetParam());
    ASSERT_TRUE(fresh);
    ASSERT_EQ(fresh->component()->setState(&in), vst3::kResultOk);
    EXPECT_EQ(in.position(), static_cast<int64_t>(48 + record.size()));
    EXPECT_GE(in.lowestSeek, 48);
    vst3host::MemoryStream in2(container, 48);
    ASSERT_EQ(fresh->controller()->setComponentState(&in2), vst3::kResultOk);
    EXPECT_EQ(in2.position(), static_cast<int64_t>(48 + record.size()));
    // Taken as the same record given on its own is taken.
    auto alone = vst3test::vst3(GetParam());
    ASSERT_TRUE(alone);
    ASSERT_EQ(alone->setComponentState(record), vst3::kResultOk);
    EXPECT_EQ(fresh->saveState().component, alone->saveState().component);
}

// The controller's own state is empty: it writes nothing and takes an empty stream.
TEST_P(Vst3StateBesideVst2, TheControllersOwnStateIsEmpty) {
    auto v3 = vst3test::vst3(GetParam());
    ASSERT_TRUE(v3);
    const vst3host::State s = v3->saveState();
    EXPECT_EQ(s.controllerResult, vst3::kResultOk);
    EXPECT_TRUE(s.controller.empty());
    vst3host::MemoryStream empty;
    EXPECT_EQ(v3->controller()->setState(&empty), vst3::kResultOk);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, Vst3StateBesideVst2, ::testing::ValuesIn(vst3test::names()), nameOf);

}  // namespace
