/*
 * Tabulates the three gain curves once and shares them by reference.
 */
#include "saturation_curve.h"

namespace saturation {

namespace {

CurveTable buildTable() {
    CurveTable t{};
    for (int k = 0; k < kCurveSize; ++k) {
        const double x = static_cast<double>(k) / kCurveSize;  // exact: a power-of-two step
        // At k = 256, x is 1/8 and the shapes give 1/2, 2/3 and 8/9.
        t.curve[0][k] = static_cast<float>(1.0 / (8.0 * x + 1.0));
        t.curve[1][k] = static_cast<float>(1.0 / (32.0 * x * x + 1.0));
        t.curve[2][k] = static_cast<float>(1.0 / (64.0 * x * x * x + 1.0));
    }
    return t;
}

}  // namespace

const CurveTable& curveTable() {
    // Concurrent first calls still build it only once.
    static const CurveTable table = buildTable();
    return table;
}

}  // namespace saturation
