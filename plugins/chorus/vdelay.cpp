#include "vdelay.h"

#include <cstring>
#include <new>

VDelay::VDelay(float sampleRate) {
    antiDenormal = 1e-24f;
    buffer1 = nullptr;
    buffer2 = nullptr;
    reallocDelay(sampleRate);
}

VDelay::~VDelay() {
    delete[] buffer1;
    delete[] buffer2;
}

void VDelay::reallocDelay(float sampleRate) {
    writePos_1 = 0;
    writePos_2 = 0;
    // Products in single precision, the sum truncated: 2205, 2205, 441 and
    // 4410 samples at 44100 Hz.
    MAX_MIN_DELAY = 0.05f * sampleRate;
    MAX_DEPTH = 0.05f * sampleRate;
    MAX_SPEED = 0.01f * sampleRate;
    MAX_TOTAL_DELAY = static_cast<int32_t>(MAX_MIN_DELAY + MAX_DEPTH);

    delete[] buffer1;
    buffer1 = new (std::nothrow) float[MAX_TOTAL_DELAY];
    delete[] buffer2;
    buffer2 = new (std::nothrow) float[MAX_TOTAL_DELAY];
    if (buffer1 && buffer2) clearDelay();
}

void VDelay::clearDelay() {
    const size_t bytes = static_cast<size_t>(MAX_TOTAL_DELAY) * sizeof(float);
    if (buffer1) std::memset(buffer1, 0, bytes);
    if (buffer2) std::memset(buffer2, 0, bytes);
}

int32_t VDelay::periodFor(float v) const {
    // 440 samples at speed 1 and 44100 Hz (about 100 samples of delay change
    // per second); about 4.41 million at speed 0.
    return static_cast<int32_t>(static_cast<double>(MAX_SPEED) /
                                (static_cast<double>(v) + 0.0001));
}

// --- Line 1 ---------------------------------------------------------------

void VDelay::reset1() {
    direction_1 = 1;
    offset_1 = 0;
    delay_1 = minDelay_1;
    counter_1 = period_1;
}

void VDelay::setMinDelay1(float v) {
    minDelay_1 = static_cast<int32_t>(v * MAX_MIN_DELAY);
    reset1();
}

void VDelay::setDepth1(float v) {
    depth_1 = static_cast<int32_t>(v * MAX_DEPTH);
    reset1();
}

void VDelay::setSpeed1(float v) {
    period_1 = periodFor(v);
    invPeriod_1 = 1.0f / static_cast<float>(period_1);
    reset1();
}

void VDelay::setFeedback1(float g) { feedback_1 = g; }

// --- Line 2 ---------------------------------------------------------------

void VDelay::reset2() {
    direction_2 = -1;
    delay_2 = minDelay_2;
    offset_2 = depth_2;
    counter_2 = period_2;
}

void VDelay::setMinDelay2(float v) {
    minDelay_2 = static_cast<int32_t>(v * MAX_MIN_DELAY);
    reset2();
}

void VDelay::setDepth2(float v) {
    depth_2 = static_cast<int32_t>(v * MAX_DEPTH);
    reset2();
}

void VDelay::setSpeed2(float v) {
    period_2 = periodFor(v);
    invPeriod_2 = 1.0f / static_cast<float>(period_2);
    reset2();
}

void VDelay::setFeedback2(float g) { feedback_2 = g; }
