// The chorus editor in process: ThumbSlider's drawing on probe pictures
// whose every row tells which track it came from, and the editor built on a
// real AChorus (opened headless) with its controls, pictures and parameter
// mapping looked at directly.
#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "aceditor.h"
#include "achorus.h"
#include "achorus_resources.h"
#include "headless.h"

namespace {

using namespace lumbra;

uint32_t pixelOf(cairo_surface_t* s, long x, long y) {
    cairo_surface_flush(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    const uint32_t* row = reinterpret_cast<const uint32_t*>(data + y * cairo_image_surface_get_stride(s));
    return row[x] & 0xFFFFFFu;
}

void fillRect(CBitmap* b, long x, long y, long w, long h, uint32_t rgb) {
    cairo_t* cr = cairo_create(b->getSurface());
    cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
    cairo_rectangle(cr, static_cast<double>(x), static_cast<double>(y), static_cast<double>(w),
                    static_cast<double>(h));
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_mark_dirty(b->getSurface());
}

// Probe pictures of the editor's sizes. Track row y: unlit (0x10, y, 0x20),
// lit (0xE0, y, 0x20). Handle: 0x3060F0 with its top-left pixel white.
constexpr uint32_t unlitAt(long y) { return 0x100020u | (static_cast<uint32_t>(y) << 8); }
constexpr uint32_t litAt(long y) { return 0xE00020u | (static_cast<uint32_t>(y) << 8); }
constexpr uint32_t kHandleProbe = 0x3060F0u;

struct SliderBench {
    CFrame frame{CRect(0, 0, kEditorWidth, kEditorHeight), nullptr, nullptr};
    ThumbSlider* slider = nullptr;
    CBitmap* track = new CBitmap(2 * kTrackWidth, kTrackHeight);
    CBitmap* handle = new CBitmap(kHandleSize, kHandleSize);

    explicit SliderBench(long style = kBottom) {
        for (long y = 0; y < kTrackHeight; ++y) {
            fillRect(track, 0, y, kTrackWidth, 1, unlitAt(y));
            fillRect(track, kTrackWidth, y, kTrackWidth, 1, litAt(y));
        }
        fillRect(handle, 0, 0, kHandleSize, kHandleSize, kHandleProbe);
        fillRect(handle, 0, 0, 1, 1, 0xFFFFFFu);
        slider = new ThumbSlider(CRect(kDryRect.left, kDryRect.top, kDryRect.right, kDryRect.bottom), nullptr, 8,
                                 kHandleHighest, kHandleLowest, handle, track, CPoint(0, 0), style);
        slider->setOffsetHandle(CPoint(kHandleOffsetH, 0));
        frame.addView(slider);
        track->forget();  // the slider holds them now
        handle->forget();
    }
    // Draws at `v` and returns the slider's pixel at (x, y), slider coordinates.
    void draw(float v) {
        slider->setValue(v);
        slider->draw(frame.getContext());
    }
    uint32_t at(long x, long y) { return pixelOf(frame.getImage(), kDryRect.left + x, kDryRect.top + y); }
    // Rows showing the lit track in the column the handle never covers.
    std::vector<long> litRows() {
        std::vector<long> rows;
        for (long y = 0; y < kTrackHeight; ++y)
            if (at(0, y) == litAt(y))
                rows.push_back(y);
            else
                EXPECT_EQ(unlitAt(y), at(0, y)) << "row " << y << " shows neither track";
        return rows;
    }
    // Top row of the handle in the slider (-1 when it is nowhere).
    long handleTopRow() {
        for (long y = 0; y < kTrackHeight; ++y)
            if (at(kHandleOffsetH + 5, y) == kHandleProbe) return y;
        return -1;
    }
};

struct SliderCase {
    float value;
    long litRows;    // the lowest rows lit
    long handleTop;  // below the slider's top
};

TEST(ThumbSliderDraw, LitRowsAndHandlePosition) {
    const SliderCase cases[] = {
        {1.0f, 123, 0},    // handle at the top, lit over the whole height
        {0.5f, 61, 53},    // 123 x 0.5 truncated; (1 - 0.5) x 106
        {0.0f, 0, 106},    // nothing lit, handle at the bottom
        {0.25f, 30, 79},   // 30.75 and 79.5 truncated
        {0.999f, 122, 0},  // 0.106 truncated
    };
    SliderBench b;
    for (const SliderCase& c : cases) {
        SCOPED_TRACE(c.value);
        b.draw(c.value);
        const std::vector<long> lit = b.litRows();
        ASSERT_EQ(static_cast<size_t>(c.litRows), lit.size());
        if (!lit.empty()) {
            EXPECT_EQ(kTrackHeight - c.litRows, lit.front()) << "the lit rows are the lowest";
            EXPECT_EQ(kTrackHeight - 1, lit.back());
        }
        EXPECT_EQ(c.handleTop, b.handleTopRow());
        EXPECT_EQ(kDryRect.top + c.handleTop, b.slider->getHandleTop()) << "window coordinates";
        EXPECT_FALSE(b.slider->isDirty());
    }
}

TEST(ThumbSliderDraw, HandleCoversItsSquareExceptWhereWhite) {
    SliderBench b;
    b.draw(0.5f);
    const long top = 53;
    for (long y = 0; y < kTrackHeight; ++y)
        for (long x = 0; x < kTrackWidth; ++x) {
            const bool inHandle = x >= kHandleOffsetH && x < kHandleOffsetH + kHandleSize && y >= top &&
                                  y < top + kHandleSize;
            const bool seeThrough = x == kHandleOffsetH && y == top;
            const uint32_t track = y >= kTrackHeight - 61 ? litAt(y) : unlitAt(y);
            ASSERT_EQ(inHandle && !seeThrough ? kHandleProbe : track, b.at(x, y)) << x << "," << y;
        }
    // Without transparency the white pixel is drawn as it is.
    b.slider->setDrawTransparentHandle(false);
    b.draw(0.5f);
    EXPECT_EQ(0xFFFFFFu, b.at(kHandleOffsetH, top));
}

TEST(ThumbSliderDraw, HandleTopStaysWithinTheTravel) {
    SliderBench b;
    for (int i = 0; i <= 1000; ++i) {
        const float v = static_cast<float>(i) / 1000.0f;
        b.draw(v);
        const long top = b.slider->getHandleTop() - kDryRect.top;
        ASSERT_GE(top, 0) << v;
        ASSERT_LE(top, kHandleLowest - kHandleHighest) << v;
        ASSERT_EQ(static_cast<long>((1.0f - v) * 106.0f), top) << v;
        ASSERT_EQ(top, b.handleTopRow()) << v;
    }
}

// The level bar follows the plain value whatever the style; only the handle
// turns round with the top style.
TEST(ThumbSliderDraw, TopStyleMovesTheHandleNotTheBar) {
    SliderBench b(kTop);
    b.draw(1.0f);
    EXPECT_EQ(static_cast<size_t>(kTrackHeight), b.litRows().size());
    EXPECT_EQ(106, b.handleTopRow());
    b.draw(0.0f);
    EXPECT_TRUE(b.litRows().empty());
    EXPECT_EQ(0, b.handleTopRow());
}

// --- The committed pictures ----------------------------------------------------------

constexpr uint32_t kWhite = 0xFFFFFFu;

// IHDR of a PNG file: width, height, bit depth, colour type.
struct PngHeader {
    uint32_t width = 0, height = 0;
    int depth = 0, colourType = -1;
};
PngHeader pngHeader(long id) {
    std::ifstream f(std::string(SUITE_SOURCE_DIR) + "/resources/chorus/" + std::to_string(id) + ".png",
                    std::ios::binary);
    std::vector<unsigned char> b((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    PngHeader h;
    if (b.size() < 33 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return h;
    auto be = [&](size_t i) { return uint32_t(b[i]) << 24 | uint32_t(b[i + 1]) << 16 | uint32_t(b[i + 2]) << 8 | b[i + 3]; };
    h.width = be(16);
    h.height = be(20);
    h.depth = b[24];
    h.colourType = b[25];
    return h;
}

TEST(ChorusArt, PalettePngsOfTheLayoutsSizes) {
    const struct {
        long id;
        uint32_t w, h;
    } pictures[] = {{kKnobsId, 25, 775},       {kSliderItemId, 16, 16}, {kSliderBackgroundId, 40, 123},
                    {kBackgroundId, 307, 171}, {kLogoId, 59, 25},       {kButtonsId, 21, 20}};
    for (const auto& p : pictures) {
        SCOPED_TRACE(p.id);
        const PngHeader h = pngHeader(p.id);
        EXPECT_EQ(p.w, h.width);
        EXPECT_EQ(p.h, h.height);
        EXPECT_EQ(8, h.depth);
        EXPECT_EQ(3, h.colourType) << "an 8-bit palette";
        CBitmap* b = new CBitmap(p.id);
        EXPECT_EQ(static_cast<long>(p.w), b->getWidth());
        EXPECT_EQ(static_cast<long>(p.h), b->getHeight());
        b->forget();
    }
}

// Pure white is the see-through colour of the knobs and the fader cap: it
// lies outside the knob's disc in every frame (the same pixels in each, as
// the silhouette does not turn) and only in the cap's cut corners; the
// pictures drawn opaque have none.
TEST(ChorusArt, PureWhiteOnlyWhereSeeThrough) {
    CBitmap* knobs = new CBitmap(kKnobsId);
    const double c = kKnobSize / 2.0;
    for (int f = 0; f < kKnobFrames; ++f)
        for (long y = 0; y < kKnobSize; ++y)
            for (long x = 0; x < kKnobSize; ++x) {
                const double r = std::hypot(x + 0.5 - c, y + 0.5 - c);
                const bool white = pixelOf(knobs->getSurface(), x, f * kKnobSize + y) == kWhite;
                if (r < 11.5) {
                    ASSERT_FALSE(white) << "frame " << f << " at " << x << "," << y;
                }
                if (r > 13.0) {
                    ASSERT_TRUE(white) << "frame " << f << " at " << x << "," << y;
                }
                ASSERT_EQ(pixelOf(knobs->getSurface(), x, y) == kWhite, white) << "frame " << f;
            }
    knobs->forget();
    CBitmap* handle = new CBitmap(kSliderItemId);
    for (long y = 0; y < kHandleSize; ++y)
        for (long x = 0; x < kHandleSize; ++x) {
            const bool corner = (x == 0 || x == kHandleSize - 1) && (y == 0 || y == kHandleSize - 1);
            EXPECT_EQ(corner, pixelOf(handle->getSurface(), x, y) == kWhite) << x << "," << y;
        }
    handle->forget();
    for (long id : {kSliderBackgroundId, kBackgroundId, kLogoId, kButtonsId}) {
        CBitmap* b = new CBitmap(id);
        for (long y = 0; y < b->getHeight(); ++y)
            for (long x = 0; x < b->getWidth(); ++x)
                ASSERT_NE(kWhite, pixelOf(b->getSurface(), x, y)) << id << " at " << x << "," << y;
        b->forget();
    }
}

// Every knob frame differs from the one before: the pointer moves by a
// visible step across all 31.
TEST(ChorusArt, EveryKnobFrameShowsANewPosition) {
    CBitmap* knobs = new CBitmap(kKnobsId);
    for (int f = 1; f < kKnobFrames; ++f) {
        long differ = 0;
        for (long y = 0; y < kKnobSize; ++y)
            for (long x = 0; x < kKnobSize; ++x)
                differ += pixelOf(knobs->getSurface(), x, f * kKnobSize + y) !=
                          pixelOf(knobs->getSurface(), x, (f - 1) * kKnobSize + y);
        EXPECT_GT(differ, 10) << "frame " << f;
    }
    knobs->forget();
}

// --- The editor on a real effect ------------------------------------------------

struct Editor {
    std::unique_ptr<AChorus> chorus = std::make_unique<AChorus>(nullptr);
    ACEditor* editor = dynamic_cast<ACEditor*>(chorus->getEditor());

    intptr_t request(int r, void* ptr = nullptr) {
        return editor->vendorSpecific(kKitHeadlessCode, r, ptr, 0.0f);
    }
    bool open() { return request(kKitHeadlessOpen) == 1; }
    bool close() { return request(kKitHeadlessClose) == 1; }
    float shown(long tag) {
        CControl* c = editor->control(tag);
        EXPECT_NE(nullptr, c) << "no control with tag " << tag;
        return c ? c->getValue() : -1.0f;
    }
};

TEST(ChorusEditor, CreatedWithTheEffectAtTheBackgroundsSize) {
    Editor e;
    ASSERT_FALSE(e.chorus->constructionFailed());
    ASSERT_NE(nullptr, e.editor);
    EXPECT_TRUE(e.chorus->getAeffect()->flags & vst2::effFlagsHasEditor);
    vst2::ERect* r = nullptr;
    ASSERT_TRUE(e.editor->getRect(&r));
    EXPECT_EQ(0, r->top);
    EXPECT_EQ(0, r->left);
    EXPECT_EQ(kEditorHeight, r->bottom);
    EXPECT_EQ(kEditorWidth, r->right);
    EXPECT_FALSE(e.editor->isOpen());
    EXPECT_EQ(nullptr, e.editor->control(0));
}

// Distinct values for the twelve parameters; SerialMod on.
const float kValues[12] = {0.1f, 0.2f, 0.3f, 0.4f, 0.55f, 0.65f, 0.75f, 0.85f, 0.33f, 0.66f, 1.0f, 1.0f};

TEST(ChorusEditor, OpensWithEveryControlAtTheEffectsValues) {
    Editor e;
    for (int32_t i = 0; i < 12; ++i) e.chorus->setParameter(i, kValues[i]);
    testing::internal::CaptureStderr();
    ASSERT_TRUE(e.open());
    const std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ("", errors) << "a picture is missing";
    for (long tag : {0L, 1L, 2L, 3L, 4L, 5L, 6L, 7L, 8L, 9L, 11L}) EXPECT_EQ(kValues[tag], e.shown(tag)) << tag;
    EXPECT_EQ(1.0f, e.shown(AChorus::kSerialMod));
    EXPECT_EQ(0.0f, e.shown(kParallelTag)) << "Parallel shows the opposite of Serial";
    EXPECT_EQ(0.0f, e.shown(kLogoTag));
    // Each knob sits where the layout puts it, showing its parameter's frame.
    for (int i = 0; i < kKnobCount; ++i) {
        auto* k = dynamic_cast<CAnimKnob*>(e.editor->control(kKnobTag[i]));
        ASSERT_NE(nullptr, k);
        const Rect r = knobRect(i);
        EXPECT_EQ(CRect(r.left, r.top, r.right, r.bottom), k->getSize()) << i;
        EXPECT_EQ(static_cast<long>(std::floor(kValues[kKnobTag[i]] * 30.0f)), k->imageIndex()) << i;
    }
    ASSERT_TRUE(e.close());

    // Parallel mode: the two buttons swap.
    e.chorus->setParameter(AChorus::kSerialMod, 0.0f);
    ASSERT_TRUE(e.open());
    EXPECT_EQ(0.0f, e.shown(AChorus::kSerialMod));
    EXPECT_EQ(1.0f, e.shown(kParallelTag));
}

TEST(ChorusEditor, CloseAndReopenReloadsTheControlPicturesButNotTheBackground) {
    Editor e;
    const long controlPictures[] = {kSliderBackgroundId, kSliderItemId, kKnobsId, kLogoId, kButtonsId};
    CBitmap* background = e.editor->heldBitmap(kBackgroundId);
    ASSERT_NE(nullptr, background);
    EXPECT_TRUE(background->isLoaded());
    for (long id : controlPictures) EXPECT_EQ(nullptr, e.editor->heldBitmap(id)) << "loaded before open: " << id;
    for (int cycle = 0; cycle < 3; ++cycle) {
        SCOPED_TRACE(cycle);
        ASSERT_TRUE(e.open());
        for (long id : controlPictures) {
            CBitmap* b = e.editor->heldBitmap(id);
            ASSERT_NE(nullptr, b) << id;
            EXPECT_TRUE(b->isLoaded()) << id;
            EXPECT_EQ(id, b->getResourceId());
            EXPECT_GT(b->getNbReference(), 1) << "the editor's reference and its controls'";
        }
        EXPECT_EQ(background, e.editor->heldBitmap(kBackgroundId));
        EXPECT_EQ(2, background->getNbReference()) << "the editor's and the frame's";
        ASSERT_TRUE(e.close());
        for (long id : controlPictures) EXPECT_EQ(nullptr, e.editor->heldBitmap(id)) << id;
        EXPECT_EQ(background, e.editor->heldBitmap(kBackgroundId)) << "the background stays loaded";
        EXPECT_EQ(1, background->getNbReference());
    }
}

TEST(ChorusEditor, SetParameterShowsTheEffectsModeAndIgnoresOtherIndexes) {
    Editor e;
    ASSERT_TRUE(e.open());
    ASSERT_EQ(1.0f, e.shown(AChorus::kSerialMod));
    // A change of mode on the window thread shows at once, on both buttons.
    e.chorus->setParameter(AChorus::kSerialMod, 0.0f);
    EXPECT_EQ(0.0f, e.shown(AChorus::kSerialMod));
    EXPECT_EQ(1.0f, e.shown(kParallelTag));
    // SerialMod is read from the effect, not from the value passed.
    e.editor->setParameter(AChorus::kSerialMod, 1.0f);
    EXPECT_EQ(0.0f, e.shown(AChorus::kSerialMod));
    EXPECT_EQ(1.0f, e.shown(kParallelTag));
    e.chorus->setParameter(AChorus::kSerialMod, 1.0f);
    EXPECT_EQ(1.0f, e.shown(AChorus::kSerialMod));
    EXPECT_EQ(0.0f, e.shown(kParallelTag));
    // Other indexes show the value passed on the control of that tag.
    e.editor->setParameter(AChorus::kDepth2, 0.875f);
    EXPECT_EQ(0.875f, e.shown(AChorus::kDepth2));
    // Indexes without a control change nothing (and do not crash).
    float before[12];
    for (long t = 0; t < 12; ++t) before[t] = t == 10 ? 0 : e.shown(t);
    for (int32_t i : {-10, -1, 12, 13, 63, 64, 1000}) e.editor->setParameter(i, 0.5f);
    for (long t = 0; t < 12; ++t) {
        if (t == 10) continue;
        EXPECT_EQ(before[t], e.shown(t)) << t;
    }
    // The effect forwards indexes it does not have as well.
    e.chorus->setParameter(99, 0.25f);
    ASSERT_TRUE(e.close());
    // Closed: the editor does nothing; open shows what changed meanwhile.
    e.editor->setParameter(AChorus::kDelay1, 0.5f);
    e.chorus->setParameter(AChorus::kWetMix, 0.125f);
    ASSERT_TRUE(e.open());
    EXPECT_EQ(0.125f, e.shown(AChorus::kWetMix));
}

// The logo has one image: its "on" value shows it too, also when the whole
// editor is drawn afresh (as after an exposure).
TEST(ChorusEditor, LogoShowsItsOneImageForBothValues) {
    Editor e;
    ASSERT_TRUE(e.open());
    CBitmap* logo = e.editor->heldBitmap(kLogoId);
    ASSERT_NE(nullptr, logo);
    ASSERT_EQ(kLogoHeight, logo->getHeight());
    for (float v : {1.0f, 0.0f, 1.0f}) {
        SCOPED_TRACE(v);
        e.editor->control(kLogoTag)->setValue(v);
        e.editor->draw();
        cairo_surface_t* shown = e.editor->getFrame()->getImage();
        for (long y = 0; y < kLogoHeight; ++y)
            for (long x = 0; x < kLogoWidth; ++x)
                ASSERT_EQ(pixelOf(logo->getSurface(), x, y), pixelOf(shown, kLogoRect.left + x, kLogoRect.top + y))
                    << x << "," << y;
    }
}

// A second open without a close starts afresh instead of leaving the first
// frame behind.
TEST(ChorusEditor, OpenTwiceKeepsOneFrame) {
    Editor e;
    ASSERT_TRUE(e.editor->open(nullptr));
    CFrame* first = e.editor->getFrame();
    ASSERT_NE(nullptr, first);
    ASSERT_TRUE(e.editor->open(nullptr));
    ASSERT_NE(nullptr, e.editor->getFrame());
    EXPECT_EQ(14, e.editor->getFrame()->getNbViews());
    EXPECT_EQ(2, e.editor->heldBitmap(kBackgroundId)->getNbReference());
    e.editor->close();
    e.editor->close();  // already closed: nothing to do
    EXPECT_FALSE(e.editor->isOpen());
}

}  // namespace
