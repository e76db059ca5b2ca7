/*
 * Turns a cutoff position into the five coefficients the section runs with. Precompute fills one
 * table per filter type for the stored rate, and LoadRow copies the row for the current type and
 * position into the live section. A new rate rebuilds the tables before reloading, while a new
 * type or position only reloads.
 */
#include "butterfilter.h"

#include <cmath>
#include <new>

namespace waveshaper {

namespace {
constexpr double kPi = 3.14159265358979323846;
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kLowestCutoff = 100.0;     // Hz, row 0
constexpr double kHighestFraction = 0.4;    // of the sample rate, one step above the last row
constexpr double kRowExponent = 0.00025;    // 1/4000
}  // namespace

CButterFilter::CButterFilter() {
    SetRate(44100.0);
}

int CButterFilter::RowFor(float position) {
    const float scaled = position * static_cast<float>(kRows);
    // NaN and negative positions take row 0, positions at or above 1 the top row.
    if (!(scaled >= 0.0f)) return 0;
    // Clamping before the cast keeps huge or infinite positions out of the int conversion, which
    // is undefined for them.
    if (scaled >= static_cast<float>(kRows - 1)) return kRows - 1;
    return static_cast<int>(scaled);
}

double CButterFilter::RowFrequency(int row, double rate) {
    const double r = std::pow(kHighestFraction * rate / kLowestCutoff, kRowExponent);
    double f = kLowestCutoff;
    // Multiplies step by step as Precompute does, so the rounding matches the table's cutoffs.
    for (int i = 0; i < row; ++i) f = f * r;
    return f;
}

void CButterFilter::SetRate(double rate) {
    // The negated test also ignores a NaN rate. rate_ starts at 0, so the constructor's call gets
    // through.
    if (!(std::fabs(rate - rate_) > 1.0)) return;
    rate_ = rate;
    Precompute();
    LoadRow();
}

void CButterFilter::SetType(int type) {
    if (type == type_) return;
    q_.w1 = q_.w2 = 0.0f;
    type_ = type;
    LoadRow();
}

void CButterFilter::SetCutoff(float position) {
    position_ = position;
    LoadRow();
}

void CButterFilter::LoadRow() {
    const Row* table = Table(type_);
    if (!table) {
        // With all coefficients zero, the section outputs 0 for finite input.
        q_.b0 = q_.b1 = q_.b2 = q_.a1 = q_.a2 = 0.0f;
        return;
    }
    q_.LoadRow(table[RowFor(position_)]);
}

void CButterFilter::Precompute() {
    // Allocated once, then refilled in place, so table pointers already handed out stay valid
    // across rate changes.
    if (!lowPass_) lowPass_.reset(new (std::nothrow) Row[kRows]);
    if (!highPass_) highPass_.reset(new (std::nothrow) Row[kRows]);
    if (!Valid()) return;
    // Bilinear-transform sections with the cutoff prewarped by tan(pi f / rate).
    const double k = kPi / rate_;
    const double r = std::pow(kHighestFraction * rate_ / kLowestCutoff, kRowExponent);
    double f = kLowestCutoff;
    for (int i = 0; i < kRows; ++i) {
        const double a = k * f;
        {
            // At a quarter of the sample rate C is 1, giving g = 0.2929, a1 = 0 and a2 = 0.1716.
            const double C = 1.0 / static_cast<float>(std::tan(a));
            const float g = static_cast<float>(1.0 / (C * C + kSqrt2 * C + 1.0));
            Row& row = lowPass_[i];
            row.b0 = g;
            row.b1 = 2.0f * g;
            row.b2 = g;
            row.a1 = 2.0f * g * static_cast<float>(1.0 - C * C);
            row.a2 = g * static_cast<float>(C * C - kSqrt2 * C + 1.0);
        }
        {
            const float t = static_cast<float>(std::tan(a));
            const float h = static_cast<float>(1.0 / (t * t + kSqrt2 * t + 1.0));
            Row& row = highPass_[i];
            row.b0 = h;
            row.b1 = -2.0f * h;
            row.b2 = h;
            row.a1 = -2.0f * h * static_cast<float>(1.0f - t * t);
            row.a2 = h * static_cast<float>(t * t - kSqrt2 * t + 1.0);
        }
        f = f * r;
    }
}

}  // namespace waveshaper
