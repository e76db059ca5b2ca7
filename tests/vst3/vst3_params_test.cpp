// The VST 3 controllers describe and show every parameter as the VST 2
// build does: IDs (the VST 2 indexes), titles (names without padding),
// defaults, empty units, step counts worked out from the VST 2 build's own
// properties and displays, the program-change parameter, texts (display
// and label by the shared rule) at telling values and with the other
// parameters moved, and typed values that come back as the same text.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "vst3_support.h"

namespace {

std::string nameOf(const ::testing::TestParamInfo<std::string>& info) {
    std::string n = info.param;
    std::replace(n.begin(), n.end(), '-', '_');
    return n;
}

class Vst3Params : public ::testing::TestWithParam<std::string> {};

const vst3host::Parameter* find(const vst3host::Plugin& p, vst3::ParamID id) {
    const int32_t i = p.indexOf(id);
    return i >= 0 ? &p.parameters()[static_cast<size_t>(i)] : nullptr;
}

bool hasDigit(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); });
}

// The step count (and whether a list) the VST 2 build's own answers give:
// a switch by its properties (integer range: upper - lower, else 1), else a
// display of words only over the whole range, n words in runs (n - 1), else
// continuous. Worked out here on a VST 2 instance of the test's own, at
// 1001 values across the range.
struct Steps {
    int32_t count;
    bool list;
};
Steps vst2Steps(host::Plugin& p, int32_t index) {
    vst2::VstParameterProperties props{};
    if (p.dispatch(vst2::effGetParameterProperties, index, 0, &props) == 1 &&
        (props.flags & vst2::kVstParameterIsSwitch)) {
        if (props.flags & vst2::kVstParameterUsesIntegerMinMax) return {props.maxInteger - props.minInteger, false};
        return {1, false};
    }
    const float was = p.getParameter(index);
    std::vector<std::string> runs;
    bool words = true;
    for (int k = 0; k <= 1000 && words; ++k) {
        p.setParameter(index, static_cast<float>(k) / 1000.0f);
        const std::string d = host::trim(p.paramDisplay(index));
        if (hasDigit(d)) words = false;
        else if (runs.empty() || runs.back() != d) runs.push_back(d);
    }
    p.setParameter(index, was);
    if (!words || runs.size() < 2) return {0, false};
    const int32_t n = static_cast<int32_t>(runs.size());
    return {n - 1, n > 2};
}

TEST_P(Vst3Params, InfosFollowTheVst2Build) {
    const std::string name = GetParam();
    auto v3 = vst3test::vst3(name, 44100, 512, false);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(v3 && v2);
    const std::vector<int32_t> visible = vst3test::visibleParameters(name, *v2);
    const bool programs = v2->numPrograms() >= 2;
    ASSERT_EQ(v3->parameters().size(), visible.size() + (programs ? 1 : 0));
    std::set<vst3::ParamID> ids;
    for (const auto& info : v3->parameters()) EXPECT_TRUE(ids.insert(info.id).second) << "ID twice: " << info.id;
    // The parameters in VST 2 index order.
    std::vector<vst3::ParamID> order;
    for (const auto& info : v3->parameters())
        if (!(info.flags & vst3::kIsProgramChange)) order.push_back(info.id);
    EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
    for (int32_t i : visible) {
        SCOPED_TRACE(name + " parameter " + std::to_string(i));
        const vst3host::Parameter* info = find(*v3, static_cast<vst3::ParamID>(i));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->title, host::trim(v2->paramName(i)));
        EXPECT_EQ(info->shortTitle, info->title);
        EXPECT_EQ(info->units, "");
        EXPECT_EQ(info->defaultValue, static_cast<double>(v2->getParameter(i)));
        EXPECT_EQ(info->unitId, vst3::kRootUnitId);
        const Steps want = vst2Steps(*v2, i);
        EXPECT_EQ(info->stepCount, want.count);
        EXPECT_EQ((info->flags & vst3::kIsList) != 0, want.list);
        EXPECT_TRUE(info->flags & vst3::kCanAutomate);
        EXPECT_FALSE(info->flags & (vst3::kIsProgramChange | vst3::kIsReadOnly | vst3::kIsHidden));
        // Plain values are the normalised ones.
        EXPECT_EQ(v3->controller()->normalizedParamToPlain(info->id, 0.3), 0.3);
        EXPECT_EQ(v3->controller()->plainParamToNormalized(info->id, 0.7), 0.7);
        EXPECT_EQ(v3->getNormalized(info->id), info->defaultValue);
    }
    const vst3host::Parameter* program = find(*v3, vst3test::kProgramParam);
    EXPECT_EQ(program != nullptr, programs);
    EXPECT_EQ(v3->programParameter(), programs ? vst3test::kProgramParam : vst3::kNoParamId);
    if (program) {
        EXPECT_EQ(program->title, "Program");
        EXPECT_EQ(program->stepCount, v2->numPrograms() - 1);
        EXPECT_EQ(program->flags, vst3::kCanAutomate | vst3::kIsList | vst3::kIsProgramChange);
        EXPECT_EQ(program->unitId, vst3::kRootUnitId);
        EXPECT_EQ(program->defaultValue, 0.0);
        EXPECT_EQ(program->units, "");
    }
}

// The step counts the design names, by hand, beside the worked-out rule.
TEST(Vst3ParamSteps, TheTellingCases) {
    const struct {
        const char* plugin;
        vst3::ParamID id;
        int32_t steps;
        bool list;
    } cases[] = {
        {"Kindra", 0, 2, true},       // Type: three words
        {"VarnPhaser", 10, 20, false},  // Number of Stages, 3..23
        {"VarnPhaser", 9, 1, false},    // Extend freq range, off/on
        {"Qel", 5, 1, false},           // Saturate
        {"Vitrane", 5, 1, false},       // PreSwitch, LP/HP
        {"ovk-Skelvo", 6, 1, false},    // Quality
        {"Ostrand", 0, 1, false},       // L Phase
        {"Trevalle", 4, 1, false},      // L Phase
        {"Qel", 1, 0, false},           // Attack: continuous
        {"Rectifier", 1, 0, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.plugin) + " " + std::to_string(c.id));
        auto v3 = vst3test::vst3(c.plugin, 44100, 512, false);
        ASSERT_TRUE(v3);
        const vst3host::Parameter* info = find(*v3, c.id);
        ASSERT_TRUE(info);
        EXPECT_EQ(info->stepCount, c.steps);
        EXPECT_EQ((info->flags & vst3::kIsList) != 0, c.list);
    }
}

TEST(Vst3ParamSteps, VitranesTriggerIsNoParameter) {
    auto v3 = vst3test::vst3("Vitrane", 44100, 512, false);
    ASSERT_TRUE(v3);
    EXPECT_EQ(v3->indexOf(0), -1);
    EXPECT_EQ(v3->parameters().size(), 7u);
    EXPECT_EQ(v3->parameters().front().id, 1u);
    EXPECT_EQ(v3->parameters().front().title, "PreGain");
}

// The text at 0, 0.5, 1 and the default equals what a fresh VST 2 instance
// shows with that one parameter set.
TEST_P(Vst3Params, TextsAreTheVst2DisplayWithItsLabel) {
    const std::string name = GetParam();
    auto v3 = vst3test::vst3(name, 44100, 512, false);
    ASSERT_TRUE(v3);
    int checked = 0;
    auto probe = vst3test::vst2(name);
    ASSERT_TRUE(probe);
    for (int32_t i : vst3test::visibleParameters(name, *probe)) {
        const double def = static_cast<double>(probe->getParameter(i));
        for (double v : {0.0, 0.5, 1.0, def}) {
            SCOPED_TRACE(name + " parameter " + std::to_string(i) + " at " + std::to_string(v));
            auto v2 = vst3test::vst2(name);
            ASSERT_TRUE(v2);
            v2->setParameter(i, static_cast<float>(v));
            vst3::tresult r = vst3::kInternalError;
            EXPECT_EQ(v3->text(static_cast<vst3::ParamID>(i), v, &r), vst3test::displayText(*v2, i));
            EXPECT_EQ(r, vst3::kResultOk);
            ++checked;
        }
    }
    EXPECT_GT(checked, 0);
    // Asking for the text changed nothing the controller holds.
    for (const auto& info : v3->parameters()) EXPECT_EQ(v3->getNormalized(info.id), info.defaultValue) << info.id;
    // A parameter the controller does not have gives no text.
    vst3::tresult r = vst3::kResultOk;
    EXPECT_EQ(v3->text(0x7FFF0000, 0.5, &r), "");
    EXPECT_NE(r, vst3::kResultOk);
}

// Qel shows a gain at 0 as "-" and its font's infinity sign (the byte
// 0xFA): hosts get the sign itself, and it is understood when typed back.
TEST(Vst3ParamTexts, QelsInfinityIsTheSignItself) {
    auto v3 = vst3test::vst3("Qel", 44100, 512, false);
    ASSERT_TRUE(v3);
    for (vst3::ParamID gain : {0u, 4u}) {
        SCOPED_TRACE(gain);
        EXPECT_EQ(v3->text(gain, 0.0), "-\u221E dB");
        double back = -1.0;
        ASSERT_TRUE(v3->valueOf(gain, "-\u221E dB", back));
        EXPECT_EQ(back, 0.0);
        // The byte's Latin-1 letter is no infinity sign.
        EXPECT_FALSE(v3->valueOf(gain, "-\u00FA dB", back) && back == 0.0);
    }
}

// The component tells the controller its sample rate: a text of a time
// counted in samples (ovk Skelvo!'s Hold, in milliseconds) is the VST 2
// build's at the same rate.
TEST(Vst3ParamTexts, TextsFollowTheComponentsSampleRate) {
    for (double rate : {48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        auto v3 = vst3test::vst3("ovk-Skelvo", rate, 512, true);
        ASSERT_TRUE(v3);
        int differs = 0;
        for (const auto& info : v3->parameters()) {
            for (double v : {0.25, 0.5}) {
                auto v2 = vst3test::vst2("ovk-Skelvo", static_cast<float>(rate));
                auto at44 = vst3test::vst2("ovk-Skelvo", 44100.0f);
                ASSERT_TRUE(v2 && at44);
                v2->setParameter(static_cast<int32_t>(info.id), static_cast<float>(v));
                at44->setParameter(static_cast<int32_t>(info.id), static_cast<float>(v));
                const std::string want = vst3test::displayText(*v2, static_cast<int32_t>(info.id));
                EXPECT_EQ(v3->text(info.id, v), want) << info.title;
                if (want != vst3test::displayText(*at44, static_cast<int32_t>(info.id))) ++differs;
            }
        }
        EXPECT_GT(differs, 0) << "no text of ovk Skelvo! depends on the rate";
    }
}

// A text depends on the other parameters at the controller's values, as the
// VST 2 build's display does with the same values set.
TEST_P(Vst3Params, TextsFollowTheControllersOtherValues) {
    const std::string name = GetParam();
    auto v3 = vst3test::vst3(name, 44100, 512, false);
    ASSERT_TRUE(v3);
    const std::vector<vst3host::Change> moved = vst3test::movedSetting(*v3);
    for (const auto& c : moved) ASSERT_EQ(v3->setNormalized(c.id, c.value), vst3::kResultOk);
    for (const auto& c : moved) {
        for (double v : {0.25, 0.75}) {
            SCOPED_TRACE(name + " parameter " + std::to_string(c.id) + " at " + std::to_string(v));
            auto v2 = vst3test::vst2(name);
            ASSERT_TRUE(v2);
            for (const auto& o : moved) v2->setParameter(static_cast<int32_t>(o.id), static_cast<float>(o.value));
            v2->setParameter(static_cast<int32_t>(c.id), static_cast<float>(v));
            EXPECT_EQ(v3->text(c.id, v), vst3test::displayText(*v2, static_cast<int32_t>(c.id)));
        }
        EXPECT_EQ(v3->getNormalized(c.id), static_cast<double>(static_cast<float>(c.value)));
    }
}

// A text whose display is a plain number (with or without the label), or a
// word of a stepped parameter, is understood and comes back as the same
// text. Other texts may be refused; when one is taken, it comes back too.
// Nonsense is refused and leaves the value alone.
bool plainNumber(const std::string& display) {
    const std::string d = host::trim(display);
    if (d.empty()) return false;
    char* end = nullptr;
    std::strtod(d.c_str(), &end);
    return end && *end == '\0' && hasDigit(d);
}

TEST_P(Vst3Params, TypedTextsRoundTrip) {
    const std::string name = GetParam();
    auto v3 = vst3test::vst3(name, 44100, 512, false);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(v3 && v2);
    int numbers = 0, words = 0;
    for (const auto& info : v3->parameters()) {
        if (info.flags & vst3::kIsProgramChange) continue;
        const int32_t index = static_cast<int32_t>(info.id);
        for (double v : {0.0, 0.25, 0.5, 1.0, info.defaultValue}) {
            SCOPED_TRACE(name + " parameter " + std::to_string(info.id) + " at " + std::to_string(v));
            const std::string t = v3->text(info.id, v);
            v2->setParameter(index, static_cast<float>(v));
            const bool number = plainNumber(v2->paramDisplay(index));
            const bool word = info.stepCount > 0 && !hasDigit(t);
            double back = -1.0;
            const bool taken = v3->valueOf(info.id, t, back);
            if (number || word) {
                EXPECT_TRUE(taken) << "\"" << t << "\" refused";
            }
            if (!taken) continue;
            EXPECT_GE(back, 0.0);
            EXPECT_LE(back, 1.0);
            EXPECT_EQ(v3->text(info.id, back), t);
            numbers += number;
            words += word;
            if (word) {
                // Words in any case.
                std::string upper = t, lower = t;
                for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
                double u = -1, l = -1;
                EXPECT_TRUE(v3->valueOf(info.id, upper, u));
                EXPECT_TRUE(v3->valueOf(info.id, lower, l));
                EXPECT_EQ(u, back);
                EXPECT_EQ(l, back);
            }
        }
        v2->setParameter(index, static_cast<float>(info.defaultValue));
        double untouched = 0.125;
        EXPECT_FALSE(v3->valueOf(info.id, "no such value", untouched)) << info.id;
        EXPECT_EQ(untouched, 0.125);
        // Typing changed nothing the controller holds.
        EXPECT_EQ(v3->getNormalized(info.id), info.defaultValue);
    }
    EXPECT_GT(numbers + words, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, Vst3Params, ::testing::ValuesIn(vst3test::names()), nameOf);

}  // namespace
