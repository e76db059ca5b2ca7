// plughost: a command-line host for VST 2, VST 3 and CLAP plug-ins. main() reads
// the command line with CLI11 (one sub-command per registered command) and
// runs the command named; each command lives in its own cmd_*.cpp file.
#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "version.h"

namespace plughost {

namespace {

std::map<const CLI::App*, std::string>& usages() {
    static std::map<const CLI::App*, std::string> all;
    return all;
}

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    for (size_t at = 0;;) {
        const size_t end = text.find('\n', at);
        out.push_back(text.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) return out;
        at = end + 1;
    }
}

// CLI11's help with our synopsis in place of its generated usage line.
class Help : public CLI::Formatter {
public:
    std::string make_usage(const CLI::App* app, std::string name) const override {
        const auto found = usages().find(app);
        if (found == usages().end()) return CLI::Formatter::make_usage(app, name);
        std::string out;
        for (const std::string& line : lines(found->second))
            out += (out.empty() ? "Usage: plughost " : "       plughost ") + line + "\n";
        return out;
    }
};

// The command that was named, and the command named inside it, and so on.
std::vector<const CLI::App*> namedCommands(const CLI::App& app) {
    std::vector<const CLI::App*> chain;
    for (const CLI::App* at = &app; !at->get_subcommands().empty();) {
        at = at->get_subcommands().front();
        chain.push_back(at);
    }
    return chain;
}

std::string oneLine(std::string text) {
    for (char& c : text)
        if (c == '\n') c = ' ';
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// The line printed for a command line CLI11 refused.
std::string describe(const CLI::App& app, const std::vector<std::string>& args, const CLI::Error& e) {
    if (dynamic_cast<const CommandLineError*>(&e)) return e.what();
    const std::vector<const CLI::App*> chain = namedCommands(app);
    const std::string path = chain.empty() ? std::string() : commandPath(*chain.back()) + ": ";
    // Only an option given last can run out of values: name what it needs.
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&e) && !chain.empty() && !args.empty()) {
        const std::string last = args.back().substr(0, args.back().find('='));
        const std::string needs = missingValueText(*chain.back(), last);
        if (!needs.empty()) return path + needs;
    }
    return path + oneLine(e.what());
}

// What a level of the command line did not take is refused before any
// command runs; returns the error line, or "" when everything was taken.
// Left at the top or at a command with commands inside: before the name of
// the command named in it, an unknown command; after it, what followed a
// "--" (CLI11 hands that back up a level), which no command takes. Left at
// a command itself: an option it does not know (other arguments are the
// command's to refuse, in its own words).
std::string refuseLeftovers(const CLI::App& app, const std::vector<std::string>& args) {
    std::vector<const CLI::App*> levels = {&app};
    for (const CLI::App* cmd : namedCommands(app)) levels.push_back(cmd);
    // Where `arg` stands on the line, looking from `from` on.
    const auto position = [&args](const std::string& arg, size_t from) {
        const auto start = args.begin() + static_cast<long>(std::min(from, args.size()));
        return static_cast<size_t>(std::find(start, args.end(), arg) - args.begin());
    };
    size_t from = 0;
    for (size_t k = 0; k < levels.size(); ++k) {
        const CLI::App& level = *levels[k];
        const std::vector<std::string> left = level.remaining();
        const std::vector<const CLI::App*> subs = listedCommands(level);
        if (subs.empty()) {
            for (const std::string& a : left)
                if (looksLikeOption(a)) return commandPath(level) + ": unknown option '" + a + "'";
            continue;
        }
        const size_t child = k + 1 < levels.size() ? position(levels[k + 1]->get_name(), from) : args.size();
        if (!left.empty()) {
            if (position(left.front(), from) > child) return commandPath(*levels.back()) + ": unknown option '--'";
            if (k == 0) return "unknown command '" + left.front() + "' (plughost --help lists them)";
            std::string names;
            for (size_t i = 0; i < subs.size(); ++i)
                names += (i == 0 ? "" : i + 1 == subs.size() ? " or " : ", ") + subs[i]->get_name();
            return commandPath(level) + ": unknown sub-command '" + left.front() + "' (" + names + ")";
        }
        from = child + 1;
    }
    return "";
}

}  // namespace

void setUsage(const CLI::App& cmd, const std::string& usage) { usages()[&cmd] = usage; }

std::string usageOf(const CLI::App& cmd) {
    const auto found = usages().find(&cmd);
    return found == usages().end() ? std::string() : found->second;
}

std::vector<const CLI::App*> listedCommands(const CLI::App& cmd) {
    return cmd.get_subcommands([](const CLI::App* sub) { return !sub->get_group().empty(); });
}

}  // namespace plughost

int main(int argc, char** argv) {
    using namespace plughost;
    const std::vector<std::string> args(argv + 1, argv + argc);

    CLI::App app{"plughost: a command-line host for Linux VST 2, VST 3 and CLAP plug-ins, this suite's and any "
                 "other.",
                 "plughost"};
    app.formatter(std::make_shared<Help>());
    // Set before the commands are added: they take the same help option.
    app.set_help_flag("-h,--help", "print this help and exit");
    app.require_subcommand(0, 1);
    app.allow_extras();
    bool version = false;
    app.add_flag("--version", version, "print the suite's version and exit");
    // Unlisted: the build writes the manual page with it (manual.cpp).
    bool manual = false;
    app.add_flag("--manual-page", manual)->group("");
    setUsage(app, "COMMAND ...");

    std::string synopsis = "Every command and its options:\n";
    std::vector<std::pair<CLI::App*, CommandRun>> runs;
    for (const CommandInfo& c : commands()) {
        CLI::App* cmd = app.add_subcommand(c.name, c.description);
        cmd->group("Commands")->allow_extras();
        setUsage(*cmd, c.usage);
        runs.emplace_back(cmd, c.declare(*cmd));
        for (const std::string& line : lines(c.usage)) synopsis += "  plughost " + line + "\n";
    }
    synopsis += "  plughost --version\n\n'plughost COMMAND --help' describes a command's options.";
    app.footer(synopsis);
    // "plughost help" and "plughost version" work too, unlisted.
    CLI::App* helpWord = app.add_subcommand("help")->group("")->allow_extras();
    CLI::App* versionWord = app.add_subcommand("version")->group("")->allow_extras();

    app.failure_message([&args](const CLI::App* top, const CLI::Error& e) {
        return "plughost: " + describe(*top, args, e) + "\n";
    });

    if (args.empty()) {
        std::fputs(app.help().c_str(), stderr);
        return 1;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        return app.exit(e) == 0 ? 0 : 1;
    }

    if (version || versionWord->parsed()) {
        std::printf("plughost %s (plug-in version %d)\n", SUITE_VERSION_STRING, vst2::kSuiteVersionNumber);
        return 0;
    }
    if (manual) {
        std::fputs(manualPage(app).c_str(), stdout);
        return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : fail("--manual-page: cannot write the page");
    }
    if (helpWord->parsed()) {
        std::fputs(app.get_formatter()->make_help(&app, "plughost", CLI::AppFormatMode::Normal).c_str(), stdout);
        return 0;
    }
    const std::string leftover = refuseLeftovers(app, args);
    if (!leftover.empty()) return fail(leftover);
    for (const auto& [cmd, run] : runs)
        if (cmd->parsed()) return run();
    std::fputs(app.help().c_str(), stderr);
    return 1;
}
