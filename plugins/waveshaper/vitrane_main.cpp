#include <new>

#include "vitraneeffect.h"

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) VitraneEffect(host);
}
