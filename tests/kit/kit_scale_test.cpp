// The editor kit at scales above 1, in process: where the scale comes from
// (the host's, SUITE_UI_SCALE, the X server's Xft.dpi), which picture set is
// drawn and with which filter, the fallback to the 1x picture, film strips
// that keep their frames apart when filtered, see-through pictures at 2x,
// the polyline (exactly the 1x line at scale 1, one logical pixel wide at
// device resolution above), contexts that answer in logical pixels, and a
// scale change that waits for a mouse gesture to end.
//
// The pictures are made here, in code: small BMP files of known pixels, with
// and without a twice-resolution version, in this program's own resource
// table.
#include <gtest/gtest.h>

#include <array>
#include <cairo.h>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "headless.h"
#include "kit.h"
#include "resources.h"

namespace {

// --- Pictures made in code -------------------------------------------------------

constexpr size_t bmpSize(int w, int h) { return 54 + static_cast<size_t>((w * 3 + 3) / 4 * 4) * h; }

// A 24-bit BMP of `w` x `h` whose pixel (x, y) is colour(x, y) (0xRRGGBB).
template <int W, int H, typename Colour>
constexpr std::array<unsigned char, bmpSize(W, H)> bmp(Colour colour) {
    std::array<unsigned char, bmpSize(W, H)> b{};
    auto put32 = [&b](size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    b[0] = 'B';
    b[1] = 'M';
    put32(2, static_cast<uint32_t>(bmpSize(W, H)));
    put32(10, 54);
    put32(14, 40);
    put32(18, W);
    put32(22, H);  // rows bottom-up
    b[26] = 1;
    b[28] = 24;
    put32(34, static_cast<uint32_t>(bmpSize(W, H) - 54));
    const size_t stride = static_cast<size_t>((W * 3 + 3) / 4 * 4);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            const uint32_t c = colour(x, y);
            const size_t at = 54 + static_cast<size_t>(H - 1 - y) * stride + static_cast<size_t>(x) * 3;
            b[at] = static_cast<unsigned char>(c);
            b[at + 1] = static_cast<unsigned char>(c >> 8);
            b[at + 2] = static_cast<unsigned char>(c >> 16);
        }
    return b;
}

constexpr uint32_t kA = 0xC80000;  // (200, 0, 0)
constexpr uint32_t kB = 0x0000C8;  // (0, 0, 200)
constexpr uint32_t kRed = 0xFF0000, kBlue = 0x0000FF, kGreen = 0x00C800, kWhite = 0xFFFFFF;

// A checker of logical pixels, 4 x 4.
constexpr uint32_t checker(int x, int y) { return (x + y) % 2 == 0 ? kA : kB; }
// Its 2x version: each device pixel the colour of its logical pixel with a
// green mark telling which of the four it is (0 top left, 40 right, 80
// below, 120 both).
constexpr uint32_t checker2(int x, int y) {
    return checker(x / 2, y / 2) | static_cast<uint32_t>(40 * (x % 2) + 80 * (y % 2)) << 8;
}

enum : long {
    kProbe = 1,        // 4 x 4 checker, and its 2x version
    kNoDouble = 2,     // 4 x 4 checker alone
    kWrongDouble = 3,  // 4 x 4 checker with a "2x" of 6 x 6
    kStrip = 4,        // 4 x 8: frame 0 red above, frame 1 blue below; and 2x
    kKeyed = 5,        // 4 x 4 white with a green 2 x 2 middle; 2x with its corners white
};

constexpr auto kProbe1 = bmp<4, 4>([](int x, int y) { return checker(x, y); });
constexpr auto kProbe2 = bmp<8, 8>([](int x, int y) { return checker2(x, y); });
constexpr auto kWrong2 = bmp<6, 6>([](int x, int y) { return checker(x, y); });
constexpr auto kStrip1 = bmp<4, 8>([](int, int y) { return y < 4 ? kRed : kBlue; });
constexpr auto kStrip2 = bmp<8, 16>([](int, int y) { return y < 8 ? kRed : kBlue; });
constexpr bool inMiddle(int x, int y, int lo, int hi) { return x >= lo && x < hi && y >= lo && y < hi; }
constexpr auto kKeyed1 = bmp<4, 4>([](int x, int y) { return inMiddle(x, y, 1, 3) ? kGreen : kWhite; });
constexpr auto kKeyed2 = bmp<8, 8>([](int x, int y) {
    const bool corner = (x == 2 || x == 5) && (y == 2 || y == 5);
    return inMiddle(x, y, 2, 6) && !corner ? kGreen : kWhite;
});

}  // namespace

namespace kit {
extern const Resource kResourceTable[] = {
    {kProbe, 1, kProbe1.data(), kProbe1.size()},     {kProbe, 2, kProbe2.data(), kProbe2.size()},
    {kNoDouble, 1, kProbe1.data(), kProbe1.size()},  {kWrongDouble, 1, kProbe1.data(), kProbe1.size()},
    {kWrongDouble, 2, kWrong2.data(), kWrong2.size()}, {kStrip, 1, kStrip1.data(), kStrip1.size()},
    {kStrip, 2, kStrip2.data(), kStrip2.size()},     {kKeyed, 1, kKeyed1.data(), kKeyed1.size()},
    {kKeyed, 2, kKeyed2.data(), kKeyed2.size()},     {0, 0, nullptr, 0},
};
extern const size_t kResourceCount = 9;
}  // namespace kit

namespace {

// --- A picture to draw into at a scale ------------------------------------------------

// An image of `w` x `h` logical pixels at `scale`, filled with `fill`, and a
// context that draws into it.
class Target {
public:
    Target(long w, long h, double scale, uint32_t fill = 0x000000)
        : surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(kit::deviceLength(w, scale)),
                                             static_cast<int>(kit::deviceLength(h, scale)))) {
        cairo_surface_set_device_scale(surface, scale, scale);
        context = new CDrawContext(nullptr, surface);
        context->setFillColor({static_cast<unsigned char>(fill >> 16), static_cast<unsigned char>(fill >> 8),
                               static_cast<unsigned char>(fill), 0});
        context->fillRect(CRect(0, 0, w, h));
    }
    ~Target() {
        delete context;
        cairo_surface_destroy(surface);
    }
    Target(const Target&) = delete;
    Target& operator=(const Target&) = delete;

    CDrawContext* operator->() const { return context; }
    CDrawContext* get() const { return context; }
    int width() const { return cairo_image_surface_get_width(surface); }
    int height() const { return cairo_image_surface_get_height(surface); }
    // Device pixel (x, y) as 0xRRGGBB.
    uint32_t at(int x, int y) const {
        cairo_surface_flush(surface);
        const unsigned char* d = cairo_image_surface_get_data(surface);
        return *reinterpret_cast<const uint32_t*>(d + y * cairo_image_surface_get_stride(surface) + x * 4) &
               0xFFFFFFu;
    }
    std::vector<uint32_t> pixels() const {
        std::vector<uint32_t> v;
        for (int y = 0; y < height(); ++y)
            for (int x = 0; x < width(); ++x) v.push_back(at(x, y));
        return v;
    }

private:
    cairo_surface_t* surface;
    CDrawContext* context = nullptr;
};

uint32_t green(uint32_t c) { return (c >> 8) & 0xFF; }

// --- The scale's rules -------------------------------------------------------------------

TEST(KitScaleRules, DeviceLengthsAndLogicalCoordinates) {
    const struct {
        long logical;
        double scale;
        long device;
    } lengths[] = {{288, 1.0, 288}, {288, 2.0, 576}, {307, 1.5, 461}, {333, 1.5, 500},
                   {568, 1.25, 710}, {171, 1.25, 214}, {290, 1.75, 508}, {500, 4.0, 2000}};
    for (const auto& c : lengths) EXPECT_EQ(c.device, kit::deviceLength(c.logical, c.scale)) << c.logical << " at " << c.scale;
    const struct {
        long device;
        double scale;
        long logical;
    } points[] = {{0, 2.0, 0}, {1, 2.0, 0}, {2, 2.0, 1}, {-1, 2.0, -1}, {-2, 2.0, -1}, {3, 1.5, 2},
                  {4, 1.5, 2}, {5, 1.5, 3}, {2, 1.25, 1}, {7, 1.0, 7}, {11, 3.0, 3}};
    for (const auto& c : points)
        EXPECT_EQ(c.logical, kit::logicalCoordinate(c.device, c.scale)) << c.device << " at " << c.scale;
}

TEST(KitScaleRules, HostScalesAreClampedAndOnlyFiniteOnesTaken) {
    const double inf = std::numeric_limits<double>::infinity();
    const struct {
        double given, taken;
    } cases[] = {{std::nan(""), 0.0}, {inf, 0.0}, {-inf, 0.0}, {0.5, 1.0}, {1.0, 1.0},
                 {1.5, 1.5},          {4.0, 4.0}, {9.0, 4.0},  {-3.0, 1.0}};
    for (const auto& c : cases) EXPECT_EQ(c.taken, kit::acceptedScale(c.given)) << c.given;
}

// Which set is drawn and how: the 1x set pixel for pixel at whole scales,
// the 2x set pixel for pixel at 2 only, filtered everywhere else.
TEST(KitScaleRules, PictureSetAndFilter) {
    const struct {
        double scale;
        bool hasDouble;
        int set;
        bool nearest;
    } cases[] = {
        {1.0, true, 1, true},    {1.0, false, 1, true},  {1.25, true, 2, false}, {1.5, true, 2, false},
        {1.75, true, 2, false},  {2.0, true, 2, true},   {2.5, true, 2, false},  {3.0, true, 2, false},
        {4.0, true, 2, false},   {1.25, false, 1, false}, {1.5, false, 1, false}, {2.0, false, 1, true},
        {3.0, false, 1, true},   {4.0, false, 1, true},  {2.5, false, 1, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.scale) + (c.hasDouble ? " with a 2x picture" : " without"));
        const int set = kit::pictureScaleFor(c.scale, c.hasDouble);
        EXPECT_EQ(c.set, set);
        EXPECT_EQ(c.nearest, kit::drawsNearest(c.scale, set));
    }
}

TEST(KitScaleRules, DesktopScaleFromTheXResources) {
    const struct {
        const char* resources;
        double scale;  // 0: none
    } cases[] = {
        {"Xft.dpi:\t192\n", 2.0},
        {"Xft.dpi: 144", 1.5},
        {"Xft.dpi: 120", 1.25},
        {"Xft.dpi: 168", 1.75},
        {"Xft.dpi: 96", 1.0},
        {"Xft.dpi: 72", 1.0},     // below 1: clamped
        {"Xft.dpi: 110", 1.25},   // 1.146: the nearest quarter
        {"Xft.dpi: 100", 1.0},    // 1.042
        {"Xft.dpi: 400", 4.0},    // above 4: clamped
        {"Xft.antialias:\t1\nXft.dpi:\t192\nXft.hinting:\t1\n", 2.0},
        {"Xft.dpi: 0", 0.0},
        {"Xft.dpi: -96", 0.0},
        {"Xft.dpi: abc", 0.0},
        {"Xft.dpi: 192dpi", 0.0},
        {"Xcursor.size: 24\nXft.antialias: 1\n", 0.0},
        {"", 0.0},
        {nullptr, 0.0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.scale, kit::scaleFromXResources(c.resources)) << (c.resources ? c.resources : "(null)");
}

// Sets an environment variable (null: unsets it) for the guard's life.
class Variable {
public:
    Variable(const char* name, const char* value) : name(name) {
        const char* old = std::getenv(name);
        had = old != nullptr;
        if (old) saved = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~Variable() {
        if (had)
            setenv(name, saved.c_str(), 1);
        else
            unsetenv(name);
    }
    Variable(const Variable&) = delete;
    Variable& operator=(const Variable&) = delete;

private:
    const char* name;
    bool had = false;
    std::string saved;
};

TEST(KitScaleRules, EnvironmentScale) {
    const struct {
        const char* value;
        double scale;  // 0: ignored
    } cases[] = {
        {"2", 2.0},   {"1.5", 1.5},  {"1", 1.0},     {"4", 4.0},    {" 1.25 ", 1.25}, {"4.01", 0.0},
        {"0.99", 0.0}, {"0", 0.0},   {"-2", 0.0},    {"abc", 0.0},  {"2x", 0.0},      {"", 0.0},
        {"inf", 0.0}, {"nan", 0.0},  {nullptr, 0.0},
    };
    for (const auto& c : cases) {
        const Variable v("SUITE_UI_SCALE", c.value);
        EXPECT_EQ(c.scale, kit::environmentScale()) << (c.value ? c.value : "(unset)");
    }
}

TEST(KitScaleRules, NoDisplayNoDesktopScale) {
    const Variable v("DISPLAY", nullptr);
    EXPECT_EQ(0.0, kit::desktopScale());
}

// --- Pictures at each scale ---------------------------------------------------------------

// The picture drawn whole at (0, 0) into a target of its size at `scale`.
std::unique_ptr<Target> drawn(long id, double scale, bool transparent = false, uint32_t fill = 0x000000) {
    CBitmap* b = new CBitmap(id);
    auto t = std::make_unique<Target>(b->getWidth(), b->getHeight(), scale, fill);
    if (transparent)
        b->drawTransparent(t->get(), CRect(0, 0, b->getWidth(), b->getHeight()));
    else
        b->draw(t->get(), CRect(0, 0, b->getWidth(), b->getHeight()));
    b->forget();
    return t;
}

TEST(KitScalePictures, AtScaleOneThe1xPicturePixelForPixel) {
    const auto t = drawn(kProbe, 1.0);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(checker(x, y), t->at(x, y)) << x << "," << y;
}

TEST(KitScalePictures, AtScaleTwoThe2xPicturePixelForPixel) {
    const auto t = drawn(kProbe, 2.0);
    ASSERT_EQ(8, t->width());
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) EXPECT_EQ(checker2(x, y), t->at(x, y)) << x << "," << y;
}

// Without a 2x picture (or with one of the wrong size) the 1x picture is
// blown up pixel for pixel at whole scales.
TEST(KitScalePictures, WithoutA2xPictureThe1xOneBlownUpAtWholeScales) {
    for (long id : {kNoDouble, kWrongDouble}) {
        for (int scale : {2, 3, 4}) {
            SCOPED_TRACE(std::to_string(id) + " at " + std::to_string(scale));
            testing::internal::CaptureStderr();
            const auto t = drawn(id, scale);
            const std::string said = testing::internal::GetCapturedStderr();
            if (id == kWrongDouble)
                EXPECT_EQ("Resource 3: the twice-resolution picture is 6 x 6, not 8 x 8; the 1x picture is used\n", said);
            else
                EXPECT_EQ("", said);
            for (int y = 0; y < t->height(); ++y)
                for (int x = 0; x < t->width(); ++x) ASSERT_EQ(checker(x / scale, y / scale), t->at(x, y)) << x << "," << y;
        }
    }
    CBitmap* none = new CBitmap(kNoDouble);
    EXPECT_EQ(nullptr, none->getDoubleSurface());
    none->forget();
    CBitmap* blank = new CBitmap(4, 4, kRedCColor);
    EXPECT_EQ(nullptr, blank->getDoubleSurface());
    blank->forget();
    CBitmap* probe = new CBitmap(kProbe);
    ASSERT_NE(nullptr, probe->getDoubleSurface());
    EXPECT_EQ(8, cairo_image_surface_get_width(probe->getDoubleSurface()));
    EXPECT_EQ(4, probe->getWidth()) << "the size stays the 1x picture's";
    probe->forget();
}

// Between and above: filtered, so colours between the checker's appear; the
// 2x picture (when there is one) is the one filtered, its green marks show.
TEST(KitScalePictures, OtherScalesFilterTheirSet) {
    const struct {
        long id;
        double scale;
        bool fromDouble;
    } cases[] = {{kProbe, 1.25, true}, {kProbe, 1.5, true},     {kProbe, 1.75, true},    {kProbe, 3.0, true},
                 {kProbe, 2.5, true},  {kNoDouble, 1.5, false}, {kNoDouble, 1.25, false}, {kNoDouble, 2.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " at " + std::to_string(c.scale));
        const auto t = drawn(c.id, c.scale);
        bool between = false, marked = false;
        for (uint32_t p : t->pixels()) {
            const uint32_t plain = p & 0xFF00FFu;
            if (plain != kA && plain != kB) between = true;
            if (green(p) > 0) marked = true;
        }
        EXPECT_TRUE(between) << "not filtered";
        EXPECT_EQ(c.fromDouble, marked) << "not the expected set";
    }
}

// A film strip frame drawn filtered shows only its own frame: no colour of
// the frame next to it bleeds in at the edges.
TEST(KitScalePictures, FilteredFilmStripFramesKeepApart) {
    for (double scale : {1.25, 1.5, 1.75, 2.5, 3.0}) {
        for (int frame = 0; frame < 2; ++frame) {
            SCOPED_TRACE(std::to_string(scale) + ", frame " + std::to_string(frame));
            CBitmap* strip = new CBitmap(kStrip);
            Target t(6, 6, scale, 0x000000);
            strip->draw(t.get(), CRect(1, 1, 5, 5), CPoint(0, 4 * frame));
            strip->forget();
            const uint32_t want = frame == 0 ? kRed : kBlue;
            for (int y = 0; y < t.height(); ++y)
                for (int x = 0; x < t.width(); ++x) {
                    // Device pixels whose centres lie in the logical 1 .. 5.
                    const double cx = (x + 0.5) / scale, cy = (y + 0.5) / scale;
                    const bool inside = cx >= 1 && cx < 5 && cy >= 1 && cy < 5;
                    ASSERT_EQ(inside ? want : 0u, t.at(x, y)) << x << "," << y;
                }
        }
    }
}

// A part of a background drawn again (drawRegion) is exactly what the whole
// picture showed there, at every scale, wherever the picture lies.
TEST(KitScalePictures, APartOfAPictureDrawnAgainMatchesTheWhole) {
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0, 2.5, 3.0}) {
        for (long origin : {0L, 1L}) {  // at 1.5 the picture at 1 starts half way into a device pixel
            SCOPED_TRACE(std::to_string(scale) + ", picture at " + std::to_string(origin));
            CBitmap* b = new CBitmap(kProbe);
            const CRect whole(origin, origin, origin + 4, origin + 4);
            Target once(6, 6, scale), again(6, 6, scale);
            b->drawRegion(once.get(), whole);
            b->drawRegion(again.get(), whole);
            // Each part drawn over the picture again.
            for (const CRect part : {CRect(1, 1, 3, 3), CRect(0, 2, 4, 3), CRect(2, 0, 3, 4)}) {
                const CRect at(part.left + origin, part.top + origin, part.right + origin, part.bottom + origin);
                b->drawRegion(again.get(), at, CPoint(part.left, part.top));
            }
            EXPECT_EQ(once.pixels(), again.pixels());
            b->forget();
        }
    }
}

TEST(KitScalePictures, SeeThroughPicturesAtEachSet) {
    // 1x: the green middle, white left out.
    const auto one = drawn(kKeyed, 1.0, true, kBlue);
    EXPECT_EQ(kBlue, one->at(0, 0));
    EXPECT_EQ(kGreen, one->at(1, 1));
    // 2x: the 2x picture's own white corners of the middle are left out too.
    const auto two = drawn(kKeyed, 2.0, true, kBlue);
    EXPECT_EQ(kBlue, two->at(0, 0));
    EXPECT_EQ(kBlue, two->at(2, 2));
    EXPECT_EQ(kGreen, two->at(3, 3));
    EXPECT_EQ(kGreen, two->at(3, 2));
    EXPECT_EQ(kBlue, two->at(5, 5));
    // Drawn opaque, white stays.
    const auto opaque = drawn(kKeyed, 2.0, false, kBlue);
    EXPECT_EQ(kWhite, opaque->at(2, 2));
}

// --- Contexts in logical pixels ----------------------------------------------------------

TEST(KitScaleContexts, SizesAndPointsAreLogical) {
    const struct {
        long w, h;
        double scale;
    } cases[] = {{307, 171, 1.5}, {333, 333, 1.5}, {568, 290, 1.25}, {288, 168, 2.0}, {21, 17, 1.75}, {5, 3, 4.0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h) + " at " + std::to_string(c.scale));
        Target t(c.w, c.h, c.scale);
        EXPECT_EQ(c.w, t->getWidth());
        EXPECT_EQ(c.h, t->getHeight());
        EXPECT_EQ(c.scale, t->getScale());
        // A logical pixel filled reads back at its logical place.
        t->setFillColor(kGreenCColor);
        t->fillRect(CRect(c.w - 1, c.h - 1, c.w, c.h));
        EXPECT_TRUE(t->getPoint(CPoint(c.w - 1, c.h - 1)) == kGreenCColor);
        EXPECT_TRUE(t->getPoint(CPoint(c.w - 2, c.h - 1)) == kBlackCColor);
    }
}

// --- The polyline -----------------------------------------------------------------------

using Points = std::vector<CPointF>;

const std::vector<Points>& polylines() {
    static const std::vector<Points> all = {
        {{2.3, 3.9}, {17.8, 3.2}},
        {{1.5, 1.5}, {9.99, 18.01}, {18.2, 2.7}, {3.1, 12.6}},
        {{-4.7, 6.2}, {25.5, 8.8}},  // beyond both edges
        {{10.0, 0.4}, {10.9, 19.6}},
        {{0.0, 0.0}, {19.999, 19.999}},
        {{5.5, 5.5}, {5.9, 5.1}},  // within one pixel
    };
    return all;
}

// At scale 1 the polyline is moveTo / lineTo between the truncated points,
// pixel for pixel.
TEST(KitPolyline, AtScaleOneItIsTheLineBetweenTheTruncatedPoints) {
    for (const Points& pts : polylines()) {
        Target poly(20, 20, 1.0), lines(20, 20, 1.0);
        poly->setFrameColor(kWhiteCColor);
        poly->polyline(pts.data(), static_cast<long>(pts.size()));
        lines->setFrameColor(kWhiteCColor);
        for (size_t i = 1; i < pts.size(); ++i) {
            lines->moveTo(CPoint(static_cast<long>(pts[i - 1].h), static_cast<long>(pts[i - 1].v)));
            lines->lineTo(CPoint(static_cast<long>(pts[i].h), static_cast<long>(pts[i].v)));
        }
        EXPECT_EQ(lines.pixels(), poly.pixels()) << "from " << pts[0].h << "," << pts[0].v;
    }
}

// Above 1 it is drawn at device resolution: not the 1x line blown up, lying
// along it (within a logical pixel of the 1x pixels), and one logical pixel
// wide.
TEST(KitPolyline, AboveOneItIsDrawnAtDeviceResolution) {
    for (double scale : {2.0, 1.5, 3.0}) {
        for (const Points& pts : polylines()) {
            SCOPED_TRACE(std::to_string(scale) + ", from " + std::to_string(pts[0].h) + "," + std::to_string(pts[0].v));
            Target one(20, 20, 1.0), fine(20, 20, scale);
            one->setFrameColor(kWhiteCColor);
            one->polyline(pts.data(), static_cast<long>(pts.size()));
            fine->setFrameColor(kWhiteCColor);
            fine->polyline(pts.data(), static_cast<long>(pts.size()));
            long drawnPixels = 0;
            bool blownUp = true;
            for (int y = 0; y < fine.height(); ++y)
                for (int x = 0; x < fine.width(); ++x) {
                    const uint32_t p = fine.at(x, y);
                    const int lx = static_cast<int>(x / scale), ly = static_cast<int>(y / scale);
                    const bool lit1x = one.at(std::min(lx, 19), std::min(ly, 19)) != 0;
                    if (p != 0) {
                        ++drawnPixels;
                        // Near a pixel the 1x line lights (its own pixel path
                        // and the truncation put that up to two away).
                        bool near = false;
                        for (int dy = -2; dy <= 2; ++dy)
                            for (int dx = -2; dx <= 2; ++dx) {
                                const int nx = lx + dx, ny = ly + dy;
                                if (nx >= 0 && ny >= 0 && nx < 20 && ny < 20 && one.at(nx, ny) != 0) near = true;
                            }
                        EXPECT_TRUE(near) << "device " << x << "," << y << " away from the line";
                    }
                    if ((p == kWhite) != lit1x) blownUp = false;
                }
            EXPECT_GT(drawnPixels, 0);
            EXPECT_FALSE(blownUp) << "the 1x line blown up";
        }
    }
    // One logical pixel wide: a level line at y = 5 covers device rows 10 and
    // 11 at scale 2 fully, and no other row; a vertical one likewise.
    Target level(20, 20, 2.0), upright(20, 20, 2.0);
    level->setFrameColor(kWhiteCColor);
    upright->setFrameColor(kWhiteCColor);
    const CPointF l[] = {{2.0, 5.0}, {17.0, 5.0}}, u[] = {{7.0, 3.0}, {7.0, 16.0}};
    level->polyline(l, 2);
    upright->polyline(u, 2);
    for (int i = 0; i < 40; ++i) {
        const bool along = i >= 6 && i < 34;  // away from the ends
        if (!along) continue;
        for (int across = 0; across < 40; ++across) {
            const uint32_t want = across == 10 || across == 11 ? 0xFFFFFFu : 0u;
            EXPECT_EQ(want, level.at(i, across)) << "level line, device " << i << "," << across;
            const uint32_t wantU = across == 14 || across == 15 ? 0xFFFFFFu : 0u;
            EXPECT_EQ(wantU, upright.at(across, i)) << "upright line, device " << across << "," << i;
        }
    }
}

TEST(KitPolyline, SegmentsWithPointsThatAreNotFiniteAreLeftOut) {
    const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
    for (double scale : {1.0, 2.0}) {
        SCOPED_TRACE(scale);
        Target with(20, 20, scale), without(20, 20, scale);
        with->setFrameColor(kWhiteCColor);
        without->setFrameColor(kWhiteCColor);
        const CPointF pts[] = {{1, 1}, {10, 1}, {nan, 5}, {10, 10}, {inf, 3}, {2, 18}, {18, 18}};
        with->polyline(pts, 7);
        const CPointF first[] = {{1, 1}, {10, 1}}, last[] = {{2, 18}, {18, 18}};
        without->polyline(first, 2);
        without->polyline(last, 2);
        EXPECT_EQ(without.pixels(), with.pixels());
    }
}

// --- The frame at another scale -----------------------------------------------------------

class GestureEditor : public AEffGUIEditor {
public:
    explicit GestureEditor(vst2::AudioEffect* e) : AEffGUIEditor(e) { rect = {0, 0, 50, 80}; }
    bool open(void* window) override {
        AEffGUIEditor::open(window);
        CFrame* f = new CFrame(CRect(0, 0, 80, 50), window, this);
        view = new ScaleInGesture(this);
        f->addView(view);
        frame = f;
        return true;
    }
    // While its button is held it asks for scale 2 (as a host answering the
    // idle call of a drag loop might) and notes the frame's scale at each
    // pass.
    class ScaleInGesture : public CView {
    public:
        explicit ScaleInGesture(GestureEditor* e) : CView(CRect(10, 10, 40, 40)), editor(e) {}
        void mouse(CDrawContext* context, CPoint&) override {
            answer = editor->setHostScale(2.0);
            while (context->getMouseButtons() & kLButton) {
                seen.push_back(getParent()->getScale());
                doIdle();
            }
            seen.push_back(getParent()->getScale());
        }
        void doIdle() { editor->doIdleStuff(); }
        GestureEditor* editor;
        std::vector<double> seen;
        bool answer = false;
    };
    ScaleInGesture* view = nullptr;
};

std::vector<std::pair<int32_t, intptr_t>> sizeRequests;
intptr_t recordSizes(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t value, void*, float) {
    if (opcode == vst2::audioMasterSizeWindow) sizeRequests.push_back({index, value});
    return opcode == vst2::audioMasterVersion ? 2400 : 0;
}

// A scale asked for inside a gesture is made when the gesture has ended, at
// the next idle: the view keeps its frame, context and rectangle meanwhile.
TEST(KitScaleFrame, AScaleChangeInsideAGestureWaitsForItsEnd) {
    const Variable v("SUITE_UI_SCALE", nullptr);
    sizeRequests.clear();
    vst2::AudioEffectX effect(&recordSizes, 1, 1);
    auto* editor = new GestureEditor(&effect);  // owned by the effect
    ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0));
    CFrame* frame = editor->getFrame();
    EXPECT_EQ(1.0, frame->getScale());
    const KitPointerSample samples[] = {{20, 20, kKitLeftButton}, {21, 20, kKitLeftButton}, {21, 20, 0}};
    KitPointerScript script = {3, samples};
    ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &script, 0));
    EXPECT_TRUE(editor->view->answer);
    for (double s : editor->view->seen) EXPECT_EQ(1.0, s);
    EXPECT_TRUE(sizeRequests.empty());
    editor->idle();
    EXPECT_EQ(frame, editor->getFrame()) << "made anew in place";
    EXPECT_EQ(2.0, frame->getScale());
    EXPECT_EQ(160, frame->getDeviceWidth());
    EXPECT_EQ(100, frame->getDeviceHeight());
    EXPECT_EQ(CRect(10, 10, 40, 40), editor->view->getSize());
    EXPECT_EQ(1, frame->getNbViews());
    ASSERT_EQ(1u, sizeRequests.size());
    EXPECT_EQ(160, sizeRequests[0].first);
    EXPECT_EQ(100, sizeRequests[0].second);
    // Presses go to the view at twice the place.
    const KitPointerSample press[] = {{79, 79, kKitLeftButton}, {79, 79, 0}};
    script = {2, press};
    editor->view->seen.clear();
    ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &script, 0));
    EXPECT_FALSE(editor->view->seen.empty()) << "device 79,79 is logical 39,39, inside the view";
    const KitPointerSample outside[] = {{80, 80, kKitLeftButton}, {80, 80, 0}};
    script = {2, outside};
    editor->view->seen.clear();
    ASSERT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &script, 0));
    EXPECT_TRUE(editor->view->seen.empty()) << "device 80,80 is logical 40,40, outside";
    EXPECT_EQ(1, editor->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0));
}

}  // namespace
