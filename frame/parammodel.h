// How a host of a format with its own parameter model (VST 3, CLAP) sees
// the effect's VST 2 parameters: names, labels, defaults, step counts from
// the parameter properties or from a display that shows only words, the
// display text at a value, and the value a typed text stands for. Worked out
// on effect objects of the adapter's own, so that neither the processing
// effect nor an editor's effect is disturbed. Nothing here knows a plug-in
// or a format. Main (user interface) thread only: every call dispatches to
// an effect.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hostedeffect.h"

namespace hosted {

// How the host sees one VST 2 parameter, worked out once per process.
struct ParamModel {
    int32_t index;      // the VST 2 index, which is also the format's parameter ID
    std::string title;  // the VST 2 name, padding trimmed
    std::string label;  // the VST 2 label, padding trimmed
    int32_t stepCount;  // 0 continuous; else step k stands for the VST 2 value k / stepCount
    bool isList;        // a list of more than two words
    double defaultValue;
    std::vector<std::string> words;  // a display of words only: word k at k / (n - 1)
};

// Every visible parameter, in index order.
struct ParamSet {
    bool ok = false;
    std::vector<ParamModel> params;
};

// Probes a scratch effect made by `create`: steps from the parameter
// properties (kVstParameterIsSwitch) or from a display of n words in runs,
// word k at k / (n - 1); defaults as the effect starts. Parameters for
// which `hidden` answers true are left out.
ParamSet buildParams(vst2::AudioEffect* (*create)(vst2::HostCallback), bool (*hidden)(int32_t));

// The text with leading and trailing spaces removed.
std::string trimmed(const char* text);
// One of the effect's texts (effGetParamName, ...Label, ...Display), trimmed.
std::string textOf(const OwnedEffect& e, int32_t opcode, int32_t index);
// Equal but for the case of ASCII letters.
bool sameText(const std::string& a, const std::string& b);

// The VST 2 display at `value` (and, when `withLabel` and the label is not
// empty, a space and the label), worked out on `texts`, which keeps the
// value: the caller sets the other parameters first.
std::string displayAt(const OwnedEffect& texts, int32_t index, float value, bool withLabel);
// The value a typed text stands for: a word of a switch or list gives its
// step; a number (optionally with the label) where the display shows
// numbers gives the value whose display shows that number, or the nearest
// one found. False, `out` untouched, for anything else. `texts` is left at
// the value it had.
bool valueOfText(const OwnedEffect& texts, const ParamModel& p, const std::string& text, double& out);

// Program `program`'s name as the VST 2 build gives it:
// effGetProgramNameIndexed where the effect answers, else the name its
// program record shows, else (for the current program) effGetProgramName.
std::string programName(const OwnedEffect& effect, int32_t program);

}  // namespace hosted
