// The four editors through the suite's VST 3 host: headless through the
// controller's IEditorAccess (the same picture as the VST 2 editor build
// rendered through its dispatcher, and the same gestures ending at the same
// values, each change reaching the component handler inside a begin/end
// pair, and the processor, told by the host, sounding as the VST 2 build),
// and in a real X11 window under Xvfb with the host's own run loop
// (the view registers its timer and its connection's handler, the editor's
// window appears in the host's, and closing, or releasing the view while
// attached, leaves neither a handler nor a window).
#include "x11_fixture.h"  // first: X11's macros would break Google Test's headers

#include <cmath>
#include <limits>
#include <map>

#include "scale_variable.h"
#include "vst3_support.h"

namespace {

using testing_support::HostWindow;

const char* const kEditors[] = {"Qel", "VarnPhaser", "Vitrane", "Lumbra"};
const char* const kWithout[] = {"ovk-Skelvo", "Kindra", "Trevalle", "Ostrand", "Rectifier"};

// Both libraries stay loaded, so that a leak report at the end can still
// name the frames of what an editor allocated.
void keepLoaded(const std::string& name) {
    std::string error;
    testing_support::keptLoaded(vst3test::vst2Of(name));
    testing_support::keptLoaded(vst3host::Plugin::libraryOf(vst3test::bundleOf(name), error));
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

testing_support::Picture vst3Render(vst3host::Plugin& p, const Size& s) {
    std::vector<uint8_t> rgba(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 4);
    KitImage img = {s.width, s.height, s.width * 4, rgba.data()};
    testing_support::Picture out;
    if (p.vendorSpecific(kKitHeadlessCode, kKitHeadlessRender, &img, 0.0f) != 1) return out;
    out.width = s.width;
    out.height = s.height;
    for (size_t i = 0; i < rgba.size(); i += 4) out.pixels.push_back({rgba[i], rgba[i + 1], rgba[i + 2]});
    return out;
}

bool vst3Play(vst3host::Plugin& p, const std::vector<KitPointerSample>& samples) {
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

TEST(Vst3EditorHeadless, PicturesAndGesturesAsTheVst2Editor) {
    for (const char* name : kEditors) {
        SCOPED_TRACE(name);
        keepLoaded(name);
        auto v3 = vst3test::vst3(name);
        auto v2 = vst3test::vst2(name);
        ASSERT_TRUE(v3 && v2);
        ASSERT_TRUE(v3->hasEditor());
        ASSERT_TRUE(v3->hasEditorAccess());
        Size s;
        ASSERT_TRUE(v3->editorSize(s.width, s.height));
        const Size want = vst2EditorSize(*v2);
        EXPECT_EQ(s.width, want.width);
        EXPECT_EQ(s.height, want.height);
        ASSERT_EQ(v3->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0.0f), 1);
        ASSERT_EQ(testing_support::headless(*v2, kKitHeadlessOpen), 1);
        EXPECT_TRUE(testing_support::samePicture(testing_support::render(*v2, s.width, s.height), vst3Render(*v3, s)))
            << "first picture";

        for (const auto& g : gestures(s)) {
            EXPECT_TRUE(vst3Play(*v3, g));
            EXPECT_TRUE(testing_support::play(*v2, g));
        }
        v2->dispatch(vst2::effEditIdle);
        EXPECT_TRUE(testing_support::samePicture(testing_support::render(*v2, s.width, s.height), vst3Render(*v3, s)))
            << "after the gestures";
        // The same values, and each change the controller made reached the
        // handler as a perform inside a begin/end pair, the last one the value.
        const std::vector<vst3host::Edit> edits = v3->edits();
        std::map<vst3::ParamID, int> open;
        std::map<vst3::ParamID, double> last;
        for (const vst3host::Edit& e : edits) {
            if (e.kind == vst3host::Edit::Begin) {
                EXPECT_EQ(open[e.id]++, 0) << "begin twice for " << e.id;
            } else if (e.kind == vst3host::Edit::End) {
                EXPECT_EQ(open[e.id]--, 1) << "end without begin for " << e.id;
            } else {
                EXPECT_EQ(open[e.id], 1) << "perform outside a gesture for " << e.id;
                last[e.id] = e.value;
            }
        }
        for (const auto& o : open) EXPECT_EQ(o.second, 0) << "gesture left open for " << o.first;
        int moved = 0;
        for (int32_t i : vst3test::visibleParameters(name, *v2)) {
            const double now = static_cast<double>(v2->getParameter(i));
            EXPECT_EQ(v3->getNormalized(static_cast<vst3::ParamID>(i)), now) << "parameter " << i;
            auto it = last.find(static_cast<vst3::ParamID>(i));
            const int32_t slot = v3->indexOf(static_cast<vst3::ParamID>(i));
            ASSERT_GE(slot, 0);
            const vst3host::Parameter& info = v3->parameters()[static_cast<size_t>(slot)];
            if (now != info.defaultValue) {
                ++moved;
                ASSERT_NE(it, last.end()) << "parameter " << i << " changed without telling the host";
                EXPECT_EQ(it->second, now) << "parameter " << i;
            }
        }
        EXPECT_GT(moved, 0) << "no gesture moved anything";
        // The processor heard it all (the values performed, Vitrane's curve
        // as its chunk): the same sound as the VST 2 editor build's.
        const vst3test::Stereo in = vst3test::material(44100, 0.5);
        EXPECT_TRUE(vst3test::sameSound(vst3test::renderVst3(*v3, in, 512), vst3test::renderVst2(*v2, in, 512)));
        EXPECT_EQ(v3->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0.0f), 1);
        testing_support::headless(*v2, kKitHeadlessClose);
    }
}

TEST(Vst3EditorHeadless, PlugInsWithoutEditorOfferNone) {
    for (const char* name : kWithout) {
        SCOPED_TRACE(name);
        auto v3 = vst3test::vst3(name, 44100, 512, false);
        ASSERT_TRUE(v3);
        EXPECT_FALSE(v3->hasEditor());
        EXPECT_FALSE(v3->openView(1));
        EXPECT_FALSE(v3->viewOpen());
        EXPECT_EQ(v3->timerCount(), 0u);
        int32_t w = 0, h = 0;
        EXPECT_FALSE(v3->editorSize(w, h));
        EXPECT_EQ(v3->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0.0f), 0);
    }
}

// A host's scale and the size it gets: taken scales are clamped to 1..4
// and give the logical size times the scale, each side rounded; scales that
// are no numbers, 0 and below are refused (kInvalidArgument) and keep the
// size the last scale gave.
struct ScaleCase {
    float given;
    float used;  // 0: refused
};
const ScaleCase kScales[] = {
    {1.0f, 1.0f},  {1.25f, 1.25f}, {1.5f, 1.5f}, {1.75f, 1.75f},
    {2.0f, 2.0f},  {3.0f, 3.0f},   {4.0f, 4.0f}, {6.0f, 4.0f},
    {0.5f, 1.0f},  {std::numeric_limits<float>::quiet_NaN(), 0.0f},
    {std::numeric_limits<float>::infinity(), 0.0f},
    {-std::numeric_limits<float>::infinity(), 0.0f},
    {0.0f, 0.0f},  {-1.0f, 0.0f},
};

// getSize and checkSizeConstraint of a view after setContentScaleFactor on
// it, for each case after a scale of 2; the picture the editor draws at 2
// is the VST 2 editor build's at 2 (the kit's own request).
TEST(Vst3EditorHeadless, TheContentScaleSetsTheSizeAndThePicture) {
    using namespace vst3;
    for (const char* name : kEditors) {
        SCOPED_TRACE(name);
        keepLoaded(name);
        auto v3 = vst3test::vst3(name, 44100, 512, false);
        ASSERT_TRUE(v3);
        IPlugView* view = v3->controller()->createView("editor");
        ASSERT_TRUE(view);
        void* obj = nullptr;
        ASSERT_EQ(view->queryInterface(kIPlugViewContentScaleSupportIid.data(), &obj), kResultOk);
        auto* support = static_cast<IPlugViewContentScaleSupport*>(obj);
        const auto sizeOf = [&] {
            ViewRect r{};
            EXPECT_EQ(view->getSize(&r), kResultOk);
            ViewRect asked{10, 20, 10 + 5, 20 + 5};
            EXPECT_EQ(view->checkSizeConstraint(&asked), kResultOk);
            EXPECT_EQ(asked.right - asked.left, r.right - r.left) << "checkSizeConstraint and getSize differ";
            EXPECT_EQ(asked.bottom - asked.top, r.bottom - r.top);
            return Size{r.right - r.left, r.bottom - r.top};
        };
        ASSERT_EQ(support->setContentScaleFactor(1.0f), kResultOk);
        const Size logical = sizeOf();
        ASSERT_GT(logical.width, 100);
        for (const ScaleCase& c : kScales) {
            SCOPED_TRACE(c.given);
            ASSERT_EQ(support->setContentScaleFactor(2.0f), kResultOk);
            EXPECT_EQ(support->setContentScaleFactor(c.given), c.used > 0 ? kResultOk : kInvalidArgument);
            const float used = c.used > 0 ? c.used : 2.0f;
            const Size s = sizeOf();
            EXPECT_EQ(s.width, std::lround(logical.width * used));
            EXPECT_EQ(s.height, std::lround(logical.height * used));
            int32_t w = 0, h = 0;
            ASSERT_TRUE(v3->editorSize(w, h));
            EXPECT_EQ(w, s.width) << "IEditorAccess and getSize differ";
            EXPECT_EQ(h, s.height);
        }

        ASSERT_EQ(support->setContentScaleFactor(2.0f), kResultOk);
        auto v2 = vst3test::vst2(name);
        ASSERT_TRUE(v2);
        ASSERT_TRUE(v2->setEditorScale(2.0));
        const Size s2 = vst2EditorSize(*v2);
        EXPECT_EQ(s2.width, 2 * logical.width);
        EXPECT_EQ(s2.height, 2 * logical.height);
        ASSERT_EQ(testing_support::headless(*v2, kKitHeadlessOpen), 1);
        ASSERT_EQ(v3->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0.0f), 1);
        const testing_support::Picture expected = testing_support::render(*v2, s2.width, s2.height);
        EXPECT_TRUE(testing_support::samePicture(expected, vst3Render(*v3, s2)));
        EXPECT_EQ(v3->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0.0f), 1);
        testing_support::headless(*v2, kKitHeadlessClose);
        support->release();
        view->release();
    }
}

// The host's scale comes before SUITE_UI_SCALE: a view no host gave a scale
// follows the variable, and Ardour's setContentScaleFactor(1) before
// attached is a scale of 1, whatever the variable says.
TEST(Vst3EditorHeadless, TheHostsScaleComesBeforeTheEnvironments) {
    using namespace vst3;
    const testing_support::ScaleVariable two("2");
    for (const char* name : kEditors) {
        SCOPED_TRACE(name);
        keepLoaded(name);
        auto v3 = vst3test::vst3(name, 44100, 512, false);
        ASSERT_TRUE(v3);
        auto v2 = vst3test::vst2(name);
        ASSERT_TRUE(v2);
        ASSERT_TRUE(v2->setEditorScale(1.0));
        const Size logical = vst2EditorSize(*v2);
        IPlugView* view = v3->controller()->createView("editor");
        ASSERT_TRUE(view);
        ViewRect r{};
        ASSERT_EQ(view->getSize(&r), kResultOk);
        EXPECT_EQ(r.right - r.left, 2 * logical.width) << "SUITE_UI_SCALE=2 is not followed without a host scale";
        EXPECT_EQ(r.bottom - r.top, 2 * logical.height);
        ASSERT_EQ(v3->setEditorScale(1.0f), kResultOk);
        ASSERT_EQ(view->getSize(&r), kResultOk);
        EXPECT_EQ(r.right - r.left, logical.width) << "the host's scale of 1 did not win";
        EXPECT_EQ(r.bottom - r.top, logical.height);
        view->release();
    }
}

class Vst3EditorWindow : public testing_support::X11Test {};

TEST_F(Vst3EditorWindow, OpensInTheHostsWindowWithTheHostsRunLoop) {
    for (const char* name : kEditors) {
        SCOPED_TRACE(name);
        keepLoaded(name);
        auto v3 = vst3test::vst3(name);
        ASSERT_TRUE(v3);
        Size s;
        ASSERT_TRUE(v3->editorSize(s.width, s.height));
        HostWindow window(s.width, s.height);
        ASSERT_TRUE(window.ok());
        for (int cycle = 0; cycle < 2; ++cycle) {
            SCOPED_TRACE("cycle " + std::to_string(cycle));
            ASSERT_TRUE(v3->openView(window.window())) << v3->lastError();
            EXPECT_TRUE(v3->viewOpen());
            Size shown;
            ASSERT_TRUE(v3->viewSize(shown.width, shown.height));
            EXPECT_EQ(shown.width, s.width);
            EXPECT_EQ(shown.height, s.height);
            // The view's idle timer and its display connection's handler.
            EXPECT_EQ(v3->timerCount(), 1u);
            EXPECT_EQ(v3->handlerCount(), 1u);
            EXPECT_EQ(v3->runLoop().timerInterval(0), 20u);
            const std::vector<Window> kids = window.children();
            ASSERT_EQ(kids.size(), 1u);
            const long timersBefore = v3->runLoop().timerCalls;
            EXPECT_TRUE(testing_support::waitFor(
                [&] {
                    v3->runLoopPump(20);
                    return testing_support::isViewable(window.display(), kids[0]) &&
                           v3->runLoop().timerCalls > timersBefore + 2;
                },
                250, std::chrono::milliseconds(0)));
            // Something is drawn: more than a plain background.
            const testing_support::WindowImage image(window.display(), kids[0], static_cast<unsigned>(s.width),
                                                     static_cast<unsigned>(s.height));
            ASSERT_TRUE(image.ok());
            EXPECT_GT(image.distinctColours(4), 4u);
            if (cycle == 0) {
                v3->closeView();
            } else {
                // A careless host: released without removed().
                v3->releaseViewWhileAttached();
            }
            EXPECT_FALSE(v3->viewOpen());
            EXPECT_EQ(v3->timerCount(), 0u);
            EXPECT_EQ(v3->handlerCount(), 0u);
            EXPECT_TRUE(window.children().empty());
        }
    }
}

// A host that offers its run loop only through the context it hands the
// factory (IPluginFactory3::setHostContext), not through the view's frame:
// the view idles on it all the same and leaves it as it found it; a host
// offering none still shows the editor, without timers.
TEST_F(Vst3EditorWindow, TakesTheRunLoopOfTheFactorysContextWithoutOneInTheFrame) {
    for (const bool inContext : {true, false}) {
        SCOPED_TRACE(inContext ? "run loop in the factory's context" : "no run loop");
        vst3host::Plugin::Options options;
        options.runLoopInFrame = false;
        options.runLoopInFactoryContext = inContext;
        keepLoaded("Qel");
        std::string error;
        auto v3 = vst3host::Plugin::load(vst3test::bundleOf("Qel"), error, options);
        ASSERT_TRUE(v3) << error;
        Size s;
        ASSERT_TRUE(v3->editorSize(s.width, s.height));
        HostWindow window(s.width, s.height);
        ASSERT_TRUE(window.ok());
        ASSERT_TRUE(v3->openView(window.window())) << v3->lastError();
        EXPECT_EQ(v3->timerCount(), inContext ? 1u : 0u);
        EXPECT_EQ(v3->handlerCount(), inContext ? 1u : 0u);
        EXPECT_EQ(window.children().size(), 1u);
        if (inContext) {
            const long before = v3->runLoop().timerCalls;
            EXPECT_TRUE(testing_support::waitFor(
                [&] {
                    v3->runLoopPump(20);
                    return v3->runLoop().timerCalls > before + 2;
                },
                250, std::chrono::milliseconds(0)));
        }
        v3->closeView();
        EXPECT_EQ(v3->timerCount(), 0u);
        EXPECT_EQ(v3->handlerCount(), 0u);
        EXPECT_TRUE(window.children().empty());
    }
}

}  // namespace
