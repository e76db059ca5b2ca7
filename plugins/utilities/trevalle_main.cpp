/*
 * Allocates a stereo phase mixer per call, null if memory is short.
 */
#include <new>

#include "trevalle.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) Trevalle(host);
}
