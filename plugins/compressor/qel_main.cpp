#include <new>

#include "qeledit.h"

// The editor build: the effect with its editor.
vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) Qeledit(host);
}
