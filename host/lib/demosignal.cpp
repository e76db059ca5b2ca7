#include "demosignal.h"

#include <cmath>
#include <cstdint>

namespace host {

namespace {

constexpr double kPi = 3.14159265358979323846;

// A small linear congruential generator: the same noise on every machine.
struct Noise {
    uint32_t state = 0x2545F491u;
    float next() {
        state = state * 1664525u + 1013904223u;
        return static_cast<float>(static_cast<int32_t>(state)) / 2147483648.0f;
    }
};

void add(std::vector<float>& v, size_t i, double x) {
    if (i < v.size()) v[i] += static_cast<float>(x);
}

}  // namespace

StereoSignal makeDemoSignal(float sampleRate) {
    StereoSignal s;
    s.sampleRate = sampleRate;
    const double sr = sampleRate;
    const size_t total = static_cast<size_t>(9.0 * sr);
    s.left.assign(total, 0.0f);
    s.right.assign(total, 0.0f);
    Noise noise;

    // 0 - 3 s: a drum pattern at 120 beats per minute.
    const double beat = 0.5;
    for (int step = 0; step < 24; ++step) {
        const double t0 = step * beat / 4.0;
        const size_t start = static_cast<size_t>(t0 * sr);
        if (step % 8 == 0 || step % 8 == 3) {  // kick: a falling sine with a fast decay
            double phase = 0;
            for (size_t n = 0; n < static_cast<size_t>(0.35 * sr); ++n) {
                const double t = n / sr;
                const double f = 50.0 + 110.0 * std::exp(-t * 30.0);
                phase += 2 * kPi * f / sr;
                const double x = 0.55 * std::sin(phase) * std::exp(-t * 9.0);
                add(s.left, start + n, x);
                add(s.right, start + n, x);
            }
        }
        if (step % 8 == 4) {  // snare: a noise burst over a short tone
            for (size_t n = 0; n < static_cast<size_t>(0.2 * sr); ++n) {
                const double t = n / sr;
                const double env = std::exp(-t * 22.0);
                const double x = 0.3 * noise.next() * env + 0.15 * std::sin(2 * kPi * 190 * t) * env;
                add(s.left, start + n, x);
                add(s.right, start + n, x * 0.9);
            }
        }
        // hi-hat on every step: short differentiated noise, panned right
        float prev = 0;
        for (size_t n = 0; n < static_cast<size_t>(0.04 * sr); ++n) {
            const double t = n / sr;
            const float w = noise.next();
            const double x = 0.12 * (w - prev) * std::exp(-t * 120.0);
            prev = w;
            add(s.left, start + n, x * 0.5);
            add(s.right, start + n, x);
        }
    }

    // 3 - 6.5 s: a sustained A minor chord with soft attack and release,
    // slightly detuned between the channels.
    const double chord[] = {110.0, 220.0, 261.63, 329.63, 440.0};
    const size_t c0 = static_cast<size_t>(3.0 * sr), c1 = static_cast<size_t>(6.5 * sr);
    for (size_t i = c0; i < c1; ++i) {
        const double t = (i - c0) / sr, len = (c1 - c0) / sr;
        const double env = std::fmin(1.0, t / 0.3) * std::fmin(1.0, (len - t) / 0.5);
        double l = 0, r = 0;
        for (double f : chord) {
            l += std::sin(2 * kPi * f * t) + 0.3 * std::sin(2 * kPi * 2 * f * t);
            r += std::sin(2 * kPi * f * 1.003 * t) + 0.3 * std::sin(2 * kPi * 2 * f * 1.003 * t + 0.5);
        }
        add(s.left, i, 0.09 * env * l);
        add(s.right, i, 0.09 * env * r);
    }

    // 6.5 - 7.5 s: silence. 7.5 - 8 s: a full-scale 1 kHz burst.
    const size_t b0 = static_cast<size_t>(7.5 * sr), b1 = static_cast<size_t>(8.0 * sr);
    for (size_t i = b0; i < b1; ++i) {
        const double x = std::sin(2 * kPi * 1000.0 * (i - b0) / sr);
        s.left[i] = static_cast<float>(x);
        s.right[i] = static_cast<float>(-x);
    }
    // 8 - 9 s: silence, so echoes and loops ring out.
    return s;
}

}  // namespace host
