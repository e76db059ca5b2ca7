// lv2gen: writes the description of one LV2 bundle (manifest.ttl,
// <name>.ttl, presets.ttl) from the built libraries.
//
//   lv2gen --vst build/vst/Qel.so --lv2 build/lv2/Qel.lv2/Qel.so [--ui .../QelUI.so] --out build/lv2/Qel.lv2
//
// The LV2 library tells its URI and port layout (its descriptor and the
// suite's layout record); the VST 2 build of the same effect, loaded as
// plughost loads it, tells everything the effect says of itself: parameter
// names, current values as defaults, which display texts are a fixed set of
// words, and its programs, which become presets. The UI library tells its
// URI. Nothing of a plug-in is written here by hand.
//
// Errors are one line on standard error and a non-zero exit; the files are
// written under temporary names and renamed only when all three are done.
#include <dlfcn.h>
#include <lv2/core/lv2.h>
#include <lv2/ui/ui.h>

#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "layout.h"
#include "version.h"
#include "vsthost.h"

namespace {

[[noreturn]] void fail(const std::string& what) {
    std::fprintf(stderr, "lv2gen: %s\n", what.c_str());
    std::exit(1);
}

std::string baseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A Turtle string literal.
std::string quoted(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The shortest decimal that reads back as exactly this float, always with a
// decimal point or an exponent (a Turtle double or decimal, never an integer).
std::string number(float v) {
    char text[64];
    for (int digits = 1; digits <= 9; ++digits) {
        std::snprintf(text, sizeof text, "%.*g", digits, static_cast<double>(v));
        if (std::strtof(text, nullptr) == v && static_cast<float>(std::strtod(text, nullptr)) == v) break;
    }
    std::string s = text;
    if (s.find_first_of(".e") == std::string::npos) s += ".0";
    return s;
}

// An LV2 symbol from a parameter name: lower case letters, digits and single
// underscores, never starting with a digit, unique among `taken`.
std::string symbolOf(const std::string& name, std::set<std::string>& taken) {
    std::string s;
    for (char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u))
            s += static_cast<char>(std::tolower(u));
        else if (!s.empty() && s.back() != '_')
            s += '_';
    }
    while (!s.empty() && s.back() == '_') s.pop_back();
    if (s.empty()) s = "param";
    if (std::isdigit(static_cast<unsigned char>(s[0]))) s = "_" + s;
    std::string unique = s;
    for (int n = 2; taken.count(unique); ++n) unique = s + "_" + std::to_string(n);
    taken.insert(unique);
    return unique;
}

bool hasDigit(const std::string& s) {
    for (char c : s)
        if (std::isdigit(static_cast<unsigned char>(c))) return true;
    return false;
}

struct ScalePoint {
    std::string label;
    float value;
};

struct ControlPort {
    int32_t param;
    std::string name, symbol;
    float value;  // the default
    bool toggled = false, enumeration = false;
    std::vector<ScalePoint> points;
};

// How the display of a parameter reads over its range: 1001 values from 0
// to 1. A display that shows only words (no digits) shows a fixed set of
// them: two words, one at 0 and the other at 1, make a switch; more make an
// enumeration, each word at the default when the default shows it, else at
// the middle of the first stretch of values that shows it.
void classify(host::Plugin& p, ControlPort& c) {
    constexpr int kSteps = 1000;
    struct Run {
        std::string word;
        int first, last;
    };
    std::vector<Run> runs;
    for (int i = 0; i <= kSteps; ++i) {
        p.setParameter(c.param, static_cast<float>(i) / kSteps);
        const std::string text = host::trim(p.paramDisplay(c.param));
        if (text.empty() || hasDigit(text)) {
            runs.clear();
            break;
        }
        if (runs.empty() || runs.back().word != text)
            runs.push_back({text, i, i});
        else
            runs.back().last = i;
    }
    p.setParameter(c.param, c.value);
    if (runs.size() < 2) return;
    std::map<std::string, const Run*> firstRun;
    for (const Run& r : runs) firstRun.emplace(r.word, &r);
    if (firstRun.size() > 16) return;  // a name or a code, not a choice
    p.setParameter(c.param, c.value);
    const std::string atDefault = host::trim(p.paramDisplay(c.param));
    if (runs.size() == 2) {
        c.toggled = true;
        c.points = {{runs[0].word, 0.0f}, {runs[1].word, 1.0f}};
        return;
    }
    c.enumeration = true;
    std::set<std::string> done;
    for (const Run& r : runs) {
        if (!done.insert(r.word).second) continue;
        const float v = r.word == atDefault ? c.value : static_cast<float>(r.first + r.last) / (2.0f * kSteps);
        c.points.push_back({r.word, v});
    }
}

struct Preset {
    int32_t program;
    std::string name;
    std::vector<float> values;  // per control port
};

// The program's name without the number an untouched name is shown with
// ("Init 3" for program 2's "Init").
std::string unnumbered(const std::string& name, int32_t program) {
    const std::string suffix = " " + std::to_string(program + 1);
    if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
        return name.substr(0, name.size() - suffix.size());
    return name;
}

// Every program, except one that repeats an earlier one's values and name
// (the bank's untouched initial programs appear once).
std::vector<Preset> presetsOf(host::Plugin& p, const std::vector<ControlPort>& controls) {
    std::vector<Preset> all;
    for (int32_t prog = 0; prog < p.numPrograms(); ++prog) {
        p.setProgram(prog);
        Preset pr{prog, host::trim(p.programName()), {}};
        for (const ControlPort& c : controls) pr.values.push_back(p.getParameter(c.param));
        bool repeat = false;
        for (const Preset& earlier : all)
            repeat = repeat || (earlier.values == pr.values &&
                                unnumbered(earlier.name, earlier.program) == unnumbered(pr.name, pr.program));
        if (!repeat) all.push_back(pr);
    }
    if (p.numPrograms() > 0) p.setProgram(0);
    return all;
}

struct Output {
    std::string path, temp;
};

void writeAll(const std::vector<std::pair<std::string, std::string>>& files) {
    std::vector<Output> done;
    for (const auto& f : files) {
        Output o{f.first, f.first + ".tmp"};
        FILE* out = std::fopen(o.temp.c_str(), "w");
        if (!out) fail("cannot write " + o.temp);
        const bool ok = std::fwrite(f.second.data(), 1, f.second.size(), out) == f.second.size();
        if (std::fclose(out) != 0 || !ok) {
            std::remove(o.temp.c_str());
            fail("cannot write " + o.temp);
        }
        done.push_back(o);
    }
    for (const Output& o : done)
        if (std::rename(o.temp.c_str(), o.path.c_str()) != 0) fail("cannot rename " + o.temp);
}

const char* kPrefixes =
    "@prefix atom: <http://lv2plug.in/ns/ext/atom#> .\n"
    "@prefix bufsz: <http://lv2plug.in/ns/ext/buf-size#> .\n"
    "@prefix doap: <http://usefulinc.com/ns/doap#> .\n"
    "@prefix lv2: <http://lv2plug.in/ns/lv2core#> .\n"
    "@prefix opts: <http://lv2plug.in/ns/ext/options#> .\n"
    "@prefix pg: <http://lv2plug.in/ns/ext/port-groups#> .\n"
    "@prefix pset: <http://lv2plug.in/ns/ext/presets#> .\n"
    "@prefix rdf: <http://www.w3.org/1999/02/22-rdf-syntax-ns#> .\n"
    "@prefix rdfs: <http://www.w3.org/2000/01/rdf-schema#> .\n"
    "@prefix rsz: <http://lv2plug.in/ns/ext/resize-port#> .\n"
    "@prefix state: <http://lv2plug.in/ns/ext/state#> .\n"
    "@prefix ui: <http://lv2plug.in/ns/extensions/ui#> .\n"
    "@prefix urid: <http://lv2plug.in/ns/ext/urid#> .\n"
    "@prefix work: <http://lv2plug.in/ns/ext/worker#> .\n\n";

std::string uriRef(const std::string& uri) { return "<" + uri + ">"; }

// The suite is MIT licensed (LICENSE at the top of the source tree); every
// file of a bundle's description says so of the plug-in.
const char* kLicense = "<http://opensource.org/licenses/mit>";

}  // namespace

int main(int argc, char** argv) {
    std::string vstPath, lv2Path, uiPath, outDir;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (i + 1 >= argc) fail("option " + a + " needs a value");
        if (a == "--vst")
            vstPath = argv[++i];
        else if (a == "--lv2")
            lv2Path = argv[++i];
        else if (a == "--ui")
            uiPath = argv[++i];
        else if (a == "--out")
            outDir = argv[++i];
        else
            fail("unknown option " + a);
    }
    if (vstPath.empty() || lv2Path.empty() || outDir.empty())
        fail("usage: lv2gen --vst PLUGIN.so --lv2 LV2LIB.so [--ui UILIB.so] --out BUNDLE_DIR");

    // The LV2 library: URI and port layout.
    void* lib = dlopen(lv2Path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!lib) fail(std::string("cannot load ") + lv2Path + ": " + dlerror());
    auto entry = reinterpret_cast<LV2_Descriptor_Function>(dlsym(lib, "lv2_descriptor"));
    const LV2_Descriptor* d = entry ? entry(0) : nullptr;
    if (!d) fail(lv2Path + " has no LV2 descriptor");
    const auto* layout = static_cast<const lv2::Layout*>(d->extension_data(lv2::kLayoutUri));
    if (!layout || layout->version != lv2::kLayoutVersion)
        fail(lv2Path + " does not describe its ports for this generator");
    const std::string uri = d->URI;

    // The UI library: its URI, which must be the plug-in's own.
    std::string uiUri;
    if (!uiPath.empty()) {
        void* ui = dlopen(uiPath.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!ui) fail(std::string("cannot load ") + uiPath + ": " + dlerror());
        auto uiEntry = reinterpret_cast<LV2UI_DescriptorFunction>(dlsym(ui, "lv2ui_descriptor"));
        const LV2UI_Descriptor* u = uiEntry ? uiEntry(0) : nullptr;
        if (!u) fail(uiPath + " has no LV2 UI descriptor");
        uiUri = u->URI;
        if (uiUri != uri + lv2::kUiSuffix) fail(uiPath + " is the UI of " + uiUri + ", not of " + uri);
    }

    // The VST 2 build: texts, values, programs.
    std::string error;
    auto vst = host::Plugin::load(vstPath, error);
    if (!vst) fail(error);
    vst->open();
    vst->start(44100.0f, 512);
    if (vst->numParams() != static_cast<int32_t>(layout->numParams))
        fail(vstPath + " has " + std::to_string(vst->numParams()) + " parameters, " + lv2Path + " " +
             std::to_string(layout->numParams));
    if (vst->numInputs() != 2 || vst->numOutputs() != 2) fail(vstPath + " is not stereo in, stereo out");

    std::set<std::string> taken = {"in_l", "in_r", "out_l", "out_r", "control", "notify"};
    std::vector<ControlPort> controls;
    for (uint32_t k = 0; k < layout->numControls; ++k) {
        ControlPort c;
        c.param = layout->paramOfControl[k];
        c.name = host::trim(vst->paramName(c.param));
        if (c.name.empty()) c.name = "Parameter " + std::to_string(c.param + 1);
        c.symbol = symbolOf(c.name, taken);
        c.value = vst->getParameter(c.param);
        controls.push_back(c);
    }
    for (ControlPort& c : controls) classify(*vst, c);
    const std::vector<Preset> presets = presetsOf(*vst, controls);

    const std::string name = layout->name;
    const std::string ttlName = name + ".ttl";
    const bool messages = layout->atomIn >= 0;
    const bool state = (layout->flags & lv2::kHasState) != 0;
    const bool worker = (layout->flags & lv2::kUsesWorker) != 0;

    int major = 0, minor = 0, micro = 0;
    std::sscanf(SUITE_VERSION_STRING, "%d.%d.%d", &major, &minor, &micro);

    // --- manifest.ttl
    std::ostringstream manifest;
    manifest << kPrefixes;
    manifest << uriRef(uri) << "\n    a lv2:Plugin ;\n    lv2:binary <" << baseName(lv2Path) << "> ;\n"
             << "    doap:license " << kLicense << " ;\n"
             << "    rdfs:seeAlso <" << ttlName << "> .\n";
    if (!uiUri.empty())
        manifest << "\n" << uriRef(uiUri) << "\n    a ui:X11UI ;\n    ui:binary <" << baseName(uiPath)
                 << "> ;\n    rdfs:seeAlso <" << ttlName << "> .\n";
    for (const Preset& pr : presets)
        manifest << "\n" << uriRef(uri + "#program-" + std::to_string(pr.program)) << "\n    a pset:Preset ;\n"
                 << "    lv2:appliesTo " << uriRef(uri) << " ;\n    rdfs:label " << quoted(pr.name) << " ;\n"
                 << "    rdfs:seeAlso <presets.ttl> .\n";

    // --- <name>.ttl
    std::ostringstream ttl;
    ttl << kPrefixes;
    ttl << uriRef(uri + "#in") << "\n    a pg:StereoGroup, pg:InputGroup ;\n    lv2:symbol \"in\" ;\n"
        << "    lv2:name \"Input\" .\n\n";
    ttl << uriRef(uri + "#out") << "\n    a pg:StereoGroup, pg:OutputGroup ;\n    lv2:symbol \"out\" ;\n"
        << "    lv2:name \"Output\" ;\n    pg:source " << uriRef(uri + "#in") << " .\n\n";
    if (messages) {
        const std::string what = layout->stateLabel;
        ttl << uriRef(layout->messageType) << "\n    a rdfs:Class ;\n    rdfs:label " << quoted(what + " message")
            << " .\n\n";
        ttl << uriRef(layout->valueKey) << "\n    a rdf:Property ;\n    rdfs:label " << quoted(what + " values")
            << " ;\n    rdfs:range atom:Vector .\n\n";
        ttl << uriRef(layout->requestType) << "\n    a rdfs:Class ;\n    rdfs:label "
            << quoted("request for the " + what) << " .\n\n";
    }
    if (state) {
        ttl << uriRef(layout->stateKey) << "\n    a lv2:Parameter ;\n    rdfs:label "
            << quoted(std::string(layout->stateLabel) + " and settings, as one chunk")
            << " ;\n    rdfs:range atom:Chunk .\n\n";
    }
    ttl << uriRef(uri) << "\n    a lv2:Plugin, lv2:" << layout->pluginClass << " ;\n"
        << "    doap:name " << quoted(layout->label) << " ;\n"
        << "    doap:license " << kLicense << " ;\n"
        << "    lv2:minorVersion " << minor << " ;\n    lv2:microVersion " << micro << " ;\n"
        << "    lv2:optionalFeature lv2:hardRTCapable, opts:options" << (messages ? "" : ", urid:map")
        << (worker ? ", work:schedule" : "") << (state ? ", state:threadSafeRestore" : "") << " ;\n";
    // Messages are atoms, which need URIDs.
    if (messages) ttl << "    lv2:requiredFeature urid:map ;\n";
    ttl << "    opts:supportedOption bufsz:maxBlockLength, bufsz:nominalBlockLength ;\n";
    if (state || worker) {
        ttl << "    lv2:extensionData ";
        if (state) ttl << "state:interface" << (worker ? ", " : "");
        if (worker) ttl << "work:interface";
        ttl << " ;\n";
    }
    if (layout->flags & lv2::kInPlaceBroken) ttl << "    lv2:requiredFeature lv2:inPlaceBroken ;\n";
    ttl << "    pg:mainInput " << uriRef(uri + "#in") << " ;\n    pg:mainOutput " << uriRef(uri + "#out") << " ;\n";
    if (!uiUri.empty()) ttl << "    ui:ui " << uriRef(uiUri) << " ;\n";

    std::vector<std::string> ports;
    const char* audioSymbols[] = {"in_l", "in_r", "out_l", "out_r"};
    const char* audioNames[] = {"Left In", "Right In", "Left Out", "Right Out"};
    for (int i = 0; i < 4; ++i) {
        std::ostringstream port;
        port << "[\n        a lv2:AudioPort, " << (i < 2 ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
             << "        lv2:index " << i << " ;\n        lv2:symbol \"" << audioSymbols[i] << "\" ;\n"
             << "        lv2:name \"" << audioNames[i] << "\" ;\n"
             << "        pg:group " << uriRef(uri + (i < 2 ? "#in" : "#out")) << " ;\n"
             << "        lv2:designation " << (i % 2 == 0 ? "pg:left" : "pg:right") << "\n    ]";
        ports.push_back(port.str());
    }
    for (size_t k = 0; k < controls.size(); ++k) {
        const ControlPort& c = controls[k];
        std::ostringstream port;
        port << "[\n        a lv2:InputPort, lv2:ControlPort ;\n"
             << "        lv2:index " << lv2::kFirstControlPort + k << " ;\n"
             << "        lv2:symbol \"" << c.symbol << "\" ;\n        lv2:name " << quoted(c.name) << " ;\n"
             << "        lv2:default " << number(c.value) << " ;\n"
             << "        lv2:minimum 0.0 ;\n        lv2:maximum 1.0";
        if (c.toggled) port << " ;\n        lv2:portProperty lv2:toggled";
        if (c.enumeration) port << " ;\n        lv2:portProperty lv2:enumeration";
        if (!c.points.empty()) {
            port << " ;\n        lv2:scalePoint ";
            for (size_t i = 0; i < c.points.size(); ++i)
                port << (i ? ", " : "") << "[ rdfs:label " << quoted(c.points[i].label) << " ; rdf:value "
                     << number(c.points[i].value) << " ]";
        }
        port << "\n    ]";
        ports.push_back(port.str());
    }
    if (messages) {
        for (int i = 0; i < 2; ++i) {
            std::ostringstream port;
            port << "[\n        a atom:AtomPort, " << (i == 0 ? "lv2:InputPort" : "lv2:OutputPort") << " ;\n"
                 << "        lv2:index " << (i == 0 ? layout->atomIn : layout->atomOut) << " ;\n"
                 << "        lv2:symbol \"" << (i == 0 ? "control" : "notify") << "\" ;\n"
                 << "        lv2:name \"" << (i == 0 ? "Control" : "Notify") << "\" ;\n"
                 << "        atom:bufferType atom:Sequence ;\n        atom:supports " << uriRef(layout->messageType)
                 << " ;\n        lv2:designation lv2:control ;\n        rsz:minimumSize 4096\n    ]";
            ports.push_back(port.str());
        }
    }
    ttl << "    lv2:port ";
    for (size_t i = 0; i < ports.size(); ++i) ttl << (i ? ", " : "") << ports[i];
    ttl << " .\n";

    if (!uiUri.empty()) {
        ttl << "\n" << uriRef(uiUri) << "\n    a ui:X11UI ;\n"
            << "    lv2:requiredFeature ui:idleInterface, ui:parent" << (messages ? ", urid:map" : "") << " ;\n"
            << "    lv2:optionalFeature ui:resize, ui:touch, ui:noUserResize, opts:options"
            << (messages ? "" : ", urid:map") << " ;\n"
            // The host's scale for high-density screens, at instantiate and
            // later through the options interface.
            << "    opts:supportedOption ui:scaleFactor ;\n"
            << "    lv2:extensionData ui:idleInterface, opts:interface";
        if (messages)
            ttl << " ;\n    ui:portNotification [\n        ui:plugin " << uriRef(uri)
                << " ;\n        lv2:symbol \"notify\" ;\n        ui:protocol atom:eventTransfer\n    ]";
        ttl << " .\n";
    }

    // --- presets.ttl
    std::ostringstream pset;
    pset << kPrefixes;
    pset << uriRef(uri) << "\n    doap:license " << kLicense << " .\n\n";
    if (presets.empty()) pset << "# " << layout->label << " has no programs.\n";
    for (const Preset& pr : presets) {
        pset << uriRef(uri + "#program-" + std::to_string(pr.program)) << "\n    a pset:Preset ;\n"
             << "    lv2:appliesTo " << uriRef(uri) << " ;\n    rdfs:label " << quoted(pr.name) << " ;\n"
             << "    lv2:port ";
        for (size_t k = 0; k < controls.size(); ++k)
            pset << (k ? ", " : "") << "[\n        lv2:symbol \"" << controls[k].symbol << "\" ;\n"
                 << "        pset:value " << number(pr.values[k]) << "\n    ]";
        pset << " .\n\n";
    }

    writeAll({{outDir + "/manifest.ttl", manifest.str()},
              {outDir + "/" + ttlName, ttl.str()},
              {outDir + "/presets.ttl", pset.str()}});
    vst.reset();
    return 0;
}
