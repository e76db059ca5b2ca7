// The editors as LV2 X11 UIs under Xvfb, loaded as an LV2 host loads them:
// found through the bundle (ui:ui, ui:binary), embedded in a window of the
// test's own (ui:parent), driven by idle calls. A real click through the X
// server changes a port through write_function; port values from the host
// are shown and never sent back. A host's ui:scaleFactor (opts:options)
// opens the UI scaled, and a new one through the options interface resizes
// it in place; the window shows what the VST 2 build's editor draws at that
// scale.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>

#include <cmath>
#include <limits>
#include <thread>

#include "editor_fixture.h"
#include "lv2_support.h"
#include "scale_variable.h"
#include "xvfb_support.h"

#include <X11/Xutil.h>

namespace {

// One UI instance in a parent window, with what it told the host.
class UiHost {
public:
    struct Write {
        uint32_t port, size, format;
        std::vector<uint8_t> bytes;
        float value() const {
            float v = 0;
            if (bytes.size() == sizeof v) std::memcpy(&v, bytes.data(), sizeof v);
            return v;
        }
    };

    UiHost(Display* d, const std::string& bundle) : display(d), bundle_(bundle) {}

    // ui:scaleFactor for opts:options at instantiate, as atom:Float or, as
    // some hosts send it, atom:Double; none when `scale` is 0.
    void giveScale(double scale, bool asDouble = false) {
        scale_ = scale;
        scaleAsDouble_ = asDouble;
    }
    ~UiHost() {
        if (ui_ && descriptor_) descriptor_->cleanup(ui_);
        if (parent) XDestroyWindow(display, parent);
        XSync(display, False);
    }

    // Finds the UI in the bundle, loads it and instantiates it in a new
    // parent window; false with a reason when any step fails.
    bool open(std::string& why) {
        lv2host::World& w = lv2test::world();
        const LilvPlugin* p = w.plugin(lv2test::uriOf(bundle_));
        if (!p) return why = "no plug-in", false;
        LilvUIs* uis = lilv_plugin_get_uis(p);
        LilvNode* x11 = lilv_new_uri(w.get(), LV2_UI__X11UI);
        std::string uiUri, binary;
        LILV_FOREACH (uis, i, uis) {
            const LilvUI* ui = lilv_uis_get(uis, i);
            if (!lilv_ui_is_a(ui, x11)) continue;
            uiUri = lilv_node_as_uri(lilv_ui_get_uri(ui));
            char* path = lilv_file_uri_parse(lilv_node_as_uri(lilv_ui_get_binary_uri(ui)), nullptr);
            binary = path ? path : "";
            lilv_free(path);
        }
        lilv_node_free(x11);
        lilv_uis_free(uis);
        if (uiUri.empty() || binary.empty()) return why = "the bundle names no X11 UI", false;
        void* lib = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!lib) return why = dlerror(), false;
        auto entry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(lib, "lv2ui_descriptor"));
        for (uint32_t i = 0; entry && (descriptor_ = entry(i)); ++i)
            if (uiUri == descriptor_->URI) break;
        if (!descriptor_) return why = "no descriptor for " + uiUri, false;
        auto* idle =
            static_cast<const LV2UI_Idle_Interface*>(descriptor_->extension_data(LV2_UI__idleInterface));
        if (!idle) return why = "no idle interface", false;
        idle_ = idle->idle;

        parent = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 800, 600, 0, 0, 0);
        XMapWindow(display, parent);
        XSync(display, False);
        // A host's window follows ui:resize.
        resize_ = {this, [](LV2UI_Feature_Handle h, int width, int height) {
                       auto* self = static_cast<UiHost*>(h);
                       self->width = width;
                       self->height = height;
                       self->resizes.push_back({width, height});
                       XResizeWindow(self->display, self->parent, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height));
                       return 0;
                   }};
        touch_ = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                      static_cast<UiHost*>(h)->touches.push_back({port, grabbed});
                  }};
        const LV2_Feature parentF = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
        const LV2_Feature resizeF = {LV2_UI__resize, &resize_};
        const LV2_Feature touchF = {LV2_UI__touch, &touch_};
        const LV2_Feature mapF = {LV2_URID__map, w.urids().mapFeature()};
        lv2host::UridMap& urids = w.urids();
        const float scaleFloat = static_cast<float>(scale_);
        const LV2_Options_Option options[] = {
            {LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_UI__scaleFactor),
             static_cast<uint32_t>(scaleAsDouble_ ? sizeof scale_ : sizeof scaleFloat),
             urids.map(scaleAsDouble_ ? LV2_ATOM__Double : LV2_ATOM__Float),
             scaleAsDouble_ ? static_cast<const void*>(&scale_) : static_cast<const void*>(&scaleFloat)},
            {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        const LV2_Feature optionsF = {LV2_OPTIONS__options, const_cast<LV2_Options_Option*>(options)};
        const LV2_Feature* features[] = {&parentF, &resizeF, &touchF, &mapF, scale_ != 0.0 ? &optionsF : nullptr,
                                         nullptr};
        LV2UI_Widget widget = nullptr;
        ui_ = descriptor_->instantiate(
            descriptor_, lv2test::uriOf(bundle_).c_str(), "", &UiHost::writeFunction, this, &widget, features);
        if (!ui_) return why = "instantiate refused", false;
        child = static_cast<Window>(reinterpret_cast<uintptr_t>(widget));
        return true;
    }

    // The host tells the UI a port's value, as it does for every control
    // port after instantiation and whenever the plug-in's value changes.
    void portEvent(const std::string& symbol, float value) {
        const int32_t port = lv2test::world().plugin(lv2test::uriOf(bundle_)) ? portOf(symbol) : -1;
        ASSERT_GE(port, 0) << symbol;
        descriptor_->port_event(ui_, static_cast<uint32_t>(port), sizeof value, 0, &value);
    }
    int32_t portOf(const std::string& symbol) const {
        const LilvPlugin* p = lv2test::world().plugin(lv2test::uriOf(bundle_));
        LilvNode* s = lilv_new_string(lv2test::world().get(), symbol.c_str());
        const LilvPort* port = lilv_plugin_get_port_by_symbol(p, s);
        lilv_node_free(s);
        return port ? static_cast<int32_t>(lilv_port_get_index(p, port)) : -1;
    }
    void idle() { idle_(ui_); }
    // A new ui:scaleFactor through the UI's options interface (atom:Float);
    // its status, or -1 without the interface.
    int setScale(float scale) {
        const auto* opts =
            static_cast<const LV2_Options_Interface*>(descriptor_->extension_data(LV2_OPTIONS__interface));
        if (!opts || !opts->set) return -1;
        lv2host::UridMap& urids = lv2test::world().urids();
        const LV2_Options_Option options[] = {{LV2_OPTIONS_INSTANCE, 0, urids.map(LV2_UI__scaleFactor), sizeof scale,
                                               urids.map(LV2_ATOM__Float), &scale},
                                              {LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr}};
        return static_cast<int>(opts->set(ui_, options));
    }
    // The child window's size once the server has done all asked so far.
    bool childSize(int& w, int& h) {
        XSync(display, False);
        XWindowAttributes a{};
        if (!child || !XGetWindowAttributes(display, child, &a)) return false;
        w = a.width;
        h = a.height;
        return true;
    }
    // Idles until the UI's window is on screen and painted.
    bool waitViewable() {
        for (int i = 0; i < 300; ++i) {
            idle();
            XWindowAttributes a{};
            if (child && XGetWindowAttributes(display, child, &a) && a.map_state == IsViewable) {
                for (int k = 0; k < 5; ++k) idle();
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    Window parentOf(Window w) const {
        Window root, par = 0, *kids = nullptr;
        unsigned n = 0;
        if (XQueryTree(display, w, &root, &par, &kids, &n) && kids) XFree(kids);
        return par;
    }

    Display* display;
    Window parent = 0, child = 0;
    int width = 0, height = 0;
    std::vector<std::pair<int, int>> resizes;  // every ui:resize, in order
    std::vector<Write> writes;
    std::vector<std::pair<uint32_t, bool>> touches;

private:
    static void writeFunction(LV2UI_Controller c, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        auto* self = static_cast<UiHost*>(c);
        const auto* b = static_cast<const uint8_t*>(buffer);
        self->writes.push_back({port, size, format, std::vector<uint8_t>(b, b + size)});
    }

public:
    // A message from the plug-in's notify port, as the host passes it on.
    void notify(const std::vector<uint8_t>& atom) {
        const int32_t port = portOf("notify");
        ASSERT_GE(port, 0);
        descriptor_->port_event(ui_, static_cast<uint32_t>(port), static_cast<uint32_t>(atom.size()),
                                lv2test::world().urids().map(LV2_ATOM__eventTransfer), atom.data());
    }

private:
    std::string bundle_;
    const LV2UI_Descriptor* descriptor_ = nullptr;
    LV2UI_Handle ui_ = nullptr;
    int (*idle_)(LV2UI_Handle) = nullptr;
    LV2UI_Resize resize_{};
    LV2UI_Touch touch_{};
    double scale_ = 0.0;
    bool scaleAsDouble_ = false;
};

class Lv2Ui : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        server = new xvfb::Server();
        if (!server->start()) {
            delete server;
            server = nullptr;
        }
    }
    static void TearDownTestSuite() {
        delete server;
        server = nullptr;
    }
    void SetUp() override {
        ASSERT_TRUE(server) << "Xvfb (Debian package xvfb) did not start";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
    }
    void TearDown() override {
        if (display) XCloseDisplay(display);
    }
    Display* display = nullptr;
    static xvfb::Server* server;
};
xvfb::Server* Lv2Ui::server = nullptr;

// Where a click changes a port: editor coordinates, the port, the value the
// host first gives it and the value the click must write.
struct Click {
    const char* bundle;
    int x, y;
    const char* symbol;
    float before, after;
};

const Click kClicks[] = {
    // The saturation switch (qel_resources.h kSwitchBox) turns saturation off.
    {"Qel", 169 + 12, 94 + 8, "saturate", 1.0f, 0.0f},
    // The phaser's stage step-up button (avarn_resources.h kStepUpLeft/Top):
    // 13 stages become 14. The button steps the effect itself, without
    // setParameterAutomated, and still reaches the host.
    {"VarnPhaser", 336 + 10, 253 + 8, "number_of_stages", 0.5f, 0.55f},
    // The chorus's Invert button (achorus_resources.h kInvertRect) inverts
    // the wet signal.
    {"Lumbra", 192 + 8, 116 + 6, "neg_delay", 0.0f, 1.0f},
    // The waveshaper's pre-filter switch (vitrane_resources.h kPreSwitch),
    // clicked on its right half: high-pass.
    {"Vitrane", 107 + 34, 262 + 8, "preswitch", 0.0f, 1.0f},
};

TEST_F(Lv2Ui, EachEditorOpensEmbeddedAtItsSize) {
    for (const Click& c : kClicks) {
        SCOPED_TRACE(c.bundle);
        UiHost ui(display, c.bundle);
        std::string why;
        ASSERT_TRUE(ui.open(why)) << why;
        ASSERT_TRUE(ui.waitViewable());
        EXPECT_EQ(ui.parentOf(ui.child), ui.parent);
        XWindowAttributes a{};
        ASSERT_TRUE(XGetWindowAttributes(display, ui.child, &a));
        EXPECT_EQ(a.width, ui.width) << "ui:resize and the window disagree";
        EXPECT_EQ(a.height, ui.height);
        EXPECT_GT(ui.width, 100);
        EXPECT_GT(ui.height, 50);
    }
}

TEST_F(Lv2Ui, AClickChangesThePortAndHostValuesAreNotSentBack) {
    ASSERT_TRUE(xvfb::onPath("xdotool")) << "xdotool (Debian package xdotool) is needed";
    for (const Click& c : kClicks) {
        SCOPED_TRACE(c.bundle);
        UiHost ui(display, c.bundle);
        std::string why;
        ASSERT_TRUE(ui.open(why)) << why;
        // What a host does first: every control port's value, here the defaults
        // but the clicked port's starting value.
        for (const lv2test::PortInfo& p : lv2test::controlPorts(c.bundle))
            ui.portEvent(p.symbol, p.symbol == c.symbol ? c.before : p.def);
        ASSERT_TRUE(ui.waitViewable());
        for (int i = 0; i < 20; ++i) ui.idle();
        // A UI with messages first asks the plug-in for its list; nothing else.
        std::vector<UiHost::Write> controls;
        for (const auto& w : ui.writes)
            if (w.format == 0) controls.push_back(w);
        EXPECT_TRUE(controls.empty()) << "host values went back to the host";
        ui.writes.clear();

        const std::string cmd = "xdotool mousemove --window " + std::to_string(ui.child) + " " + std::to_string(c.x) +
                                " " + std::to_string(c.y) + " click 1 >/dev/null 2>&1";
        ASSERT_EQ(0, std::system(cmd.c_str()));
        const int32_t port = ui.portOf(c.symbol);
        bool written = false;
        for (int i = 0; i < 300 && !written; ++i) {
            ui.idle();
            for (const auto& w : ui.writes) written = written || (static_cast<int32_t>(w.port) == port && w.format == 0);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ASSERT_TRUE(written) << "the click did not reach write_function";
        const UiHost::Write* last = nullptr;
        for (const auto& w : ui.writes)
            if (static_cast<int32_t>(w.port) == port) last = &w;
        ASSERT_NE(last, nullptr);
        EXPECT_EQ(last->size, sizeof(float));
        EXPECT_EQ(last->value(), c.after);
        // Nothing else moved.
        for (const auto& w : ui.writes)
            if (w.format == 0) {
                EXPECT_EQ(static_cast<int32_t>(w.port), port);
            }
    }
}

// Vitrane's curve view: opening asks the plug-in for the curve; a click in
// the view adds a point and the UI sends the whole curve as a message on the
// control port; a curve the plug-in sends is what the next gesture edits.
TEST_F(Lv2Ui, VitraneCurveGesturesTravelAsMessages) {
    ASSERT_TRUE(xvfb::onPath("xdotool")) << "xdotool (Debian package xdotool) is needed";
    const std::string uri = lv2test::uriOf("Vitrane");
    lv2host::UridMap& urids = lv2test::world().urids();
    UiHost ui(display, "Vitrane");
    std::string why;
    ASSERT_TRUE(ui.open(why)) << why;
    const int32_t control = ui.portOf("control");
    ASSERT_GE(control, 0);
    const uint32_t transfer = urids.map(LV2_ATOM__eventTransfer);
    auto messages = [&](const std::string& type) {
        std::vector<std::vector<float>> out;
        for (const auto& w : ui.writes) {
            std::vector<float> xy;
            if (static_cast<int32_t>(w.port) == control && w.format == transfer &&
                (type == uri + "#Curve" ? lv2host::floatsOf(urids, w.bytes, type, uri + "#points", xy)
                                        : w.bytes.size() >= sizeof(LV2_Atom_Object) &&
                                              reinterpret_cast<const LV2_Atom_Object*>(w.bytes.data())->body.otype ==
                                                  urids.map(type.c_str())))
                out.push_back(xy);
        }
        return out;
    };
    EXPECT_EQ(messages(uri + "#CurveRequest").size(), 1u) << "the UI did not ask for the curve";
    ASSERT_TRUE(ui.waitViewable());

    // The plug-in answers with its curve: five points.
    const std::vector<float> drawn = {0.0f, 1.0f, 0.2f, 0.35f, 0.5f, 0.2f, 0.8f, 0.1f, 1.0f, 0.0f};
    ui.notify(lv2host::floatsMessage(urids, uri + "#Curve", uri + "#points", drawn));
    for (int i = 0; i < 20; ++i) ui.idle();
    ui.writes.clear();

    // A click on an empty spot of the view, away from the curve's points.
    const int x = 167 + 11 + static_cast<int>(0.35 * (255 - 11));
    const int y = 11 + 11 + static_cast<int>(0.9 * (255 - 11));
    const std::string cmd = "xdotool mousemove --window " + std::to_string(ui.child) + " " + std::to_string(x) + " " +
                            std::to_string(y) + " click 1 >/dev/null 2>&1";
    ASSERT_EQ(0, std::system(cmd.c_str()));
    for (int i = 0; i < 300 && messages(uri + "#Curve").empty(); ++i) {
        ui.idle();
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    const auto sent = messages(uri + "#Curve");
    ASSERT_FALSE(sent.empty()) << "the gesture sent no curve";
    const std::vector<float>& xy = sent.back();
    // The plug-in's five points and the one the click added.
    EXPECT_EQ(xy.size(), drawn.size() + 2);
    for (size_t i = 0; i + 1 < drawn.size(); i += 2) {
        bool kept = false;
        for (size_t k = 0; k + 1 < xy.size(); k += 2) kept = kept || (xy[k] == drawn[i] && xy[k + 1] == drawn[i + 1]);
        EXPECT_TRUE(kept) << "point " << i / 2 << " of the plug-in's curve is gone";
    }
    // No control port moved.
    for (const auto& w : ui.writes) EXPECT_NE(w.format, 0u) << "port " << w.port;
}

// --- The host's scale ---------------------------------------------------------------

// The VST 2 build's editor drawn headless at `scale`: the picture the LV2
// UI must show at that scale (the same editor, the same defaults).
testing_support::Picture vst2PictureAt(const std::string& bundle, double scale) {
    auto p = testing_support::loadEditorPlugin(lv2test::vstOf(bundle));
    testing_support::Picture out;
    if (!p || !p->setEditorScale(scale)) return out;
    vst2::ERect* r = nullptr;
    p->dispatch(vst2::effEditGetRect, 0, 0, &r);
    if (!r || testing_support::headless(*p, kKitHeadlessOpen) != 1) return out;
    out = testing_support::tryRender(*p, r->right - r->left, r->bottom - r->top);
    testing_support::headless(*p, kKitHeadlessClose);
    return out;
}

// What window `w` shows in its top left `width` x `height`; empty when it
// cannot be read.
testing_support::Picture windowPicture(Display* d, Window w, int width, int height) {
    testing_support::Picture out;
    XImage* image = XGetImage(d, w, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes,
                              ZPixmap);
    if (!image) return out;
    out.width = width;
    out.height = height;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const unsigned long px = XGetPixel(image, x, y);
            out.pixels.push_back(
                {static_cast<uint8_t>(px >> 16), static_cast<uint8_t>(px >> 8), static_cast<uint8_t>(px)});
        }
    XDestroyImage(image);
    return out;
}

// Idles the UI until its window is the picture's size and shows it.
::testing::AssertionResult showsPicture(UiHost& ui, const testing_support::Picture& picture) {
    testing_support::Picture shown;
    int cw = 0, ch = 0;
    for (int i = 0; i < 300; ++i) {
        ui.idle();
        if (ui.childSize(cw, ch) && cw == picture.width && ch == picture.height) {
            XWindowAttributes a{};
            XGetWindowAttributes(ui.display, ui.parent, &a);
            if (a.width >= cw && a.height >= ch) {
                shown = windowPicture(ui.display, ui.child, cw, ch);
                if (shown == picture) return ::testing::AssertionSuccess();
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (cw != picture.width || ch != picture.height)
        return ::testing::AssertionFailure() << "the window is " << cw << " x " << ch << ", not " << picture.width
                                             << " x " << picture.height;
    return ::testing::AssertionFailure() << "the window does not show the editor at its scale: "
                                         << testing_support::samePicture(picture, shown).message();
}

// Each editor's logical size: the UI opened at ui:scaleFactor 1.
std::pair<int, int> logicalSize(Display* display, const char* bundle) {
    UiHost ui(display, bundle);
    ui.giveScale(1.0);
    std::string why;
    EXPECT_TRUE(ui.open(why)) << why;
    return {ui.width, ui.height};
}

// ui:scaleFactor 1.5 at instantiate (as atom:Float, and as atom:Double):
// the first ui:resize and the window are the logical size times 1.5 (each
// side rounded), and the window shows the editor drawn at 1.5.
TEST_F(Lv2Ui, AScaleFactorOpensTheWindowScaled) {
    for (const Click& c : kClicks) {
        SCOPED_TRACE(c.bundle);
        const std::pair<int, int> logical = logicalSize(display, c.bundle);
        ASSERT_GT(logical.first, 100);
        const int w = static_cast<int>(std::lround(logical.first * 1.5));
        const int h = static_cast<int>(std::lround(logical.second * 1.5));
        const testing_support::Picture expected = vst2PictureAt(c.bundle, 1.5);
        ASSERT_EQ(expected.width, w) << "the VST 2 build drew no picture at 1.5";
        ASSERT_EQ(expected.height, h);
        for (bool asDouble : {false, true}) {
            SCOPED_TRACE(asDouble ? "atom:Double" : "atom:Float");
            UiHost ui(display, c.bundle);
            ui.giveScale(1.5, asDouble);
            std::string why;
            ASSERT_TRUE(ui.open(why)) << why;
            ASSERT_FALSE(ui.resizes.empty()) << "no ui:resize";
            EXPECT_EQ(ui.resizes.front(), std::make_pair(w, h));
            ASSERT_TRUE(ui.waitViewable());
            EXPECT_TRUE(showsPicture(ui, expected));
        }
    }
}

// A new ui:scaleFactor through the options interface while the UI is open:
// one ui:resize to the doubled size, the window follows and shows the
// editor drawn at 2. Values that are no scale are refused (bad value) and
// change nothing.
TEST_F(Lv2Ui, TheOptionsInterfaceRescalesTheOpenWindow) {
    for (const Click& c : kClicks) {
        SCOPED_TRACE(c.bundle);
        UiHost ui(display, c.bundle);
        ui.giveScale(1.0);
        std::string why;
        ASSERT_TRUE(ui.open(why)) << why;
        ASSERT_TRUE(ui.waitViewable());
        const std::pair<int, int> logical = {ui.width, ui.height};
        const size_t resizes = ui.resizes.size();
        for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(), 0.0f,
                          -1.5f}) {
            SCOPED_TRACE(bad);
            EXPECT_EQ(ui.setScale(bad), static_cast<int>(LV2_OPTIONS_ERR_BAD_VALUE));
        }
        EXPECT_EQ(ui.resizes.size(), resizes) << "a refused scale resized the UI";
        int cw = 0, ch = 0;
        ASSERT_TRUE(ui.childSize(cw, ch));
        EXPECT_EQ(std::make_pair(cw, ch), logical);

        ASSERT_EQ(ui.setScale(2.0f), static_cast<int>(LV2_OPTIONS_SUCCESS));
        ASSERT_EQ(ui.resizes.size(), resizes + 1) << "no ui:resize for the new scale";
        EXPECT_EQ(ui.resizes.back(), std::make_pair(2 * logical.first, 2 * logical.second));
        const testing_support::Picture expected = vst2PictureAt(c.bundle, 2.0);
        ASSERT_EQ(expected.width, 2 * logical.first);
        EXPECT_TRUE(showsPicture(ui, expected));
    }
}

// The host's ui:scaleFactor comes before SUITE_UI_SCALE: a UI without the
// option follows the variable, a UI given 1 opens at 1.
TEST_F(Lv2Ui, TheHostsScaleFactorComesBeforeTheEnvironments) {
    const testing_support::ScaleVariable two("2");
    for (const Click& c : kClicks) {
        SCOPED_TRACE(c.bundle);
        auto v2 = testing_support::loadEditorPlugin(lv2test::vstOf(c.bundle));
        ASSERT_TRUE(v2);
        ASSERT_TRUE(v2->setEditorScale(1.0));
        vst2::ERect* r = nullptr;
        v2->dispatch(vst2::effEditGetRect, 0, 0, &r);
        ASSERT_TRUE(r);
        const std::pair<int, int> logical = {r->right - r->left, r->bottom - r->top};
        for (double given : {0.0, 1.0}) {
            SCOPED_TRACE(given);
            UiHost ui(display, c.bundle);
            ui.giveScale(given);
            std::string why;
            ASSERT_TRUE(ui.open(why)) << why;
            const int k = given == 0.0 ? 2 : 1;
            EXPECT_EQ(std::make_pair(ui.width, ui.height), std::make_pair(k * logical.first, k * logical.second));
        }
    }
}

}  // namespace
