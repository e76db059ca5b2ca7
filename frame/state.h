// The state record the suite's formats write when a host lets the plug-in
// keep its own bytes (VST 3's component state, CLAP's state): one
// versioned, little-endian record with a magic, and a loader that checks
// every size and value before anything is trusted. Nothing here knows a
// plug-in format or an effect: the adapters fill and apply a Record.
//
//   offset  field
//   0       magic, the 4 bytes "SuSt"
//   4       u32 version (1)
//   8       u32 the plug-in's VST 2 unique ID
//   12      u32 kind: 1 programs, 2 chunk
//   kind 1: 16 i32 current program, 20 u32 program count P, 24 u32
//           parameter count N, 28: P records of {24-byte name, terminated
//           and NUL-padded; N float32 values, each finite and in 0..1}
//   kind 2: 16 u32 byte count S (at most 16 MiB), 20: the S bytes of the
//           effect's chunk
//
// A record is read in three steps so that a stream is never read past the
// record's end: the header (kHeaderBytes), the fixed part of its kind
// (fixedBytes), then the rest, whose size checkFixed works out. decode runs
// all the checks on a whole record in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace state {

constexpr uint32_t kVersion = 1;
enum Kind : uint32_t { kPrograms = 1, kChunk = 2 };
constexpr size_t kHeaderBytes = 16;
constexpr size_t kNameBytes = 24;
constexpr uint32_t kMaxChunkBytes = 16u << 20;

// What the effect loading a record is: a record must match it.
struct Shape {
    uint32_t uniqueId;
    uint32_t kind;
    uint32_t programs;  // kind 1: the effect's program count
    uint32_t params;    // kind 1: the effect's parameter count
};

// Why a record was refused.
enum class Refusal {
    kNone,
    kEmpty,       // no bytes at all
    kShort,       // fewer bytes than the header and the kind's fixed part
    kMagic,       // not "SuSt"
    kVersion,     // a version this build does not read (newer, or 0)
    kPlugin,      // another plug-in's unique ID
    kKind,        // not the effect's kind
    kCounts,      // program or parameter count not the effect's
    kProgram,     // current program outside 0 .. P-1
    kValue,       // a value that is not finite or lies outside 0..1
    kName,        // a program name without its terminator
    kChunkSize,   // a chunk over kMaxChunkBytes
    kTruncated,   // fewer bytes than the counts or the chunk size say
};

// One line saying what was wrong, for messages and tests.
const char* describe(Refusal r);

// A record's contents.
struct Record {
    uint32_t uniqueId = 0;
    uint32_t kind = kPrograms;
    // kind 1
    int32_t current = 0;
    uint32_t programs = 0, params = 0;
    std::vector<std::string> names;  // P names, each at most kNameBytes - 1 characters
    std::vector<float> values;       // P x N values, program after program
    // kind 2
    std::vector<uint8_t> chunk;
};

// The record's bytes. Names longer than kNameBytes - 1 are cut; P, N and the
// value count must agree (names and values are read for P programs).
std::vector<uint8_t> encode(const Record& record);

// Step 1: the header. Fewer than kHeaderBytes bytes is kEmpty or kShort.
Refusal checkHeader(const uint8_t* bytes, size_t size, const Shape& shape);
// Step 2: how many bytes follow the header before the variable part.
size_t fixedBytes(uint32_t kind);
// Step 3: header and fixed part (kHeaderBytes + fixedBytes) checked; the
// record's whole size in `total`.
Refusal checkFixed(const uint8_t* bytes, size_t size, const Shape& shape, uint64_t& total);
// Every check on a record in memory; `size` may go beyond the record (the
// bytes after it are not read). On kNone, `out` holds the record and `used`
// its size; otherwise neither is touched.
Refusal decode(const uint8_t* bytes, size_t size, const Shape& shape, Record& out, size_t* used = nullptr);

}  // namespace state
