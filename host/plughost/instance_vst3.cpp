// Instance over a VST 3 bundle, hosted by the suite's own VST 3 host
// (vst3host.h). Parameters are the controller's: named by their titles and
// numbered by their IDs. A value set from the command line goes to the
// controller (setParamNormalized) and, at once, to the processor as a point
// of a block without audio (flush), so that the processor receives every
// --program and --set in the order given, before the first block of audio,
// as a VST 2 effect receives its setProgram and setParameter calls.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fxp.h"
#include "instance.h"
#include "kit/headless.h"
#include "vst3host.h"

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

class Vst3Instance : public Instance {
public:
    Vst3Instance(std::unique_ptr<vst3host::Plugin> plugin, int32_t blockSize)
        : plugin_(std::move(plugin)), scratch_(2, std::vector<float>(static_cast<size_t>(blockSize))) {}

    const std::string& path() const override { return plugin_->path(); }
    std::string title() const override { return plugin_->identity().name; }

    int64_t findParameter(const std::string& key) const override {
        const std::string k = lowerTrimmed(key);
        const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
        if (!k.empty() && std::all_of(k.begin(), k.end(), digit)) {
            if (k.size() > 10) return -1;
            const unsigned long long id = std::stoull(k);
            if (id > 0xFFFFFFFFull) return -1;
            return plugin_->indexOf(static_cast<vst3::ParamID>(id)) >= 0 ? static_cast<int64_t>(id) : -1;
        }
        for (const vst3host::Parameter& p : plugin_->parameters())
            if (lowerTrimmed(p.title) == k) return p.id;
        return -1;
    }
    std::string noSuchNumber(const std::string& key) const override {
        return "no parameter has the ID " + key + " (plughost info lists the " +
               std::to_string(plugin_->parameters().size()) + " parameters and their IDs)";
    }
    void setParameter(int64_t id, double value) override {
        plugin_->setNormalized(static_cast<vst3::ParamID>(id), value);
        plugin_->flush();
    }

    int32_t numPrograms() const override { return plugin_->programCount(); }
    int32_t program() const override {
        const vst3::ParamID p = plugin_->programParameter();
        const int32_t n = plugin_->programCount();
        if (p == vst3::kNoParamId || n < 2) return 0;
        return static_cast<int32_t>(std::lround(plugin_->getNormalized(p) * (n - 1)));
    }
    void setProgram(int32_t index) override {
        // One program needs no program parameter: it is always selected.
        if (plugin_->selectProgram(index)) plugin_->flush();
    }

    int numInputs() const override { return 2; }
    int numOutputs() const override { return 2; }
    void processReplacing(float** in, float** out, int32_t frames) override { plugin_->process(in, out, frames); }
    // VST 3 has no adding call: the block is processed into scratch buffers
    // and added, which gives what a VST 2 effect's adding process gives.
    void processAdding(float** in, float** out, int32_t frames) override {
        float* tmp[2] = {scratch_[0].data(), scratch_[1].data()};
        plugin_->process(in, tmp, frames);
        for (int c = 0; c < 2; ++c)
            for (int32_t i = 0; i < frames; ++i) out[c][i] += tmp[c][i];
    }

    bool setEditorScale(double scale) override {
        scale_ = static_cast<float>(scale);
        return plugin_->setEditorScale(scale_) == vst3::kResultOk;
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
        syncAutomations();
        return r;
    }
    bool openEditor(unsigned long parent, std::string& error) override {
        if (plugin_->openView(parent, scale_)) return true;
        error = plugin_->lastError().empty() ? "the editor did not open" : plugin_->lastError();
        return false;
    }
    void idleEditor() override {
        plugin_->runLoopPump(0);
        syncAutomations();
    }
    void closeEditor() override {
        plugin_->closeView();
        syncAutomations();
    }

    // A preset file's values, parameter by parameter (a VST 2 index is the
    // parameter's ID), as a VST 2 host loads them: a program into the
    // current program, a bank into each program in turn, then the bank's
    // current program. VST 3 has no way to name a program, so the names
    // stay the plug-in's; a chunk is the VST 2 library's business.
    bool loadPreset(const host::Preset& preset, std::string& error) override {
        if (host::isChunkKind(preset.kind)) {
            error = "holds a chunk, which only the plug-in's VST 2 library (.so) loads; a VST 3 bundle takes "
                    "parameter values";
            return false;
        }
        int32_t params = 0;
        for (const vst3host::Parameter& p : plugin_->parameters())
            if (!(p.flags & vst3::kIsProgramChange)) params = std::max(params, static_cast<int32_t>(p.id) + 1);
        const host::PresetTarget target = {uniqueId(), params, numPrograms(), false};
        std::string note;
        if (!host::checkPreset(target, preset, error, &note)) return false;
        if (!note.empty()) std::fprintf(stderr, "plughost: note: %s\n", note.c_str());
        const auto setValues = [this](const std::vector<float>& values) {
            for (size_t i = 0; i < values.size(); ++i) {
                const int32_t at = plugin_->indexOf(static_cast<vst3::ParamID>(i));
                if (at >= 0 && !(plugin_->parameters()[static_cast<size_t>(at)].flags & vst3::kIsProgramChange))
                    setParameter(static_cast<int64_t>(i), values[i]);
            }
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
        syncAutomations();
        return automations_;
    }

    vst3host::Plugin* vst3() override { return plugin_.get(); }

private:
    // The suite's class IDs end in the VST 2 build's unique ID, which its
    // preset files carry (0 for a class ID of another kind).
    int32_t uniqueId() const {
        const std::string& cid = plugin_->identity().classId;
        if (cid.size() != 32) return 0;
        return static_cast<int32_t>(std::strtoul(cid.substr(24).c_str(), nullptr, 16));
    }

    // The component handler's performEdit calls, in order.
    void syncAutomations() {
        for (const vst3host::Edit& e : plugin_->edits())
            if (e.kind == vst3host::Edit::Perform) automations_.push_back({e.id, e.value});
        plugin_->clearEdits();
    }

    std::unique_ptr<vst3host::Plugin> plugin_;
    float scale_ = 0.0f;  // the scale setEditorScale gave, 0 for none
    std::vector<std::vector<float>> scratch_;
    std::vector<Automation> automations_;
};

}  // namespace

std::unique_ptr<Instance> openVst3(const std::string& path, float sampleRate, int32_t blockSize,
                                   std::string& error) {
    auto p = vst3host::Plugin::load(path, error);
    if (!p) return nullptr;
    if (!p->start(sampleRate, blockSize)) {
        error = path + ": " + p->lastError();
        return nullptr;
    }
    return std::make_unique<Vst3Instance>(std::move(p), blockSize);
}

}  // namespace plughost
