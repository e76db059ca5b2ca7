// The editors as LV2 X11 UIs under Xvfb, loaded as an LV2 host loads them:
// found through the bundle (ui:ui, ui:binary), embedded in a window of the
// test's own (ui:parent), driven by idle calls. A real click through the X
// server changes a port through write_function; port values from the host
// are shown and never sent back.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <lv2/ui/ui.h>

#include <thread>

#include "lv2_support.h"
#include "xvfb_support.h"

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
        resize_ = {this, [](LV2UI_Feature_Handle h, int width, int height) {
                       static_cast<UiHost*>(h)->width = width;
                       static_cast<UiHost*>(h)->height = height;
                       return 0;
                   }};
        touch_ = {this, [](LV2UI_Feature_Handle h, uint32_t port, bool grabbed) {
                      static_cast<UiHost*>(h)->touches.push_back({port, grabbed});
                  }};
        const LV2_Feature parentF = {LV2_UI__parent, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))};
        const LV2_Feature resizeF = {LV2_UI__resize, &resize_};
        const LV2_Feature touchF = {LV2_UI__touch, &touch_};
        const LV2_Feature mapF = {LV2_URID__map, w.urids().mapFeature()};
        const LV2_Feature* features[] = {&parentF, &resizeF, &touchF, &mapF, nullptr};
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

}  // namespace
