// The CLAP build's state is the VST 3 build's record: saved in CLAP it
// restores in VST 3 (through the suite's VST 3 host) and the reverse, and
// the instances sound alike; a record written from the VST 2 build's bank
// loads as that bank; streams that move few bytes per call carry the same
// record; every malformed record of the VST 3 tests' table is refused with
// false and changes nothing, neither the values nor the sound; a load that
// changed values tells the host (params.rescan with the values flag).
#include <gtest/gtest.h>

#include "../vst3/state_records.h"
#include "clap_support.h"

namespace {

using namespace staterecords;
using claptest::Stereo;

class ClapState : public ::testing::TestWithParam<std::string> {};

// Every parameter moved by events through flush (active, not processing:
// on the audio thread, as a host sends them before processing starts).
void changeClap(claphost::Plugin& p, std::vector<claphost::Change>* setting = nullptr) {
    const std::vector<claphost::Change> moved = claptest::movedSetting(p);
    const bool wasProcessing = p.processing();
    p.stopProcessing();
    ASSERT_TRUE(p.flush(moved.data(), moved.size()));
    if (wasProcessing) {
        ASSERT_TRUE(p.startProcessing());
    }
    if (setting) *setting = moved;
}

Bytes saved(const claphost::Plugin& p, const claphost::StreamOptions& s = {}) {
    Bytes b;
    EXPECT_TRUE(p.saveState(b, s));
    return b;
}

TEST_P(ClapState, SavedInClapItRestoresInVst3AndSoundsAlike) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto c = claptest::clap(name);
    ASSERT_TRUE(c);
    changeClap(*c);
    const Bytes record = saved(*c);
    ASSERT_GE(record.size(), 20u);
    EXPECT_EQ(std::string(record.begin(), record.begin() + 4), "SuSt");
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(v2);
    EXPECT_EQ(le32(record, 8), static_cast<uint32_t>(v2->effect()->uniqueID));

    auto v3 = vst3test::vst3(name);
    ASSERT_TRUE(v3);
    ASSERT_EQ(v3->setComponentState(record), vst3::kResultOk);
    // The VST 3 controller shows what CLAP's get_value gives.
    for (const claphost::Parameter& info : c->parameters())
        EXPECT_EQ(claptest::plainStep(info, v3->getNormalized(info.id)), c->value(info.id)) << info.id;
    // And both save the same record from then on.
    EXPECT_EQ(v3->saveState().component, record);
    EXPECT_TRUE(vst3test::sameSound(claptest::renderClap(*c, in, 512), vst3test::renderVst3(*v3, in, 512)));
    auto plain = vst3test::vst3(name);
    ASSERT_TRUE(plain);
    EXPECT_NE(vst3test::firstDifference(vst3test::renderVst3(*v3, in, 512), vst3test::renderVst3(*plain, in, 512)),
              -1)
        << "the state changed nothing";
}

TEST_P(ClapState, SavedInVst3ItRestoresInClapAndSoundsAlike) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto v3 = vst3test::vst3(name);
    ASSERT_TRUE(v3);
    // Programs and values changed through the VST 3 controller.
    const int32_t programs = v3->programParameter() != vst3::kNoParamId ? v3->programCount() : 0;
    if (programs >= 2) {
        ASSERT_TRUE(v3->selectProgram(programs - 1));
        ASSERT_TRUE(v3->flush());
    }
    for (const auto& ch : vst3test::movedSetting(*v3)) v3->setNormalized(ch.id, ch.value);
    ASSERT_TRUE(v3->flush());
    const vst3host::State s = v3->saveState();
    ASSERT_TRUE(s.ok);

    for (bool active : {false, true}) {
        SCOPED_TRACE(active ? "loaded while active" : "loaded before activation");
        auto c = claptest::clap(name, 44100, 512, active);
        ASSERT_TRUE(c);
        ASSERT_TRUE(c->loadState(s.component));
        EXPECT_EQ(c->lastStreamRead(), s.component.size());
        if (!active) {
            std::srand(vst3test::kSeed);
            ASSERT_TRUE(c->start(44100, 512));
        }
        for (const claphost::Parameter& info : c->parameters())
            EXPECT_EQ(c->value(info.id), claptest::plainStep(info, v3->getNormalized(info.id))) << info.id;
        // Saved again: what a VST 3 instance given the same record saves.
        auto again = vst3test::vst3(name);
        ASSERT_TRUE(again);
        ASSERT_EQ(again->setComponentState(s.component), vst3::kResultOk);
        EXPECT_EQ(saved(*c), again->saveState().component);
        auto fresh = vst3test::vst3(name);
        ASSERT_TRUE(fresh);
        ASSERT_EQ(fresh->setComponentState(s.component), vst3::kResultOk);
        EXPECT_TRUE(vst3test::sameSound(claptest::renderClap(*c, in, 512), vst3test::renderVst3(*fresh, in, 512)));
    }
}

// A record written here from the VST 2 build's bank (or chunk) is taken as
// that bank and sounds as it.
TEST_P(ClapState, ARecordOfTheVst2BuildsBankSoundsAsIt) {
    const std::string name = GetParam();
    const Stereo in = vst3test::material(44100, 0.5);
    auto v2 = vst3test::vst2(name);
    auto c = claptest::clap(name);
    ASSERT_TRUE(v2 && c);
    Bytes record;
    if (v2->effect()->flags & vst2::effFlagsProgramChunks) {
        const Bytes curve = vitraneCurve();
        ASSERT_EQ(v2->dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(curve.size()),
                               const_cast<uint8_t*>(curve.data())),
                  1);
        record = chunkRecord(static_cast<uint32_t>(v2->effect()->uniqueID), vst2Chunk(*v2));
    } else {
        claptest::setVst2(*v2, claptest::movedSetting(*c), c->parameters());
        if (v2->numPrograms() >= 2) v2->setProgram(1);
        record = programsRecord(*v2);
    }
    ASSERT_TRUE(c->loadState(record));
    for (const claphost::Parameter& info : c->parameters())
        EXPECT_EQ(c->value(info.id), claptest::vst2Plain(*v2, info)) << info.id;
    EXPECT_TRUE(vst3test::sameSound(claptest::renderClap(*c, in, 512),
                                    claptest::renderVst2(*v2, in, 512, {}, c->parameters())));
}

// Streams may move fewer bytes than asked, down to one per call: the same
// record goes out and comes in, read to its end and no further.
TEST_P(ClapState, StreamsOfFewBytesPerCall) {
    const std::string name = GetParam();
    auto c = claptest::clap(name, 44100, 512, false);
    ASSERT_TRUE(c);
    changeClap(*c);
    const Bytes whole = saved(*c);
    for (size_t chunk : {1u, 3u, 7u}) {
        SCOPED_TRACE(chunk);
        EXPECT_EQ(saved(*c, {chunk, -1}), whole);
        auto d = claptest::clap(name, 44100, 512, false);
        ASSERT_TRUE(d);
        Bytes more = whole;
        more.insert(more.end(), 16, 0xC5);  // what follows in a host's file
        ASSERT_TRUE(d->loadState(more, {chunk, -1}));
        EXPECT_EQ(d->lastStreamRead(), whole.size()) << "read past the record";
        EXPECT_EQ(saved(*d), whole);
    }
}

TEST_P(ClapState, MalformedRecordsAreRefusedAndChangeNothing) {
    const std::string name = GetParam();
    const auto names = claptest::names();
    const std::string otherName = names[(std::find(names.begin(), names.end(), name) - names.begin() + 1) %
                                        static_cast<long>(names.size())];
    auto other = claptest::clap(otherName, 44100, 512, false);
    ASSERT_TRUE(other);
    const Bytes otherState = saved(*other);

    const Stereo in = vst3test::material(44100, 0.5);
    auto target = claptest::clap(name);
    auto twin = claptest::clap(name);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(target && twin && v2);
    changeClap(*target);
    changeClap(*twin);
    const Bytes before = saved(*target);
    std::vector<double> values;
    for (const auto& info : target->parameters()) values.push_back(target->value(info.id));
    const size_t rescans = target->paramRescans().size();

    std::vector<Bad> bad = badRecords(name, before, otherState, *v2);
    // And the good record through a stream that fails part way.
    bad.push_back({"a stream failing half way", before});
    for (const Bad& b : bad) {
        SCOPED_TRACE(name + ": " + b.what);
        const claphost::StreamOptions s = b.what == "a stream failing half way"
                                              ? claphost::StreamOptions{0, static_cast<int64_t>(before.size() / 2)}
                                              : claphost::StreamOptions{};
        EXPECT_FALSE(target->loadState(b.bytes, s));
        EXPECT_EQ(saved(*target), before);
        for (size_t i = 0; i < values.size(); ++i)
            EXPECT_EQ(target->value(target->parameters()[i].id), values[i]) << target->parameters()[i].id;
    }
    EXPECT_EQ(target->paramRescans().size(), rescans) << "a refused state told the host of new values";
    EXPECT_TRUE(vst3test::sameSound(claptest::renderClap(*target, in, 512), claptest::renderClap(*twin, in, 512)));
    EXPECT_TRUE(target->loadState(before));
}

// A load that changed values asks the host to read them again.
TEST_P(ClapState, ALoadThatChangedValuesTellsTheHost) {
    const std::string name = GetParam();
    auto c = claptest::clap(name, 44100, 512, false);
    ASSERT_TRUE(c);
    changeClap(*c);
    const Bytes moved = saved(*c);
    auto d = claptest::clap(name, 44100, 512, false);
    ASSERT_TRUE(d);
    ASSERT_TRUE(d->loadState(moved));
    const std::vector<uint32_t> rescans = d->paramRescans();
    ASSERT_FALSE(rescans.empty());
    EXPECT_TRUE(rescans.back() & clap::CLAP_PARAM_RESCAN_VALUES);
    EXPECT_EQ(d->misplacedCalls(), 0) << d->firstMisplacedCall();
    // Without the host's params extension, nothing is asked and the load works.
    claphost::Plugin::Options o;
    o.offerParams = false;
    auto e = claptest::clap(name, 44100, 512, false, o);
    ASSERT_TRUE(e);
    ASSERT_TRUE(e->loadState(moved));
    EXPECT_TRUE(e->paramRescans().empty());
    EXPECT_EQ(saved(*e), moved);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, ClapState, ::testing::ValuesIn(claptest::names()), claptest::nameOf);

}  // namespace
