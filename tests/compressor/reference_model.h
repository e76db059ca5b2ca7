// A deliberately plain model of the compressor's signal path, written from
// its formulas without the plug-in's shortcuts: the table index is found by
// rounding to 1/65536 with nearbyint instead of the 1.5*2^36 bit trick, the
// denormal test uses fpclassify, and everything is one straight loop. Tests
// compare the plug-in with it bit for bit.
#pragma once

#include <cmath>
#include <vector>

namespace qelref {

constexpr int N = 4000;

struct Settings {
    float input = 0.5f, attack = 0.3f, release = 0.1f, amount = 0.6f, output = 0.6f,
          saturate = 1.0f;
};

class Model {
public:
    Model(float rate, const Settings& s) : rate_(rate) { apply(s); }

    void apply(const Settings& s) {
        const float t = 2.0f * s.input;
        inputGain = s.input < 0.5f ? (0.050000012f * t) / (1.0f - 0.949999988f * t) : t;
        outputGain = (0.050000012f * s.output) / (1.0f - 0.949999988f * s.output);
        attackMs = std::fmax(145.0f * s.attack + 5.0f, 1.0f);
        releaseMs = std::fmax(145.0f * s.release + 5.0f, 1.0f);
        saturate = s.saturate > 0.5f;
        scaledAmount = 0.995f * s.amount;
        coefficients();
        buildTable();
    }
    void setRate(float rate) {
        rate_ = rate;
        coefficients();
    }
    void reset() { env = lev = 0.0f; }

    // One block; `add` selects adding to the outputs over overwriting them.
    void run(const float* in0, const float* in1, float* out0, float* out1, int n, bool add) {
        for (int i = 0; i < n; ++i) {
            float L = inputGain * in0[i];
            float R = inputGain * in1[i];
            const float v = std::fmax(std::fabs(L), std::fabs(R));
            env = v + (env - v) * (env < v ? attackCoef : releaseCoef);
            lev = lev + (env - lev) * 0.001f;
            const float g = gainAt(lev);
            L = stage(L * g);
            R = stage(R * g);
            if (add) {
                out0[i] += L;
                out1[i] += R;
            } else {
                out0[i] = L;
                out1[i] = R;
            }
        }
        if (env == 0.0f || std::fpclassify(env) == FP_SUBNORMAL) env = 0.0f;
        if (lev == 0.0f || std::fpclassify(lev) == FP_SUBNORMAL) lev = 0.0f;
    }

    float gainAt(float level) const {
        const float q = level * static_cast<float>(N - 1);
        const double rounded = std::nearbyint(static_cast<double>(q) * 65536.0) / 65536.0;
        const double j = std::floor(rounded);
        if (j < N) {
            const int k = static_cast<int>(j);
            return gain[k] + (q - static_cast<float>(k)) * slope[k];
        }
        return gain[N - 1];  // also positions far beyond the table
    }

    float stage(float x) const {
        if (saturate) {
            if (x > 1.0f) return 1.0f;
            if (x > 0.0f) return 2.0f * x - x * x;
            if (x >= -1.0f) return x * x + 2.0f * x;
            return -1.0f;
        }
        return x > 1.0f ? 1.0f : (x < -1.0f ? -1.0f : x);
    }

    float inputGain = 1, outputGain = 1, attackMs = 40, releaseMs = 40, scaledAmount = 0;
    float attackCoef = 0, releaseCoef = 0;
    bool saturate = true;
    float env = 0, lev = 0;
    std::vector<float> gain = std::vector<float>(N), slope = std::vector<float>(N);

private:
    void coefficients() {
        attackCoef = std::exp(-1.0f / (rate_ * attackMs / 1000.0f));
        releaseCoef = std::exp(-1.0f / (rate_ * releaseMs / 1000.0f));
    }
    void buildTable() {
        const float a = scaledAmount, p = outputGain;
        const float d = (2.0f * a) / (1.0f - a);
        const float K = (0.5f * p) * (d + 1.0f);
        for (int i = 0; i < N - 1; ++i) {
            const float x = static_cast<float>(i == 0 ? 1 : i) / static_cast<float>(N - 2);
            const float c = (x * x + 10.0f * x) / (x * x + 9.0f * x + 1.0f);
            gain[i] = ((K * c) / (d * c + 1.0f)) / x;
        }
        gain[N - 1] = gain[N - 2];
        for (int i = 0; i < N - 1; ++i) slope[i] = gain[i + 1] - gain[i];
        slope[N - 1] = 0.0f;
    }
    float rate_;
};

// A deterministic stereo test signal of `n` frames with peaks near `peak`:
// bursts of noise and tones with quiet gaps, so that attack, release and
// the whole table get exercised.
inline void makeSignal(std::vector<float>& l, std::vector<float>& r, size_t n, float peak,
                       unsigned seed = 1) {
    l.resize(n);
    r.resize(n);
    for (size_t i = 0; i < n; ++i) {
        seed = seed * 1664525u + 1013904223u;
        const float noise = static_cast<float>(seed >> 8) / 16777216.0f - 0.5f;
        const float envelope = ((i / 3000) % 3 == 2) ? 0.01f : ((i / 3000) % 3 == 1 ? 0.3f : 1.0f);
        const float tone = static_cast<float>(std::sin(0.031 * static_cast<double>(i)));
        l[i] = peak * envelope * (0.7f * tone + 0.3f * noise);
        r[i] = peak * envelope * (0.5f * noise - 0.5f * tone);
    }
}

}  // namespace qelref
