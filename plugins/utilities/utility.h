// The common shape of the three channel utilities: a bank of sixteen
// programs of N parameter values and a 24-byte name, the current values, and
// the last left output sample as the VU level. Each utility describes its
// parameters in one table; the routines here answer every text, value and
// program request from it.
#pragma once

#include <cstdio>
#include <cstring>
#include <new>

#include "audioeffect.h"
#include "dsp/put.h"

namespace utilities {

template <int N>
struct UtilityProgram {
    float values[N];
    char name[vst2::kProgramNameCapacity];
};

// One row per parameter: the exact name and label texts, the display
// formatter, and whether hosts should show it as a two-state switch.
struct ParamInfo {
    const char* name;
    const char* label;
    void (*display)(float value, char* text);
    bool isSwitch;
};

// Display helpers shared by the utilities.
inline void displayDecibels(float v, char* text) { vst2::dB2string(v, text); }
inline void displayFloat(float v, char* text) { vst2::float2string(v, text); }
inline void displayPhase(float v, char* text) { std::strcpy(text, v < 0.5f ? "NORMAL" : "REVERSE"); }

constexpr int kNumPrograms = 16;

template <int N>
class UtilityEffect : public vst2::AudioEffectX {
public:
    using Program = UtilityProgram<N>;

    // `table` has N rows; `defaults` are the values of every fresh program.
    UtilityEffect(vst2::HostCallback host, const ParamInfo* table, const float (&defaults)[N])
        : AudioEffectX(host, kNumPrograms, N), table_(table) {
        programs_ = new (std::nothrow) Program[kNumPrograms];
        if (programs_) {
            for (int p = 0; p < kNumPrograms; ++p) {
                for (int i = 0; i < N; ++i) programs_[p].values[i] = defaults[i];
                vst2::copyText(programs_[p].name, "Default", sizeof programs_[p].name);
            }
        }
        level_ = 0.0f;
        for (int i = 0; i < N; ++i) values_[i] = 0.0f;
    }
    ~UtilityEffect() override { delete[] programs_; }

    bool constructionFailed() const override { return programs_ == nullptr; }

    // Host threads or editor: stores the value and the current program's field.
    void setParameter(int32_t index, float value) override {
        if (index < 0 || index >= N) return;
        values_[index] = value;
        if (programs_) programs_[curProgram].values[index] = value;
        applyParameter(index, value);
    }
    float getParameter(int32_t index) override {
        return index >= 0 && index < N ? values_[index].load() : 0.0f;
    }

    // Makes the program current, then applies its values in parameter order.
    void setProgram(int32_t program) override {
        if (!programs_ || program < 0 || program >= kNumPrograms) return;
        curProgram = program;
        for (int i = 0; i < N; ++i) setParameter(i, programs_[program].values[i]);
    }
    // Longer names are cut to the record's 23 characters.
    void setProgramName(char* name) override {
        if (programs_) vst2::copyText(programs_[curProgram].name, name, sizeof programs_[0].name);
    }
    // An untouched "Init" is shown with its number.
    void getProgramName(char* name) override {
        if (!programs_) {
            *name = 0;
            return;
        }
        vst2::programDisplayName(programs_[curProgram].name, curProgram, name);
    }

    void getParameterName(int32_t index, char* text) override {
        if (index >= 0 && index < N) std::strcpy(text, table_[index].name);
    }
    void getParameterLabel(int32_t index, char* text) override {
        if (index >= 0 && index < N) std::strcpy(text, table_[index].label);
    }
    void getParameterDisplay(int32_t index, char* text) override {
        if (index >= 0 && index < N) table_[index].display(values_[index], text);
    }

    // Returns the last left output sample and clears it.
    float getVu() override { return level_.exchange(0.0f); }

protected:
    // Lets a utility derive an internal value from a parameter.
    virtual void applyParameter(int32_t /*index*/, float /*value*/) {}

    // Switch parameters: the switch flag plus an integer step of 1.
    bool switchProperties(int32_t index, vst2::VstParameterProperties* p) const {
        if (index < 0 || index >= N || !table_[index].isSwitch) return false;
        p->flags = vst2::kVstParameterIsSwitch | vst2::kVstParameterUsesIntStep;
        p->stepInteger = 1;
        return true;
    }

    const ParamInfo* table_;
    Program* programs_ = nullptr;
    vst2::Relaxed<float> values_[N];
    vst2::Relaxed<float> level_;
};

using dsp::put;

}  // namespace utilities
