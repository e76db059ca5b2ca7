// The common shape of the three channel utilities: a bank of sixteen
// programs of N parameter values and a 24-byte name (a fresh program is
// "Default"; an untouched "Init" is shown with its number), and the last
// left output sample as the VU level. Each utility describes its parameters
// in one table (the frame's parameter table routine answers every text,
// value and program request from it) and writes one kernel.
#pragma once

#include <cstddef>
#include <cstring>
#include <type_traits>

#include "dsp/put.h"
#include "paramtable.h"

namespace utilities {

// The N values in parameter order, then the name.
template <int N>
struct UtilityProgram {
    vst2::Relaxed<float> values[N];
    vst2::ProgramName<> name;
};
static_assert(sizeof(UtilityProgram<7>) == 7 * sizeof(float) + vst2::kProgramNameCapacity,
              "seven floats, then the 24-byte name");
static_assert(std::is_standard_layout<UtilityProgram<7>>::value &&
                  offsetof(UtilityProgram<7>, name) == 7 * sizeof(float),
              "a plain record");

// Display helpers shared by the utilities.
inline void displayDecibels(float v, char* text) { vst2::dB2string(v, text); }
inline void displayFloat(float v, char* text) { vst2::float2string(v, text); }
inline void displayPhase(float v, char* text) { std::strcpy(text, v < 0.5f ? "NORMAL" : "REVERSE"); }

constexpr int kNumPrograms = 16;
constexpr const char* kProgramName = "Default";

template <class Effect, int N>
class UtilityEffect : public vst2::TableEffect<Effect, UtilityProgram<N>, N> {
public:
    using Base = vst2::TableEffect<Effect, UtilityProgram<N>, N>;
    using Table = typename Base::Table;

    // Stereo in and out, a VU level, replacing processing, the unique ID and
    // whether the utility can run mono. The utility then applies program 0
    // itself, once its own members are built.
    UtilityEffect(vst2::HostCallback host, const Table& table, int32_t uniqueId, bool mono)
        : Base(host, kNumPrograms, table) {
        this->setNumInputs(2);
        this->setNumOutputs(2);
        this->canMono(mono);
        this->hasVu(true);
        this->canProcessReplacing(true);
        this->setUniqueID(uniqueId);
    }

    bool constructionFailed() const override { return this->programsMissing(); }

    // Returns the last left output sample and clears it.
    float getVu() override { return level_.exchange(0.0f); }

protected:
    vst2::Relaxed<float> level_{0.0f};
};

using dsp::put;

}  // namespace utilities
