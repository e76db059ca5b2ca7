/*
 * Allocates the phase switch with non-throwing new, so exhaustion gives null.
 */
#include <new>

#include "ostrand.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) Ostrand(host);
}
