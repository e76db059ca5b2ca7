/*
 * Allocates a pitch changer for the host, or returns null without memory.
 */
#include <new>

#include "skelvo.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) Plug(host);
}
