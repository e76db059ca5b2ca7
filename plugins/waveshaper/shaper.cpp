#include "shaper.h"

#include <cmath>
#include <cstring>

namespace waveshaper {

// --- Curve mathematics ----------------------------------------------------

float blend(int k, int t, const KnoopVector* u, float v) {
    if (t == 1) return u[k].f <= v && v < u[k + 1].f ? 1.0f : 0.0f;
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
    output[count - 1] = control[n];
}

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
    diff[count - 1] = 0.0f;
}

// --- CShaper --------------------------------------------------------------

namespace {
const Point kDefaultPoints[2] = {{0.0f, 1.0f}, {1.0f, 0.0f}};

PointSet defaultSet() {
    PointSet set;
    std::memset(&set, 0, sizeof set);
    set.n = 2;
    set.points[0] = kDefaultPoints[0];
    set.points[1] = kDefaultPoints[1];
    return set;
}

// Bisection limits: at most this many curve evaluations per look-up.
constexpr int kMaxEvaluations = 301;
}  // namespace

CShaper::CShaper() : store_(defaultSet()) {}

PointSet CShaper::setOf(const Point* points, int count) {
    PointSet set = defaultSet();
    if (count > 1 && points) {
        set.n = count < kMaxPoints ? count : kMaxPoints;
        for (int i = 0; i < set.n; ++i) set.points[i] = points[i];
    }
    return set;
}

void CShaper::SetData(const Point* points, int count) {
    store_.Store(setOf(points, count));
    if (view_) view_->InternRedraw();
}

void CShaper::Replace(const Point* points, int count) {
    store_.Store(setOf(points, count));
    replaced_.fetch_add(1);
}

bool CShaper::Refresh() {
    const uint32_t r = replaced_.load();
    if (r == refreshed_) return false;
    refreshed_ = r;
    if (view_) view_->InternRedraw();
    return true;
}

int CShaper::GetData(Point* out) const {
    PointSet set;
    store_.Load(set);
    for (int i = 0; i < set.n; ++i) out[i] = set.points[i];
    return set.n;
}

Point CShaper::GetPoint(int index) const {
    PointSet set;
    store_.Load(set);
    return index >= 0 && index < set.n ? set.points[index] : Point{0.0f, 0.0f};
}

template <typename Curve>
float CShaper::Search(float x, float end, float window, double tolerance, float& hint, Curve curve) {
    float lo = 0.0f, hi = end, m = end / 2.0f;
    if (hint != -1.0f) {
        const float h = hint;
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
    hint = m;
    return p.y;
}

float CShaper::SplineAt(const PointSet& set, float x, float& hint) {
    const Point* p = set.points;
    const int degree = set.n - 1;
    // The Bezier parameter runs over [0, 1]; the window after the previous
    // parameter is N/10 wide.
    return Search(x, 1.0f, static_cast<float>(set.n) / 10.0f, 0.001, hint,
                  [p, degree](float u) { return RecursiveSpline(p, 0, degree, u); });
}

float CShaper::BSplineAt(const PointSet& set, int order, float x, const KnoopVector* knots,
                         float& hint) {
    const Point* p = set.points;
    const int n = set.n - 1, t = order;
    // The B-spline parameter runs over [0, N - order + 1]; the window is N/100.
    return Search(x, static_cast<float>(set.n - order + 1), static_cast<float>(set.n) / 100.0f,
                  0.0001, hint, [p, n, t, knots](float v) {
                      Point out;
                      compute_point(knots, n, t, v, p, &out);
                      return out;
                  });
}

float CShaper::GetSplinePoint(float x) {
    PointSet set;
    store_.Load(set);
    float hint = hint_.load(std::memory_order_relaxed);
    const float y = SplineAt(set, x, hint);
    hint_.store(hint, std::memory_order_relaxed);
    return y;
}

float CShaper::GetBSplinePoint(float x, const KnoopVector* knots) {
    PointSet set;
    store_.Load(set);
    float hint = hint_.load(std::memory_order_relaxed);
    const float y = BSplineAt(set, GetOrder(), x, knots, hint);
    hint_.store(hint, std::memory_order_relaxed);
    return y;
}

void CShaper::GetFloatList(float* values, int count) {
    if (count < 1) return;
    // One whole set for the whole table, and a search hint of this call's
    // own, so that sampling on two threads at once stays consistent.
    PointSet set;
    store_.Load(set);
    const int order = GetOrder();
    float hint = -1.0f;
    const double x0 = set.points[0].x;
    const double x1 = set.points[set.n - 1].x;
    const double dx = (x1 - x0) / count;
    values[0] = 0.0f;
    const bool useBSpline = set.n >= order;
    KnoopVector knots[kMaxKnots];
    if (useBSpline) compute_intervals(knots, set.n - 1, order);
    double x = x0;
    for (int i = 1; i < count; ++i) {
        const float xf = static_cast<float>(x);
        const float y = useBSpline ? BSplineAt(set, order, xf, knots, hint) : SplineAt(set, xf, hint);
        values[i] = 1.0f - y;
        x += dx;
    }
    hint_.store(hint, std::memory_order_relaxed);
}

// --- Edit rules -----------------------------------------------------------

int HitTest(const PointSet& set, float x, float y, int first, int last) {
    if (first < 0) first = 0;
    if (last > set.n - 1) last = set.n - 1;
    for (int i = first; i <= last; ++i) {
        const float dx = x - set.points[i].x;
        const float dy = y - set.points[i].y;
        if (dx * dx + dy * dy < kHitRadius2) return i;
    }
    return -1;
}

int InsertPoint(PointSet& set, float x, float y) {
    if (set.n >= kMaxPoints) return -1;
    int at = set.n;
    for (int i = 1; i < set.n; ++i) {
        if (set.points[i].x > x) {
            at = i;
            break;
        }
    }
    for (int i = set.n; i > at; --i) set.points[i] = set.points[i - 1];
    set.points[at] = {x, y};
    ++set.n;
    return at;
}

void MovePoint(PointSet& set, int index, float x, float y) {
    if (index < 0 || index >= set.n) return;
    Point& p = set.points[index];
    if (index > 0 && index < set.n - 1) {
        const float left = set.points[index - 1].x;
        const float right = set.points[index + 1].x;
        if (left < x && x < right)
            p.x = x;
        else if (x >= right)
            p.x = right - kNeighbourGap;
        else
            p.x = left + kNeighbourGap;
    }
    p.y = y < 0.0f ? 0.0f : (y > 1.0f ? 1.0f : y);
}

bool DeleteAt(PointSet& set, float x, float y) {
    const int hit = HitTest(set, x, y, 1, set.n - 2);
    if (hit < 0) return false;
    for (int i = hit; i < set.n - 1; ++i) set.points[i] = set.points[i + 1];
    --set.n;
    return true;
}

int CShaper::HitTest(float x, float y, int first, int last) const {
    PointSet set;
    store_.Load(set);
    return waveshaper::HitTest(set, x, y, first, last);
}

int CShaper::InsertPoint(float x, float y) {
    int at = -1;
    store_.Update([&](PointSet& set) {
        at = waveshaper::InsertPoint(set, x, y);
        return at >= 0;
    });
    return at;
}

void CShaper::MovePoint(int index, float x, float y) {
    store_.Update([&](PointSet& set) {
        if (index < 0 || index >= set.n) return false;
        waveshaper::MovePoint(set, index, x, y);
        return true;
    });
}

bool CShaper::DeleteAt(float x, float y) {
    return store_.Update([&](PointSet& set) { return waveshaper::DeleteAt(set, x, y); });
}

}  // namespace waveshaper
