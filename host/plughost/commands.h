// plughost's sub-commands. Each cmd_*.cpp file registers its commands with a
// static CommandRegistration; main() dispatches on the first argument.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "vsthost.h"

namespace plughost {

// Returns the process exit code. `args` excludes "plughost" and the command.
using CommandFn = int (*)(const std::vector<std::string>& args);

struct CommandInfo {
    const char* name;
    const char* usage;  // one line, shown by --help
    CommandFn run;
};

struct CommandRegistration {
    explicit CommandRegistration(const CommandInfo& info);
};

const std::vector<CommandInfo>& commands();

// Prints "plughost: <message>" on standard error and returns the exit code 1.
int fail(const std::string& message);

// --set NAME_OR_INDEX=VALUE, kept in the order given.
struct Setting {
    std::string key;
    std::string value;
};

// Options shared by the commands that configure a plug-in before use.
struct PluginOptions {
    bool hasProgram = false;  // false: leave the plug-in's own program
    long program = 0;
    std::vector<Setting> settings;
};

// Takes "--program N" and "--set K=V" out of args (at position i), returning
// true when args[i] was one of them. On a malformed option sets `error`.
bool takePluginOption(const std::vector<std::string>& args, size_t& i, PluginOptions& options,
                      std::string& error);

// Loads, opens and starts a plug-in; on failure prints the reason and
// returns null.
std::unique_ptr<host::Plugin> loadPlugin(const std::string& path, float sampleRate = 44100.0f,
                                         int32_t blockSize = 512);

// Applies --program then each --set in order. Returns false after printing
// the reason (unknown name, index out of range, value outside 0..1, unknown
// program).
bool applyOptions(host::Plugin& plugin, const PluginOptions& options);

// Parses a number in full ("0.5", "3"); false on trailing garbage or overflow.
bool parseNumber(const std::string& text, double& out);
bool parseInteger(const std::string& text, long& out);

}  // namespace plughost
