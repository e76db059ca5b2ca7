/*
 * Gives a host its view of an effect's parameters, programs and editor, held on an effect instance
 * of the controller's own, effect_, while a second instance, texts_, works out display texts.
 * Values from the host or the component's record go into effect_ and are noted in sent_, so that
 * they are not reported back as edits. Edits made in the editor travel the other way: through
 * hostCallback at once, or through sendChanged, which compares effect_ with sent_. Both end in
 * perform and the host's handler. Changes to a hidden parameter go to the component as a chunk
 * through peer_. build() must succeed before any other call.
 */
#include "controller.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

#include "hostscale.h"

namespace vst3 {

using namespace hosted;

namespace {

// Handed out by getUnitInfo and getProgramListInfo and expected back by getProgramName, so all
// three must use the same value.
constexpr ProgramListID kProgramListId = 1;

// What the host sees of every VST 2 parameter, worked out once per process
// on an effect of its own.
const ParamSet& model() {
    // A function-local static is initialised once, even when threads race to it. A failed result
    // is kept too: every later build() in the process then stops at its check of ok.
    static const ParamSet m = buildParams(kPlugin.createProcessor, &isHidden);
    return m;
}

}  // namespace

// --- Construction -------------------------------------------------------------

bool Controller::build() {
    // Declared first so that it is in force for the model's first computation as well as for the
    // making of both effects; it lasts until the function returns.
    const PrivateRandom random;
    if (!model().ok) return false;
    if (!effect_.build(kPlugin.createController, &Controller::hostCallback)) return false;
    // hostCallback finds its controller through this field. It can be set only once the effect
    // exists, so a callback made while the effect is being built does not reach this object.
    effect_.ae()->user = this;
    // This instance is given quietHost rather than hostCallback, so parameters set on it to obtain
    // a text never arrive at automated() as edits.
    if (!texts_.build(kPlugin.createProcessor, &quietHost)) return false;
    const size_t n = static_cast<size_t>(effect_.numParams() > 0 ? effect_.numParams() : 0);
    // Atomics can be neither copied nor moved, so the vector cannot be resized in place: a new one
    // of the right size is built and its storage moved in.
    sent_ = std::vector<std::atomic<uint32_t>>(n);
    gesture_.assign(n, false);
    // Takes the starting values as already known to the host; otherwise the first sendChanged
    // would report them as edits.
    rememberAll();
    return true;
}

Controller::~Controller() {
    // The view is detached while effect_ still exists; after the reset below, a call from the view
    // would find no effect to work on.
    if (view_) view_->detach();
    // The editor (if open) closes with its effect.
    effect_.reset();
    texts_.reset();
    releaseAndClear(handler_);
    releaseAndClear(peer_);
    releaseAndClear(context_);
}

tresult Controller::queryInterface(const char* iid, void** obj) {
    if (!obj) return kInvalidArgument;
    void* found = nullptr;
    // Several bases derive from FUnknown, so one fixed base has to answer for it: a host tells
    // whether two interfaces belong to one object by comparing their FUnknown pointers.
    // createController returns the same base.
    if (kIEditControllerIid.is(iid) || kIPluginBaseIid.is(iid) || kFUnknownIid.is(iid))
        found = static_cast<IEditController*>(this);
    else if (kIEditController2Iid.is(iid))
        found = static_cast<IEditController2*>(this);
    else if (kIUnitInfoIid.is(iid))
        found = static_cast<IUnitInfo*>(this);
    else if (kIConnectionPointIid.is(iid))
        found = static_cast<IConnectionPoint*>(this);
    else if (kEditorAccessIid.is(iid))
        found = static_cast<IEditorAccess*>(this);
    *obj = found;
    // For an unknown ID, *obj is already null here and no reference has been added.
    if (!found) return kNoInterface;
    addRef();
    return kResultOk;
}

uint32_t Controller::release() {
    const uint32_t left = refs_.drop();
    // The count is kept in a local because no member may be touched after the delete.
    if (left == 0) delete this;
    return left;
}

tresult Controller::initialize(FUnknown* context) {
    // A repeated call succeeds but its context is ignored, so context_ holds one reference however
    // often this runs. terminate() clears the flag, and the next initialize takes a new context.
    if (initialized_) return kResultOk;
    initialized_ = true;
    context_ = context;
    if (context_) context_->addRef();
    return kResultOk;
}

tresult Controller::terminate() {
    // Only the links to the host and the component are dropped; both effects live on until the
    // destructor. With handler_ and peer_ null, later edits still update sent_ but are told to
    // nobody.
    if (view_) view_->detach();
    releaseAndClear(handler_);
    releaseAndClear(peer_);
    releaseAndClear(context_);
    initialized_ = false;
    return kResultOk;
}

// --- State ----------------------------------------------------------------------

// The component's record, with the component's checks, into the controller's
// effect: its values, program names and current program (or its chunk).
tresult Controller::setComponentState(IBStream* stream) {
    if (!stream) return kInvalidArgument;
    state::Record record;
    if (readState(stream, shapeOf(effect_), record) != state::Refusal::kNone) return kResultFalse;
    if (!applyState(effect_, record)) return kResultFalse;
    // These values came from the component, so they are noted as sent; otherwise the next idle
    // would return each changed one to the host as an edit.
    rememberAll();
    return kResultOk;
}

// The controller keeps nothing of its own beyond the component's record.
tresult Controller::setState(IBStream* stream) { return stream ? kResultOk : kInvalidArgument; }
tresult Controller::getState(IBStream* stream) { return stream ? kResultOk : kInvalidArgument; }

// --- Parameters -------------------------------------------------------------------

int32_t Controller::visibleCount() const { return static_cast<int32_t>(model().params.size()); }

// The program parameter comes last, at index visibleCount(): with 10 visible parameters, indexes 0
// to 9 are theirs and 10 is the program's. getParameterInfo relies on this order.
int32_t Controller::getParameterCount() { return visibleCount() + (hasProgramParam() ? 1 : 0); }

// An ID is the VST 2 index, not the position in the model. If the model holds indexes 0, 2 and 3,
// ID 2 sits at position 1, hence the search. Null means the ID is not in the model.
const ParamModel* Controller::paramOf(ParamID id) const {
    for (const ParamModel& p : model().params)
        if (static_cast<ParamID>(p.index) == id) return &p;
    return nullptr;
}

tresult Controller::getParameterInfo(int32_t paramIndex, ParameterInfo& info) {
    if (paramIndex < 0 || paramIndex >= getParameterCount()) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.unitId = kRootUnitId;
    if (paramIndex == visibleCount()) {
        info.id = kProgramParamId;
        toUtf16("Program", info.title, 128);
        toUtf16("Program", info.shortTitle, 128);
        // A step count is one less than the number of states: 5 programs make 4 steps, at 0, 0.25,
        // 0.5, 0.75 and 1.
        info.stepCount = effect_.numPrograms() - 1;
        info.defaultNormalizedValue = 0.0;
        info.flags = kCanAutomate | kIsList | kIsProgramChange;
        return kResultOk;
    }
    const ParamModel& p = model().params[static_cast<size_t>(paramIndex)];
    info.id = static_cast<ParamID>(p.index);
    toHostText(p.title.c_str(), info.title, 128);
    toHostText(p.title.c_str(), info.shortTitle, 128);
    info.stepCount = p.stepCount;
    info.defaultNormalizedValue = p.defaultValue;
    info.flags = kCanAutomate | (p.isList ? kIsList : 0);
    return kResultOk;
}

// Brings texts_ to the values of effect_, so that a text depending on several parameters is worked
// out from the current ones. Parameters that already agree are not set again.
void Controller::syncTexts() {
    for (const ParamModel& p : model().params) {
        const float want = effect_.getParameter(p.index);
        if (texts_.getParameter(p.index) != want) texts_.setParameter(p.index, want);
    }
}

// The value is tried out on texts_, so asking for a text leaves effect_, its editor and the values
// in sent_ alone.
std::string Controller::displayAt(int32_t index, float value, bool withLabel) {
    return hosted::displayAt(texts_, index, value, withLabel);
}

tresult Controller::getParamStringByValue(ParamID id, ParamValue value, TChar* string) {
    if (!string || !std::isfinite(value)) return kInvalidArgument;
    const double v = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    if (id == kProgramParamId && hasProgramParam()) {
        // Rounds to the nearest program: with 5 programs, 0.3 gives 0.3 * 4 = 1.2 and so program
        // 1.
        const int32_t program = static_cast<int32_t>(std::lround(v * (effect_.numPrograms() - 1)));
        toHostText(programName(program).c_str(), string, 128);
        return kResultOk;
    }
    const ParamModel* p = paramOf(id);
    if (!p) return kInvalidArgument;
    syncTexts();
    toHostText(displayAt(p->index, static_cast<float>(v), true).c_str(), string, 128);
    return kResultOk;
}

// A word of a switch or list gives its step; a number (optionally with the
// label) where the display shows numbers gives the value whose display
// shows that number, or the nearest one found.
bool Controller::valueOfText(const ParamModel& p, const std::string& text, double& out) {
    // A parameter with words is looked up among them; one without is matched against displayed
    // numbers, which need texts_ at the current values first.
    if (p.words.empty()) syncTexts();
    return hosted::valueOfText(texts_, p, text, out);
}

tresult Controller::getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) {
    if (!string) return kInvalidArgument;
    char buffer[256];
    fromHostText(string, 255, buffer, sizeof buffer);
    const std::string text = trimmed(buffer);
    if (id == kProgramParamId && hasProgramParam()) {
        const int32_t programs = effect_.numPrograms();
        for (int32_t k = 0; k < programs; ++k) {
            if (sameText(text, programName(k))) {
                // The inverse of the rounding in setParamNormalized: with 5 programs, a match at 3
                // gives 0.75, and 0.75 * 4 leads back to 3. If two programs share a name, the
                // first one wins. The divisor needs at least two programs.
                valueNormalized = static_cast<double>(k) / (programs - 1);
                return kResultOk;
            }
        }
        return kResultFalse;
    }
    const ParamModel* p = paramOf(id);
    if (!p) return kInvalidArgument;
    double v = 0;
    // On failure valueNormalized is left as the caller had it.
    if (text.empty() || !valueOfText(*p, text, v)) return kResultFalse;
    valueNormalized = v;
    return kResultOk;
}

// Plain values are the normalised ones: every parameter runs from 0 to 1.
ParamValue Controller::normalizedParamToPlain(ParamID, ParamValue valueNormalized) { return valueNormalized; }
ParamValue Controller::plainParamToNormalized(ParamID, ParamValue plainValue) { return plainValue; }

ParamValue Controller::getParamNormalized(ParamID id) {
    if (id == kProgramParamId && hasProgramParam())
        return static_cast<double>(effect_.program()) / (effect_.numPrograms() - 1);
    const ParamModel* p = paramOf(id);
    // An unknown ID also reads as 0.0, which the caller cannot tell from a real value of zero.
    return p ? effect_.getParameter(p->index) : 0.0;
}

// The host's value: into the controller's effect (whose editor shows it).
// A program change makes every parameter follow; the host hears of the new
// values from the processor, never through restartComponent from here
// (Ardour holds a lock here that restartComponent takes).
tresult Controller::setParamNormalized(ParamID id, ParamValue value) {
    // This has to come before the clamp: a NaN fails both comparisons there and would pass through
    // to the rounding or the effect.
    if (!std::isfinite(value)) return kInvalidArgument;
    const double v = value < 0.0 ? 0.0 : value > 1.0 ? 1.0 : value;
    if (id == kProgramParamId && hasProgramParam()) {
        effect_.dispatch(vst2::effSetProgram, 0, std::lround(v * (effect_.numPrograms() - 1)));
        // A program change can move every parameter, so all of them are noted, not just the
        // program; sendChanged would otherwise report them as edits by the user.
        rememberAll();
        return kResultOk;
    }
    const ParamModel* p = paramOf(id);
    if (!p) return kInvalidArgument;
    effect_.setParameter(p->index, static_cast<float>(v));
    // Notes what the effect holds after the call, read back from it, which need not be exactly the
    // value passed in.
    remember(p->index);
    return kResultOk;
}

tresult Controller::setComponentHandler(IComponentHandler* handler) {
    if (handler == handler_) return kResultOk;
    // The new handler is referenced before the old one is let go. Null is accepted and simply
    // drops the old handler.
    if (handler) handler->addRef();
    releaseAndClear(handler_);
    handler_ = handler;
    return kResultOk;
}

IPlugView* Controller::createView(FIDString name) {
    if (!name || std::strcmp(name, kEditorViewName) != 0 || !editor()) return nullptr;
    return createEditorView(this);
}

// --- IEditController2 ---------------------------------------------------------

tresult Controller::setKnobMode(int32_t mode) { return mode >= 0 && mode <= 2 ? kResultOk : kResultFalse; }
tresult Controller::openHelp(TBool) { return kResultFalse; }
tresult Controller::openAboutBox(TBool) { return kResultFalse; }

// --- Units and programs -------------------------------------------------------------

int32_t Controller::getUnitCount() { return 1; }

tresult Controller::getUnitInfo(int32_t unitIndex, UnitInfo& info) {
    if (unitIndex != 0) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = kRootUnitId;
    info.parentUnitId = kNoParentUnitId;
    toUtf16("Root", info.name, 128);
    info.programListId = effect_.numPrograms() > 0 ? kProgramListId : kNoProgramListId;
    return kResultOk;
}

int32_t Controller::getProgramListCount() { return effect_.numPrograms() > 0 ? 1 : 0; }

tresult Controller::getProgramListInfo(int32_t listIndex, ProgramListInfo& info) {
    if (listIndex != 0 || effect_.numPrograms() <= 0) return kInvalidArgument;
    std::memset(&info, 0, sizeof info);
    info.id = kProgramListId;
    toUtf16("Programs", info.name, 128);
    info.programCount = effect_.numPrograms();
    return kResultOk;
}

// As the VST 2 build names it (frame/parammodel.h).
std::string Controller::programName(int32_t program) const { return hosted::programName(effect_, program); }

tresult Controller::getProgramName(ProgramListID listId, int32_t programIndex, TChar* name) {
    if (!name || listId != kProgramListId || programIndex < 0 || programIndex >= effect_.numPrograms())
        return kInvalidArgument;
    toHostText(programName(programIndex).c_str(), name, 128);
    return kResultOk;
}

tresult Controller::getProgramInfo(ProgramListID, int32_t, const char*, TChar*) { return kResultFalse; }
tresult Controller::hasProgramPitchNames(ProgramListID, int32_t) { return kResultFalse; }
tresult Controller::getProgramPitchName(ProgramListID, int32_t, int16_t, TChar*) { return kResultFalse; }
UnitID Controller::getSelectedUnit() { return kRootUnitId; }
tresult Controller::selectUnit(UnitID unitId) { return unitId == kRootUnitId ? kResultOk : kResultFalse; }
// With a single unit every bus belongs to it, so the arguments are not looked at.
tresult Controller::getUnitByBus(MediaType, BusDirection, int32_t, int32_t, UnitID& unitId) {
    unitId = kRootUnitId;
    return kResultOk;
}
tresult Controller::setUnitProgramData(int32_t, int32_t, IBStream*) { return kNotImplemented; }

// --- Connection ------------------------------------------------------------------

tresult Controller::connect(IConnectionPoint* other) {
    if (!other) return kInvalidArgument;
    // One peer at a time: a second connect is refused and the first stays until disconnect is
    // called with that same pointer, or terminate drops it.
    if (peer_) return kResultFalse;
    peer_ = other;
    peer_->addRef();
    return kResultOk;
}

tresult Controller::disconnect(IConnectionPoint* other) {
    if (!other || other != peer_) return kResultFalse;
    releaseAndClear(peer_);
    return kResultOk;
}

// The component sends nothing.
// The component's sample rate: the controller's effects show their texts at
// it (built and set on a random state of their own, as at construction).
tresult Controller::notify(IMessage* message) {
    if (!message) return kInvalidArgument;
    const char* id = message->getMessageID();
    IAttributeList* attributes = message->getAttributes();
    double rate = 0.0;
    // Written as !(rate > 0.0) so that a NaN is refused too. The upper limit keeps the later cast
    // to float in range and turns away infinity.
    if (!id || std::strcmp(id, kRateMessageId) != 0 || !attributes ||
        attributes->getFloat(kRateAttribute, rate) != kResultOk || !(rate > 0.0) ||
        rate > std::numeric_limits<float>::max())
        return kResultFalse;
    const hosted::PrivateRandom random;
    for (const OwnedEffect* e : {&effect_, &texts_})
        if (*e) e->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, static_cast<float>(rate));
    return kResultOk;
}

// --- Edits -------------------------------------------------------------------------

void Controller::remember(int32_t index) {
    if (index < 0 || static_cast<size_t>(index) >= sent_.size()) return;
    const float v = effect_.getParameter(index);
    uint32_t bits;
    // The value is kept as its bit pattern and sendChanged compares bits. A NaN thus equals itself
    // and is not sent again on every pass, while 0.0 and -0.0 count as different.
    std::memcpy(&bits, &v, sizeof bits);
    sent_[static_cast<size_t>(index)].store(bits, std::memory_order_relaxed);
}

void Controller::rememberAll() {
    for (size_t k = 0; k < sent_.size(); ++k) remember(static_cast<int32_t>(k));
    sentProgram_.store(effect_.program(), std::memory_order_relaxed);
}

// The host expects each performEdit between a beginEdit and an endEdit. wrap adds the pair for a
// lone change; callers pass false while a gesture on the parameter is open, since beginGesture has
// already sent the beginning.
void Controller::perform(ParamID id, double value, bool wrap) {
    if (!handler_) return;
    if (wrap) handler_->beginEdit(id);
    handler_->performEdit(id, value);
    if (wrap) handler_->endEdit(id);
}

// Finds changes by comparison instead of waiting for the effect to announce them. It runs after
// each editor idle, after the editor closes and after a vendor call, and it sends the program
// ahead of the parameters.
void Controller::sendChanged() {
    const int32_t program = effect_.program();
    if (hasProgramParam() && program != sentProgram_.load(std::memory_order_relaxed)) {
        // Noted before the host is told, here and for the parameters below: if the handler calls
        // back into setParamNormalized, the value noted there is newer and must not be overwritten
        // afterwards.
        sentProgram_.store(program, std::memory_order_relaxed);
        perform(kProgramParamId, static_cast<double>(program) / (effect_.numPrograms() - 1), true);
    }
    for (const ParamModel& p : model().params) {
        const size_t k = static_cast<size_t>(p.index);
        if (k >= sent_.size()) continue;
        const float v = effect_.getParameter(p.index);
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (bits == sent_[k].load(std::memory_order_relaxed)) continue;
        sent_[k].store(bits, std::memory_order_relaxed);
        perform(static_cast<ParamID>(p.index), v, !gesture_[k]);
    }
}

void Controller::automated(int32_t index) {
    // The host has no parameter for a hidden index, so the change travels inside the effect's
    // chunk. An effect without chunks has nothing to send here.
    if (isHidden(index)) {
        if (effect_.hasChunks()) sendChunk();
        return;
    }
    if (index < 0 || static_cast<size_t>(index) >= sent_.size()) return;
    const size_t k = static_cast<size_t>(index);
    // The value is noted first and then sent from the note, so the next sendChanged sees the same
    // bits and does not send it twice.
    remember(index);
    float v;
    const uint32_t bits = sent_[k].load(std::memory_order_relaxed);
    std::memcpy(&v, &bits, sizeof v);
    perform(static_cast<ParamID>(index), v, !gesture_[k]);
}

void Controller::beginGesture(int32_t index) {
    if (isHidden(index) || index < 0 || static_cast<size_t>(index) >= gesture_.size()) return;
    // A second begin without an end is ignored, and endGesture likewise ignores an end without a
    // begin, so the host sees balanced pairs. The flag also stops perform from adding a pair of
    // its own.
    if (gesture_[static_cast<size_t>(index)]) return;
    gesture_[static_cast<size_t>(index)] = true;
    if (handler_) handler_->beginEdit(static_cast<ParamID>(index));
}

void Controller::endGesture(int32_t index) {
    if (isHidden(index) || index < 0 || static_cast<size_t>(index) >= gesture_.size()) return;
    if (!gesture_[static_cast<size_t>(index)]) return;
    gesture_[static_cast<size_t>(index)] = false;
    if (handler_) handler_->endEdit(static_cast<ParamID>(index));
}

// The controller's chunk (its curve as the editor left it) to the
// component, which loads it; the host learns that the state changed.
void Controller::sendChunk() {
    void* data = nullptr;
    // Index 0 asks for the whole bank rather than a single program. The memory belongs to the
    // effect and is not freed here.
    const intptr_t size = effect_.dispatch(vst2::effGetChunk, 0, 0, &data);
    // The component's notify refuses chunks above the same limit. An empty or oversized chunk ends
    // here, so the host is not told of a change either.
    if (!data || size <= 0 || size > static_cast<intptr_t>(state::kMaxChunkBytes)) return;
    if (peer_) {
        // The message arrives with one reference, which is released after delivery. If it cannot
        // be made, the host is still told below that the state changed.
        if (IMessage* m = makeBinaryMessage(kChunkMessageId, kChunkAttribute, data, static_cast<uint32_t>(size))) {
            peer_->notify(m);
            m->release();
        }
    }
    if (handler_) {
        void* h2 = nullptr;
        // IComponentHandler2 is optional for a host. A successful query adds a reference, hence
        // the release after setDirty.
        if (handler_->queryInterface(kIComponentHandler2Iid.data(), &h2) == kResultOk && h2) {
            static_cast<IComponentHandler2*>(h2)->setDirty(1);
            static_cast<IComponentHandler2*>(h2)->release();
        }
    }
}

void Controller::sizeWindow(int32_t width, int32_t height) {
    if (view_ && width > 0 && height > 0) view_->resizeTo(width, height);
}

intptr_t Controller::hostCallback(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void*, float) {
    Controller* self = e ? static_cast<Controller*>(e->user) : nullptr;
    switch (opcode) {
        case vst2::audioMasterVersion:
            // The VST 2 way of writing version 2.4.
            return 2400;
        case vst2::audioMasterAutomate:
            if (self) self->automated(index);
            return 0;
        case vst2::audioMasterBeginEdit:
            if (self) self->beginGesture(index);
            return 1;
        case vst2::audioMasterEndEdit:
            if (self) self->endGesture(index);
            return 1;
        case vst2::audioMasterSizeWindow:
            // VST 2 passes the width in index and the height in value.
            if (self) self->sizeWindow(index, static_cast<int32_t>(value));
            return 1;
        default:
            return 0;
    }
}

// --- The editor ------------------------------------------------------------------

bool Controller::openEditor(void* parent, ViewLink* view) {
    // One editor at a time: while a view is attached, a second open fails and the first is left
    // undisturbed.
    if (!editor() || view_ || !parent) return false;
    vst2::ERect* rect = nullptr;
    effect_.dispatch(vst2::effEditGetRect, 0, 0, &rect);
    if (effect_.dispatch(vst2::effEditOpen, 0, 0, parent) == 0) return false;
    // Set only once the effect has opened its editor, so a failed open leaves no view behind. A
    // size request made during effEditOpen finds no view and is dropped by sizeWindow.
    view_ = view;
    return true;
}

void Controller::closeEditor(ViewLink* view) {
    // Only the view that opened the editor can close it; a call from another one, or a repeated
    // call, changes nothing.
    if (!view_ || view != view_) return;
    effect_.dispatch(vst2::effEditClose);
    view_ = nullptr;
    // A last pass for whatever changed since the previous idle, as no further idle comes from the
    // closed view.
    sendChanged();
}

void Controller::idleEditor() {
    if (!editor()) return;
    effect_.dispatch(vst2::effEditIdle);
    sendChanged();
}

bool Controller::editorRect(ViewRect& rect) {
    vst2::ERect* r = nullptr;
    if (!editor() || effect_.dispatch(vst2::effEditGetRect, 0, 0, &r) == 0 || !r) return false;
    rect.left = 0;
    rect.top = 0;
    // The rectangle is moved to the origin: left 20, right 420, top 10 and bottom 310 become 400
    // by 300. editorSize depends on this when it reads right and bottom as width and height.
    rect.right = r->right - r->left;
    rect.bottom = r->bottom - r->top;
    return true;
}

bool Controller::setEditorScale(float scale) {
    if (!editor() || !hostscale::acceptable(scale)) return false;
    // False means that there is no editor, that the scale was not acceptable, or that the effect
    // did not answer with 1.
    return effect_.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr, scale) == 1;
}

intptr_t Controller::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    if (!editor()) return 0;
    const intptr_t r = effect_.dispatch(vst2::effVendorSpecific, index, value, ptr, opt);
    // The call may have altered parameters or the program without announcing it, so the host is
    // brought up to date before the result is returned.
    sendChanged();
    return r;
}

bool Controller::editorSize(int32_t* width, int32_t* height) {
    ViewRect r{};
    if (!editorRect(r)) return false;
    if (width) *width = r.right;
    if (height) *height = r.bottom;
    return true;
}

FUnknown* createController() {
    auto* c = new (std::nothrow) Controller;
    if (!c) return nullptr;
    if (!c->build()) {
        // The count starts at one, so this release deletes the controller, and its destructor
        // copes with a build that stopped halfway.
        c->release();
        return nullptr;
    }
    return static_cast<IEditController*>(c);
}

}  // namespace vst3
