/*
 * Turns the drawn points into the transfer table. An edit changes points_, then Commit stores a
 * snapshot in the linked SharedCurve and keeps the version it gets back; Refresh compares versions
 * to notice a set stored by someone else. GetFloatList steps x from the first point towards the
 * last and has Search bisect for the curve parameter at each x, evaluating the curve through
 * compute_point or RecursiveSpline according to the point count. hint_ carries the parameter from
 * one look-up to the next, which pays off while x rises.
 */
#include "shaper.h"

#include <cmath>
#include <cstring>

namespace waveshaper {

// --- Curve mathematics ----------------------------------------------------

float blend(int k, int t, const KnoopVector* u, float v) {
    // Spans are half-open, so at a knot value just one span gives 1, and the empty span between
    // two equal knots gives 0.
    if (t == 1) return u[k].f <= v && v < u[k + 1].f ? 1.0f : 0.0f;
    // The fractions below divide by these knot differences, so equal knots must be found first;
    // the whole-number copies compare exactly.
    const bool leftEmpty = u[k + t - 1].i == u[k].i;
    const bool rightEmpty = u[k + t].i == u[k + 1].i;
    if (leftEmpty && rightEmpty) return 0.0f;
    float left = 0.0f, right = 0.0f;
    if (!leftEmpty)
        left = blend(k, t - 1, u, v) * (v - u[k].f) / (u[k + t - 1].f - u[k].f);
    if (!rightEmpty)
        right = blend(k + 1, t - 1, u, v) * (u[k + t].f - v) / (u[k + t].f - u[k + 1].f);
    if (leftEmpty) return right;
    if (rightEmpty) return left;
    return left + right;
}

// With n = 4 and t = 4 the nine knots come out as 0 0 0 0 1 2 2 2 2.
void compute_intervals(KnoopVector* u, int n, int t) {
    for (int j = 0; j <= n + t; ++j) {
        int value;
        if (j < t)
            value = 0;
        else if (j <= n)
            value = j - t + 1;
        else
            value = n - t + 2;
        u[j].i = value;
        u[j].f = static_cast<float>(value);
    }
}

void compute_point(const KnoopVector* u, int n, int t, float v, const Point* control,
                   Point* output) {
    output->x = 0.0f;
    output->y = 0.0f;
    // Below the first knot or at and beyond the last one every basis function
    // is zero; stopping here also keeps k inside 0 .. n and the knots read
    // inside the vector.
    if (!(v >= 0.0f) || v >= u[n + t].f) return;
    // Knots rise by 1 between the clamped ends, so the whole part of v is the index of the first
    // basis function that can be non-zero. With n = 4, t = 4 and v = 1.5, k runs from 1 to 4.
    const int m = static_cast<int>(v);
    for (int k = m; k <= m + t - 1; ++k) {
        const float b = blend(k, t, u, v);
        output->x += b * control[k].x;
        output->y += b * control[k].y;
    }
}

void bspline(int n, int t, const Point* control, Point* output, int count) {
    if (n < 0 || t < 1 || n + t + 1 > kMaxKnots || count < 1) return;
    if (count == 1) {
        output[0] = control[n];
        return;
    }
    KnoopVector knots[kMaxKnots];
    compute_intervals(knots, n, t);
    const float step = static_cast<float>(n - t + 2) / static_cast<float>(count - 1);
    float v = 0.0f;
    for (int i = 0; i < count - 1; ++i) {
        compute_point(knots, n, t, v, control, &output[i]);
        v += step;
    }
    // Set directly, because at the last knot compute_point returns (0, 0) and not the end of the
    // curve.
    output[count - 1] = control[n];
}

// Blends two curves of one degree less, one without the last point and one without the first. Each
// added degree doubles the calls; GetFloatList comes here with three points at most.
Point RecursiveSpline(const Point* p, int start, int degree, float u) {
    if (degree <= 1) {
        return {(1.0f - u) * p[start].x + u * p[start + 1].x,
                (1.0f - u) * p[start].y + u * p[start + 1].y};
    }
    const Point a = RecursiveSpline(p, start, degree - 1, u);
    const Point b = RecursiveSpline(p, start + 1, degree - 1, u);
    return {a.x + u * (b.x - a.x), a.y + u * (b.y - a.y)};
}

void differences(const float* transfer, float* diff, int count) {
    if (count < 1) return;
    for (int i = 0; i < count - 1; ++i) diff[i] = transfer[i + 1] - transfer[i];
    // With 1024 entries, shape reads this one at |s| = 1, so it needs a value although no next
    // entry exists.
    diff[count - 1] = 0.0f;
}

// --- SharedCurve ----------------------------------------------------------

SharedCurve::SharedCurve() {
    const CurveSnapshot initial;
    uint32_t words[kWords];
    std::memcpy(words, &initial, sizeof words);
    for (int i = 0; i < kWords; ++i) slots_[0].words[i].store(words[i], std::memory_order_relaxed);
    // Slot 0 is the newest because state_ starts at 0. Versions begin at 1, which leaves 0 free
    // for Share to mean that nothing was taken yet.
    slots_[0].version.store(1, std::memory_order_relaxed);
    for (int s = 1; s < kSlots; ++s)
        for (auto& w : slots_[s].words) w.store(0, std::memory_order_relaxed);
}

uint64_t SharedCurve::Store(const CurveSnapshot& set) {
    uint32_t words[kWords];
    // As separate 32-bit words the set can be held in atomics, so a load overlapping a store is no
    // data race.
    std::memcpy(words, &set, sizeof words);

    // Take a slot that is neither the newest nor being filled. All the others
    // can be taken only while kSlots - 1 stores run at once; then this one
    // tries again until one of them is done.
    uint32_t state = state_.load(std::memory_order_relaxed);
    int slot;
    for (;;) {
        slot = -1;
        for (int s = 0; s < kSlots; ++s) {
            // Example: state 6 is newest slot 2 plus the taken bit of slot 0, so slot 1 is chosen.
            if (static_cast<uint32_t>(s) != (state & kNewest) && !(state & taken(s))) {
                slot = s;
                break;
            }
        }
        if (slot < 0) {
            state = state_.load(std::memory_order_relaxed);
            continue;
        }
        // A failed exchange refreshes state and the search starts again, since the chosen slot may
        // have been taken or become the newest.
        if (state_.compare_exchange_weak(state, state | taken(slot), std::memory_order_acq_rel,
                                         std::memory_order_relaxed))
            break;
    }

    // Fill it, the sequence count odd meanwhile, so that a load still
    // copying this slot from when it was the newest sees the change: a load
    // that reads any word stored here (each a release store after the odd
    // count) reads the count again afterwards and finds it changed.
    Slot& d = slots_[slot];
    // Relaxed is enough, as the taken bit makes this thread the slot's only writer.
    const uint32_t sequence = d.sequence.load(std::memory_order_relaxed);
    d.sequence.store(sequence + 1, std::memory_order_relaxed);
    const uint64_t version = nextVersion_.fetch_add(1, std::memory_order_relaxed);
    d.version.store(version, std::memory_order_release);
    for (int i = 0; i < kWords; ++i) d.words[i].store(words[i], std::memory_order_release);
    d.sequence.store(sequence + 2, std::memory_order_release);

    // Make it the newest and give it back.
    state = state_.load(std::memory_order_relaxed);
    // Only the newest index and this store's own bit change, so the taken bits of other stores
    // survive. The release makes the filled slot visible to a load that acquires state_.
    while (!state_.compare_exchange_weak(state,
                                         (state & ~(kNewest | taken(slot))) |
                                             static_cast<uint32_t>(slot),
                                         std::memory_order_acq_rel, std::memory_order_relaxed)) {
    }
    return version;
}

uint64_t SharedCurve::Load(CurveSnapshot& set) const {
    uint32_t words[kWords];
    for (;;) {
        // Read afresh on each pass, so that a retry goes to whichever slot is the newest by then.
        const Slot& d = slots_[state_.load(std::memory_order_acquire) & kNewest];
        const uint32_t sequence = d.sequence.load(std::memory_order_acquire);
        if (sequence & 1) continue;  // no longer the newest, and being filled again
        const uint64_t version = d.version.load(std::memory_order_acquire);
        for (int i = 0; i < kWords; ++i) words[i] = d.words[i].load(std::memory_order_acquire);
        // An unchanged even count means the copy is of one set. The caller's set is written only
        // after this test, so it never receives a mixture.
        if (d.sequence.load(std::memory_order_relaxed) == sequence) {
            std::memcpy(&set, words, sizeof words);
            return version;
        }
    }
}

// --- CShaper --------------------------------------------------------------

namespace {
const Point kDefaultPoints[2] = {{0.0f, 1.0f}, {1.0f, 0.0f}};

// Bisection limits: at most this many curve evaluations per look-up.
constexpr int kMaxEvaluations = 301;
}  // namespace

CShaper::CShaper() {
    std::memset(points_, 0, sizeof points_);
    points_[0] = kDefaultPoints[0];
    points_[1] = kDefaultPoints[1];
}

void CShaper::SetData(const Point* points, int count) {
    if (count <= 1 || !points) {
        n_ = 2;
        points_[0] = kDefaultPoints[0];
        points_[1] = kDefaultPoints[1];
    } else {
        n_ = count < kMaxPoints ? count : kMaxPoints;
        for (int i = 0; i < n_; ++i) points_[i] = points[i];
    }
    Commit();
    if (view_) view_->InternRedraw();
}

// Entries past count stay zero, so leftovers beyond n_ in points_ do not travel with the set.
CurveSnapshot CShaper::Snapshot() const {
    CurveSnapshot set;
    set.count = n_;
    set.order = order_;
    for (int i = 0; i < n_; ++i) set.points[i] = points_[i];
    return set;
}

// Does not Commit: Refresh calls this with a set just loaded, and storing it back would give it a
// new version.
void CShaper::Restore(const CurveSnapshot& set) {
    if (set.count <= 1) {
        n_ = 2;
        points_[0] = kDefaultPoints[0];
        points_[1] = kDefaultPoints[1];
    } else {
        n_ = set.count < kMaxPoints ? set.count : kMaxPoints;
        for (int i = 0; i < n_; ++i) points_[i] = set.points[i];
    }
    if (set.order >= 2 && set.order <= kSplineOrder) order_ = set.order;
}

void CShaper::Share(SharedCurve* shared) {
    shared_ = shared;
    // No stored set has version 0, so Refresh is sure to take the set over.
    version_ = 0;
    Refresh();
}

bool CShaper::Refresh() {
    if (!shared_) return false;
    CurveSnapshot set;
    const uint64_t version = shared_->Load(set);
    // Tested for equality, not order: two stores at once may become the newest in the other order
    // than their numbers.
    if (version == version_) return false;
    version_ = version;
    Restore(set);
    if (view_) view_->InternRedraw();
    return true;
}

void CShaper::Commit() {
    // Keeping the returned version stops the next Refresh from taking this curve's own edit as a
    // foreign one.
    if (shared_) version_ = shared_->Store(Snapshot());
}

void CShaper::GetData(Point* out) const {
    for (int i = 0; i < n_; ++i) out[i] = points_[i];
}

// Bisection relies on the curve's x rising with the parameter: a point left of x raises lo, any
// other lowers hi.
template <typename Curve>
float CShaper::Search(float x, float end, float window, double tolerance, Curve curve) {
    float lo = 0.0f, hi = end, m = end / 2.0f;
    if (hint_ != -1.0f) {
        const float h = hint_;
        // The window serves only if x lies strictly inside it. A B-spline window reaching past the
        // last knot evaluates to (0, 0), so for x of 0 or more the full range is used.
        if (curve(h).x < x && x < curve(h + window).x) {
            lo = h;
            hi = h + window;
            m = (lo + hi) / 2.0f;
        }
    }
    Point p;
    for (int evaluations = 1;; ++evaluations) {
        p = curve(m);
        if (p.x < x)
            lo = m;
        else
            hi = m;
        m = (lo + hi) / 2.0f;
        if (evaluations >= kMaxEvaluations || std::fabs(p.x - x) <= tolerance) break;
    }
    // m has already moved past the point whose y is returned. On the default line with x = 0.25,
    // the evaluations at 0.5 and 0.25 give y = 0.75 and leave 0.125 as the hint.
    hint_ = m;
    return p.y;
}

float CShaper::GetSplinePoint(float x) {
    const Point* p = points_;
    const int degree = n_ - 1;
    // The Bezier parameter runs over [0, 1]; the window after the previous
    // parameter is N/10 wide.
    return Search(x, 1.0f, static_cast<float>(n_) / 10.0f, 0.001,
                  [p, degree](float u) { return RecursiveSpline(p, 0, degree, u); });
}

float CShaper::GetBSplinePoint(float x, const KnoopVector* knots) {
    const Point* p = points_;
    const int n = n_ - 1, t = order_;
    // The B-spline parameter runs over [0, N - order + 1]; the window is N/100.
    return Search(x, static_cast<float>(n_ - order_ + 1), static_cast<float>(n_) / 100.0f, 0.0001,
                  [p, n, t, knots](float v) {
                      Point out;
                      compute_point(knots, n, t, v, p, &out);
                      return out;
                  });
}

void CShaper::GetFloatList(float* values, int count) {
    if (count < 1) return;
    // An old hint may belong to a different point set, so each table starts with a full-range
    // search.
    hint_ = -1.0f;
    const double x0 = points_[0].x;
    const double x1 = points_[n_ - 1].x;
    const double dx = (x1 - x0) / count;
    values[0] = 0.0f;
    const bool useBSpline = n_ >= order_;
    KnoopVector knots[kMaxKnots];
    if (useBSpline) compute_intervals(knots, n_ - 1, order_);
    // Summed in double and narrowed per look-up, which keeps the rounding error of the repeated
    // additions small.
    double x = x0;
    for (int i = 1; i < count; ++i) {
        const float xf = static_cast<float>(x);
        const float y = useBSpline ? GetBSplinePoint(xf, knots) : GetSplinePoint(xf);
        values[i] = 1.0f - y;
        x += dx;
    }
}

// --- Edit rules -----------------------------------------------------------

int CShaper::HitTest(float x, float y, int first, int last) const {
    if (first < 0) first = 0;
    if (last > n_ - 1) last = n_ - 1;
    for (int i = first; i <= last; ++i) {
        const float dx = x - points_[i].x;
        const float dy = y - points_[i].y;
        if (dx * dx + dy * dy < kHitRadius2) return i;
    }
    return -1;
}

int CShaper::InsertPoint(float x, float y) {
    if (n_ >= kMaxPoints) return -1;
    int at = n_;
    // Starts at 1, so nothing is inserted before the first point. With x values 0, 0.5 and 1, a
    // new point at 0.5 goes to index 2, after its equal.
    for (int i = 1; i < n_; ++i) {
        if (points_[i].x > x) {
            at = i;
            break;
        }
    }
    for (int i = n_; i > at; --i) points_[i] = points_[i - 1];
    points_[at] = {x, y};
    ++n_;
    Commit();
    return at;
}

void CShaper::MovePoint(int index, float x, float y) {
    if (index < 0 || index >= n_) return;
    Point& p = points_[index];
    if (index > 0 && index < n_ - 1) {
        const float left = points_[index - 1].x;
        const float right = points_[index + 1].x;
        // Keeps the points in ascending x. Between neighbours at 0.2 and 0.6, a drag to 0.9 ends
        // at 0.59999.
        if (left < x && x < right)
            p.x = x;
        else if (x >= right)
            p.x = right - kNeighbourGap;
        else
            p.x = left + kNeighbourGap;
    }
    p.y = y < 0.0f ? 0.0f : (y > 1.0f ? 1.0f : y);
    Commit();
}

bool CShaper::DeleteAt(float x, float y) {
    // With two points the range 1 .. 0 is empty, so n_ never falls below 2.
    const int hit = HitTest(x, y, 1, n_ - 2);
    if (hit < 0) return false;
    for (int i = hit; i < n_ - 1; ++i) points_[i] = points_[i + 1];
    --n_;
    Commit();
    return true;
}

}  // namespace waveshaper
