// Preset files as VST 2 hosts exchange them: .fxp (one program) and .fxb (a
// bank), each either as parameter values or as the plug-in's opaque chunk.
//
// Every field is big-endian. A file starts with 'CcnK' and the byte size of
// everything after that size field, then the kind ('FxCk', 'FPCh', 'FxBk',
// 'FBCh'), the format version, the plug-in's unique ID, its version and a
// count (parameters of a program, programs of a bank). A program goes on with
// a 28-byte name and either its parameter values or a chunk size and the
// chunk. A bank goes on with the current program (format 2), reserved bytes
// up to offset 156, then either one complete 'FxCk' record per program or a
// chunk size and the chunk.
//
// A file comes from outside: decodePreset checks every size and count
// against the bytes actually there, and checkPreset checks the result
// against a plug-in before applyPreset changes anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "vsthost.h"

namespace host {

enum class PresetKind { Program, ProgramChunk, Bank, BankChunk };

// Offsets and sizes of the published layout.
constexpr size_t kPresetNameSize = 28;        // zero-terminated, so 27 characters
constexpr size_t kProgramHeaderSize = 56;     // up to the first parameter value
constexpr size_t kBankHeaderSize = 156;       // up to the first program record
constexpr size_t kBankReservedSize = 124;     // after the current program
constexpr size_t kMaxPresetFileSize = 64u << 20;  // larger files are refused unread

struct PresetProgram {
    std::string name;
    std::vector<float> params;
};

struct Preset {
    PresetKind kind = PresetKind::Program;
    int32_t formatVersion = 1;
    int32_t pluginId = 0;
    int32_t pluginVersion = 0;
    // The header's count: parameters (program forms) or programs (banks).
    int32_t count = 0;
    // Program forms: the program's name; Program: its values.
    std::string name;
    std::vector<float> params;
    // Banks of format 2 name their current program; -1 where the file does not.
    int32_t currentProgram = -1;
    std::vector<PresetProgram> programs;  // Bank
    std::vector<unsigned char> chunk;     // ProgramChunk, BankChunk
};

// 'FxCk' and so on, and a few words for people.
const char* presetKindCode(PresetKind kind);
const char* presetKindText(PresetKind kind);
bool isChunkKind(PresetKind kind);
bool isBankKind(PresetKind kind);

// A four-character code as text; bytes outside printable ASCII show as '?'.
std::string fourCCText(int32_t code);

// The file image of a preset. Names longer than 27 bytes are cut.
std::vector<unsigned char> encodePreset(const Preset& preset);

// Parses a file image. On failure returns false with a reason that does not
// name the file; nothing is read outside [data, data + size).
bool decodePreset(const unsigned char* data, size_t size, Preset& out, std::string& error);

// Reads and decodes a file; the reason names the file.
bool readPresetFile(const std::string& path, Preset& out, std::string& error);

// What the plug-in holds now: its current program (bank false) or its whole
// bank. Chunk plug-ins (flag programsAreChunks) give their chunk; the others
// their parameter values. Saving a bank visits every program and returns to
// the current one.
bool capturePreset(const host::Plugin& plugin, bool bank, Preset& out, std::string& error);

// Whether `presetId` is a unique ID the plug-in of unique ID `pluginId` had
// in an earlier version of this suite.
bool isEarlierId(int32_t presetId, int32_t pluginId);

// Whether the preset fits the plug-in: its unique ID (or an earlier ID of the
// same plug-in, which `note` then names in one line), counts, chunk support,
// parameter values within 0..1. The reason is one line.
bool checkPreset(const host::Plugin& plugin, const Preset& preset, std::string& error,
                 std::string* note = nullptr);

// What checkPreset asks of a plug-in, for a host that holds it in another
// format: its VST 2 unique ID, parameter and program counts, and whether it
// keeps its state as a chunk.
struct PresetTarget {
    int32_t uniqueId;
    int32_t numParams;
    int32_t numPrograms;
    bool chunks;
};
bool checkPreset(const PresetTarget& target, const Preset& preset, std::string& error, std::string* note = nullptr);

// checkPreset, then loads the preset: a program into the current program, a
// bank into every program (then the bank's current program is selected).
// When the check fails nothing is changed; a chunk the plug-in refuses is
// reported the same way, and the plug-in keeps its state. A preset made for
// an earlier ID of the plug-in is loaded with a note: into `note` when one
// is given, else as one line on standard error.
bool applyPreset(const host::Plugin& plugin, const Preset& preset, std::string& error,
                 std::string* note = nullptr);

// The name a host shows for program `index`: the plug-in's indexed name where
// it answers that request, else the current program's name after selecting
// `index` (the caller restores the current program).
std::string programOwnName(const host::Plugin& plugin, int32_t index);

}  // namespace host
