// The parameter model the suite's formats share: steps, words, display
// texts and the values typed texts stand for.
#include "parammodel.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace hosted {

// A null or all-space text gives an empty string. Tabs and other white space are kept.
std::string trimmed(const char* text) {
    std::string s(text ? text : "");
    const size_t first = s.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// One of the effect's texts (effGetParamName, ...Label, ...Display).
std::string textOf(const OwnedEffect& e, int32_t opcode, int32_t index) {
    // Zeroed first, so an opcode the effect leaves unanswered reads as an empty text. The last
    // byte is forced to 0 so that reading stops inside the buffer.
    char text[256] = {};
    e.dispatch(opcode, index, 0, text);
    text[sizeof text - 1] = 0;
    return trimmed(text);
}

// Separates numeric displays from word displays in probeWords; a word containing a digit, such as
// "24 dB", counts as a number there.
static bool hasDigit(const std::string& s) {
    for (char c : s)
        if (c >= '0' && c <= '9') return true;
    return false;
}

// Folds A-Z by hand, so the locale plays no part; other bytes must match exactly.
bool sameText(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char x = a[i] >= 'A' && a[i] <= 'Z' ? static_cast<char>(a[i] - 'A' + 'a') : a[i];
        const char y = b[i] >= 'A' && b[i] <= 'Z' ? static_cast<char>(b[i] - 'A' + 'a') : b[i];
        if (x != y) return false;
    }
    return true;
}

// The number a text starts with (after an optional sign); the rest in `rest`.
static bool leadingNumber(const std::string& s, double& value, std::string* rest) {
    // from_chars takes no leading '+', hence the sign handling here. It also accepts "inf" and
    // "nan", so callers check isfinite. "-12.5 dB" gives -12.5 with "dB" in `rest`; on failure
    // neither output is written.
    const char* begin = s.c_str();
    const char* end = begin + s.size();
    const char* p = begin;
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
    double v = 0;
    const auto r = std::from_chars(p, end, v, std::chars_format::general);
    if (r.ec != std::errc() || r.ptr == p) return false;
    value = negative ? -v : v;
    if (rest) *rest = trimmed(std::string(r.ptr, end).c_str());
    return true;
}

// Sweeps the parameter over 129 values and collects each change of the display as a run. `p.words`
// is filled only if every check passes, otherwise it stays empty. The parameter is left at the
// last probed value, so the caller must put it back.
static void probeWords(const OwnedEffect& e, ParamModel& p) {
    constexpr int kProbes = 128;
    std::vector<std::string> runs;
    for (int i = 0; i <= kProbes; ++i) {
        e.setParameter(p.index, static_cast<float>(i) / kProbes);
        const std::string d = textOf(e, vst2::effGetParamDisplay, p.index);
        if (hasDigit(d)) return;  // a number: continuous
        if (runs.empty() || runs.back() != d) runs.push_back(d);
    }
    // A display that never changes is no list; this also keeps n - 1 below from being 0.
    if (runs.size() < 2) return;
    for (size_t a = 0; a < runs.size(); ++a)
        for (size_t b = a + 1; b < runs.size(); ++b)
            if (runs[a] == runs[b]) return;  // a word in two runs
    const size_t n = runs.size();
    for (size_t k = 0; k < n; ++k) {
        // Word k must really show at k / (n - 1), since valueOfText hands out that value for it:
        // three words must show at 0, 0.5 and 1. Unevenly spaced words may fail here.
        e.setParameter(p.index, static_cast<float>(static_cast<double>(k) / static_cast<double>(n - 1)));
        if (textOf(e, vst2::effGetParamDisplay, p.index) != runs[k]) return;
    }
    p.words = runs;
}

ParamSet buildParams(vst2::AudioEffect* (*create)(vst2::HostCallback), bool (*hidden)(int32_t)) {
    ParamSet m;
    OwnedEffect e;
    if (!e.build(create, &quietHost)) return m;
    const int32_t n = e.numParams();
    std::vector<float> defaults(static_cast<size_t>(n > 0 ? n : 0));
    // All defaults are read before the first probe, so an effect whose setParameter moves other
    // parameters can't distort them.
    for (int32_t k = 0; k < n; ++k) defaults[static_cast<size_t>(k)] = e.getParameter(k);
    for (int32_t k = 0; k < n; ++k) {
        // Skipped parameters leave gaps, so a position in `params` need not equal the VST 2 index;
        // use `index`.
        if (hidden && hidden(k)) continue;
        ParamModel p;
        p.index = k;
        p.title = textOf(e, vst2::effGetParamName, k);
        p.label = textOf(e, vst2::effGetParamLabel, k);
        p.defaultValue = defaults[static_cast<size_t>(k)];
        p.stepCount = 0;
        probeWords(e, p);
        // Undoes the probing, so that the following parameters are examined with this one at its
        // default.
        e.setParameter(k, defaults[static_cast<size_t>(k)]);
        vst2::VstParameterProperties props;
        std::memset(&props, 0, sizeof props);
        if (e.dispatch(vst2::effGetParameterProperties, k, 0, &props) != 0 &&
            (props.flags & vst2::kVstParameterIsSwitch)) {
            // Properties take precedence over the words found. Integer bounds 0 to 3 give 3 steps,
            // which is four positions; a switch without bounds gets 1.
            p.stepCount = (props.flags & vst2::kVstParameterUsesIntegerMinMax) ? props.maxInteger - props.minInteger : 1;
            if (p.stepCount < 1) p.stepCount = 1;
        } else if (!p.words.empty()) {
            p.stepCount = static_cast<int32_t>(p.words.size()) - 1;
        }
        p.isList = p.words.size() > 2;
        m.params.push_back(std::move(p));
    }
    m.ok = true;
    return m;
}

std::string displayAt(const OwnedEffect& texts, int32_t index, float value, bool withLabel) {
    texts.setParameter(index, value);
    std::string text = textOf(texts, vst2::effGetParamDisplay, index);
    if (withLabel) {
        // Asked for after the value is set, so a label that depends on the value fits the display.
        const std::string label = textOf(texts, vst2::effGetParamLabel, index);
        if (!label.empty()) text += " " + label;
    }
    return text;
}

// A word of a switch or list gives its step; a number (optionally with the
// label) where the display shows numbers gives the value whose display
// shows that number, or the nearest one found.
bool valueOfText(const OwnedEffect& texts, const ParamModel& p, const std::string& text, double& out) {
    // Words are matched without touching the effect. probeWords stores at least two, so n - 1 is
    // not 0; the second of three gives 0.5.
    if (!p.words.empty()) {
        const size_t n = p.words.size();
        for (size_t k = 0; k < n; ++k) {
            const std::string& w = p.words[k];
            if (sameText(text, w) || (!p.label.empty() && sameText(text, w + " " + p.label))) {
                out = static_cast<double>(k) / static_cast<double>(n - 1);
                return true;
            }
        }
        return false;
    }
    double target = 0;
    std::string rest;
    // With the label "dB", "3" and "3 dB" are numeric but "3 Hz" is not. A text that isn't numeric
    // can still match a display literally below.
    const bool numeric = leadingNumber(text, target, &rest) && std::isfinite(target) &&
                         (rest.empty() || (!p.label.empty() && sameText(rest, p.label)));
    // No return lies between here and the restoring setParameter near the end; keep it so, or
    // `texts` stays at a probed value.
    const float saved = texts.getParameter(p.index);
    constexpr int kProbes = 256;
    bool found = false, bracket = false;
    double best = 0, bestError = std::numeric_limits<double>::infinity();
    float lo = 0, hi = 0;
    double loNumber = 0;
    double prevNumber = 0;
    bool prevOk = false;
    for (int i = 0; i <= kProbes && !found; ++i) {
        const float v = static_cast<float>(i) / kProbes;
        const std::string d = displayAt(texts, p.index, v, false);
        // A word the display shows at some value ("OFF", "-oo") is taken as it is.
        if (sameText(text, d) || (!p.label.empty() && sameText(text, d + " " + p.label))) {
            best = v;
            found = true;
            break;
        }
        double number = 0;
        // A word between numbers breaks the chain, so a bracket never spans it.
        if (!numeric || !leadingNumber(d, number, nullptr) || !std::isfinite(number)) {
            prevOk = false;
            continue;
        }
        const double error = std::fabs(number - target);
        // Strictly smaller, so among equally near probes the lowest value wins.
        if (error < bestError) {
            bestError = error;
            best = v;
            if (error == 0) found = true;
        }
        // Only the first crossing is kept, whether the display rises or falls. For a target of 5,
        // neighbours showing 4.8 and 5.3 form a bracket.
        if (prevOk && !bracket && ((prevNumber < target) != (number < target))) {
            bracket = true;
            lo = static_cast<float>(i - 1) / kProbes;
            hi = v;
            loNumber = prevNumber;
        }
        prevNumber = number;
        prevOk = true;
    }
    if (!found && bracket) {
        // Between two neighbouring probes the display crosses the number:
        // halve the interval down to neighbouring floats.
        for (int step = 0; step < 64; ++step) {
            const float mid = lo + (hi - lo) * 0.5f;
            // No float is left between the two ends.
            if (mid <= lo || mid >= hi) break;
            double number = 0;
            if (!leadingNumber(displayAt(texts, p.index, mid, false), number, nullptr) || !std::isfinite(number)) break;
            const double error = std::fabs(number - target);
            if (error < bestError) {
                bestError = error;
                best = mid;
            }
            if (error == 0) break;
            // `lo` stays on the side of the target where it began, which also serves falling
            // displays: with 5.3 at `lo` and a target of 5, a middle showing 5.1 moves `lo` up.
            if ((number < target) == (loNumber < target))
                lo = mid;
            else
                hi = mid;
        }
        found = true;
    }
    texts.setParameter(p.index, saved);
    // A number beyond the display's range still succeeds with the nearest probe: 20 typed where
    // the display ends at 10 gives a value showing 10. It fails if no probe showed a finite
    // number.
    if (!found && !(numeric && bestError < std::numeric_limits<double>::infinity())) return false;
    out = best;
    return true;
}

// As the VST 2 build names it: effGetProgramNameIndexed where the effect
// answers, else the name getProgramName gives while it is current.
std::string programName(const OwnedEffect& effect, int32_t program) {
    char text[256] = {};
    if (effect.dispatch(vst2::effGetProgramNameIndexed, program, 0, text) != 0) {
        text[sizeof text - 1] = 0;
        return text;
    }
    // At least one element, because TableCore's readProgram refuses a null value array.
    std::vector<float> values(static_cast<size_t>(effect.numParams() > 0 ? effect.numParams() : 1));
    char stored[256] = {}, shown[256] = {};
    if (effect.fx()->readProgram(program, values.data(), stored, shown, sizeof shown)) return shown;
    // effGetProgramName takes no index here, so it can only serve the current program; any other
    // gets an empty name rather than a program change.
    if (program == effect.program()) {
        effect.dispatch(vst2::effGetProgramName, 0, 0, text);
        text[sizeof text - 1] = 0;
        return text;
    }
    return std::string();
}

}  // namespace hosted
