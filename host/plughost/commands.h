// plughost's commands. Each cmd_*.cpp file registers its command with a
// static CommandRegistration; main() builds one CLI11 command line from them
// and runs the command the user named.
//
// Errors are one line on standard error ("plughost: render: --block needs a
// frame count from 1 to 65536") and the exit status 1. Option values are
// checked while the command line is read, in the order given; a value that
// does not fit throws CommandLineError with the line to print.
#pragma once

#include <CLI/CLI.hpp>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "instance.h"

namespace plughost {

// What a command runs once its command line has been read: the exit status.
using CommandRun = std::function<int()>;

struct CommandInfo {
    const char* name;
    const char* description;  // one line in `plughost --help`
    const char* usage;        // the synopsis, one or more lines without "plughost "
    // Declares the command's arguments and options on `cmd` and returns what
    // runs once they are read.
    CommandRun (*declare)(CLI::App& cmd);
};

struct CommandRegistration {
    explicit CommandRegistration(const CommandInfo& info);
};

const std::vector<CommandInfo>& commands();

// Prints "plughost: <message>" on standard error and returns the exit code 1.
int fail(const std::string& message);

// A mistake on the command line, in the words printed after "plughost: ".
class CommandLineError : public CLI::ParseError {
public:
    explicit CommandLineError(std::string message) : CLI::ParseError("CommandLineError", std::move(message), 1) {}
};

// The synopsis `plughost COMMAND --help` shows for `cmd`: one or more lines,
// each without "plughost ". main() gives every registered command its usage;
// a command with commands of its own gives them theirs.
void setUsage(const CLI::App& cmd, const std::string& usage);

// The synopsis setUsage gave `cmd`, or "" when it was given none.
std::string usageOf(const CLI::App& cmd);

// The commands inside `cmd` that its help lists (not the unlisted "help" and
// "version" words).
std::vector<const CLI::App*> listedCommands(const CLI::App& cmd);

// plughost's manual page in roff, made from `app`, the command line main()
// builds: the same commands, synopses, arguments, options and descriptions
// as the help (manual.cpp).
std::string manualPage(const CLI::App& app);

// "render", "preset save": how errors name the command `cmd`.
std::string commandPath(const CLI::App& cmd);

// "-x", "--name": what the commands take for an option ("-" alone is a
// file name).
bool looksLikeOption(const std::string& arg);

// The arguments `cmd` did not take that are not options (options it does not
// know are refused before the command runs).
std::vector<std::string> extraArguments(const CLI::App& cmd);

// The one-value options. `needs` is what the user is told when the value is
// missing or does not fit, after the command's name ("--block needs a frame
// count from 1 to 65536"); the value is stored only when it fits.
CLI::Option* addText(CLI::App& cmd, const std::string& name, std::string& value, const std::string& typeName,
                     const std::string& description, const std::string& needs);
CLI::Option* addInteger(CLI::App& cmd, const std::string& name, long& value, std::function<bool(long)> fits,
                        const std::string& typeName, const std::string& description, const std::string& needs);
// A finite number.
CLI::Option* addNumber(CLI::App& cmd, const std::string& name, double& value, std::function<bool(double)> fits,
                       const std::string& typeName, const std::string& description, const std::string& needs);
// Any option with one value: `take` stores it and returns "", or returns what
// to tell the user. A repeated option calls `take` once per occurrence, in
// the order given.
CLI::Option* addValue(CLI::App& cmd, const std::string& name, std::function<std::string(const std::string&)> take,
                      const std::string& typeName, const std::string& description, const std::string& needs);

// What to tell the user when option `name` of `cmd` was given without its
// value; empty for an option of another kind.
std::string missingValueText(const CLI::App& cmd, const std::string& name);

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

// Declares --program N and --set NAME_OR_INDEX=VALUE (repeatable) on `cmd`.
void addPluginOptions(CLI::App& cmd, PluginOptions& options);

// --scale S, the editor's scale for the commands that show it: a number
// from 1 to 4 (1.5 for 150 %).
struct ScaleOption {
    double scale = 1.0;
    bool given = false;
};
constexpr double kMinScale = 1.0, kMaxScale = 4.0;
// Declares --scale S on `cmd`; `defaultText` says what happens without it.
void addScaleOption(CLI::App& cmd, ScaleOption& option, const std::string& defaultText);
// Gives the editor `scale` (Instance::setEditorScale); when the plug-in
// ignores a scale the user asked for, says so on standard error ("plughost:
// note: ...") and goes on at the editor's own scale.
void applyScale(Instance& plugin, const ScaleOption& option);

// Loads, opens and starts a plug-in (a VST 2 library, a VST 3 bundle or a
// CLAP file, instance.h); on failure prints the reason and returns null.
std::unique_ptr<Instance> loadPlugin(const std::string& path, float sampleRate = 44100.0f,
                                     int32_t blockSize = 512);

// Applies --program then each --set in order. Returns false after printing
// the reason (unknown name, index out of range, value outside 0..1, unknown
// program).
bool applyOptions(Instance& plugin, const PluginOptions& options);

// What the commands say a PLUGIN argument is.
constexpr const char* kPluginText = "a VST 2 library (.so), a VST 3 bundle (.vst3) or a CLAP file (.clap)";

// Parses a number in full ("0.5", "3"); false on trailing garbage or overflow.
bool parseNumber(const std::string& text, double& out);
bool parseInteger(const std::string& text, long& out);

}  // namespace plughost
