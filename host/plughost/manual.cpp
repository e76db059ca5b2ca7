// plughost's manual page (plughost.1), written in roff from the command line
// main() builds: every command's synopsis, description, arguments and options
// are the ones `plughost --help` and `plughost COMMAND --help` print, so the
// page and the help cannot say different things. The build runs
// `plughost --manual-page` once and installs what it prints.
#include <cctype>
#include <string>
#include <vector>

#include "commands.h"
#include "version.h"

namespace plughost {

namespace {

// Text as roff shows it: backslashes escaped, and no line starting with a
// control character. In `literal` text (names, synopses) every '-' is a
// minus, so that a pasted option works; in prose only a '-' opening a word
// ("--set", "-h") is.
std::string roff(const std::string& text, bool literal) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\\') {
            out += "\\e";
        } else if (c == '-' && (literal || i == 0 || text[i - 1] == ' ' || text[i - 1] == '(' ||
                                text[i - 1] == '\'' || text[i - 1] == '-' || text[i - 1] == '"')) {
            out += "\\-";
        } else {
            if (c == '.' || c == '\'') {
                if (out.empty() || out.back() == '\n') out += "\\&";
            }
            out += c;
        }
    }
    return out;
}

std::string bold(const std::string& text) { return "\\fB" + roff(text, true) + "\\fR"; }
std::string italic(const std::string& text) { return "\\fI" + roff(text, true) + "\\fR"; }

// A synopsis line in the usual fonts: options and command names bold,
// what the user fills in (PLUGIN, OUT.fxp, NAME_OR_INDEX=VALUE) italic,
// brackets and "..." plain. Lines break only between the bracketed groups.
std::string synopsisLine(const std::string& line) {
    std::string out;
    int depth = 0;
    size_t i = 0;
    while (i < line.size()) {
        const char c = line[i];
        if (c == ' ') {
            out += depth > 0 ? "\\ " : " ";
            ++i;
            continue;
        }
        if (c == '[' || c == ']' || c == '|') {
            depth += c == '[' ? 1 : c == ']' ? -1 : 0;
            out += c;
            ++i;
            continue;
        }
        if (line.compare(i, 3, "...") == 0) {
            out += "\\&...";
            i += 3;
            continue;
        }
        size_t end = i;
        while (end < line.size() && line[end] != '[' && line[end] != ']' && line[end] != ' ' && line[end] != '|' &&
               line.compare(end, 3, "...") != 0)
            ++end;
        const std::string word = line.substr(i, end - i);
        bool upper = false;
        for (char w : word) upper = upper || std::isupper(static_cast<unsigned char>(w));
        out += word[0] != '-' && upper ? italic(word) : bold(word);
        i = end;
    }
    return out;
}

// A one-line description as a sentence.
std::string sentence(std::string text) {
    if (text.empty()) return text;
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (text.back() != '.') text += '.';
    return roff(text, false);
}

// An option's entry as the help prints it ("-h,--help", "--preset FILE",
// "PLUGIN ..."), in the page's fonts: names bold, a value to fill in italic.
std::string optionTerm(const CLI::Formatter& help, const CLI::Option& option, bool positional) {
    std::string term;
    const std::string names = help.make_option_name(&option, positional);
    for (size_t at = 0; at <= names.size();) {
        size_t comma = names.find(',', at);
        if (comma == std::string::npos) comma = names.size();
        const std::string name = names.substr(at, comma - at);
        term += (term.empty() ? "" : ", ") + (positional ? italic(name) : bold(name));
        at = comma + 1;
    }
    std::string value = help.make_option_opts(&option);
    while (!value.empty() && value.front() == ' ') value.erase(value.begin());
    if (value.empty()) return term;
    return term + " " + (value == "..." ? roff(value, true) : italic(value));
}

std::string optionItems(const CLI::Formatter& help, const std::vector<const CLI::Option*>& options, bool positional) {
    std::string out;
    for (const CLI::Option* option : options)
        out += ".TP\n" + optionTerm(help, *option, positional) + "\n" + roff(help.make_option_desc(option), false) +
               "\n";
    return out;
}

// The arguments and options `cmd` lists in its help, in the same order; the
// help option every command takes is described once, under OPTIONS.
std::vector<const CLI::Option*> listed(const CLI::App& cmd, bool positional) {
    const CLI::Option* helpOption = cmd.get_help_ptr();
    return cmd.get_options([positional, helpOption](const CLI::Option* option) {
        if (option->get_group().empty() || option == helpOption) return false;
        return positional ? option->get_positional() && !option->nonpositional() : option->nonpositional();
    });
}

std::string synopsis(const CLI::App& cmd) {
    std::string out;
    const std::string text = usageOf(cmd);
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\n', at);
        if (end == std::string::npos) end = text.size();
        out += ".SY plughost\n" + synopsisLine(text.substr(at, end - at)) + "\n.YS\n";
        at = end + 1;
    }
    return out;
}

// One section per command, then one per command inside it.
std::string commandSections(const CLI::Formatter& help, const CLI::App& cmd) {
    std::string out = ".SS \"" + roff("plughost " + commandPath(cmd), true) + "\"\n";
    out += sentence(cmd.get_description()) + "\n.PP\n" + synopsis(cmd);
    out += optionItems(help, listed(cmd, true), true);
    out += optionItems(help, listed(cmd, false), false);
    for (const CLI::App* sub : listedCommands(cmd)) out += commandSections(help, *sub);
    return out;
}

}  // namespace

std::string manualPage(const CLI::App& app) {
    const CLI::Formatter fallback;
    const auto* own = dynamic_cast<const CLI::Formatter*>(app.get_formatter().get());
    const CLI::Formatter& help = own ? *own : fallback;

    std::string summary = app.get_description();
    if (summary.rfind("plughost: ", 0) == 0) summary.erase(0, 10);
    if (!summary.empty() && summary.back() == '.') summary.pop_back();

    std::string out = ".\\\" Written by plughost --manual-page from its own command line; do not edit.\n";
    out += ".TH PLUGHOST 1 \"\" \"plughost " SUITE_VERSION_STRING "\" \"User Commands\"\n";
    out += ".SH NAME\nplughost \\- " + roff(summary, false) + "\n";

    out += ".SH SYNOPSIS\n";
    for (const CLI::App* cmd : listedCommands(app)) out += synopsis(*cmd);
    for (const CLI::Option* option : listed(app, false))
        out += ".SY plughost\n" + optionTerm(help, *option, false) + "\n.YS\n";

    out += ".SH DESCRIPTION\n" + bold("plughost") + " is " + roff(summary, false) + ".\n.PP\n";
    out += italic("PLUGIN") + " is " + roff(kPluginText, false) + "; every command takes each.\n";

    out += ".SH COMMANDS\n";
    for (const CLI::App* cmd : listedCommands(app)) out += commandSections(help, *cmd);

    out += ".SH OPTIONS\n";
    if (const CLI::Option* helpOption = app.get_help_ptr())
        out += ".TP\n" + optionTerm(help, *helpOption, false) + "\n" + roff(help.make_option_desc(helpOption), false) +
               "; after a command (" + bold("plughost render --help") + "), describe that command\n";
    out += optionItems(help, listed(app, false), false);

    out += ".SH EXIT STATUS\n0 when the command succeeded. 1 after an error, which is reported as one line on "
           "standard error starting with \"plughost: \"; no output file is then written or changed.\n";
    return out;
}

}  // namespace plughost
