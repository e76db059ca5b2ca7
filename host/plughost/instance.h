// One plug-in instance as plughost's commands drive it, whatever its format:
// a VST 2 library (.so) through host::Plugin, a VST 3 bundle (.vst3)
// through vst3host::Plugin, or a CLAP plug-in file (.clap) through
// claphost::Plugin. The commands see parameters, programs, blocks of audio
// and the editor (headless or in a window) through this interface; what
// only one format has (VST 2 preset files, the descriptor `info` prints, the
// VST 3 factory and classes, the CLAP descriptor and ports) they reach
// through vst2(), vst3() and clap().
//
// Everything here runs on plughost's one thread: it loads the plug-in, sets
// its parameters, runs its blocks and pumps its editor in turn.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace host {
class Plugin;
struct Preset;
}
namespace vst3host {
class Plugin;
}
namespace claphost {
class Plugin;
}

namespace plughost {

// A parameter change the plug-in's editor made: VST 2's audioMasterAutomate,
// VST 3's performEdit, a CLAP plug-in's param-value output event. `index` is
// the parameter as `--set` names it by number (the VST 2 index, the VST 3 or
// CLAP parameter ID); `value` runs from 0 to 1.
struct Automation {
    int64_t index;
    double value;
};

class Instance {
public:
    virtual ~Instance() = default;

    // The file or folder given on the command line.
    virtual const std::string& path() const = 0;
    // What a window shows as its title: the effect's name, the class name.
    virtual std::string title() const = 0;

    // Parameters, each named by a number: the VST 2 index, the VST 3 or
    // CLAP ID. Values run from 0 to 1 (for CLAP, across the parameter's
    // own range).
    // By number ("3") or by name, without padding spaces and in any case;
    // -1 when nothing matches.
    virtual int64_t findParameter(const std::string& nameOrNumber) const = 0;
    // What to tell the user when `key`, a number, names no parameter.
    virtual std::string noSuchNumber(const std::string& key) const = 0;
    // Sets a parameter found by findParameter; a VST 3 processor receives
    // it at the start of the next block.
    virtual void setParameter(int64_t number, double value) = 0;

    // Programs, numbered from 0; numPrograms() may be 0.
    virtual int32_t numPrograms() const = 0;
    virtual int32_t program() const = 0;
    virtual void setProgram(int32_t index) = 0;
    // Why --program cannot be used at all, when numPrograms() is 0 for a
    // reason the user should hear; "" otherwise.
    virtual std::string programsNote() const { return ""; }

    // Audio: channels of the plug-in's inputs and outputs, and blocks of at
    // most the block size it was started with. processReplacing overwrites
    // `out`, processAdding adds the plug-in's output to it.
    virtual int numInputs() const = 0;
    virtual int numOutputs() const = 0;
    virtual void processReplacing(float** in, float** out, int32_t frames) = 0;
    virtual void processAdding(float** in, float** out, int32_t frames) = 0;

    // The host's scale for the editor (from 1 to 4), before its size is
    // asked for and before it opens, headless or in a window: VST 2
    // through the kit's kKitSetScale request, VST 3 through
    // setContentScaleFactor (on a view made for the purpose, and on the
    // view openEditor attaches), CLAP through gui.set_scale (after a create
    // of its own, and in openEditor). Without it plughost gives no scale:
    // VST 3 views get no setContentScaleFactor, and the editor follows its
    // own choice (SUITE_UI_SCALE, the desktop's Xft.dpi, else 1). False
    // when the plug-in ignores it.
    virtual bool setEditorScale(double scale) = 0;

    // The editor. Its size, in device pixels (at its scale); false (with
    // nothing stored) without an editor or when it reports no size.
    virtual bool hasEditor() const = 0;
    virtual bool editorSize(int32_t& width, int32_t& height) = 0;
    // The kit's headless requests (kit/headless.h): 1 done, 0 refused.
    virtual intptr_t headless(int32_t request, void* record) = 0;
    // In a window: opens the editor into the X11 window `parent`, then
    // idle() runs its timers and events, about 50 times a second; close()
    // closes it before the window goes. open gives false with a one-line
    // reason.
    virtual bool openEditor(unsigned long parent, std::string& error) = 0;
    virtual void idleEditor() = 0;
    virtual void closeEditor() = 0;

    // Loads a VST 2 preset file's contents (fxp.h) as host::applyPreset does
    // for a VST 2 plug-in: checked first, nothing changed when it does not
    // fit. false with the reason, which follows "preset 'FILE' ".
    virtual bool loadPreset(const host::Preset& preset, std::string& error) = 0;

    // Every parameter change the editor made so far, in order.
    virtual const std::vector<Automation>& automations() = 0;

    // The format's own host object, or null for the other format.
    virtual host::Plugin* vst2() { return nullptr; }
    virtual vst3host::Plugin* vst3() { return nullptr; }
    virtual claphost::Plugin* clap() { return nullptr; }
};

// Whether `path` names a VST 3 bundle rather than a VST 2 library: it ends
// in ".vst3" (with or without a final '/') or is a folder.
bool isVst3Path(const std::string& path);
// Whether `path` names a CLAP plug-in file: it ends in ".clap".
bool isClapPath(const std::string& path);

// Loads the plug-in at `path`, opens it and starts it at `sampleRate` with
// blocks of at most `blockSize` frames. On failure returns null with a
// one-line reason in `error`.
std::unique_ptr<Instance> openInstance(const std::string& path, float sampleRate, int32_t blockSize,
                                       std::string& error);
std::unique_ptr<Instance> openVst2(const std::string& path, float sampleRate, int32_t blockSize,
                                   std::string& error);
std::unique_ptr<Instance> openVst3(const std::string& path, float sampleRate, int32_t blockSize,
                                   std::string& error);
std::unique_ptr<Instance> openClap(const std::string& path, float sampleRate, int32_t blockSize,
                                   std::string& error);
// The programs a CLAP instance reaches through its state, by name (empty
// for an instance of another format or without programs).
std::vector<std::string> clapProgramNames(Instance& instance);

}  // namespace plughost
