#include "avarnphaser.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace {

// The noise table never grows beyond this many frames (4 MiB); a longer
// block size is served in pieces, as any call longer than the table is.
constexpr int32_t kMaxNoiseFrames = 1 << 20;

}  // namespace

using P = AVarnPhaserProgram;
using FX = AVarnPhaser;

// Plain function pointers, not pointers to member functions: g++ 12 with
// -fsanitize=bounds calls the wrong function through a member-function
// pointer read from an indexed table.
const AVarnPhaser::ParamInfo AVarnPhaser::kParams[kNumParams] = {
    // name, label, host display, applied by, program field
    {"Attack", "ms", &FX::showAttack, [](FX& fx) { fx.SetAttack(); }, &P::attack},
    {"Release", "ms", &FX::showRelease, [](FX& fx) { fx.SetRelease(); }, &P::release},
    {"Min Envelope", "amount", &FX::showFloat, [](FX& fx) { fx.SetMinEnv(); }, &P::minEnv},
    {"Max Envelope", "amount", &FX::showFloat, [](FX& fx) { fx.SetMaxEnv(); }, &P::maxEnv},
    {"Mixture (ENV-LFO)", "amount", &FX::showFloat, [](FX& fx) { fx.SetMixture(); }, &P::envLfoMix},
    {"Frequency", "Hz", &FX::showRate, [](FX& fx) { fx.SetFreq(); }, &P::frequency},
    {"Stereo", "phase", &FX::showFloat, [](FX& fx) { fx.SetStereo(); }, &P::stereo},
    {"Min Frequency", "amount", &FX::showFloat, [](FX& fx) { fx.SetMinFreq(); }, &P::minFreq},
    {"Max Frequency", "amount", &FX::showFloat, [](FX& fx) { fx.SetMaxFreq(); }, &P::maxFreq},
    {"Extend freq range", "", &FX::showSwitch, [](FX& fx) { fx.SetExtend(); }, &P::extend},
    {"Number of Stages", "", &FX::showStages, [](FX& fx) { fx.SetnStages(); }, &P::stages},
    {"Distortion", "amount", &FX::showDrive, [](FX& fx) { fx.SetDist(); }, &P::distortion},
    {"Feedback", "amount", &FX::showFeedback, [](FX& fx) { fx.applyFeedback(); }, &P::feedback},
    {"Out Gain", "dB", &FX::showGain, [](FX& fx) { fx.SetGain(); }, &P::outGain},
    // Read at every sample; nothing to recompute.
    {"Mixture (Dry-Wet)", "% dry", &FX::showPercent, [](FX&) {}, &P::dryWet},
};

const int AVarnPhaser::kRecordOrder[kNumParams] = {
    kAttack, kRelease, kMinEnv,  kMaxEnv, kDist,   kFeedback, kFreq,   kStereo,
    kMinFreq, kMaxFreq, kMixture, kGain,   kDryWet, kExtend,   kStages,
};

AVarnPhaser::AVarnPhaser(vst2::HostCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    programs_ = new (std::nothrow) AVarnPhaserProgram[kNumPrograms];
    for (auto& v : values_) v = 0.0f;
    nStages = phaser::kMinStages;
    for (auto& ch : channels_) {
        ch.clear();
        ch.osc1 = 0.0;
        ch.osc2 = 0.0;
    }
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

AVarnPhaser::~AVarnPhaser() {
    delete[] programs_;
    delete[] noise_;
}

// --- Parameters -----------------------------------------------------------

void AVarnPhaser::setParameter(int32_t index, float value) {
    if (index >= 0 && index < kNumParams) {
        values_[index] = value;
        if (programs_) programs_[curProgram].*(kParams[index].field) = value;
        kParams[index].apply(*this);
    }
    postUpdateEditor();
}

float AVarnPhaser::getParameter(int32_t index) {
    return index >= 0 && index < kNumParams ? values_[index].load() : 0.0f;
}

void AVarnPhaser::getParameterName(int32_t index, char* text) {
    if (index >= 0 && index < kNumParams) std::strcpy(text, kParams[index].name);
}

void AVarnPhaser::getParameterLabel(int32_t index, char* label) {
    if (index >= 0 && index < kNumParams) std::strcpy(label, kParams[index].label);
}

void AVarnPhaser::getParameterDisplay(int32_t index, char* text) {
    if (index >= 0 && index < kNumParams) kParams[index].display(*this, index, text);
}

void AVarnPhaser::showFloat(AVarnPhaser& fx, int32_t index, char* text) {
    vst2::float2string(fx.values_[index], text);
}
// The attack time constant in ms (0.4 s at 1).
void AVarnPhaser::showAttack(AVarnPhaser& fx, int32_t index, char* text) {
    vst2::float2string(fx.values_[index] * 400, text);
}
// The release time constant in ms (1 s at 1).
void AVarnPhaser::showRelease(AVarnPhaser& fx, int32_t index, char* text) {
    vst2::float2string(fx.values_[index] * 1000, text);
}
void AVarnPhaser::showRate(AVarnPhaser& fx, int32_t, char* text) {
    vst2::float2string(fx.lfoRate, text);
}
void AVarnPhaser::showSwitch(AVarnPhaser& fx, int32_t index, char* text) {
    std::strcpy(text, fx.values_[index] == 1.0f ? "on" : "off");
}
void AVarnPhaser::showStages(AVarnPhaser& fx, int32_t, char* text) {
    vst2::long2string(fx.nStages, text);
}
void AVarnPhaser::showDrive(AVarnPhaser& fx, int32_t, char* text) {
    vst2::float2string(fx.distAmount, text);
}
void AVarnPhaser::showFeedback(AVarnPhaser& fx, int32_t, char* text) {
    vst2::float2string(fx.feedbackCoef, text);
}
// 0.5 is 0 dB.
void AVarnPhaser::showGain(AVarnPhaser& fx, int32_t index, char* text) {
    vst2::dB2string(2 * fx.values_[index], text);
}
// The dry share in whole percent.
void AVarnPhaser::showPercent(AVarnPhaser& fx, int32_t index, char* text) {
    vst2::long2string(static_cast<long>(fx.values_[index] * 100), text);
}

bool AVarnPhaser::getParameterProperties(int32_t index, vst2::VstParameterProperties* p) {
    struct Row {
        int32_t index, flags, lower, upper, step, largeStep;
    };
    constexpr int32_t kBounds = vst2::kVstParameterUsesIntegerMinMax;
    constexpr int32_t kStep = vst2::kVstParameterUsesIntStep;
    constexpr int32_t kSwitch = vst2::kVstParameterIsSwitch;
    static const Row kRows[] = {
        {kAttack, kBounds | kStep, 0, 400, 1, 25},
        {kRelease, kBounds | kStep, 0, 1000, 1, 50},
        {kExtend, kSwitch | kBounds | kStep, 0, 1, 1, 1},
        {kStages, kSwitch | kBounds | kStep, phaser::kMinStages, phaser::kMaxStages, 1, 3},
    };
    for (const Row& r : kRows) {
        if (r.index != index) continue;
        p->flags = r.flags;
        p->minInteger = r.lower;
        p->maxInteger = r.upper;
        p->stepInteger = r.step;
        p->largeStepInteger = r.largeStep;
        return true;
    }
    return false;
}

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
    const float stored = static_cast<float>((nStages - 3) / 20.0);
    values_[kStages] = stored;
    if (programs_) programs_[curProgram].stages = stored;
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

void AVarnPhaser::setProgram(int32_t program) {
    if (!programs_ || program < 0 || program >= kNumPrograms) return;
    curProgram = program;
    for (int slot = 0; slot < kNumParams; ++slot) {
        const int index = kRecordOrder[slot];
        setParameter(index, programs_[program].*(kParams[index].field));
    }
}

void AVarnPhaser::setProgramName(char* name) {
    if (programs_) vst2::copyText(programs_[curProgram].name, name, sizeof programs_[0].name);
}

void AVarnPhaser::getProgramName(char* name) {
    if (programs_) vst2::programDisplayName(programs_[curProgram].name, curProgram, name);
}

bool AVarnPhaser::getProgramNameIndexed(int32_t /*category*/, int32_t index, char* text) {
    if (!programs_ || index < 0 || index >= kNumPrograms) return false;
    vst2::copyText(text, programs_[index].name, sizeof programs_[0].name);
    return true;
}

bool AVarnPhaser::copyProgram(int32_t destination) {
    if (!programs_ || destination < 0 || destination >= kNumPrograms) return false;
    programs_[destination] = programs_[curProgram];
    return true;
}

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

void AVarnPhaser::process(float** inputs, float** outputs, int32_t frames) {
    run<true>(inputs, outputs, frames);
}

void AVarnPhaser::processReplacing(float** inputs, float** outputs, int32_t frames) {
    run<false>(inputs, outputs, frames);
}
