#include "qeleffect.h"

#include <cstring>
#include <new>

#include "qelformat.h"

namespace {

// Display texts, from the core's own values.
void showInputGain(const CCompressor& c, char* text) { dB2string2(c.inputGain(), text); }
void showAttack(const CCompressor& c, char* text) { float2string2(c.attackTime(), text); }
void showRelease(const CCompressor& c, char* text) { float2string2(c.releaseTime(), text); }
void showAmount(const CCompressor& c, char* text) { float2string2(50.0f * c.amount(), text); }
void showOutputGain(const CCompressor& c, char* text) { dB2string2(c.outputGain(), text); }
void showSaturate(const CCompressor& c, char* text) { std::strcpy(text, c.saturate() ? "on" : "off"); }

struct QelParam {
    const char* name;
    const char* label;
    float Qelprogram::*field;
    void (CCompressor::*apply)(float);
    void (*display)(const CCompressor&, char*);
    float initial;
};

const QelParam kParams[Qeleffect::kNumParams] = {
    {"Input gain", "dB", &Qelprogram::inputGain, &CCompressor::setPreamp, showInputGain, 0.5f},
    {"Attack", "ms", &Qelprogram::attack, &CCompressor::setAttack, showAttack, 0.3f},
    {"Release", "ms", &Qelprogram::release, &CCompressor::setRelease, showRelease, 0.1f},
    {"Amount", "", &Qelprogram::amount, &CCompressor::setAmount, showAmount, 0.6f},
    {"Output gain", "dB", &Qelprogram::outputGain, &CCompressor::setPostamp, showOutputGain, 0.6f},
    {"Saturate", "", &Qelprogram::saturate, &CCompressor::setSaturate, showSaturate, 1.0f},
};

// setProgram applies the times first, then the two table parameters, then
// input gain and the saturation switch.
const int32_t kProgramOrder[Qeleffect::kNumParams] = {
    Qeleffect::kAttack,     Qeleffect::kRelease,   Qeleffect::kAmount,
    Qeleffect::kOutputGain, Qeleffect::kInputGain, Qeleffect::kSaturate,
};

bool validParam(int32_t index) { return index >= 0 && index < Qeleffect::kNumParams; }

}  // namespace

Qeleffect::Qeleffect(vst2::HostCallback host) : AudioEffectX(host, kNumPrograms, kNumParams) {
    programs = new (std::nothrow) Qelprogram[kNumPrograms];
    if (programs) {
        for (int32_t p = 0; p < kNumPrograms; ++p) {
            vst2::copyText(programs[p].name, "Init", sizeof programs[p].name);
            for (const QelParam& param : kParams) programs[p].*param.field = param.initial;
        }
    }
    core = new (std::nothrow) CCompressor(getSampleRate());
    for (auto& v : values) v = 0.0f;
    if (!constructionFailed()) setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    setUniqueID(vst2::fourCC("QelF"));
    resume();
}

Qeleffect::~Qeleffect() {
    delete[] programs;
    delete core;
}

bool Qeleffect::constructionFailed() const { return !programs || !core || !core->ok(); }

void Qeleffect::setParameter(int32_t index, float value) {
    if (validParam(index) && programs && core) {
        const QelParam& p = kParams[index];
        programs[curProgram].*p.field = value;
        values[index] = value;
        (core->*p.apply)(value);
    }
    if (getEditor()) postUpdateEditor();
}

float Qeleffect::getParameter(int32_t index) {
    return validParam(index) ? values[index].load() : 0.0f;
}

void Qeleffect::setProgram(int32_t program) {
    if (!programs || program < 0 || program >= kNumPrograms) return;
    curProgram = program;
    // Copied first: setParameter writes each value back into the program.
    const Qelprogram prog = programs[program];
    for (int32_t index : kProgramOrder) setParameter(index, prog.*kParams[index].field);
}

// Longer names are cut to the record's 23 characters.
void Qeleffect::setProgramName(char* name) {
    if (programs) vst2::copyText(programs[curProgram].name, name, sizeof programs[0].name);
}

void Qeleffect::getProgramName(char* name) {
    if (!programs) {
        *name = 0;
        return;
    }
    vst2::programDisplayName(programs[curProgram].name, curProgram, name);
}

void Qeleffect::getParameterLabel(int32_t index, char* label) {
    if (validParam(index)) std::strcpy(label, kParams[index].label);
}

void Qeleffect::getParameterDisplay(int32_t index, char* text) {
    if (validParam(index) && core) kParams[index].display(*core, text);
}

void Qeleffect::getParameterName(int32_t index, char* text) {
    if (validParam(index)) std::strcpy(text, kParams[index].name);
}

void Qeleffect::process(float** inputs, float** outputs, int32_t frames) {
    core->process(inputs, outputs, frames);
}

void Qeleffect::processReplacing(float** inputs, float** outputs, int32_t frames) {
    core->processReplacing(inputs, outputs, frames);
}

void Qeleffect::suspend() {
    if (core) core->Suspend();
}

void Qeleffect::resume() {}

void Qeleffect::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    if (core) core->setSamplerate(rate);
}

bool Qeleffect::getOutputProperties(int32_t index, vst2::VstPinProperties* properties) {
    if (index < 0 || index > 1) return false;
    vst2::copyText(properties->label, index == 0 ? "Qel Left" : "Qel Right",
                   sizeof properties->label);
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}
