// The four editors through the suite's CLAP host: headless through the
// private "suite.editor-access" extension (the same picture as the VST 2
// editor build rendered through its dispatcher; gestures ending at the same
// values, each change reaching the host as a param-value output event
// inside a gesture begin/end pair, and the processing effect, told by the
// plug-in itself, sounding as the VST 2 build), and in a real X11 window
// under Xvfb in Qtractor's order, on the host's timer-support and
// posix-fd-support (the editor's window appears in the host's, and closing
// leaves no child window, timer or descriptor registered).
#include "x11_fixture.h"  // first: X11's macros would break Google Test's headers

#include <cmath>
#include <limits>
#include <map>

#include "clap_support.h"
#include "kit/headless.h"
#include "scale_variable.h"

namespace {

using testing_support::HostWindow;

const char* const kEditors[] = {"Qel", "VarnPhaser", "Vitrane", "Lumbra"};
const char* const kWithout[] = {"ovk-Skelvo", "Kindra", "Trevalle", "Ostrand", "Rectifier"};

// Both libraries stay loaded, so that a leak report at the end can still
// name the frames of what an editor allocated.
void keepLoaded(const std::string& name) {
    testing_support::keptLoaded(vst3test::vst2Of(name));
    testing_support::keptLoaded(claptest::clapOf(name));
}

struct Size {
    int32_t width = 0, height = 0;
};

Size vst2EditorSize(const host::Plugin& p) {
    vst2::ERect* r = nullptr;
    Size s;
    if (p.dispatch(vst2::effEditGetRect, 0, 0, &r) == 1 && r) {
        s.width = r->right - r->left;
        s.height = r->bottom - r->top;
    }
    return s;
}

testing_support::Picture clapRender(claphost::Plugin& p, const Size& s) {
    std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
    KitImage img = {s.width, s.height, s.width * 4, rgba.data()};
    testing_support::Picture out;
    if (p.vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &img, 0.0f) != 1) return out;
    out.width = s.width;
    out.height = s.height;
    for (size_t i = 0; i < rgba.size(); i += 4) out.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

bool clapPlay(claphost::Plugin& p, const std::vector<KitPointerSample>& samples) {
    KitPointerScript script = {static_cast<int32_t>(samples.size()), samples.data()};
    return p.vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &script, 0.0f) == 1;
}

// Drags across the editor, up and to the right from each point of a grid,
// so that knobs, sliders, switches and buttons under them move.
std::vector<std::vector<KitPointerSample>> gestures(const Size& s) {
    std::vector<std::vector<KitPointerSample>> out;
    for (int gy = 1; gy <= 9; ++gy)
        for (int gx = 1; gx <= 11; ++gx) {
            const int x = s.width * gx / 12, y = s.height * gy / 10;
            out.push_back(testing_support::dragSamples(x, y, x + 20, y - 40, 8));
        }
    return out;
}

// The plug-in's output events after a gesture, taken as a host takes
// them: by a flush while not processing (the plug-in asked for one), or
// in the next block while processing, a block of silence the VST 2 twin
// processes too, after the same gesture.
void collect(claphost::Plugin& p, host::Plugin& v2, bool processing) {
    if (processing) {
        std::vector<float> l(64), r(64), ol(64), orr(64);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        ASSERT_TRUE(p.process(in, out, 64));
        v2.processReplacing(in, out, 64);
    } else {
        ASSERT_TRUE(p.flush());
    }
}

TEST(ClapEditorHeadless, PicturesGesturesAndEventsAsTheVst2Editor) {
    for (bool processing : {false, true}) {
        for (const char* name : kEditors) {
            SCOPED_TRACE(std::string(name) + (processing ? ", processing" : ", not processing"));
            keepLoaded(name);
            auto c = claptest::clap(name, 44100, 512, false);
            auto v2 = vst3test::vst2(name);
            ASSERT_TRUE(c && v2);
            std::srand(vst3test::kSeed);
            ASSERT_TRUE(c->activate(44100, 1, 512));
            if (processing) {
                ASSERT_TRUE(c->startProcessing());
            }
            ASSERT_TRUE(c->hasEditor());
            ASSERT_TRUE(c->hasEditorAccess());
            Size s;
            ASSERT_TRUE(c->editorSize(s.width, s.height));
            const Size want = vst2EditorSize(*v2);
            EXPECT_EQ(s.width, want.width);
            EXPECT_EQ(s.height, want.height);
            ASSERT_EQ(c->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0.0f), 1);
            ASSERT_EQ(testing_support::headless(*v2, kKitHeadlessOpen), 1);
            EXPECT_TRUE(
                testing_support::samePicture(testing_support::render(*v2, s.width, s.height), clapRender(*c, s)))
                << "first picture";
            for (const auto& g : gestures(s)) {
                EXPECT_TRUE(clapPlay(*c, g));
                EXPECT_TRUE(testing_support::play(*v2, g));
                collect(*c, *v2, processing);
            }
            v2->dispatch(vst2::effEditIdle);
            EXPECT_TRUE(
                testing_support::samePicture(testing_support::render(*v2, s.width, s.height), clapRender(*c, s)))
                << "after the gestures";
            if (!processing) {
                EXPECT_GT(c->flushRequests(), 0) << "gestures while not processing asked no flush";
            }
            // Each value inside a begin/end pair, the last one the value.
            std::map<uint32_t, int> open;
            std::map<uint32_t, double> last;
            for (const claphost::OutputEvent& e : c->outputEvents()) {
                if (e.kind == claphost::OutputEvent::GestureBegin) {
                    EXPECT_EQ(open[e.id]++, 0) << "begin twice for " << e.id;
                } else if (e.kind == claphost::OutputEvent::GestureEnd) {
                    EXPECT_EQ(open[e.id]--, 1) << "end without begin for " << e.id;
                } else if (e.kind == claphost::OutputEvent::Value) {
                    // The phaser's step buttons change values without a
                    // gesture of the host's: those come as a pair of their own.
                    last[e.id] = e.value;
                }
            }
            for (const auto& o : open) EXPECT_EQ(o.second, 0) << "gesture left open for " << o.first;
            int moved = 0;
            for (const claphost::Parameter& info : c->parameters()) {
                const double now = claptest::vst2Plain(*v2, info);
                EXPECT_EQ(c->value(info.id), now) << "parameter " << info.id;
                if (now != info.defaultValue) {
                    ++moved;
                    auto it = last.find(info.id);
                    ASSERT_NE(it, last.end()) << "parameter " << info.id << " changed without telling the host";
                    EXPECT_EQ(it->second, now) << "parameter " << info.id;
                }
            }
            EXPECT_GT(moved, 0) << "no gesture moved anything";
            // The processing effect heard it all (Vitrane's curve too).
            if (!processing) {
                ASSERT_TRUE(c->startProcessing());
            }
            const vst3test::Stereo in = vst3test::material(44100, 0.5);
            const bool chunks = (v2->effect()->flags & vst2::effFlagsProgramChunks) != 0;
            if (!(processing && chunks)) {
                EXPECT_TRUE(vst3test::sameSound(claptest::renderClap(*c, in, 512),
                                                claptest::renderVst2(*v2, in, 512, {}, c->parameters())));
            } else {
                // Vitrane's curve reaches the processing effect as a whole
                // chunk loaded (as the VST 3 component takes it), not as the
                // VST 2 editor's own edits of its effect: with audio running
                // between the edits the two effects' histories part. The
                // curve itself must be the VST 2 build's: the state in a
                // fresh instance sounds as the VST 2 build given its chunk.
                std::vector<uint8_t> state;
                ASSERT_TRUE(c->saveState(state));
                auto fresh = claptest::clap(name);
                ASSERT_TRUE(fresh);
                ASSERT_TRUE(fresh->loadState(state));
                auto twin = vst3test::vst2(name);
                ASSERT_TRUE(twin);
                void* data = nullptr;
                const intptr_t size = v2->dispatch(vst2::effGetChunk, 0, 0, &data);
                ASSERT_GT(size, 0);
                ASSERT_EQ(twin->dispatch(vst2::effSetChunk, 0, size, data), 1);
                EXPECT_TRUE(vst3test::sameSound(claptest::renderClap(*fresh, in, 512),
                                                claptest::renderVst2(*twin, in, 512, {}, c->parameters())));
            }
            EXPECT_EQ(c->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0.0f), 1);
            testing_support::headless(*v2, kKitHeadlessClose);
            EXPECT_EQ(c->misplacedCalls(), 0) << c->firstMisplacedCall();
        }
    }
}

TEST(ClapEditorHeadless, PlugInsWithoutEditorOfferNone) {
    for (const char* name : kWithout) {
        SCOPED_TRACE(name);
        auto c = claptest::clap(name, 44100, 512, false);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->hasEditor());
        EXPECT_FALSE(c->openEditor(1));
        EXPECT_FALSE(c->guiCreated());
        EXPECT_EQ(c->timerCount(), 0u);
        int32_t w = 0, h = 0;
        EXPECT_FALSE(c->editorSize(w, h));
        EXPECT_EQ(c->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0.0f), 0);
    }
}

// The gui extension's answers before a window: x11 embedded only, and a
// fixed size.
TEST(ClapEditorHeadless, TheGuiExtensionsAnswers) {
    for (const char* name : kEditors) {
        SCOPED_TRACE(name);
        auto c = claptest::clap(name, 44100, 512, false);
        ASSERT_TRUE(c);
        const auto* gui = static_cast<const clap::clap_plugin_gui*>(c->extension(clap::CLAP_EXT_GUI));
        ASSERT_TRUE(gui);
        EXPECT_TRUE(gui->is_api_supported(c->plugin(), "x11", false));
        EXPECT_FALSE(gui->is_api_supported(c->plugin(), "x11", true));
        EXPECT_FALSE(gui->is_api_supported(c->plugin(), "wayland", false));
        EXPECT_FALSE(c->guiCreate("wayland", true));
        ASSERT_TRUE(c->guiCreate());
        EXPECT_EQ(c->timerCount(), 0u) << "create made something run";
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(c->guiSize(w, h));
        int32_t ew = 0, eh = 0;
        ASSERT_TRUE(c->editorSize(ew, eh));
        EXPECT_EQ(static_cast<int32_t>(w), ew);
        EXPECT_EQ(static_cast<int32_t>(h), eh);
        EXPECT_FALSE(c->guiCanResize());
        clap::clap_gui_resize_hints hints{};
        hints.can_resize_horizontally = hints.can_resize_vertically = true;
        EXPECT_TRUE(c->guiResizeHints(hints));
        EXPECT_FALSE(hints.can_resize_horizontally || hints.can_resize_vertically);
        EXPECT_TRUE(c->guiSetScale(1.0)) << "set_scale refused the scale of 1";
        c->guiDestroy();
        EXPECT_EQ(c->timerCount(), 0u);
        EXPECT_EQ(c->fdCount(), 0u);
    }
}

// A host's scale and the size it gets: taken scales are clamped to 1..4
// and give the logical size times the scale, each side rounded; scales that
// are no numbers, 0 and below are refused (false) and keep the size the
// last scale gave.
struct ScaleCase {
    double given;
    double used;  // 0: refused
};
const ScaleCase kScales[] = {
    {1.0, 1.0},  {1.25, 1.25}, {1.5, 1.5}, {1.75, 1.75},
    {2.0, 2.0},  {3.0, 3.0},   {4.0, 4.0}, {6.0, 4.0},
    {0.5, 1.0},  {std::numeric_limits<double>::quiet_NaN(), 0.0},
    {std::numeric_limits<double>::infinity(), 0.0},
    {-std::numeric_limits<double>::infinity(), 0.0},
    {0.0, 0.0},  {-1.0, 0.0},
};

// get_size after set_scale, for each case after a scale of 2; set_scale
// belongs to a created gui (refused before create); the picture the editor
// draws at 2 is the VST 2 editor build's at 2 (the kit's own request).
TEST(ClapEditorHeadless, SetScaleSetsTheSizeAndThePicture) {
    for (const char* name : kEditors) {
        SCOPED_TRACE(name);
        keepLoaded(name);
        auto c = claptest::clap(name, 44100, 512, false);
        ASSERT_TRUE(c);
        EXPECT_FALSE(c->guiSetScale(2.0)) << "set_scale taken without a gui";
        ASSERT_TRUE(c->guiCreate());
        const auto sizeOf = [&] {
            uint32_t w = 0, h = 0;
            EXPECT_TRUE(c->guiSize(w, h));
            return Size{static_cast<int32_t>(w), static_cast<int32_t>(h)};
        };
        ASSERT_TRUE(c->guiSetScale(1.0));
        const Size logical = sizeOf();
        ASSERT_GT(logical.width, 100);
        for (const ScaleCase& k : kScales) {
            SCOPED_TRACE(k.given);
            ASSERT_TRUE(c->guiSetScale(2.0));
            EXPECT_EQ(c->guiSetScale(k.given), k.used > 0);
            const double used = k.used > 0 ? k.used : 2.0;
            const Size s = sizeOf();
            EXPECT_EQ(s.width, std::lround(logical.width * used));
            EXPECT_EQ(s.height, std::lround(logical.height * used));
            int32_t w = 0, h = 0;
            ASSERT_TRUE(c->editorSize(w, h));
            EXPECT_EQ(w, s.width) << "the editor access and get_size differ";
            EXPECT_EQ(h, s.height);
        }
        EXPECT_TRUE(c->resizeRequests().empty()) << "an editor without a parent asked to be resized";

        ASSERT_TRUE(c->guiSetScale(2.0));
        auto v2 = vst3test::vst2(name);
        ASSERT_TRUE(v2);
        ASSERT_TRUE(v2->setEditorScale(2.0));
        const Size s2 = vst2EditorSize(*v2);
        EXPECT_EQ(s2.width, 2 * logical.width);
        EXPECT_EQ(s2.height, 2 * logical.height);
        ASSERT_EQ(testing_support::headless(*v2, kKitHeadlessOpen), 1);
        ASSERT_EQ(c->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0.0f), 1);
        const testing_support::Picture expected = testing_support::render(*v2, s2.width, s2.height);
        EXPECT_TRUE(testing_support::samePicture(expected, clapRender(*c, s2)));
        EXPECT_EQ(c->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0.0f), 1);
        testing_support::headless(*v2, kKitHeadlessClose);
        c->guiDestroy();
    }
}

// The host's scale comes before SUITE_UI_SCALE: a gui no host gave a scale
// (Qtractor never calls set_scale) follows the variable, and set_scale(1)
// is a scale of 1, whatever the variable says.
TEST(ClapEditorHeadless, TheHostsScaleComesBeforeTheEnvironments) {
    const testing_support::ScaleVariable two("2");
    for (const char* name : kEditors) {
        SCOPED_TRACE(name);
        keepLoaded(name);
        auto c = claptest::clap(name, 44100, 512, false);
        ASSERT_TRUE(c);
        auto v2 = vst3test::vst2(name);
        ASSERT_TRUE(v2);
        ASSERT_TRUE(v2->setEditorScale(1.0));
        const Size logical = vst2EditorSize(*v2);
        ASSERT_TRUE(c->guiCreate());
        uint32_t w = 0, h = 0;
        ASSERT_TRUE(c->guiSize(w, h));
        EXPECT_EQ(static_cast<int32_t>(w), 2 * logical.width) << "SUITE_UI_SCALE=2 is not followed without set_scale";
        EXPECT_EQ(static_cast<int32_t>(h), 2 * logical.height);
        ASSERT_TRUE(c->guiSetScale(1.0));
        ASSERT_TRUE(c->guiSize(w, h));
        EXPECT_EQ(static_cast<int32_t>(w), logical.width) << "the host's scale of 1 did not win";
        EXPECT_EQ(static_cast<int32_t>(h), logical.height);
        c->guiDestroy();
    }
}

class ClapEditorWindow : public testing_support::X11Test {};

TEST_F(ClapEditorWindow, OpensInTheHostsWindowOnTheHostsRunLoop) {
    for (bool fds : {true, false}) {
        for (const char* name : kEditors) {
            SCOPED_TRACE(std::string(name) + (fds ? "" : ", no posix-fd-support"));
            keepLoaded(name);
            claphost::Plugin::Options o = claphost::Plugin::Options::qtractor();
            o.offerPosixFdSupport = fds;
            auto c = claptest::clap(name, 44100, 512, true, o);
            ASSERT_TRUE(c);
            Size s;
            ASSERT_TRUE(c->editorSize(s.width, s.height));
            HostWindow window(s.width, s.height);
            ASSERT_TRUE(window.ok());
            for (int cycle = 0; cycle < 2; ++cycle) {
                SCOPED_TRACE("cycle " + std::to_string(cycle));
                ASSERT_TRUE(c->openEditor(window.window())) << c->lastError();
                uint32_t w = 0, h = 0;
                ASSERT_TRUE(c->guiSize(w, h));
                EXPECT_EQ(static_cast<int32_t>(w), s.width);
                EXPECT_EQ(static_cast<int32_t>(h), s.height);
                ASSERT_EQ(c->timerCount(), 1u);
                EXPECT_GE(c->runLoop().timers()[0].periodMs, 15u);
                EXPECT_LE(c->runLoop().timers()[0].periodMs, 35u);
                EXPECT_EQ(c->fdCount(), fds ? 1u : 0u);
                const std::vector<Window> kids = window.children();
                ASSERT_EQ(kids.size(), 1u);
                const long timersBefore = c->runLoop().timerCalls;
                EXPECT_TRUE(testing_support::waitFor(
                    [&] {
                        c->pump(20);
                        return testing_support::isViewable(window.display(), kids[0]) &&
                               c->runLoop().timerCalls > timersBefore + 2;
                    },
                    250, std::chrono::milliseconds(0)));
                const testing_support::WindowImage image(window.display(), kids[0], static_cast<unsigned>(s.width),
                                                         static_cast<unsigned>(s.height));
                ASSERT_TRUE(image.ok());
                EXPECT_GT(image.distinctColours(4), 4u);
                if (cycle == 0) {
                    c->closeEditor();  // hide, destroy
                } else {
                    c->guiDestroy();  // destroy while shown
                }
                EXPECT_FALSE(c->guiCreated());
                EXPECT_EQ(c->timerCount(), 0u);
                EXPECT_EQ(c->fdCount(), 0u);
                EXPECT_TRUE(window.children().empty());
            }
            EXPECT_EQ(c->runLoop().refused, 0);
            EXPECT_EQ(c->misplacedCalls(), 0) << c->firstMisplacedCall();
            c->deactivate();
        }
    }
}

}  // namespace
