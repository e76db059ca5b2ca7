#include "vdelay.h"

#include <cstring>
#include <new>

void SweptLine::allocate(int32_t length) {
    buffer_.reset();
    buffer_.reset(new (std::nothrow) float[length]);
    length_ = length;
    writePos_ = 0;
}

void SweptLine::clear() {
    if (buffer_) std::memset(buffer_.get(), 0, static_cast<size_t>(length_) * sizeof(float));
}

VDelay::VDelay(float sampleRate) { reallocDelay(sampleRate); }

void VDelay::reallocDelay(float sampleRate) {
    // Products in single precision, the sum truncated: 2205, 2205, 441 and
    // 4410 samples at 44100 Hz.
    MAX_MIN_DELAY = 0.05f * sampleRate;
    MAX_DEPTH = 0.05f * sampleRate;
    MAX_SPEED = 0.01f * sampleRate;
    MAX_TOTAL_DELAY = static_cast<int32_t>(MAX_MIN_DELAY + MAX_DEPTH);
    line1_.allocate(MAX_TOTAL_DELAY);
    line2_.allocate(MAX_TOTAL_DELAY);
    if (buffersOk()) clearDelay();
}

void VDelay::clearDelay() {
    line1_.clear();
    line2_.clear();
}

int32_t VDelay::periodFor(float v) const {
    // 440 samples at speed 1 and 44100 Hz (about 100 samples of delay change
    // per second); about 4.41 million at speed 0.
    return static_cast<int32_t>(static_cast<double>(MAX_SPEED) /
                                (static_cast<double>(v) + 0.0001));
}
