// What plughost's commands share: the command registry, errors, the option
// kinds, and loading and configuring a plug-in.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "commands.h"
#include "vsthost.h"

namespace plughost {

namespace {

// Commands enter a shared list when a CommandRegistration is built, and main() walks that list to
// create one sub-command from each entry. While CLI11 parses, the option helpers check each value
// and store it through references into variables the command supplies, so those variables must
// outlive the parse. Once a command runs, it can load its plug-in with loadPlugin() and hand the
// collected choices to applyOptions(). Checks that need the plug-in itself, such as how many
// programs it has, wait until then. The list is a function-local static, so it exists at the first
// registration even during static initialisation.
std::vector<CommandInfo>& registry() {
    static std::vector<CommandInfo> all;
    return all;
}

// The text for an option given last, without its value.
std::map<const CLI::Option*, std::string>& missingTexts() {
    // Keyed by the option's address and filled by addValue(); missingValueText() looks here after
    // CLI11 reports a missing value.
    static std::map<const CLI::Option*, std::string> texts;
    return texts;
}

}  // namespace

// A lone "-" is an ordinary argument, but "-5" counts as an option.
bool looksLikeOption(const std::string& arg) { return arg.size() > 1 && arg[0] == '-'; }

CommandRegistration::CommandRegistration(const CommandInfo& info) { registry().push_back(info); }

const std::vector<CommandInfo>& commands() { return registry(); }

// Returns the exit status, so a command can end with `return fail(...)`. The message carries
// neither the prefix nor a newline.
int fail(const std::string& message) {
    std::fprintf(stderr, "plughost: %s\n", message.c_str());
    return 1;
}

std::string commandPath(const CLI::App& cmd) {
    std::string path = cmd.get_name();
    // Stops before the root app, the one without a parent, so a command B inside A gives "A B" and
    // not "plughost A B".
    for (const CLI::App* up = cmd.get_parent(); up && up->get_parent(); up = up->get_parent())
        path = up->get_name() + " " + path;
    return path;
}

std::vector<std::string> extraArguments(const CLI::App& cmd) {
    std::vector<std::string> extra;
    // Option-like leftovers can be skipped here because refuseLeftovers() in main.cpp has refused
    // them before a command runs.
    for (const std::string& arg : cmd.remaining())
        if (!looksLikeOption(arg)) extra.push_back(arg);
    return extra;
}

bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    // strtod sets errno on a range error but never clears it, so an old ERANGE would make a good
    // number fail.
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    // Refuses text with no number, trailing characters ("0.5x"), overflow ("1e999"), and the "inf"
    // and "nan" that strtod itself accepts. `out` keeps its old value on failure.
    if (errno == ERANGE || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseInteger(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    // Base 10 is fixed, so "010" is ten, and "0x10" stops at the x and is refused.
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno == ERANGE || end == text.c_str() || *end != '\0') return false;
    out = v;
    return true;
}

CLI::Option* addValue(CLI::App& cmd, const std::string& name, std::function<std::string(const std::string&)> take,
                      const std::string& typeName, const std::string& description, const std::string& needs) {
    // The callback runs during the parse, after this function has returned, so it keeps a pointer
    // to the command.
    CLI::App* owner = &cmd;
    CLI::Option* option = cmd.add_option_function<std::string>(
        name,
        [owner, take](const std::string& text) {
            const std::string problem = take(text);
            // describe() prints a CommandLineError as it stands, without adding the command's
            // path, so the path has to go in here. An empty string from `take` means the value was
            // accepted.
            if (!problem.empty()) throw CommandLineError(commandPath(*owner) + ": " + problem);
        },
        description);
    // Checked as each occurrence is read, so the first mistake on the line
    // is the one reported and repeated options keep their order.
    option->type_name(typeName)->trigger_on_parse()->multi_option_policy(CLI::MultiOptionPolicy::TakeAll);
    missingTexts()[option] = needs;
    return option;
}

CLI::Option* addText(CLI::App& cmd, const std::string& name, std::string& value, const std::string& typeName,
                     const std::string& description, const std::string& needs) {
    return addValue(
        cmd, name,
        [&value](const std::string& text) {
            // Any text is accepted, and a repeated option overwrites the earlier value.
            value = text;
            return std::string();
        },
        typeName, description, needs);
}

namespace {

// An option whose value `parse` reads in full and `fits` accepts.
template <typename T>
CLI::Option* addChecked(CLI::App& cmd, const std::string& name, T& value, bool (*parse)(const std::string&, T&),
                        std::function<bool(T)> fits, const std::string& typeName, const std::string& description,
                        const std::string& needs) {
    return addValue(
        cmd, name,
        [&value, parse, fits, needs](const std::string& text) {
            T v{};
            // `value` is written only after both checks pass, so a refused value leaves the
            // default in place. `fits` is called without a test and must hold a function.
            if (!parse(text, v) || !fits(v)) return needs;
            value = v;
            return std::string();
        },
        typeName, description, needs);
}

}  // namespace

CLI::Option* addInteger(CLI::App& cmd, const std::string& name, long& value, std::function<bool(long)> fits,
                        const std::string& typeName, const std::string& description, const std::string& needs) {
    return addChecked(cmd, name, value, parseInteger, std::move(fits), typeName, description, needs);
}

CLI::Option* addNumber(CLI::App& cmd, const std::string& name, double& value, std::function<bool(double)> fits,
                       const std::string& typeName, const std::string& description, const std::string& needs) {
    return addChecked(cmd, name, value, parseNumber, std::move(fits), typeName, description, needs);
}

std::string missingValueText(const CLI::App& cmd, const std::string& name) {
    // An unknown name gives a null pointer, which is never a key in the map, so the result is
    // empty and describe() falls back to CLI11's own message.
    const CLI::Option* option = cmd.get_option_no_throw(name);
    const auto found = missingTexts().find(option);
    return found == missingTexts().end() ? std::string() : found->second;
}

void addPluginOptions(CLI::App& cmd, PluginOptions& options) {
    const std::string program = "--program needs a program number";
    addValue(
        cmd, "--program",
        [&options, program](const std::string& text) {
            long n = 0;
            if (!parseInteger(text, n)) return program + ", not '" + text + "'";
            // Only the syntax is checked here; a negative or too large number is refused by
            // applyOptions(), once the plug-in can say how many programs it has.
            options.program = n;
            options.hasProgram = true;
            return std::string();
        },
        "N", "select this program, numbered from 0, before any --set (plughost info lists them)", program);
    const std::string set = "--set needs NAME_OR_INDEX=VALUE";
    addValue(
        cmd, "--set",
        [&options, set](const std::string& kv) {
            // Splits at the last '=', so a parameter name may contain one: "A=B=0.5" sets "A=B" to
            // "0.5". A missing '=', an empty name ("=0.5") or an empty value ("Gain=") is refused.
            const size_t eq = kv.rfind('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == kv.size()) return set + ", not '" + kv + "'";
            options.settings.push_back({kv.substr(0, eq), kv.substr(eq + 1)});
            return std::string();
        },
        "NAME_OR_INDEX=VALUE",
        "set a parameter, by its name as plughost info shows it (any case, no padding) or its number (a VST 2 "
        "index, a VST 3 or CLAP parameter ID), to a value from 0 to 1; repeat for more, applied in order",
        set);
}

void addScaleOption(CLI::App& cmd, ScaleOption& option, const std::string& defaultText) {
    const std::string needs = "--scale needs a number from 1 to 4";
    addValue(
        cmd, "--scale",
        [&option, needs](const std::string& text) {
            double v = 0;
            if (!parseNumber(text, v) || !(v >= kMinScale && v <= kMaxScale)) return needs + ", not '" + text + "'";
            option.scale = v;
            // Tells a scale the user asked for from the default, even when both are the same
            // number; applyScale() depends on it.
            option.given = true;
            return std::string();
        },
        "S",
        "draw the editor at this scale, a number from 1 to 4 (2 for a high-density screen at 200 %), in device "
        "pixels; " +
            defaultText,
        needs);
}

void applyScale(Instance& plugin, const ScaleOption& option) {
    // The scale is passed on even when it is the default, so the call must stay first in the
    // condition. A refusal only prints a note, and the command goes on.
    if (!plugin.setEditorScale(option.scale) && option.given)
        std::fprintf(stderr, "plughost: note: the plug-in ignores --scale; its editor keeps its own scale\n");
}

// The error is already printed when this returns null, so the caller only has to stop.
std::unique_ptr<Instance> loadPlugin(const std::string& path, float sampleRate, int32_t blockSize) {
    std::string error;
    auto p = openInstance(path, sampleRate, blockSize, error);
    if (!p) fail(error);
    return p;
}

// The program is selected first, so that a later program change cannot replace values given with
// --set. On false the error has been printed; settings applied before the bad one stay applied.
bool applyOptions(Instance& plugin, const PluginOptions& options) {
    if (options.hasProgram) {
        if (plugin.numPrograms() == 0 && !plugin.programsNote().empty()) {
            fail("--program: " + plugin.programsNote());
            return false;
        }
        // Compared as a long, before the cast below: where long has 64 bits, 4294967296 would
        // narrow to 0 and select the first program. With no programs, every number is refused.
        if (options.program < 0 || options.program >= plugin.numPrograms()) {
            fail("unknown program " + std::to_string(options.program) + " (the plug-in has " +
                 std::to_string(plugin.numPrograms()) + " programs, numbered from 0)");
            return false;
        }
        plugin.setProgram(static_cast<int32_t>(options.program));
    }
    for (const Setting& s : options.settings) {
        const int64_t index = plugin.findParameter(s.key);
        if (index < 0) {
            long n = 0;
            // The parse only chooses the message: a key that reads as a number gets the plug-in's
            // own wording for numbers. Trimming matters because parseInteger() refuses trailing
            // spaces.
            if (parseInteger(host::trim(s.key), n))
                fail(plugin.noSuchNumber(s.key));
            else
                fail("unknown parameter '" + s.key + "' (plughost info lists the names)");
            return false;
        }
        double v = 0;
        if (!parseNumber(s.value, v)) {
            fail("value '" + s.value + "' for '" + s.key + "' is not a number");
            return false;
        }
        // Both ends are allowed, so "0" and "1" pass and "1.5" is refused. NaN cannot reach this
        // test, since parseNumber() takes only finite values.
        if (v < 0.0 || v > 1.0) {
            fail("value " + s.value + " for '" + s.key + "' is outside 0..1");
            return false;
        }
        plugin.setParameter(index, static_cast<float>(v));
    }
    return true;
}

}  // namespace plughost
