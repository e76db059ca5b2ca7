// Instance over a CLAP plug-in file (.clap), hosted by the suite's own CLAP
// host (claphost.h). Parameters are the plug-in's: named by their names and
// numbered by their IDs; the command line's values 0..1 span each
// parameter's own range (a stepped parameter of n steps takes v * (n - 1),
// as a VST 3 bundle's normalised value stands for its steps).
//
// The plug-in is activated at load and starts processing at the first block
// of audio. Until then a value set from the command line reaches it at once,
// through params.flush (allowed while active and not processing), so that it
// receives every --program and --set in the order given, before the first
// block, as a VST 2 effect receives its setProgram and setParameter calls.
//
// CLAP has no program list. Programs are reached through the plug-in's
// state where that is the suite's record of programs ("SuSt", kind 1: the
// current program, every program's name and values): --program N saves the
// state, sets its current program to N and loads it back, which the plug-in
// checks as it checks any state. A plug-in whose state is anything else
// (another vendor's, or the suite's chunk record) has no programs here, and
// --program is refused in one line.
//
// The editor's gestures come back as the param-value events the plug-in
// pushes in a flush (it asks for one with request_flush); their values are
// shown in 0..1 as the command line takes them.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "claphost.h"
#include "fxp.h"
#include "instance.h"
#include "kit/headless.h"

namespace plughost {

namespace {

std::string lowerTrimmed(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    std::string out = s.substr(a, b - a);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

uint32_t readU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void writeU32(uint8_t* p, uint32_t v) {
    for (int k = 0; k < 4; ++k) p[k] = static_cast<uint8_t>(v >> (8 * k));
}

// The suite's state record as far as plughost reads it (frame/state.h gives
// the whole layout): the header, and for a record of programs the
// current program, the counts and the names. Everything else the plug-in
// checks when the record comes back.
struct SuiteRecord {
    static constexpr size_t kHeader = 28;  // magic, version, unique ID, kind, current, P, N
    static constexpr size_t kNameBytes = 24;
    bool programs = false;  // the suite's record of kind 1
    bool suite = false;     // the suite's record of any kind
    uint32_t uniqueId = 0;
    int32_t current = 0;
    uint32_t count = 0, params = 0;

    static SuiteRecord read(const std::vector<uint8_t>& b) {
        SuiteRecord r;
        if (b.size() < 16 || std::memcmp(b.data(), "SuSt", 4) != 0 || readU32(b.data() + 4) != 1) return r;
        r.suite = true;
        r.uniqueId = readU32(b.data() + 8);
        if (readU32(b.data() + 12) != 1 || b.size() < kHeader) return r;
        r.current = static_cast<int32_t>(readU32(b.data() + 16));
        r.count = readU32(b.data() + 20);
        r.params = readU32(b.data() + 24);
        const uint64_t size = kHeader + static_cast<uint64_t>(r.count) * (kNameBytes + 4ull * r.params);
        r.programs = r.count > 0 && size <= b.size();
        return r;
    }

    std::string name(const std::vector<uint8_t>& b, uint32_t p) const {
        const uint8_t* at = b.data() + kHeader + static_cast<size_t>(p) * (kNameBytes + 4u * params);
        return std::string(reinterpret_cast<const char*>(at), strnlen(reinterpret_cast<const char*>(at), kNameBytes));
    }
};

class ClapInstance : public Instance {
public:
    ClapInstance(std::unique_ptr<claphost::Plugin> plugin, int32_t blockSize)
        : plugin_(std::move(plugin)), scratch_(2, std::vector<float>(static_cast<size_t>(blockSize))) {}

    ~ClapInstance() override {
        if (plugin_->guiCreated()) plugin_->closeEditor();
        plugin_->stop();
    }

    const std::string& path() const override { return plugin_->path(); }
    std::string title() const override { return plugin_->descriptor().name; }

    int64_t findParameter(const std::string& key) const override {
        const std::string k = lowerTrimmed(key);
        const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        if (!k.empty() && std::all_of(k.begin(), k.end(), digit)) {
            if (k.size() > 10) return -1;
            const unsigned long long id = std::stoull(k);
            if (id > 0xFFFFFFFFull) return -1;
            return plugin_->indexOf(static_cast<uint32_t>(id)) >= 0 ? static_cast<int64_t>(id) : -1;
        }
        for (const claphost::Parameter& p : plugin_->parameters())
            if (lowerTrimmed(p.name) == k) return p.id;
        return -1;
    }
    std::string noSuchNumber(const std::string& key) const override {
        return "no parameter has the ID " + key + " (plughost info lists the " +
               std::to_string(plugin_->parameters().size()) + " parameters and their IDs)";
    }
    void setParameter(int64_t id, double value) override {
        const claphost::Parameter* p = parameter(static_cast<uint32_t>(id));
        if (!p) return;
        const claphost::Change change = {p->id, 0, p->min + value * (p->max - p->min)};
        if (plugin_->processing())
            plugin_->setValue(change.id, change.value);
        else
            plugin_->flush(&change, 1);
        collect();
    }

    int32_t numPrograms() const override {
        std::vector<uint8_t> bytes;
        const SuiteRecord r = record(bytes);
        return r.programs ? static_cast<int32_t>(r.count) : 0;
    }
    int32_t program() const override {
        std::vector<uint8_t> bytes;
        const SuiteRecord r = record(bytes);
        return r.programs ? r.current : 0;
    }
    std::vector<std::string> programNames() const {
        std::vector<uint8_t> bytes;
        const SuiteRecord r = record(bytes);
        std::vector<std::string> names;
        if (r.programs)
            for (uint32_t p = 0; p < r.count; ++p) names.push_back(r.name(bytes, p));
        return names;
    }
    void setProgram(int32_t index) override {
        std::vector<uint8_t> bytes;
        const SuiteRecord r = record(bytes);
        if (!r.programs || index < 0 || static_cast<uint32_t>(index) >= r.count) return;
        writeU32(bytes.data() + 16, static_cast<uint32_t>(index));
        plugin_->loadState(bytes);
    }
    std::string programsNote() const override {
        std::vector<uint8_t> bytes;
        const SuiteRecord r = record(bytes);
        if (r.programs) return "";
        return path() + " is a CLAP plug-in whose state holds no programs plughost can select (CLAP has no "
                        "program list)";
    }

    int numInputs() const override { return 2; }
    int numOutputs() const override { return 2; }
    void processReplacing(float** in, float** out, int32_t frames) override {
        if (!plugin_->processing()) plugin_->startProcessing();
        plugin_->process(in, out, static_cast<uint32_t>(frames));
    }
    // CLAP has no adding call: the block is processed into scratch buffers
    // and added, which gives what a VST 2 effect's adding process gives.
    void processAdding(float** in, float** out, int32_t frames) override {
        float* tmp[2] = {scratch_[0].data(), scratch_[1].data()};
        processReplacing(in, tmp, frames);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] += tmp[c][i];
    }

    // set_scale belongs to a created gui: one made for the purpose (for the
    // headless editor and its size), and openEditor's own.
    bool setEditorScale(double scale) override {
        scale_ = scale;
        if (plugin_->guiCreated() || !plugin_->guiCreate()) return false;
        const bool taken = plugin_->guiSetScale(scale);
        plugin_->guiDestroy();
        return taken;
    }
    bool hasEditor() const override { return plugin_->hasEditor(); }
    bool editorSize(int32_t& width, int32_t& height) override {
        int32_t w = 0, h = 0;
        if (!plugin_->editorSize(w, h) || w <= 0 || h <= 0) return false;
        width = w;
        height = h;
        return true;
    }
    intptr_t headless(int32_t request, void* record) override {
        const intptr_t r = plugin_->vendorSpecific(kKitHeadlessCode, request, record, 0.0f);
        collect();
        return r;
    }
    bool openEditor(unsigned long parent, std::string& error) override {
        if (plugin_->openEditor(parent, scale_)) return true;
        error = plugin_->lastError().empty() ? "the editor did not open" : plugin_->lastError();
        return false;
    }
    void idleEditor() override {
        plugin_->pump(0);
        collect();
    }
    void closeEditor() override {
        plugin_->closeEditor();
        collect();
    }

    // A preset file's values, parameter by parameter (a VST 2 index is the
    // parameter's ID), as a VST 2 host loads them: a program into the
    // current program, a bank into each program in turn, then the bank's
    // current program. A chunk is the VST 2 library's business.
    bool loadPreset(const host::Preset& preset, std::string& error) override {
        if (host::isChunkKind(preset.kind)) {
            error = "holds a chunk, which only the plug-in's VST 2 library (.so) loads; a CLAP plug-in takes "
                    "parameter values";
            return false;
        }
        int32_t params = 0;
        for (const claphost::Parameter& p : plugin_->parameters())
            params = std::max(params, static_cast<int32_t>(p.id) + 1);
        std::vector<uint8_t> bytes;
        const SuiteRecord r = record(bytes);
        const host::PresetTarget target = {static_cast<int32_t>(r.uniqueId), params, numPrograms(), false};
        std::string note;
        if (!host::checkPreset(target, preset, error, &note)) return false;
        if (!note.empty()) std::fprintf(stderr, "plughost: note: %s\n", note.c_str());
        const auto setValues = [this](const std::vector<float>& values) {
            for (size_t i = 0; i < values.size(); ++i)
                if (parameter(static_cast<uint32_t>(i))) setParameter(static_cast<int64_t>(i), values[i]);
        };
        if (preset.kind == host::PresetKind::Program) {
            setValues(preset.params);
        } else {
            const int32_t current = preset.currentProgram >= 0 ? preset.currentProgram : program();
            for (size_t i = 0; i < preset.programs.size(); ++i) {
                setProgram(static_cast<int32_t>(i));
                setValues(preset.programs[i].params);
            }
            setProgram(current);
        }
        return true;
    }

    const std::vector<Automation>& automations() override {
        collect();
        return automations_;
    }

    claphost::Plugin* clap() override { return plugin_.get(); }

private:
    const claphost::Parameter* parameter(uint32_t id) const {
        const int32_t at = plugin_->indexOf(id);
        return at < 0 ? nullptr : &plugin_->parameters()[static_cast<size_t>(at)];
    }

    // The plug-in's state and what plughost reads of it.
    SuiteRecord record(std::vector<uint8_t>& bytes) const {
        bytes.clear();
        if (!plugin_->saveState(bytes)) bytes.clear();
        return SuiteRecord::read(bytes);
    }

    // The editor's values, pushed by the plug-in in a flush (outside a
    // render; while processing, the next block takes them), as 0..1.
    void collect() {
        if (!plugin_->processing()) plugin_->flush();
        for (const claphost::OutputEvent& e : plugin_->outputEvents()) {
            if (e.kind != claphost::OutputEvent::Value) continue;
            const claphost::Parameter* p = parameter(e.id);
            const double span = p ? p->max - p->min : 0.0;
            automations_.push_back({e.id, p && span > 0 ? (e.value - p->min) / span : e.value});
        }
        plugin_->clearOutputEvents();
    }

    std::unique_ptr<claphost::Plugin> plugin_;
    double scale_ = 0.0;  // the scale setEditorScale gave, 0 for none
    std::vector<std::vector<float>> scratch_;
    std::vector<Automation> automations_;
};

}  // namespace

bool isClapPath(const std::string& path) {
    return path.size() > 5 && path.compare(path.size() - 5, 5, ".clap") == 0;
}

std::unique_ptr<Instance> openClap(const std::string& path, float sampleRate, int32_t blockSize,
                                   std::string& error) {
    auto p = claphost::Plugin::load(path, error);
    if (!p) return nullptr;
    if (!p->activate(sampleRate, 1, static_cast<uint32_t>(blockSize))) {
        error = path + ": " + (p->lastError().empty() ? "the plug-in refused to activate" : p->lastError());
        return nullptr;
    }
    return std::make_unique<ClapInstance>(std::move(p), blockSize);
}

std::vector<std::string> clapProgramNames(Instance& instance) {
    if (auto* c = dynamic_cast<ClapInstance*>(&instance)) return c->programNames();
    return {};
}

}  // namespace plughost
