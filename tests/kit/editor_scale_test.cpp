// The four editors at other scales, as a host drives them headless through
// the built libraries: the rectangle and the picture are the logical size
// times the scale (rounded), every state changes the picture only inside its
// controls' rectangles times the scale, a press at a device pixel of logical
// pixel (x, y) does what a press at (x, y) does at scale 1 (a table over
// each editor's controls and their edges), the pictures at scale 2 come from
// the twice-resolution set, refused scales change nothing, and a scale set
// while the editor is open resizes it in place and asks the host for the new
// size.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "editor_states.h"

namespace {

using namespace editor_states;
using testing_support::Picture;
using testing_support::Rgb;

using Plugin = std::unique_ptr<host::Plugin>;

Plugin load(const Editor& e) { return testing_support::loadEditorPlugin(testing_support::pluginPath(e.library)); }

const Editor& editor(const std::string& library) {
    for (const Editor& e : editors())
        if (library == e.library) return e;
    ADD_FAILURE() << "no editor " << library;
    return editors().front();
}

// kKitSetScale.
template <typename Host>
intptr_t setScale(const Host& p, float scale) {
    return request(p, kKitSetScale, nullptr, scale);
}

struct Size {
    int width = 0, height = 0;
    bool operator==(const Size& o) const { return width == o.width && height == o.height; }
};
std::ostream& operator<<(std::ostream& os, const Size& s) { return os << s.width << " x " << s.height; }

Size scaled(const Editor& e, double s) {
    return {static_cast<int>(std::lround(e.width * s)), static_cast<int>(std::lround(e.height * s))};
}

// effEditGetRect's size; 0 x 0 when there is none.
template <typename Host>
Size rectangle(const Host& p) {
    vst2::ERect* r = nullptr;
    if (p.dispatch(vst2::effEditGetRect, 0, 0, &r, 0.0f) != 1 || !r) return {};
    EXPECT_EQ(0, r->left);
    EXPECT_EQ(0, r->top);
    return {r->right - r->left, r->bottom - r->top};
}

Picture pictureOf(const std::vector<uint8_t>& rgba, Size s) {
    Picture out;
    if (rgba.empty()) return out;
    out.width = s.width;
    out.height = s.height;
    out.pixels.resize(static_cast<size_t>(s.width) * s.height);
    for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
    return out;
}

template <typename Host>
Picture renderAt(const Host& p, Size s) {
    Picture out = pictureOf(renderBytes(p, s.width, s.height), s);
    EXPECT_FALSE(out.empty()) << "the editor refused to render at " << s;
    return out;
}

// A rectangle of device pixels, right and bottom exclusive; empty when
// right <= left.
struct Area {
    long left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};

// Where two pictures of one size differ.
Area differences(const Picture& a, const Picture& b) {
    Area r{a.width, a.height, 0, 0};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.at(x, y) != b.at(x, y)) {
                r.left = std::min<long>(r.left, x);
                r.top = std::min<long>(r.top, y);
                r.right = std::max<long>(r.right, x + 1);
                r.bottom = std::max<long>(r.bottom, y + 1);
            }
    return r.empty() ? Area{} : r;
}

// A logical box in device pixels at scale `s`: every device pixel whose area
// meets it.
Area device(const Box& b, double s) {
    return {static_cast<long>(std::floor(b.left * s)), static_cast<long>(std::floor(b.top * s)),
            static_cast<long>(std::ceil(b.right * s)), static_cast<long>(std::ceil(b.bottom * s))};
}

// A device area in logical pixels at scale `s`: the logical pixels under
// the centres of its edge pixels.
Area logical(const Area& a, double s) {
    if (a.empty()) return a;
    auto at = [s](long device) { return static_cast<long>(std::floor((static_cast<double>(device) + 0.5) / s)); };
    return {at(a.left), at(a.top), at(a.right - 1) + 1, at(a.bottom - 1) + 1};
}

const double kScales[] = {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0, 4.0};

// --- Sizes -------------------------------------------------------------------------

// The rectangle before and after open and the picture are the logical size
// times the scale, rounded; a buffer a pixel short is refused.
TEST(EditorScale, RectangleAndPictureAreTheScaledSize) {
    const ScaleVariable unset(nullptr);
    for (const Editor& e : editors()) {
        for (double s : kScales) {
            SCOPED_TRACE(std::string(e.library) + " at " + std::to_string(s));
            Plugin p = load(e);
            ASSERT_TRUE(p);
            ASSERT_EQ(1, setScale(*p, static_cast<float>(s)));
            const Size want = scaled(e, s);
            EXPECT_EQ(want, rectangle(*p));
            ASSERT_EQ(1, request(*p, kKitHeadlessOpen));
            EXPECT_EQ(want, rectangle(*p));
            EXPECT_TRUE(renderBytes(*p, want.width - 1, want.height).empty()) << "a buffer a column short";
            EXPECT_TRUE(renderBytes(*p, want.width, want.height - 1).empty()) << "a buffer a row short";
            const Picture shot = renderAt(*p, want);
            ASSERT_FALSE(shot.empty());
            // The whole picture is drawn: no row or column left black at the
            // far edges.
            auto blackRow = [&](int y) {
                for (int x = 0; x < shot.width; ++x)
                    if (shot.at(x, y) != Rgb{0, 0, 0}) return false;
                return true;
            };
            auto blackColumn = [&](int x) {
                for (int y = 0; y < shot.height; ++y)
                    if (shot.at(x, y) != Rgb{0, 0, 0}) return false;
                return true;
            };
            EXPECT_FALSE(blackRow(shot.height - 1));
            EXPECT_FALSE(blackColumn(shot.width - 1));
            EXPECT_EQ(1, request(*p, kKitHeadlessClose));
        }
    }
}

// --- Controls where their rectangles say ---------------------------------------------

// Each state changes the picture inside its controls' rectangles times the
// scale and nowhere else, and inside each of them, at 1, 1.5 and 2.
TEST(EditorScale, StatesChangeOnlyTheirControlsScaled) {
    const ScaleVariable unset(nullptr);
    for (const Editor& e : editors()) {
        for (const State& st : e.states) {
            if (st.steps.empty()) continue;
            for (double s : {1.0, 1.5, 2.0}) {
                SCOPED_TRACE(std::string(e.library) + "/" + st.name + " at " + std::to_string(s));
                Plugin p = load(e);
                ASSERT_TRUE(p);
                ASSERT_EQ(1, setScale(*p, static_cast<float>(s)));
                ASSERT_EQ(1, request(*p, kKitHeadlessOpen));
                const Size size = scaled(e, s);
                const Picture fresh = renderAt(*p, size);
                ASSERT_TRUE(play(*p, st.steps, firstDevicePixel(s)));
                const Picture after = renderAt(*p, size);
                ASSERT_FALSE(fresh.empty() || after.empty());
                std::vector<long> inside(st.changes.size(), 0);
                long outside = 0;
                for (int y = 0; y < size.height; ++y)
                    for (int x = 0; x < size.width; ++x) {
                        if (fresh.at(x, y) == after.at(x, y)) continue;
                        bool held = false;
                        for (size_t i = 0; i < st.changes.size(); ++i) {
                            const Area a = device(st.changes[i], s);
                            if (x >= a.left && x < a.right && y >= a.top && y < a.bottom) {
                                ++inside[i];
                                held = true;
                            }
                        }
                        if (!held && outside++ == 0)
                            ADD_FAILURE() << "a change outside the controls at device " << x << "," << y;
                    }
                EXPECT_EQ(0, outside) << "pixels changed outside the controls";
                for (size_t i = 0; i < inside.size(); ++i)
                    EXPECT_GT(inside[i], 0) << "nothing changed in control " << i;
            }
        }
    }
}

// --- Pictures from the twice-resolution set ------------------------------------------

// Of the 2 x 2 blocks of device pixels of `area` (logical), the share that
// are not one colour: 0 for a picture blown up from its logical pixels.
double mixedBlocks(const Picture& p, const Box& area) {
    long mixed = 0, all = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const Rgb c = p.at(2 * x, 2 * y);
            ++all;
            if (p.at(2 * x + 1, 2 * y) != c || p.at(2 * x, 2 * y + 1) != c || p.at(2 * x + 1, 2 * y + 1) != c)
                ++mixed;
        }
    return all ? static_cast<double>(mixed) / static_cast<double>(all) : 0.0;
}

// Each 2 x 2 block averaged: the picture at scale 2 seen at scale 1.
Picture halved(const Picture& p) {
    Picture out;
    out.width = p.width / 2;
    out.height = p.height / 2;
    for (int y = 0; y < out.height; ++y)
        for (int x = 0; x < out.width; ++x) {
            int r = 0, g = 0, b = 0;
            for (int k = 0; k < 4; ++k) {
                const Rgb c = p.at(2 * x + k % 2, 2 * y + k / 2);
                r += c.r;
                g += c.g;
                b += c.b;
            }
            out.pixels.push_back(
                {static_cast<uint8_t>((r + 2) / 4), static_cast<uint8_t>((g + 2) / 4), static_cast<uint8_t>((b + 2) / 4)});
        }
    return out;
}

double meanDifference(const Picture& a, const Picture& b) {
    double sum = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i)
        sum += std::abs(a.pixels[i].r - b.pixels[i].r) + std::abs(a.pixels[i].g - b.pixels[i].g) +
               std::abs(a.pixels[i].b - b.pixels[i].b);
    return a.pixels.empty() ? 0.0 : sum / (3.0 * static_cast<double>(a.pixels.size()));
}

// At scale 2 a control shows detail finer than a logical pixel (its picture
// is drawn at twice the resolution, not blown up), and the whole picture,
// averaged back to the logical size, is the picture at scale 1 give or take
// what drawing at the finer resolution changes.
TEST(EditorScale, AtScaleTwoThePicturesComeFromTheTwiceResolutionSet) {
    const ScaleVariable unset(nullptr);
    // A control of each editor with a pointer, a rim or a label.
    const struct {
        const char* library;
        Box control;
        const char* what;
    } cases[] = {
        {"Qel", kQelAttack, "the attack knob"},
        {"VarnPhaser", {91, 86, 118, 113}, "the attack knob"},
        {"Vitrane", {108, 71, 151, 114}, "the pre gain knob"},
        {"Lumbra", {52, 31, 77, 56}, "the left delay knob"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.library) + ", " + c.what);
        const Editor& e = editor(c.library);
        Picture at[2];
        for (int i = 0; i < 2; ++i) {
            Plugin p = load(e);
            ASSERT_TRUE(p);
            ASSERT_EQ(1, setScale(*p, i == 0 ? 1.0f : 2.0f));
            ASSERT_EQ(1, request(*p, kKitHeadlessOpen));
            at[i] = renderAt(*p, scaled(e, i + 1.0));
            ASSERT_FALSE(at[i].empty());
        }
        EXPECT_GT(mixedBlocks(at[1], c.control), 0.25) << "the control looks blown up";
        EXPECT_LT(meanDifference(halved(at[1]), at[0]), 8.0) << "the picture at 2 is not the picture at 1";
    }
}

// --- Presses ---------------------------------------------------------------------------

// A press or drag of the hit table; `hits` says whether it changes anything
// at scale 1.
struct Probe {
    const char* what;
    std::vector<Step> steps;
    bool hits;
};

struct HitTable {
    const char* library;
    std::vector<Probe> probes;
};

const std::vector<HitTable>& hitTables() {
    const int px = curveX(0.5f), py = curveY(0.5f);
    const Step three = curve({0, 1, 0.5f, 0.5f, 1, 0});
    static const std::vector<HitTable> all = {
        {"Qel",
         {
             {"switch, first pixel", {click(169, 94)}, true},
             {"switch, last pixel", {click(198, 124)}, true},
             {"left of the switch", {click(168, 109)}, false},
             {"below the switch", {click(184, 125)}, false},
             {"attack knob, first pixel", {drag(91, 55, 91, 35)}, true},
             {"attack knob, last pixel", {drag(118, 80, 118, 60)}, true},
             {"right of the attack knob", {drag(119, 68, 119, 48)}, false},
             {"information button, first pixel", {click(208, 94)}, true},
             {"name plate, last pixel", {click(93, 34)}, true},
             {"above the name plate", {click(50, 7)}, false},
         }},
        {"VarnPhaser",
         {
             {"extend, first pixel", {click(265, 294)}, true},
             {"extend, last pixel", {click(278, 307)}, true},
             {"left of extend", {click(264, 300)}, false},
             {"step down, first pixel", {click(336, 294)}, true},
             {"step down, last pixel", {click(356, 310)}, true},
             {"below step down", {click(346, 311)}, false},
             {"release knob, first pixel", {click(143, 86)}, true},
             {"release knob, last pixel", {click(169, 112)}, true},
             {"right of the release knob", {click(170, 99)}, false},
             {"gain slider, first column", {click(456, 150)}, true},
             {"gain slider, last column", {click(474, 150)}, true},
             {"left of the gain slider", {click(455, 150)}, false},
             {"information, first pixel", {click(446, 5)}, true},
             {"information, last pixel", {click(486, 22)}, true},
             {"below information", {click(466, 23)}, false},
         }},
        {"Vitrane",
         {
             // The curve view picks the point within reach of a press or
             // inserts one further away.
             {"8 pixels beside a point", {three, click(px + 8, py)}, true},
             {"8 pixels below a point", {three, click(px, py + 8)}, true},
             {"9 pixels beside a point", {three, click(px + 9, py)}, true},
             {"10 pixels beside a point", {three, click(px + 10, py)}, true},
             {"11 pixels beside a point", {three, click(px + 11, py)}, true},
             {"12 pixels beside a point", {three, click(px + 12, py)}, true},
             {"a point dragged", {three, drag(px, py, px + 20, py - 30)}, true},
             {"right press on a point", {three, rightClick(px + 3, py - 2)}, true},
             {"the margin", {three, click(curveX(0.0f) - 5, py)}, false},
             {"the margin's last pixel", {three, click(curveX(0.0f) - 1, py)}, false},
             {"the unit square's first pixel", {three, click(curveX(0.0f), py)}, true},
             // Two positions: 107 to 127 and 128 to 148 (the switch is at 0).
             {"pre switch, last pixel of the left half", {click(127, 270)}, false},
             {"pre switch, first pixel of the right half", {click(128, 270)}, true},
             {"pre switch, last pixel", {click(148, 278)}, true},
             {"below the pre switch", {click(128, 279)}, false},
             {"post filter knob, first pixel", {click(453, 71)}, true},
             {"post filter knob, last pixel", {click(495, 113)}, true},
             {"right of the post filter knob", {click(496, 92)}, false},
             {"slider, first column", {click(539, 150)}, true},
             {"slider, last column", {click(557, 150)}, true},
             {"left of the slider", {click(538, 150)}, false},
             {"name plate, first pixel", {click(14, 18)}, true},
             {"name plate, last pixel", {click(88, 267)}, true},
             {"left of the name plate", {click(13, 100)}, false},
         }},
        {"Lumbra",
         {
             {"serial, first pixel", {click(48, 116)}, true},
             {"serial, last pixel", {click(68, 125)}, true},
             {"left of serial", {click(47, 120)}, false},
             {"below serial", {click(58, 126)}, false},
             {"parallel, first pixel", {click(119, 116)}, true},
             {"invert, last pixel", {click(212, 125)}, true},
             {"right of invert", {click(213, 120)}, false},
             {"delay knob, first pixel", {click(52, 31)}, true},
             {"delay knob, last pixel", {click(76, 55)}, true},
             {"right of the delay knob", {click(77, 43)}, false},
             {"dry slider, first column", {click(236, 60)}, true},
             {"dry slider, last column", {click(255, 60)}, true},
             {"right of the dry slider", {click(256, 60)}, false},
             {"logo, first pixel", {click(154, 135)}, true},
             {"logo, last pixel", {click(212, 159)}, true},
             {"left of the logo", {click(153, 147)}, false},
             {"below the logo", {click(183, 160)}, false},
         }},
    };
    return all;
}

// A stand-in for the desktop's web page handler, first on PATH for the
// guard's life: it logs one line per launch.
class StandInBrowser {
public:
    StandInBrowser() {
        char tmpl[] = "/tmp/editor-scale-browser-XXXXXX";
        const char* made = mkdtemp(tmpl);
        EXPECT_NE(nullptr, made);
        dir = made ? made : "/tmp";
        log = dir + "/launches.log";
        const std::string script = dir + "/xdg-open";
        std::ofstream(script) << "#!/bin/sh\necho launch >> '" << log << "'\n";
        chmod(script.c_str(), 0755);
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
    }
    ~StandInBrowser() {
        setenv("PATH", savedPath.c_str(), 1);
        std::remove(log.c_str());
        std::remove((dir + "/xdg-open").c_str());
        rmdir(dir.c_str());
    }
    size_t launches() const {
        std::ifstream f(log);
        size_t n = 0;
        std::string line;
        while (std::getline(f, line)) ++n;
        return n;
    }
    // Waits until `count` launches are logged (a few seconds at most).
    size_t waitFor(size_t count) const {
        for (int i = 0; i < 200 && launches() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return launches();
    }

private:
    std::string dir, log, savedPath;
};

// What a probe did: every parameter, what the host heard, the waveshaper's
// curve, the pages opened and where the picture changed (logical pixels).
struct Outcome {
    std::vector<float> parameters;
    std::vector<std::pair<int32_t, float>> automations;
    std::vector<uint8_t> chunk;
    size_t launches = 0;
    Area changed;
    bool changedAnything(const Outcome& fresh) const {
        return parameters != fresh.parameters || !automations.empty() || chunk != fresh.chunk || launches > 0 ||
               !changed.empty();
    }
};

std::vector<uint8_t> chunkOf(const host::Plugin& p) {
    void* data = nullptr;
    const intptr_t size = p.dispatch(vst2::effGetChunk, 0, 0, &data);
    if (size <= 0 || !data) return {};
    const uint8_t* c = static_cast<const uint8_t*>(data);
    return std::vector<uint8_t>(c, c + size);
}

Outcome parametersOf(const host::Plugin& p) {
    Outcome o;
    for (int32_t i = 0; i < p.numParams(); ++i) o.parameters.push_back(p.getParameter(i));
    o.chunk = chunkOf(p);
    return o;
}

// The probe played at scale `s` through `dev`, on an editor fresh but for
// the probe's curve; `start` gets the state before the probe.
Outcome probeAt(const Editor& e, const Probe& probe, double s, const ToDevice& dev, const StandInBrowser& browser,
                bool opensPage, Outcome* start = nullptr) {
    Outcome o;
    Plugin p = load(e);
    if (!p) {
        ADD_FAILURE() << "no plug-in";
        return o;
    }
    EXPECT_EQ(1, setScale(*p, static_cast<float>(s)));
    EXPECT_EQ(1, request(*p, kKitHeadlessOpen));
    // A curve given first belongs to the starting point, not the probe.
    std::vector<Step> steps = probe.steps;
    if (!steps.empty() && steps.front().kind == Step::Curve) {
        EXPECT_TRUE(play(*p, {steps.front()}));
        steps.erase(steps.begin());
    }
    const Size size = scaled(e, s);
    const Picture before = renderAt(*p, size);
    if (start) *start = parametersOf(*p);
    const size_t launchesBefore = browser.launches();
    EXPECT_TRUE(play(*p, steps, dev));
    const Picture after = renderAt(*p, size);
    o = parametersOf(*p);
    for (const auto& a : p->automations) o.automations.push_back({a.index, a.value});
    o.launches = (opensPage ? browser.waitFor(launchesBefore + 1) : browser.launches()) - launchesBefore;
    if (!before.empty() && !after.empty()) o.changed = logical(differences(before, after), s);
    EXPECT_EQ(1, request(*p, kKitHeadlessClose));
    return o;
}

// At scales 2, 1.5 and 3, a press at the first or the last device pixel of
// a logical pixel does exactly what the press at that pixel does at 1: the
// same control, the same values, the same edit of the curve, the same page
// opened, the picture changed in the same place.
class EditorHits : public ::testing::TestWithParam<const char*> {};

TEST_P(EditorHits, APressAtADevicePixelHitsWhatItsLogicalPixelHitsAtScaleOne) {
    const ScaleVariable unset(nullptr);
    const StandInBrowser browser;
    for (const HitTable& table : hitTables()) {
        if (std::string(table.library) != GetParam()) continue;
        const Editor& e = editor(table.library);
        for (const Probe& probe : table.probes) {
            SCOPED_TRACE(std::string(e.library) + ": " + probe.what);
            const bool logo = std::string(probe.what).rfind("logo", 0) == 0;
            Outcome start;
            const Outcome one = probeAt(e, probe, 1.0, firstDevicePixel(1.0), browser, logo && probe.hits, &start);
            EXPECT_EQ(probe.hits, one.changedAnything(start)) << "at scale 1";
            for (double s : {2.0, 1.5, 3.0}) {
                for (int last = 0; last < 2; ++last) {
                    SCOPED_TRACE(std::string("scale ") + std::to_string(s) + (last ? ", last" : ", first") +
                                 " device pixel");
                    const Outcome o = probeAt(e, probe, s, last ? lastDevicePixel(s) : firstDevicePixel(s), browser,
                                              logo && probe.hits);
                    EXPECT_EQ(one.parameters, o.parameters);
                    EXPECT_EQ(one.automations, o.automations);
                    EXPECT_TRUE(one.chunk == o.chunk) << "the curve differs";
                    EXPECT_EQ(one.launches, o.launches);
                    EXPECT_EQ(one.changed.empty(), o.changed.empty());
                    // A curve drawn at another resolution changes other
                    // pixels along its way: only the controls are compared.
                    if (!one.changed.empty() && !o.changed.empty() && probe.steps.front().kind != Step::Curve) {
                        // Filtered pictures spread a pixel further.
                        const long near = s == std::floor(s) ? 1 : 2;
                        EXPECT_NEAR(one.changed.left, o.changed.left, near);
                        EXPECT_NEAR(one.changed.top, o.changed.top, near);
                        EXPECT_NEAR(one.changed.right, o.changed.right, near);
                        EXPECT_NEAR(one.changed.bottom, o.changed.bottom, near);
                    }
                }
            }
        }
    }
    // No launch left to come from a press that should have opened nothing.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

INSTANTIATE_TEST_SUITE_P(Editors, EditorHits, ::testing::Values("Qel", "VarnPhaser", "Vitrane", "Lumbra"),
                         [](const ::testing::TestParamInfo<const char*>& i) { return std::string(i.param); });

// --- Refused and clamped scales ----------------------------------------------------------

TEST(EditorScale, ScalesThatAreNotFiniteAreRefusedAndChangeNothing) {
    const ScaleVariable unset(nullptr);
    const float refused[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity()};
    for (const Editor& e : editors()) {
        SCOPED_TRACE(e.library);
        Plugin p = load(e);
        ASSERT_TRUE(p);
        ASSERT_EQ(1, setScale(*p, 2.0f));
        for (float s : refused) EXPECT_EQ(0, setScale(*p, s));
        EXPECT_EQ(scaled(e, 2.0), rectangle(*p)) << "closed";
        ASSERT_EQ(1, request(*p, kKitHeadlessOpen));
        const std::vector<uint8_t> before = renderBytes(*p, scaled(e, 2.0).width, scaled(e, 2.0).height);
        ASSERT_FALSE(before.empty());
        for (float s : refused) EXPECT_EQ(0, setScale(*p, s));
        EXPECT_EQ(scaled(e, 2.0), rectangle(*p)) << "open";
        EXPECT_TRUE(before == renderBytes(*p, scaled(e, 2.0).width, scaled(e, 2.0).height));
        EXPECT_EQ(1, request(*p, kKitHeadlessClose));
    }
}

// A host's scale is clamped to 1 .. 4; 0 or less forgets it, and then
// SUITE_UI_SCALE (when it is a number from 1 to 4) or 1 applies.
TEST(EditorScale, HostScalesAreClampedAndZeroGoesBackToTheEnvironment) {
    const Editor& e = editor("Qel");
    const struct {
        const char* variable;  // SUITE_UI_SCALE, null: unset
        float host;
        double expected;
    } cases[] = {
        {nullptr, 0.5f, 1.0},  {nullptr, 1.0f, 1.0},  {nullptr, 8.0f, 4.0},     {nullptr, 1.25f, 1.25},
        {nullptr, 0.0f, 1.0},  {"1.5", 0.0f, 1.5},    {"1.5", -1.0f, 1.5},      {"1.5", 2.0f, 2.0},
        {"3", 0.0f, 3.0},      {"0.5", 0.0f, 1.0},    {"5", 0.0f, 1.0},         {"two", 0.0f, 1.0},
        {"2x", 0.0f, 1.0},     {"", 0.0f, 1.0},       {"nan", 0.0f, 1.0},       {" 1.75 ", 0.0f, 1.75},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string("SUITE_UI_SCALE ") + (c.variable ? c.variable : "unset") + ", host " +
                     std::to_string(c.host));
        const ScaleVariable variable(c.variable);
        Plugin p = load(e);
        ASSERT_TRUE(p);
        ASSERT_EQ(1, setScale(*p, 2.5f));  // a host's scale first, then the case's
        ASSERT_EQ(1, setScale(*p, c.host));
        EXPECT_EQ(scaled(e, c.expected), rectangle(*p));
        ASSERT_EQ(1, request(*p, kKitHeadlessOpen));
        EXPECT_EQ(scaled(e, c.expected), rectangle(*p));
        EXPECT_FALSE(renderAt(*p, scaled(e, c.expected)).empty());
        EXPECT_EQ(1, request(*p, kKitHeadlessClose));
    }
}

// --- A scale set while open ----------------------------------------------------------------

// A VST 2 host of the test's own that records the sizes the editor asks for
// (audioMasterSizeWindow); the library stays loaded.
class SizeHost {
public:
    explicit SizeHost(const Editor& e) {
        const std::string path = testing_support::keptLoaded(testing_support::pluginPath(e.library));
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        auto entry = handle ? reinterpret_cast<vst2::AEffect* (*)(vst2::HostCallback)>(dlsym(handle, "VSTPluginMain"))
                            : nullptr;
        effect = entry ? entry(&callback) : nullptr;
        if (!effect) return;
        effect->user = this;
        dispatch(vst2::effOpen);
    }
    ~SizeHost() {
        if (effect) dispatch(vst2::effClose);
    }
    SizeHost(const SizeHost&) = delete;
    SizeHost& operator=(const SizeHost&) = delete;

    bool ok() const { return effect != nullptr; }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const {
        return effect->dispatcher(effect, opcode, index, value, ptr, opt);
    }
    void setParameter(int32_t index, float value) const { effect->setParameter(effect, index, value); }

    std::vector<Size> sizes;  // what the editor asked for, in order

private:
    static intptr_t callback(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void*, float) {
        SizeHost* self = e ? static_cast<SizeHost*>(e->user) : nullptr;
        switch (opcode) {
            case vst2::audioMasterVersion:
                return 2400;
            case vst2::audioMasterSizeWindow:
                if (self) self->sizes.push_back({index, static_cast<int>(value)});
                return 1;
            default:
                return 0;
        }
    }
    vst2::AEffect* effect = nullptr;
};

// The last state of each editor reached at scale 1, then the scale changed
// while open: the host is asked for each new device size once, the
// rectangle and the picture follow, the controls keep their state (the
// picture is the one of the same state reached at that scale from the
// start), and back at 1 it is the picture of scale 1 again.
TEST(EditorScale, AScaleSetWhileOpenResizesInPlaceAndAsksTheHost) {
    const ScaleVariable unset(nullptr);
    for (const Editor& e : editors()) {
        const State& st = e.states.back();
        SCOPED_TRACE(std::string(e.library) + "/" + st.name);
        // The same state reached at each scale from the start.
        auto reached = [&](double s) {
            SizeHost h(e);
            EXPECT_TRUE(h.ok());
            if (!h.ok()) return std::vector<uint8_t>();
            EXPECT_EQ(1, setScale(h, static_cast<float>(s)));
            EXPECT_EQ(1, request(h, kKitHeadlessOpen));
            EXPECT_TRUE(play(h, st.steps, firstDevicePixel(s)));
            EXPECT_TRUE(h.sizes.empty()) << "a size asked for before any change";
            return renderBytes(h, scaled(e, s).width, scaled(e, s).height);
        };
        SizeHost h(e);
        ASSERT_TRUE(h.ok());
        ASSERT_EQ(1, request(h, kKitHeadlessOpen));
        ASSERT_TRUE(play(h, st.steps));
        const std::vector<uint8_t> atOne = renderBytes(h, e.width, e.height);
        ASSERT_FALSE(atOne.empty());
        EXPECT_TRUE(atOne == reached(1.0));

        const struct {
            float scale;
            bool asks;  // a new device size
        } steps[] = {{2.0f, true}, {2.0f, false}, {1.5f, true}, {4.0f, true}, {1.0f, true}, {0.0f, false}};
        std::vector<Size> asked;
        double now = 1.0;
        for (const auto& c : steps) {
            SCOPED_TRACE("set " + std::to_string(c.scale));
            ASSERT_EQ(1, setScale(h, c.scale));
            if (c.scale > 0) now = c.scale;
            if (c.asks) asked.push_back(scaled(e, now));
            EXPECT_EQ(asked, h.sizes);
            EXPECT_EQ(scaled(e, now), rectangle(h));
            const std::vector<uint8_t> shot = renderBytes(h, scaled(e, now).width, scaled(e, now).height);
            ASSERT_FALSE(shot.empty());
            EXPECT_TRUE(shot == reached(now)) << "the picture is not the state's at this scale";
        }
        EXPECT_TRUE(atOne == renderBytes(h, e.width, e.height));
        EXPECT_EQ(1, request(h, kKitHeadlessClose));
    }
}

}  // namespace
