#include <new>

#include "avarnphaser.h"

// Until the editor build exists, the library hands out the effect itself.
vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    return new (std::nothrow) AVarnPhaser(host);
}
