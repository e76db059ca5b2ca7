// A VST 3 module of the tests' own, for the suite's VST 3 host: one object
// that is component, processor and controller at once (the other layout
// from the suite's plug-ins, which have two classes), recording what the
// host hands it so that a test can read it back (probe_record), and
// calling the host's component handler when a test asks (probe_edit).
//
// Built several times: PROBE_FAULT picks what goes wrong when a host loads
// it (0 nothing; the rest below), for the host's one-line refusals.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "vst3/vst3abi.h"

#ifndef PROBE_FAULT
// The fault is fixed at compile time and holds one value, so each built library goes wrong in one
// way. A build that defines nothing gets the working probe.
#define PROBE_FAULT 0
#endif
#define PROBE_ENTRY_REFUSES 1
#define PROBE_NO_AUDIO_CLASS 2
#define PROBE_CREATE_REFUSES 3
#define PROBE_INITIALIZE_REFUSES 4
#define PROBE_NO_MODULE_EXIT 5
#define PROBE_NO_FACTORY 6
#define PROBE_NO_PROCESSOR 7
// Not a fault: the probe has an editor view (300 x 200), without the
// suite's own IEditorAccess, as any other plug-in's.
#define PROBE_WITH_VIEW 8

using namespace vst3;

// Unmangled names and default visibility let dlsym find the entry points by their plain names,
// even in a build that hides symbols by default.
#define EXPORTED extern "C" __attribute__((visibility("default")))

// The probe's editor view: a size and nothing to show.
class View final : public IPlugView {
public:
    // A match adds a reference that the caller has to release; any other id leaves null in *obj
    // and the count as it was.
    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (kIPlugViewIid.is(iid) || kFUnknownIid.is(iid)) {
            *obj = static_cast<IPlugView*>(this);
            addRef();
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return ++refs; }
    uint32_t release() override {
        // The new count is kept in a local because `refs` can no longer be read once the object
        // has deleted itself.
        const uint32_t left = --refs;
        if (left == 0) delete this;
        return left;
    }
    tresult isPlatformTypeSupported(FIDString type) override {
        return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }
    tresult attached(void*, FIDString) override { return kResultOk; }
    tresult removed() override { return kResultOk; }
    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16_t, int16_t) override { return kResultFalse; }
    tresult onKeyUp(char16, int16_t, int16_t) override { return kResultFalse; }
    // The rectangle is left, top, right, bottom, so the width is 300 - 0 and the height 200 - 0.
    tresult getSize(ViewRect* r) override {
        if (!r) return kInvalidArgument;
        *r = ViewRect{0, 0, 300, 200};
        return kResultOk;
    }
    tresult onSize(ViewRect*) override { return kResultOk; }
    tresult onFocus(TBool) override { return kResultOk; }
    tresult setFrame(IPlugFrame*) override { return kResultOk; }
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect*) override { return kResultOk; }

private:
    // The first reference belongs to whoever called createView, so a single release without an
    // addRef deletes the view.
    uint32_t refs = 1;
};

// What the probe saw, for the test (read through probe_record()).
struct ProbeRecord {
    struct Point {
        uint32_t id;
        int32_t offset;
        double value;
    };
    // vst3host_test.cpp declares this struct a second time and reads it through a pointer from
    // dlsym. Fields, types and order have to stay the same in both, or the test reads the wrong
    // bytes without any compile error. The counters are never reset, so a test compares them with
    // values it took earlier.
    int moduleEntries, moduleExits;
    // In the two-element arrays index 0 counts the calls that switch off and index 1 those that
    // switch on.
    int initializes, terminates, setActive[2], setProcessing[2];
    // Apart from the call counter, these fields are overwritten by each process call and describe
    // the latest one.
    int processCalls, lastSamples, lastInputs, lastOutputs, lastMode;
    bool lastHadContext;
    double lastRate;
    int32_t maxBlock;
    int pointCount;  // of the last process call
    Point points[256];
    int queueCount;
    uint64_t arrangementsIn, arrangementsOut;
    int64_t getStatePosition, setStatePosition;  // tell() at the start
    int setStates;
    // Slot 0 is the gain, 1 the mode and 2 the program, as Probe::slot maps them.
    double controllerValue[3];  // by parameter slot
    int setParamCalls;
    char hostName[64];
};

// One record serves every Probe in the library and outlives them, so terminate and ModuleExit can
// still be counted and read after the object is gone. Static storage starts it at zero. It lasts
// as long as the library stays loaded, which is why a test keeps a handle of its own.
static ProbeRecord record;

namespace {

constexpr ParamID kGain = 7, kMode = 9, kProgram = 0x50726F67;
constexpr int32_t kPrograms = 3;
const char* const kProgramNames[kPrograms] = {"First", "Second", "Third"};

// A null id matches nothing, and is never passed on to Uid::is.
bool same(const char* iid, const Uid& u) { return iid && u.is(iid); }

class Probe final : public IComponent, public IAudioProcessor, public IEditController, public IUnitInfo {
public:
    // --- FUnknown, shared by every base ---
    tresult query(const char* iid, void** obj) {
        // Each base has its own place inside the object, so the pointer handed out must be cast to
        // the very interface asked for; a plain `this` would give the caller the wrong function
        // table. FUnknown and IPluginBase could be reached through several bases and are answered
        // through IComponent, so the same id yields the same pointer each time. In the build
        // without a processor that branch is gone and the id falls through to the refusal.
        if (!obj) return kInvalidArgument;
        if (same(iid, kFUnknownIid) || same(iid, kIPluginBaseIid) || same(iid, kIComponentIid))
            *obj = static_cast<IComponent*>(this);
#if PROBE_FAULT != PROBE_NO_PROCESSOR
        else if (same(iid, kIAudioProcessorIid))
            *obj = static_cast<IAudioProcessor*>(this);
#endif
        else if (same(iid, kIEditControllerIid))
            *obj = static_cast<IEditController*>(this);
        else if (same(iid, kIUnitInfoIid))
            *obj = static_cast<IUnitInfo*>(this);
        else {
            *obj = nullptr;
            return kNoInterface;
        }
        // The reference is added after a match, once for each pointer given out, and the count is
        // shared by all the interfaces.
        ++refs_;
        return kResultOk;
    }
    uint32_t ref() { return ++refs_; }
    uint32_t unref() {
        // As in View, the count is taken into a local first, since `delete this` ends the life of
        // `refs_`.
        const uint32_t left = --refs_;
        if (left == 0) delete this;
        return left;
    }

    // IComponent's FUnknown (the others reach it through the thunks g++ makes).
    tresult queryInterface(const char* iid, void** obj) override { return query(iid, obj); }
    uint32_t addRef() override { return ref(); }
    uint32_t release() override { return unref(); }

    // --- IPluginBase (the component's and the controller's: one object) ---
    tresult initialize(FUnknown* context) override {
        // Counted ahead of the fault's branch, so a refused call shows in the record too. A host
        // that treats the object as component and as controller calls this twice.
        ++record.initializes;
#if PROBE_FAULT == PROBE_INITIALIZE_REFUSES
        (void)context;
        return kResultFalse;
#else
        void* obj = nullptr;
        // A host without IHostApplication, or a null context, is accepted and leaves the recorded
        // name as it was.
        if (context && context->queryInterface(kIHostApplicationIid.data(), &obj) == kResultOk && obj) {
            String128 name = {};
            static_cast<IHostApplication*>(obj)->getName(name);
            fromUtf16(name, 128, record.hostName, sizeof record.hostName);
            // queryInterface handed over a reference, which is given back once the name has been
            // copied.
            static_cast<IHostApplication*>(obj)->release();
        }
        return kResultOk;
#endif
    }
    tresult terminate() override {
        ++record.terminates;
        return kResultOk;
    }

    // --- IComponent ---
    tresult getControllerClassId(char*) override { return kNotImplemented; }
    tresult setIoMode(IoMode) override { return kResultOk; }
    // One audio bus in each direction and no event buses. getBusInfo accepts the same range: audio
    // with index 0.
    int32_t getBusCount(MediaType type, BusDirection) override { return type == kAudio ? 1 : 0; }
    tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) override {
        if (type != kAudio || index != 0) return kInvalidArgument;
        // Clearing the whole struct first leaves no stale bytes of the caller's in fields that are
        // not set below.
        bus = BusInfo{};
        bus.mediaType = kAudio;
        bus.direction = dir;
        bus.channelCount = 2;
        toUtf16(dir == kInput ? "Probe in" : "Probe out", bus.name, 128);
        bus.busType = kMain;
        bus.flags = kDefaultActive;
        return kResultOk;
    }
    tresult getRoutingInfo(RoutingInfo&, RoutingInfo&) override { return kNotImplemented; }
    tresult activateBus(MediaType, BusDirection, int32_t, TBool) override { return kResultOk; }
    tresult setActive(TBool state) override {
        // TBool is an integer type, so any nonzero value is folded to 1 to stay inside the two
        // counters.
        ++record.setActive[state ? 1 : 0];
        return kResultOk;
    }
    // The state: "PROB", then the three values as doubles.
    tresult setState(IBStream* s) override {
        if (!s) return kInvalidArgument;
        // Taken before the first read, so the record shows where the host had left the stream.
        s->tell(&record.setStatePosition);
        char magic[4];
        double v[3];
        int32_t n = 0;
        // A read can succeed and still deliver fewer bytes than asked for, so the count is checked
        // as well as the result. An empty stream ends here.
        if (s->read(magic, 4, &n) != kResultOk || n != 4 || std::memcmp(magic, "PROB", 4) != 0) return kResultFalse;
        if (s->read(v, sizeof v, &n) != kResultOk || n != static_cast<int32_t>(sizeof v)) return kResultFalse;
        // The values are read into a local array and copied once all 24 bytes are there; a refused
        // state leaves the old values whole and is not counted.
        std::memcpy(values_, v, sizeof v);
        ++record.setStates;
        return kResultOk;
    }
    tresult getState(IBStream* s) override {
        if (!s) return kInvalidArgument;
        // The position before writing shows how many bytes the host, or an earlier getState on the
        // same stream, had put in front. The state itself is 4 + 3 * 8 = 28 bytes.
        s->tell(&record.getStatePosition);
        char magic[4] = {'P', 'R', 'O', 'B'};
        s->write(magic, 4, nullptr);
        s->write(values_, sizeof values_, nullptr);
        return kResultOk;
    }

    // --- IAudioProcessor ---
    tresult setBusArrangements(SpeakerArrangement* ins, int32_t numIns, SpeakerArrangement* outs,
                               int32_t numOuts) override {
        // With no bus in a direction the array is not touched and 0 is recorded.
        record.arrangementsIn = numIns > 0 ? ins[0] : 0;
        record.arrangementsOut = numOuts > 0 ? outs[0] : 0;
        return kResultOk;
    }
    tresult getBusArrangement(BusDirection, int32_t, SpeakerArrangement& arr) override {
        arr = kSpeakerStereo;
        return kResultOk;
    }
    // process reads and writes channelBuffers32 alone, so 64-bit samples have to be refused here.
    tresult canProcessSampleSize(int32_t size) override { return size == kSample32 ? kResultTrue : kResultFalse; }
    uint32_t getLatencySamples() override { return 0; }
    tresult setupProcessing(ProcessSetup& setup) override {
        record.lastRate = setup.sampleRate;
        record.maxBlock = setup.maxSamplesPerBlock;
        return kResultOk;
    }
    tresult setProcessing(TBool state) override {
        ++record.setProcessing[state ? 1 : 0];
        return kResultOk;
    }
    // Records every point; the output is the input times the gain's last
    // value; each changed parameter's last value goes back as an output change.
    tresult process(ProcessData& data) override {
        ++record.processCalls;
        record.lastSamples = data.numSamples;
        record.lastInputs = data.numInputs;
        record.lastOutputs = data.numOutputs;
        record.lastMode = data.processMode;
        record.lastHadContext = data.processContext != nullptr;
        // Points and queues start afresh with every call, so a block without changes leaves both
        // counts at 0.
        record.pointCount = 0;
        record.queueCount = 0;
        if (IParameterChanges* in = data.inputParameterChanges) {
            record.queueCount = in->getParameterCount();
            for (int32_t q = 0; q < in->getParameterCount(); ++q) {
                IParamValueQueue* queue = in->getParameterData(q);
                if (!queue) continue;
                for (int32_t i = 0; i < queue->getPointCount(); ++i) {
                    int32_t offset = 0;
                    double value = 0;
                    // An unreadable point is skipped entirely. If it is the queue's last, the gain
                    // keeps its value and no output change is sent.
                    if (queue->getPoint(i, offset, value) != kResultOk) continue;
                    // Points past the 256th are not recorded, but they still count for the gain
                    // and for the output changes.
                    if (record.pointCount < 256)
                        record.points[record.pointCount++] = {queue->getParameterId(), offset, value};
                    // The queue's final point decides. For the gain points 0.125 at 0, 0.5 at 10,
                    // 0.25 at 40 and 0.75 at 40, the value kept is 0.75. Mode and program changes
                    // are sent back but not stored in values_.
                    if (i == queue->getPointCount() - 1) {
                        if (queue->getParameterId() == kGain) values_[0] = value;
                        if (data.outputParameterChanges) {
                            int32_t index = 0;
                            ParamID id = queue->getParameterId();
                            // The host may give no queue for the output change, in which case it
                            // is dropped and processing goes on.
                            if (IParamValueQueue* out = data.outputParameterChanges->addParameterData(id, index))
                                out->addPoint(offset, value, index);
                        }
                    }
                }
            }
        }
        // A flush comes with no samples and possibly no buses. All three counts are checked
        // because inputs[0] and outputs[0] are used without another test.
        if (data.numSamples > 0 && data.numInputs > 0 && data.numOutputs > 0) {
            // Two channels is what getBusInfo and getBusArrangement announce, so the host has to
            // supply two buffers on each side.
            for (int32_t c = 0; c < 2; ++c) {
                const float* i = data.inputs[0].channelBuffers32[c];
                float* o = data.outputs[0].channelBuffers32[c];
                // The queues have been read by now, so the new gain covers the block from its
                // first sample, whatever the offset of its point. An input of 0.5 with gain 0.75
                // gives 0.375.
                for (int32_t k = 0; k < data.numSamples; ++k) o[k] = i[k] * static_cast<float>(values_[0]);
            }
        }
        return kResultOk;
    }
    uint32_t getTailSamples() override { return 0; }

    // --- IEditController ---
    tresult setComponentState(IBStream* s) override {
        double v[3];
        char magic[4];
        int32_t n = 0;
        if (!s || s->read(magic, 4, &n) != kResultOk || n != 4) return kResultFalse;
        if (s->read(v, sizeof v, &n) != kResultOk || n != static_cast<int32_t>(sizeof v)) return kResultFalse;
        // The values go to the controller's side in the record and leave values_ alone. A test can
        // thus tell whether the host passed the component's state on, even though both roles are
        // one object.
        std::memcpy(record.controllerValue, v, sizeof v);
        return kResultOk;
    }
    // setState and getState are the component's: one object, one state.
    int32_t getParameterCount() override { return 3; }
    tresult getParameterInfo(int32_t index, ParameterInfo& info) override {
        // The indices 0 to 2 are in the same order as the slots that slot() returns.
        if (index < 0 || index > 2) return kInvalidArgument;
        info = ParameterInfo{};
        const ParamID ids[3] = {kGain, kMode, kProgram};
        const char* titles[3] = {"Gain", "Mode", "Program"};
        info.id = ids[index];
        // Titles are UTF-16: the first holds non-ASCII letters.
        char16_t t[128] = {};
        if (index == 0) {
            const char16_t gain[] = u"Gain \u00E9t\u00E9";
            // sizeof counts the terminator too: eight characters and the zero make 9 units, or 18
            // bytes, well inside the 128 units of `t`.
            std::memcpy(t, gain, sizeof gain);
        } else {
            toUtf16(titles[index], t, 128);
        }
        std::memcpy(info.title, t, sizeof t);
        // The short title is plain ASCII, so a host that mixes up the two titles is found out.
        toUtf16(index == 0 ? "Gain" : titles[index], info.shortTitle, 128);
        toUtf16(index == 0 ? "dB" : "", info.units, 128);
        // stepCount is the number of steps between values, one less than the number of values: 0
        // for a continuous gain, 1 for a two-way switch and 2 for the three programs.
        info.stepCount = index == 0 ? 0 : index == 1 ? 1 : kPrograms - 1;
        info.defaultNormalizedValue = index == 0 ? 1.0 : 0.0;
        info.unitId = kRootUnitId;
        // kIsProgramChange is what marks the third parameter as the program selector; the other
        // two can be automated and nothing more.
        info.flags = kCanAutomate | (index == 2 ? kIsList | kIsProgramChange : 0);
        return kResultOk;
    }
    tresult getParamStringByValue(ParamID id, ParamValue v, TChar* out) override {
        // A program's name is found by rounding v * 2, so 0.5 gives index 1, "Second". The value
        // has to lie within 0 to 1 to stay inside the three names.
        char text[64];
        if (id == kGain)
            std::snprintf(text, sizeof text, "%.2f", v);
        else if (id == kMode)
            std::snprintf(text, sizeof text, "%s", v >= 0.5 ? "on" : "off");
        else if (id == kProgram)
            std::snprintf(text, sizeof text, "%s", kProgramNames[static_cast<int>(std::lround(v * (kPrograms - 1)))]);
        else
            return kInvalidArgument;
        toUtf16(text, out, 128);
        return kResultOk;
    }
    tresult getParamValueByString(ParamID id, TChar* text, ParamValue& v) override {
        char s[129];
        fromUtf16(text, 128, s, sizeof s);
        // The gain is the one parameter whose text can be turned back into a value.
        if (id != kGain) return kResultFalse;
        char* end = nullptr;
        const double d = std::strtod(s, &end);
        // `end == s` means that no number was found, as with "loud". On any refusal `v` is left
        // untouched, so the caller keeps the value it had.
        if (end == s || d < 0 || d > 1) return kResultFalse;
        v = d;
        return kResultOk;
    }
    // Plain and normalized values are the same here, for known and unknown ids alike.
    ParamValue normalizedParamToPlain(ParamID, ParamValue v) override { return v; }
    ParamValue plainParamToNormalized(ParamID, ParamValue v) override { return v; }
    ParamValue getParamNormalized(ParamID id) override {
        const int s = slot(id);
        // An unknown id reads as 0.0, since this call has no way to report an error.
        return s >= 0 ? record.controllerValue[s] : 0.0;
    }
    tresult setParamNormalized(ParamID id, ParamValue v) override {
        const int s = slot(id);
        // Unknown ids are refused before the counter, so setParamCalls counts the calls that
        // stored something.
        if (s < 0) return kInvalidArgument;
        ++record.setParamCalls;
        // This is the controller's copy. The gain used for audio changes when the host also sends
        // the value through process, or with setState.
        record.controllerValue[s] = v;
        return kResultOk;
    }
    tresult setComponentHandler(IComponentHandler* h) override {
        // The pointer is kept without a reference of its own, so the host has to keep the handler
        // alive for as long as probe_edit may use it. A null handler clears it.
        handler = h;
        return kResultOk;
    }
    IPlugView* createView(FIDString name) override {
#if PROBE_FAULT == PROBE_WITH_VIEW
        // The new view already carries the caller's reference, so none is added here.
        if (name && std::strcmp(name, kEditorViewName) == 0) return new View;
#else
        (void)name;
#endif
        return nullptr;
    }

    // --- IUnitInfo ---
    int32_t getUnitCount() override { return 1; }
    tresult getUnitInfo(int32_t index, UnitInfo& info) override {
        if (index != 0) return kInvalidArgument;
        info = UnitInfo{};
        info.id = kRootUnitId;
        info.parentUnitId = kNoParentUnitId;
        toUtf16("Root", info.name, 128);
        // This id ties the root unit to the program list. It has to equal the id in
        // getProgramListInfo and the one getProgramName accepts, or a host following the link
        // finds no names.
        info.programListId = 1;
        return kResultOk;
    }
    int32_t getProgramListCount() override { return 1; }
    tresult getProgramListInfo(int32_t index, ProgramListInfo& info) override {
        if (index != 0) return kInvalidArgument;
        info = ProgramListInfo{};
        info.id = 1;
        toUtf16("Programs", info.name, 128);
        info.programCount = kPrograms;
        return kResultOk;
    }
    tresult getProgramName(ProgramListID list, int32_t index, TChar* name) override {
        // The list id is checked along with the index, so a host that asks with the list's index 0
        // instead of its id 1 is refused.
        if (list != 1 || index < 0 || index >= kPrograms) return kInvalidArgument;
        toUtf16(kProgramNames[index], name, 128);
        return kResultOk;
    }
    tresult getProgramInfo(ProgramListID, int32_t, const char*, TChar*) override { return kNotImplemented; }
    tresult hasProgramPitchNames(ProgramListID, int32_t) override { return kResultFalse; }
    tresult getProgramPitchName(ProgramListID, int32_t, int16_t, TChar*) override { return kNotImplemented; }
    UnitID getSelectedUnit() override { return kRootUnitId; }
    tresult selectUnit(UnitID) override { return kResultOk; }
    tresult getUnitByBus(MediaType, BusDirection, int32_t, int32_t, UnitID& unit) override {
        unit = kRootUnitId;
        return kResultOk;
    }
    tresult setUnitProgramData(int32_t, int32_t, IBStream*) override { return kNotImplemented; }

    IComponentHandler* handler = nullptr;

private:
    // -1 marks an unknown id; callers have to test for it before indexing the record.
    static int slot(ParamID id) { return id == kGain ? 0 : id == kMode ? 1 : id == kProgram ? 2 : -1; }
    // The first reference is createInstance's own, which it gives up before returning.
    uint32_t refs_ = 1;
    // A gain of 1.0 passes audio unchanged and equals the default in getParameterInfo.
    double values_[3] = {1.0, 0.0, 0.0};
};

// The Probe made by the latest successful createInstance, held without a reference. With several
// instances alive, probe_edit speaks for the newest.
Probe* lastProbe = nullptr;

const Uid kProbeCid = makeUid(0x50726F62, 0x65546573, 0x74436F6D, 0x706F6E74);

class Factory final : public IPluginFactory2 {
public:
    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        if (same(iid, kFUnknownIid) || same(iid, kIPluginFactoryIid) || same(iid, kIPluginFactory2Iid)) {
            *obj = static_cast<IPluginFactory2*>(this);
            // No reference is counted, because the factory is a static object that no release may
            // delete; addRef and release return a constant 1 for the same reason.
            return kResultOk;
        }
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    tresult getFactoryInfo(PFactoryInfo* info) override {
        if (!info) return kInvalidArgument;
        *info = PFactoryInfo{};
        std::strcpy(info->vendor, "Probe Works");
        std::strcpy(info->url, "https://probe.example");
        std::strcpy(info->email, "probe@probe.example");
        info->flags = kFactoryUnicode;
        return kResultOk;
    }
    int32_t countClasses() override { return 1; }
    tresult getClassInfo(int32_t index, PClassInfo* info) override {
        if (index != 0 || !info) return kInvalidArgument;
        *info = PClassInfo{};
        std::memcpy(info->cid, kProbeCid.bytes, 16);
        info->cardinality = kManyInstances;
#if PROBE_FAULT == PROBE_NO_AUDIO_CLASS
        // The class is still listed, but under a category that is not the audio effects' one, so a
        // host looking for an audio class finds none.
        std::strcpy(info->category, "Something Else Class");
#else
        std::strcpy(info->category, kVstAudioEffectClass);
#endif
        std::strcpy(info->name, "Probe");
        return kResultOk;
    }
    tresult getClassInfo2(int32_t index, PClassInfo2* info) override {
        PClassInfo base{};
        // Building on getClassInfo keeps both descriptions alike, the faulty category included,
        // and lets it do the index check.
        if (getClassInfo(index, &base) != kResultOk) return kInvalidArgument;
        *info = PClassInfo2{};
        std::memcpy(info->cid, base.cid, 16);
        info->cardinality = base.cardinality;
        // The copies use the sizes in PClassInfo, so the matching fields of PClassInfo2 must be at
        // least that large.
        std::memcpy(info->category, base.category, sizeof base.category);
        std::memcpy(info->name, base.name, sizeof base.name);
        info->classFlags = kDistributable;
        std::strcpy(info->subCategories, "Fx|Tools");
        std::strcpy(info->vendor, "Probe Works");
        std::strcpy(info->version, "0.1.2");
        std::strcpy(info->sdkVersion, "VST 3.7.14");
        return kResultOk;
    }
    tresult createInstance(FIDString cid, FIDString iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        *obj = nullptr;
#if PROBE_FAULT == PROBE_CREATE_REFUSES
        (void)cid;
        (void)iid;
        return kResultFalse;
#else
        // *obj is already null at this point, so a wrong class id leaves the caller with no stale
        // pointer.
        if (!kProbeCid.is(cid)) return kNoInterface;
        Probe* p = new Probe();
        const tresult r = p->query(iid, obj);
        // The count goes from 1 at creation to 2 when the query succeeds and back to 1 here, which
        // is the caller's. If the query refused, it falls from 1 to 0 and the object is deleted.
        p->unref();
        // Set on success alone: after a refused query `p` points to a deleted object.
        if (r == kResultOk) lastProbe = p;
        return r;
#endif
    }
};

// It lives as long as the library is loaded, so every GetPluginFactory call can return the same
// address.
Factory factory;

}  // namespace

EXPORTED IPluginFactory* GetPluginFactory() {
#if PROBE_FAULT == PROBE_NO_FACTORY
    return nullptr;
#else
    return &factory;
#endif
}

EXPORTED bool ModuleEntry(void*) {
    // A refused entry is counted as well, so moduleEntries is the number of calls and not of
    // successes.
    ++record.moduleEntries;
    return PROBE_FAULT != PROBE_ENTRY_REFUSES;
}

#if PROBE_FAULT != PROBE_NO_MODULE_EXIT
EXPORTED bool ModuleExit() {
    ++record.moduleExits;
    return true;
}
#endif

// For the tests: what the probe saw, and a gesture through the host's handler
// (kind 0 begin, 1 perform, 2 end, 3 restartComponent(flags = id)).
EXPORTED ProbeRecord* probe_record() { return &record; }
EXPORTED int probe_edit(int kind, uint32_t id, double value) {
    // The negative codes are the probe's own: -100 when there is no instance or handler, -1 when
    // the handler lacks IComponentHandler2, -2 for an unknown kind. Other results are the host's
    // answers.
    if (!lastProbe || !lastProbe->handler) return -100;
    IComponentHandler* h = lastProbe->handler;
    switch (kind) {
        case 0: return h->beginEdit(id);
        case 1: return h->performEdit(id, value);
        case 2: return h->endEdit(id);
        case 3: return h->restartComponent(static_cast<int32_t>(id));
        case 4: {
            void* obj = nullptr;
            // Kind 4 marks the state as dirty. That call belongs to a second interface, so the
            // handler has to be asked for it first.
            if (h->queryInterface(kIComponentHandler2Iid.data(), &obj) != kResultOk || !obj) return -1;
            return static_cast<IComponentHandler2*>(obj)->setDirty(1);
        }
        default: return -2;
    }
}
