// plughost preset save / save-bank: a plug-in's current program or whole
// bank as an .fxp or .fxb file.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "audio.h"
#include "fxp.h"

namespace {

using plughost::fail;

constexpr const char* kUsage =
    "preset save PLUGIN OUT.fxp [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]...\n"
    "  preset save-bank PLUGIN OUT.fxb [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]...";

int runSave(const std::string& sub, const std::vector<std::string>& args, bool bank) {
    std::vector<std::string> positional;
    plughost::PluginOptions options;
    std::string presetPath;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (plughost::takePluginOption(args, i, options, error)) {
            if (!error.empty()) return fail("preset " + sub + ": " + error);
            continue;
        }
        const std::string& a = args[i];
        if (a == "--preset") {
            if (i + 1 >= args.size()) return fail("preset " + sub + ": --preset needs a preset file");
            presetPath = args[++i];
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("preset " + sub + ": unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2)
        return fail("preset " + sub + ": usage: plughost preset " + sub + " PLUGIN " + (bank ? "OUT.fxb" : "OUT.fxp") +
                    " [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]...");
    const std::string& pluginPath = positional[0];
    const std::string& outPath = positional[1];

    host::Preset loaded;
    std::string error;
    if (!presetPath.empty() && !host::readPresetFile(presetPath, loaded, error)) return fail(error);

    auto plugin = plughost::loadPlugin(pluginPath);
    if (!plugin) return 1;
    if (!presetPath.empty() && !host::applyPreset(*plugin, loaded, error))
        return fail("preset '" + presetPath + "' " + error);
    if (!plughost::applyOptions(*plugin, options)) return 1;

    host::Preset preset;
    if (!host::capturePreset(*plugin, bank, preset, error)) return fail(error);
    const std::vector<unsigned char> bytes = host::encodePreset(preset);

    plughost::PendingOutput out;
    if (!out.openBytes(outPath, error) || !out.writeBytes(bytes.data(), bytes.size(), error) || !out.commit(error))
        return fail(error);

    if (bank)
        std::printf("saved the bank of %s (%d programs) to %s ('%s', %zu bytes)\n", pluginPath.c_str(),
                    plugin->numPrograms(), outPath.c_str(), host::presetKindCode(preset.kind), bytes.size());
    else
        std::printf("saved program %d \"%s\" of %s to %s ('%s', %zu bytes)\n", plugin->program(),
                    preset.name.c_str(), pluginPath.c_str(), outPath.c_str(),
                    host::presetKindCode(preset.kind), bytes.size());
    return 0;
}

int runPreset(const std::vector<std::string>& args) {
    if (args.empty()) return fail("preset: usage: plughost preset save|save-bank PLUGIN OUT ...");
    const std::string& sub = args[0];
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (sub == "save") return runSave(sub, rest, false);
    if (sub == "save-bank") return runSave(sub, rest, true);
    return fail("preset: unknown sub-command '" + sub + "' (save or save-bank)");
}

plughost::CommandRegistration reg({"preset", kUsage, runPreset});

}  // namespace
