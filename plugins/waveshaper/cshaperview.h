// The waveshaper's curve view: a square that shows the transfer curve over a
// background picture, marks every point with a handle, and lets the user add
// points (left click), drag them and delete them (right click). It edits the
// effect's curve directly, with the curve's own edit rules and curve code,
// and tells its listener once at the end of every gesture; the listener then
// has the effect rebuild its transfer table.
//
// The picture is composed in an offscreen image and copied to the window.
//
// Threads: everything runs on the window thread, and the curve the view
// edits is the effect's editable copy, which only this thread touches. A
// chunk restored on a host thread goes into the effect's shared point set
// without calling the view; the view takes it up (the curve's Refresh)
// before each redraw and before each step of a gesture.
#pragma once

#include "kit.h"
#include "shaper.h"

class CShaperView : public CControl, public waveshaper::ShaperViewLink {
public:
    // Links itself to `curve` (which must outlive the view) and sets the
    // curve's order to 4. `background` (the size of `size`) and `handle`
    // are remembered for the view's life.
    CShaperView(const CRect& size, CControlListener* listener, long tag, CBitmap* background,
                CBitmap* handle, waveshaper::CShaper* curve);
    ~CShaperView() override;

    // Builds the offscreen picture on the first call (and again when the
    // context's scale is no longer the picture's), then copies it into the
    // view's rectangle.
    void draw(CDrawContext* context) override;
    // A button went down over the view: adds, drags or deletes points, then
    // notifies the listener (see cshaperview.cpp).
    void mouse(CDrawContext* context, CPoint& where) override;
    // The view has no value of its own: it reports 0.
    float getValue() const override { return 0.0f; }
    // Before each redraw (also inside drags): takes up a point set a chunk
    // replaced.
    void syncState() override;

    // The curve's view link: the point set was replaced. Recomposes the
    // picture, and lets go of a point being dragged (it belonged to the old
    // set). Draws nothing before the first draw.
    void InternRedraw() override;

    // Unit coordinates to a pixel of the offscreen picture (truncated; where
    // the handles are drawn), and a window position to unit coordinates (the
    // margin gives values outside 0 .. 1). Logical pixels at every scale.
    CPoint ConvertToScreen(const waveshaper::Point& p) const;
    waveshaper::Point ConvertFromScreen(const CPoint& where) const;

    // The steps of a gesture, each given a position in unit coordinates.
    // onLButtonDown selects the point hit or inserts one (false outside the
    // unit square); onMouseMove drags the selected point (false when none is
    // selected); OnLButtonUp lets go; onRButtonDown deletes the interior
    // point hit (false outside the unit square).
    bool onLButtonDown(const waveshaper::Point& p);
    bool onMouseMove(const waveshaper::Point& p);
    bool OnLButtonUp(const waveshaper::Point& p);
    bool onRButtonDown(const waveshaper::Point& p);
    // Inserts (x, y) and selects it; returns its index, -1 at 50 points.
    int InsertPoint(float x, float y);

    int getSelected() const { return selected; }
    // The composed picture, null before the first draw.
    COffscreenContext* getOffscreen() const { return offscreen; }
    // Recomposes the offscreen picture from the curve now.
    void compose();

    static constexpr int kSampleCount = 200;

private:
    void DrawSpline(const waveshaper::CurveSnapshot& set);
    void DrawBSpline(const waveshaper::CurveSnapshot& set);
    void line(const waveshaper::Point& from, const waveshaper::Point& to);
    // Draws the points collected since the last call as one polyline.
    void flushLine();

    waveshaper::CShaper* curve;
    CBitmap* shaperBackground;
    CBitmap* handle;
    int margin = 4;
    float xmin, ymin, xmax, ymax;  // offscreen pixels of unit coordinates 0 and 1
    waveshaper::Point samples[kSampleCount];
    bool offscreenPending = true;
    int selected = -1;
    COffscreenContext* offscreen = nullptr;
    // The joined segments not drawn yet (see line).
    static constexpr long kRunCapacity = 64;
    CPointF runPoints[kRunCapacity];
    long runCount = 0;
};
