#include <new>

#include "qeleffect.h"

// Until the editor build exists, the host gets the effect class itself.
vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) Qeleffect(host);
}
