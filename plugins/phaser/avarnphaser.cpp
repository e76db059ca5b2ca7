#include "avarnphaser.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The noise table never grows beyond this many frames (4 MiB); a longer
// block size is served in pieces, as any call longer than the table is.
constexpr int32_t kMaxNoiseFrames = 1 << 20;

// Display texts of the value itself.
void showFloat(float v, char* text) { vst2::float2string(v, text); }
// The attack time constant in ms (0.4 s at 1).
void showAttack(float v, char* text) { vst2::float2string(v * 400, text); }
// The release time constant in ms (1 s at 1).
void showRelease(float v, char* text) { vst2::float2string(v * 1000, text); }
void showSwitch(float v, char* text) { std::strcpy(text, v == 1.0f ? "on" : "off"); }
// 0.5 is 0 dB.
void showGain(float v, char* text) { vst2::dB2string(2 * v, text); }
// The dry share in whole percent.
void showPercent(float v, char* text) { vst2::long2string(static_cast<long>(v * 100), text); }

// Display texts of derived values.
void showRate(const AVarnPhaser& fx, float, char* text) {
    vst2::float2string(fx.getLfoRate(), text);
}
void showStages(const AVarnPhaser& fx, float, char* text) {
    vst2::long2string(fx.getStageCount(), text);
}
void showDrive(const AVarnPhaser& fx, float, char* text) {
    vst2::float2string(fx.getDistAmount(), text);
}
void showFeedback(const AVarnPhaser& fx, float, char* text) {
    vst2::float2string(fx.getFeedbackCoef(), text);
}

}  // namespace

using P = AVarnPhaserProgram;
using FX = AVarnPhaser;

// The rows are in parameter order; a program is applied in the order of its
// record's fields (the program order below), and the stored Feedback value
// is the host's (only the coefficient is scaled). The properties of Attack,
// Release, Extend and the stage count are their steps. The apply functions
// call their members directly (vst2::calls): g++ 12 with -fsanitize=bounds
// calls the wrong function through a member-function pointer read from an
// indexed table at run time.
const AVarnPhaser::Table AVarnPhaser::kTable = {
    {
        // name, label, display, program field, apply, initial, steps
        {"Attack", "ms", showAttack, &P::attack, vst2::calls<&FX::SetAttack>, 0.01f,
         vst2::integerSteps(0, 400, 1, 25)},
        {"Release", "ms", showRelease, &P::release, vst2::calls<&FX::SetRelease>, 0.01f,
         vst2::integerSteps(0, 1000, 1, 50)},
        {"Min Envelope", "amount", showFloat, &P::minEnv, vst2::calls<&FX::SetMinEnv>, 0.0f},
        {"Max Envelope", "amount", showFloat, &P::maxEnv, vst2::calls<&FX::SetMaxEnv>, 1.0f},
        {"Mixture (ENV-LFO)", "amount", showFloat, &P::envLfoMix, vst2::calls<&FX::SetMixture>,
         0.0f},
        {"Frequency", "Hz", showRate, &P::frequency, vst2::calls<&FX::SetFreq>, 0.3f},
        {"Stereo", "phase", showFloat, &P::stereo, vst2::calls<&FX::SetStereo>, 0.5f},
        {"Min Frequency", "amount", showFloat, &P::minFreq, vst2::calls<&FX::SetMinFreq>, 0.0f},
        {"Max Frequency", "amount", showFloat, &P::maxFreq, vst2::calls<&FX::SetMaxFreq>, 0.9f},
        {"Extend freq range", "", showSwitch, &P::extend, vst2::calls<&FX::SetExtend>, 0.0f,
         vst2::integerSteps(0, 1, 1, 1, true)},
        // 11/23: 13 stages.
        {"Number of Stages", "", showStages, &P::stages, vst2::calls<&FX::SetnStages>, 0.47826087f,
         vst2::integerSteps(phaser::kMinStages, phaser::kMaxStages, 1, 3, true)},
        {"Distortion", "amount", showDrive, &P::distortion, vst2::calls<&FX::SetDist>, 0.7f},
        {"Feedback", "amount", showFeedback, &P::feedback, vst2::calls<&FX::applyFeedback>, 0.7f},
        {"Out Gain", "dB", showGain, &P::outGain, vst2::calls<&FX::SetGain>, 0.5f},
        // Read at every sample; nothing to recompute.
        {"Mixture (Dry-Wet)", "% dry", showPercent, &P::dryWet, nullptr, 0.0f},
    },
    "Init",
    vst2::NameDisplay::kNumberedInit,
    {{kAttack, kRelease, kMinEnv, kMaxEnv, kDist, kFeedback, kFreq, kStereo, kMinFreq, kMaxFreq,
      kMixture, kGain, kDryWet, kExtend, kStages}},
};

AVarnPhaser::AVarnPhaser(vst2::HostCallback host) : TableEffect(host, kNumPrograms, kTable) {
    nStages = phaser::kMinStages;
    for (auto& ch : channels_) {
        ch.clear();
        ch.osc1 = 0.0;
        ch.osc2 = 0.0;
    }
    // A program keeps its stage count as SetnStages stores it once the
    // program is selected ((13 - 3) / 20 for the initial 11/23), so every
    // fresh program's record already holds that: a bank read record by
    // record without selecting each program holds what the effect shows.
    for (int32_t p = 0; p < kNumPrograms; ++p)
        if (AVarnPhaserProgram* record = programRecord(p))
            record->stages = static_cast<float>((phaser::stageCountFor(record->stages) - 3) / 20.0);
    setProgram(0);  // this class's own setParameter: no editor exists yet
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    canProcessReplacing(true);
    setUniqueID(vst2::fourCC("AVaP"));

    const int32_t frames = getBlockSize() < kMaxNoiseFrames ? getBlockSize() : kMaxNoiseFrames;
    noise_ = new (std::nothrow) float[frames];
    if (noise_) {
        noiseLength_ = frames;
        phaser::InitNoise(noise_, frames);
    }
    suspend();
}

AVarnPhaser::~AVarnPhaser() { delete[] noise_; }

// --- Recompute operations -------------------------------------------------

void AVarnPhaser::SetAttack() {
    const phaser::Smoothing s = phaser::attackSmoothing(values_[kAttack], getSampleRate());
    attackCoef = s.coef;
    attackComp = s.complement;
    envResetRequest_ = true;
}

void AVarnPhaser::SetRelease() {
    const phaser::Smoothing s = phaser::releaseSmoothing(values_[kRelease], getSampleRate());
    releaseCoef = s.coef;
    releaseComp = s.complement;
    envResetRequest_ = true;
}


void AVarnPhaser::SetEnvelopeMap() {
    const phaser::EnvelopeMap m = phaser::envelopeMap(values_[kMinEnv], values_[kMaxEnv]);
    envOffset = m.offset;
    envScale = m.scale;
}
void AVarnPhaser::SetMinEnv() { SetEnvelopeMap(); }
void AVarnPhaser::SetMaxEnv() { SetEnvelopeMap(); }

void AVarnPhaser::SetLfoMap() {
    const phaser::LfoMap m =
        phaser::lfoMap(values_[kMixture], values_[kMinFreq], values_[kMaxFreq]);
    lfoCenter = m.center;
    lfoDepth = m.depth;
}
void AVarnPhaser::SetMixture() { SetLfoMap(); }
void AVarnPhaser::SetMinFreq() { SetLfoMap(); }
void AVarnPhaser::SetMaxFreq() { SetLfoMap(); }

void AVarnPhaser::SetFreq() {
    const float rate = phaser::lfoRateHz(values_[kFreq], values_[kExtend] == 1.0f);
    lfoRate = rate;
    const phaser::OscillatorStart o =
        phaser::oscillatorStart(rate, getSampleRate(), values_[kStereo]);
    restartL1_ = o.leftOsc1;
    restartL2_ = o.leftOsc2;
    restartR1_ = o.rightOsc1;
    restartR2_ = o.rightOsc2;
    oscCoef = o.coef;
    // Release: the values above are visible to whoever sees the flag.
    oscRestartRequest_.store(true, std::memory_order_release);
}
void AVarnPhaser::SetStereo() { SetFreq(); }
void AVarnPhaser::SetExtend() { SetFreq(); }

void AVarnPhaser::SetnStages() {
    const int n = phaser::stageCountFor(values_[kStages]);
    if (n >= phaser::kMinStages && n <= phaser::kMaxStages) {
        const int old = nStages;
        if (n > old) {
            // Stages old .. n-1 join the chain and start from silence.
            const uint32_t bits = ((1u << n) - 1u) & ~((1u << old) - 1u);
            stageClearMask_.fetch_or(bits, std::memory_order_relaxed);
        }
        nStages = n;
    }
    // Stored so that it maps back to exactly this count: n = floor(20 v + 3.5).
    store(kStages, static_cast<float>((nStages - 3) / 20.0));
}

void AVarnPhaser::SetStageUp() {
    const int n = nStages;
    if (n > 22) return;
    setParameter(kStages, static_cast<float>((n - 2) / 20.0));
}

void AVarnPhaser::SetStageDown() {
    const int n = nStages;
    if (n < 4) return;
    setParameter(kStages, static_cast<float>((n - 4) / 20.0));
}

void AVarnPhaser::SetDist() {
    const phaser::Saturator s = phaser::saturator(values_[kDist]);
    distAmount = s.amount;
    distNorm = s.norm;
}

void AVarnPhaser::applyFeedback() {
    // The parameter keeps the host's value; only the coefficient is scaled,
    // so a program recalled any number of times keeps its feedback.
    feedbackCoef = static_cast<float>(0.99 * values_[kFeedback]);
    SetFeed();
}

void AVarnPhaser::SetFeed() { outGain = phaser::outputGain(feedbackCoef, values_[kGain]); }
void AVarnPhaser::SetGain() { SetFeed(); }

// --- Programs ---------------------------------------------------------------

bool AVarnPhaser::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
    return storedProgramName(index, text);
}

bool AVarnPhaser::copyProgram(int32_t destination) { return copyCurrentProgram(destination); }

// --- Identity -----------------------------------------------------------------

bool AVarnPhaser::getInputProperties(int32_t index, vst2::VstPinProperties* properties) {
    if (index < 0 || index > 1) return false;
    std::snprintf(properties->label, sizeof properties->label, "VarnPhaser %ld In",
                  static_cast<long>(index + 1));
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

bool AVarnPhaser::getOutputProperties(int32_t index, vst2::VstPinProperties* properties) {
    if (index < 0 || index > 1) return false;
    std::snprintf(properties->label, sizeof properties->label, "VarnPhaser %ld Out",
                  static_cast<long>(index + 1));
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}

bool AVarnPhaser::getEffectName(char* name) {
    std::strcpy(name, "VarnPhaser");
    return true;
}

bool AVarnPhaser::getVendorString(char* text) {
    std::strcpy(text, "Tobrin's freeware stuff");
    return true;
}

bool AVarnPhaser::getProductString(char* text) {
    std::strcpy(text, "Freeware VST (and compatible) plug");
    return true;
}

// --- Host state -------------------------------------------------------------

void AVarnPhaser::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    // Clears both envelopes and restarts both LFOs; the stages keep their state.
    SetAttack();
    SetFreq();
    SetRelease();
}

void AVarnPhaser::setBlockSize(int32_t size) {
    AudioEffectX::setBlockSize(size);
    if (size <= 0) return;
    const int32_t frames = size < kMaxNoiseFrames ? size : kMaxNoiseFrames;
    // The new table is built first: if it cannot be had, the old one stays.
    float* table = new (std::nothrow) float[frames];
    if (!table) return;
    phaser::InitNoise(table, frames);
    float* old = noise_;
    noise_ = table;
    noiseLength_ = frames;
    delete[] old;
}

void AVarnPhaser::suspend() { clearAllRequest_ = true; }

// --- Processing -------------------------------------------------------------

void AVarnPhaser::applyRequests() {
    if (clearAllRequest_.exchange(false)) {
        stageClearMask_.store(0, std::memory_order_relaxed);
        for (auto& ch : channels_) ch.clear();
    }
    const uint32_t mask = stageClearMask_.exchange(0, std::memory_order_relaxed);
    if (mask) {
        for (int k = 0; k < phaser::kMaxStages; ++k) {
            if (!(mask & (1u << k))) continue;
            for (auto& ch : channels_) {
                ch.stageOut[k] = 0.0f;
                ch.stageIn[k] = 0.0f;
            }
        }
    }
    if (envResetRequest_.exchange(false)) {
        for (auto& ch : channels_) ch.env = 0.0f;
    }
    if (oscRestartRequest_.exchange(false, std::memory_order_acquire)) {
        channels_[0].osc1 = restartL1_;
        channels_[0].osc2 = restartL2_;
        channels_[1].osc1 = restartR1_;
        channels_[1].osc2 = restartR2_;
    }
}

phaser::Coefficients AVarnPhaser::snapshot() const {
    phaser::Coefficients c;
    c.attackCoef = attackCoef;
    c.attackComp = attackComp;
    c.releaseCoef = releaseCoef;
    c.releaseComp = releaseComp;
    c.oscCoef = oscCoef;
    c.envMix = values_[kMixture];
    c.envOffset = envOffset;
    c.envScale = envScale;
    c.lfoCenter = lfoCenter;
    c.lfoDepth = lfoDepth;
    c.distAmount = distAmount;
    c.distNorm = distNorm;
    c.feedbackCoef = feedbackCoef;
    c.dryWet = values_[kDryWet];
    c.outGain = outGain;
    c.nStages = nStages;
    return c;
}

template <bool Accumulate>
void AVarnPhaser::run(float** inputs, float** outputs, int32_t frames) {
    applyRequests();
    const phaser::Coefficients c = snapshot();
    const float* noise = noise_;
    const int32_t length = noiseLength_;
    if (!noise || length <= 0) return;
    // A call longer than the block size the host set runs in pieces, each
    // starting the noise table again.
    for (int32_t done = 0; done < frames;) {
        const int32_t n = frames - done < length ? frames - done : length;
        phaser::processBlock<Accumulate>(c, channels_[0], channels_[1], inputs[0] + done,
                                         inputs[1] + done, outputs[0] + done, outputs[1] + done,
                                         noise, n);
        done += n;
    }
}

// The kernel of both audio entry points (kernel.h).
template void AVarnPhaser::run<true>(float**, float**, int32_t);
template void AVarnPhaser::run<false>(float**, float**, int32_t);
