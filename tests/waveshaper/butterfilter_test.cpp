// The Butterworth section: its coefficient tables, gains at DC, cutoff and
// Nyquist, and the rules for rate, type, cutoff and state.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "butterfilter.h"

using waveshaper::CButterFilter;

namespace {

using Row = CButterFilter::Row;

// Magnitude of the section's response at z = e^{j w}.
double gainAt(const Row& r, double w) {
    // Evaluates b0 + b1/z + b2/z^2 over 1 + a1/z + a2/z^2. On the unit circle 1/z is cos w - j sin
    // w, hence the minus on both imaginary parts; the leading denominator coefficient is taken as
    // 1 and is not stored in the row. At w = pi the cosines are -1 and 1, so the numerator becomes
    // b0 - b1 + b2.
    const double c1 = std::cos(w), s1 = std::sin(w), c2 = std::cos(2 * w), s2 = std::sin(2 * w);
    const double nr = r.b0 + r.b1 * c1 + r.b2 * c2, ni = -(r.b1 * s1 + r.b2 * s2);
    const double dr = 1 + r.a1 * c1 + r.a2 * c2, di = -(r.a1 * s1 + r.a2 * s2);
    return std::sqrt((nr * nr + ni * ni) / (dr * dr + di * di));
}

// Exact float comparison, with no tolerance: it asks whether a row was taken unchanged from a
// table, not whether two rows are close. A NaN coefficient makes it false, even for a row compared
// with itself.
bool sameRow(const Row& a, const Row& b) {
    return a.b0 == b.b0 && a.b1 == b.b1 && a.b2 == b.b2 && a.a1 == b.a1 && a.a2 == b.a2;
}

// Peak level of a sine at `freq` Hz after the filter has settled.
float sineLevel(CButterFilter& f, double freq, double rate) {
    // Does not reset the filter, so state left by earlier samples goes in; the caller suspends
    // first.
    float peak = 0;
    for (int i = 0; i < 40000; ++i) {
        const float y = f.GetVal(static_cast<float>(std::sin(2 * M_PI * freq * i / rate)));
        // Skips the start-up transient: only samples 30001 to 39999 count towards the peak.
        if (i > 30000) peak = std::max(peak, std::fabs(y));
    }
    return peak;
}

}  // namespace

TEST(ButterFilter, NewFilterIsLowPassAtRow2000) {
    auto f = std::make_unique<CButterFilter>();
    ASSERT_TRUE(f->Valid());
    EXPECT_EQ(f->GetType(), CButterFilter::kLowPass);
    EXPECT_EQ(f->GetCutoff(), 0.5f);
    EXPECT_EQ(f->GetRate(), 44100.0);
    EXPECT_EQ(f->StateW1(), 0.0f);
    EXPECT_EQ(f->StateW2(), 0.0f);
    // Cutoff 0.5 times 4000 rows gives row 2000.
    EXPECT_TRUE(sameRow(f->Coefficients(), f->Table(0)[2000]));
    EXPECT_NEAR(CButterFilter::RowFrequency(0, 44100), 100.0, 1e-9);
    // Rows are spaced geometrically from 100 Hz to 0.4 times the rate. At 44100 Hz the top is
    // 17640 Hz, a ratio of 176.4; halfway up is 100 * sqrt(176.4), about 1328 Hz.
    EXPECT_NEAR(CButterFilter::RowFrequency(2000, 44100), 1328.0, 1.0);
    EXPECT_NEAR(CButterFilter::RowFrequency(3999, 44100), 17617.0, 1.0);
    // 4000 is the end point of the frequency curve, not a row a cutoff can select; the last of
    // those is 3999.
    EXPECT_NEAR(CButterFilter::RowFrequency(4000, 44100), 17640.0, 0.01);
}

TEST(ButterFilter, RowsHaveButterworthShape) {
    for (double rate : {44100.0, 96000.0}) {
        auto f = std::make_unique<CButterFilter>();
        f->SetRate(rate);
        ASSERT_EQ(f->GetRate(), rate);
        for (int i : {0, 1, 1000, 2000, 3000, 3999}) {
            const Row& lp = f->Table(CButterFilter::kLowPass)[i];
            const Row& hp = f->Table(CButterFilter::kHighPass)[i];
            EXPECT_EQ(lp.b0, lp.b2);
            // Doubling a float is exact, so equality is fair here. These ratios put both zeros at
            // z = -1 for the low-pass and at z = 1 for the high-pass.
            EXPECT_EQ(lp.b1, 2 * lp.b0);
            EXPECT_EQ(hp.b0, hp.b2);
            EXPECT_EQ(hp.b1, -2 * hp.b0);
            // Low-pass: 1 at DC, 0 at Nyquist; high-pass the reverse. The
            // lowest rows at high rates have poles so close to 1 that float
            // coefficients leave the DC gain a few tenths of a percent off.
            EXPECT_NEAR(gainAt(lp, 0), 1.0, i < 100 ? 5e-3 : 1e-3) << rate << " row " << i;
            EXPECT_NEAR(gainAt(lp, M_PI), 0.0, 1e-6) << rate << " row " << i;
            EXPECT_NEAR(gainAt(hp, 0), 0.0, 1e-6) << rate << " row " << i;
            EXPECT_NEAR(gainAt(hp, M_PI), 1.0, 1e-3) << rate << " row " << i;
            // -3 dB at the row's cutoff.
            const double wc = 2 * M_PI * CButterFilter::RowFrequency(i, rate) / rate;
            EXPECT_NEAR(gainAt(lp, wc), M_SQRT1_2, 2e-3) << rate << " row " << i;
            EXPECT_NEAR(gainAt(hp, wc), M_SQRT1_2, 2e-3) << rate << " row " << i;
        }
    }
}

TEST(ButterFilter, FiltersSamplesAsTheRowSays) {
    auto f = std::make_unique<CButterFilter>();
    // DC settles at 1 through the low-pass.
    float y = 0;
    for (int i = 0; i < 5000; ++i) y = f->GetVal(1.0f);
    EXPECT_NEAR(y, 1.0f, 1e-4f);
    // A sine at row 2000's cutoff comes out 3 dB down.
    f->Suspend();
    EXPECT_NEAR(sineLevel(*f, CButterFilter::RowFrequency(2000, 44100), 44100), M_SQRT1_2, 0.01);
    // High-pass: DC dies away, alternating samples pass.
    f->SetType(CButterFilter::kHighPass);
    // The type change has just cleared the state, so this run starts from silence.
    for (int i = 0; i < 5000; ++i) y = f->GetVal(1.0f);
    EXPECT_NEAR(y, 0.0f, 1e-4f);
    // Alternating signs are a signal at Nyquist. The output's sign depends on where the loop
    // stops, so the magnitude is compared.
    for (int i = 0; i < 5000; ++i) y = f->GetVal(i % 2 ? 1.0f : -1.0f);
    EXPECT_NEAR(std::fabs(y), 1.0f, 1e-3f);
}

TEST(ButterFilter, SetRateRebuildsOnlyBeyondOneHertz) {
    auto f = std::make_unique<CButterFilter>();
    f->SetCutoff(0.3f);
    const Row before = f->Coefficients();
    const Row tableRow = f->Table(0)[1200];
    // A difference of exactly 1 Hz is still ignored. The stored rate stays at 44100, so 44099
    // after 44101 is measured against 44100 and not against the last request.
    for (double near : {44100.0, 44101.0, 44099.0, 44100.9}) {
        f->SetRate(near);
        EXPECT_EQ(f->GetRate(), 44100.0) << near;
        EXPECT_TRUE(sameRow(f->Table(0)[1200], tableRow)) << near;
    }
    f->SetState(0.25f, -0.125f);
    f->SetRate(48000.0);
    EXPECT_EQ(f->GetRate(), 48000.0);
    EXPECT_EQ(f->GetCutoff(), 0.3f);
    EXPECT_FALSE(sameRow(f->Coefficients(), before));
    // The active row must be fetched again from the rebuilt table without another SetCutoff: 0.3 *
    // 4000 is still row 1200, now with other coefficients.
    EXPECT_TRUE(sameRow(f->Coefficients(), f->Table(0)[1200]));
    // The state survives a rate change.
    EXPECT_EQ(f->StateW1(), 0.25f);
    EXPECT_EQ(f->StateW2(), -0.125f);
    // 48000 Hz rows: row 3999 one step below 19200 Hz.
    EXPECT_NEAR(CButterFilter::RowFrequency(3999, 48000), 19200.0 / std::pow(192.0, 0.00025), 1e-6);
}

TEST(ButterFilter, TypeChangeClearsStateOnlyWhenItChanges) {
    auto f = std::make_unique<CButterFilter>();
    f->SetState(0.5f, 0.25f);
    f->SetType(CButterFilter::kLowPass);
    EXPECT_EQ(f->StateW1(), 0.5f);
    EXPECT_EQ(f->StateW2(), 0.25f);
    f->SetType(CButterFilter::kHighPass);
    EXPECT_EQ(f->StateW1(), 0.0f);
    EXPECT_EQ(f->StateW2(), 0.0f);
    // The cutoff position carries over to the other type's table, so the row index stays 2000.
    EXPECT_TRUE(sameRow(f->Coefficients(), f->Table(1)[2000]));
    f->SetState(0.5f, 0.25f);
    f->SetType(CButterFilter::kHighPass);
    EXPECT_EQ(f->StateW1(), 0.5f);
    f->SetType(CButterFilter::kLowPass);
    EXPECT_EQ(f->StateW1(), 0.0f);
    EXPECT_TRUE(sameRow(f->Coefficients(), f->Table(0)[2000]));
}

TEST(ButterFilter, CutoffSelectsRowAndKeepsState) {
    struct Case {
        float position;
        int row;
    };
    // The row is the position times 4000, cut down to a whole number and held within 0 to 3999:
    // 0.99999 gives 3999.96, so 3999, and 0.0002 gives 0.8, so 0. NaN and infinity need handling
    // before the conversion, since casting them to an integer is undefined in C++.
    const Case cases[] = {{0.0f, 0},      {0.5f, 2000},    {0.25f, 1000}, {0.99999f, 3999},
                          {1.0f, 3999},   {7.5f, 3999},    {-0.2f, 0},    {NAN, 0},
                          {INFINITY, 3999}, {0.0002f, 0}, {0.0005f, 2}};
    for (const Case& c : cases) {
        auto f = std::make_unique<CButterFilter>();
        f->SetState(0.125f, 0.0625f);
        f->SetCutoff(c.position);
        // Checks the mapping apart from the row applied, so a failure shows which of the two
        // broke.
        EXPECT_EQ(CButterFilter::RowFor(c.position), c.row) << c.position;
        EXPECT_TRUE(sameRow(f->Coefficients(), f->Table(0)[c.row])) << c.position;
        EXPECT_EQ(f->StateW1(), 0.125f);
        EXPECT_EQ(f->StateW2(), 0.0625f);
    }
}

TEST(ButterFilter, DenormaliseAndSuspend) {
    struct Case {
        float in, out;
    };
    // The cases hold the threshold between 9.9e-11 and 2e-10 in magnitude, for both signs. That is
    // far above the true float denormals, which start below about 1.2e-38; larger values must come
    // through bit for bit.
    const Case cases[] = {{5e-11f, 0.0f},   {-5e-11f, 0.0f}, {2e-10f, 2e-10f},
                          {-2e-10f, -2e-10f}, {0.5f, 0.5f},    {9.9e-11f, 0.0f}};
    for (const Case& c : cases) {
        CButterFilter f;
        f.SetState(c.in, c.in);
        f.Denormalise();
        EXPECT_EQ(f.StateW1(), c.out) << c.in;
        EXPECT_EQ(f.StateW2(), c.out) << c.in;
    }
    CButterFilter f;
    // Both values are well above what Denormalise flushes, so only a full clear gives the zeros
    // below.
    f.SetState(0.3f, 0.2f);
    f.Suspend();
    EXPECT_EQ(f.StateW1(), 0.0f);
    EXPECT_EQ(f.StateW2(), 0.0f);
}
