#include "cshaperview.h"

#include <algorithm>
#include <cmath>

using waveshaper::Point;
using waveshaper::CurveSnapshot;

namespace {

// Truncates toward zero, as the drawing rules say, within a range that
// long holds; anything that far out is off the picture anyway.
long toPixel(float v) {
    constexpr float kFar = 1.0e6f;
    if (!(v > -kFar)) v = -kFar;  // NaN too
    if (v > kFar) v = kFar;
    return static_cast<long>(v);
}

// Liang-Barsky: cuts the segment a-b to the box, false when it misses it.
bool clip(float& ax, float& ay, float& bx, float& by, float lo, float hiX, float hiY) {
    float t0 = 0.0f, t1 = 1.0f;
    const float dx = bx - ax, dy = by - ay;
    const float p[4] = {-dx, dx, -dy, dy};
    const float q[4] = {ax - lo, hiX - ax, ay - lo, hiY - ay};
    for (int i = 0; i < 4; ++i) {
        if (p[i] == 0.0f) {
            if (q[i] < 0.0f) return false;
            continue;
        }
        const float t = q[i] / p[i];
        if (p[i] < 0.0f)
            t0 = std::max(t0, t);
        else
            t1 = std::min(t1, t);
        if (t0 > t1) return false;
    }
    const float nbx = ax + t1 * dx, nby = ay + t1 * dy;
    ax += t0 * dx;
    ay += t0 * dy;
    bx = nbx;
    by = nby;
    return true;
}

}  // namespace

CShaperView::CShaperView(const CRect& r, CControlListener* l, long t, CBitmap* background,
                         CBitmap* h, waveshaper::CShaper* c)
    : CControl(r, l, t, nullptr), curve(c), shaperBackground(background), handle(h) {
    if (shaperBackground) shaperBackground->remember();
    if (handle) handle->remember();
    // Unit coordinates 0 and 1 lie half a handle plus one pixel, plus the
    // margin, inside the picture's edges, so every handle stays inside it.
    const long hx = (handle ? handle->getWidth() : 0) / 2 + 1;
    const long hy = (handle ? handle->getHeight() : 0) / 2 + 1;
    const long w = shaperBackground ? shaperBackground->getWidth() : r.width();
    const long hgt = shaperBackground ? shaperBackground->getHeight() : r.height();
    xmin = static_cast<float>(hx + margin);
    ymin = static_cast<float>(hy + margin);
    xmax = static_cast<float>(w - margin - hx - 1);
    ymax = static_cast<float>(hgt - margin - hy - 1);
    for (Point& p : samples) p = {0.0f, 0.0f};
    // Take up a curve a chunk loaded meanwhile first: setting the order
    // stores the curve as it stands here.
    curve->Refresh();
    curve->SetOrder(waveshaper::kSplineOrder);
    curve->SetPointerToView(this);
}

CShaperView::~CShaperView() {
    curve->SetPointerToView(nullptr);
    delete offscreen;
    if (handle) handle->forget();
    if (shaperBackground) shaperBackground->forget();
}

// --- Coordinates ------------------------------------------------------------------

CPoint CShaperView::ConvertToScreen(const Point& p) const {
    return CPoint(toPixel(xmin + (xmax - xmin) * p.x), toPixel(ymin + (ymax - ymin) * p.y));
}

Point CShaperView::ConvertFromScreen(const CPoint& where) const {
    return {(static_cast<float>(where.h) - xmin - static_cast<float>(size.left)) / (xmax - xmin),
            (static_cast<float>(where.v) - ymin - static_cast<float>(size.top)) / (ymax - ymin)};
}

// --- Picture ------------------------------------------------------------------------

void CShaperView::draw(CDrawContext* context) {
    // The picture is made at the scale of the context it is copied to: made
    // anew when that changed (the editor went to another screen scale).
    if (offscreen && offscreen->getScale() != context->getScale()) {
        delete offscreen;
        offscreen = nullptr;
        offscreenPending = true;
    }
    if (offscreenPending) {
        offscreen = new COffscreenContext(context, shaperBackground);
        offscreenPending = false;
        compose();
    }
    offscreen->copyFrom(context, size, CPoint(0, 0));
}

void CShaperView::InternRedraw() {
    // The point being dragged belonged to the set that was replaced.
    selected = -1;
    compose();
}

void CShaperView::syncState() { curve->Refresh(); }

void CShaperView::compose() {
    if (!offscreen) return;  // the first draw composes from the current points
    if (shaperBackground)
        shaperBackground->draw(offscreen,
                               CRect(0, 0, shaperBackground->getWidth(), shaperBackground->getHeight()));
    const CurveSnapshot set = curve->Snapshot();
    if (set.count >= set.order)
        DrawBSpline(set);
    else
        DrawSpline(set);
    if (handle) {
        const long hw = handle->getWidth(), hh = handle->getHeight();
        for (int i = 0; i < set.count; ++i) {
            const CPoint c = ConvertToScreen(set.points[i]);
            const long left = c.h - hw / 2, top = c.v - hh / 2;
            handle->drawTransparent(offscreen, CRect(left, top, left + hw, top + hh));
        }
    }
    setDirty(true);
}

// The curve is a line in the offscreen context's own colour (white), one
// logical pixel wide, through the curve's samples in the picture's pixels.
// Points of a chunk may lie anywhere; a segment reaching far beyond the
// picture is cut at a border just outside it, so its visible part is the
// same and the drawing stays short. Joined segments go to the context as one
// polyline; a cut segment stands alone.
void CShaperView::line(const Point& from, const Point& to) {
    float ax = xmin + (xmax - xmin) * from.x, ay = ymin + (ymax - ymin) * from.y;
    float bx = xmin + (xmax - xmin) * to.x, by = ymin + (ymax - ymin) * to.y;
    const float border = 16.0f;
    const float w = static_cast<float>(offscreen->getWidth()), h = static_cast<float>(offscreen->getHeight());
    const bool inside = ax >= -border && ax <= w + border && ay >= -border && ay <= h + border &&
                        bx >= -border && bx <= w + border && by >= -border && by <= h + border;
    if (!inside && !clip(ax, ay, bx, by, -border, w + border, h + border)) {
        flushLine();
        return;
    }
    const CPointF a = {ax, ay}, b = {bx, by};
    const bool joins = inside && runCount > 0 && runPoints[runCount - 1].h == a.h && runPoints[runCount - 1].v == a.v;
    if (!joins) {
        flushLine();
        runPoints[runCount++] = a;
    }
    runPoints[runCount++] = b;
    if (!inside || runCount == kRunCapacity) flushLine();
    // A full run goes on from its last point.
    if (inside && runCount == 0) runPoints[runCount++] = b;
}

void CShaperView::flushLine() {
    if (runCount >= 2) offscreen->polyline(runPoints, runCount);
    runCount = 0;
}

void CShaperView::DrawSpline(const CurveSnapshot& set) {
    // The Bezier curve in 200 steps of the parameter, then a last line to
    // its end.
    const int degree = set.count - 1;
    const float step = 1.0f / static_cast<float>(kSampleCount);
    Point from = waveshaper::RecursiveSpline(set.points, 0, degree, 0.0f);
    for (float u = step; u <= 1.0f; u += step) {
        const Point to = waveshaper::RecursiveSpline(set.points, 0, degree, u);
        line(from, to);
        from = to;
    }
    line(from, waveshaper::RecursiveSpline(set.points, 0, degree, 1.0f));
    flushLine();
}

void CShaperView::DrawBSpline(const CurveSnapshot& set) {
    waveshaper::bspline(set.count - 1, set.order, set.points, samples, kSampleCount);
    for (int i = 1; i < kSampleCount; ++i) line(samples[i - 1], samples[i]);
    flushLine();
}

// --- Gestures -----------------------------------------------------------------------

bool CShaperView::onLButtonDown(const Point& p) {
    if (!waveshaper::inUnitSquare(p.x, p.y)) return false;
    curve->Refresh();
    selected = curve->SelectAt(p.x, p.y);
    if (selected < 0 && curve->GetNPoints() < waveshaper::kMaxPoints) InsertPoint(p.x, p.y);
    return true;
}

int CShaperView::InsertPoint(float x, float y) {
    const int at = curve->InsertPoint(x, y);
    if (at >= 0) {
        selected = at;
        compose();
    }
    return at;
}

bool CShaperView::onMouseMove(const Point& p) {
    // A chunk restored since the last step replaced the point held: let go.
    curve->Refresh();
    if (selected < 0 || selected >= curve->GetNPoints()) return false;
    const Point before = curve->GetPoint(selected);
    curve->MovePoint(selected, p.x, p.y);
    const Point after = curve->GetPoint(selected);
    // A pointer held still changes nothing and draws nothing anew.
    if (after.x != before.x || after.y != before.y) compose();
    return true;
}

bool CShaperView::OnLButtonUp(const Point&) {
    selected = -1;
    return true;
}

bool CShaperView::onRButtonDown(const Point& p) {
    if (!waveshaper::inUnitSquare(p.x, p.y)) return false;
    curve->Refresh();
    selected = -1;
    if (curve->DeleteAt(p.x, p.y)) compose();
    return true;
}

// The mouse protocol. The position and buttons are read from the context
// (`where` is not used). A right press inside the unit square deletes the
// interior point under it and notifies. A left press inside selects the
// point hit, or inserts one (below 50 points); the selected point then
// follows the pointer until the left button goes up, the view copying its
// picture to the window after each move and letting the editor and host
// idle. Releasing the left button while the right one is held deletes the
// interior point under the pointer. Every gesture that starts inside the
// unit square ends with exactly one notification; one in the margin does
// nothing.
void CShaperView::mouse(CDrawContext* context, CPoint&) {
    CPoint where;
    context->getMouseLocation(where);
    long buttons = context->getMouseButtons();
    Point p = ConvertFromScreen(where);
    if (buttons & kRButton) {
        if (!onRButtonDown(p)) return;
        draw(context);
        if (listener) listener->valueChanged(context, this);
        return;
    }
    if (!(buttons & kLButton)) return;
    if (!onLButtonDown(p)) return;
    for (;;) {
        context->getMouseLocation(where);
        p = ConvertFromScreen(where);
        if (!onMouseMove(p)) break;
        draw(context);
        doIdleStuff();
        if (!(context->getMouseButtons() & kLButton)) break;
    }
    OnLButtonUp(p);
    buttons = context->getMouseButtons();
    if ((buttons & kRButton) && onRButtonDown(p)) draw(context);
    if (listener) listener->valueChanged(context, this);
}
