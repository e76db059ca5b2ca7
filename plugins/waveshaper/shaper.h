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
// Nothing here knows of the host or the editor kit. A CShaper is edited and
// sampled on one thread at a time; what other threads need of it goes
// through a SharedCurve (below), which any number of threads use at once.
#pragma once

#include <atomic>
#include <cstdint>

namespace waveshaper {

struct Point {
    float x;
    float y;
};

// One knot of the B-spline's knot vector. Knot values are whole numbers; the
// int is used to test knots for equality, the float in arithmetic.
struct KnoopVector {
    int i;
    float f;
};

constexpr int kMaxPoints = 50;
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

// One whole point set with the order of its B-spline: what the tables are
// built from and what a chunk stores.
struct CurveSnapshot {
    int count = 2;  // points in use, 2 .. kMaxPoints
    int order = kSplineOrder;
    Point points[kMaxPoints] = {{0.0f, 1.0f}, {1.0f, 0.0f}};
};

// The point set the effect's tables and chunk are made of, shared between
// the threads that set it (a chunk load, an edit of the curve) and those that
// read it (a table rebuild, a chunk save). Store replaces the whole set and
// Load copies one whole set; any number of threads may call either at once,
// and neither waits for another call to finish. Each stored set gets a
// version number of its own, which Load returns with it.
//
// The newest set sits in one of a few slots; a store fills a slot that is
// neither the newest nor taken by another store, then makes it the newest.
// A load copies the newest slot and checks the slot's sequence count
// afterwards; should that slot have been taken over by a store meanwhile
// (which takes two stores during one copy), the copy is made again.
class SharedCurve {
public:
    // Holds the default point set, version 1.
    SharedCurve();
    SharedCurve(const SharedCurve&) = delete;
    SharedCurve& operator=(const SharedCurve&) = delete;

    uint64_t Store(const CurveSnapshot& set);
    uint64_t Load(CurveSnapshot& set) const;

private:
    static constexpr int kSlots = 4;
    static constexpr uint32_t kNewest = 3;  // state bits 0-1: the newest slot
    static constexpr uint32_t taken(int slot) { return 4u << slot; }  // a store fills it
    static constexpr int kWords = sizeof(CurveSnapshot) / 4;
    static_assert(sizeof(CurveSnapshot) % 4 == 0, "whole 32-bit words");

    struct Slot {
        std::atomic<uint32_t> sequence{0};  // odd while a store fills the slot
        std::atomic<uint64_t> version{0};
        std::atomic<uint32_t> words[kWords];
    };

    Slot slots_[kSlots];
    std::atomic<uint32_t> state_{0};  // newest slot | taken bits
    std::atomic<uint64_t> nextVersion_{2};
};

// What the curve view offers the curve: a call to recompose its picture.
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
    // redraw. Rebuilds no table.
    void SetData(const Point* points, int count);
    // The point set and order as one value, and the same back (the count as
    // in SetData; the view is not asked to redraw).
    CurveSnapshot Snapshot() const;
    void Restore(const CurveSnapshot& set);

    // Links this curve to the shared set it is the editable copy of, and
    // takes that set over; null unlinks. While linked, every change made
    // here (SetData, SetOrder and the edit rules) is stored into the shared
    // set at once.
    void Share(SharedCurve* shared);
    // Takes over a set another thread stored into the shared one since this
    // curve last stored or took one (a loaded chunk), and then asks a linked
    // view to redraw. Returns whether anything was taken.
    bool Refresh();
    // Copies the N points into `out`, which holds at least GetNPoints().
    void GetData(Point* out) const;
    int GetNPoints() const { return n_; }
    const Point& GetPoint(int index) const { return points_[index]; }
    const Point* Points() const { return points_; }

    // The view that shows this curve, or null to unlink it.
    void SetPointerToView(ShaperViewLink* view) { view_ = view; }
    ShaperViewLink* GetPointerToView() const { return view_; }

    int GetOrder() const { return order_; }
    // The B-spline order; values outside 2 .. kSplineOrder are ignored.
    void SetOrder(int order) {
        if (order >= 2 && order <= kSplineOrder) order_ = order;
        Commit();
    }

    // Output y of the curve at input x, found by bisection on the curve
    // parameter (Bezier curve, N < order). Starts from the previous look-up's
    // parameter when x lies in a small window after it, and leaves the
    // parameter reached for the next look-up.
    float GetSplinePoint(float x);
    // The same for the B-spline (N >= order), over the knot vector `knots`
    // of N + order entries built by compute_intervals(knots, N - 1, order).
    float GetBSplinePoint(float x, const KnoopVector* knots);

    // Samples the curve into values[0 .. count - 1]: values[0] = 0 and
    // values[i] = 1 - y at input x0 + (i - 1)(x1 - x0)/count, with x0, x1 the
    // end points' x. Entry i is one step behind its index.
    void GetFloatList(float* values, int count);

    // The curve parameter the previous look-up ended on, -1 for none.
    float GetSearchHint() const { return hint_; }

    // --- Edit rules, applied by the curve view ---------------------------

    // The lowest index in first .. last whose point lies within the hit
    // radius of (x, y), or -1.
    int HitTest(float x, float y, int first, int last) const;
    // The point a press at (x, y) selects: any index, lowest first; -1 for none.
    int SelectAt(float x, float y) const { return HitTest(x, y, 0, n_ - 1); }
    // Inserts (x, y) before the first point from index 1 on whose x is
    // strictly greater, or after the last point; returns the new index.
    // Refused (-1, nothing changes) at kMaxPoints.
    int InsertPoint(float x, float y);
    // Drags point `index` to (x, y): end points move only vertically,
    // interior points stay kNeighbourGap inside their neighbours' x, and y is
    // clamped to [0, 1]. An index outside the set moves nothing.
    void MovePoint(int index, float x, float y);
    // Deletes the lowest-index interior point hit at (x, y). End points are
    // never deleted. Returns whether a point went.
    bool DeleteAt(float x, float y);

private:
    template <typename Curve>
    float Search(float x, float end, float window, double tolerance, Curve curve);
    // Stores the point set into the linked shared set, if any.
    void Commit();

    Point points_[kMaxPoints];
    int order_ = kSplineOrder;
    int n_ = 2;
    float hint_ = -1.0f;
    ShaperViewLink* view_ = nullptr;
    SharedCurve* shared_ = nullptr;
    uint64_t version_ = 0;  // of the shared set last stored or taken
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
