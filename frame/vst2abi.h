// Declarations of the VST 2 binary interface as hosts on x86-64 Linux speak it.
// Written from the published layout: record sizes and offsets are checked at
// compile time below, so a wrong field shows up as a build error, not as a
// crash inside somebody's host.
#pragma once

#include <cstddef>
#include <cstdint>

namespace vst2 {

// Fixes the records, numbers and function signatures a host and a plug-in exchange in memory. Both
// sides hold the same AEffect and call each other through function pointers that take it as their
// first argument. The dispatcher and the HostCallback each carry many requests through one
// signature, with the opcode selecting how the other arguments are read. Opcodes are numbered
// separately per direction: 1 is effClose towards the plug-in but audioMasterVersion towards the
// host. Member order and width are part of the contract.
struct AEffect;

// Host to plug-in and plug-in to host share one signature.
using HostCallback = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                  void* ptr, float opt);
using DispatcherProc = intptr_t (*)(AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                                    void* ptr, float opt);
using ProcessProc = void (*)(AEffect* effect, float** inputs, float** outputs, int32_t sampleFrames);
using ProcessDoubleProc = void (*)(AEffect* effect, double** inputs, double** outputs,
                                   int32_t sampleFrames);
using SetParameterProc = void (*)(AEffect* effect, int32_t index, float value);
using GetParameterProc = float (*)(AEffect* effect, int32_t index);

// Four characters shifted into an int32, first character in the most
// significant byte ('VstP' == 0x56737450).
constexpr int32_t fourCC(const char (&c)[5]) {
    // Going through unsigned char stops a character above 0x7F from sign-extending over its
    // neighbours, and shifting as uint32_t avoids signed overflow. The char[5] parameter accepts
    // only four-character literals plus their terminator.
    return static_cast<int32_t>((static_cast<uint32_t>(static_cast<unsigned char>(c[0])) << 24) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c[1])) << 16) |
                                (static_cast<uint32_t>(static_cast<unsigned char>(c[2])) << 8) |
                                static_cast<uint32_t>(static_cast<unsigned char>(c[3])));
}

constexpr int32_t kEffectMagic = fourCC("VstP");

// Both sides read this memory directly, so members may not be reordered, resized or removed.
// Pointers and intptr_t are 8 bytes here, which puts 4 bytes of padding after magic and after
// flags.
struct AEffect {
    int32_t magic;
    DispatcherProc dispatcher;
    ProcessProc process;  // accumulating
    SetParameterProc setParameter;
    GetParameterProc getParameter;
    int32_t numPrograms;
    int32_t numParams;
    int32_t numInputs;
    int32_t numOutputs;
    // An OR of the effFlags bits below.
    int32_t flags;
    intptr_t reserved1;
    intptr_t reserved2;
    // The plug-in's latency in samples, which a host uses to line up its tracks.
    int32_t initialDelay;
    int32_t realQualities;
    int32_t offQualities;
    float ioRatio;
    void* object;  // the plug-in's own pointer
    void* user;    // the host's own pointer
    int32_t uniqueID;
    int32_t version;
    // Overwrites the outputs where process adds to them; effFlagsCanReplacing announces it.
    ProcessProc processReplacing;
    // The same for double samples, announced by effFlagsCanDoubleReplacing.
    ProcessDoubleProc processDoubleReplacing;
    // Fills the record to its full size: 136 + 56 = 192.
    char future[56];
};

// Holds only with 8-byte pointers, so a 32-bit build stops here.
static_assert(sizeof(AEffect) == 192, "AEffect must be 192 bytes");
static_assert(offsetof(AEffect, dispatcher) == 8, "AEffect layout");
static_assert(offsetof(AEffect, numPrograms) == 40, "AEffect layout");
static_assert(offsetof(AEffect, flags) == 56, "AEffect layout");
// flags ends at byte 60 and the 8-byte reserved1 aligns up to 64.
static_assert(offsetof(AEffect, reserved1) == 64, "AEffect layout");
static_assert(offsetof(AEffect, initialDelay) == 80, "AEffect layout");
static_assert(offsetof(AEffect, ioRatio) == 92, "AEffect layout");
static_assert(offsetof(AEffect, object) == 96, "AEffect layout");
static_assert(offsetof(AEffect, uniqueID) == 112, "AEffect layout");
static_assert(offsetof(AEffect, processReplacing) == 120, "AEffect layout");
static_assert(offsetof(AEffect, future) == 136, "AEffect layout");

// Descriptor flags.
enum : int32_t {
    // Each flag is a single bit, so they combine with OR: an effect with an editor and replacing
    // output has 1 + 16 = 17.
    effFlagsHasEditor = 1,
    effFlagsHasClip = 2,
    effFlagsHasVu = 4,
    effFlagsCanMono = 8,
    effFlagsCanReplacing = 16,
    // Tells the host to save and restore through effGetChunk and effSetChunk instead of parameter
    // by parameter.
    effFlagsProgramChunks = 32,
    effFlagsIsSynth = 256,
    effFlagsNoSoundInStop = 512,
    effFlagsCanDoubleReplacing = 4096,
};

// Requests from the host to the plug-in.
enum : int32_t {
    // The values are fixed by the interface and have gaps, so a new entry needs its explicit
    // number.
    effOpen = 0,
    effClose = 1,
    effSetProgram = 2,
    effGetProgram = 3,
    effSetProgramName = 4,
    effGetProgramName = 5,
    effGetParamLabel = 6,
    effGetParamDisplay = 7,
    effGetParamName = 8,
    effGetVu = 9,
    // The rate arrives in opt, the one floating-point argument; effSetBlockSize uses value.
    effSetSampleRate = 10,
    effSetBlockSize = 11,
    effMainsChanged = 12,
    effEditGetRect = 13,
    effEditOpen = 14,
    effEditClose = 15,
    effEditIdle = 19,
    effIdentify = 22,
    // The plug-in stores the address of its own bytes through ptr and returns their count, so
    // those bytes must outlive the call.
    effGetChunk = 23,
    effSetChunk = 24,
    effProcessEvents = 25,
    effCanBeAutomated = 26,
    effGetProgramNameIndexed = 29,
    effCopyProgram = 30,
    effGetInputProperties = 33,
    effGetOutputProperties = 34,
    effGetPlugCategory = 35,
    effGetEffectName = 45,
    effGetVendorString = 47,
    effGetProductString = 48,
    effGetVendorVersion = 49,
    effVendorSpecific = 50,
    effCanDo = 51,
    effGetParameterProperties = 56,
    effGetVstVersion = 58,
};

// Requests from the plug-in to the host.
enum : int32_t {
    // The parameter number travels in index and its new value in opt.
    audioMasterAutomate = 0,
    audioMasterVersion = 1,
    audioMasterCurrentId = 2,
    audioMasterIdle = 3,
    audioMasterWantMidi = 6,
    audioMasterGetTime = 7,
    audioMasterIOChanged = 13,
    audioMasterSizeWindow = 15,
    audioMasterGetSampleRate = 16,
    audioMasterGetBlockSize = 17,
    audioMasterGetCurrentProcessLevel = 23,
    audioMasterGetVendorString = 32,
    audioMasterGetProductString = 33,
    audioMasterCanDo = 37,
    audioMasterUpdateDisplay = 42,
    // Paired with audioMasterEndEdit around a run of audioMasterAutomate calls, so the host sees
    // one gesture.
    audioMasterBeginEdit = 43,
    audioMasterEndEdit = 44,
};

// Plug-in categories answered to effGetPlugCategory.
enum : int32_t {
    kPlugCategUnknown = 0,
    kPlugCategEffect = 1,
};

// Sizes of the text buffers the host hands over.
constexpr size_t kProgramNameCapacity = 24;  // 23 characters and the terminator
constexpr size_t kParamTextCapacity = 64;    // name, label, display
constexpr size_t kEffectNameCapacity = 32;
constexpr size_t kVendorTextCapacity = 64;   // vendor and product strings

// Edges, not a size, with top before left: {0, 0, 300, 400} is 400 wide and 300 high.
struct ERect {
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};
static_assert(sizeof(ERect) == 8, "ERect is four int16");

// Bits for VstPinProperties::flags.
enum : int32_t {
    kVstPinIsActive = 1,
    kVstPinIsStereo = 2,
    kVstPinUseSpeaker = 4,
};

// Filled in for effGetInputProperties and effGetOutputProperties, one pin per call. The members
// add up without padding: 64 + 4 + 4 + 8 + 48 = 128.
struct VstPinProperties {
    char label[64];
    int32_t flags;
    int32_t arrangementType;
    char shortLabel[8];
    char future[48];
};
static_assert(sizeof(VstPinProperties) == 128, "VstPinProperties must be 128 bytes");

// Bits for VstParameterProperties::flags; they tell the host which of the optional members hold
// something.
enum : int32_t {
    kVstParameterIsSwitch = 1,
    kVstParameterUsesIntegerMinMax = 2,
    // Covers the three float steps; kVstParameterUsesIntStep covers stepInteger and
    // largeStepInteger.
    kVstParameterUsesFloatStep = 4,
    kVstParameterUsesIntStep = 8,
    kVstParameterSupportsDisplayIndex = 16,
    kVstParameterSupportsDisplayCategory = 32,
    kVstParameterCanRamp = 64,
};

// Describes one parameter for effGetParameterProperties. Members whose flag is clear are not meant
// to be read.
struct VstParameterProperties {
    float stepFloat;
    float smallStepFloat;
    float largeStepFloat;
    char label[64];
    int32_t flags;
    int32_t minInteger;
    int32_t maxInteger;
    int32_t stepInteger;
    int32_t largeStepInteger;
    char shortLabel[8];
    int16_t displayIndex;
    int16_t category;
    int16_t numParametersInCategory;
    int16_t reserved;
    char categoryLabel[24];
    char future[16];
};
static_assert(sizeof(VstParameterProperties) == 152, "VstParameterProperties must be 152 bytes");
// Three floats and the label come first: 12 + 64 = 76.
static_assert(offsetof(VstParameterProperties, flags) == 76, "VstParameterProperties layout");
static_assert(offsetof(VstParameterProperties, stepInteger) == 88, "VstParameterProperties layout");

}  // namespace vst2
