// The effect base classes every plug-in of the suite derives from.
//
// AudioEffect owns the AEffect descriptor the host holds, turns the host's
// dispatcher requests into calls of the virtual operations below, and offers
// the descriptor setters and the text formatters. AudioEffectX adds the
// requests of the second interface generation (pin and parameter properties,
// identity strings, indexed program names).
//
// Threads: the host's audio thread calls process/processReplacing. Parameter,
// program and chunk requests come on the host's other threads or from the
// editor. Editor requests come on the window thread. Nothing here locks.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "dsp/relaxed.h"
#include "formatters.h"
#include "vst2abi.h"

namespace vst2 {

// The frame's own shared fields are the support layer's relaxed atomics;
// effects derived from the frame see the type under the same name.
using dsp::Relaxed;

class AudioEffect;

// The seam between an effect and its editor. An editor registers itself with
// its effect on construction; from then on the effect owns it and destroys it
// in its own destructor. All calls come on the window thread.
class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect);
    virtual ~AEffEditor() = default;
    AEffEditor(const AEffEditor&) = delete;
    AEffEditor& operator=(const AEffEditor&) = delete;

    // Stores the address of the editor rectangle; hosts ask before open.
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    // `window` is the host's parent window (an X11 Window id on Linux).
    virtual bool open(void* window) {
        systemWindow = window;
        return true;
    }
    virtual void close() { systemWindow = nullptr; }
    virtual void idle() {}
    // Whether the editor is open now (between open and close).
    virtual bool isOpen() const { return systemWindow != nullptr; }
    // Effect to editor: parameter `index` has changed. Called by the effect's
    // editor build on whatever thread changed it, the audio thread among
    // them, so it must not block, allocate or touch the window; an editor
    // records the change and shows it on its window thread.
    virtual void parameterChanged(int32_t /*index*/, float /*value*/) {}
    // The suite's own vendor-specific requests reach the editor here.
    virtual intptr_t vendorSpecific(int32_t /*index*/, intptr_t /*value*/, void* /*ptr*/,
                                    float /*opt*/) {
        return 0;
    }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;
};

class AudioEffect {
public:
    AudioEffect(HostCallback host, int32_t numPrograms, int32_t numParams);
    virtual ~AudioEffect();
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    // --- Virtual operations, in slot order -------------------------------

    // Host threads or the editor. The frame has clamped host values to 0..1.
    virtual void setParameter(int32_t /*index*/, float /*value*/) {}
    virtual float getParameter(int32_t /*index*/) { return 0; }
    // Calls setParameter, then tells the host (automation recording).
    virtual void setParameterAutomated(int32_t index, float value);

    // Audio thread: must not allocate, lock, log or call the system.
    // process adds to the outputs, processReplacing overwrites them.
    virtual void process(float** /*inputs*/, float** /*outputs*/, int32_t /*sampleFrames*/) {}
    virtual void processReplacing(float** /*inputs*/, float** /*outputs*/,
                                  int32_t /*sampleFrames*/) {}

    // Host threads. The frame calls setProgram only for 0 <= index < numPrograms.
    virtual void setProgram(int32_t program) { curProgram = program; }
    // `name` is already cut to a bounded length and terminated.
    virtual void setProgramName(char* /*name*/) {}
    // Text buffers are the frame's own 256-byte scratch; the frame copies
    // what was written to the host with the host's bound, and leaves the
    // host's buffer untouched when nothing was written.
    virtual void getProgramName(char* name) { *name = 0; }
    virtual void getParameterLabel(int32_t /*index*/, char* label) { *label = 0; }
    virtual void getParameterDisplay(int32_t /*index*/, char* text) { *text = 0; }
    virtual void getParameterName(int32_t /*index*/, char* text) { *text = 0; }
    virtual float getVu() { return 0; }
    // Stores the address of the state record in *data; returns its size.
    virtual int32_t getChunk(void** /*data*/, bool /*isPreset*/ = false) { return 0; }
    // `data` is `byteSize` bytes from outside: never trust its contents.
    virtual int32_t setChunk(void* /*data*/, int32_t /*byteSize*/, bool /*isPreset*/ = false) {
        return 0;
    }
    // Configuring and switching off and on. The host calls these through the
    // dispatcher (effSetSampleRate, effSetBlockSize, effMainsChanged with 0
    // for suspend and 1 for resume) from one of its own threads, never while
    // process or processReplacing runs: it sets the rate and block size with
    // the plug-in switched off, after effOpen or a suspend, and resumes
    // before the next block. They are off the audio path, so they may
    // allocate and rebuild (delay lines sized for the rate, buffers for the
    // block size). Other host threads may still call setParameter and
    // setProgram meanwhile. Only positive finite rates and sizes reach the
    // two setters.
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(int32_t size) { blockSize = size; }
    virtual void suspend() {}
    virtual void resume() {}

    // An instance that could not be built completely (beyond `oome`): the
    // entry point destroys it instead of handing it to the host.
    virtual bool constructionFailed() const { return false; }

    // Host threads, the audio thread running meanwhile (formats that save
    // every program at once call it): program `index`'s values (numParams
    // floats, 0 for a trigger) and name, read from the effect's program
    // records without making the program current, so processing is not
    // disturbed. `name` receives the name as stored, `shown` (when not null)
    // the name getProgramName gives while the program is current; each holds
    // `capacity` bytes and is always terminated. Reads relaxed atomics only
    // and never waits. False, and nothing written, where the effect keeps no
    // such records (the default) or for an index outside them.
    virtual bool readProgram(int32_t /*index*/, float* /*values*/, char* /*name*/, char* /*shown*/,
                             size_t /*capacity*/) {
        return false;
    }

    // The host's requests; the base handles those of the first generation.
    virtual intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                float opt);

    // --- Operations for the plug-ins' own code ---------------------------
    AEffect* getAeffect() { return &cEffect; }
    float getSampleRate() const { return sampleRate; }
    int32_t getBlockSize() const { return blockSize; }
    int32_t getProgram() const { return curProgram; }
    int32_t getNumPrograms() const { return numPrograms; }
    int32_t getNumParams() const { return numParams; }
    AEffEditor* getEditor() const { return editor; }
    HostCallback getHostCallback() const { return audioMaster; }

    void setUniqueID(int32_t id) { cEffect.uniqueID = id; }
    void setNumInputs(int32_t n) { cEffect.numInputs = n; }
    void setNumOutputs(int32_t n) { cEffect.numOutputs = n; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canMono(bool state = true) { setFlag(effFlagsCanMono, state); }
    void hasVu(bool state = true) { setFlag(effFlagsHasVu, state); }
    void hasClip(bool state = true) { setFlag(effFlagsHasClip, state); }
    void programsAreChunks(bool state = true) { setFlag(effFlagsProgramChunks, state); }
    void setInitialDelay(int32_t delay) { cEffect.initialDelay = delay; }

    // Called by AEffEditor's constructor; the effect owns the editor from then on.
    void setEditor(AEffEditor* e);

    void float2string(float value, char* text) { vst2::float2string(value, text); }
    void dB2string(float value, char* text) { vst2::dB2string(value, text); }
    void long2string(long value, char* text) { vst2::long2string(value, text); }

    // Asks the host something; 0 when there is no host.
    intptr_t callHost(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0) const;

protected:
    void setFlag(int32_t flag, bool state) {
        if (state)
            cEffect.flags |= flag;
        else
            cEffect.flags &= ~flag;
    }

    HostCallback audioMaster;
    AEffEditor* editor = nullptr;
    Relaxed<float> sampleRate{44100.0f};
    Relaxed<int32_t> blockSize{1024};
    Relaxed<int32_t> curProgram{0};
    int32_t numPrograms;
    int32_t numParams;
    AEffect cEffect;

private:
    static intptr_t dispatchEffect(AEffect* e, int32_t opcode, int32_t index, intptr_t value,
                                   void* ptr, float opt);
    static void processEffect(AEffect* e, float** inputs, float** outputs, int32_t frames);
    static void processReplacingEffect(AEffect* e, float** inputs, float** outputs,
                                       int32_t frames);
    static void setParameterEffect(AEffect* e, int32_t index, float value);
    static float getParameterEffect(AEffect* e, int32_t index);
};

class AudioEffectX : public AudioEffect {
public:
    AudioEffectX(HostCallback host, int32_t numPrograms, int32_t numParams)
        : AudioEffect(host, numPrograms, numParams) {}

    // Host threads. Each returns false (or 0) when unsupported. Text buffers
    // are the frame's scratch, as for the texts above.
    virtual bool getProgramNameIndexed(int32_t /*category*/, int32_t /*index*/, char* /*text*/) {
        return false;
    }
    virtual bool copyProgram(int32_t /*destination*/) { return false; }
    virtual bool getInputProperties(int32_t /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual bool getOutputProperties(int32_t /*index*/, VstPinProperties* /*properties*/) {
        return false;
    }
    virtual bool getEffectName(char* /*name*/) { return false; }
    virtual bool getVendorString(char* /*text*/) { return false; }
    virtual bool getProductString(char* /*text*/) { return false; }
    virtual int32_t getVendorVersion() { return cEffect.version; }
    virtual int32_t canDo(char* /*text*/) { return 0; }
    virtual bool getParameterProperties(int32_t /*index*/, VstParameterProperties* /*p*/) {
        return false;
    }

    intptr_t dispatcher(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                        float opt) override;

private:
    // Whether the host is one that reads integer bounds as units (see
    // hostquirks.h). Asked of the host at the first properties request,
    // which may come before effOpen, then kept.
    bool hostReadsIntegerBoundsAsUnits();
    std::atomic<int8_t> boundsAsUnits{-1};
};

// Set when an instance could not be built; never cleared. One per library.
extern std::atomic<bool> oome;

}  // namespace vst2

// Each plug-in library defines this: it builds the class the host receives,
// with non-throwing new, and returns it (or null).
vst2::AudioEffect* createEffectInstance(vst2::HostCallback host);
