#include "achorus.h"
#include "put.h"

#include <cstring>
#include <new>

namespace {

// Display texts of a value v (float2string of the shown value).
void showTimes50(float v, char* text) { vst2::float2string(v * 50.0f, text); }  // ms at 1
void showHundredth(float v, char* text) { vst2::float2string(v * 0.01f, text); }  // "Hz."
void showBipolar(float v, char* text) { vst2::float2string(2.0f * v - 1.0f, text); }
void showPlain(float v, char* text) { vst2::float2string(v, text); }

// The value handed to pair 1, from the parameter value v.
float bipolar(float v) { return 2.0f * v - 1.0f; }  // feedback -1..+1, none at 0.5
float plain(float v) { return v; }

using PairSetter = void (VDelay::*)(float);

// How the audio thread hands the sweep and feedback parameters (0..7) to the
// pairs: `pairValue` turns v into the value for pair 1, and pair k receives
// that times factor[k] (products in single precision).
struct PairMap {
    PairSetter setter;
    float (*pairValue)(float v);
    float factor[AChorus::kNumPairs];
};

const PairMap kPairMaps[AChorus::kDryMix] = {
    // 1, 1/sqrt(2), 1/sqrt(3)
    {&VDelay::setMinDelay1, plain, {1.0f, 0.70710677f, 0.57735026f}},
    // 1, 2/pi, pi/4
    {&VDelay::setDepth1, plain, {1.0f, 0.63661975f, 0.78539819f}},
    // 1, log10(8), log10(7)
    {&VDelay::setSpeed1, plain, {1.0f, 0.90309f, 0.84509802f}},
    {&VDelay::setFeedback1, bipolar, {1.0f, 0.75f, 0.75f}},
    // 1, arctan(0.75), 2^(-1/3)
    {&VDelay::setMinDelay2, plain, {1.0f, 0.6435011f, 0.7937005f}},
    {&VDelay::setDepth2, plain, {1.0f, 0.75752676f, 0.903221f}},
    // 1, 2/pi, 3/pi
    {&VDelay::setSpeed2, plain, {1.0f, 0.63661975f, 0.95492965f}},
    {&VDelay::setFeedback2, bipolar, {1.0f, 0.75f, 0.75f}},
};

// Label of an index the effect does not have: eight spaces.
const char kNoLabel[] = "        ";

constexpr uint32_t kClearBit = 1u << AChorus::kNumParams;

using vst2::put;

enum Mode { kSerial, kParallel, kDryOnly };

}  // namespace

// Rows 0..7 wait for the audio thread, which hands them to the pairs (see
// kPairMaps); rows 8..11 are read by the audio thread as stored.
const AChorus::Table AChorus::kTable = {
    {
        // name, label, display, program field, apply, initial
        {" Delay1  ", "ms ", showTimes50, vst2::Slot{kDelay1}, toPairs<kDelay1>, 0.25f},
        {" Depth1  ", "ms ", showTimes50, vst2::Slot{kDepth1}, toPairs<kDepth1>, 0.75f},
        {" Speed1  ", "Hz. ", showHundredth, vst2::Slot{kSpeed1}, toPairs<kSpeed1>, 0.2f},
        {"FeedBack1", " amount ", showBipolar, vst2::Slot{kFeedback1}, toPairs<kFeedback1>, 0.15f},
        {" Delay2  ", "ms ", showTimes50, vst2::Slot{kDelay2}, toPairs<kDelay2>, 0.15f},
        {" Depth2  ", "ms ", showTimes50, vst2::Slot{kDepth2}, toPairs<kDepth2>, 0.55f},
        {" Speed2  ", "Hz. ", showHundredth, vst2::Slot{kSpeed2}, toPairs<kSpeed2>, 0.3f},
        {"FeedBack2", " amount ", showBipolar, vst2::Slot{kFeedback2}, toPairs<kFeedback2>, 0.25f},
        {" Dry Mix ", " amount ", showPlain, vst2::Slot{kDryMix}, nullptr, 0.5f},
        {" Wet Mix ", " amount ", showPlain, vst2::Slot{kWetMix}, nullptr, 0.5f},
        {"SerialMod", "        ", showPlain, vst2::Slot{kSerialMod}, nullptr, 1.0f},
        {"Neg.Delay", "        ", showPlain, vst2::Slot{kNegDelay}, nullptr, 0.0f},
    },
    "Lumbra Ensemble",
    vst2::NameDisplay::kAsStored,
    vst2::indexOrder<kNumParams>(),
    kNoLabel,
};

AChorus::AChorus(vst2::HostCallback host, EditorMaker makeEditor) : EditorBuild(host, kNumPrograms, kTable) {
    if (!programsMissing()) {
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
    failed_ = programsMissing() || !buffersOk_;
    // The editor registers itself with the effect, which owns it from then on.
    if (!failed_ && makeEditor && !makeEditor(this)) failed_ = true;
}

bool AChorus::pairsHaveBuffers() const {
    for (const VDelay& pair : pairs_)
        if (!pair.buffersOk()) return false;
    return true;
}

void AChorus::applyToPairs(int32_t index, float value) {
    const PairMap& p = kPairMaps[index];
    const float v = p.pairValue(value);
    const float* factor = p.factor;
    for (VDelay& pair : pairs_) (pair.*p.setter)(v * *factor++);
}

void AChorus::applyPending() {
    const uint32_t bits = pending_.exchange(0, std::memory_order_acquire);
    if (bits == 0) return;
    for (int32_t i = 0; i < kDryMix; ++i)
        if (bits & (1u << i)) applyToPairs(i, pairValues_[i]);
    if (bits & kClearBit)
        for (VDelay& pair : pairs_) pair.clearDelay();
}

// --- Programs and state ---------------------------------------------------

void AChorus::setProgram(int32_t program) {
    if (programsMissing() || program < 0 || program >= kNumPrograms) return;
    TableEffect::setProgram(program);
    pending_.fetch_or(kClearBit, std::memory_order_release);
}

float AChorus::getVu() { return vu_.exchange(0.0f); }

void AChorus::setSampleRate(float rate) {
    if (!(rate >= kMinSampleRate && rate <= kMaxSampleRate)) return;
    AudioEffectX::setSampleRate(rate);
    for (VDelay& pair : pairs_) pair.reallocDelay(rate);
    buffersOk_ = pairsHaveBuffers();
    // The delays were computed for the old limits; recompute them for the
    // new ones so that they fit the new buffers.
    if (!programsMissing())
        for (int32_t i = 0; i < kNumParams; ++i) setParameter(i, values_[i]);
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
        const float dry = values_[kDryMix];
        if (M == kDryOnly) {
            put<Accumulate>(outL, i, L * dry);
            put<Accumulate>(outR, i, R * dry);
        } else {
            const float wet = wetGain();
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
    else if (values_[kSerialMod] != 0.0f)  // any value but 0 is on
        loop<Accumulate, kSerial>(inL, inR, outL, outR, frames);
    else
        loop<Accumulate, kParallel>(inL, inR, outL, outR, frames);
}

// The kernel of both audio entry points (kernel.h).
template void AChorus::run<true>(float**, float**, int32_t);
template void AChorus::run<false>(float**, float**, int32_t);
