// plughost's manual page (the build's man/plughost.1) against its help: every
// command the help lists has its section with the help's description and
// synopsis, and every argument and option of each command's help is in that
// section with the help's words; the page renders without a warning.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "cli_support.h"

namespace {

using cli::run;

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

// A roff line as it reads: fonts dropped, escapes resolved.
std::string plain(const std::string& line) {
    std::string out;
    for (size_t i = 0; i < line.size(); ++i) {
        if (line[i] != '\\' || i + 1 == line.size()) {
            out += line[i];
            continue;
        }
        const char c = line[++i];
        if (c == 'f' && i + 1 < line.size()) {
            ++i;  // \fB, \fI, \fR
        } else if (c == '-' || c == ' ') {
            out += c;
        } else if (c == 'e') {
            out += '\\';
        } else if (c != '&') {
            out += '\\';
            out += c;
        }
    }
    return out;
}

// The page's parts: "NAME", "SYNOPSIS", ... for each .SH, and
// "plughost render", ... for each .SS; each the plain lines under it.
std::map<std::string, std::vector<std::string>> pageParts(const std::string& page) {
    std::map<std::string, std::vector<std::string>> parts;
    std::string at;
    for (const std::string& raw : linesOf(page)) {
        const std::string line = plain(raw);
        if (line.rfind(".SH ", 0) == 0 || line.rfind(".SS ", 0) == 0) {
            at = line.substr(4);
            at.erase(std::remove(at.begin(), at.end(), '"'), at.end());
            EXPECT_EQ(parts.count(at), 0u) << "two parts named " << at;
            parts[at];
            continue;
        }
        parts[at].push_back(line);
    }
    return parts;
}

// One entry of a help section: "--preset FILE" and what it does.
struct HelpEntry {
    std::string name, description;
};

// What `plughost ... --help` prints, read back.
struct Help {
    std::string description;
    std::vector<std::string> usage;  // "plughost render PLUGIN IN OUT ..."
    std::map<std::string, std::vector<HelpEntry>> sections;
};

Help readHelp(const std::string& text) {
    Help help;
    const std::vector<std::string> lines = linesOf(text);
    std::string section;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (i == 0) {
            help.description = line;
        } else if (line.rfind("Usage: ", 0) == 0 || (line.rfind("       plughost ", 0) == 0 && section.empty())) {
            help.usage.push_back(line.substr(line.find("plughost ")));
        } else if (!line.empty() && line.back() == ':' && line[0] != ' ') {
            section = line.substr(0, line.size() - 1);
        } else if (line.rfind("  ", 0) == 0 && !section.empty() && section != "Every command and its options") {
            // "  NAME   DESCRIPTION", or a name too long for the column with
            // its description on the next line.
            HelpEntry e;
            const size_t gap = line.find("  ", 2);
            e.name = line.substr(2, gap == std::string::npos ? std::string::npos : gap - 2);
            if (gap != std::string::npos) {
                e.description = line.substr(line.find_first_not_of(' ', gap));
            } else if (i + 1 < lines.size()) {
                const std::string& next = lines[++i];
                e.description = next.substr(next.find_first_not_of(' '));
            }
            help.sections[section].push_back(e);
        } else if (line.empty()) {
            section.clear();
        }
    }
    return help;
}

Help helpOf(const std::string& command) {
    const auto r = run(cli::plughost() + (command.empty() ? "" : " " + command) + " --help");
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return readHelp(r.out);
}

// An option or argument item of a part: ".TP", the entry, its description.
bool hasItem(const std::vector<std::string>& part, const HelpEntry& e) {
    for (size_t i = 0; i + 2 < part.size(); ++i) {
        std::string term = part[i + 1];
        for (size_t at; (at = term.find(", ")) != std::string::npos;) term.erase(at + 1, 1);  // "-h, --help"
        if (part[i] == ".TP" && term == e.name && part[i + 2] == e.description) return true;
    }
    return false;
}

// A synopsis of a part: ".SY plughost" and the rest of the line.
bool hasSynopsis(const std::vector<std::string>& part, const std::string& usage) {
    for (size_t i = 0; i + 1 < part.size(); ++i)
        if (part[i] == ".SY plughost" && "plughost " + part[i + 1] == usage) return true;
    return false;
}

std::string sentence(std::string text) {
    if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
    if (!text.empty() && text.back() != '.') text += '.';
    return text;
}

const std::string kPage = std::string(SUITE_BINARY_DIR) + "/man/plughost.1";

// Checks the part of `command` ("render", "preset save") and those of the
// commands inside it; `seen` collects the command parts checked.
void checkCommand(const std::map<std::string, std::vector<std::string>>& parts, const std::string& command,
                  std::vector<std::string>& seen) {
    SCOPED_TRACE(command);
    const Help help = helpOf(command);
    const auto found = parts.find("plughost " + command);
    ASSERT_NE(found, parts.end()) << "no section for the command";
    seen.push_back(found->first);
    const std::vector<std::string>& part = found->second;

    EXPECT_NE(std::find(part.begin(), part.end(), sentence(help.description)), part.end()) << help.description;
    ASSERT_FALSE(help.usage.empty());
    for (const std::string& u : help.usage) EXPECT_TRUE(hasSynopsis(part, u)) << u;
    const auto entries = [&help](const char* section) {
        const auto s = help.sections.find(section);
        return s == help.sections.end() ? std::vector<HelpEntry>() : s->second;
    };
    for (const HelpEntry& e : entries("Positionals")) EXPECT_TRUE(hasItem(part, e)) << e.name;
    for (const HelpEntry& e : entries("Options")) {
        // The help option of every command is described once, for all.
        if (e.name == "-h,--help")
            EXPECT_TRUE(hasItem(parts.at("OPTIONS"), {e.name, e.description + "; after a command (plughost render "
                                                                               "--help), describe that command"}));
        else
            EXPECT_TRUE(hasItem(part, e)) << e.name;
    }
    for (const HelpEntry& sub : entries("Commands")) checkCommand(parts, command + " " + sub.name, seen);
}

TEST(PlughostManual, HasEveryCommandAndOptionOfTheHelp) {
    const std::string page = cli::slurp(kPage);
    ASSERT_FALSE(page.empty()) << "no page at " << kPage;
    const auto parts = pageParts(page);
    for (const char* part : {"NAME", "SYNOPSIS", "DESCRIPTION", "COMMANDS", "OPTIONS", "EXIT STATUS"})
        EXPECT_TRUE(parts.count(part)) << "no " << part;

    const Help top = helpOf("");
    // "plughost: a command-line host ..." names the page.
    const std::string summary = top.description.substr(std::string("plughost: ").size());
    ASSERT_FALSE(parts.at("NAME").empty());
    EXPECT_EQ(parts.at("NAME").front(), "plughost - " + summary.substr(0, summary.size() - 1));
    for (const HelpEntry& e : top.sections.at("Options")) {
        if (e.name == "-h,--help") continue;  // checked with every command
        EXPECT_TRUE(hasItem(parts.at("OPTIONS"), e)) << e.name;
    }
    // The overview's synopsis of every command, line for line.
    const auto r = run(cli::plughost() + " --help");
    size_t synopses = 0;
    for (const std::string& line : linesOf(r.out)) {
        if (line.rfind("  plughost ", 0) != 0) continue;
        ++synopses;
        EXPECT_TRUE(hasSynopsis(parts.at("SYNOPSIS"), line.substr(2))) << line;
    }
    EXPECT_GT(synopses, top.sections.at("Commands").size());

    std::vector<std::string> seen;
    for (const HelpEntry& c : top.sections.at("Commands")) checkCommand(parts, c.name, seen);
    // And nothing else: every command part is a command of the help.
    for (const auto& [name, lines] : parts) {
        if (name.rfind("plughost ", 0) != 0) continue;
        EXPECT_NE(std::find(seen.begin(), seen.end(), name), seen.end()) << name << " is no command";
    }
}

// man shows the page without a complaint from groff (as lintian checks it).
TEST(PlughostManual, RendersWithoutWarnings) {
    ASSERT_TRUE(cli::exists(kPage));
    if (run("command -v man").exitCode != 0) GTEST_SKIP() << "man-db is not installed";
    const auto r = run("LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z '" + kPage + "'");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_FALSE(r.out.empty());
}

}  // namespace
