// The CLAP build describes and shows every parameter as the VST 2 build
// does: IDs (the VST 2 indexes, Vitrane's trigger left out), names (padding
// trimmed), flags (automatable; stepped for switches and lists), ranges
// (0..1, or 0..n-1 for n steps, step k standing for the VST 2 value
// k/(n-1)), defaults, texts (display and label by the shared rule) at
// telling values, with the other parameters moved by events, and typed
// values that come back as the same text.
#include <gtest/gtest.h>

#include <cctype>
#include <set>

#include "clap_support.h"

namespace {

class ClapParams : public ::testing::TestWithParam<std::string> {};

bool hasDigit(const std::string& s) {
    return std::any_of(s.begin(), s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The step count the VST 2 build's own answers give (as the VST 3 tests
// work it out): a switch by its properties (integer range: upper - lower,
// else 1), else a display of words only over the whole range, n words in
// runs (n - 1), else continuous (0).
int32_t vst2Steps(host::Plugin& p, int32_t index) {
    vst2::VstParameterProperties props{};
    if (p.dispatch(vst2::effGetParameterProperties, index, 0, &props) == 1 &&
        (props.flags & vst2::kVstParameterIsSwitch)) {
        if (props.flags & vst2::kVstParameterUsesIntegerMinMax) return props.maxInteger - props.minInteger;
        return 1;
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
    if (!words || runs.size() < 2) return 0;
    return static_cast<int32_t>(runs.size()) - 1;
}

TEST_P(ClapParams, InfosFollowTheVst2Build) {
    const std::string name = GetParam();
    auto c = claptest::clap(name, 44100, 512, false);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(c && v2);
    const std::vector<int32_t> visible = vst3test::visibleParameters(name, *v2);
    ASSERT_EQ(c->parameters().size(), visible.size());
    std::set<uint32_t> ids;
    for (const auto& info : c->parameters()) EXPECT_TRUE(ids.insert(info.id).second) << "ID twice: " << info.id;
    for (size_t k = 0; k < visible.size(); ++k) {
        const int32_t i = visible[k];
        SCOPED_TRACE(name + " parameter " + std::to_string(i));
        const claphost::Parameter& info = c->parameters()[k];  // in VST 2 index order
        EXPECT_EQ(info.id, static_cast<uint32_t>(i));
        EXPECT_EQ(info.name, host::trim(v2->paramName(i)));
        EXPECT_TRUE(info.flags & clap::CLAP_PARAM_IS_AUTOMATABLE);
        EXPECT_FALSE(info.flags & (clap::CLAP_PARAM_IS_HIDDEN | clap::CLAP_PARAM_IS_READONLY |
                                   clap::CLAP_PARAM_IS_BYPASS | clap::CLAP_PARAM_IS_MODULATABLE |
                                   clap::CLAP_PARAM_IS_PERIODIC));
        const int32_t steps = vst2Steps(*v2, i);
        EXPECT_EQ(claptest::stepped(info), steps > 0);
        EXPECT_EQ(info.min, 0.0);
        EXPECT_EQ(info.max, steps > 0 ? static_cast<double>(steps) : 1.0);
        const double def = static_cast<double>(v2->getParameter(i));
        EXPECT_EQ(info.defaultValue, steps > 0 ? std::floor(def * steps + 0.5) : def);
        EXPECT_EQ(c->value(info.id), info.defaultValue);
        if (claptest::stepped(info)) {
            // Every step has a text (lists give their words).
            for (int32_t k2 = 0; k2 <= steps; ++k2) EXPECT_NE(c->text(info.id, k2), "") << "step " << k2;
        }
    }
}

// The cases the design names, by hand, beside the worked-out rule.
TEST(ClapParamSteps, TheTellingCases) {
    const struct {
        const char* plugin;
        uint32_t id;
        double max;  // 0: continuous 0..1
    } cases[] = {
        {"Kindra", 0, 2},       // Type: three words
        {"VarnPhaser", 10, 20},  // Number of Stages, 3..23
        {"VarnPhaser", 9, 1},    // Extend freq range, off/on
        {"Qel", 5, 1},           // Saturate
        {"Vitrane", 5, 1},       // PreSwitch, LP/HP
        {"ovk-Skelvo", 6, 1},    // Quality
        {"Ostrand", 0, 1},       // L Phase
        {"Trevalle", 4, 1},      // L Phase
        {"Qel", 1, 0},           // Attack: continuous
        {"Rectifier", 1, 0},
    };
    for (const auto& t : cases) {
        SCOPED_TRACE(std::string(t.plugin) + " " + std::to_string(t.id));
        auto c = claptest::clap(t.plugin, 44100, 512, false);
        ASSERT_TRUE(c);
        const claphost::Parameter* info = claptest::find(*c, t.id);
        ASSERT_TRUE(info);
        EXPECT_EQ(claptest::stepped(*info), t.max > 0);
        EXPECT_EQ(info->max, t.max > 0 ? t.max : 1.0);
    }
}

TEST(ClapParamSteps, VitranesTriggerIsNoParameter) {
    auto c = claptest::clap("Vitrane", 44100, 512, false);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->indexOf(0), -1);
    EXPECT_EQ(c->parameters().size(), 7u);
    EXPECT_EQ(c->parameters().front().id, 1u);
    EXPECT_EQ(c->parameters().front().name, "PreGain");
    double v = 0;
    EXPECT_FALSE(c->getValue(0, v));
    bool ok = true;
    EXPECT_EQ(c->text(0, 0.5, &ok), "");
    EXPECT_FALSE(ok);
}

// The text at 0, 0.5, 1 and the default (every step of a stepped
// parameter) equals what a fresh VST 2 instance shows with that one
// parameter set to the VST 2 value it stands for.
TEST_P(ClapParams, TextsAreTheVst2DisplayWithItsLabel) {
    const std::string name = GetParam();
    auto c = claptest::clap(name, 44100, 512, false);
    ASSERT_TRUE(c);
    int checked = 0;
    for (const claphost::Parameter& info : c->parameters()) {
        std::vector<double> plains;
        if (claptest::stepped(info)) {
            for (double k = info.min; k <= info.max; k += 1.0) plains.push_back(k);
        } else {
            plains = {0.0, 0.5, 1.0};
        }
        plains.push_back(info.defaultValue);
        for (double v : plains) {
            SCOPED_TRACE(name + " parameter " + std::to_string(info.id) + " at " + std::to_string(v));
            auto v2 = vst3test::vst2(name);
            ASSERT_TRUE(v2);
            v2->setParameter(static_cast<int32_t>(info.id), static_cast<float>(claptest::normalised(info, v)));
            bool ok = false, terminated = false;
            EXPECT_EQ(c->text(info.id, v, &ok, 256, &terminated),
                      vst3test::displayText(*v2, static_cast<int32_t>(info.id)));
            EXPECT_TRUE(ok && terminated);
            ++checked;
        }
        // A small buffer is kept to, and the text ends inside it.
        bool terminated = false;
        const std::string cut = c->text(info.id, info.defaultValue, nullptr, 3, &terminated);
        EXPECT_TRUE(terminated) << info.id;
        EXPECT_LE(cut.size(), 2u);
    }
    EXPECT_GT(checked, 0);
    // Asking for the text changed nothing.
    for (const auto& info : c->parameters()) EXPECT_EQ(c->value(info.id), info.defaultValue) << info.id;
    bool ok = true;
    EXPECT_EQ(c->text(0x7FFF0000, 0.5, &ok), "");
    EXPECT_FALSE(ok);
}

// Qel shows a gain at 0 as "-" and its font's infinity sign (the byte
// 0xFA): hosts get the sign itself in UTF-8, understood when typed back.
TEST(ClapParamTexts, QelsInfinityIsTheSignItself) {
    auto c = claptest::clap("Qel", 44100, 512, false);
    ASSERT_TRUE(c);
    for (uint32_t gain : {0u, 4u}) {
        SCOPED_TRACE(gain);
        EXPECT_EQ(c->text(gain, 0.0), "-\u221E dB");
        double back = -1.0;
        ASSERT_TRUE(c->valueOf(gain, "-\u221E dB", back));
        EXPECT_EQ(back, 0.0);
    }
}

// A text depends on the other parameters as the plug-in last heard them
// (through events in a block, without on_main_thread), as the VST 2
// build's display does with the same values set.
TEST_P(ClapParams, TextsFollowTheValuesTheEventsBrought) {
    const std::string name = GetParam();
    claphost::Plugin::Options o = claphost::Plugin::Options::qtractor();
    auto c = claptest::clap(name, 44100, 64, true, o);
    ASSERT_TRUE(c);
    const std::vector<claphost::Change> moved = claptest::movedSetting(*c);
    std::vector<float> l(64), r(64);
    float* io[2] = {l.data(), r.data()};
    ASSERT_TRUE(c->process(io, io, 64, moved.data(), moved.size()));
    for (const auto& m : moved) {
        const claphost::Parameter* info = claptest::find(*c, m.id);
        ASSERT_TRUE(info);
        for (double n : {0.25, 0.75}) {
            const double v = claptest::stepped(*info) ? std::floor(claptest::plainOf(*info, n) + 0.5)
                                                      : claptest::plainOf(*info, n);
            SCOPED_TRACE(name + " parameter " + std::to_string(m.id) + " at " + std::to_string(v));
            auto v2 = vst3test::vst2(name);
            ASSERT_TRUE(v2);
            claptest::setVst2(*v2, moved, c->parameters());
            v2->setParameter(static_cast<int32_t>(m.id), static_cast<float>(claptest::normalised(*info, v)));
            EXPECT_EQ(c->text(m.id, v), vst3test::displayText(*v2, static_cast<int32_t>(m.id)));
        }
    }
    EXPECT_EQ(c->mainThreadCallbacks(), 0);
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

TEST_P(ClapParams, TypedTextsRoundTrip) {
    const std::string name = GetParam();
    auto c = claptest::clap(name, 44100, 512, false);
    auto v2 = vst3test::vst2(name);
    ASSERT_TRUE(c && v2);
    int numbers = 0, words = 0;
    for (const auto& info : c->parameters()) {
        const int32_t index = static_cast<int32_t>(info.id);
        std::vector<double> plains;
        if (claptest::stepped(info)) {
            for (double k = info.min; k <= info.max; k += 1.0) plains.push_back(k);
        } else {
            plains = {0.0, 0.25, 0.5, 1.0, info.defaultValue};
        }
        for (double v : plains) {
            SCOPED_TRACE(name + " parameter " + std::to_string(info.id) + " at " + std::to_string(v));
            const std::string t = c->text(info.id, v);
            v2->setParameter(index, static_cast<float>(claptest::normalised(info, v)));
            const bool number = plainNumber(v2->paramDisplay(index));
            const bool word = claptest::stepped(info) && !hasDigit(t);
            double back = -1.0;
            const bool taken = c->valueOf(info.id, t, back);
            if (number || word) {
                EXPECT_TRUE(taken) << "\"" << t << "\" refused";
            }
            if (!taken) continue;
            EXPECT_GE(back, info.min);
            EXPECT_LE(back, info.max);
            if (claptest::stepped(info)) {
                EXPECT_EQ(back, std::floor(back)) << "a stepped value between steps";
            }
            EXPECT_EQ(c->text(info.id, back), t);
            numbers += number;
            words += word;
            if (word) {
                std::string upper = t, lower = t;
                for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
                for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
                double u = -1, lo = -1;
                EXPECT_TRUE(c->valueOf(info.id, upper, u));
                EXPECT_TRUE(c->valueOf(info.id, lower, lo));
                EXPECT_EQ(u, back);
                EXPECT_EQ(lo, back);
            }
        }
        v2->setParameter(index, static_cast<float>(claptest::normalised(info, info.defaultValue)));
        double untouched = 0.125;
        EXPECT_FALSE(c->valueOf(info.id, "no such value", untouched)) << info.id;
        EXPECT_EQ(untouched, 0.125);
        EXPECT_EQ(c->value(info.id), info.defaultValue);
    }
    EXPECT_GT(numbers + words, 0);
}

INSTANTIATE_TEST_SUITE_P(EveryPlugIn, ClapParams, ::testing::ValuesIn(claptest::names()), claptest::nameOf);

}  // namespace
