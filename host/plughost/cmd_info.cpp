// plughost info PLUGIN: everything a host can learn about a plug-in: a VST 2
// library's descriptor, a VST 3 bundle's factory, class, buses, parameters
// and programs, or a CLAP plug-in's descriptor, ports, parameters and the
// programs its state holds.
// plughost info --preset FILE: what a preset file holds; with a plug-in too,
// the plug-in as it is with the preset loaded.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "claphost.h"
#include "commands.h"
#include "fxp.h"
#include "vst3host.h"
#include "vsthost.h"

namespace {

using plughost::fail;

// Shows a text in quotes, so padding spaces are visible; bytes outside
// printable ASCII (a plug-in's own symbols) are shown as \xNN.
std::string quotedText(const std::string& s) {
    // The quote and the backslash are escaped too, as \x22 and \x5c, so a quote inside the text
    // cannot be taken for its end and every \x in the output is an escape.
    std::string out = "\"";
    // The bytes must be read as unsigned: a negative char would be widened to an int with its high
    // bits set and print as more than two hex digits.
    for (unsigned char c : s) {
        if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\') {
            out += static_cast<char>(c);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        }
    }
    return out + "\"";
}

// Joins the names of the set bits with single spaces. A bit missing from the table is not shown,
// unlike in paramFlagNames and clapParamFlagNames, which print the rest in hex.
std::string flagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kFlags[] = {
        {vst2::effFlagsHasEditor, "hasEditor"},          {vst2::effFlagsHasClip, "hasClip"},
        {vst2::effFlagsHasVu, "hasVu"},                  {vst2::effFlagsCanMono, "canMono"},
        {vst2::effFlagsCanReplacing, "canReplacing"},    {vst2::effFlagsProgramChunks, "programsAreChunks"},
        {vst2::effFlagsIsSynth, "isSynth"},              {vst2::effFlagsNoSoundInStop, "noSoundInStop"},
        {vst2::effFlagsCanDoubleReplacing, "canDoubleReplacing"},
    };
    std::string s;
    for (const auto& f : kFlags)
        if (flags & f.bit) s += (s.empty() ? "" : " ") + std::string(f.name);
    return s.empty() ? "(none)" : s;
}

// Each name is added with a trailing space, and the last space is cut off at the end. "-" stands
// for no known flag.
std::string pinFlags(int32_t flags) {
    std::string s;
    if (flags & vst2::kVstPinIsActive) s += "active ";
    if (flags & vst2::kVstPinIsStereo) s += "stereo ";
    if (flags & vst2::kVstPinUseSpeaker) s += "speaker ";
    if (!s.empty()) s.pop_back();
    return s.empty() ? "-" : s;
}

// Asks the plug-in about each pin in turn. The opcode chooses inputs or outputs, and count must be
// the matching number from the effect, since the index is passed straight to the plug-in.
void printPins(const host::Plugin& p, int32_t opcode, int32_t count, const char* what) {
    for (int32_t i = 0; i < count; ++i) {
        vst2::VstPinProperties pin;
        // Zeroed for each pin, so a field the plug-in leaves alone reads as empty and not as the
        // previous pin's text.
        std::memset(&pin, 0, sizeof pin);
        // A zero answer means the plug-in gives no properties for this pin; the struct is then not
        // read.
        if (!p.dispatch(opcode, i, 0, &pin)) {
            std::printf("  %s %d: (no properties)\n", what, i);
            continue;
        }
        // The plug-in may have filled the whole array, so both texts are ended here before they
        // are read as C strings.
        pin.label[sizeof pin.label - 1] = '\0';
        pin.shortLabel[sizeof pin.shortLabel - 1] = '\0';
        std::printf("  %s %d: label %s, short label %s, flags %s\n", what, i,
                    quotedText(pin.label).c_str(), quotedText(std::string(pin.shortLabel, strnlen(pin.shortLabel, 8))).c_str(),
                    pinFlags(pin.flags).c_str());
    }
}

// The index in front of each value is its position in the vector, counted from 0. The caller
// chooses the indent, which is deeper for the programs inside a bank.
void printValues(const std::vector<float>& values, const char* indent) {
    for (size_t i = 0; i < values.size(); ++i)
        std::printf("%s%3zu  %.6f\n", indent, i, static_cast<double>(values[i]));
}

// Up to 256 bytes of a chunk in hex, 16 to a line.
void printChunk(const std::vector<unsigned char>& chunk) {
    std::printf("Chunk:          %zu bytes\n", chunk.size());
    // The cap keeps a large chunk from flooding the terminal. A chunk of 300 bytes gives 16 full
    // lines and then "... 44 more bytes".
    const size_t shown = std::min<size_t>(chunk.size(), 256);
    for (size_t at = 0; at < shown; at += 16) {
        std::printf("  %04zx ", at);
        // The second test ends a short last line: 20 bytes print as 16 at offset 0000 and 4 at
        // 0010.
        for (size_t k = at; k < at + 16 && k < shown; ++k) std::printf(" %02x", chunk[k]);
        std::printf("\n");
    }
    if (shown < chunk.size()) std::printf("  ... %zu more bytes\n", chunk.size() - shown);
}

// Prints the common header and then the part that belongs to the preset's kind. The chunk kinds
// carry the plug-in's own data, which can only be dumped as bytes, while the other two hold
// readable parameter values.
void printPreset(const std::string& path, const host::Preset& p) {
    std::printf("Preset file:    %s\n", path.c_str());
    std::printf("Kind:           '%s' (%s)\n", host::presetKindCode(p.kind), host::presetKindText(p.kind));
    std::printf("Format version: %d\n", p.formatVersion);
    // The ID is shown as text and as a number, because its four bytes need not be printable
    // characters.
    std::printf("Plug-in ID:     '%s' (0x%08x)\n", host::fourCCText(p.pluginId).c_str(),
                static_cast<uint32_t>(p.pluginId));
    std::printf("Plug-in version: %d\n", p.pluginVersion);
    switch (p.kind) {
        case host::PresetKind::Program:
            std::printf("Program name:   %s\n", quotedText(p.name).c_str());
            std::printf("Parameters (%d):\n", p.count);
            printValues(p.params, "  ");
            break;
        case host::PresetKind::ProgramChunk:
            std::printf("Program name:   %s\n", quotedText(p.name).c_str());
            // For the two program kinds, count is the number of parameters; for the two bank kinds
            // it is the number of programs.
            std::printf("Parameters:     %d\n", p.count);
            printChunk(p.chunk);
            break;
        case host::PresetKind::Bank:
            // A negative value means that the file names no current program, so the line is left
            // out. The chunk bank below does the same.
            if (p.currentProgram >= 0) std::printf("Current program: %d\n", p.currentProgram);
            std::printf("Programs (%d):\n", p.count);
            for (size_t i = 0; i < p.programs.size(); ++i) {
                std::printf("  %3zu  %s, %zu parameters\n", i, quotedText(p.programs[i].name).c_str(),
                            p.programs[i].params.size());
                printValues(p.programs[i].params, "       ");
            }
            break;
        case host::PresetKind::BankChunk:
            if (p.currentProgram >= 0) std::printf("Current program: %d\n", p.currentProgram);
            std::printf("Programs:       %d\n", p.count);
            printChunk(p.chunk);
            break;
    }
}

// Names the bits listed in the table and adds whatever is left as one hex number, so no set bit
// goes unnoticed. Flags with canAutomate and an unlisted 0x20000 give "canAutomate 0x20000".
std::string paramFlagNames(int32_t flags) {
    static const struct {
        int32_t bit;
        const char* name;
    } kFlags[] = {
        {vst3::kCanAutomate, "canAutomate"}, {vst3::kIsReadOnly, "readOnly"},
        {vst3::kIsWrapAround, "wrapAround"}, {vst3::kIsList, "list"},
        {vst3::kIsHidden, "hidden"},         {vst3::kIsProgramChange, "programChange"},
        {vst3::kIsBypass, "bypass"},
    };
    std::string s;
    int32_t known = 0;
    for (const auto& f : kFlags) {
        // Collects every listed bit, set or not, so that ~known leaves exactly those without a
        // name. A new table row is picked up here without further changes.
        known |= f.bit;
        if (flags & f.bit) s += (s.empty() ? "" : " ") + std::string(f.name);
    }
    if (flags & ~known) {
        char buf[16];
        // At most "0x", eight digits and the terminator, 11 bytes in all.
        std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(flags & ~known));
        s += (s.empty() ? "" : " ") + std::string(buf);
    }
    return s.empty() ? "(none)" : s;
}

// The names are separated by commas because they contain spaces themselves. Bits other than these
// two are not shown.
std::string busFlagNames(uint32_t flags) {
    std::string s;
    if (flags & vst3::kDefaultActive) s += "default active";
    if (flags & 2u) s += std::string(s.empty() ? "" : ", ") + "control voltage";
    return s.empty() ? "-" : s;
}

// Lists the buses of one media type and direction. The index starts from 0 in each call, so it is
// only unique together with the text in `what`. Without buses nothing is printed.
void printBuses(const vst3host::Plugin& p, vst3::MediaType type, vst3::BusDirection dir, const char* what) {
    const std::vector<vst3host::Bus> buses = p.buses(type, dir);
    for (size_t i = 0; i < buses.size(); ++i) {
        const vst3host::Bus& b = buses[i];
        std::printf("  %s %zu: %s, %d channels, %s, %s\n", what, i, quotedText(b.name).c_str(), b.channels,
                    b.type == vst3::kMain ? "main" : b.type == vst3::kAux ? "aux" : "other",
                    busFlagNames(b.flags).c_str());
    }
}

// A VST 3 bundle: the factory and the component class, the buses, every
// parameter as the controller describes it (the display text is the
// controller's text for the current value, label included) and every program
// of the program list.
void printVst3(const std::string& path, vst3host::Plugin& p) {
    // Texts that the plug-in supplies go through quotedText, which keeps control characters and
    // stray bytes off the terminal. The path, the library and the class IDs are printed as they
    // are.
    const vst3host::Identity& id = p.identity();
    std::printf("Plug-in:        %s\n", path.c_str());
    std::printf("Library:        %s\n", p.library().c_str());
    std::printf("Format:         VST 3\n");
    std::printf("Vendor:         %s\n", quotedText(id.vendor).c_str());
    std::printf("URL:            %s\n", quotedText(id.url).c_str());
    std::printf("E-mail:         %s\n", quotedText(id.email).c_str());
    std::printf("Factory flags:  %d%s\n", id.factoryFlags,
                (id.factoryFlags & vst3::kFactoryUnicode) ? " (unicode)" : "");
    std::printf("Classes:        %d\n", id.classCount);
    std::printf("Class name:     %s\n", quotedText(id.name).c_str());
    std::printf("Category:       %s\n", quotedText(id.category).c_str());
    std::printf("Sub-categories: %s\n", quotedText(id.subCategories).c_str());
    std::printf("Class vendor:   %s\n", quotedText(id.classVendor).c_str());
    std::printf("Version:        %s\n", quotedText(id.version).c_str());
    std::printf("SDK version:    %s\n", quotedText(id.sdkVersion).c_str());
    std::printf("Class ID:       %s\n", id.classId.c_str());
    // An empty ID stands for a plug-in whose component is its own controller.
    std::printf("Controller ID:  %s\n",
                id.controllerClassId.empty() ? "(the component itself)" : id.controllerClassId.c_str());
    std::printf("Class flags:    %u%s\n", id.classFlags,
                (id.classFlags & vst3::kDistributable) ? " (distributable)" : "");
    // This value is a marker and not a count, so it is put into words.
    if (id.cardinality == vst3::kManyInstances)
        std::printf("Cardinality:    many instances\n");
    else
        std::printf("Cardinality:    %d\n", id.cardinality);
    std::printf("Editor:         %s\n", p.hasEditor() ? "yes" : "no");

    std::printf("Buses:\n");
    printBuses(p, vst3::kAudio, vst3::kInput, "audio input");
    printBuses(p, vst3::kAudio, vst3::kOutput, "audio output");
    printBuses(p, vst3::kEvent, vst3::kInput, "event input");
    printBuses(p, vst3::kEvent, vst3::kOutput, "event output");

    const std::vector<vst3host::Parameter>& params = p.parameters();
    std::printf("Parameters (%zu):\n", params.size());
    for (const vst3host::Parameter& q : params) {
        // The value is read once and also passed to text(), so the display text and the number in
        // a row always belong together.
        const double value = p.getNormalized(q.id);
        std::printf("  %3u  title %-14s display %-16s value %.6f  steps %d  flags %s", q.id,
                    quotedText(q.title).c_str(), quotedText(p.text(q.id, value)).c_str(), value, q.stepCount,
                    paramFlagNames(q.flags).c_str());
        if (!q.units.empty()) std::printf("  units %s", quotedText(q.units).c_str());
        // Printed only when it differs from the title, to keep the rows short.
        if (q.shortTitle != q.title) std::printf("  short title %s", quotedText(q.shortTitle).c_str());
        std::printf("\n");
    }

    const std::vector<std::string> programs = p.programNames();
    std::printf("Programs (%zu):\n", programs.size());
    for (size_t i = 0; i < programs.size(); ++i) std::printf("  %3zu  %s\n", i, quotedText(programs[i]).c_str());
    if (!programs.empty()) {
        const vst3::ParamID pp = p.programParameter();
        // Stays 0 when there is no program parameter or just one program.
        int32_t current = 0;
        const double last = static_cast<double>(programs.size() - 1);
        // The program parameter is normalized, so its range 0 to 1 is spread over the indices 0 to
        // count - 1. With 5 programs, 0.5 gives 0.5 * 4 = 2. Rounding matters because a value such
        // as 0.7499 must give 3 and not 2.
        if (pp != vst3::kNoParamId && programs.size() > 1)
            current = static_cast<int32_t>(std::lround(p.getNormalized(pp) * last));
        // Guards the array access: a plug-in that reports a value outside 0 to 1 gets no
        // current-program line.
        if (current >= 0 && static_cast<size_t>(current) < programs.size())
            std::printf("Current program: %d %s\n", current,
                        quotedText(programs[static_cast<size_t>(current)]).c_str());
    }
}

// Works like paramFlagNames, with the table of CLAP parameter flags: listed names first, then the
// remaining bits as one hex number.
std::string clapParamFlagNames(uint32_t flags) {
    static const struct {
        uint32_t bit;
        const char* name;
    } kFlags[] = {
        {clap::CLAP_PARAM_IS_STEPPED, "stepped"},
        {clap::CLAP_PARAM_IS_PERIODIC, "periodic"},
        {clap::CLAP_PARAM_IS_HIDDEN, "hidden"},
        {clap::CLAP_PARAM_IS_READONLY, "readOnly"},
        {clap::CLAP_PARAM_IS_BYPASS, "bypass"},
        {clap::CLAP_PARAM_IS_AUTOMATABLE, "automatable"},
        {clap::CLAP_PARAM_IS_AUTOMATABLE_PER_NOTE_ID, "automatablePerNoteId"},
        {clap::CLAP_PARAM_IS_AUTOMATABLE_PER_KEY, "automatablePerKey"},
        {clap::CLAP_PARAM_IS_AUTOMATABLE_PER_CHANNEL, "automatablePerChannel"},
        {clap::CLAP_PARAM_IS_AUTOMATABLE_PER_PORT, "automatablePerPort"},
        {clap::CLAP_PARAM_IS_MODULATABLE, "modulatable"},
        {clap::CLAP_PARAM_REQUIRES_PROCESS, "requiresProcess"},
        {clap::CLAP_PARAM_IS_ENUM, "enum"},
    };
    std::string s;
    uint32_t known = 0;
    for (const auto& f : kFlags) {
        // Builds the mask of all listed bits, whether this parameter has them or not; the hex
        // remainder below depends on it.
        known |= f.bit;
        if (flags & f.bit) s += (s.empty() ? "" : " ") + std::string(f.name);
    }
    if (flags & ~known) {
        char buf[16];
        std::snprintf(buf, sizeof buf, "0x%x", static_cast<unsigned>(flags & ~known));
        s += (s.empty() ? "" : " ") + std::string(buf);
    }
    return s.empty() ? "(none)" : s;
}

// The position of a name in the array is the number of its bit, so the order must not change.
// Flags of 5 are bits 0 and 2 and give "main, prefers 64-bit". Higher bits are not shown.
std::string audioPortFlagNames(uint32_t flags) {
    std::string s;
    const char* names[] = {"main", "64-bit", "prefers 64-bit", "requires common sample size"};
    for (int k = 0; k < 4; ++k)
        if (flags & (1u << k)) s += (s.empty() ? "" : ", ") + std::string(names[k]);
    return s.empty() ? "-" : s;
}

// A number as CLAP values are printed: six decimals, as the other formats'
// values.
std::string number(double v) {
    // Holds 39 characters, more than ordinary parameter values need; snprintf cuts a longer number
    // off and does not write past the end.
    char buf[40];
    std::snprintf(buf, sizeof buf, "%.6f", v);
    return buf;
}

// The index in a row is the port's position in its direction, while the id is the plug-in's own.
// The in-place pair refers to a port by id, so it is to be compared with the ids and not with the
// positions.
void printPorts(const claphost::Plugin& p, bool input) {
    const std::vector<claphost::AudioPort> ports = p.audioPorts(input);
    for (size_t i = 0; i < ports.size(); ++i) {
        const claphost::AudioPort& a = ports[i];
        // The temporary strings behind the c_str() calls live until the whole printf call is done,
        // so they may be passed directly but not kept. A port type that was null prints as (none)
        // without quotes, which tells it from an empty one, shown as "".
        std::printf("  audio %s %zu: id %u, %s, %u channels, %s, port type %s, in-place pair %s\n",
                    input ? "input" : "output", i, a.id, quotedText(a.name).c_str(), a.channels,
                    audioPortFlagNames(a.flags).c_str(), a.portTypeNull ? "(none)" : quotedText(a.portType).c_str(),
                    a.inPlacePair == clap::CLAP_INVALID_ID ? "(none)" : std::to_string(a.inPlacePair).c_str());
    }
}

// A CLAP plug-in: the file's entry and descriptor, the ports, every
// parameter as get_info describes it (the text is the plug-in's text for
// the current value, the value in the parameter's own range) and the
// programs its state holds.
void printClap(const std::string& path, plughost::Instance& instance, claphost::Plugin& p) {
    // `p` and `instance` must be the same plug-in: `p` answers the CLAP questions, and `instance`
    // supplies the program list and the current program.
    const claphost::Descriptor& d = p.descriptor();
    const auto version = [](const clap::clap_version& v) {
        return std::to_string(v.major) + "." + std::to_string(v.minor) + "." + std::to_string(v.revision);
    };
    std::printf("Plug-in:        %s\n", path.c_str());
    std::printf("Format:         CLAP\n");
    std::printf("Entry version:  %s\n", version(p.entryVersion()).c_str());
    std::printf("Plug-ins:       %u\n", p.pluginCount());
    std::printf("CLAP version:   %s\n", version(d.clapVersion).c_str());
    std::printf("ID:             %s\n", quotedText(d.id).c_str());
    std::printf("Name:           %s\n", quotedText(d.name).c_str());
    std::printf("Vendor:         %s\n", quotedText(d.vendor).c_str());
    std::printf("URL:            %s\n", quotedText(d.url).c_str());
    std::printf("Manual URL:     %s\n", quotedText(d.manualUrl).c_str());
    std::printf("Support URL:    %s\n", quotedText(d.supportUrl).c_str());
    std::printf("Version:        %s\n", quotedText(d.version).c_str());
    std::printf("Description:    %s\n", quotedText(d.description).c_str());
    std::string features;
    // Each feature is quoted by itself, so a space inside one cannot be mistaken for the gap
    // between two.
    for (const std::string& f : d.features) features += (features.empty() ? "" : " ") + quotedText(f);
    std::printf("Features:       %s\n", features.empty() ? "(none)" : features.c_str());
    std::printf("Editor:         %s\n", p.hasEditor() ? "yes" : "no");
    // A negative value means that the plug-in has no latency extension; 0 is a real answer and is
    // printed as a number.
    const int64_t latency = p.latency();
    if (latency >= 0)
        std::printf("Latency:        %lld\n", static_cast<long long>(latency));
    else
        std::printf("Latency:        (no latency extension)\n");

    std::printf("Audio ports:\n");
    printPorts(p, true);
    printPorts(p, false);
    if (p.hasNotePorts())
        std::printf("Note ports:     %u in, %u out\n", p.notePortCount(true), p.notePortCount(false));
    else
        std::printf("Note ports:     (no note-ports extension)\n");

    const std::vector<claphost::Parameter>& params = p.parameters();
    std::printf("Parameters (%zu):\n", params.size());
    for (const claphost::Parameter& q : params) {
        double value = 0.0;
        // When the plug-in gives no value, both the text and the value show (none), and text() is
        // not called with a made-up number. The range, default and flags come from the parameter's
        // description and are printed either way.
        const bool known = p.getValue(q.id, value);
        std::printf("  %3u  name %-14s text %-16s value %s  range %s..%s  default %s  flags %s", q.id,
                    quotedText(q.name).c_str(), known ? quotedText(p.text(q.id, value)).c_str() : "(none)",
                    known ? number(value).c_str() : "(none)", number(q.min).c_str(), number(q.max).c_str(),
                    number(q.defaultValue).c_str(), clapParamFlagNames(q.flags).c_str());
        if (!q.module.empty()) std::printf("  module %s", quotedText(q.module).c_str());
        std::printf("\n");
    }

    // The list comes from the instance and may be empty, in which case only the heading with 0 is
    // printed.
    const std::vector<std::string> programs = plughost::clapProgramNames(instance);
    std::printf("Programs (%zu):\n", programs.size());
    for (size_t i = 0; i < programs.size(); ++i) std::printf("  %3zu  %s\n", i, quotedText(programs[i]).c_str());
    const int32_t current = instance.program();
    // The current program can be negative or beyond the list, so it is checked before it is used
    // as an index.
    if (!programs.empty() && current >= 0 && static_cast<size_t>(current) < programs.size())
        std::printf("Current program: %d %s\n", current, quotedText(programs[static_cast<size_t>(current)]).c_str());
}

// Settles the arguments, reads the preset, loads the plug-in, applies the preset and then hands
// over to the printer for the plug-in's format; VST 2 is handled here. Returns 0 once everything
// is printed; each problem found on the way ends the command early.
int runInfo(const CLI::App& cmd, const std::string& path, const std::string& presetPath) {
    if (!plughost::extraArguments(cmd).empty()) return fail("info: more than one plug-in given");
    if (path.empty() && presetPath.empty())
        return fail("info: no plug-in given (usage: plughost info PLUGIN [--preset FILE], or info --preset FILE)");

    host::Preset preset;
    std::string error;
    // The file is read before the plug-in is loaded, so an unreadable preset ends the command
    // without running plug-in code. With no plug-in given, the contents of the file are the whole
    // output.
    if (!presetPath.empty()) {
        if (!host::readPresetFile(presetPath, preset, error)) return fail(error);
        if (path.empty()) {
            printPreset(presetPath, preset);
            return 0;
        }
    }

    auto instance = plughost::loadPlugin(path);
    if (!instance) return 1;
    if (!presetPath.empty()) {
        // Loading comes before the first line of output, so a refused preset leaves only the
        // error. The error text continues the sentence begun with the file's name.
        if (!instance->loadPreset(preset, error)) return fail("preset '" + presetPath + "' " + error);
        printPreset(presetPath, preset);
        std::printf("\nWith the preset loaded:\n");
    }
    // The accessor for a format other than the instance's own gives null, so these tests pick the
    // printer. An instance that is neither VST 3 nor CLAP is taken to be VST 2 below, without a
    // further test.
    if (instance->vst3()) {
        printVst3(path, *instance->vst3());
        return 0;
    }
    if (instance->clap()) {
        printClap(path, *instance, *instance->clap());
        return 0;
    }
    host::Plugin* p = instance->vst2();
    const vst2::AEffect* e = p->effect();

    std::printf("Plug-in:        %s\n", path.c_str());
    std::printf("Effect name:    %s\n", quotedText(p->effectName()).c_str());
    std::printf("Vendor:         %s\n", quotedText(p->vendorString()).c_str());
    std::printf("Product:        %s\n", quotedText(p->productString()).c_str());
    // Text and hex, as for the ID in printPreset, so that a preset's ID can be compared with the
    // plug-in's.
    std::printf("Unique ID:      '%s' (0x%08x)\n", host::fourCCText(e->uniqueID).c_str(),
                static_cast<uint32_t>(e->uniqueID));
    std::printf("Version:        %d\n", e->version);
    std::printf("Vendor version: %ld\n", static_cast<long>(p->dispatch(vst2::effGetVendorVersion)));
    std::printf("VST version:    %ld\n", static_cast<long>(p->dispatch(vst2::effGetVstVersion)));
    // The number is printed for each category, but only the effect category is also named.
    const intptr_t category = p->dispatch(vst2::effGetPlugCategory);
    std::printf("Category:       %ld%s\n", static_cast<long>(category),
                category == vst2::kPlugCategEffect ? " (effect)" : "");
    std::printf("Inputs:         %d\n", e->numInputs);
    std::printf("Outputs:        %d\n", e->numOutputs);
    std::printf("Flags:          %s\n", flagNames(e->flags).c_str());
    std::printf("Initial delay:  %d\n", e->initialDelay);

    std::printf("Parameters (%d):\n", e->numParams);
    // Must come before the program list: listing the programs may switch between them, and that
    // can change the parameter values.
    for (int32_t i = 0; i < e->numParams; ++i) {
        std::printf("  %3d  name %-14s label %-10s display %-12s value %.6f\n", i,
                    quotedText(p->paramName(i)).c_str(), quotedText(p->paramLabel(i)).c_str(),
                    quotedText(p->paramDisplay(i)).c_str(), p->getParameter(i));
    }

    std::printf("Programs (%d):\n", e->numPrograms);
    if (e->numPrograms > 0) {
        // Remembered because the loop may select other programs in order to read their names.
        const int32_t current = p->program();
        for (int32_t i = 0; i < e->numPrograms; ++i) {
            bool indexed = false;
            std::string name = p->programNameIndexed(i, &indexed);
            // The plug-in did not give the name by index, so the program is selected and its name
            // is read as the current one.
            if (!indexed) {
                p->setProgram(i);
                name = p->programName();
            }
            std::printf("  %3d  %s\n", i, quotedText(name).c_str());
        }
        // Goes back to the program that was current before the loop, so that the line below and
        // the pin queries see that one.
        p->setProgram(current);
        std::printf("Current program: %d %s\n", p->program(), quotedText(p->programName()).c_str());
    } else {
        // With no programs to list, the plug-in may still have a name for its current state.
        std::printf("Program name:   %s\n", quotedText(p->programName()).c_str());
    }

    std::printf("Pins:\n");
    // The opcode and the pin count must belong to the same direction; swapping one of them would
    // ask for pins that may not exist.
    printPins(*p, vst2::effGetInputProperties, e->numInputs, "input");
    printPins(*p, vst2::effGetOutputProperties, e->numOutputs, "output");
    return 0;
}

// Only declares the options. Their values are filled in when the command line is parsed, and the
// returned function reads them after that.
plughost::CommandRun declareInfo(CLI::App& cmd) {
    struct Args {
        std::string path, presetPath;
    };
    auto a = std::make_shared<Args>();
    cmd.add_option("PLUGIN", a->path, std::string("the plug-in: ") + plughost::kPluginText)->type_name("");
    plughost::addText(cmd, "--preset", a->presetPath, "FILE",
                      "a preset file (.fxp or .fxb): what it holds, and with a plug-in, the plug-in as it is with "
                      "the preset loaded",
                      "--preset needs a preset file");
    // The arguments are shared with the returned function, but `cmd` is captured by reference, so
    // the CLI::App must still exist when the function runs. runInfo needs it to find surplus
    // arguments.
    return [&cmd, a] { return runInfo(cmd, a->path, a->presetPath); };
}

// The usage text holds two lines because the command has two forms: with a plug-in and an optional
// preset, or with a preset file alone.
plughost::CommandRegistration reg({"info",
                                   "everything a host can learn about a plug-in, or what a preset file holds",
                                   "info PLUGIN [--preset FILE]\ninfo --preset FILE", declareInfo});

}  // namespace
