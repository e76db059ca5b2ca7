// The frame's parameter table routine, the shared kernel and the editor
// build, on small stand-in effects: one with a named-field record applied in
// its own order, one of the first interface generation with a `values`
// record, and one without programs that has a trigger row.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstring>
#include <string>
#include <thread>
#include <type_traits>
#include <utility>
#include <vector>

#include "editorbuild.h"
#include "paramtable.h"

namespace {

// A stand-in effect whose kernel is silence.
template <class Effect, class Program, int N, class Base = vst2::AudioEffectX>
class Silent : public vst2::TableEffect<Effect, Program, N, Base> {
public:
    using vst2::TableEffect<Effect, Program, N, Base>::TableEffect;
    // Neither mode writes a sample, so the tests built on this base look at parameters, programs
    // and texts, not at output buffers. It is public here, which is why these effects need no
    // friend declaration for their kernel.
    template <bool Accumulate>
    void run(float**, float**, int32_t) {}
};

// --- A named-field record, applied in its own order -----------------------

struct NamedProgram {
    // The fields stand in another order than the parameters, with the name in between. A routine
    // that reached values by position would read the wrong ones, so the table has to bind a field
    // to its row by member pointer.
    vst2::Relaxed<float> gamma;  // parameter 2
    vst2::Relaxed<float> alpha;  // parameter 0
    vst2::ProgramName<> name;
    vst2::Relaxed<float> beta;  // parameter 1
};
// Three floats of 4 bytes and a 24-byte name make 36 bytes.
static_assert(sizeof(NamedProgram) == 3 * sizeof(float) + 24, "no padding");
static_assert(std::is_standard_layout<NamedProgram>::value, "a plain record");
// gamma and alpha come before the name, so it starts at byte 8. offsetof relies on the standard
// layout asserted above.
static_assert(offsetof(NamedProgram, name) == 2 * sizeof(float), "fields in declared order");

// Logs what the table routine does with its rows. Alpha and Beta have apply functions that write
// to `applied`; Gamma has none, so a set of parameter 2 changes its value but adds no entry.
class Named : public vst2::TableEffect<Named, NamedProgram, 3> {
public:
    // Choosing program 0 applies the initial values during construction, so `applied` already
    // holds (0, 0.25) and (1, 1.0) and `derived` is 2.0 when a test gets the object. Tests that
    // compare the log clear it first.
    explicit Named(int32_t programs = 4) : TableEffect(nullptr, programs, kTable) { setProgram(0); }

    std::vector<std::pair<int32_t, float>> applied;  // (index, value) of every apply
    float derived = 0.0f;                            // shown by parameter 1
    int redraws = 0;

    using TableEffect::copyCurrentProgram;
    using TableEffect::currentProgram;
    using TableEffect::storedProgramName;

protected:
    // Counts calls of the redraw hook, so a test can tell whether the setter called it and how
    // often.
    void postUpdateEditor() override { ++redraws; }

private:
    // run is private, so the base's shared kernel code needs this friend to reach it.
    friend struct vst2::KernelAccess;
    // The mode is a compile-time constant: process uses the adding form and processReplacing the
    // overwriting one, and both share the same arithmetic.
    template <bool Accumulate>
    void run(float** inputs, float** outputs, int32_t frames) {
        for (int32_t i = 0; i < frames; ++i) {
            // Alpha is a plain gain on the first channel; no other channel is touched, so callers
            // may pass a single buffer.
            const float y = inputs[0][i] * values_[0];
            if (Accumulate)
                outputs[0][i] += y;
            else
                outputs[0][i] = y;
        }
    }

    // Defined after the class, where Named is complete and the row lambdas can use its members.
    static const Table kTable;
};

// Gives expected texts that differ from the stored value: 0.25 is shown as "2.500000". It takes
// just the value, while Beta's display also takes the effect; the table accepts both forms.
void showTimes10(float v, char* text) { vst2::float2string(10.0f * v, text); }

// A row's position is its parameter index. The closing list {2, 0, 1} is the order in which a
// program is applied: Gamma, Alpha, Beta. Gamma's row leaves out the steps, so it has no
// properties to report.
const Named::Table Named::kTable = {
    {
        // name, label, display, program field, apply, initial, steps
        {"Alpha", "dB", showTimes10, &NamedProgram::alpha,
         [](Named& fx, float v) { fx.applied.emplace_back(0, v); }, 0.25f,
         vst2::integerSteps(0, 400, 1, 25)},
        {"Beta", "",
         [](const Named& fx, float, char* text) { vst2::float2string(fx.derived, text); },
         &NamedProgram::beta,
         [](Named& fx, float v) {
             // The display function reads `derived` and ignores the value passed to it, so Beta's
             // text is right only after this apply has run: 0.75 gives 1.5.
             fx.applied.emplace_back(1, v);
             fx.derived = 2.0f * v;
         },
         1.0f, vst2::kSwitchSteps},
        {"Gamma", "Hz", showTimes10, &NamedProgram::gamma, nullptr, 0.5f},
    },
    "Init",
    vst2::NameDisplay::kNumberedInit,
    {{2, 0, 1}},
};

// Records the calls that reach the virtual setParameter, as an editor build does.
class NamedRecorder : public Named {
public:
    // The call is noted before it is forwarded, so indices that the table refuses are recorded
    // too. The setProgram(0) in Named's constructor runs before this class exists, so `calls`
    // starts empty.
    void setParameter(int32_t index, float value) override {
        calls.emplace_back(index, value);
        Named::setParameter(index, value);
    }
    std::vector<std::pair<int32_t, float>> calls;
};

// An editor that records what its effect tells it.
class StandInEditor : public vst2::AEffEditor {
public:
    explicit StandInEditor(vst2::AudioEffect* fx) : AEffEditor(fx) {}
    // Indices are kept as they arrive, without a range check, so a test can see what was forwarded
    // for an index beyond the rows.
    void parameterChanged(int32_t index, float value) override { heard.emplace_back(index, value); }
    std::vector<std::pair<int32_t, float>> heard;
};

std::string text(vst2::AudioEffect& fx, void (vst2::AudioEffect::*get)(int32_t, char*), int32_t i) {
    char buf[256];
    // The filler tells a getter that wrote nothing from one that wrote an empty string: the first
    // gives 255 times 'x', the second "".
    std::memset(buf, 'x', sizeof buf);
    // Ends the filler, so that building the string stops inside the buffer when the getter leaves
    // it alone.
    buf[255] = 0;
    (fx.*get)(i, buf);
    return buf;
}

std::string programName(vst2::AudioEffect& fx) {
    // The preset text would come back unchanged if the getter wrote nothing.
    char buf[256] = "untouched";
    fx.getProgramName(buf);
    return buf;
}

TEST(ParamTable, TextsComeFromTheRowsAndOnlyFromThem) {
    Named fx;
    // The 256-byte buffer in text() less its terminator.
    const std::string untouched(255, 'x');
    const struct {
        int32_t index;
        const char *name, *label, *display;
    } cases[] = {
        {0, "Alpha", "dB", "2.500000"},
        {1, "Beta", "", "2.000000"},  // a derived value: 2 x 1.0
        {2, "Gamma", "Hz", "5.000000"},
    };
    // The displays follow from the initial values: 10 x 0.25 for Alpha and 10 x 0.5 for Gamma.
    for (const auto& c : cases) {
        EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterName, c.index), c.name);
        EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterLabel, c.index), c.label);
        EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterDisplay, c.index), c.display);
    }
    // One index below the rows, the first one past them and one far past. The getters must leave
    // the caller's buffer as it was, not even ending it early.
    for (int32_t index : {-1, 3, 1000}) {
        EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterName, index), untouched);
        EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterLabel, index), untouched);
        EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterDisplay, index), untouched);
    }
}

TEST(ParamTable, SetStoresInValueAndCurrentProgramThenApplies) {
    Named fx;
    // Drops the two entries left by the constructor's setProgram(0).
    fx.applied.clear();
    fx.setParameter(1, 0.75f);
    EXPECT_EQ(fx.getParameter(1), 0.75f);
    EXPECT_EQ(fx.currentProgram()->beta.load(), 0.75f);
    EXPECT_EQ(fx.derived, 1.5f);
    fx.setParameter(2, 0.125f);  // stored only
    EXPECT_EQ(fx.currentProgram()->gamma.load(), 0.125f);
    // Gamma has no apply function, yet its text follows the new value: 10 x 0.125.
    EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterDisplay, 2), "1.250000");
    // One entry for two sets, because just Beta's row has something to apply.
    const std::vector<std::pair<int32_t, float>> applied = {{1, 0.75f}};
    EXPECT_EQ(fx.applied, applied);

    // Beyond the rows nothing is stored or applied.
    fx.setParameter(3, 0.5f);
    fx.setParameter(-1, 0.5f);
    EXPECT_EQ(fx.applied, applied);
    // Reading beyond the rows gives 0, and the refused 0.5 has left no trace.
    EXPECT_EQ(fx.getParameter(3), 0.0f);
    EXPECT_EQ(fx.getParameter(-1), 0.0f);

    // Another program keeps its own values until it is chosen.
    fx.setProgram(2);
    // Program 2 still holds the initial values of the rows, so the sets made in program 0 went to
    // that record alone.
    EXPECT_EQ(fx.getParameter(1), 1.0f);
    EXPECT_EQ(fx.getParameter(2), 0.5f);
    fx.setProgram(0);
    // The values come back from program 0's record, which shows that setParameter wrote there and
    // not just to the live value.
    EXPECT_EQ(fx.getParameter(1), 0.75f);
    EXPECT_EQ(fx.getParameter(2), 0.125f);
}

TEST(ParamTable, SetProgramAppliesTheRecordInTheTablesOrderThroughTheVirtualSetter) {
    NamedRecorder fx;
    // The test values are sums of powers of two, such as 0.0625 = 1/16, so a float holds them
    // exactly and they can be compared with ==.
    fx.setParameter(0, 0.5f);
    fx.setParameter(2, 0.0625f);
    fx.calls.clear();
    fx.setProgram(0);  // unchanged values are applied all the same
    // Index order would be 0, 1, 2; the table's own order puts Gamma first. Beta was not set, so
    // it still has its initial 1.0.
    const std::vector<std::pair<int32_t, float>> order = {{2, 0.0625f}, {0, 0.5f}, {1, 1.0f}};
    EXPECT_EQ(fx.calls, order);

    fx.calls.clear();
    fx.setProgram(4);  // the bank holds 0..3
    fx.setProgram(-1);
    // A program index outside the bank is dropped before a single value is applied, and the
    // current program stays 0.
    EXPECT_TRUE(fx.calls.empty());
    EXPECT_EQ(fx.getProgram(), 0);

    fx.setProgram(3);
    // An untouched program, so these are the rows' initial values, again in the table's order.
    const std::vector<std::pair<int32_t, float>> fresh = {{2, 0.5f}, {0, 0.25f}, {1, 1.0f}};
    EXPECT_EQ(fx.calls, fresh);
    EXPECT_EQ(fx.getProgram(), 3);
}

// A setter that changes what a later row of the same program holds: the
// program is applied from the values it held when setProgram began.
struct RewritingProgram {
    vst2::Relaxed<float> a, b;
    vst2::ProgramName<> name;
};
// A's apply function calls setParameter for B, which changes the current program's record while
// setProgram is still working through it.
class Rewriting : public Silent<Rewriting, RewritingProgram, 2> {
public:
    // No program is chosen here, so `seenB` stays empty until the test calls setProgram.
    Rewriting() : Silent(nullptr, 2, kTable) {}
    std::vector<float> seenB;
    static const Table kTable;
};
// No order is given, and the test relies on A being applied before B.
const Rewriting::Table Rewriting::kTable = {
    {
        {"A", "", vst2::float2string, &RewritingProgram::a,
         [](Rewriting& fx, float) { fx.setParameter(1, 0.0f); }, 0.1f},
        {"B", "", vst2::float2string, &RewritingProgram::b,
         [](Rewriting& fx, float v) { fx.seenB.push_back(v); }, 0.2f},
    },
    "Init",
};

TEST(ParamTable, SetProgramAppliesOneSnapshotOfTheRecord) {
    Rewriting fx;
    fx.setProgram(1);
    // A's apply sets B to 0 first; the program's own B (0.2) still follows.
    const std::vector<float> seen = {0.0f, 0.2f};
    // Setting A to 0.1 makes its apply set B to 0.0, which also overwrites B in program 1's
    // record. Had setProgram read the record again for B, the second entry would be 0.0 instead of
    // 0.2.
    EXPECT_EQ(fx.seenB, seen);
    // The snapshot's value is also the one that remains, so the program ends up as it was stored.
    EXPECT_EQ(fx.getParameter(1), 0.2f);
}

TEST(ParamTable, ProgramNamesNumberAnUntouchedInitAndAreCutToTheRecord) {
    Named fx;
    // The number shown is the program index plus one, so program 0 reads "Init 1".
    EXPECT_EQ(programName(fx), "Init 1");
    fx.setProgram(2);
    EXPECT_EQ(programName(fx), "Init 3");
    // A writable array, because setProgramName takes a char* and not a const one. The same holds
    // for the other names below.
    char name[] = "A name far longer than the record holds";
    fx.setProgramName(name);
    EXPECT_EQ(programName(fx), "A name far longer than ");  // 23 characters
    char init[] = "Init";
    // Storing the default name again brings the number back, so the choice depends on the stored
    // text and not on whether a name was ever set.
    fx.setProgramName(init);
    EXPECT_EQ(programName(fx), "Init 3");
    char other[] = "Initial";
    // The whole name has to match: "Initial" begins with "Init" but is shown without a number.
    fx.setProgramName(other);
    EXPECT_EQ(programName(fx), "Initial");
    fx.setProgram(0);
    EXPECT_EQ(programName(fx), "Init 1");

    char stored[64] = "untouched";
    // Reads the name of a program that is not the current one, as stored, and reports whether the
    // index was in the bank.
    EXPECT_TRUE(fx.storedProgramName(2, stored));
    EXPECT_STREQ(stored, "Initial");
    EXPECT_TRUE(fx.storedProgramName(1, stored));
    EXPECT_STREQ(stored, "Init");  // no number
    // Put back so that the comparison after the two refused calls can show that neither wrote to
    // the buffer.
    std::strcpy(stored, "untouched");
    EXPECT_FALSE(fx.storedProgramName(4, stored));
    EXPECT_FALSE(fx.storedProgramName(-1, stored));
    EXPECT_STREQ(stored, "untouched");
}

TEST(ParamTable, CopyingAProgramCopiesValuesAndName) {
    Named fx;
    fx.setParameter(0, 0.875f);
    char name[] = "Mine";
    fx.setProgramName(name);
    EXPECT_TRUE(fx.copyCurrentProgram(3));
    // A destination outside the bank is refused with false; the four programs are 0 to 3.
    EXPECT_FALSE(fx.copyCurrentProgram(4));
    EXPECT_FALSE(fx.copyCurrentProgram(-1));
    fx.setProgram(3);
    // 0.875 differs from Alpha's initial 0.25, so it can only have come with the copy.
    EXPECT_EQ(fx.getParameter(0), 0.875f);
    EXPECT_EQ(programName(fx), "Mine");
}

TEST(ParamTable, PropertiesWriteOnlyWhatTheRowStates) {
    Named fx;
    const struct {
        int32_t index;
        bool answered;
        int32_t flags, minInteger, maxInteger, stepInteger, largeStepInteger;
    } cases[] = {
        {0, true, 10, 0, 400, 1, 25},
        // A switch: flags and step only; the host's bounds and large step stay.
        {1, true, 9, 0x5a5a5a5a, 0x5a5a5a5a, 1, 0x5a5a5a5a},
        {2, false, 0, 0, 0, 0, 0},
        {3, false, 0, 0, 0, 0, 0},
        {-1, false, 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        vst2::VstParameterProperties p, untouched;
        // Every byte becomes 0x5a, so a 32-bit field that was not written reads 0x5a5a5a5a, the
        // value the switch row expects for the bounds and the large step.
        std::memset(&p, 0x5a, sizeof p);
        std::memset(&untouched, 0x5a, sizeof untouched);
        EXPECT_EQ(fx.getParameterProperties(c.index, &p), c.answered) << c.index;
        if (!c.answered) {
            // Comparing raw bytes is sound because both records were filled completely, padding
            // included.
            EXPECT_EQ(std::memcmp(&p, &untouched, sizeof p), 0) << c.index;
            continue;
        }
        EXPECT_EQ(p.flags, c.flags) << c.index;
        EXPECT_EQ(p.minInteger, c.minInteger) << c.index;
        EXPECT_EQ(p.maxInteger, c.maxInteger) << c.index;
        EXPECT_EQ(p.stepInteger, c.stepInteger) << c.index;
        EXPECT_EQ(p.largeStepInteger, c.largeStepInteger) << c.index;
        // Nothing else of the record is written.
        EXPECT_EQ(std::memcmp(p.label, untouched.label, sizeof p.label), 0) << c.index;
        // As a float, 0x5a5a5a5a is an ordinary finite number. A fill pattern that formed a NaN
        // would fail this comparison even when untouched.
        EXPECT_EQ(p.stepFloat, untouched.stepFloat) << c.index;
        EXPECT_EQ(p.displayIndex, untouched.displayIndex) << c.index;
    }
}

TEST(ParamTable, EditorHookFollowsEverySetOnlyWhileAnEditorIsRegistered) {
    Named fx;
    fx.setParameter(0, 0.5f);
    // Neither the constructor's setProgram(0) nor this set has called the hook, since no editor is
    // registered yet.
    EXPECT_EQ(fx.redraws, 0);
    new StandInEditor(&fx);  // registers itself; the effect owns it
    fx.setParameter(0, 0.5f);
    fx.setParameter(7, 0.5f);  // beyond the rows too
    EXPECT_EQ(fx.redraws, 2);
    fx.setProgram(1);
    // setProgram goes through the setter once for each of the three rows: 2 + 3 = 5.
    EXPECT_EQ(fx.redraws, 5);
}

TEST(ParamTable, OneKernelServesBothEntryPoints) {
    Named fx;
    fx.setParameter(0, 0.5f);
    float in[3] = {1.0f, -2.0f, 4.0f};
    float out[3] = {10.0f, 10.0f, 10.0f};
    float* ins[1] = {in};
    float* outs[1] = {out};
    // Adds to the 10.0 already there: 10 + 1 x 0.5 = 10.5, 10 - 2 x 0.5 = 9, 10 + 4 x 0.5 = 12.
    fx.process(ins, outs, 3);
    EXPECT_EQ(out[0], 10.5f);
    EXPECT_EQ(out[1], 9.0f);
    EXPECT_EQ(out[2], 12.0f);
    // The same buffers are used again. The results are the bare products, so nothing is left of
    // the sums from the call before.
    fx.processReplacing(ins, outs, 3);
    EXPECT_EQ(out[0], 0.5f);
    EXPECT_EQ(out[1], -1.0f);
    EXPECT_EQ(out[2], 2.0f);
}

// --- The editor build ---------------------------------------------------------

class NamedEdit : public vst2::EditorBuild<Named> {};

TEST(EditorBuild, ForwardsEverySetParameterToARegisteredEditor) {
    NamedEdit fx;
    fx.setParameter(0, 0.5f);  // no editor yet: nothing to tell
    // The effect owns the editor, so this pointer is good only as long as `fx` lives; `heard` has
    // to be read before then.
    auto* editor = new StandInEditor(&fx);
    fx.setParameter(1, 0.25f);
    fx.setParameter(9, 0.75f);  // beyond the rows: the editor still hears of it
    EXPECT_EQ(fx.getParameter(1), 0.25f);  // the effect's own setter ran first
    // Beta's apply ran on the new value: 2 x 0.25.
    EXPECT_EQ(fx.derived, 0.5f);
    fx.setProgram(1);  // each value of the program, in the table's order
    const std::vector<std::pair<int32_t, float>> heard = {
        {1, 0.25f}, {9, 0.75f}, {2, 0.5f}, {0, 0.25f}, {1, 1.0f}};
    EXPECT_EQ(editor->heard, heard);
    // Two single sets with an editor plus three from setProgram; the set before the editor existed
    // does not count.
    EXPECT_EQ(fx.redraws, 5);  // and the effect's own redraw hook as before
}

// --- A first-generation effect with a `values` record ----------------------------

struct SlotProgram {
    // One array in place of named fields; the rows reach it with vst2::Slot and an index.
    vst2::Relaxed<float> values[2];
    vst2::ProgramName<> name;
};
static_assert(sizeof(SlotProgram) == 2 * sizeof(float) + 24, "values then the name");

class Slotted : public Silent<Slotted, SlotProgram, 2, vst2::AudioEffect> {
public:
    // Leaves `sum` at 0.5 + 0.25 = 0.75. Both rows run addUp, so the sum is right once the second
    // value has been stored, whatever the first call saw.
    Slotted() : Silent(nullptr, 3, kTable) { setProgram(0); }
    float sum = 0.0f;

private:
    // Ignores the value it is given and reads the live ones, so the setter must store before it
    // applies. Otherwise the sum would lag one set behind.
    static void addUp(Slotted& fx, float) { fx.sum = fx.values_[0] + fx.values_[1]; }
    static const Table kTable;
};
// Makes sure that the tests below really exercise the table routine on the older base class and
// not on AudioEffectX.
static_assert(!std::is_base_of<vst2::AudioEffectX, Slotted>::value, "first generation only");

// The last entry is the label written for an index without a row. Named's table has none, and
// there the buffer is left alone.
const Slotted::Table Slotted::kTable = {
    {
        {"One", "a", vst2::float2string, vst2::Slot{0}, addUp, 0.5f},
        {"Two", "b", vst2::float2string, vst2::Slot{1}, addUp, 0.25f},
    },
    "Slotted",
    vst2::NameDisplay::kAsStored,
    vst2::indexOrder<2>(),
    "        ",
};

TEST(ParamTable, FirstGenerationEffectWithAValuesRecord) {
    Slotted fx;
    EXPECT_EQ(fx.sum, 0.75f);
    fx.setParameter(1, 1.0f);
    // One keeps 0.5 and Two is now 1.0.
    EXPECT_EQ(fx.sum, 1.5f);
    fx.setProgram(2);
    EXPECT_EQ(fx.getParameter(1), 0.25f);
    fx.setProgram(0);
    EXPECT_EQ(fx.getParameter(1), 1.0f);
    EXPECT_EQ(programName(fx), "Slotted");  // shown as stored: no number
    // The table's label for an index it does not have.
    EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterLabel, 2), "        ");
    EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterLabel, -1), "        ");
    EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterLabel, 1), "b");
}

// --- No programs, and a trigger row ----------------------------------------------

class Bankless : public Silent<Bankless, vst2::NoPrograms<32>, 2> {
public:
    // There is no bank to load from, so the initial values are applied directly instead of through
    // setProgram(0).
    Bankless() : Silent(nullptr, 1, kTable) { applyInitialValues(); }
    int rebuilds = 0;
    std::vector<float> levels;  // every value applied to Level
    static const Table kTable;
};

// kNoField says that a row has no field in a program record. Rebuild's closing `true` marks it as
// a trigger; the empty {} before it stands for the steps, so that the flag can be reached.
const Bankless::Table Bankless::kTable = {
    {
        {"Rebuild", "", [](float, char* text) { std::strcpy(text, "-special-"); }, vst2::kNoField,
         [](Bankless& fx, float) { ++fx.rebuilds; }, 0.0f, {}, true},
        {"Level", "dB", vst2::dB2string, vst2::kNoField,
         [](Bankless& fx, float v) { fx.levels.push_back(v); }, 0.5f},
    },
    "A program name of the effect",
};

TEST(ParamTable, WithoutProgramsOneNameAndTriggersKeepNothing) {
    Bankless fx;
    // The initial values were applied, triggers passed by.
    EXPECT_EQ(fx.rebuilds, 0);
    EXPECT_EQ(fx.levels, std::vector<float>{0.5f});
    EXPECT_EQ(fx.getParameter(1), 0.5f);
    fx.setParameter(0, 0.7f);
    EXPECT_EQ(fx.rebuilds, 1);
    // The trigger's apply ran, but 0.7 was not kept: a trigger reads back as 0.
    EXPECT_EQ(fx.getParameter(0), 0.0f);
    EXPECT_EQ(text(fx, &vst2::AudioEffect::getParameterDisplay, 0), "-special-");
    fx.setProgram(0);  // the base's: only the index
    EXPECT_EQ(fx.rebuilds, 1);
    EXPECT_EQ(fx.levels, std::vector<float>{0.5f});
    EXPECT_EQ(programName(fx), "A program name of the effect");
    char name[] = "A name of more than thirty-one characters";
    fx.setProgramName(name);
    // 31 characters, since NoPrograms<32> keeps one byte of its 32 for the terminator.
    EXPECT_EQ(programName(fx), "A name of more than thirty-one ");
    vst2::VstParameterProperties p;
    // Neither row states steps, so the request goes unanswered and `p` can stay uninitialised.
    EXPECT_FALSE(fx.getParameterProperties(0, &p));
}

TEST(ProgramName, KeepsWhatFitsAndIsAsLargeAsItsCapacity) {
    static_assert(sizeof(vst2::ProgramName<24>) == 24, "a char array's size");
    static_assert(sizeof(vst2::ProgramName<32>) == 32, "a char array's size");
    static_assert(std::is_standard_layout<vst2::ProgramName<24>>::value, "a plain field");
    vst2::ProgramName<8> n;
    // Exactly the capacity, so get may write 7 characters and the terminator at most.
    char out[8];
    n.set("");
    n.get(out);
    EXPECT_STREQ(out, "");
    // The longest name that fits whole; the nine-character one below is cut to the same text.
    n.set("1234567");
    n.get(out);
    EXPECT_STREQ(out, "1234567");
    n.set("123456789");
    n.get(out);
    EXPECT_STREQ(out, "1234567");
    n.set("ab");  // the longer name before leaves nothing behind
    n.get(out);
    EXPECT_STREQ(out, "ab");
    // A null name counts as an empty one.
    n.set(nullptr);
    n.get(out);
    EXPECT_STREQ(out, "");
}

// Programs, parameters and names on three threads at once: every value read
// is one that was written, and under ThreadSanitizer nothing is a race.
class Shared : public Silent<Shared, NamedProgram, 3> {
public:
    Shared() : Silent(nullptr, 4, kTable) { setProgram(0); }
    using Silent::copyCurrentProgram;
    // Relaxed, unlike the plain float in Named: the two writer threads set it through Beta's apply
    // while the main thread reads it for the display.
    vst2::Relaxed<float> derived{0.0f};
    static const Table kTable;
};
// The rows match Named's but do no logging, since appending to a vector from two threads would
// itself be a race.
const Shared::Table Shared::kTable = {
    {
        {"Alpha", "dB", showTimes10, &NamedProgram::alpha, nullptr, 0.25f},
        {"Beta", "",
         [](const Shared& fx, float, char* text) { vst2::float2string(fx.derived, text); },
         &NamedProgram::beta, [](Shared& fx, float v) { fx.derived = 2.0f * v; }, 1.0f},
        {"Gamma", "Hz", showTimes10, &NamedProgram::gamma, nullptr, 0.5f},
    },
    "Init",
    vst2::NameDisplay::kNumberedInit,
    {{2, 0, 1}},
};

TEST(ParamTableConcurrency, ProgramsParametersAndNamesOnThreeThreads) {
    Shared fx;
    std::atomic<bool> stop{false};
    // Both differ from the rows' initial values, so a value read can be traced to where it came
    // from.
    const float kValues[2] = {0.125f, 0.625f};
    std::thread programs([&] {
        char a[] = "First", b[] = "Second";
        for (int k = 0; !stop.load(); ++k) {
            fx.setProgram(k % 4);
            fx.setProgramName(k % 2 ? a : b);
            // Copies into the program that the next pass chooses, so values and names travel round
            // the bank while the other threads work.
            fx.copyCurrentProgram((k + 1) % 4);
        }
    });
    std::thread automation([&] {
        // Index and value repeat with periods 3 and 2, so six passes cover every pairing.
        for (int k = 0; !stop.load(); ++k) fx.setParameter(k % 3, kValues[k % 2]);
    });
    const float initial[3] = {0.25f, 1.0f, 0.5f};
    int bad = 0;
    for (int k = 0; k < 20000; ++k) {
        const int32_t i = k % 3;
        const float v = fx.getParameter(i);
        // Copying moves a field to the same field of another program, so a parameter can hold just
        // its own initial value or one of the two written here. Anything else would be a torn or
        // misplaced value.
        if (v != kValues[0] && v != kValues[1] && v != initial[i]) ++bad;
        char name[256];
        fx.getProgramName(name);
        // Either writer's name or a numbered "Init" is far below the record's 23 characters; a
        // greater length would mean a lost terminator.
        if (std::strlen(name) > 23) ++bad;
        char display[256];
        // The text is not checked. The call is here for its concurrent read of `derived` when i is
        // 1.
        fx.getParameterDisplay(i, display);
    }
    // Both threads refer to `fx`, `stop` and `kValues` on this stack, so they must have ended
    // before the function returns.
    stop = true;
    programs.join();
    automation.join();
    EXPECT_EQ(bad, 0);
}

}  // namespace
