// The waveshaper's transfer curve: a set of 2 to 50 points drawn by the user,
// the smooth curve through them (a Bezier curve for 2 or 3 points, a clamped
// uniform cubic B-spline for 4 or more), its sampling into the transfer
// table the audio code reads, and the rules by which the curve view selects,
// inserts, moves and deletes points.
//
// Coordinates are unit coordinates: x is the input magnitude (0 silence,
// 1 full scale); y runs downwards as on the screen, so a point's output
// level is 1 - y.
//
// Nothing here knows of the host or the editor kit. The point set may be
// read, replaced and edited on several threads at once: every reader sees a
// whole set and every edit applies to a whole set (point_store.h).
#pragma once

#include <atomic>

#include "point_store.h"

namespace waveshaper {

// One knot of the B-spline's knot vector. Knot values are whole numbers; the
// int is used to test knots for equality, the float in arithmetic.
struct KnoopVector {
    int i;
    float f;
};

constexpr int kSplineOrder = 4;  // cubic
constexpr int kMaxKnots = kMaxPoints + kSplineOrder;

// B-spline basis function B(k, t) at parameter v over the knot vector u
// (Cox-de Boor). A term whose two knots are equal is left out.
float blend(int k, int t, const KnoopVector* u, float v);

// Fills u[0 .. n + t] with the clamped uniform knot vector for control points
// 0 .. n and order t: t zeros, then 1, 2, ..., then t copies of n - t + 2.
void compute_intervals(KnoopVector* u, int n, int t);

// The B-spline point at parameter v: control points 0 .. n, order t, knot
// vector u of n + t + 1 entries. Only the t basis functions that can be
// non-zero at v are summed. Outside [0, last knot) every basis function is
// zero and the result is (0, 0).
void compute_point(const KnoopVector* u, int n, int t, float v, const Point* control,
                   Point* output);

// `count` points sampled along the B-spline over control points 0 .. n with
// order t, evenly spaced in the parameter; the last one is control[n]. The
// curve view draws with these. Does nothing when n + t + 1 > kMaxKnots.
void bspline(int n, int t, const Point* control, Point* output, int count);

// The Bezier point of degree `degree` over p[start .. start + degree] at
// parameter u (de Casteljau). Parameters outside [0, 1] extrapolate.
Point RecursiveSpline(const Point* p, int start, int degree, float u);

// What the curve view offers the curve: a call to recompose its picture
// after the point set was replaced. Called on the view's own thread only
// (SetData there, or Refresh).
class ShaperViewLink {
public:
    virtual ~ShaperViewLink() = default;
    virtual void InternRedraw() = 0;
};

// Hit radius of the edit rules: squared distance in unit coordinates
// (about 0.0447, 11 pixels in the curve view).
constexpr float kHitRadius2 = 0.002f;
// How far a dragged interior point stays from its neighbour's x.
constexpr float kNeighbourGap = 0.00001f;

inline bool inUnitSquare(float x, float y) { return x >= 0 && x <= 1 && y >= 0 && y <= 1; }

// The edit rules on one point set (the CShaper operations of the same names
// apply them to the curve as a whole edit).
//
// The lowest index in first .. last whose point lies within the hit radius
// of (x, y), or -1.
int HitTest(const PointSet& set, float x, float y, int first, int last);
// Inserts (x, y) before the first point from index 1 on whose x is strictly
// greater, or after the last point; returns the new index. Refused (-1,
// nothing changes) at kMaxPoints.
int InsertPoint(PointSet& set, float x, float y);
// Drags point `index` to (x, y): end points move only vertically, interior
// points stay kNeighbourGap inside their neighbours' x, and y is clamped to
// [0, 1]. An index outside the set moves nothing.
void MovePoint(PointSet& set, int index, float x, float y);
// Deletes the lowest-index interior point hit at (x, y). End points are
// never deleted. Returns whether a point went.
bool DeleteAt(PointSet& set, float x, float y);

class CShaper {
public:
    // The default point set: (0, 1) and (1, 0), the identity transfer.
    CShaper();
    virtual ~CShaper() = default;
    // A copy would share the view link; nothing needs one.
    CShaper(const CShaper&) = delete;
    CShaper& operator=(const CShaper&) = delete;

    // Stores the first `count` points as they come (no sorting, clamping or
    // checks); a count of 0 or 1 gives the default point set, and a count
    // above kMaxPoints keeps the first kMaxPoints. Then asks a linked view to
    // redraw, on this thread: call it on the view's thread, or use Replace.
    // Rebuilds no table.
    void SetData(const Point* points, int count);
    // Any thread: SetData without calling the view. The view's thread takes
    // the new set up with Refresh (a chunk restored while the editor is open).
    void Replace(const Point* points, int count);
    // The view's thread: asks the linked view to redraw when Replace stored a
    // set since the last call (or since the view linked); returns whether.
    bool Refresh();
    // Any thread. Copies the N points of one whole set into `out`, which
    // holds kMaxPoints, and returns N.
    int GetData(Point* out) const;
    // Any thread: the whole current set.
    void Snapshot(PointSet& out) const { store_.Load(out); }
    int GetNPoints() const { return store_.Count(); }
    // Point `index` of the current set; (0, 0) outside it.
    Point GetPoint(int index) const;

    // The view's thread: the view that shows this curve, or null to unlink it.
    void SetPointerToView(ShaperViewLink* view) {
        view_ = view;
        refreshed_ = replaced_.load();
    }
    ShaperViewLink* GetPointerToView() const { return view_; }

    int GetOrder() const { return order_.load(std::memory_order_relaxed); }
    // The B-spline order; values outside 2 .. kSplineOrder are ignored.
    void SetOrder(int order) {
        if (order >= 2 && order <= kSplineOrder) order_.store(order, std::memory_order_relaxed);
    }

    // Output y of the curve at input x, found by bisection on the curve
    // parameter (Bezier curve, N < order). Starts from the previous look-up's
    // parameter when x lies in a small window after it, and leaves the
    // parameter reached for the next look-up.
    float GetSplinePoint(float x);
    // The same for the B-spline (N >= order), over the knot vector `knots`
    // of N + order entries built by compute_intervals(knots, N - 1, order).
    float GetBSplinePoint(float x, const KnoopVector* knots);

    // Any thread. Samples one whole set of the curve into
    // values[0 .. count - 1]: values[0] = 0 and values[i] = 1 - y at input
    // x0 + (i - 1)(x1 - x0)/count, with x0, x1 the end points' x. Entry i is
    // one step behind its index.
    void GetFloatList(float* values, int count);

    // The curve parameter the previous look-up ended on, -1 for none.
    float GetSearchHint() const { return hint_.load(std::memory_order_relaxed); }

    // --- Edit rules ---------------------------------------------------------
    //
    // Any thread. Each reads, or changes, one whole set in one step: a set
    // replaced meanwhile by another thread gets the edit applied anew, so
    // readers see the set before or after an edit and nothing in between, and
    // no edit or replacement is lost. The view's own edits do not call it back.

    int HitTest(float x, float y, int first, int last) const;
    // The point a press at (x, y) selects: any index, lowest first; -1 for none.
    int SelectAt(float x, float y) const { return HitTest(x, y, 0, kMaxPoints - 1); }
    int InsertPoint(float x, float y);
    void MovePoint(int index, float x, float y);
    bool DeleteAt(float x, float y);

private:
    template <typename Curve>
    static float Search(float x, float end, float window, double tolerance, float& hint, Curve curve);
    static float SplineAt(const PointSet& set, float x, float& hint);
    static float BSplineAt(const PointSet& set, int order, float x, const KnoopVector* knots, float& hint);

    static PointSet setOf(const Point* points, int count);

    PointStore store_;
    std::atomic<int> order_{kSplineOrder};
    std::atomic<float> hint_{-1.0f};
    ShaperViewLink* view_ = nullptr;
    // Sets stored by Replace, and how many of them Refresh has seen.
    std::atomic<uint32_t> replaced_{0};
    uint32_t refreshed_ = 0;
};

// The shaper look-up of one sample s in [-1, 1]: linear interpolation in the
// transfer table T (1024 entries) with its difference table D, mirrored for
// negative s. The table spans 1024 steps but is read over 1023, so |s| = 1
// gives T[1023].
inline float shape(const float* transfer, const float* diff, float s) {
    const float a = (s < 0 ? -s : s) * 1023.0f;
    const int k = static_cast<int>(a);
    const float f = a - static_cast<float>(k);
    const float v = transfer[k] + f * diff[k];
    return s >= 0 ? v : -v;
}

// D[i] = T[i + 1] - T[i] for i < count - 1, and D[count - 1] = 0.
void differences(const float* transfer, float* diff, int count);

}  // namespace waveshaper
