// The chorus editor as a host meets it: Lumbra.so loaded through its entry
// point, the editor opened headless through the dispatcher, its picture
// compared with the committed pictures composed as the layout says, clicks
// and drags reaching the effect and the host, the logo launching a stand-in
// web browser, host threads changing parameters while the editor opens and
// closes, and the instance closed with its editor open.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "achorus_resources.h"
#include "editor_fixture.h"
#include "vsthost.h"

namespace {

using namespace lumbra;
using testing_support::click;
using testing_support::headless;
using testing_support::Picture;
using testing_support::play;
using testing_support::Rgb;
using testing_support::samePicture;

std::unique_ptr<host::Plugin> loadLumbra() {
    return testing_support::loadEditorPlugin(testing_support::pluginPath("Lumbra"));
}

// A committed picture, decoded as the kit decodes it.
Picture committed(long id) { return testing_support::committedPicture("chorus", std::to_string(id) + ".png"); }

Picture render(host::Plugin& p) { return testing_support::render(p, kEditorWidth, kEditorHeight); }

// The editor's picture for the parameter values `v` (logo value irrelevant),
// composed from the committed pictures as the layout places them.
Picture expectedEditor(const float* v) {
    const Picture bg = committed(kBackgroundId), knobs = committed(kKnobsId), track = committed(kSliderBackgroundId),
                  handle = committed(kSliderItemId), logo = committed(kLogoId), buttons = committed(kButtonsId);
    Picture out = bg;
    auto put = [&](int x, int y, Rgb c) { out.pixels[static_cast<size_t>(y) * out.width + x] = c; };
    for (int i = 0; i < kKnobCount; ++i) {
        const Rect r = knobRect(i);
        const int frame = static_cast<int>(std::floor(v[kKnobTag[i]] * 30.0f));
        for (int y = 0; y < kKnobSize; ++y)
            for (int x = 0; x < kKnobSize; ++x) {
                const Rgb s = knobs.at(x, frame * kKnobSize + y);
                if (!s.white()) put(r.left + x, r.top + y, s);
            }
    }
    for (int s = 0; s < 2; ++s) {
        const Rect r = s == 0 ? kDryRect : kWetRect;
        const float value = v[8 + s];
        const int lit = static_cast<int>(value * static_cast<float>(kTrackHeight));
        const int top = static_cast<int>((1.0f - value) * static_cast<float>(kHandleLowest - kHandleHighest));
        for (int y = 0; y < kTrackHeight; ++y)
            for (int x = 0; x < kTrackWidth; ++x) {
                Rgb c = track.at(x + (y >= kTrackHeight - lit ? kTrackWidth : 0), y);
                const int hx = x - kHandleOffsetH, hy = y - top;
                if (hx >= 0 && hx < kHandleSize && hy >= 0 && hy < kHandleSize && !handle.at(hx, hy).white())
                    c = handle.at(hx, hy);
                put(r.left + x, r.top + y, c);
            }
    }
    for (int y = 0; y < kLogoHeight; ++y)
        for (int x = 0; x < kLogoWidth; ++x) put(kLogoRect.left + x, kLogoRect.top + y, logo.at(x, y));
    const struct {
        Rect r;
        bool on;
    } states[3] = {{kSerialRect, v[10] > 0.5f}, {kParallelRect, 1.0f - v[10] > 0.5f}, {kInvertRect, v[11] > 0.5f}};
    for (const auto& b : states)
        for (int y = 0; y < kButtonHeight; ++y)
            for (int x = 0; x < kButtonWidth; ++x)
                put(b.r.left + x, b.r.top + y, buttons.at(x, y + (b.on ? kButtonHeight : 0)));
    return out;
}

bool buttonShows(const Picture& shot, const Rect& r, bool on) {
    static const Picture buttons = committed(kButtonsId);
    for (int y = 0; y < kButtonHeight; ++y)
        for (int x = 0; x < kButtonWidth; ++x)
            if (!(shot.at(r.left + x, r.top + y) == buttons.at(x, y + (on ? kButtonHeight : 0)))) return false;
    return true;
}

int32_t centreX(const Rect& r) { return (r.left + r.right) / 2; }
int32_t centreY(const Rect& r) { return (r.top + r.bottom) / 2; }

// Parameters 0..11: distinct knob values, Dry and Wet, SerialMod on, Invert off.
const float kValues[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.55f, 0.65f, 0.75f, 0.95f, 0.33f, 0.8f, 1.0f, 0.0f};

TEST(LumbraEditor, RectangleBeforeOpenIsTheBackgrounds) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    EXPECT_TRUE(testing_support::editorRectangleIs(*p, kEditorWidth, kEditorHeight));
}

TEST(LumbraEditor, OpeningShowsEveryControlAtTheEffectsValues) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    float v[12];
    std::memcpy(v, kValues, sizeof v);
    for (int32_t i = 0; i < 12; ++i) p->setParameter(i, v[i]);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_TRUE(samePicture(expectedEditor(v), render(*p)));
    ASSERT_EQ(1, headless(*p, kKitHeadlessClose));

    // The other corner of every control: knobs and sliders at the ends of
    // their travel, parallel mode, wet inverted.
    const float other[12] = {0, 1, 0, 1, 1, 0, 1, 0, 0, 1, 0, 1};
    for (int32_t i = 0; i < 12; ++i) p->setParameter(i, other[i]);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture shot = render(*p);
    EXPECT_TRUE(samePicture(expectedEditor(other), shot));
    EXPECT_TRUE(buttonShows(shot, kParallelRect, true)) << "Parallel lit when SerialMod is off";
    EXPECT_TRUE(buttonShows(shot, kSerialRect, false));
    EXPECT_TRUE(p->automations.empty()) << "opening automates nothing";
}

TEST(LumbraEditor, HostChangesWhileOpenShowAtTheNextIdle) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    for (int32_t i = 0; i < 12; ++i) p->setParameter(i, kValues[i]);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    float v[12];
    std::memcpy(v, kValues, sizeof v);
    // From a host thread other than the window's: recorded, shown at idle.
    std::thread host([&] {
        p->setParameter(1, 0.9f);  // Depth1
        p->setParameter(10, 0.0f);
        p->setParameter(9, 0.1f);
    });
    host.join();
    v[1] = 0.9f;
    v[10] = 0.0f;
    v[9] = 0.1f;
    p->dispatch(vst2::effEditIdle);
    EXPECT_TRUE(samePicture(expectedEditor(v), render(*p)));
    // A program change re-applies every value through the editor.
    p->setProgram(3);
    for (int32_t i = 0; i < 12; ++i) v[i] = p->getParameter(i);
    EXPECT_TRUE(samePicture(expectedEditor(v), render(*p)));
}

TEST(LumbraEditor, ParallelAndSerialStayOpposite) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    ASSERT_EQ(1.0f, p->getParameter(10)) << "the default program runs serial";
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    Picture shot = render(*p);
    ASSERT_TRUE(buttonShows(shot, kSerialRect, true));
    ASSERT_TRUE(buttonShows(shot, kParallelRect, false));

    struct Step {
        Rect button;
        float serialAfter;
    };
    const Step steps[] = {
        {kParallelRect, 0.0f},  // Parallel clicked while Serial is lit: parallel mode
        {kParallelRect, 1.0f},  // and again: back to serial
        {kSerialRect, 0.0f},    // Serial clicked while lit: parallel
        {kSerialRect, 1.0f},    // Serial clicked while dark: serial
    };
    for (const Step& s : steps) {
        p->automations.clear();
        ASSERT_TRUE(click(*p, centreX(s.button), centreY(s.button)));
        EXPECT_EQ(s.serialAfter, p->getParameter(10));
        ASSERT_EQ(1u, p->automations.size());
        EXPECT_EQ(10, p->automations[0].index);
        EXPECT_EQ(s.serialAfter, p->automations[0].value);
        shot = render(*p);
        EXPECT_TRUE(buttonShows(shot, kSerialRect, s.serialAfter > 0.5f));
        EXPECT_TRUE(buttonShows(shot, kParallelRect, s.serialAfter < 0.5f));
    }
}

TEST(LumbraEditor, InvertTogglesNegDelay) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    ASSERT_EQ(0.0f, p->getParameter(11));
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    for (float expected : {1.0f, 0.0f, 1.0f}) {
        p->automations.clear();
        ASSERT_TRUE(click(*p, centreX(kInvertRect), centreY(kInvertRect)));
        EXPECT_EQ(expected, p->getParameter(11));
        ASSERT_EQ(1u, p->automations.size());
        EXPECT_EQ(11, p->automations[0].index);
        EXPECT_EQ(expected, p->automations[0].value);
        EXPECT_TRUE(buttonShows(render(*p), kInvertRect, expected > 0.5f));
    }
    EXPECT_EQ(1.0f, p->getParameter(10)) << "Invert leaves the mode alone";
}

// Each knob drives the parameter its captions name: the column (Delay,
// Speed, Depth, Feedback) and the row (Left: line 1, Right: line 2).
TEST(LumbraEditor, KnobsDriveTheParametersTheirCaptionsName) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const char* columns[4] = {"Delay", "Speed", "Depth", "FeedBack"};
    for (int i = 0; i < kKnobCount; ++i) {
        SCOPED_TRACE(i);
        const Rect r = knobRect(i);
        p->automations.clear();
        // The lower right end of the sweep is the value 1.
        ASSERT_TRUE(click(*p, r.right - 3, r.bottom - 3));
        ASSERT_EQ(1u, p->automations.size());
        const int32_t index = p->automations[0].index;
        EXPECT_EQ(1.0f, p->automations[0].value);
        EXPECT_EQ(1.0f, p->getParameter(index));
        const std::string name = p->paramName(index);
        EXPECT_NE(std::string::npos, name.find(columns[i % 4])) << name;
        EXPECT_NE(std::string::npos, name.find(i < 4 ? '1' : '2')) << name;
    }
}

TEST(LumbraEditor, SlidersDriveDryAndWet) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    p->setParameter(8, 0.5f);
    p->setParameter(9, 0.5f);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const struct {
        Rect r;
        int32_t index;
    } sliders[2] = {{kDryRect, 8}, {kWetRect, 9}};
    for (const auto& s : sliders) {
        SCOPED_TRACE(s.index);
        const int32_t x = centreX(s.r);
        const int32_t handleMiddle = static_cast<int32_t>(kHandleHighest + 53 + kHandleSize / 2);
        for (int32_t to : {0, static_cast<int32_t>(kEditorHeight) - 1}) {
            const int32_t from = to == 0 ? handleMiddle : static_cast<int32_t>(kHandleHighest);
            p->automations.clear();
            ASSERT_TRUE(play(*p, testing_support::dragSamples(x, from, x, to, 20)));
            ASSERT_FALSE(p->automations.empty());
            EXPECT_EQ(s.index, p->automations.back().index);
            EXPECT_EQ(to == 0 ? 1.0f : 0.0f, p->getParameter(s.index));
        }
    }
}

// --- The logo ---------------------------------------------------------------------

// A stand-in for the desktop's handler, first on PATH: it appends what it
// was given and which descriptors it has to a log, one block per launch.
class StandInBrowser {
public:
    // `onPath`: put its folder first on PATH (else PATH is left alone).
    explicit StandInBrowser(bool onPath = true) {
        char tmpl[] = "/tmp/lumbra-browser-XXXXXX";
        const char* made = mkdtemp(tmpl);
        EXPECT_NE(nullptr, made);
        dir = made ? made : "";
        log = dir + "/launches.log";
        const std::string script = dir + "/xdg-open";
        std::ofstream f(script);
        f << "#!/bin/sh\n"
             "{\n"
             "  printf 'argc=%s\\n' \"$#\"\n"
             "  for a in \"$@\"; do printf 'arg=%s\\n' \"$a\"; done\n"
             "  printf 'fds=%s\\n' \"$(ls /proc/$$/fd | tr '\\n' ' ')\"\n"
             "  printf 'end\\n'\n"
             "} >> '" << log << "'\n"
             // A browser keeps running: the host must not wait for it.
             "exec sleep 3\n";
        f.close();
        chmod(script.c_str(), 0755);
        const char* path = getenv("PATH");
        savedPath = path ? path : "";
        if (onPath) setenv("PATH", (dir + ":" + savedPath).c_str(), 1);
    }
    const std::string& folder() const { return dir; }
    ~StandInBrowser() {
        setenv("PATH", savedPath.c_str(), 1);
        std::remove(log.c_str());
        std::remove((dir + "/xdg-open").c_str());
        rmdir(dir.c_str());
    }
    // The launches logged so far, each as its lines.
    std::vector<std::vector<std::string>> launches() const {
        std::vector<std::vector<std::string>> out;
        std::ifstream f(log);
        std::string line;
        std::vector<std::string> block;
        while (std::getline(f, line)) {
            if (line == "end") {
                out.push_back(block);
                block.clear();
            } else {
                block.push_back(line);
            }
        }
        return out;
    }
    // Waits until `count` launches are logged (or a few seconds pass).
    size_t waitFor(size_t count) const {
        for (int i = 0; i < 200 && launches().size() < count; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
        return launches().size();
    }

private:
    std::string dir, log, savedPath;
};

std::atomic<int> childSignals{0};
void countChild(int) { childSignals.fetch_add(1); }

TEST(LumbraEditorLogo, OpensTheAddressOncePerPressInTheHandler) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    StandInBrowser browser;
    // The host's own SIGCHLD handler and an inherited descriptor.
    struct sigaction mine = {}, old = {};
    mine.sa_handler = countChild;
    sigemptyset(&mine.sa_mask);
    ASSERT_EQ(0, sigaction(SIGCHLD, &mine, &old));
    int fds[2];
    ASSERT_EQ(0, pipe(fds));
    const int inherited = 200;
    ASSERT_EQ(inherited, dup2(fds[0], inherited));

    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture before = render(*p);
    const float values[12] = {p->getParameter(0), p->getParameter(1), p->getParameter(2), p->getParameter(3),
                              p->getParameter(4), p->getParameter(5), p->getParameter(6), p->getParameter(7),
                              p->getParameter(8), p->getParameter(9), p->getParameter(10), p->getParameter(11)};
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(click(*p, centreX(kLogoRect), centreY(kLogoRect)));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500))
        << "the click waited for the browser";
    // The middle process is gone and reaped; the handler is nobody's child here.
    errno = 0;
    EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
    EXPECT_EQ(ECHILD, errno) << "a child of the host was left behind";
    ASSERT_EQ(1u, browser.waitFor(1)) << "the handler was not launched";
    const std::vector<std::string> launch = browser.launches()[0];
    ASSERT_GE(launch.size(), 3u);
    EXPECT_EQ("argc=1", launch[0]);
    EXPECT_EQ(std::string("arg=") + SUITE_HOMEPAGE, launch[1]);
    const std::string fdList = " " + launch[2].substr(4);
    EXPECT_EQ(std::string::npos, fdList.find(" " + std::to_string(inherited) + " ")) << launch[2];
    EXPECT_TRUE(p->automations.empty()) << "the logo is no parameter";
    for (int32_t i = 0; i < 12; ++i) EXPECT_EQ(values[i], p->getParameter(i));
    const Picture afterClick = render(*p);
    EXPECT_TRUE(samePicture(before, afterClick)) << "the logo looks the same after a click";

    // One press dragged out of the logo and back in, twice: one more launch.
    const int32_t lx = centreX(kLogoRect), ly = centreY(kLogoRect);
    ASSERT_TRUE(play(*p, {{lx, ly, kKitLeftButton},
                          {lx, ly + 40, kKitLeftButton},
                          {lx, ly, kKitLeftButton},
                          {lx - 80, ly, kKitLeftButton},
                          {lx, ly, kKitLeftButton},
                          {lx, ly, 0}}));
    EXPECT_EQ(2u, browser.waitFor(2));
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    EXPECT_EQ(2u, browser.launches().size()) << "a held press crossing the logo opened the page again";
    EXPECT_TRUE(samePicture(before, render(*p))) << "the logo looks the same after a drag";

    // The host's handler is still its own.
    struct sigaction now = {};
    ASSERT_EQ(0, sigaction(SIGCHLD, &old, &now));
    EXPECT_EQ(reinterpret_cast<void*>(countChild), reinterpret_cast<void*>(now.sa_handler));
    close(inherited);
    close(fds[0]);
    close(fds[1]);
}

TEST(LumbraEditorLogo, AMissingHandlerIsSilent) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    char tmpl[] = "/tmp/lumbra-nobrowser-XXXXXX";
    const char* empty = mkdtemp(tmpl);
    ASSERT_NE(nullptr, empty);
    const char* path = getenv("PATH");
    const std::string saved = path ? path : "";
    setenv("PATH", empty, 1);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    const Picture before = render(*p);
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    EXPECT_TRUE(click(*p, centreX(kLogoRect), centreY(kLogoRect)));
    const std::string out = testing::internal::GetCapturedStdout();
    const std::string err = testing::internal::GetCapturedStderr();
    setenv("PATH", saved.c_str(), 1);
    rmdir(empty);
    EXPECT_EQ("", out);
    EXPECT_EQ("", err);
    errno = 0;
    EXPECT_EQ(-1, waitpid(-1, nullptr, WNOHANG));
    EXPECT_EQ(ECHILD, errno);
    EXPECT_TRUE(samePicture(before, render(*p)));
    EXPECT_TRUE(p->automations.empty());
}

// The host's working directory is never searched, even when PATH names it.
TEST(LumbraEditorLogo, ARelativePathEntryIsNotSearched) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    StandInBrowser browser(false);
    char cwd[4096];
    ASSERT_NE(nullptr, getcwd(cwd, sizeof cwd));
    ASSERT_EQ(0, chdir(browser.folder().c_str()));
    setenv("PATH", ".:", 1);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_TRUE(click(*p, centreX(kLogoRect), centreY(kLogoRect)));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(0, chdir(cwd));
    EXPECT_TRUE(browser.launches().empty()) << "a program in the working directory was started";
}

// --- Threads and lifetime -----------------------------------------------------------

// A host thread sets every parameter (and indexes beyond them) nonstop while
// the window thread opens, idles and closes the editor a thousand times: the
// host thread never touches a control or the frame (ThreadSanitizer sees no
// race), and what the window shows afterwards is the effect's state.
TEST(LumbraEditorThreads, HostThreadSetsParametersWhileTheEditorOpensAndCloses) {
    auto p = loadLumbra();
    ASSERT_TRUE(p);
    ASSERT_TRUE(testing_support::cycleEditorWhileAHostThreadSets(*p, 1000, [&](uint32_t n) {
        const int32_t index = static_cast<int32_t>(n % 14) - 1;  // -1 .. 12
        p->setParameter(index, static_cast<float>(n % 97) / 96.0f);
    }));
    float v[12];
    for (int32_t i = 0; i < 12; ++i) v[i] = p->getParameter(i);
    ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
    EXPECT_TRUE(samePicture(expectedEditor(v), render(*p)));
}

TEST(LumbraEditor, ClosingThePlugInWithTheEditorOpenClosesTheEditor) {
    for (int way = 0; way < 2; ++way) {
        auto p = loadLumbra();
        ASSERT_TRUE(p);
        if (way == 0)
            ASSERT_EQ(1, headless(*p, kKitHeadlessOpen));
        else
            ASSERT_EQ(1, p->dispatch(vst2::effEditOpen, 0, 0, nullptr));
        p->dispatch(vst2::effEditIdle);
        p->close();  // AddressSanitizer watches for use after free
        EXPECT_EQ(nullptr, p->effect());
    }
}

}  // namespace
