// plughost preset save / save-bank: a VST 2 plug-in's current program or
// whole bank as an .fxp or .fxb file. These are VST 2 files: a VST 3 bundle
// or a CLAP plug-in is refused (its state is its own business, and its
// VST 2 twin writes the same program as a file).
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "audio.h"
#include "fxp.h"

namespace {

using plughost::fail;

// Filled in while the command line is parsed and read afterwards by runSave; declareSave makes a
// separate one for save and for save-bank.
struct SaveArgs {
    std::string pluginPath, outPath, presetPath;
    plughost::PluginOptions options;
};

int runSave(const CLI::App& cmd, const SaveArgs& a, bool bank) {
    const std::string sub = cmd.get_name();
    // The name passed to count must match the positional declareSave registered, because CLI11
    // throws when asked about an option it doesn't have. Positionals fill in order, so a missing
    // plug-in path shows up here too, as a missing output.
    if (cmd.count(bank ? "OUT.fxb" : "OUT.fxp") == 0 || !plughost::extraArguments(cmd).empty())
        return fail("preset " + sub + ": usage: plughost preset " + sub + " PLUGIN " + (bank ? "OUT.fxb" : "OUT.fxp") +
                    " [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]...");
    // Both path checks run before anything is loaded, and the vst2() dereference further down
    // relies on them.
    if (plughost::isClapPath(a.pluginPath))
        return fail("preset " + sub + ": " + a.pluginPath +
                    " is a CLAP plug-in; preset files are saved from VST 2 libraries (.so)");
    if (plughost::isVst3Path(a.pluginPath))
        return fail("preset " + sub + ": " + a.pluginPath +
                    " is a VST 3 bundle or a folder; preset files are saved from VST 2 libraries (.so)");
    host::Preset loaded;
    std::string error;
    // Reading the preset file ahead of the plug-in means a bad file is reported without loading
    // the library.
    if (!a.presetPath.empty() && !host::readPresetFile(a.presetPath, loaded, error)) return fail(error);

    auto plugin = plughost::loadPlugin(a.pluginPath);
    // loadPlugin has already printed the reason, so a second message through fail would repeat it;
    // applyOptions below works the same way.
    if (!plugin) return 1;
    if (!a.presetPath.empty() && !plugin->loadPreset(loaded, error))
        return fail("preset '" + a.presetPath + "' " + error);
    if (!plughost::applyOptions(*plugin, a.options)) return 1;

    host::Preset preset;
    // The capture comes after the preset, --program and --set, so the file holds their combined
    // result: with --program 3 --set 0=0.5, save writes program 3 with parameter 0 at 0.5.
    if (!host::capturePreset(*plugin->vst2(), bank, preset, error)) return fail(error);
    const std::vector<unsigned char> bytes = host::encodePreset(preset);

    plughost::PendingOutput out;
    // The chain stops at the first failure, with its reason in error, so commit is reached only
    // after every byte has been written.
    if (!out.openBytes(a.outPath, error) || !out.writeBytes(bytes.data(), bytes.size(), error) || !out.commit(error))
        return fail(error);

    if (bank)
        std::printf("saved the bank of %s (%d programs) to %s ('%s', %zu bytes)\n", a.pluginPath.c_str(),
                    plugin->numPrograms(), a.outPath.c_str(), host::presetKindCode(preset.kind), bytes.size());
    else
        std::printf("saved program %d \"%s\" of %s to %s ('%s', %zu bytes)\n", plugin->program(),
                    preset.name.c_str(), a.pluginPath.c_str(), a.outPath.c_str(),
                    host::presetKindCode(preset.kind), bytes.size());
    return 0;
}

// save and save-bank: the same arguments and options.
plughost::CommandRun declareSave(CLI::App& preset, const char* name, bool bank) {
    const std::string file = bank ? "OUT.fxb" : "OUT.fxp";
    CLI::App* cmd = preset.add_subcommand(name, bank ? "every program of the plug-in as a bank file (.fxb)"
                                                     : "the plug-in's current program as a program file (.fxp)");
    // Leftover words are kept instead of raising a parser error, so that runSave can answer them
    // with its own usage line.
    cmd->allow_extras();
    plughost::setUsage(*cmd, std::string("preset ") + name + " PLUGIN " + file +
                                 " [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]...");
    // The options below store references to these fields and write to them during parsing, after
    // this function has returned. The returned lambda shares ownership, which keeps the fields
    // alive until the command runs.
    auto a = std::make_shared<SaveArgs>();
    cmd->add_option("PLUGIN", a->pluginPath, "the plug-in: a VST 2 library (.so); VST 3 bundles and CLAP plug-ins keep no preset files")
        ->type_name("");
    cmd->add_option(file, a->outPath,
                    "the file to write, as parameter values or as the plug-in's chunk; written only when complete")
        ->type_name("");
    plughost::addText(*cmd, "--preset", a->presetPath, "FILE",
                      "load this preset file (.fxp or .fxb) first, before --program and --set",
                      "--preset needs a preset file");
    plughost::addPluginOptions(*cmd, a->options);
    return [cmd, a, bank] { return runSave(*cmd, *a, bank); };
}

plughost::CommandRun declarePreset(CLI::App& cmd) {
    const plughost::CommandRun save = declareSave(cmd, "save", false);
    const plughost::CommandRun saveBank = declareSave(cmd, "save-bank", true);
    // Zero is allowed so that a bare "preset" reaches the usage message below.
    cmd.require_subcommand(0, 1);
    return [&cmd, save, saveBank] {
        if (cmd.got_subcommand("save")) return save();
        if (cmd.got_subcommand("save-bank")) return saveBank();
        return fail("preset: usage: plughost preset save|save-bank PLUGIN OUT ...");
    };
}

// Constructing this static object registers the command before main() runs; the anonymous
// namespace keeps its name from clashing with the same name in other command files.
plughost::CommandRegistration reg({"preset", "a plug-in's current program or whole bank as a preset file",
                                   "preset save PLUGIN OUT.fxp [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]...\n"
                                   "preset save-bank PLUGIN OUT.fxb [--preset FILE] [--program N] [--set NAME_OR_INDEX=VALUE]...",
                                   declarePreset});

}  // namespace
