/*
 * Allocates both recordings without throwing; a failed one stays null, which ok() reports.
 */
#include "pitch_loop.h"

#include <algorithm>
#include <new>

namespace pitchloop {

PitchLoop::PitchLoop()
    : buffer1_(new (std::nothrow) float[kBufferSize]),
      buffer2_(new (std::nothrow) float[kBufferSize]) {
    // New floats start indeterminate, and HIGH playback at ratio 1 reads one sample past those
    // recorded.
    clearBuffers();
}

void PitchLoop::clearBuffers() {
    if (buffer1_) std::fill(buffer1_.get(), buffer1_.get() + kBufferSize, 0.0f);
    if (buffer2_) std::fill(buffer2_.get(), buffer2_.get() + kBufferSize, 0.0f);
}

}  // namespace pitchloop
