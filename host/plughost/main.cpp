// plughost: a command-line VST 2 host. main() and the options shared by
// the sub-commands; each command lives in its own cmd_*.cpp file.
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "version.h"

namespace plughost {

namespace {

std::vector<CommandInfo>& registry() {
    static std::vector<CommandInfo> all;
    return all;
}

}  // namespace

CommandRegistration::CommandRegistration(const CommandInfo& info) { registry().push_back(info); }

const std::vector<CommandInfo>& commands() { return registry(); }

int fail(const std::string& message) {
    std::fprintf(stderr, "plughost: %s\n", message.c_str());
    return 1;
}

bool parseNumber(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text.c_str(), &end);
    if (errno == ERANGE || end == text.c_str() || *end != '\0' || !std::isfinite(v)) return false;
    out = v;
    return true;
}

bool parseInteger(const std::string& text, long& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (errno == ERANGE || end == text.c_str() || *end != '\0') return false;
    out = v;
    return true;
}

bool takePluginOption(const std::vector<std::string>& args, size_t& i, PluginOptions& options,
                      std::string& error) {
    const std::string& a = args[i];
    if (a == "--program") {
        if (i + 1 >= args.size()) {
            error = "--program needs a program number";
            return true;
        }
        long n = 0;
        if (!parseInteger(args[i + 1], n)) {
            error = "--program needs a program number, not '" + args[i + 1] + "'";
            return true;
        }
        options.program = n;
        options.hasProgram = true;
        i += 1;
        return true;
    }
    if (a == "--set") {
        if (i + 1 >= args.size()) {
            error = "--set needs NAME_OR_INDEX=VALUE";
            return true;
        }
        const std::string& kv = args[i + 1];
        const size_t eq = kv.rfind('=');
        if (eq == std::string::npos || eq == 0 || eq + 1 == kv.size()) {
            error = "--set needs NAME_OR_INDEX=VALUE, not '" + kv + "'";
            return true;
        }
        options.settings.push_back({kv.substr(0, eq), kv.substr(eq + 1)});
        i += 1;
        return true;
    }
    return false;
}

std::unique_ptr<host::Plugin> loadPlugin(const std::string& path, float sampleRate,
                                         int32_t blockSize) {
    std::string error;
    auto p = host::Plugin::load(path, error);
    if (!p) {
        fail(error);
        return nullptr;
    }
    p->open();
    p->start(sampleRate, blockSize);
    return p;
}

bool applyOptions(host::Plugin& plugin, const PluginOptions& options) {
    if (options.hasProgram) {
        if (options.program < 0 || options.program >= plugin.numPrograms()) {
            fail("unknown program " + std::to_string(options.program) + " (the plug-in has " +
                 std::to_string(plugin.numPrograms()) + " programs, numbered from 0)");
            return false;
        }
        plugin.setProgram(static_cast<int32_t>(options.program));
    }
    for (const Setting& s : options.settings) {
        const int32_t index = plugin.findParameter(s.key);
        if (index < 0) {
            long n = 0;
            if (parseInteger(host::trim(s.key), n))
                fail("parameter index " + s.key + " out of range (the plug-in has " +
                     std::to_string(plugin.numParams()) + " parameters, numbered from 0)");
            else
                fail("unknown parameter '" + s.key + "' (plughost info lists the names)");
            return false;
        }
        double v = 0;
        if (!parseNumber(s.value, v)) {
            fail("value '" + s.value + "' for '" + s.key + "' is not a number");
            return false;
        }
        if (v < 0.0 || v > 1.0) {
            fail("value " + s.value + " for '" + s.key + "' is outside 0..1");
            return false;
        }
        plugin.setParameter(index, static_cast<float>(v));
    }
    return true;
}

}  // namespace plughost

namespace {

void usage(FILE* out) {
    std::fprintf(out, "usage: plughost COMMAND ...\n\ncommands:\n");
    for (const auto& c : plughost::commands()) std::fprintf(out, "  %s\n", c.usage);
    std::fprintf(out,
                 "\n  plughost --version    print the suite's version\n"
                 "  plughost --help       this text\n");
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty()) {
        usage(stderr);
        return 1;
    }
    const std::string cmd = args[0];
    if (cmd == "--version" || cmd == "version") {
        std::printf("plughost %s (plug-in version %d)\n", SUITE_VERSION_STRING,
                    vst2::kSuiteVersionNumber);
        return 0;
    }
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        usage(stdout);
        return 0;
    }
    for (const auto& c : plughost::commands()) {
        if (cmd == c.name) {
            std::vector<std::string> rest(args.begin() + 1, args.end());
            return c.run(rest);
        }
    }
    return plughost::fail("unknown command '" + cmd + "' (plughost --help lists them)");
}
