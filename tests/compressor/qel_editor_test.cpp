// The Qel editor as a host meets it: Qel.so loaded through its entry point,
// the editor opened headless through the dispatcher, gestures played into
// it, and every check made on the picture it renders, against the committed
// pictures (knob frames, switch states, glyphs of the bitmap font).
#include <atomic>
#include <cstdio>
#include <cstring>
#include <thread>

#include "qel_editor_support.h"

namespace {

using namespace qeltest;

const std::string kMinusInfinity = std::string("-") + static_cast<char>(0xFA);

// Every control at the effect's values: the five knobs' frames and the switch.
void expectControlsAtEffectValues(const host::Plugin& p, const Picture& shot) {
    std::string why;
    for (int tag = 0; tag < 5; ++tag) {
        EXPECT_TRUE(knobShowsFrame(shot, tag, frameFor(p.getParameter(tag)), why))
            << "knob " << tag << " at " << p.getParameter(tag) << ": " << why;
    }
    EXPECT_TRUE(switchShows(shot, p.getParameter(5) > 0.5f, why)) << why;
}

// Outside its controls the editor shows its background picture.
void expectBackgroundAround(const Picture& shot) {
    const Picture& bg = resource(qel::kBackgroundId);
    ASSERT_FALSE(bg.empty());
    auto inControl = [](int x, int y) {
        auto in = [&](const qel::Box& b, int extraRows = 0) {
            return x >= b.left && x < b.right && y >= b.top && y < b.bottom + extraRows;
        };
        for (int t = 0; t < 5; ++t)
            if (in(qel::knobBox(t))) return true;
        return in(qel::kSwitchBox) || in(qel::kDisplayBox, 1);
    };
    int differing = 0;
    for (int y = 0; y < qel::kEditorHeight; ++y)
        for (int x = 0; x < qel::kEditorWidth; ++x)
            if (!inControl(x, y) && shot.at(x, y) != bg.at(x, y)) ++differing;
    EXPECT_EQ(differing, 0) << "pixels outside the controls that are not the background";
}

TEST(QelEditor, RectangleAndFlagBeforeOpen) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    EXPECT_TRUE(testing_support::editorRectangleIs(*p, 288, 168));
    EXPECT_TRUE(render(*p).empty()) << "nothing to render before open";
}

TEST(QelEditor, PicturesHaveTheirSizes) {
    const struct {
        long id;
        int width, height;
    } cases[] = {{105, 288, 168}, {106, 28, 1560}, {107, 30, 62}, {109, 288, 168}, {110, 620, 17}};
    for (const auto& c : cases) {
        const Picture& pic = resource(c.id);
        EXPECT_EQ(pic.width, c.width) << c.id;
        EXPECT_EQ(pic.height, c.height) << c.id;
    }
}

// Open shows every control at the effect's current values, the background
// around them, and "Qel" in the display.
TEST(QelEditor, OpensAtTheEffectValuesShowingTheName) {
    const struct {
        const char* what;
        float values[6];
    } cases[] = {
        {"defaults", {0.5f, 0.3f, 0.1f, 0.6f, 0.6f, 1.0f}},
        {"all lowest", {0, 0, 0, 0, 0, 0}},
        {"all highest", {1, 1, 1, 1, 1, 1}},
        {"between frames", {0.017f, 0.983f, 0.5f, 0.25f, 0.75f, 0.5f}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto p = loadQel();
        ASSERT_TRUE(p);
        for (int i = 0; i < 6; ++i) p->setParameter(i, c.values[i]);
        ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
        const Picture shot = render(*p);
        ASSERT_FALSE(shot.empty());
        expectControlsAtEffectValues(*p, shot);
        std::string why;
        EXPECT_TRUE(displayShows(shot, "Qel", why)) << why;
        expectBackgroundAround(shot);
        EXPECT_TRUE(p->automations.empty()) << "opening tells the host nothing";
        ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
    }
}

// The attack knob dragged fully down and fully up: the host hears each
// change, the effect takes it, the knob shows the end frame and the display
// the attack time.
TEST(QelEditor, DraggingTheAttackKnobToItsEnds) {
    const struct {
        int dy;
        float value;
        const char* text;
        int frame;
    } cases[] = {{+260, 0.0f, "5.000 ms", 0}, {-260, 1.0f, "150.0 ms", qel::kKnobFrames - 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        auto p = loadQel();
        ASSERT_TRUE(p);
        ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
        ASSERT_TRUE(drag(*p, knobX(1), knobY(), knobX(1), knobY() + c.dy));
        ASSERT_FALSE(p->automations.empty());
        for (const auto& a : p->automations) EXPECT_EQ(a.index, 1);
        EXPECT_EQ(p->automations.back().value, c.value);
        EXPECT_EQ(p->getParameter(1), c.value);
        EXPECT_EQ(parameterText(*p, 1), c.text);
        const Picture shot = render(*p);
        std::string why;
        EXPECT_TRUE(displayShows(shot, c.text, why)) << why;
        EXPECT_TRUE(knobShowsFrame(shot, 1, c.frame, why)) << why;
        // The other knobs did not move.
        for (int tag : {0, 2, 3, 4}) EXPECT_TRUE(knobShowsFrame(shot, tag, frameFor(p->getParameter(tag)), why)) << why;
        ASSERT_EQ(1, headless(*p, kKitHeadlessClose));
    }
}

// Linear knob mode: the value follows vertical movement only, 200 pixels for
// the whole range, wherever on the knob the drag starts.
TEST(QelEditor, KnobsFollowVerticalMovementOnly) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    p->setParameter(3, 0.25f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    // Sideways across the knob (a circular knob would follow the angle).
    ASSERT_TRUE(drag(*p, knobX(3) - 12, knobY(), knobX(3) + 12, knobY()));
    EXPECT_EQ(p->getParameter(3), 0.25f);
    // Half the range upwards from the knob's lower edge.
    ASSERT_TRUE(drag(*p, knobX(3) + 5, knobY() + 10, knobX(3) + 5, knobY() - 90));
    EXPECT_NEAR(p->getParameter(3), 0.75f, 1e-5f);
    ASSERT_FALSE(p->automations.empty());
    EXPECT_EQ(p->automations.back().index, 3);
    const Picture shot = render(*p);
    std::string why;
    EXPECT_TRUE(knobShowsFrame(shot, 3, frameFor(p->getParameter(3)), why)) << why;
    EXPECT_TRUE(displayShows(shot, parameterText(*p, 3), why)) << why;
    EXPECT_EQ(parameterText(*p, 3).substr(0, 4), "37.5");
}

TEST(QelEditor, SaturationSwitchShowsOffAndOn) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    ASSERT_EQ(p->getParameter(5), 1.0f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    std::string why;
    EXPECT_TRUE(switchShows(render(*p), true, why)) << why;
    const int x = (qel::kSwitchBox.left + qel::kSwitchBox.right) / 2, y = (qel::kSwitchBox.top + qel::kSwitchBox.bottom) / 2;
    const struct {
        float value;
        const char* text;
    } steps[] = {{0.0f, "off "}, {1.0f, "on "}, {0.0f, "off "}};
    size_t heard = 0;
    for (const auto& s : steps) {
        SCOPED_TRACE(s.text);
        ASSERT_TRUE(click(*p, x, y));
        ASSERT_EQ(p->automations.size(), heard + 1) << "one automation per click";
        EXPECT_EQ(p->automations[heard].index, 5);
        EXPECT_EQ(p->automations[heard].value, s.value);
        ++heard;
        EXPECT_EQ(p->getParameter(5), s.value);
        const Picture shot = render(*p);
        EXPECT_TRUE(switchShows(shot, s.value > 0.5f, why)) << why;
        EXPECT_TRUE(displayShows(shot, s.text, why)) << why;
    }
}

// A host-side change while open moves the matching control and puts the
// parameter's text and unit in the display, for every parameter.
TEST(QelEditor, HostChangesMoveTheControlAndSetTheText) {
    const struct {
        int index;
        float value;
        std::string text;
    } cases[] = {
        {0, 0.0f, kMinusInfinity + " dB"}, {0, 1.0f, "6.020 dB"},  {1, 0.3f, "48.50 ms"},
        {2, 1.0f, "150.0 ms"},             {3, 0.6f, "30.00 "},    {3, 1.0f, "50.00 "},
        {4, 0.6f, "-23.1 dB"},             {4, 1.0f, "0.000 dB"},  {5, 0.0f, "off "},
        {5, 0.51f, "on "},
    };
    auto p = loadQel();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        p->setParameter(c.index, c.value);
        p->dispatch(vst2::effEditIdle);
        const Picture shot = render(*p);
        std::string why;
        EXPECT_TRUE(displayShows(shot, c.text, why)) << why;
        expectControlsAtEffectValues(*p, shot);
    }
    EXPECT_TRUE(p->automations.empty()) << "a host's own change is not automation";
}

// From another thread the change is recorded and shown at the next idle of
// the window thread; of several, the one changed last is the one the display
// ends with.
TEST(QelEditor, ChangesFromAnotherThreadShowAtTheNextIdle) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    std::string why;
    const Picture before = render(*p);
    ASSERT_TRUE(displayShows(before, "Qel", why)) << why;

    std::thread([&] {
        p->setParameter(4, 1.0f);
        p->setParameter(1, 0.0f);
    }).join();
    p->dispatch(vst2::effEditIdle);
    Picture shot = render(*p);
    EXPECT_TRUE(displayShows(shot, "5.000 ms", why)) << why;
    EXPECT_TRUE(knobShowsFrame(shot, 4, qel::kKnobFrames - 1, why)) << why;
    EXPECT_TRUE(knobShowsFrame(shot, 1, 0, why)) << why;

    // A program change re-applies all six values; saturation comes last.
    p->setParameter(5, 0.0f);
    p->dispatch(vst2::effEditIdle);
    ASSERT_TRUE(displayShows(render(*p), "off ", why)) << why;
    std::thread([&] { p->setProgram(1); }).join();
    p->dispatch(vst2::effEditIdle);
    shot = render(*p);
    EXPECT_TRUE(displayShows(shot, "on ", why)) << why;
    expectControlsAtEffectValues(*p, shot);
    EXPECT_TRUE(p->automations.empty());
}

// While closed, the editor ignores changes; the next open starts from the
// effect's values and shows "Qel" again until the next change.
TEST(QelEditor, ReopeningStartsFromTheEffectAndTheName) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    p->setParameter(2, 1.0f);
    p->dispatch(vst2::effEditIdle);
    std::string why;
    ASSERT_TRUE(displayShows(render(*p), "150.0 ms", why)) << why;
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));

    p->setParameter(0, 0.0f);
    p->setParameter(5, 0.0f);
    p->dispatch(vst2::effEditIdle);  // nothing is open: nothing to do
    EXPECT_EQ(0, headless(*p, kKitHeadlessIdle));

    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture shot = render(*p);
    EXPECT_TRUE(displayShows(shot, "Qel", why)) << why;
    expectControlsAtEffectValues(*p, shot);
    EXPECT_TRUE(knobShowsFrame(shot, 0, 0, why)) << why;
    EXPECT_TRUE(switchShows(shot, false, why)) << why;
    p->setParameter(0, 1.0f);
    p->dispatch(vst2::effEditIdle);
    EXPECT_TRUE(displayShows(render(*p), "6.020 dB", why)) << why;
}

// Each information area shows the information picture over the whole
// editor, the next click hides it again; the host hears nothing and no
// parameter changes, even for a click over a knob while the picture shows.
TEST(QelEditor, InformationAreasShowAndHideThePicture) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture closed = render(*p);
    const Picture& splash = resource(qel::kSplashId);
    ASSERT_FALSE(splash.empty());
    float values[6];
    for (int i = 0; i < 6; ++i) values[i] = p->getParameter(i);
    for (int area = 0; area < qel::kInfoAreas; ++area) {
        SCOPED_TRACE(area);
        const qel::Box& b = qel::kInfoBox[area];
        ASSERT_TRUE(click(*p, (b.left + b.right) / 2, (b.top + b.bottom) / 2));
        std::string why;
        EXPECT_TRUE(shows(render(*p), qel::kSplashShown, splash, 0, 0, why)) << why;
        // Anywhere on the picture hides it, here over the attack knob.
        ASSERT_TRUE(click(*p, knobX(1), knobY()));
        EXPECT_TRUE(shows(render(*p), qel::kSplashShown, closed, 0, 0, why)) << why;
    }
    // Both corners of an area count.
    const qel::Box& b = qel::kInfoBox[1];
    for (const auto& at : {std::make_pair(b.left, b.top), std::make_pair(b.right - 1, b.bottom - 1)}) {
        ASSERT_TRUE(click(*p, at.first, at.second));
        std::string why;
        EXPECT_TRUE(shows(render(*p), qel::kSplashShown, splash, 0, 0, why)) << why;
        ASSERT_TRUE(click(*p, 5, 5));
    }
    EXPECT_TRUE(p->automations.empty());
    for (int i = 0; i < 6; ++i) EXPECT_EQ(p->getParameter(i), values[i]) << i;
}

// A host that closes the instance with its editor open (and one that never
// idles it) loses nothing and leaves nothing behind.
TEST(QelEditor, ClosingTheInstanceWithTheEditorOpen) {
    for (bool idle : {false, true}) {
        auto p = loadQel();
        ASSERT_TRUE(p);
        ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
        p->setParameter(1, 0.7f);
        if (idle) {
            ASSERT_FALSE(render(*p).empty());
        }
        p->close();
        EXPECT_EQ(p->effect(), nullptr);
    }
}

// Unpaired requests: a second open without a close starts the editor again,
// a close without an open does nothing.
TEST(QelEditor, UnpairedOpenAndClose) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    p->dispatch(vst2::effEditClose);
    EXPECT_EQ(0, headless(*p, kKitHeadlessClose));
    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, nullptr));
    p->setParameter(1, 0.0f);
    ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, nullptr));
    const Picture shot = render(*p);
    std::string why;
    EXPECT_TRUE(displayShows(shot, "Qel", why)) << why;
    EXPECT_TRUE(knobShowsFrame(shot, 1, 0, why)) << why;
    p->dispatch(vst2::effEditClose);
    p->dispatch(vst2::effEditClose);
    EXPECT_TRUE(render(*p).empty());
}

// One thread sets parameters nonstop while the window thread opens, idles,
// draws and closes the editor a thousand times: the host thread never
// touches a control or the frame, and after it all the editor shows the
// effect's values.
TEST(QelEditorThreads, HostThreadSetsParametersWhileTheWindowThreadOpensAndCloses) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    uint32_t sets = 0;
    ASSERT_TRUE(testing_support::cycleEditorWhileAHostThreadSets(
        *p, 1000, [&](uint32_t n) { p->setParameter(static_cast<int32_t>(n % 6), static_cast<float>(n % 97) / 96.0f); },
        [&](int i) {
            if (i % 100 == 0) {
                EXPECT_FALSE(render(*p).empty()) << i;
            }
        },
        &sets));
    EXPECT_GT(sets, 1000u) << "the host thread hardly ran";

    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture shot = render(*p);
    expectControlsAtEffectValues(*p, shot);
    std::string why;
    EXPECT_TRUE(displayShows(shot, "Qel", why)) << why;
    EXPECT_TRUE(p->automations.empty());
}

// The same with the editor staying open: whatever the host thread did last
// is what the editor shows after the next idle.
TEST(QelEditorThreads, HostThreadSetsParametersWhileTheOpenEditorIdles) {
    auto p = loadQel();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    std::atomic<bool> stop{false};
    std::thread host([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            ++n;
            p->setParameter(static_cast<int32_t>(n % 6), static_cast<float>(n % 89) / 88.0f);
        }
        p->setParameter(2, 1.0f);  // the last change of all
    });
    for (int i = 0; i < 300; ++i) {
        p->dispatch(vst2::effEditIdle);
        if (i % 50 == 0) {
            ASSERT_FALSE(render(*p).empty());
        }
    }
    stop.store(true);
    host.join();
    p->dispatch(vst2::effEditIdle);
    const Picture shot = render(*p);
    expectControlsAtEffectValues(*p, shot);
    std::string why;
    EXPECT_TRUE(displayShows(shot, "150.0 ms", why)) << why;
}

// What a host needs of the library: only the C library, the loader, X11 and
// Cairo, and only the three entry points exported.
TEST(QelEditor, LibraryNeedsOnlyTheSystemAndExportsOnlyEntryPoints) {
#ifdef SUITE_SANITIZING
    GTEST_SKIP() << "sanitizer builds link the sanitizer runtime; the plain build checks the dependencies";
#endif
    const std::string path = qelLibrary();
    FILE* f = popen(("readelf -d '" + path + "' 2>&1").c_str(), "r");
    ASSERT_TRUE(f);
    char line[512];
    std::vector<std::string> needed;
    while (std::fgets(line, sizeof line, f)) {
        const char* open = std::strstr(line, "(NEEDED)");
        if (!open) continue;
        const char* a = std::strchr(line, '[');
        const char* b = a ? std::strchr(a, ']') : nullptr;
        if (a && b) needed.emplace_back(a + 1, b);
    }
    EXPECT_EQ(pclose(f), 0);
    const std::vector<std::string> allowed = {"libc.so.6", "libm.so.6", "ld-linux-x86-64.so.2", "libX11.so.6",
                                              "libcairo.so.2"};
    EXPECT_FALSE(needed.empty());
    for (const auto& n : needed)
        EXPECT_NE(std::find(allowed.begin(), allowed.end(), n), allowed.end()) << "Qel.so needs " << n;

    f = popen(("nm -D --defined-only '" + path + "' 2>&1").c_str(), "r");
    ASSERT_TRUE(f);
    std::vector<std::string> symbols;
    while (std::fgets(line, sizeof line, f)) {
        char type[8], name[256];
        unsigned long long addr;
        if (std::sscanf(line, "%llx %7s %255s", &addr, type, name) == 3) symbols.push_back(name);
    }
    pclose(f);
    std::sort(symbols.begin(), symbols.end());
    EXPECT_EQ(symbols, (std::vector<std::string>{"VSTPluginMain", "main", "main_plugin"}));
}

}  // namespace
