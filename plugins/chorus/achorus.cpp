#include "achorus.h"
#include "dsp/put.h"

#include <cstring>
#include <new>

namespace {

// Shown value and value handed to the pairs, from the parameter value v.
float times50(float v) { return v * 50.0f; }      // ms: 50 ms of delay or depth at 1
float hundredth(float v) { return v * 0.01f; }    // "Hz." as the sweep speed shows it
float bipolar(float v) { return 2.0f * v - 1.0f; }  // feedback -1..+1, none at 0.5
float plain(float v) { return v; }

using PairSetter = void (VDelay::*)(float);

// One row per parameter. Rows 0..7 drive the pairs: `pairValue` turns v into
// the value for pair 1, and pair k receives that times factor[k] (products in
// single precision). Rows 8..11 are read by the effect itself.
struct ParamInfo {
    const char* name;
    const char* label;
    float (*shown)(float v);
    PairSetter setter;
    float (*pairValue)(float v);
    float factor[AChorus::kNumPairs];
};

const ParamInfo kParams[AChorus::kNumParams] = {
    // 1, 1/sqrt(2), 1/sqrt(3)
    {" Delay1  ", "ms ", times50, &VDelay::setMinDelay1, plain, {1.0f, 0.70710677f, 0.57735026f}},
    // 1, 2/pi, pi/4
    {" Depth1  ", "ms ", times50, &VDelay::setDepth1, plain, {1.0f, 0.63661975f, 0.78539819f}},
    // 1, log10(8), log10(7)
    {" Speed1  ", "Hz. ", hundredth, &VDelay::setSpeed1, plain, {1.0f, 0.90309f, 0.84509802f}},
    {"FeedBack1", " amount ", bipolar, &VDelay::setFeedback1, bipolar, {1.0f, 0.75f, 0.75f}},
    // 1, arctan(0.75), 2^(-1/3)
    {" Delay2  ", "ms ", times50, &VDelay::setMinDelay2, plain, {1.0f, 0.6435011f, 0.7937005f}},
    {" Depth2  ", "ms ", times50, &VDelay::setDepth2, plain, {1.0f, 0.75752676f, 0.903221f}},
    // 1, 2/pi, 3/pi
    {" Speed2  ", "Hz. ", hundredth, &VDelay::setSpeed2, plain, {1.0f, 0.63661975f, 0.95492965f}},
    {"FeedBack2", " amount ", bipolar, &VDelay::setFeedback2, bipolar, {1.0f, 0.75f, 0.75f}},
    {" Dry Mix ", " amount ", plain, nullptr, nullptr, {}},
    {" Wet Mix ", " amount ", plain, nullptr, nullptr, {}},
    {"SerialMod", "        ", plain, nullptr, nullptr, {}},
    {"Neg.Delay", "        ", plain, nullptr, nullptr, {}},
};

const float kInitialValues[AChorus::kNumParams] = {
    0.25f, 0.75f, 0.2f, 0.15f,  // line 1: delay, depth, speed, feedback
    0.15f, 0.55f, 0.3f, 0.25f,  // line 2
    0.5f,  0.5f,  1.0f, 0.0f,   // dry, wet, serial, polarity
};

const char kInitialName[] = "Lumbra Ensemble";

// Label of an index the effect does not have: eight spaces.
const char kNoLabel[] = "        ";

constexpr uint32_t kClearBit = 1u << AChorus::kNumParams;

bool inRange(int32_t index) { return index >= 0 && index < AChorus::kNumParams; }

using dsp::put;

enum Mode { kSerial, kParallel, kDryOnly };

}  // namespace

AChorus::AChorus(vst2::HostCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    programs_ = new (std::nothrow) AChorusProgram[kNumPrograms];
    if (programs_) {
        for (int32_t p = 0; p < kNumPrograms; ++p) {
            for (int32_t i = 0; i < kNumParams; ++i) programs_[p].values[i] = kInitialValues[i];
            vst2::copyText(programs_[p].name, kInitialName, sizeof programs_[p].name);
        }
        setProgram(0);
        cEffect.numInputs = 2;
        cEffect.numOutputs = 2;
        hasVu(true);
        canMono(true);
        canProcessReplacing(true);
        cEffect.uniqueID = vst2::fourCC("LUMC");
        suspend();
    }
    buffersOk_ = pairsHaveBuffers();
    failed_ = !programs_ || !buffersOk_;
}

AChorus::~AChorus() { delete[] programs_; }

bool AChorus::pairsHaveBuffers() const {
    for (const VDelay& pair : pairs_)
        if (!pair.buffersOk()) return false;
    return true;
}

// --- Parameters -----------------------------------------------------------

void AChorus::setParameter(int32_t index, float value) {
    if (!inRange(index) || !programs_) return;
    programs_[curProgram].values[index] = value;
    switch (index) {
        case kDryMix:
            dry_ = value;
            break;
        case kWetMix:
            wetGain_ = value * polarity_;
            break;
        case kSerialMod:
            serial_ = value != 0.0f;
            break;
        case kNegDelay:
            polarity_ = 1.0f - 2.0f * value;
            wetGain_ = polarity_ * programs_[curProgram].values[kWetMix];
            break;
        default:
            // A sweep or feedback setting: the audio thread hands it to the
            // pairs before its next sample.
            pairValues_[index] = value;
            pending_.fetch_or(1u << index, std::memory_order_release);
            break;
    }
}

float AChorus::getParameter(int32_t index) {
    if (!inRange(index) || !programs_) return 0.0f;
    return programs_[curProgram].values[index];
}

void AChorus::applyToPairs(int32_t index, float value) {
    const ParamInfo& p = kParams[index];
    const float v = p.pairValue(value);
    const float* factor = p.factor;
    for (VDelay& pair : pairs_) (pair.*p.setter)(v * *factor++);
}

void AChorus::applyPending() {
    const uint32_t bits = pending_.exchange(0, std::memory_order_acquire);
    if (bits == 0) return;
    for (int32_t i = 0; i < kNumParams; ++i)
        if ((bits & (1u << i)) && kParams[i].setter) applyToPairs(i, pairValues_[i]);
    if (bits & kClearBit)
        for (VDelay& pair : pairs_) pair.clearDelay();
}

// --- Programs -------------------------------------------------------------

void AChorus::setProgram(int32_t program) {
    if (!programs_ || program < 0 || program >= kNumPrograms) return;
    curProgram = program;
    for (int32_t i = 0; i < kNumParams; ++i) setParameter(i, programs_[program].values[i]);
    pending_.fetch_or(kClearBit, std::memory_order_release);
}

// Longer names are cut to the record's 23 characters.
void AChorus::setProgramName(char* name) {
    if (programs_) vst2::copyText(programs_[curProgram].name, name, sizeof programs_[0].name);
}

void AChorus::getProgramName(char* name) {
    if (programs_) vst2::copyText(name, programs_[curProgram].name, sizeof programs_[0].name);
}

// --- Texts ----------------------------------------------------------------

void AChorus::getParameterName(int32_t index, char* text) {
    if (inRange(index)) std::strcpy(text, kParams[index].name);
}

void AChorus::getParameterLabel(int32_t index, char* label) {
    std::strcpy(label, inRange(index) ? kParams[index].label : kNoLabel);
}

void AChorus::getParameterDisplay(int32_t index, char* text) {
    if (inRange(index) && programs_)
        float2string(kParams[index].shown(programs_[curProgram].values[index]), text);
}

float AChorus::getVu() { return vu_.exchange(0.0f); }

// --- State ----------------------------------------------------------------

void AChorus::setSampleRate(float rate) {
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) return;
    AudioEffectX::setSampleRate(rate);
    for (VDelay& pair : pairs_) pair.reallocDelay(rate);
    buffersOk_ = pairsHaveBuffers();
    // The delays were computed for the old limits; recompute them for the
    // new ones so that they fit the new buffers.
    if (programs_)
        for (int32_t i = 0; i < kNumParams; ++i) setParameter(i, programs_[curProgram].values[i]);
}

void AChorus::suspend() { pending_.fetch_or(kClearBit, std::memory_order_release); }

// --- Processing -----------------------------------------------------------

template <bool Accumulate, int M>
void AChorus::loop(const float* inL, const float* inR, float* outL, float* outR,
                   int32_t frames) {
    VDelay& p1 = pairs_[0];
    VDelay& p2 = pairs_[1];
    VDelay& p3 = pairs_[2];
    for (int32_t i = 0; i < frames; ++i) {
        // Both inputs are read before either output is written (the host may
        // pass the same arrays in and out).
        const float L = inL[i];
        const float R = inR[i];
        float wetL = 0.0f, wetR = 0.0f;
        if (M == kSerial) {
            float a1, b1, a2, b2;
            p1.step(L, R, a1, b1);
            p2.step(a1, b1, a2, b2);
            p3.step(a2, b2, wetL, wetR);
        } else if (M == kParallel) {
            float a1, b1, a2, b2, a3, b3;
            p1.step(L, R, a1, b1);
            p2.step(L, R, a2, b2);
            p3.step(L, R, a3, b3);
            wetL = (a1 + a2) + a3;
            wetR = (b1 + b2) + b3;
        }
        // Dry level and wet gain are read afresh every sample.
        const float dry = dry_;
        if (M == kDryOnly) {
            put<Accumulate>(outL, i, L * dry);
            put<Accumulate>(outR, i, R * dry);
        } else {
            const float wet = wetGain_;
            put<Accumulate>(outL, i, L * dry + wet * wetL);
            put<Accumulate>(outR, i, R * dry + wet * wetR);
        }
    }
}

template <bool Accumulate>
void AChorus::run(float** inputs, float** outputs, int32_t frames) {
    applyPending();
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    if (!buffersOk_)  // a reallocation failed: no delay lines to run
        loop<Accumulate, kDryOnly>(inL, inR, outL, outR, frames);
    else if (serial_)
        loop<Accumulate, kSerial>(inL, inR, outL, outR, frames);
    else
        loop<Accumulate, kParallel>(inL, inR, outL, outR, frames);
}

void AChorus::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}

void AChorus::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
