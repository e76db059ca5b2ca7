/*
 * Keeps the picture of one editor window, together with the views on it, and turns changes in
 * those views into pixels on the screen. One call of idle() runs the whole path: the backend pumps
 * its events, update() paints into the image through the context, and present() hands the painted
 * part to the backend. Two rectangles in logical pixels link these steps: invalid gathers what
 * must be repainted, damage what has been painted but not yet shown. The frame owns its views,
 * image, context and backend, and holds a reference to its background bitmap.
 */
#include <cairo.h>

#include <algorithm>
#include <cmath>

#include "backend.h"
#include "kit.h"

CFrame::CFrame(const CRect& r, void* w, AEffGUIEditor* e)
    : size(r), scale(e ? e->getScale() : 1.0), window(w), editor(e) {
    // The image comes first because the context opens its Cairo context on it. The backend comes
    // last, when the frame it receives has both.
    makeImage();
    context = new CDrawContext(this, image);
    if (window && !(editor && editor->isHeadless()))
        backend = createX11Backend(this, static_cast<unsigned long>(reinterpret_cast<uintptr_t>(window)));
    // Without a usable window the editor still works, offscreen.
    if (!backend) backend = createHeadlessBackend(this);
}

CFrame::~CFrame() {
    // Views go while the frame can still answer them: the CSplashScreen destructor calls
    // getModalView() on its parent.
    modalView = nullptr;
    for (CView* v : views) delete v;
    views.clear();
    if (background) background->forget();
    delete backend;
    delete context;
    cairo_surface_destroy(image);
}

bool CFrame::isHeadless() const { return backend->isHeadless(); }

// An empty frame counts as one logical pixel, so Cairo is not asked for an image of zero or
// negative size.
long CFrame::getDeviceWidth() const { return kit::deviceLength(std::max(1L, size.width()), scale); }
long CFrame::getDeviceHeight() const { return kit::deviceLength(std::max(1L, size.height()), scale); }

// The image is the device size; Cairo's device scale lets everything draw in
// logical pixels.
void CFrame::makeImage() {
    image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, static_cast<int>(getDeviceWidth()),
                                       static_cast<int>(getDeviceHeight()));
    cairo_surface_set_device_scale(image, scale, scale);
}

void CFrame::setScale(double s) {
    if (s == scale) return;
    scale = s;
    // The old image must outlive retarget(), since the context still draws on it until then.
    cairo_surface_t* old = image;
    makeImage();
    context->retarget(image);
    cairo_surface_destroy(old);
    backend->resize();
    // The new image is blank. The full redraw covers whatever invalid held, and draw() reports the
    // whole frame as damage again.
    fullRedraw = true;
    invalid = CRect();
    damage = CRect();
}

void CFrame::setBackground(CBitmap* bitmap) {
    // Remembering before forgetting keeps the bitmap alive when the same one is set again.
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    fullRedraw = true;
}

// The frame takes ownership. A view may be in the list only once, because the destructor deletes
// each entry.
bool CFrame::addView(CView* view) {
    if (!view) return false;
    views.push_back(view);
    view->setParent(this);
    view->setDirty(true);
    return true;
}

bool CFrame::removeView(CView* view) {
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end()) return false;
    views.erase(it);
    if (modalView == view) modalView = nullptr;
    // The area must be read before the delete. The caller's pointer is dead once this method
    // returns true.
    invalidRect(view->drawRect());
    delete view;
    return true;
}

CView* CFrame::getView(long index) const {
    return index >= 0 && index < getNbViews() ? views[static_cast<size_t>(index)] : nullptr;
}

// When several controls share a tag, the one added first is found.
CControl* CFrame::findControl(long tag) const {
    for (CView* v : views) {
        CControl* c = dynamic_cast<CControl*>(v);
        if (c && c->getTag() == tag) return c;
    }
    return nullptr;
}

CView* CFrame::viewAt(const CPoint& where) const {
    // A modal view takes the mouse for itself: a point outside it hits nothing, even if another
    // view lies there.
    if (modalView) return modalView->hitRect().pointInside(where) ? modalView : nullptr;
    // Searching from the last added view backwards finds the one painted on top.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->getMouseEnabled() && (*it)->hitRect().pointInside(where)) return *it;
    return nullptr;
}

void CFrame::setModalView(CView* view) { modalView = view; }

// A single rectangle is kept, so (0,0,10,10) and (90,90,100,100) become (0,0,100,100) and the
// space between is repainted too.
void CFrame::invalidRect(const CRect& r) { invalid = invalid.unite(r); }

void CFrame::touched(const CRect& r) {
    CRect c(std::max(r.left, 0L), std::max(r.top, 0L), std::min(r.right, size.width()),
            std::min(r.bottom, size.height()));
    if (!c.isEmpty()) damage = damage.unite(c);
}

void CFrame::drawViews(CDrawContext* ctx, const CRect* area) {
    // Paint order is the order of addView, the modal view last. A view is
    // drawn when it is dirty or when something drawn before it in this pass
    // overlaps it, so that views on top stay on top.
    std::vector<CRect> drawn;
    // With a null area each view is drawn. Otherwise redraws spread upwards: if A is dirty, B
    // overlaps A and C overlaps only B, all three are drawn when added in that order.
    if (area) drawn.push_back(*area);
    auto pass = [&](CView* v) {
        bool need = area == nullptr || v->isDirty();
        if (!need) {
            const CRect r = v->drawRect();
            for (const CRect& d : drawn)
                if (r.rectOverlap(d)) {
                    need = true;
                    break;
                }
        }
        if (!need) return;
        v->setDirty(false);
        v->draw(ctx);
        if (area) drawn.push_back(v->drawRect());
    };
    for (CView* v : views)
        if (v != modalView) pass(v);
    if (modalView) pass(modalView);
}

void CFrame::draw(CDrawContext* ctx) {
    if (!ctx) ctx = context;
    for (CView* v : views) v->syncState();
    const CRect all(0, 0, size.width(), size.height());
    if (background)
        background->draw(ctx, all);
    else {
        ctx->setFillColor(kBlackCColor);
        ctx->fillRect(all);
    }
    ctx->touched(all);
    drawViews(ctx, nullptr);
    fullRedraw = false;
    invalid = CRect();
}

void CFrame::update(CDrawContext* ctx) {
    if (!ctx) ctx = context;
    // This must come before invalid is read and the views are drawn, since a splash screen may
    // change the modal view or call invalidRect() here.
    for (CView* v : views) v->syncState();
    if (fullRedraw) {
        draw(ctx);
        return;
    }
    // Taken and cleared before painting, so an area invalidated while drawing is kept for the next
    // pass.
    const CRect area = invalid;
    invalid = CRect();
    if (!area.isEmpty()) {
        if (background)
            background->draw(ctx, area, CPoint(area.left, area.top));
        else {
            ctx->setFillColor(kBlackCColor);
            ctx->fillRect(area);
        }
    }
    // With nothing invalid, only dirty views are drawn.
    CRect none(0, 0, 0, 0);
    drawViews(ctx, area.isEmpty() ? &none : &area);
}

void CFrame::mouse(CDrawContext* ctx, CPoint& where) {
    if (!ctx) ctx = context;
    CView* v = viewAt(where);
    if (v) v->mouse(ctx, where);
}

void CFrame::idle() {
    // Events go first so that their effects are drawn and shown in the same call.
    backend->pumpEvents();
    update(context);
    present();
}

void CFrame::present() {
    if (damage.isEmpty()) return;
    // Pending Cairo drawing has to reach the image memory before the backend uses it. At scale 1.5
    // a damage span of 1 to 3 becomes device pixels 1 to 5, from 1.5 rounded down and 4.5 rounded
    // up.
    cairo_surface_flush(image);
    // The device pixels the logical area touches, whole.
    const CRect device(static_cast<long>(std::floor(damage.left * scale)),
                       static_cast<long>(std::floor(damage.top * scale)),
                       std::min(getDeviceWidth(), static_cast<long>(std::ceil(damage.right * scale))),
                       std::min(getDeviceHeight(), static_cast<long>(std::ceil(damage.bottom * scale))));
    backend->present(device);
    damage = CRect();
}
