// Instance over a VST 2 library: every call goes to host::Plugin and the
// effect's dispatcher, exactly as plughost drove VST 2 plug-ins before it
// knew another format.
#include <sys/stat.h>

#include <string>

#include "fxp.h"
#include "instance.h"
#include "kit/headless.h"
#include "vsthost.h"

namespace plughost {

namespace {

// Adapts one loaded VST 2 effect to the Instance interface, and below it picks the format for a
// path. openInstance chooses by path, and openVst2 hands over a plug-in already opened and
// started, so the methods here can run at once. Editor calls go through dispatch as opcodes, while
// parameters, programs and audio use host::Plugin's own methods. The instance owns the plug-in and
// keeps a widened copy of its automation list, caught up on each idle and whenever automations()
// is asked.
class Vst2Instance : public Instance {
public:
    explicit Vst2Instance(std::unique_ptr<host::Plugin> plugin) : plugin_(std::move(plugin)) {}

    const std::string& path() const override { return plugin_->path(); }
    std::string title() const override { return plugin_->effectName(); }

    int64_t findParameter(const std::string& key) const override { return plugin_->findParameter(key); }
    std::string noSuchNumber(const std::string& key) const override {
        return "parameter index " + key + " out of range (the plug-in has " + std::to_string(plugin_->numParams()) +
               " parameters, numbered from 0)";
    }
    void setParameter(int64_t index, double value) override {
        plugin_->setParameter(static_cast<int32_t>(index), static_cast<float>(value));
    }

    int32_t numPrograms() const override { return plugin_->numPrograms(); }
    int32_t program() const override { return plugin_->program(); }
    void setProgram(int32_t index) override { plugin_->setProgram(index); }

    int numInputs() const override { return plugin_->numInputs(); }
    int numOutputs() const override { return plugin_->numOutputs(); }
    void processReplacing(float** in, float** out, int32_t frames) override {
        plugin_->processReplacing(in, out, frames);
    }
    // Goes straight to the plug-in's accumulating call, so no scratch buffers are needed as for
    // the other formats.
    void processAdding(float** in, float** out, int32_t frames) override { plugin_->process(in, out, frames); }

    bool setEditorScale(double scale) override { return plugin_->setEditorScale(scale); }
    bool hasEditor() const override { return (plugin_->effect()->flags & vst2::effFlagsHasEditor) != 0; }
    bool editorSize(int32_t& width, int32_t& height) override {
        // Starts null so that an effect which leaves it unset counts as having no size. The edges
        // are subtracted because the rectangle need not start at 0: left 10 and right 410 give a
        // width of 400.
        vst2::ERect* rect = nullptr;
        plugin_->dispatch(vst2::effEditGetRect, 0, 0, &rect);
        if (!rect || rect->right <= rect->left || rect->bottom <= rect->top) return false;
        width = rect->right - rect->left;
        height = rect->bottom - rect->top;
        return true;
    }
    intptr_t headless(int32_t request, void* record) override {
        return plugin_->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request, record);
    }
    bool openEditor(unsigned long parent, std::string& error) override {
        // The window's ID itself travels in the pointer argument, not the address of a variable.
        // Only a return of exactly 1 counts as opened.
        if (plugin_->dispatch(vst2::effEditOpen, 0, 0, reinterpret_cast<void*>(static_cast<uintptr_t>(parent))) ==
            1)
            return true;
        error = "the editor did not open";
        return false;
    }
    void idleEditor() override {
        plugin_->dispatch(vst2::effEditIdle);
        syncAutomations();
    }
    void closeEditor() override { plugin_->dispatch(vst2::effEditClose); }

    bool loadPreset(const host::Preset& preset, std::string& error) override {
        return host::applyPreset(*plugin_, preset, error);
    }

    const std::vector<Automation>& automations() override {
        syncAutomations();
        return automations_;
    }

    host::Plugin* vst2() override { return plugin_.get(); }

private:
    // The host callback records into host::Plugin; the same list, widened.
    void syncAutomations() {
        // Starts at the number already copied, so repeated calls add no duplicates: with 3 copied
        // and 5 recorded, entries 3 and 4 are appended. This relies on the plug-in's list only
        // growing.
        for (size_t i = automations_.size(); i < plugin_->automations.size(); ++i)
            automations_.push_back({plugin_->automations[i].index, plugin_->automations[i].value});
    }

    std::unique_ptr<host::Plugin> plugin_;
    std::vector<Automation> automations_;
};

}  // namespace

bool isVst3Path(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    // The suffix alone decides, without touching the disk, so a mistyped bundle path still reaches
    // the VST 3 loader and its error.
    if (p.size() > 5 && p.compare(p.size() - 5, 5, ".vst3") == 0) return true;
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::unique_ptr<Instance> openVst2(const std::string& path, float sampleRate, int32_t blockSize,
                                   std::string& error) {
    auto p = host::Plugin::load(path, error);
    if (!p) return nullptr;
    p->open();
    p->start(sampleRate, blockSize);
    return std::make_unique<Vst2Instance>(std::move(p));
}

std::unique_ptr<Instance> openInstance(const std::string& path, float sampleRate, int32_t blockSize,
                                       std::string& error) {
    // Tested before isVst3Path, which accepts any folder and would otherwise claim a folder ending
    // in ".clap". Whatever neither test accepts is tried as a VST 2 library.
    if (isClapPath(path)) return openClap(path, sampleRate, blockSize, error);
    return isVst3Path(path) ? openVst3(path, sampleRate, blockSize, error)
                            : openVst2(path, sampleRate, blockSize, error);
}

}  // namespace plughost
