#include "skelvo.h"

#include <cstring>

using namespace pitchloop;

namespace {

// The integer displays are computed in double from the stored float value
// and truncated toward zero.
void displayTune(float v, float, char* text) { vst2::long2string(coarseSemitones(v), text); }
void displayFine(float v, float, char* text) {
    vst2::long2string(static_cast<long>(99.0 * v) - 99, text);
}
void displayDecay(float v, float, char* text) {
    vst2::long2string(static_cast<long>((v - 0.5) * 100), text);
}
void displayThresh(float v, float, char* text) {
    vst2::long2string(static_cast<long>(30.0 * v - 30), text);
}
// Milliseconds at the current sample rate.
void displayHold(float v, float sampleRate, char* text) {
    vst2::long2string(static_cast<long>(1000.0 * holdLength(v) / sampleRate), text);
}
void displayMix(float v, float, char* text) {
    vst2::long2string(static_cast<long>(100.0 * v), text);
}
void displayQuality(float v, float, char* text) {
    std::strcpy(text, isHighQuality(v) ? "   HIGH " : "   LOW  ");
}

}  // namespace

const Plug::ParamInfo Plug::kParams[Plug::kNumParams] = {
    {"   Tune ", "   semi ", &Plug::fTune, displayTune},
    {"   Fine ", "   cent ", &Plug::fFine, displayFine},
    {"   Decay", "     %  ", &Plug::fDecay, displayDecay},
    {"  Thresh", "    dB  ", &Plug::fThresh, displayThresh},
    {"   Hold ", "    ms  ", &Plug::fHold, displayHold},
    {"    Mix ", "     %  ", &Plug::fMix, displayMix},
    {" Quality", "        ", &Plug::fQuality, displayQuality},
};

Plug::Plug(vst2::HostCallback host) : AudioEffectX(host, 1, kNumParams) {
    cEffect.numInputs = 2;
    cEffect.numOutputs = 2;
    canMono(true);
    canProcessReplacing(true);
    setUniqueID(vst2::fourCC("ovkY"));
    vst2::copyText(programName_, "SkElVo!", sizeof programName_);
    suspend();
    updateDerived();
}

void Plug::updateDerived() {
    hold_ = holdLength(fHold);
    threshold_ = thresholdLevel(fThresh);
    decay_ = decayFactor(fDecay);
    ratio_ = pitchRatio(fTune, fFine);
    wet_ = wetLevel(fMix);
    dry_ = dryLevel(fMix);
}

void Plug::setParameter(int32_t index, float value) {
    if (index >= 0 && index < kNumParams) this->*(kParams[index].field) = value;
    updateDerived();
}

float Plug::getParameter(int32_t index) {
    return index >= 0 && index < kNumParams ? (this->*(kParams[index].field)).load() : 0.0f;
}

template <bool Accumulate>
void Plug::run(float** inputs, float** outputs, int32_t frames) {
    LoopSettings s;
    s.decay = decay_;
    s.ratio = ratio_;
    s.wet = wet_;
    s.dry = dry_;
    s.hold = hold_;
    s.high = isHighQuality(fQuality);
    loop_.process<Accumulate>(inputs[0], inputs[1], outputs[0], outputs[1], frames, s, threshold_);
}

void Plug::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}
void Plug::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}

void Plug::setProgramName(char* name) { vst2::copyText(programName_, name, sizeof programName_); }
void Plug::getProgramName(char* name) { vst2::copyText(name, programName_, sizeof programName_); }

void Plug::getParameterName(int32_t index, char* text) {
    if (index >= 0 && index < kNumParams) std::strcpy(text, kParams[index].name);
}
void Plug::getParameterLabel(int32_t index, char* label) {
    if (index >= 0 && index < kNumParams) std::strcpy(label, kParams[index].label);
}
void Plug::getParameterDisplay(int32_t index, char* text) {
    if (index >= 0 && index < kNumParams)
        kParams[index].display(this->*(kParams[index].field), getSampleRate(), text);
}

void Plug::suspend() { loop_.clearBuffers(); }

bool Plug::getVendorString(char* text) {
    vst2::copyText(text, "tesselby digital audio", 64);
    return true;
}
bool Plug::getProductString(char* text) {
    vst2::copyText(text, "Skelvo! (Loop pitch changer)", 64);
    return true;
}
