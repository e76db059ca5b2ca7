// Queries the probe plug-in answers to the vendor-specific request (index).
#pragma once

namespace probe {
constexpr int kPrograms = 3;
constexpr int kParams = 2;
enum Query {
    kLive = 1,
    kSuspends,
    kResumes,
    kSetProgramCalls,
    kLastProgram,
    kSetParameterCalls,
    kSampleRateCalls,
    kSampleRate,
    kBlockSizeCalls,
    kBlockSize,
    kProcessCalls,
    kEditorOpens,
    kEditorCloses,
    kEditorIdles,
    kLastWindow,
    kAutomate,  // value = parameter index, opt = value: calls setParameterAutomated
};
}  // namespace probe
