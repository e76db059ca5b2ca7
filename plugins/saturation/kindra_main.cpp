/*
 * Allocates one saturation effect per call; a failed allocation yields null.
 */
#include <new>

#include "kindra.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) Kindra(host);
}
