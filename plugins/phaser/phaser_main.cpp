#include <new>

#include "avarnedit.h"

// The library hands out the editor build.
vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) AVarnEdit(host);
}
