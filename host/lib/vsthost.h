// A small VST 2 host: loads a plug-in library the way Linux hosts do
// (dlopen, VSTPluginMain or main, then the dispatcher) and drives it.
// Used by plughost, the tests and the benchmarks.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "vst2abi.h"

namespace host {

// One automation message the plug-in sent (host opcode 0).
struct Automation {
    int32_t index;
    float value;
};

class Plugin {
public:
    // Loads the library and creates one instance. On failure returns null and
    // puts a one-line reason in `error`.
    static std::unique_ptr<Plugin> load(const std::string& path, std::string& error,
                                        const char* entryName = nullptr);
    ~Plugin();
    Plugin(const Plugin&) = delete;
    Plugin& operator=(const Plugin&) = delete;

    vst2::AEffect* effect() const { return effect_; }
    const std::string& path() const { return path_; }

    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr,
                      float opt = 0.0f) const;

    // Conveniences over the dispatcher.
    void open();
    void start(float sampleRate, int32_t blockSize);  // rate, block size, resume
    void suspend();
    void resume();
    std::string paramName(int32_t index) const;
    std::string paramLabel(int32_t index) const;
    std::string paramDisplay(int32_t index) const;
    std::string programName() const;
    std::string programNameIndexed(int32_t index, bool* ok = nullptr) const;
    std::string effectName() const;
    std::string vendorString() const;
    std::string productString() const;
    void setParameter(int32_t index, float value) const;
    float getParameter(int32_t index) const;
    void setProgram(int32_t index) const;
    int32_t program() const;
    int32_t numParams() const { return effect_->numParams; }
    int32_t numPrograms() const { return effect_->numPrograms; }
    int32_t numInputs() const { return effect_->numInputs; }
    int32_t numOutputs() const { return effect_->numOutputs; }

    // The host's scale for the plug-in's editor, as the suite's editor kit
    // takes it (kit/headless.h kKitSetScale), open or closed, passed on
    // as given: true when taken. 0 or below clears it (the editor's own
    // choice again); the editor refuses NaN and the infinities, and another
    // plug-in ignores the request (false).
    bool setEditorScale(double scale) const;

    // Finds a parameter by index ("3") or by name, ignoring padding spaces
    // and case. Returns -1 when nothing matches.
    int32_t findParameter(const std::string& nameOrIndex) const;

    void processReplacing(float** in, float** out, int32_t frames) const;
    void process(float** in, float** out, int32_t frames) const;

    // What the plug-in told the host through its callback.
    std::vector<Automation> automations;
    // Every audioMasterSizeWindow (width, height), which this host answers
    // with 1: the caller sizes its window.
    std::vector<std::pair<int32_t, int32_t>> sizeRequests;
    float sampleRate = 44100.0f;
    int32_t blockSize = 1024;
    // What this host answers when asked for its product string.
    std::string hostProduct = "plughost";

    // Closes the instance (effClose) without unloading the library.
    void close();

private:
    Plugin() = default;
    void* handle_ = nullptr;
    vst2::AEffect* effect_ = nullptr;
    std::string path_;
};

// The host callback every instance of this host receives.
intptr_t hostCallback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                      void* ptr, float opt);

// The version this host reports to plug-ins.
constexpr intptr_t kHostVstVersion = 2400;

// Trims spaces on both sides.
std::string trim(const std::string& s);

}  // namespace host
