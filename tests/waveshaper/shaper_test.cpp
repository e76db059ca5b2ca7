// The shaper curve: its two curve kinds, the sampled transfer table, the
// look-up, the edit rules the curve view applies, and the point set shared
// between threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <thread>
#include <utility>
#include <vector>

#include "shaper.h"

using namespace waveshaper;

namespace {

// Entry i stands for input (i - 1) / 1024, so entry 1 is input 0 and entry 1023 is input
// 1022/1024, about 0.998.
constexpr int kTable = 1024;

// T holds the sampled output levels, D the step from one entry to the next; shape() needs both
// arrays.
struct Table {
    std::vector<float> T = std::vector<float>(kTable), D = std::vector<float>(kTable);
};

// The curve is taken by non-const reference because sampling also changes its search hint. D is
// computed from T, so the sampling has to come first.
Table sample(CShaper& s) {
    Table t;
    s.GetFloatList(t.T.data(), kTable);
    differences(t.T.data(), t.D.data(), kTable);
    return t;
}

// The range of output levels 1 - y over all curve points whose x lies
// within `tol` of x, found by a fine scan of the parameter: the bisection
// may end on any of them.
template <typename Curve>
std::pair<float, float> levelRange(Curve c, float end, float x, float tol) {
    // With end = 1 the samples lie 0.000005 apart in the parameter, far finer than the tolerances
    // used below, so a steep stretch still leaves samples near x.
    const int steps = 200000;
    // The limits start inverted. If no sample lands within tol they stay that way, and both checks
    // of EXPECT_IN_RANGE fail instead of passing on an empty range.
    float lo = 1e9f, hi = -1e9f;
    for (int i = 0; i <= steps; ++i) {
        const Point p = c(end * static_cast<float>(i) / steps);
        if (std::fabs(p.x - x) <= tol) {
            // y runs downwards, 0 at the top, so the output level is 1 - y.
            lo = std::min(lo, 1.0f - p.y);
            hi = std::max(hi, 1.0f - p.y);
        }
    }
    return {lo, hi};
}

// `what` is pasted in without parentheses so that a caller can chain several values with <<.
// `range` is expanded twice, so a levelRange call given here runs its whole scan twice.
#define EXPECT_IN_RANGE(v, range, what)                 \
    do {                                                \
        EXPECT_GE((v), (range).first - 1e-4f) << what;  \
        EXPECT_LE((v), (range).second + 1e-4f) << what; \
    } while (0)

// Counts the calls a curve makes to its view. The tests declare it after the curve, so it is
// destroyed first and has to be unlinked with SetPointerToView(nullptr) before the test ends.
struct CountingView : ShaperViewLink {
    int redraws = 0;
    void InternRedraw() override { ++redraws; }
};

}  // namespace

TEST(ShaperCurve, DefaultCurveIsIdentityOneStepBehind) {
    CShaper s;
    ASSERT_EQ(s.GetNPoints(), 2);
    Table t = sample(s);
    EXPECT_EQ(t.T[0], 0.0f);
    // Starts at 1 because the formula would give -1/1024 for entry 0, which is checked above to be
    // exactly 0.
    for (int i = 1; i < kTable; ++i)
        ASSERT_NEAR(t.T[i], (i - 1) / 1024.0f, 0.001f) << "entry " << i;
    // The last entry has no successor to take a difference with.
    EXPECT_EQ(t.D[kTable - 1], 0.0f);
    for (int i = 0; i + 1 < kTable; ++i) ASSERT_EQ(t.D[i], t.T[i + 1] - t.T[i]);
    // Full scale reads the last entry, one step short of 1.
    EXPECT_EQ(shape(t.T.data(), t.D.data(), 1.0f), t.T[1023]);
    EXPECT_NEAR(shape(t.T.data(), t.D.data(), 1.0f), 1022.0f / 1024.0f, 0.001f);
    // The tolerance above would still let through 0.99905; this bound makes sure that full scale
    // stays clearly below 1.
    EXPECT_LT(shape(t.T.data(), t.D.data(), 1.0f), 0.999f);
}

TEST(ShaperCurve, LookUpIsOddSymmetricAndInterpolates) {
    CShaper s;
    const Point pts[5] = {{0, 1}, {0.2f, 0.3f}, {0.5f, 0.4f}, {0.7f, 0.05f}, {1, 0}};
    s.SetData(pts, 5);
    Table t = sample(s);
    EXPECT_EQ(shape(t.T.data(), t.D.data(), 0.0f), 0.0f);
    // 2001 inputs from 0 to 1 inclusive. The comparison is exact, so the sign may not change the
    // rounding; at 0 it holds because -0 equals 0.
    for (int i = 0; i <= 2000; ++i) {
        const float x = static_cast<float>(i) / 2000.0f;
        ASSERT_EQ(shape(t.T.data(), t.D.data(), -x), -shape(t.T.data(), t.D.data(), x)) << x;
    }
    // Between two entries the look-up is the straight line through them.
    const float a = 100.25f / 1023.0f;
    // The look-up scales its input by 1023, so 100.25 / 1023 falls a quarter of the way from entry
    // 100 to entry 101.
    EXPECT_NEAR(shape(t.T.data(), t.D.data(), a), t.T[100] + 0.25f * (t.T[101] - t.T[100]), 1e-6f);
}

TEST(ShaperCurve, TwoAndThreePointsFollowTheBezierCurve) {
    const std::vector<std::vector<Point>> sets = {
        {{0, 1}, {1, 0.2f}},
        {{0, 1}, {0.3f, 0.1f}, {1, 0}},
        {{0, 1}, {0.8f, 0.9f}, {1, 0}},
    };
    for (const auto& pts : sets) {
        CShaper s;
        s.SetData(pts.data(), static_cast<int>(pts.size()));
        // Two points give a straight line, three a parabola: the degree is one less than the
        // number of points.
        const int degree = static_cast<int>(pts.size()) - 1;
        // de Casteljau against the closed form.
        for (float u = 0; u <= 1.0f; u += 0.125f) {
            // The step 0.125 is exact in binary, so u takes nine values and reaches 1 itself, not
            // a value just short of it.
            const Point p = RecursiveSpline(pts.data(), 0, degree, u);
            float ex, ey;
            if (degree == 1) {
                ex = (1 - u) * pts[0].x + u * pts[1].x;
                ey = (1 - u) * pts[0].y + u * pts[1].y;
            } else {
                // The weights are (1-u)^2, 2u(1-u) and u^2. For the second set at u = 0.5 they are
                // 0.25, 0.5 and 0.25, which gives x = 0.15 + 0.25 = 0.4 and y = 0.25 + 0.05 = 0.3.
                ex = (1 - u) * (1 - u) * pts[0].x + 2 * u * (1 - u) * pts[1].x + u * u * pts[2].x;
                ey = (1 - u) * (1 - u) * pts[0].y + 2 * u * (1 - u) * pts[1].y + u * u * pts[2].y;
            }
            EXPECT_NEAR(p.x, ex, 1e-6f);
            EXPECT_NEAR(p.y, ey, 1e-6f);
        }
        Table t = sample(s);
        auto curve = [&](float u) { return RecursiveSpline(pts.data(), 0, degree, u); };
        // Entry 0 is left out: it is a fixed 0 and not a sample of the curve.
        for (int i : {1, 50, 300, 512, 800, 1023}) {
            // The input this entry stands for, one step behind its index: entry 512 belongs to
            // 511/1024, about 0.499.
            const float x = static_cast<float>(i - 1) / 1024.0f;
            EXPECT_IN_RANGE(t.T[i], levelRange(curve, 1.0f, x, 0.001f),
                            pts.size() << " points, entry " << i);
        }
    }
}

TEST(ShaperCurve, KnotVectors) {
    // n is the index of the last point, not the number of points, so n = 3 means four points. With
    // order 4 there are n + 5 knots.
    struct Case {
        int n;
        std::vector<int> knots;
    };
    // The first four knots are 0 and the last four are n - 2, with the whole numbers between them
    // once each. For n = 6 that is 1, 2, 3 between four zeros and four fours.
    const std::vector<Case> cases = {
        {3, {0, 0, 0, 0, 1, 1, 1, 1}},
        {4, {0, 0, 0, 0, 1, 2, 2, 2, 2}},
        {6, {0, 0, 0, 0, 1, 2, 3, 4, 4, 4, 4}},
    };
    for (const Case& c : cases) {
        KnoopVector u[kMaxKnots];
        compute_intervals(u, c.n, 4);
        for (size_t j = 0; j < c.knots.size(); ++j) {
            EXPECT_EQ(u[j].i, c.knots[j]) << "n " << c.n << " knot " << j;
            // Each knot carries its value twice, as an integer and as a float, and the two must
            // agree.
            EXPECT_EQ(u[j].f, static_cast<float>(c.knots[j]));
        }
    }
    // 50 points: the parameter runs to 47.
    KnoopVector u[kMaxKnots];
    compute_intervals(u, 49, 4);
    // Knot 53 is the last one (49 + 4) and 49 the last before the repeated end: past the leading
    // zeros knot j is j - 3, here 46.
    EXPECT_EQ(u[53].i, 47);
    EXPECT_EQ(u[49].i, 46);
}

TEST(ShaperCurve, BasisFunctionsSumToOneInsideTheRange) {
    KnoopVector u[kMaxKnots];
    compute_intervals(u, 9, 4);  // 10 points, parameter 0 .. 7
    for (float v = 0; v < 7.0f; v += 0.173f) {
        float sum = 0;
        // k runs to 9 inclusive, one basis function per point. Weights that sum to 1 make a curve
        // point an average of the control points.
        for (int k = 0; k <= 9; ++k) sum += blend(k, 4, u, v);
        EXPECT_NEAR(sum, 1.0f, 1e-5f) << v;
    }
    // The upper end is open: at the last knot every basis function is zero.
    for (int k = 0; k <= 9; ++k) EXPECT_EQ(blend(k, 4, u, 7.0f), 0.0f);
}

// With four points the knots are 0, 0, 0, 0, 1, 1, 1, 1, and the B-spline is then the cubic Bezier
// curve, so its closed form can serve as the reference.
TEST(ShaperCurve, FourPointsAreOneCubicSegment) {
    const Point p[4] = {{0, 1}, {0.1f, 0.2f}, {0.6f, 0.9f}, {1, 0}};
    KnoopVector u[kMaxKnots];
    compute_intervals(u, 3, 4);
    // Stops at 0.9375, since the parameter range is open at 1.
    for (float v = 0; v < 1.0f; v += 0.0625f) {
        Point out;
        compute_point(u, 3, 4, v, p, &out);
        // At v = 0.5 the weights are 0.125, 0.375, 0.375 and 0.125, which gives x = 0.0375 + 0.225
        // + 0.125 = 0.3875.
        const float a = (1 - v) * (1 - v) * (1 - v), b = 3 * v * (1 - v) * (1 - v),
                    c = 3 * v * v * (1 - v), d = v * v * v;
        EXPECT_NEAR(out.x, a * p[0].x + b * p[1].x + c * p[2].x + d * p[3].x, 1e-5f) << v;
        EXPECT_NEAR(out.y, a * p[0].y + b * p[1].y + c * p[2].y + d * p[3].y, 1e-5f) << v;
    }
    Point start;
    compute_point(u, 3, 4, 0.0f, p, &start);
    EXPECT_FLOAT_EQ(start.x, p[0].x);
    EXPECT_FLOAT_EQ(start.y, p[0].y);
    // At and beyond the end of the range the sum is empty.
    for (float v : {1.0f, 1.5f, 40.0f, -0.5f, -3.0f}) {
        // Filled with 9 beforehand, so that a zero afterwards shows the function wrote the point
        // and did not just leave it alone.
        Point out{9, 9};
        compute_point(u, 3, 4, v, p, &out);
        EXPECT_EQ(out.x, 0.0f) << v;
        EXPECT_EQ(out.y, 0.0f) << v;
    }
    // The sampled table follows the segment.
    CShaper s;
    s.SetData(p, 4);
    Table t = sample(s);
    auto curve = [&](float v) {
        Point out;
        compute_point(u, 3, 4, v, p, &out);
        return out;
    };
    // The scan ends at 0.99999 because v = 1 yields the point (0, 0). That would count as level 1
    // at x = 0 and widen the range allowed for entry 1.
    for (int i : {1, 20, 200, 600, 1000})
        EXPECT_IN_RANGE(t.T[i], levelRange(curve, 0.99999f, (i - 1) / 1024.0f, 0.0001f), i);
}

TEST(ShaperCurve, FiftyPointsRunOverTheWholeRange) {
    std::vector<Point> pts(kMaxPoints);
    for (int i = 0; i < kMaxPoints; ++i) {
        const float x = static_cast<float>(i) / (kMaxPoints - 1);
        // With y = 1 - x the level equals x, so the expected table is the same as that of the
        // default curve.
        pts[i] = {x, 1.0f - x};  // on the identity line
    }
    CShaper s;
    s.SetData(pts.data(), kMaxPoints);
    KnoopVector u[kMaxKnots];
    compute_intervals(u, kMaxPoints - 1, 4);
    Point nearEnd;
    // Just inside the end, at 46.999 of 47, the curve must already be next to the last point; at
    // 47 itself the sum is empty and gives 0.
    compute_point(u, kMaxPoints - 1, 4, 46.999f, pts.data(), &nearEnd);
    EXPECT_NEAR(nearEnd.x, 1.0f, 0.001f);
    Point atEnd{1, 1};
    compute_point(u, kMaxPoints - 1, 4, 47.0f, pts.data(), &atEnd);
    EXPECT_EQ(atEnd.x, 0.0f);
    // A B-spline through collinear, evenly spaced points is the line itself.
    Table t = sample(s);
    for (int i = 1; i < kTable; ++i) ASSERT_NEAR(t.T[i], (i - 1) / 1024.0f, 0.001f) << i;
}

TEST(ShaperCurve, DrawingSamplesEndOnTheLastPoint) {
    const Point p[6] = {{0, 1}, {0.2f, 0.5f}, {0.4f, 0.6f}, {0.6f, 0.2f}, {0.8f, 0.3f}, {1, 0}};
    // Filled with -1 so that a sample left unwritten breaks the rising order of x checked below.
    std::vector<Point> out(200, Point{-1, -1});
    bspline(5, 4, p, out.data(), 200);
    EXPECT_FLOAT_EQ(out[0].x, 0.0f);
    EXPECT_FLOAT_EQ(out[0].y, 1.0f);
    // Exact, because the last sample is the last control point itself; evaluating the curve at the
    // end of its range would give (0, 0).
    EXPECT_EQ(out[199].x, 1.0f);
    EXPECT_EQ(out[199].y, 0.0f);
    for (int i = 1; i < 199; ++i) ASSERT_GT(out[i].x, out[i - 1].x) << i;
    // The sample before the last must already lie close to it, or the drawn line would end in a
    // visible jump.
    EXPECT_NEAR(out[198].x, 1.0f, 0.02f);
}

TEST(ShaperCurve, LookUpLeavesItsParameterAsHint) {
    CShaper s;
    float none[1];
    // Sampling a single entry serves here to reset the hint: -1 means that no earlier parameter is
    // known.
    s.GetFloatList(none, 1);
    EXPECT_EQ(s.GetSearchHint(), -1.0f);
    // Returns y and not the level 1 - y: the default line has y = 0.7 at x = 0.3. On that line the
    // parameter equals x, hence the hint near 0.3.
    EXPECT_NEAR(s.GetSplinePoint(0.3f), 0.7f, 0.001f);
    EXPECT_NEAR(s.GetSearchHint(), 0.3f, 0.002f);
    // A following look-up inside the window starts from it and agrees with
    // a fresh search.
    const float withHint = s.GetSplinePoint(0.31f);
    // Clears the hint again, so that the look-up on the next line has to search from scratch.
    s.GetFloatList(none, 1);
    EXPECT_NEAR(withHint, s.GetSplinePoint(0.31f), 0.002f);
}

TEST(ShaperData, SetDataStoresAsGivenAndLimitsTheCount) {
    CShaper s;
    CountingView view;
    s.SetPointerToView(&view);
    // Out of order in x and with a y far outside the unit square: SetData neither sorts nor
    // clamps, unlike MovePoint.
    const Point unsorted[3] = {{0.9f, 0.2f}, {0.1f, 0.5f}, {0.4f, -3.0f}};
    s.SetData(unsorted, 3);
    ASSERT_EQ(s.GetNPoints(), 3);
    Point back[3];
    s.GetData(back);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(back[i].x, unsorted[i].x);
        EXPECT_EQ(back[i].y, unsorted[i].y);
    }
    EXPECT_EQ(view.redraws, 1);
    // An unsorted set still samples to something finite.
    Table t = sample(s);
    for (float v : t.T) ASSERT_TRUE(std::isfinite(v));

    // Fewer than two points, negative counts included, give the default set (0, 1), (1, 0)
    // whatever the array holds.
    for (int count : {0, 1, -5}) {
        s.SetData(unsorted, count);
        ASSERT_EQ(s.GetNPoints(), 2) << count;
        EXPECT_EQ(s.GetPoint(0).x, 0.0f);
        EXPECT_EQ(s.GetPoint(0).y, 1.0f);
        EXPECT_EQ(s.GetPoint(1).x, 1.0f);
        EXPECT_EQ(s.GetPoint(1).y, 0.0f);
    }
    // One redraw from the first call and three from the loop: falling back to the default set also
    // notifies the view.
    EXPECT_EQ(view.redraws, 4);

    std::vector<Point> many(70, Point{0.5f, 0.5f});
    s.SetData(many.data(), 70);
    EXPECT_EQ(s.GetNPoints(), kMaxPoints);

    s.SetPointerToView(nullptr);
    // Without a view the set is still stored, but the count stays at 5: 1 + 3 + 1 for the 70
    // points.
    s.SetData(unsorted, 3);
    EXPECT_EQ(view.redraws, 5);
}

// --- Edit rules -------------------------------------------------------------

namespace {
// Returns a copy, so a test can erase from it without touching the curve.
std::vector<Point> pointsOf(const CShaper& s) {
    return std::vector<Point>(s.Points(), s.Points() + s.GetNPoints());
}
void setPoints(CShaper& s, const std::vector<Point>& p) { s.SetData(p.data(), static_cast<int>(p.size())); }
const std::vector<Point> kThree = {{0, 1}, {0.5f, 0.5f}, {1, 0}};
}  // namespace

TEST(ShaperEdit, Insert) {
    struct Case {
        const char* what;
        float x, y;
        int index;  // expected index of the new point
    };
    // The new point goes behind all points whose x is not larger, and at index 1 at the earliest.
    // Hence x = 1 lands behind the old end point (1, 0), at index 3.
    const Case cases[] = {
        {"before the first larger x", 0.3f, 0.2f, 1},
        {"after a smaller x", 0.7f, 0.2f, 2},
        {"equal x goes after", 0.5f, 0.9f, 2},
        {"never before the first point", 0.0f, 0.4f, 1},
        {"x = 1 appends a new last point", 1.0f, 0.6f, 3},
    };
    for (const Case& c : cases) {
        CShaper s;
        setPoints(s, kThree);
        EXPECT_EQ(s.InsertPoint(c.x, c.y), c.index) << c.what;
        ASSERT_EQ(s.GetNPoints(), 4) << c.what;
        EXPECT_EQ(s.GetPoint(c.index).x, c.x) << c.what;
        EXPECT_EQ(s.GetPoint(c.index).y, c.y) << c.what;
        // The others keep their order.
        std::vector<Point> rest = pointsOf(s);
        // With the new point taken out, what is left must line up with the original three.
        rest.erase(rest.begin() + c.index);
        for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(rest[i].x, kThree[i].x) << c.what;
    }
}

TEST(ShaperEdit, InsertRefusedAtFifty) {
    std::vector<Point> full(kMaxPoints);
    // All points have y = 0.5 while the refused one has 0.1, so any trace of it in the set would
    // show.
    for (int i = 0; i < kMaxPoints; ++i) full[i] = {i / 49.0f, 0.5f};
    CShaper s;
    setPoints(s, full);
    // Two attempts in a row, to show that a refusal leaves the set full and the next attempt is
    // refused too.
    s.InsertPoint(0.5f, 0.1f);
    EXPECT_EQ(s.InsertPoint(0.5f, 0.1f), -1);
    ASSERT_EQ(s.GetNPoints(), kMaxPoints);
    for (int i = 0; i < kMaxPoints; ++i) EXPECT_EQ(s.GetPoint(i).y, 0.5f);
    // At 49 one more fits.
    full.pop_back();
    setPoints(s, full);
    EXPECT_GE(s.InsertPoint(0.5f, 0.1f), 1);
    EXPECT_EQ(s.GetNPoints(), kMaxPoints);
}

TEST(ShaperEdit, Move) {
    struct Case {
        const char* what;
        int index;
        float x, y;
        Point expected;
    };
    // Points (0, 1), (0.5, 0.5), (1, 0).
    const Case cases[] = {
        {"inside the neighbours", 1, 0.3f, 0.25f, {0.3f, 0.25f}},
        {"past the right neighbour", 1, 1.4f, 0.25f, {1.0f - kNeighbourGap, 0.25f}},
        {"onto the right neighbour", 1, 1.0f, 0.25f, {1.0f - kNeighbourGap, 0.25f}},
        {"past the left neighbour", 1, -0.2f, 0.25f, {0.0f + kNeighbourGap, 0.25f}},
        {"onto the left neighbour", 1, 0.0f, 0.25f, {0.0f + kNeighbourGap, 0.25f}},
        {"above the top", 1, 0.4f, -0.3f, {0.4f, 0.0f}},
        {"below the bottom", 1, 0.4f, 1.7f, {0.4f, 1.0f}},
        {"exactly on the top", 1, 0.4f, 0.0f, {0.4f, 0.0f}},
        {"exactly on the bottom", 1, 0.4f, 1.0f, {0.4f, 1.0f}},
        {"first point only vertically", 0, 0.6f, 0.3f, {0.0f, 0.3f}},
        {"last point only vertically", 2, 0.2f, 0.8f, {1.0f, 0.8f}},
        {"last point clamped", 2, 0.2f, 4.0f, {1.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        CShaper s;
        setPoints(s, kThree);
        s.MovePoint(c.index, c.x, c.y);
        EXPECT_EQ(s.GetPoint(c.index).x, c.expected.x) << c.what;
        EXPECT_EQ(s.GetPoint(c.index).y, c.expected.y) << c.what;
        // A move may not push the neighbours along: the other points keep both coordinates.
        for (int i = 0; i < 3; ++i) {
            if (i == c.index) continue;
            EXPECT_EQ(s.GetPoint(i).x, kThree[i].x) << c.what;
            EXPECT_EQ(s.GetPoint(i).y, kThree[i].y) << c.what;
        }
    }
    // No selection moves nothing.
    for (int index : {-1, 3, 50}) {
        CShaper s;
        setPoints(s, kThree);
        s.MovePoint(index, 0.2f, 0.2f);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(s.GetPoint(i).y, kThree[i].y);
    }
}

TEST(ShaperEdit, HitTestAndDelete) {
    CShaper s;
    // Two interior points 0.02 apart: a click between hits both.
    const std::vector<Point> pts = {{0, 1}, {0.40f, 0.5f}, {0.42f, 0.5f}, {1, 0}};
    setPoints(s, pts);
    // Both points are 0.01 away, and the lowest index wins, not the nearest point.
    EXPECT_EQ(s.SelectAt(0.41f, 0.5f), 1);
    // 0.06 from the first point (square 0.0036, a miss) and 0.04 from the second (0.0016, a hit),
    // with the limit at 0.002.
    EXPECT_EQ(s.SelectAt(0.46f, 0.5f), 2);
    EXPECT_EQ(s.SelectAt(0.40f, 0.5f + 0.0446f), 1);  // 0.0446^2 < 0.002
    EXPECT_EQ(s.SelectAt(0.40f - 0.0446f, 0.5f), 1);
    EXPECT_EQ(s.SelectAt(0.40f - 0.0448f, 0.5f), -1);  // 0.0448^2 > 0.002
    EXPECT_EQ(s.SelectAt(0.7f, 0.7f), -1);
    EXPECT_EQ(s.SelectAt(0.01f, 0.99f), 0);  // selection reaches end points
    EXPECT_EQ(s.SelectAt(0.99f, 0.01f), 3);

    struct Case {
        const char* what;
        float x, y;
        bool deleted;
        float remainingX;  // x of the point now at index 1
    };
    // The end points can be selected but not deleted. In the first case the point at 0.40 goes, so
    // the one at 0.42 moves down to index 1.
    const Case cases[] = {
        {"lowest index of a double hit", 0.41f, 0.5f, true, 0.42f},
        {"the second one alone", 0.46f, 0.5f, true, 0.40f},
        {"aimed at the first point", 0.0f, 1.0f, false, 0.40f},
        {"aimed at the last point", 1.0f, 0.0f, false, 0.40f},
        {"nothing under the pointer", 0.8f, 0.8f, false, 0.40f},
    };
    for (const Case& c : cases) {
        CShaper t;
        setPoints(t, pts);
        EXPECT_EQ(t.DeleteAt(c.x, c.y), c.deleted) << c.what;
        EXPECT_EQ(t.GetNPoints(), c.deleted ? 3 : 4) << c.what;
        EXPECT_EQ(t.GetPoint(1).x, c.remainingX) << c.what;
        EXPECT_EQ(t.GetPoint(0).x, 0.0f);
        EXPECT_EQ(t.GetPoint(t.GetNPoints() - 1).x, 1.0f);
    }
    // Two points: nothing can go.
    CShaper d;
    EXPECT_FALSE(d.DeleteAt(0.0f, 1.0f));
    EXPECT_FALSE(d.DeleteAt(1.0f, 0.0f));
    EXPECT_EQ(d.GetNPoints(), 2);
}

TEST(ShaperEdit, UnitSquare) {
    // The edges belong to the square, so both corners count as inside.
    EXPECT_TRUE(inUnitSquare(0, 0));
    EXPECT_TRUE(inUnitSquare(1, 1));
    EXPECT_FALSE(inUnitSquare(-0.01f, 0.5f));
    EXPECT_FALSE(inUnitSquare(0.5f, 1.01f));
}

// --- The shared point set -------------------------------------------------

namespace {

bool sameSet(const CurveSnapshot& a, const CurveSnapshot& b) {
    // The counts are compared first, which makes one loop bound valid for both sets. Entries
    // beyond the count play no part.
    if (a.count != b.count || a.order != b.order) return false;
    for (int i = 0; i < a.count; ++i)
        if (a.points[i].x != b.points[i].x || a.points[i].y != b.points[i].y) return false;
    return true;
}

CurveSnapshot stampedSet(int count, float stamp) {
    CurveSnapshot s;
    s.count = count;
    // Each point carries the stamp in x and its own index in y, so points mixed from two stores
    // can be told apart.
    for (int i = 0; i < count; ++i) s.points[i] = {stamp, static_cast<float>(i)};
    return s;
}

}  // namespace

TEST(SharedCurve, StartsOnTheDefaultSetAndKeepsWhatIsStored) {
    SharedCurve shared;
    CurveSnapshot s;
    EXPECT_EQ(shared.Load(s), 1u);
    EXPECT_TRUE(sameSet(s, CurveSnapshot()));
    EXPECT_EQ(s.count, 2);
    EXPECT_EQ(s.points[0].y, 1.0f);
    EXPECT_EQ(s.points[1].x, 1.0f);
    // More stores than slots: each load gives the last set and its version.
    uint64_t last = 1;
    for (int k = 0; k < 10; ++k) {
        const CurveSnapshot set = stampedSet(2 + k, static_cast<float>(k));
        const uint64_t v = shared.Store(set);
        EXPECT_GT(v, last);
        last = v;
        EXPECT_EQ(shared.Load(s), v);
        EXPECT_TRUE(sameSet(s, set)) << k;
    }
}

// The curve the view edits stores every change into the shared set, and
// takes up a set stored there by someone else only when asked to.
TEST(SharedCurve, ALinkedCurveStoresEveryChangeAndRefreshesOnRequest) {
    SharedCurve shared;
    CShaper curve;
    curve.Share(&shared);
    CountingView view;
    curve.SetPointerToView(&view);
    // Static, so that the lambdas below can use it without a capture; with a capture they would
    // not convert to plain function pointers.
    static const Point three[3] = {{0, 1}, {0.5f, 0.5f}, {1, 0}};
    // The steps build on each other and must run in this order: the insert puts a point at index
    // 1, the move takes it to (0.3, 0.2), and the delete aims there.
    const struct {
        const char* what;
        void (*change)(CShaper&);
    } changes[] = {
        {"SetData", [](CShaper& c) { c.SetData(three, 3); }},
        {"InsertPoint", [](CShaper& c) { c.InsertPoint(0.25f, 0.7f); }},
        {"MovePoint", [](CShaper& c) { c.MovePoint(1, 0.3f, 0.2f); }},
        {"DeleteAt", [](CShaper& c) { ASSERT_TRUE(c.DeleteAt(0.3f, 0.2f)); }},
        {"SetOrder", [](CShaper& c) { c.SetOrder(3); }},
    };
    // Declared outside the loop because the last set loaded is needed again below, to show that
    // the curve has not changed before its refresh.
    CurveSnapshot s;
    for (const auto& c : changes) {
        c.change(curve);
        shared.Load(s);
        EXPECT_TRUE(sameSet(s, curve.Snapshot())) << c.what;
        // A refresh compares with what the curve has already seen, and its own store counts as
        // seen.
        EXPECT_FALSE(curve.Refresh()) << c.what << ": its own change is nothing new";
    }
    // A set stored elsewhere (a chunk) reaches the curve at its next refresh.
    const int redraws = view.redraws;
    const CurveSnapshot loaded = stampedSet(5, 0.5f);
    shared.Store(loaded);
    EXPECT_TRUE(sameSet(curve.Snapshot(), s));
    EXPECT_TRUE(curve.Refresh());
    EXPECT_TRUE(sameSet(curve.Snapshot(), loaded));
    EXPECT_EQ(view.redraws, redraws + 1);
    EXPECT_FALSE(curve.Refresh());
    EXPECT_EQ(view.redraws, redraws + 1);
    curve.SetPointerToView(nullptr);
}

// Writers storing whole sets and readers loading them, all at once: every
// set loaded is one that was stored, whole, and when all is done the set is
// the last one of some writer.
TEST(SharedCurveThreads, StoresAndLoadsAtOnceGiveWholeSets) {
    constexpr int kWriters = 3, kReaders = 2, kStores = 4000;
    SharedCurve shared;
    // Starts at the full number of writers, before any thread runs, so that a reader which starts
    // early does not find 0 and leave.
    std::atomic<int> writing{kWriters};
    std::atomic<long> torn{0}, loads{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            // The stamp w * 4000 + k is unique and small enough to be exact in a float, and the
            // count follows from it. For w = 1, k = 100 the stamp is 4100 and the count 2 + 101 %
            // 49 = 5.
            for (int k = 0; k < kStores; ++k)
                shared.Store(stampedSet(2 + (k + w) % (kMaxPoints - 1),
                                        static_cast<float>(w * kStores + k)));
            // Comes after the writer's last store; the readers go on until all writers have got
            // here.
            writing.fetch_sub(1);
        });
    }
    for (int r = 0; r < kReaders; ++r) {
        threads.emplace_back([&] {
            CurveSnapshot s;
            while (writing.load() > 0) {
                shared.Load(s);
                ++loads;
                // Whole: the count fits the stamp's writer and store, and
                // every point carries the stamp and its index.
                const int stamp = static_cast<int>(s.points[0].x);
                // The default set has no stamp and must be told apart first. The set with stamp 0
                // also has two points, but they are (0, 0) and (0, 1).
                const bool initial = sameSet(s, CurveSnapshot());
                bool whole = initial ||
                             s.count == 2 + (stamp % kStores + stamp / kStores) % (kMaxPoints - 1);
                // Stops at the first point that does not fit, and is skipped for the default set,
                // whose points follow another pattern.
                for (int i = 0; whole && !initial && i < s.count; ++i)
                    whole = s.points[i].x == s.points[0].x && s.points[i].y == static_cast<float>(i);
                if (!whole) ++torn;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(torn.load(), 0) << "of " << loads.load() << " loads";
    CurveSnapshot s;
    shared.Load(s);
    const int stamp = static_cast<int>(s.points[0].x);
    // Which writer finishes last is open, but its final store has k = 3999, so the stamp is 3999,
    // 7999 or 11999, all with remainder 3999.
    EXPECT_EQ(stamp % kStores, kStores - 1) << "not a writer's last set";
}
