/*
 * Joins the host's parameter calls to one CCompressor. A table gives each parameter its name,
 * unit, program field, initial value, the core setter that applies it and the function that prints
 * it. Values go from the program through the setters into the core, and the texts are read back
 * from the core, so a display shows what the core holds, not the value passed in. The core must
 * therefore exist before a program is applied.
 */
#include "qeleffect.h"

#include <cstring>
#include <new>

#include "qelformat.h"

namespace {

// Display texts, from the core's own values.
void showInputGain(const CCompressor& c, char* text) { dB2string2(c.inputGain(), text); }
void showAttack(const CCompressor& c, char* text) { float2string2(c.attackTime(), text); }
void showRelease(const CCompressor& c, char* text) { float2string2(c.releaseTime(), text); }
// The core's amount is scaled by 50 for the text: an amount of 1.5 reads "75.00".
void showAmount(const CCompressor& c, char* text) { float2string2(50.0f * c.amount(), text); }
void showOutputGain(const CCompressor& c, char* text) { dB2string2(c.outputGain(), text); }
void showSaturate(const CCompressor& c, char* text) { std::strcpy(text, c.saturate() ? "on" : "off"); }

}  // namespace

// setProgram applies the times first, then the two table parameters, then
// input gain and the saturation switch.
const Qeleffect::Table Qeleffect::kTable = {
    {
        // name, label, display, program field, apply, initial
        {"Input gain", "dB", fromCore<showInputGain>, &Qelprogram::inputGain,
         toCore<&CCompressor::setPreamp>, 0.5f},
        {"Attack", "ms", fromCore<showAttack>, &Qelprogram::attack, toCore<&CCompressor::setAttack>,
         0.3f},
        {"Release", "ms", fromCore<showRelease>, &Qelprogram::release,
         toCore<&CCompressor::setRelease>, 0.1f},
        {"Amount", "", fromCore<showAmount>, &Qelprogram::amount, toCore<&CCompressor::setAmount>,
         0.6f},
        {"Output gain", "dB", fromCore<showOutputGain>, &Qelprogram::outputGain,
         toCore<&CCompressor::setPostamp>, 0.6f},
        {"Saturate", "", fromCore<showSaturate>, &Qelprogram::saturate,
         toCore<&CCompressor::setSaturate>, 1.0f},
    },
    "Init",
    vst2::NameDisplay::kNumberedInit,
    {{kAttack, kRelease, kAmount, kOutputGain, kInputGain, kSaturate}},
};

Qeleffect::Qeleffect(vst2::HostCallback host) : TableEffect(host, kNumPrograms, kTable) {
    core = new (std::nothrow) CCompressor(getSampleRate());
    // Applying program 0 pushes its six values into the core, so this has to follow the core's
    // creation and is skipped when that failed.
    if (!constructionFailed()) setProgram(0);
    setNumInputs(2);
    setNumOutputs(2);
    canProcessReplacing(true);
    hasVu(false);
    hasClip(false);
    // A derived class can replace this ID, since its constructor body runs later; Qeledit does so.
    setUniqueID(vst2::fourCC("QelF"));
    resume();
}

Qeleffect::~Qeleffect() { delete core; }

// The null test comes before ok(), so a core that could not be allocated counts as a failure and
// is not dereferenced.
bool Qeleffect::constructionFailed() const { return programsMissing() || !core || !core->ok(); }

void Qeleffect::suspend() {
    if (core) core->Suspend();
}

void Qeleffect::resume() {}

void Qeleffect::setSampleRate(float rate) {
    AudioEffectX::setSampleRate(rate);
    if (core) core->setSamplerate(rate);
}

bool Qeleffect::getOutputProperties(int32_t index, vst2::VstPinProperties* properties) {
    // Only pins 0 and 1 exist; for any other index the properties stay untouched.
    if (index < 0 || index > 1) return false;
    vst2::copyText(properties->label, index == 0 ? "Qel Left" : "Qel Right",
                   sizeof properties->label);
    properties->flags = vst2::kVstPinIsActive | vst2::kVstPinIsStereo;
    return true;
}
