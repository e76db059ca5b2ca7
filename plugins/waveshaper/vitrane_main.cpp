/*
 * Creates the effect for the host, returning null if allocation fails.
 */
#include <new>

#include "vitraneedit.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) VitraneEdit(host);
}
