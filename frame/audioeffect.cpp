/*
 * Connects the C function pointers a host calls to the C++ effect object behind them. A host call
 * enters through one of the static trampolines at the end, which recovers the object from the
 * descriptor, checks or clamps the arguments and then makes a virtual call. Requests with an
 * opcode go on to dispatcher, where the second-generation class looks first and passes what it
 * does not handle to the base. Texts travel through a local scratch buffer, so the host's memory
 * is written only with the host's own bound. The descriptor is a member of the effect, so closing
 * the effect ends the descriptor's life too.
 */
#include "audioeffect.h"

#include "hostquirks.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "version.h"

namespace vst2 {

namespace {

// Scratch size for texts the plug-in writes before the frame bounds them.
constexpr size_t kScratch = 256;

// The plug-in writes into this scratch first; what it wrote is then copied
// to the host's buffer with the host's bound. A plug-in that writes nothing
// (an index it does not know) leaves the host's buffer untouched.
struct Scratch {
    // A marker byte rather than zero, because an empty text is a valid answer: a plug-in that
    // stores just a terminator has written, and the host then gets the empty string.
    static constexpr char kUnwritten = '\x01';
    Scratch() {
        std::memset(text, kUnwritten, sizeof text);
        // Keeps the buffer terminated even if the plug-in fills it without a terminator; copyTo
        // sets this byte again because the plug-in may have overwritten it.
        text[kScratch - 1] = '\0';
    }
    // Judges by the first byte alone, so a plug-in must write its text from the start of the
    // buffer.
    bool written() const { return text[0] != kUnwritten; }
    // Copies what the plug-in wrote to `dst`, at most capacity - 1 characters.
    void copyTo(void* dst, size_t capacity) {
        if (!written()) return;
        text[kScratch - 1] = '\0';
        copyText(static_cast<char*>(dst), text, capacity);
    }
    char text[kScratch];
};

AudioEffect* effectOf(AEffect* e) {
    // Null covers a missing descriptor and one without the magic number; each trampoline turns
    // that into a no-op or a zero result.
    if (!e || e->magic != kEffectMagic) return nullptr;
    return static_cast<AudioEffect*>(e->object);
}

// Checks the pointer arrays and each channel pointer up to the counts given. Zero frames pass, so
// process and processReplacing must cope with an empty block.
bool framesOk(float** inputs, float** outputs, int32_t frames, int32_t nIn, int32_t nOut) {
    if (frames < 0 || !inputs || !outputs) return false;
    for (int32_t i = 0; i < nIn; ++i)
        if (!inputs[i]) return false;
    for (int32_t i = 0; i < nOut; ++i)
        if (!outputs[i]) return false;
    return true;
}

}  // namespace

AEffEditor::AEffEditor(AudioEffect* e) : effect(e) {
    // An editor built with a null effect is registered nowhere, so its creator keeps ownership.
    if (effect) effect->setEditor(this);
}

AudioEffect::AudioEffect(HostCallback host, int32_t programs, int32_t params)
    : audioMaster(host), numPrograms(programs), numParams(params) {
    // Zeroing comes first: setFlag ors bits into flags, and fields not set below, such as
    // initialDelay, must start at 0.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = &AudioEffect::dispatchEffect;
    cEffect.process = &AudioEffect::processEffect;
    cEffect.setParameter = &AudioEffect::setParameterEffect;
    cEffect.getParameter = &AudioEffect::getParameterEffect;
    cEffect.numPrograms = programs;
    cEffect.numParams = params;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    cEffect.ioRatio = 1.0f;
    // Stored as an AudioEffect pointer, the same type effectOf casts back to; storing a derived
    // pointer here could give a wrong address after the cast through void.
    cEffect.object = this;
    cEffect.uniqueID = fourCC("NoEf");
    cEffect.version = kSuiteVersionNumber;
    cEffect.processReplacing = &AudioEffect::processReplacingEffect;
}

AudioEffect::~AudioEffect() {
    // Runs after the derived effect's destructor, so an editor's destructor may no longer use
    // anything of the derived class.
    delete editor;
    editor = nullptr;
    cEffect.object = nullptr;
    cEffect.magic = 0;
}

void AudioEffect::setEditor(AEffEditor* e) {
    editor = e;
    setFlag(effFlagsHasEditor, e != nullptr);
}

void AudioEffect::setParameterAutomated(int32_t index, float value) {
    // The value is stored before the host is told, so a host that reads the parameter back inside
    // the callback sees the new one. The clamp in setParameterEffect is not on this path, so the
    // caller must pass a value in 0..1.
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

intptr_t AudioEffect::callHost(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                               float opt) const {
    if (!audioMaster) return 0;
    return audioMaster(const_cast<AEffect*>(&cEffect), opcode, index, value, ptr, opt);
}

intptr_t AudioEffect::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt) {
    switch (opcode) {
        case effOpen:
            return 0;
        case effSetProgram:
            // Checked as the host's full-width value, before any narrowing.
            if (value >= 0 && value < numPrograms) setProgram(static_cast<int32_t>(value));
            return 0;
        case effGetProgram:
            return curProgram;
        case effSetProgramName: {
            if (!ptr) return 0;
            // Read with a bound; each plug-in cuts it to its record's capacity.
            char name[kScratch];
            copyText(name, static_cast<const char*>(ptr), sizeof name);
            setProgramName(name);
            return 0;
        }
        case effGetProgramName: {
            if (!ptr) return 0;
            Scratch s;
            getProgramName(s.text);
            s.copyTo(ptr, kProgramNameCapacity);
            return 0;
        }
        case effGetParamLabel:
        case effGetParamDisplay:
        case effGetParamName: {
            if (!ptr) return 0;
            Scratch s;
            if (opcode == effGetParamLabel)
                getParameterLabel(index, s.text);
            else if (opcode == effGetParamDisplay)
                getParameterDisplay(index, s.text);
            else
                getParameterName(index, s.text);
            s.copyTo(ptr, kParamTextCapacity);
            return 0;
        }
        case effGetVu:
            // Scales 1.0 to 32767 and cuts the fraction: 0.5 gives 16383.5, returned as 16383.
            return static_cast<intptr_t>(getVu() * 32767.0f);
        case effSetSampleRate:
            // A rejected rate leaves the previous one in force; NaN fails isfinite.
            if (std::isfinite(opt) && opt > 0) setSampleRate(opt);
            return 0;
        case effSetBlockSize:
            if (value > 0 && value <= std::numeric_limits<int32_t>::max())
                setBlockSize(static_cast<int32_t>(value));
            return 0;
        case effMainsChanged:
            if (value)
                resume();
            else
                suspend();
            return 0;
        case effEditGetRect:
            if (!ptr) return 0;
            if (!editor) {
                *static_cast<ERect**>(ptr) = nullptr;
                return 0;
            }
            return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
        case effEditOpen:
            return editor && editor->open(ptr) ? 1 : 0;
        case effEditClose:
            if (editor) editor->close();
            return 0;
        case effEditIdle:
            if (editor) editor->idle();
            return 0;
        case effIdentify:
            return fourCC("NvEf");
        case effGetChunk:
            if (!ptr) return 0;
            *static_cast<void**>(ptr) = nullptr;
            // The host's pointer was cleared just above, so an effect without chunk support leaves
            // null there and returns size 0. A nonzero index asks for a single preset.
            return getChunk(static_cast<void**>(ptr), index != 0);
        case effSetChunk:
            // A size of 0 is let through, so setChunk must handle an empty record.
            if (!ptr || value < 0 || value > std::numeric_limits<int32_t>::max()) return 0;
            return setChunk(ptr, static_cast<int32_t>(value), index != 0);
        case effVendorSpecific:
            return editor ? editor->vendorSpecific(index, value, ptr, opt) : 0;
        // Asked by second-generation hosts only; a first-generation host
        // never sends them.
        case effCanBeAutomated:
            return index >= 0 && index < numParams ? 1 : 0;
        case effGetPlugCategory:
            return kPlugCategEffect;
        default:
            return 0;
    }
}

bool AudioEffectX::hostReadsIntegerBoundsAsUnits() {
    // -1 means not asked yet, 0 no, 1 yes. Two threads arriving together may both ask the host,
    // which only repeats the query.
    int8_t known = boundsAsUnits.load();
    if (known < 0) {
        // Zero-filled, so with no host, or one that writes nothing, the name tested is empty; that
        // answer is kept as well.
        char product[kScratch] = {};
        callHost(audioMasterGetProductString, 0, 0, product);
        product[sizeof product - 1] = 0;
        known = readsIntegerBoundsAsUnits(product) ? 1 : 0;
        boundsAsUnits.store(known);
    }
    return known == 1;
}

intptr_t AudioEffectX::dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                  float opt) {
    switch (opcode) {
        case effGetProgramNameIndexed: {
            if (!ptr) return 0;
            Scratch s;
            // Here value carries the category and index the program. On false the host's buffer is
            // not touched.
            if (!getProgramNameIndexed(static_cast<int32_t>(value), index, s.text)) return 0;
            s.copyTo(ptr, kProgramNameCapacity);
            return 1;
        }
        case effCopyProgram:
            return copyProgram(index) ? 1 : 0;
        case effGetInputProperties:
            return ptr && getInputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetOutputProperties:
            return ptr && getOutputProperties(index, static_cast<VstPinProperties*>(ptr)) ? 1 : 0;
        case effGetEffectName:
        case effGetVendorString:
        case effGetProductString: {
            if (!ptr) return 0;
            Scratch s;
            bool ok = false;
            size_t cap = kVendorTextCapacity;
            if (opcode == effGetEffectName) {
                ok = getEffectName(s.text);
                cap = kEffectNameCapacity;
            } else if (opcode == effGetVendorString) {
                ok = getVendorString(s.text);
            } else {
                ok = getProductString(s.text);
            }
            if (!ok) return 0;
            s.copyTo(ptr, cap);
            return 1;
        }
        case effGetVendorVersion:
            return getVendorVersion();
        case effCanDo: {
            if (!ptr) return 0;
            char text[kScratch];
            copyText(text, static_cast<const char*>(ptr), sizeof text);
            return canDo(text);
        }
        case effGetParameterProperties: {
            // The plug-in writes only the fields it supports; the rest of the
            // host's record stays as the host had it.
            if (!ptr) return 0;
            VstParameterProperties p;
            // Working on a copy means that a refusal at either check below leaves the host's
            // record unchanged.
            std::memcpy(&p, ptr, sizeof p);
            if (!getParameterProperties(index, &p)) return 0;
            // The order matters: the host is asked for its name only once the plug-in has supplied
            // properties, and the reduction runs only for hosts that need it.
            if (hostReadsIntegerBoundsAsUnits() && !reduceToUnitRange(p)) return 0;
            std::memcpy(ptr, &p, sizeof p);
            return 1;
        }
        case effGetVstVersion:
            return 2;
        default:
            // The qualified name bypasses virtual dispatch; a plain call would come straight back
            // here and recurse without end.
            return AudioEffect::dispatcher(opcode, index, value, ptr, opt);
    }
}

// --- Trampolines from the C descriptor into the object ---------------------

intptr_t AudioEffect::dispatchEffect(AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                     void* ptr, float opt) {
    AudioEffect* self = effectOf(e);
    if (!self) return 0;
    // Handled before the virtual dispatcher, since the object deletes itself here. Neither self
    // nor e may be used afterwards, because e points into the deleted object.
    if (opcode == effClose) {
        // Some hosts close an instance with its editor still open: close the
        // editor first, while the effect it shows is whole.
        if (self->editor && self->editor->isOpen()) self->editor->close();
        delete self;  // the base destroys the editor
        return 1;
    }
    return self->dispatcher(opcode, index, value, ptr, opt);
}

void AudioEffect::processEffect(AEffect* e, float** inputs, float** outputs, int32_t frames) {
    AudioEffect* self = effectOf(e);
    // The counts are read from the descriptor at each call, so they follow setNumInputs and
    // setNumOutputs. The null test must come first, as e itself may be null.
    if (!self || !framesOk(inputs, outputs, frames, e->numInputs, e->numOutputs)) return;
    self->process(inputs, outputs, frames);
}

void AudioEffect::processReplacingEffect(AEffect* e, float** inputs, float** outputs,
                                         int32_t frames) {
    AudioEffect* self = effectOf(e);
    if (!self || !framesOk(inputs, outputs, frames, e->numInputs, e->numOutputs)) return;
    self->processReplacing(inputs, outputs, frames);
}

void AudioEffect::setParameterEffect(AEffect* e, int32_t index, float value) {
    AudioEffect* self = effectOf(e);
    if (!self || !std::isfinite(value)) return;  // NaN and infinities are ignored
    if (!(value > 0.0f)) value = 0.0f;  // negative values and -0 become 0
    if (value > 1.0f) value = 1.0f;
    // Only the value is bounded, so 1.7 arrives as 1.0; the index is passed on as the host gave it
    // and is for the effect to check.
    self->setParameter(index, value);
}

float AudioEffect::getParameterEffect(AEffect* e, int32_t index) {
    AudioEffect* self = effectOf(e);
    return self ? self->getParameter(index) : 0.0f;
}

}  // namespace vst2
