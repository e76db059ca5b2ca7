// The edit controller: parameters, texts, programs and the editor of a VST 3
// plug-in, apart from the processor. It keeps an effect object of its own
// (the editor build where there is one), fed only by what the host gives it
// (setParamNormalized, setComponentState), never by a pointer into the
// processor, and a second one, the effect-only class, on which display texts
// are worked out without disturbing either.
//
// Threads: every call comes on the host's UI thread, which is also the
// editor's window thread (attached, the run loop's timer and fd handler).
// Internal to frame/vst3; the view (view.cpp) drives the editor through the
// public part below.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "adapter.h"
#include "editoraccess.h"
#include "parammodel.h"

namespace vst3 {

using hosted::ParamModel;

// What the controller asks of the view that shows its editor.
class ViewLink {
public:
    // The editor asked for a new size (audioMasterSizeWindow).
    virtual void resizeTo(int32_t width, int32_t height) = 0;
    // The controller is going away: close the editor and unregister.
    virtual void detach() = 0;

protected:
    ~ViewLink() = default;
};

class Controller final : public IEditController,
                         public IEditController2,
                         public IUnitInfo,
                         public IConnectionPoint,
                         public IEditorAccess {
public:
    Controller() = default;
    bool build();

    // --- FUnknown ---------------------------------------------------------
    tresult queryInterface(const char* iid, void** obj) override;
    uint32_t addRef() override { return refs_.add(); }
    uint32_t release() override;

    // --- IPluginBase ------------------------------------------------------
    tresult initialize(FUnknown* context) override;
    tresult terminate() override;

    // --- IEditController --------------------------------------------------
    tresult setComponentState(IBStream* stream) override;
    tresult setState(IBStream* stream) override;
    tresult getState(IBStream* stream) override;
    int32_t getParameterCount() override;
    tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) override;
    tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) override;
    tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) override;
    ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) override;
    ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) override;
    ParamValue getParamNormalized(ParamID id) override;
    tresult setParamNormalized(ParamID id, ParamValue value) override;
    tresult setComponentHandler(IComponentHandler* handler) override;
    IPlugView* createView(FIDString name) override;

    // --- IEditController2 -------------------------------------------------
    tresult setKnobMode(int32_t mode) override;
    tresult openHelp(TBool onlyCheck) override;
    tresult openAboutBox(TBool onlyCheck) override;

    // --- IUnitInfo --------------------------------------------------------
    int32_t getUnitCount() override;
    tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) override;
    int32_t getProgramListCount() override;
    tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) override;
    tresult getProgramName(ProgramListID listId, int32_t programIndex, TChar* name) override;
    tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                           TChar* attributeValue) override;
    tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) override;
    tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch, TChar* name) override;
    UnitID getSelectedUnit() override;
    tresult selectUnit(UnitID unitId) override;
    tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel, UnitID& unitId) override;
    tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) override;

    // --- IConnectionPoint -------------------------------------------------
    tresult connect(IConnectionPoint* other) override;
    tresult disconnect(IConnectionPoint* other) override;
    tresult notify(IMessage* message) override;

    // --- IEditorAccess ----------------------------------------------------
    intptr_t vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) override;
    bool editorSize(int32_t* width, int32_t* height) override;

    // --- For the view (UI thread) -------------------------------------------
    vst2::AEffEditor* editor() const { return effect_ ? effect_.fx()->getEditor() : nullptr; }
    // Opens the editor into the host's window; false when it would not open
    // or another view holds it.
    bool openEditor(void* parent, ViewLink* view);
    void closeEditor(ViewLink* view);
    // The editor's idle, then every value it changed without telling.
    void idleEditor();
    // The editor's rectangle, in device pixels (its size at its scale).
    bool editorRect(ViewRect& rect);
    // The host's scale for the editor (kKitSetScale), open or not; false
    // without an editor or when the editor refuses it. While a view holds
    // the editor, a new size reaches it through resizeTo.
    bool setEditorScale(float scale);
    // The context the host initialized the controller with (no reference
    // added), or null.
    FUnknown* hostContext() const { return context_; }

private:
    ~Controller();

    static intptr_t hostCallback(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void* ptr,
                                 float opt);
    // The editor build's requests.
    void automated(int32_t index);
    void beginGesture(int32_t index);
    void endGesture(int32_t index);
    void sizeWindow(int32_t width, int32_t height);

    const ParamModel* paramOf(ParamID id) const;
    bool hasProgramParam() const { return effect_.numPrograms() >= 2; }
    int32_t visibleCount() const;
    // The values the host knows now are the effect's: nothing to send.
    void rememberAll();
    void remember(int32_t index);
    // Values (and the program) the editor changed without automating them.
    void sendChanged();
    void perform(ParamID id, double value, bool wrap);
    void sendChunk();
    std::string programName(int32_t program) const;
    // The VST 2 display (and label) at `value`, the other parameters at the
    // controller's values, worked out on the texts effect.
    std::string displayAt(int32_t index, float value, bool withLabel);
    void syncTexts();
    bool valueOfText(const ParamModel& p, const std::string& text, double& out);

    RefCount refs_;
    OwnedEffect effect_;  // values, programs, the editor
    OwnedEffect texts_;   // display texts
    FUnknown* context_ = nullptr;
    IComponentHandler* handler_ = nullptr;
    IConnectionPoint* peer_ = nullptr;
    ViewLink* view_ = nullptr;  // the view with the editor open, if any
    bool initialized_ = false;

    // Each parameter's value as the host has it (bits), and the program:
    // written by setParamNormalized and setComponentState, which hosts may
    // call from two threads at once (the user interface's and a state
    // thread), so each is atomic (relaxed: a value, not a hand-over).
    std::vector<std::atomic<uint32_t>> sent_;
    std::vector<bool> gesture_;  // a begin without its end, per parameter (editor thread only)
    std::atomic<int32_t> sentProgram_{0};
};

// The view of the controller's editor (view.cpp), or null where the library
// has no editor (noview.cpp). One reference, the caller's.
IPlugView* createEditorView(Controller* controller);

}  // namespace vst3
