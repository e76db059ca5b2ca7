// The four editors as VST 3 views in a real X11 window (a private Xvfb),
// shown as Ardour shows them: the view attached to the host's window, a
// 20 ms timer and a handler on the editor's display connection registered
// with the frame's run loop, events reaching the editor through that
// handler, and nothing left behind when the view is removed or released.
// Cases skip where Xvfb is not installed.
#include "x11_fixture.h"

#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "vst3host.h"

namespace {

using namespace vst3;
using testing_support::HostWindow;
using testing_support::X11Test;

struct Editor {
    const char* name;
    // A control a click changes: where, which parameter, and to what.
    int x, y;
    ParamID param;
    double after;
};

const Editor kEditors[] = {
    {"Qel", 169 + 12, 94 + 8, 5, 0.0},           // the saturation switch: off
    {"VarnPhaser", 336 + 10, 253 + 8, 10, 0.55},  // the stage step-up button: 14 stages
    {"Lumbra", 192 + 8, 116 + 6, 11, 1.0},       // Invert
    {"Vitrane", 107 + 34, 262 + 8, 5, 1.0},      // the pre-filter switch, right half: high-pass
};

std::string bundle(const std::string& name) { return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3"; }

std::unique_ptr<vst3host::Plugin> load(const std::string& name) {
    std::string error;
    auto p = vst3host::Plugin::load(bundle(name), error);
    EXPECT_TRUE(p) << name << ": " << error;
    if (p) {
        EXPECT_TRUE(p->start(44100.0, 512)) << p->lastError();
    }
    return p;
}

// Runs the plug-in's run loop for up to `ms` milliseconds or until `done`.
template <class Done>
bool pumpUntil(vst3host::Plugin& p, Done done, int ms = 5000) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < end) {
        p.runLoopPump(10);
        if (done()) return true;
    }
    return false;
}

// A button press and release sent to the editor's window as the X server
// would deliver them.
void click(Display* d, Window w, int x, int y) {
    for (int type : {ButtonPress, ButtonRelease}) {
        XEvent ev{};
        ev.xbutton.type = type;
        ev.xbutton.display = d;
        ev.xbutton.window = w;
        ev.xbutton.x = x;
        ev.xbutton.y = y;
        ev.xbutton.button = Button1;
        ev.xbutton.state = type == ButtonRelease ? Button1Mask : 0;
        ev.xbutton.same_screen = True;
        XSendEvent(d, w, False, type == ButtonPress ? ButtonPressMask : ButtonReleaseMask, &ev);
    }
    XFlush(d);
}

class Vst3View : public X11Test {};

TEST_F(Vst3View, EachEditorIsAChildOfTheHostsWindowWithATimerAndAHandler) {
    for (const Editor& e : kEditors) {
        SCOPED_TRACE(e.name);
        auto p = load(e.name);
        ASSERT_TRUE(p);
        ASSERT_TRUE(p->hasEditor());
        int32_t w = 0, h = 0;
        ASSERT_TRUE(p->editorSize(w, h));
        HostWindow host(w, h);
        ASSERT_TRUE(host.ok());
        ASSERT_TRUE(p->openView(host.window())) << p->lastError();
        int32_t vw = 0, vh = 0;
        ASSERT_TRUE(p->viewSize(vw, vh));
        EXPECT_EQ(vw, w);
        EXPECT_EQ(vh, h);
        const std::vector<Window> children = host.children();
        ASSERT_EQ(children.size(), 1u);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(host.display(), children[0], &a));
        EXPECT_EQ(a.width, w);
        EXPECT_EQ(a.height, h);
        ASSERT_EQ(p->timerCount(), 1u);
        EXPECT_EQ(p->runLoop().timerInterval(0), 20u);
        ASSERT_EQ(p->handlerCount(), 1u);
        EXPECT_GE(p->runLoop().handlerFd(0), 0);
        const long before = p->runLoop().timerCalls;
        EXPECT_TRUE(pumpUntil(*p, [&] { return p->runLoop().timerCalls > before + 2; }));

        p->closeView();
        EXPECT_EQ(p->timerCount(), 0u);
        EXPECT_EQ(p->handlerCount(), 0u);
        EXPECT_TRUE(host.children().empty());
    }
}

// A click on a control reaches the editor through its connection's
// handler (or the timer), and the change reaches the host as a gesture.
TEST_F(Vst3View, AClickInTheWindowBecomesAnEdit) {
    for (const Editor& e : kEditors) {
        SCOPED_TRACE(e.name);
        auto p = load(e.name);
        ASSERT_TRUE(p);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(p->editorSize(w, h));
        HostWindow host(w, h);
        ASSERT_TRUE(p->openView(host.window())) << p->lastError();
        const std::vector<Window> children = host.children();
        ASSERT_EQ(children.size(), 1u);
        ASSERT_TRUE(pumpUntil(*p, [&] { return p->runLoop().timerCalls > 2; }));
        p->clearEdits();
        click(host.display(), children[0], e.x, e.y);
        const bool edited = pumpUntil(*p, [&] {
            for (const vst3host::Edit& ed : p->edits())
                if (ed.kind == vst3host::Edit::End && ed.id == e.param) return true;
            return false;
        });
        EXPECT_TRUE(edited);
        EXPECT_NEAR(p->getNormalized(e.param), e.after, 1e-6);
        bool performed = false;
        for (const vst3host::Edit& ed : p->edits())
            if (ed.kind == vst3host::Edit::Perform && ed.id == e.param) performed = true;
        EXPECT_TRUE(performed);
        p->closeView();
    }
}

// A view released while attached (without removed) unregisters and closes
// its editor itself.
TEST_F(Vst3View, AViewReleasedWhileAttachedLeavesNothing) {
    for (const Editor& e : kEditors) {
        SCOPED_TRACE(e.name);
        auto p = load(e.name);
        ASSERT_TRUE(p);
        int32_t w = 0, h = 0;
        ASSERT_TRUE(p->editorSize(w, h));
        HostWindow host(w, h);
        ASSERT_TRUE(p->openView(host.window())) << p->lastError();
        ASSERT_EQ(host.children().size(), 1u);
        p->releaseViewWhileAttached();
        EXPECT_EQ(p->timerCount(), 0u);
        EXPECT_EQ(p->handlerCount(), 0u);
        EXPECT_TRUE(host.children().empty());
    }
}

// Opening and closing again and again keeps no display connection open.
TEST_F(Vst3View, ViewsOpenedAndClosedLeaveNoConnectionBehind) {
    auto p = load("Qel");
    ASSERT_TRUE(p);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(p->editorSize(w, h));
    HostWindow host(w, h);
    ASSERT_TRUE(p->openView(host.window())) << p->lastError();
    p->closeView();
    const int fds = testing_support::countOpenFds();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(p->openView(host.window())) << p->lastError();
        p->runLoopPump(0);
        p->closeView();
    }
    EXPECT_EQ(testing_support::countOpenFds(), fds);
}

// One editor, one open view: a second view of the same controller is
// refused while the first is attached, and works once it is removed.
TEST_F(Vst3View, ASecondViewWaitsForTheFirst) {
    auto p = load("Lumbra");
    ASSERT_TRUE(p);
    int32_t w = 0, h = 0;
    ASSERT_TRUE(p->editorSize(w, h));
    HostWindow host(w, h);
    void* parent = reinterpret_cast<void*>(static_cast<uintptr_t>(host.window()));
    IPlugView* first = p->controller()->createView("editor");
    IPlugView* second = p->controller()->createView("editor");
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(first->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(second->attached(parent, kPlatformTypeX11EmbedWindowID), kResultFalse);
    EXPECT_EQ(first->removed(), kResultOk);
    EXPECT_EQ(first->removed(), kResultFalse);
    EXPECT_TRUE(host.children().empty());
    EXPECT_EQ(second->attached(parent, kPlatformTypeX11EmbedWindowID), kResultOk);
    EXPECT_EQ(host.children().size(), 1u);
    EXPECT_EQ(second->removed(), kResultOk);
    EXPECT_EQ(first->release(), 0u);
    EXPECT_EQ(second->release(), 0u);
}

TEST_F(Vst3View, PlugInsWithoutAnEditorMakeNoView) {
    for (const char* name : {"ovk-Skelvo", "Kindra", "Trevalle", "Ostrand", "Rectifier"}) {
        auto p = load(name);
        ASSERT_TRUE(p);
        EXPECT_FALSE(p->hasEditor()) << name;
        EXPECT_EQ(p->controller()->createView("editor"), nullptr) << name;
    }
}

}  // namespace
