/*
 * Creates the chorus for the host, or returns null when allocation fails.
 */
#include <new>

#include "achorus.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) AChorus(host);
}
