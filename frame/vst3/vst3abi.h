// Declarations of the VST 3 binary interface as hosts on x86-64 Linux speak
// it, for what the suite uses: the module's factory, the component
// (processor) and its controller, units and programs, state streams,
// parameter queues, the embedded X11 view and the host's run loop.
//
// Every interface is a class of pure virtual methods without data and
// without a virtual destructor, so that g++ lays out its vtable as the
// interface defines it: the base interface's methods first, then its own in
// declaration order. Records are plain structs with natural alignment; their
// sizes and offsets are checked at compile time below, so a wrong field is a
// build error, not a crash in a host.
//
// Identifiers on Linux are 16 bytes: the interface's four 32-bit words one
// after another, each most significant byte first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace vst3 {

using tresult = int32_t;
using TBool = uint8_t;
using char16 = char16_t;
using TChar = char16_t;
using String128 = TChar[128];
using ParamID = uint32_t;
using ParamValue = double;
using SampleRate = double;
using TSamples = int64_t;
using SpeakerArrangement = uint64_t;
using MediaType = int32_t;
using BusDirection = int32_t;
using BusType = int32_t;
using IoMode = int32_t;
using UnitID = int32_t;
using ProgramListID = int32_t;
using FIDString = const char*;

// --- Results (the Linux values, not COM's) ---------------------------------
constexpr tresult kNoInterface = -1;
// Success and a yes answer are both 0, so one comparison serves both, and a plain `if (result)` is
// true on failure or on no. View::attached compares with kResultTrue for this reason.
constexpr tresult kResultOk = 0;
constexpr tresult kResultTrue = 0;
constexpr tresult kResultFalse = 1;
constexpr tresult kInvalidArgument = 2;
constexpr tresult kNotImplemented = 3;
constexpr tresult kInternalError = 4;
constexpr tresult kNotInitialized = 5;
constexpr tresult kOutOfMemory = 6;

// --- Identifiers -------------------------------------------------------------

// A class or interface identifier: 16 bytes, compared whole. Passed across
// the interface as `const char*` pointing at the 16 bytes.
struct Uid {
    // Raw bytes without a terminator. Zeros occur inside identifiers, and kFUnknownIid starts with
    // eight of them, so a string comparison would stop too early.
    char bytes[16];

    // Points into this object, so it is valid only as long as the Uid lives; the constants below
    // last for the whole program.
    const char* data() const { return bytes; }
    // A null pointer compares unequal. Any other pointer must lead to 16 readable bytes, since the
    // length cannot be checked here.
    bool is(const void* other) const { return other && std::memcmp(bytes, other, sizeof bytes) == 0; }
};

// The four words as written, each most significant byte first.
constexpr Uid makeUid(uint32_t w0, uint32_t w1, uint32_t w2, uint32_t w3) {
    // The braces zero the bytes; before C++20 a constexpr function may not declare an
    // uninitialized variable.
    Uid u{};
    const uint32_t words[4] = {w0, w1, w2, w3};
    // Word w fills bytes 4w to 4w + 3, with shifts of 24, 16, 8 and 0. For kIPluginBaseIid the
    // word 0x22888DDB becomes 22 88 8D DB in bytes 0 to 3, and 0x156E45AE starts at byte 4.
    // Shifting makes the result independent of the machine's byte order.
    for (int w = 0; w < 4; ++w)
        for (int b = 0; b < 4; ++b) u.bytes[4 * w + b] = static_cast<char>((words[w] >> (24 - 8 * b)) & 0xFF);
    return u;
}

// The layout checks test only the size of an identifier, not its digits. A mistyped digit in this
// table still compiles and shows up only as a queryInterface that finds nothing.
constexpr Uid kFUnknownIid = makeUid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
constexpr Uid kIPluginBaseIid = makeUid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
constexpr Uid kIPluginFactoryIid = makeUid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
constexpr Uid kIPluginFactory2Iid = makeUid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
constexpr Uid kIPluginFactory3Iid = makeUid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
constexpr Uid kIComponentIid = makeUid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
constexpr Uid kIAudioProcessorIid = makeUid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
constexpr Uid kIEditControllerIid = makeUid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
constexpr Uid kIEditController2Iid = makeUid(0x7F4EFE59, 0xF3204967, 0xAC27A3AE, 0xAFB63038);
constexpr Uid kIConnectionPointIid = makeUid(0x70A4156F, 0x6E6E4026, 0x989148BF, 0xAA60D8D1);
constexpr Uid kIMessageIid = makeUid(0x936F033B, 0xC6C047DB, 0xBB0882F8, 0x13C1E613);
constexpr Uid kIAttributeListIid = makeUid(0x1E5F0AEB, 0xCC7F4533, 0xA2544011, 0x38AD5EE4);
constexpr Uid kIComponentHandlerIid = makeUid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
constexpr Uid kIComponentHandler2Iid = makeUid(0xF040B4B3, 0xA36045EC, 0xABCDC045, 0xB4D5A2CC);
constexpr Uid kIUnitInfoIid = makeUid(0x3D4BD6B5, 0x913A4FD2, 0xA886E768, 0xA5EB92C1);
constexpr Uid kIUnitHandlerIid = makeUid(0x4B5147F8, 0x4654486B, 0x8DAB30BA, 0x163A3C56);
constexpr Uid kIBStreamIid = makeUid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
constexpr Uid kIParameterChangesIid = makeUid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
constexpr Uid kIParamValueQueueIid = makeUid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
// View answers this identifier and kFUnknownIid with the same pointer, so that asking for the base
// interface gives one stable identity although View inherits FUnknown several times.
constexpr Uid kIPlugViewIid = makeUid(0x5BC32507, 0xD06049EA, 0xA6151B52, 0x2B755B29);
constexpr Uid kIPlugFrameIid = makeUid(0x367FAF01, 0xAFA94693, 0x8D4DA2A0, 0xED0882A3);
constexpr Uid kIPlugViewContentScaleSupportIid = makeUid(0x65ED9690, 0x8AC44525, 0x8AADEF7A, 0x72EA703F);
constexpr Uid kIRunLoopIid = makeUid(0x18C35366, 0x97764F1A, 0x9C5B8385, 0x7A871389);
constexpr Uid kIEventHandlerIid = makeUid(0x561E65C9, 0x13A0496F, 0x813A2C35, 0x654D7983);
constexpr Uid kITimerHandlerIid = makeUid(0x10BDD94F, 0x41424774, 0x821FAD8F, 0xECA72CA9);
constexpr Uid kIHostApplicationIid = makeUid(0x58E595CC, 0xDB2D4969, 0x8B6AAF8C, 0x36A664E5);

// --- Values ------------------------------------------------------------------
constexpr MediaType kAudio = 0, kEvent = 1;
constexpr BusDirection kInput = 0, kOutput = 1;
constexpr BusType kMain = 0, kAux = 1;
// A bit for BusInfo::flags.
constexpr uint32_t kDefaultActive = 1;
constexpr int32_t kSample32 = 0, kSample64 = 1;
constexpr int32_t kRealtime = 0, kPrefetch = 1, kOffline = 2;
// One bit stands for one speaker, so the number of set bits is the channel count: 3 has bits 0 and
// 1 (two channels), 0x80000 has bit 19 alone (one channel), and 0 has none.
constexpr SpeakerArrangement kSpeakerStereo = 3, kSpeakerMono = 0x80000, kSpeakerEmpty = 0;
// The largest int32_t, which is the type of the cardinality field in the class records.
constexpr int32_t kManyInstances = 0x7FFFFFFF;
constexpr uint32_t kDistributable = 1, kSimpleModeSupported = 2;
constexpr int32_t kFactoryUnicode = 16;
// This and the next text go into the 32-byte category field of the class records. The longer one
// has 26 characters and a terminator, so both fit.
constexpr const char* kVstAudioEffectClass = "Audio Module Class";
constexpr const char* kVstComponentControllerClass = "Component Controller Class";
constexpr const char* kEditorViewName = "editor";
// Compared by content, with strcmp in View::isPlatformTypeSupported; the pointer itself means
// nothing because the host passes its own copy of the text.
constexpr const char* kPlatformTypeX11EmbedWindowID = "X11EmbedWindowID";

// Parameter flags.
enum ParameterFlags : int32_t {
    // Flags are joined with a bitwise or into ParameterInfo::flags: an automatable list parameter
    // has 1 + 8 = 9. The fixed int32_t base matches that field's type.
    kCanAutomate = 1 << 0,
    kIsReadOnly = 1 << 1,
    kIsWrapAround = 1 << 2,
    kIsList = 1 << 3,
    kIsHidden = 1 << 4,
    kIsProgramChange = 1 << 15,
    kIsBypass = 1 << 16,
};
// All 32 bits set. No real parameter may use this id, or it could not be told from the absence of
// one.
constexpr ParamID kNoParamId = 0xFFFFFFFF;

// restartComponent flags.
enum RestartFlags : int32_t {
    // Several changes can go into one restartComponent call: new values and new titles together
    // are 4 + 16 = 20.
    kReloadComponent = 1 << 0,
    kIoChanged = 1 << 1,
    kParamValuesChanged = 1 << 2,
    kLatencyChanged = 1 << 3,
    kParamTitlesChanged = 1 << 4,
};

// The root is a real unit with id 0, so "no parent" needs a value outside the valid ids; the
// root's own parentUnitId is -1. The same holds for kNoProgramListId, as 0 may be a real list.
constexpr UnitID kRootUnitId = 0;
constexpr UnitID kNoParentUnitId = -1;
constexpr ProgramListID kNoProgramListId = -1;

// IBStream::seek modes.
constexpr int32_t kIBSeekSet = 0, kIBSeekCur = 1, kIBSeekEnd = 2;

// --- Records -----------------------------------------------------------------

struct PFactoryInfo {
    // Fixed-size text fields: a text has to be cut to leave room for its terminator. The three add
    // up to 448 bytes, a multiple of 4, so flags follows without padding.
    char vendor[64];
    char url[256];
    char email[128];
    int32_t flags;
};

struct PClassInfo {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
};

// The first four fields repeat PClassInfo exactly, and the new ones start at byte 116, where that
// record ends.
struct PClassInfo2 {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char name[64];
    uint32_t classFlags;
    char subCategories[128];
    char vendor[64];
    char version[64];
    char sdkVersion[64];
};

// Only name, vendor, version and sdkVersion become UTF-16; category and subCategories stay byte
// strings. The name now takes 128 bytes instead of 64, which moves classFlags from 116 to 180.
struct PClassInfoW {
    char cid[16];
    int32_t cardinality;
    char category[32];
    char16 name[64];
    uint32_t classFlags;
    char subCategories[128];
    char16 vendor[64];
    char16 version[64];
    char16 sdkVersion[64];
};

// The name takes 128 units of 2 bytes, so busType lands at 12 + 256 = 268.
struct BusInfo {
    MediaType mediaType;
    BusDirection direction;
    int32_t channelCount;
    String128 name;
    BusType busType;
    uint32_t flags;
};

struct RoutingInfo {
    MediaType mediaType;
    int32_t busIndex;
    int32_t channel;
};

// Three 4-byte integers end at byte 12, and the double needs a multiple of 8, so 4 bytes of
// padding precede sampleRate.
struct ProcessSetup {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t maxSamplesPerBlock;
    SampleRate sampleRate;
};

// Describes one bus. Bit n of silenceFlags marks channel n as silent. The union holds one array of
// channel pointers, and ProcessData::symbolicSampleSize decides which member may be read:
// channelBuffers32 for kSample32, channelBuffers64 for kSample64.
struct AudioBusBuffers {
    int32_t numChannels;
    uint64_t silenceFlags;
    union {
        float** channelBuffers32;
        double** channelBuffers64;
    };
};

// Declared ahead because ProcessData only holds pointers to these types; their definitions are not
// needed for its layout.
class IParameterChanges;
class IEventList;  // an effect without event buses only passes the pointer on
struct ProcessContext;

// One audio block. inputs and outputs point to arrays of numInputs and numOutputs buses, and
// numSamples applies to each channel in them. The five leading integers end at byte 20, so 4 bytes
// of padding precede the first pointer.
struct ProcessData {
    int32_t processMode;
    int32_t symbolicSampleSize;
    int32_t numSamples;
    int32_t numInputs;   // buses, not channels
    int32_t numOutputs;
    AudioBusBuffers* inputs;
    AudioBusBuffers* outputs;
    IParameterChanges* inputParameterChanges;
    IParameterChanges* outputParameterChanges;  // may be null
    IEventList* inputEvents;
    IEventList* outputEvents;
    ProcessContext* processContext;  // may be null
};

// Four bytes with 2-byte alignment, which lets it sit at byte 88 of ProcessContext with
// smpteOffsetSubframes directly behind it at 92.
struct Chord {
    uint8_t keyNote;
    uint8_t rootNote;
    int16_t chordMask;
};

struct FrameRate {
    uint32_t framesPerSecond;
    uint32_t flags;
};

struct ProcessContext {
    // A bit set that tells which of the optional fields below the host has filled in; a field
    // whose bit is clear holds no usable value.
    uint32_t state;
    double sampleRate;
    TSamples projectTimeSamples;
    int64_t systemTime;
    TSamples continousTimeSamples;
    double projectTimeMusic;
    double barPositionMusic;
    double cycleStartMusic;
    double cycleEndMusic;
    double tempo;
    int32_t timeSigNumerator;
    int32_t timeSigDenominator;
    Chord chord;
    int32_t smpteOffsetSubframes;
    FrameRate frameRate;
    // Ends at byte 108; the record is padded to 112 because its doubles and 64-bit integers ask
    // for 8-byte alignment.
    int32_t samplesToNextClock;
};

// The id and three 256-byte texts end at 772, and stepCount brings the offset to 776, a multiple
// of 8, so the double needs no padding.
struct ParameterInfo {
    ParamID id;
    String128 title;
    String128 shortTitle;
    String128 units;
    int32_t stepCount;  // 0 continuous, n: n + 1 values
    // On the 0 to 1 scale, not in plain units. With a stepCount of 4 the five values lie at 0,
    // 0.25, 0.5, 0.75 and 1.
    ParamValue defaultNormalizedValue;
    UnitID unitId;
    int32_t flags;
};

struct UnitInfo {
    UnitID id;
    UnitID parentUnitId;
    String128 name;
    ProgramListID programListId;
};

struct ProgramListInfo {
    ProgramListID id;
    String128 name;
    int32_t programCount;
};

// Edges, not a position and a size: the width is right - left. View::resizeTo passes {0, 0, width,
// height}, where right equals the width only because left is 0.
struct ViewRect {
    int32_t left, top, right, bottom;
};

// --- Interfaces --------------------------------------------------------------

class FUnknown {
public:
    // On success stores the interface pointer with one reference added.
    virtual tresult queryInterface(const char* iid, void** obj) = 0;
    // Both calls return the new count. An object may delete itself inside release, as View does
    // when the count reaches 0, so a caller must not touch the pointer after giving up its last
    // reference. Without a virtual destructor, deleting through an interface pointer is not
    // allowed either.
    virtual uint32_t addRef() = 0;
    virtual uint32_t release() = 0;
};

// The three FUnknown methods take vtable slots 0 to 2, so initialize is slot 3 and terminate slot
// 4. Inserting or reordering a method shifts all later slots, and a host would then call the wrong
// function; the layout checks do not catch this.
class IPluginBase : public FUnknown {
public:
    virtual tresult initialize(FUnknown* context) = 0;
    virtual tresult terminate() = 0;
};

class IPluginFactory : public FUnknown {
public:
    virtual tresult getFactoryInfo(PFactoryInfo* info) = 0;
    virtual int32_t countClasses() = 0;
    virtual tresult getClassInfo(int32_t index, PClassInfo* info) = 0;
    // Despite their string type, cid and iid point at 16 raw identifier bytes without a
    // terminator, so they are compared with Uid::is and not as text.
    virtual tresult createInstance(FIDString cid, FIDString iid, void** obj) = 0;
};

// Each newer factory extends the one before: getClassInfo2 is slot 7, after the four methods of
// IPluginFactory, and IPluginFactory3 adds slots 8 and 9. One object and one vtable can therefore
// serve all three identifiers.
class IPluginFactory2 : public IPluginFactory {
public:
    virtual tresult getClassInfo2(int32_t index, PClassInfo2* info) = 0;
};

class IPluginFactory3 : public IPluginFactory2 {
public:
    virtual tresult getClassInfoUnicode(int32_t index, PClassInfoW* info) = 0;
    virtual tresult setHostContext(FUnknown* context) = 0;
};

class IBStream : public FUnknown {
public:
    // The count is a signed 32-bit number, so larger data needs several calls. Fewer bytes than
    // asked for may arrive; numBytesRead reports how many did.
    virtual tresult read(void* buffer, int32_t numBytes, int32_t* numBytesRead) = 0;
    virtual tresult write(void* buffer, int32_t numBytes, int32_t* numBytesWritten) = 0;
    // The mode is one of the kIBSeek values, and pos is signed so that it can go backwards from
    // the current position or the end.
    virtual tresult seek(int64_t pos, int32_t mode, int64_t* result) = 0;
    virtual tresult tell(int64_t* pos) = 0;
};

class IComponent : public IPluginBase {
public:
    virtual tresult getControllerClassId(char* classId) = 0;  // 16 bytes
    virtual tresult setIoMode(IoMode mode) = 0;
    virtual int32_t getBusCount(MediaType type, BusDirection dir) = 0;
    virtual tresult getBusInfo(MediaType type, BusDirection dir, int32_t index, BusInfo& bus) = 0;
    virtual tresult getRoutingInfo(RoutingInfo& inInfo, RoutingInfo& outInfo) = 0;
    virtual tresult activateBus(MediaType type, BusDirection dir, int32_t index, TBool state) = 0;
    virtual tresult setActive(TBool state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
};

// Derives from FUnknown and not from IComponent, so a class that implements both has a separate
// vtable pointer for each. The host gets from one to the other through queryInterface, which must
// return the pointer adjusted to the interface asked for.
class IAudioProcessor : public FUnknown {
public:
    virtual tresult setBusArrangements(SpeakerArrangement* inputs, int32_t numIns, SpeakerArrangement* outputs,
                                       int32_t numOuts) = 0;
    virtual tresult getBusArrangement(BusDirection dir, int32_t index, SpeakerArrangement& arr) = 0;
    virtual tresult canProcessSampleSize(int32_t symbolicSampleSize) = 0;
    virtual uint32_t getLatencySamples() = 0;
    // The host calls this while the component is inactive, then IComponent::setActive, then
    // setProcessing, and only then process. maxSamplesPerBlock is the upper limit for numSamples,
    // so buffers can be allocated before audio runs.
    virtual tresult setupProcessing(ProcessSetup& setup) = 0;
    virtual tresult setProcessing(TBool state) = 0;
    virtual tresult process(ProcessData& data) = 0;
    virtual uint32_t getTailSamples() = 0;
};

class IParamValueQueue : public FUnknown {
public:
    virtual ParamID getParameterId() = 0;
    virtual int32_t getPointCount() = 0;
    // sampleOffset counts from the start of the current block, not from the start of the song.
    virtual tresult getPoint(int32_t index, int32_t& sampleOffset, ParamValue& value) = 0;
    virtual tresult addPoint(int32_t sampleOffset, ParamValue value, int32_t& index) = 0;
};

class IParameterChanges : public FUnknown {
public:
    virtual int32_t getParameterCount() = 0;
    // The index is a position in this block's list of changed parameters, not a ParamID; the
    // queue's getParameterId tells which parameter it belongs to.
    virtual IParamValueQueue* getParameterData(int32_t index) = 0;
    virtual IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) = 0;
};

class IComponentHandler : public FUnknown {
public:
    // An edit is a bracket: beginEdit, any number of performEdit calls, endEdit, all with the same
    // id. The host can then treat one gesture as a single change when it records automation.
    virtual tresult beginEdit(ParamID id) = 0;
    virtual tresult performEdit(ParamID id, ParamValue valueNormalized) = 0;
    virtual tresult endEdit(ParamID id) = 0;
    virtual tresult restartComponent(int32_t flags) = 0;
};

class IComponentHandler2 : public FUnknown {
public:
    virtual tresult setDirty(TBool state) = 0;
    virtual tresult requestOpenEditor(FIDString name) = 0;
    virtual tresult startGroupEdit() = 0;
    virtual tresult finishGroupEdit() = 0;
};

// Needed because createView below names the type before its definition.
class IPlugView;

class IEditController : public IPluginBase {
public:
    // Receives the state that the component wrote, so that the controller can show the same
    // values; setState and getState handle the controller's own data.
    virtual tresult setComponentState(IBStream* state) = 0;
    virtual tresult setState(IBStream* state) = 0;
    virtual tresult getState(IBStream* state) = 0;
    virtual int32_t getParameterCount() = 0;
    virtual tresult getParameterInfo(int32_t paramIndex, ParameterInfo& info) = 0;
    // No length is passed: the buffer has 128 units including the terminator, so toUtf16 needs 128
    // as its capacity here.
    virtual tresult getParamStringByValue(ParamID id, ParamValue valueNormalized, TChar* string) = 0;  // String128
    virtual tresult getParamValueByString(ParamID id, TChar* string, ParamValue& valueNormalized) = 0;
    virtual ParamValue normalizedParamToPlain(ParamID id, ParamValue valueNormalized) = 0;
    virtual ParamValue plainParamToNormalized(ParamID id, ParamValue plainValue) = 0;
    virtual ParamValue getParamNormalized(ParamID id) = 0;
    virtual tresult setParamNormalized(ParamID id, ParamValue value) = 0;
    virtual tresult setComponentHandler(IComponentHandler* handler) = 0;
    // The caller owns the reference it gets. Null is a valid answer and means that there is no
    // view.
    virtual IPlugView* createView(FIDString name) = 0;
};

class IEditController2 : public FUnknown {
public:
    virtual tresult setKnobMode(int32_t mode) = 0;
    virtual tresult openHelp(TBool onlyCheck) = 0;
    virtual tresult openAboutBox(TBool onlyCheck) = 0;
};

class IAttributeList : public FUnknown {
public:
    virtual tresult setInt(const char* id, int64_t value) = 0;
    virtual tresult getInt(const char* id, int64_t& value) = 0;
    virtual tresult setFloat(const char* id, double value) = 0;
    virtual tresult getFloat(const char* id, double& value) = 0;
    virtual tresult setString(const char* id, const TChar* string) = 0;
    // The size is in bytes, not in units: a String128 buffer is 256. toUtf16 counts units, so the
    // two numbers must not be mixed.
    virtual tresult getString(const char* id, TChar* string, uint32_t sizeInBytes) = 0;
    virtual tresult setBinary(const char* id, const void* data, uint32_t size) = 0;
    virtual tresult getBinary(const char* id, const void*& data, uint32_t& size) = 0;
};

class IMessage : public FUnknown {
public:
    virtual FIDString getMessageID() = 0;
    virtual void setMessageID(FIDString id) = 0;
    // Belongs to the message: not released by the caller.
    virtual IAttributeList* getAttributes() = 0;
};

class IConnectionPoint : public FUnknown {
public:
    virtual tresult connect(IConnectionPoint* other) = 0;
    virtual tresult disconnect(IConnectionPoint* other) = 0;
    virtual tresult notify(IMessage* message) = 0;
};

class IUnitInfo : public FUnknown {
public:
    virtual int32_t getUnitCount() = 0;
    // Takes an index from 0 to getUnitCount() - 1, while the id in the filled record is what
    // getProgramListInfo's counterpart calls and selectUnit work with; index and id need not be
    // equal.
    virtual tresult getUnitInfo(int32_t unitIndex, UnitInfo& info) = 0;
    virtual int32_t getProgramListCount() = 0;
    virtual tresult getProgramListInfo(int32_t listIndex, ProgramListInfo& info) = 0;
    virtual tresult getProgramName(ProgramListID listId, int32_t programIndex, TChar* name) = 0;  // String128
    virtual tresult getProgramInfo(ProgramListID listId, int32_t programIndex, const char* attributeId,
                                   TChar* attributeValue) = 0;
    virtual tresult hasProgramPitchNames(ProgramListID listId, int32_t programIndex) = 0;
    virtual tresult getProgramPitchName(ProgramListID listId, int32_t programIndex, int16_t midiPitch,
                                        TChar* name) = 0;
    virtual UnitID getSelectedUnit() = 0;
    virtual tresult selectUnit(UnitID unitId) = 0;
    virtual tresult getUnitByBus(MediaType type, BusDirection dir, int32_t busIndex, int32_t channel,
                                 UnitID& unitId) = 0;
    virtual tresult setUnitProgramData(int32_t listOrUnitId, int32_t programIndex, IBStream* data) = 0;
};

class IUnitHandler : public FUnknown {
public:
    virtual tresult notifyUnitSelection(UnitID unitId) = 0;
    virtual tresult notifyProgramListChange(ProgramListID listId, int32_t programIndex) = 0;
};

// Declared ahead because the two interfaces refer to each other: setFrame takes a frame, and
// resizeView takes a view.
class IPlugFrame;

class IPlugView : public FUnknown {
public:
    virtual tresult isPlatformTypeSupported(FIDString type) = 0;
    // For an X11 window the pointer's value is the window id itself, not an address to read from.
    virtual tresult attached(void* parent, FIDString type) = 0;
    virtual tresult removed() = 0;
    virtual tresult onWheel(float distance) = 0;
    virtual tresult onKeyDown(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult onKeyUp(char16 key, int16_t keyCode, int16_t modifiers) = 0;
    virtual tresult getSize(ViewRect* size) = 0;
    virtual tresult onSize(ViewRect* newSize) = 0;
    virtual tresult onFocus(TBool state) = 0;
    // Comes before attached in View's use: attached asks the frame for the run loop first and
    // falls back to the host contexts only when the frame offers none.
    virtual tresult setFrame(IPlugFrame* frame) = 0;
    virtual tresult canResize() = 0;
    virtual tresult checkSizeConstraint(ViewRect* rect) = 0;
};

class IPlugFrame : public FUnknown {
public:
    virtual tresult resizeView(IPlugView* view, ViewRect* newSize) = 0;
};

class IPlugViewContentScaleSupport : public FUnknown {
public:
    virtual tresult setContentScaleFactor(float factor) = 0;
};

// The host's run loop on Linux, offered through the view's frame (and the
// factory's host context where a host gives one). Handlers are called on
// the user-interface thread.
class IEventHandler : public FUnknown {
public:
    // The descriptor is passed so that one handler can serve several; View registers one only and
    // ignores the argument.
    virtual void onFDIsSet(int fd) = 0;
};

class ITimerHandler : public FUnknown {
public:
    virtual void onTimer() = 0;
};

class IRunLoop : public FUnknown {
public:
    // The handler pointer is the key for unregistering, so both calls need the same interface
    // pointer; View casts to IEventHandler each time. The loop must be told to drop a handler
    // before that object is destroyed, which View does in detach.
    virtual tresult registerEventHandler(IEventHandler* handler, int fd) = 0;
    virtual tresult unregisterEventHandler(IEventHandler* handler) = 0;
    // A period, not a single delay: View's 20 ms give about 50 calls a second.
    virtual tresult registerTimer(ITimerHandler* handler, uint64_t milliseconds) = 0;
    virtual tresult unregisterTimer(ITimerHandler* handler) = 0;
};

class IHostApplication : public FUnknown {
public:
    virtual tresult getName(TChar* name) = 0;  // String128
    // A message (both IDs IMessage's) or an attribute list (both IAttributeList's).
    virtual tresult createInstance(char* cid, char* iid, void** obj) = 0;
};

// --- Layout checks -----------------------------------------------------------

static_assert(sizeof(Uid) == 16, "identifier");
// Offsets are checked as well as the size, because two swapped fields of equal size would leave
// the total unchanged.
static_assert(sizeof(PFactoryInfo) == 452 && offsetof(PFactoryInfo, url) == 64 &&
                  offsetof(PFactoryInfo, email) == 320 && offsetof(PFactoryInfo, flags) == 448,
              "PFactoryInfo");
static_assert(sizeof(PClassInfo) == 116 && offsetof(PClassInfo, cardinality) == 16 &&
                  offsetof(PClassInfo, category) == 20 && offsetof(PClassInfo, name) == 52,
              "PClassInfo");
static_assert(sizeof(PClassInfo2) == 440 && offsetof(PClassInfo2, classFlags) == 116 &&
                  offsetof(PClassInfo2, subCategories) == 120 && offsetof(PClassInfo2, vendor) == 248 &&
                  offsetof(PClassInfo2, version) == 312 && offsetof(PClassInfo2, sdkVersion) == 376,
              "PClassInfo2");
// With 2-byte units each 64-unit text takes 128 bytes: name 52 to 180, vendor 312 to 440, version
// 440 to 568, sdkVersion 568 to 696.
static_assert(sizeof(PClassInfoW) == 696 && offsetof(PClassInfoW, name) == 52 &&
                  offsetof(PClassInfoW, classFlags) == 180 && offsetof(PClassInfoW, subCategories) == 184 &&
                  offsetof(PClassInfoW, vendor) == 312 && offsetof(PClassInfoW, version) == 440 &&
                  offsetof(PClassInfoW, sdkVersion) == 568,
              "PClassInfoW");
static_assert(sizeof(BusInfo) == 276 && offsetof(BusInfo, name) == 12 && offsetof(BusInfo, busType) == 268 &&
                  offsetof(BusInfo, flags) == 272,
              "BusInfo");
static_assert(sizeof(RoutingInfo) == 12, "RoutingInfo");
static_assert(sizeof(ProcessSetup) == 24 && offsetof(ProcessSetup, sampleRate) == 16, "ProcessSetup");
static_assert(sizeof(AudioBusBuffers) == 24 && offsetof(AudioBusBuffers, silenceFlags) == 8 &&
                  offsetof(AudioBusBuffers, channelBuffers32) == 16,
              "AudioBusBuffers");
// These numbers hold for 8-byte pointers: seven of them from byte 24 make 24 + 56 = 80. A 32-bit
// build fails here.
static_assert(sizeof(ProcessData) == 80 && offsetof(ProcessData, numOutputs) == 16 &&
                  offsetof(ProcessData, inputs) == 24 && offsetof(ProcessData, outputs) == 32 &&
                  offsetof(ProcessData, inputParameterChanges) == 40 &&
                  offsetof(ProcessData, outputParameterChanges) == 48 && offsetof(ProcessData, inputEvents) == 56 &&
                  offsetof(ProcessData, outputEvents) == 64 && offsetof(ProcessData, processContext) == 72,
              "ProcessData");
static_assert(sizeof(ProcessContext) == 112 && offsetof(ProcessContext, sampleRate) == 8 &&
                  offsetof(ProcessContext, continousTimeSamples) == 32 && offsetof(ProcessContext, tempo) == 72 &&
                  offsetof(ProcessContext, timeSigNumerator) == 80 && offsetof(ProcessContext, chord) == 88 &&
                  offsetof(ProcessContext, smpteOffsetSubframes) == 92 && offsetof(ProcessContext, frameRate) == 96 &&
                  offsetof(ProcessContext, samplesToNextClock) == 104,
              "ProcessContext");
static_assert(sizeof(ParameterInfo) == 792 && offsetof(ParameterInfo, title) == 4 &&
                  offsetof(ParameterInfo, shortTitle) == 260 && offsetof(ParameterInfo, units) == 516 &&
                  offsetof(ParameterInfo, stepCount) == 772 && offsetof(ParameterInfo, defaultNormalizedValue) == 776 &&
                  offsetof(ParameterInfo, unitId) == 784 && offsetof(ParameterInfo, flags) == 788,
              "ParameterInfo");
static_assert(sizeof(UnitInfo) == 268 && offsetof(UnitInfo, name) == 8 && offsetof(UnitInfo, programListId) == 264,
              "UnitInfo");
static_assert(sizeof(ProgramListInfo) == 264 && offsetof(ProgramListInfo, name) == 4 &&
                  offsetof(ProgramListInfo, programCount) == 260,
              "ProgramListInfo");
static_assert(sizeof(ViewRect) == 16, "ViewRect");

// --- Text --------------------------------------------------------------------

// Copies a byte string into a UTF-16 field of `capacity` units, always
// terminated; bytes are taken as Latin-1 (the suite's texts are ASCII).
inline void toUtf16(const char* text, char16* out, size_t capacity) {
    // With a capacity of 0 even the terminator would be written outside the field.
    if (!out || capacity == 0) return;
    size_t i = 0;
    // Stops one unit early to keep room for the terminator: "Gain" into 4 units gives "Gai". The
    // cast to unsigned char matters because char is signed on x86-64: byte 0xE9 would otherwise
    // widen to 0xFFE9 instead of 0x00E9.
    for (; text && text[i] && i + 1 < capacity; ++i) out[i] = static_cast<char16>(static_cast<unsigned char>(text[i]));
    // A null text ends here with i at 0 and gives an empty string. Units after the terminator keep
    // their old contents.
    out[i] = 0;
}

// Copies a terminated UTF-16 text of at most `maxUnits` units into `out`
// (`capacity` bytes, always terminated); units beyond Latin-1 become '?'.
inline void fromUtf16(const char16* text, size_t maxUnits, char* out, size_t capacity) {
    if (!out || capacity == 0) return;
    size_t i = 0;
    // The limit is tested before text[i] is read, so a full field without a terminator is not read
    // past its end. Unit 0x00E9 becomes byte 0xE9 and 0x20AC becomes '?'; a character stored as a
    // surrogate pair gives two question marks.
    for (; text && i < maxUnits && text[i] && i + 1 < capacity; ++i)
        out[i] = text[i] < 0x100 ? static_cast<char>(text[i]) : '?';
    out[i] = 0;
}

}  // namespace vst3
