// A test-only plug-in that records what the frame does with it. Tests load
// it like any other plug-in and read its records back through the suite's
// vendor-specific request, answered by its editor.
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <new>

#include "audioeffect.h"
#include "probe_protocol.h"

namespace {

// Counts Probe objects in this loaded library, up in the constructor and down in the destructor. A
// test that still has one instance open can thus ask whether another was really destroyed.
std::atomic<int> gLive{0};

class ProbeEditor : public vst2::AEffEditor {
public:
    // The size is fixed at 200 x 120 and the rectangle lives in the editor, so the pointer getRect
    // hands out is valid as long as the editor is.
    explicit ProbeEditor(vst2::AudioEffect* e) : AEffEditor(e) {
        rect_.top = 0;
        rect_.left = 0;
        rect_.bottom = 120;
        rect_.right = 200;
    }
    bool getRect(vst2::ERect** r) override {
        *r = &rect_;
        return true;
    }
    bool open(void* window) override {
        ++opens;
        // Kept as an integer, so the handle can be handed back as the answer to kLastWindow.
        lastWindow = reinterpret_cast<intptr_t>(window);
        return AEffEditor::open(window);
    }
    void close() override {
        ++closes;
        AEffEditor::close();
    }
    void idle() override { ++idles; }
    // Defined below Probe, because it reads that class's members and needs the complete type.
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;

    int opens = 0, closes = 0, idles = 0;
    intptr_t lastWindow = 0;

private:
    vst2::ERect rect_;
};

class Probe : public vst2::AudioEffectX {
public:
    explicit Probe(vst2::HostCallback host) : AudioEffectX(host, probe::kPrograms, probe::kParams) {
        ++gLive;
        std::strcpy(name_, "Probe");
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing(true);
        hasVu(true);
        setUniqueID(vst2::fourCC("PrbE"));
        if (std::getenv("PROBE_FAIL_EDITOR")) {
            vst2::oome = true;  // as an editor build does when its editor cannot be made
        } else {
            // The result is not kept: AEffEditor's constructor receives the effect and registers
            // the editor with it. If the allocation fails, the constructor does not run and the
            // effect has no editor.
            new (std::nothrow) ProbeEditor(this);
        }
    }
    ~Probe() override { --gLive; }

    void setParameter(int32_t index, float value) override {
        // Counted before the range check, so a test also sees calls with an index the probe
        // ignores.
        ++setParameterCalls;
        if (index >= 0 && index < probe::kParams) values[index] = value;
    }
    float getParameter(int32_t index) override {
        return index >= 0 && index < probe::kParams ? values[index] : 0.0f;
    }
    void setProgram(int32_t program) override {
        ++setProgramCalls;
        // Noted before the base sees it, so a test reads the index exactly as it was passed on.
        lastProgram = program;
        AudioEffectX::setProgram(program);
    }
    void setProgramName(char* name) override { vst2::copyText(name_, name, sizeof name_); }
    void getProgramName(char* name) override { std::strcpy(name, name_); }
    // The 200 bytes for index 1 come without a terminator, so the caller needs a buffer larger
    // than that and must see to the end of the text itself. Other indices leave the buffer alone.
    void getParameterName(int32_t index, char* text) override {
        if (index == 0) std::strcpy(text, "Level");
        // Far longer than any host buffer: the frame must cut it.
        if (index == 1) std::memset(text, 'n', 200);
    }
    void getParameterLabel(int32_t index, char* text) override {
        if (index == 0) std::strcpy(text, "dB");
    }
    void getParameterDisplay(int32_t index, char* text) override {
        if (index == 0) float2string(values[0], text);
    }
    float getVu() override { return 0.5f; }
    void setSampleRate(float rate) override {
        ++sampleRateCalls;
        AudioEffectX::setSampleRate(rate);
    }
    void setBlockSize(int32_t size) override {
        ++blockSizeCalls;
        AudioEffectX::setBlockSize(size);
    }
    // Counts only, like resume; neither calls the base.
    void suspend() override { ++suspends; }
    void resume() override { ++resumes; }
    bool getEffectName(char* text) override {
        // Written without a terminator, like the long parameter name.
        std::memset(text, 'e', 100);  // longer than the 32-byte buffer
        return true;
    }
    bool getVendorString(char* text) override {
        std::strcpy(text, "Probe vendor");
        return true;
    }
    // A fixed gain of 2 that ignores the parameters: 0.25 in gives 0.5 out here, while process
    // adds that 0.5 to what the buffer holds.
    void processReplacing(float** in, float** out, int32_t frames) override {
        ++processCalls;
        for (int32_t i = 0; i < frames; ++i) {
            out[0][i] = in[0][i] * 2.0f;
            out[1][i] = in[1][i] * 2.0f;
        }
    }
    void process(float** in, float** out, int32_t frames) override {
        ++processCalls;
        for (int32_t i = 0; i < frames; ++i) {
            out[0][i] += in[0][i] * 2.0f;
            out[1][i] += in[1][i] * 2.0f;
        }
    }

    float values[probe::kParams] = {};
    char name_[24];
    // lastProgram starts at -1 to tell "no call yet" from a call with program 0.
    int setParameterCalls = 0, setProgramCalls = 0, lastProgram = -1, suspends = 0, resumes = 0;
    int sampleRateCalls = 0, blockSizeCalls = 0, processCalls = 0;
};

intptr_t ProbeEditor::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    (void)ptr;
    // The cast holds because Probe's constructor is the one place that makes a ProbeEditor, and it
    // passes itself.
    auto* p = static_cast<Probe*>(effect);
    switch (index) {
        case probe::kLive: return gLive;
        case probe::kSuspends: return p->suspends;
        case probe::kResumes: return p->resumes;
        case probe::kSetProgramCalls: return p->setProgramCalls;
        case probe::kLastProgram: return p->lastProgram;
        case probe::kSetParameterCalls: return p->setParameterCalls;
        case probe::kSampleRateCalls: return p->sampleRateCalls;
        // The answer is an integer, so a fraction of the rate is cut off.
        case probe::kSampleRate: return static_cast<intptr_t>(p->getSampleRate());
        case probe::kBlockSizeCalls: return p->blockSizeCalls;
        case probe::kBlockSize: return p->getBlockSize();
        case probe::kProcessCalls: return p->processCalls;
        case probe::kEditorOpens: return opens;
        case probe::kEditorCloses: return closes;
        case probe::kEditorIdles: return idles;
        case probe::kLastWindow: return lastWindow;
        // The one query that acts instead of reading a record: `value` is the parameter index and
        // `opt` the new value.
        case probe::kAutomate:
            p->setParameterAutomated(static_cast<int32_t>(value), opt);
            return 1;
        // An unknown query gives the same answer as a counter that is still at zero.
        default: return 0;
    }
}

}  // namespace

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) {
    // Returns null when there is no memory for the instance.
    return new (std::nothrow) Probe(host);
}
