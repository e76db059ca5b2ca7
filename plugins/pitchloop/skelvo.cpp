#include "skelvo.h"

#include <cstring>

using namespace pitchloop;

namespace {

// The integer displays are computed in double from the stored float value
// and truncated toward zero.
void displayTune(float v, char* text) { vst2::long2string(coarseSemitones(v), text); }
void displayFine(float v, char* text) { vst2::long2string(static_cast<long>(99.0 * v) - 99, text); }
void displayDecay(float v, char* text) {
    vst2::long2string(static_cast<long>((v - 0.5) * 100), text);
}
void displayThresh(float v, char* text) {
    vst2::long2string(static_cast<long>(30.0 * v - 30), text);
}
// Milliseconds at the current sample rate.
void displayHold(const Plug& fx, float v, char* text) {
    vst2::long2string(static_cast<long>(1000.0 * holdLength(v) / fx.getSampleRate()), text);
}
void displayMix(float v, char* text) { vst2::long2string(static_cast<long>(100.0 * v), text); }
void displayQuality(float v, char* text) {
    std::strcpy(text, isHighQuality(v) ? "   HIGH " : "   LOW  ");
}

}  // namespace

// Every row applies the same: all derived values are recomputed from the
// stored ones. The initial values are those of the plug-in's one program.
const Plug::Table Plug::kTable = {
    {
        // name, label, display, program field, apply, initial
        {"   Tune ", "   semi ", displayTune, vst2::kNoField, recompute, 1.0f},
        {"   Fine ", "   cent ", displayFine, vst2::kNoField, recompute, 1.0f},
        {"   Decay", "     %  ", displayDecay, vst2::kNoField, recompute, 0.5f},
        {"  Thresh", "    dB  ", displayThresh, vst2::kNoField, recompute, 0.6f},
        {"   Hold ", "    ms  ", displayHold, vst2::kNoField, recompute, 0.45f},
        {"    Mix ", "     %  ", displayMix, vst2::kNoField, recompute, 1.0f},
        {" Quality", "        ", displayQuality, vst2::kNoField, recompute, 0.4f},
    },
    "SkElVo!",
};

Plug::Plug(vst2::HostCallback host) : TableEffect(host, 1, kTable) {
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    canMono(true);
    canProcessReplacing(true);
    setUniqueID(vst2::fourCC("ovkY"));
    suspend();
    applyInitialValues();
}

void Plug::updateDerived() {
    hold_ = holdLength(values_[kHold]);
    threshold_ = thresholdLevel(values_[kThresh]);
    decay_ = decayFactor(values_[kDecay]);
    ratio_ = pitchRatio(values_[kTune], values_[kFine]);
    wet_ = wetLevel(values_[kMix]);
    dry_ = dryLevel(values_[kMix]);
}

template <bool Accumulate>
void Plug::run(float** inputs, float** outputs, int32_t frames) {
    LoopSettings s;
    s.decay = decay_;
    s.ratio = ratio_;
    s.wet = wet_;
    s.dry = dry_;
    s.hold = hold_;
    s.high = isHighQuality(values_[kQuality]);
    loop_.process<Accumulate>(inputs[0], inputs[1], outputs[0], outputs[1], frames, s, threshold_);
}

// The kernel of both audio entry points (kernel.h).
template void Plug::run<true>(float**, float**, int32_t);
template void Plug::run<false>(float**, float**, int32_t);

void Plug::suspend() { loop_.clearBuffers(); }

bool Plug::getVendorString(char* text) {
    vst2::copyText(text, "tesselby digital audio", 64);
    return true;
}
bool Plug::getProductString(char* text) {
    vst2::copyText(text, "Skelvo! (Loop pitch changer)", 64);
    return true;
}
