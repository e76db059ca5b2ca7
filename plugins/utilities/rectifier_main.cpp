/*
 * Allocates a rectifier that the caller owns, or null without memory.
 */
#include <new>

#include "rectifier.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) Rectifier(host);
}
