/*
 * Turns a Record into one little-endian byte record and back, refusing bytes that do not fit the
 * effect's Shape. encode sizes the buffer first and then fills it front to back. Reading runs
 * through nested checks: decode calls checkFixed, which calls checkHeader, and each returns the
 * first Refusal it meets. The sizes checked there are what keep decode's later reads inside the
 * buffer. Nothing is shared between calls; results leave through return values and out-parameters.
 */
#include "state.h"

#include <cmath>
#include <cstring>

namespace state {

namespace {

constexpr uint8_t kMagic[4] = {'S', 'u', 'S', 't'};

// Assembling from single bytes works at any alignment and host byte order: 01 02 00 00 gives 513.
// The casts come before the shifts because a promoted int could overflow at << 24.
uint32_t getU32(const uint8_t* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}
float getFloat(const uint8_t* p) {
    const uint32_t bits = getU32(p);
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

}  // namespace

// The texts are string literals, so the caller never frees them. There is no default case, which
// lets a compiler warn when a new Refusal lacks its text.
const char* describe(Refusal r) {
    switch (r) {
        case Refusal::kNone: return "accepted";
        case Refusal::kEmpty: return "the state is empty";
        case Refusal::kShort: return "the state is shorter than its header";
        case Refusal::kMagic: return "the state is not one of the suite's (wrong magic)";
        case Refusal::kVersion: return "the state has a version this build does not read";
        case Refusal::kPlugin: return "the state belongs to another plug-in";
        case Refusal::kKind: return "the state is of the wrong kind for this plug-in";
        case Refusal::kCounts: return "the state's program or parameter count is not the plug-in's";
        case Refusal::kProgram: return "the state's current program is out of range";
        case Refusal::kValue: return "the state holds a value that is not a number from 0 to 1";
        case Refusal::kName: return "the state holds a program name without its terminator";
        case Refusal::kChunkSize: return "the state's chunk is larger than 16 MiB";
        case Refusal::kTruncated: return "the state is truncated";
    }
    return "the state was refused";
}

std::vector<uint8_t> encode(const Record& r) {
    const bool chunk = r.kind == kChunk;
    // Must match the bytes written below exactly, since the writes through p are unchecked. A
    // 5-byte chunk gives 16 + 4 + 5 = 25; the size_t cast widens the product for large counts.
    const size_t size = chunk ? kHeaderBytes + 4 + r.chunk.size()
                              : kHeaderBytes + 12 + r.programs * (kNameBytes + 4 * static_cast<size_t>(r.params));
    // The zero fill supplies each name's terminator and padding, so short or missing names need no
    // further writes.
    std::vector<uint8_t> out(size, 0);
    uint8_t* p = out.data();
    auto put = [&p](uint32_t v) {
        for (int b = 0; b < 4; ++b) *p++ = static_cast<uint8_t>(v >> (8 * b));
    };
    std::memcpy(p, kMagic, 4);
    p += 4;
    put(kVersion);
    put(r.uniqueId);
    put(r.kind);
    if (chunk) {
        put(static_cast<uint32_t>(r.chunk.size()));
        if (!r.chunk.empty()) std::memcpy(p, r.chunk.data(), r.chunk.size());
        return out;
    }
    put(static_cast<uint32_t>(r.current));
    put(r.programs);
    put(r.params);
    for (uint32_t prog = 0; prog < r.programs; ++prog) {
        if (prog < r.names.size()) {
            const std::string& n = r.names[prog];
            std::memcpy(p, n.data(), n.size() < kNameBytes - 1 ? n.size() : kNameBytes - 1);
        }
        p += kNameBytes;
        for (uint32_t k = 0; k < r.params; ++k) {
            // Values lie program after program: with 3 parameters, program 1's parameter 2 is at 1
            // * 3 + 2 = 5. A missing value is written as 0.
            const size_t i = static_cast<size_t>(prog) * r.params + k;
            const float v = i < r.values.size() ? r.values[i] : 0.0f;
            uint32_t bits;
            std::memcpy(&bits, &v, sizeof bits);
            put(bits);
        }
    }
    return out;
}

Refusal checkHeader(const uint8_t* bytes, size_t size, const Shape& shape) {
    if (size == 0 || !bytes) return Refusal::kEmpty;
    if (size < kHeaderBytes) return Refusal::kShort;
    if (std::memcmp(bytes, kMagic, 4) != 0) return Refusal::kMagic;
    if (getU32(bytes + 4) != kVersion) return Refusal::kVersion;
    if (getU32(bytes + 8) != shape.uniqueId) return Refusal::kPlugin;
    if (getU32(bytes + 12) != shape.kind) return Refusal::kKind;
    return Refusal::kNone;
}

size_t fixedBytes(uint32_t kind) { return kind == kChunk ? 4 : 12; }

// Needs only the fixed part in memory, so a stream reader can learn the whole size before fetching
// the rest. `total` is set only on kNone.
Refusal checkFixed(const uint8_t* bytes, size_t size, const Shape& shape, uint64_t& total) {
    const Refusal h = checkHeader(bytes, size, shape);
    if (h != Refusal::kNone) return h;
    const size_t fixed = kHeaderBytes + fixedBytes(shape.kind);
    if (size < fixed) return Refusal::kShort;
    if (shape.kind == kChunk) {
        const uint32_t s = getU32(bytes + 16);
        if (s > kMaxChunkBytes) return Refusal::kChunkSize;
        total = fixed + static_cast<uint64_t>(s);
        return Refusal::kNone;
    }
    const int32_t current = static_cast<int32_t>(getU32(bytes + 16));
    const uint32_t programs = getU32(bytes + 20), params = getU32(bytes + 24);
    if (programs != shape.programs || params != shape.params) return Refusal::kCounts;
    // The sign test comes first because a negative number cast to unsigned would look huge. With
    // zero programs no index fits, so such a record is refused.
    if (current < 0 || static_cast<uint32_t>(current) >= programs) return Refusal::kProgram;
    // Two programs of three parameters give 28 + 2 * (24 + 12) = 100 bytes.
    total = fixed + static_cast<uint64_t>(programs) * (kNameBytes + 4 * static_cast<uint64_t>(params));
    return Refusal::kNone;
}

Refusal decode(const uint8_t* bytes, size_t size, const Shape& shape, Record& out, size_t* used) {
    uint64_t total = 0;
    const Refusal f = checkFixed(bytes, size, shape, total);
    if (f != Refusal::kNone) return f;
    if (size < total) return Refusal::kTruncated;
    // Filled locally and moved out at the end, so a refusal halfway through leaves the caller's
    // record untouched.
    Record r;
    r.uniqueId = shape.uniqueId;
    r.kind = shape.kind;
    if (shape.kind == kChunk) {
        const uint32_t s = getU32(bytes + 16);
        r.chunk.assign(bytes + 20, bytes + 20 + s);
    } else {
        r.current = static_cast<int32_t>(getU32(bytes + 16));
        r.programs = shape.programs;
        r.params = shape.params;
        r.names.reserve(r.programs);
        r.values.reserve(static_cast<size_t>(r.programs) * r.params);
        const uint8_t* p = bytes + kHeaderBytes + fixedBytes(kPrograms);
        for (uint32_t prog = 0; prog < r.programs; ++prog) {
            // The terminator must be found within the field before the string is built from p, or
            // the constructor would read on into the values.
            const void* end = std::memchr(p, 0, kNameBytes);
            if (!end) return Refusal::kName;
            r.names.emplace_back(reinterpret_cast<const char*>(p));
            p += kNameBytes;
            for (uint32_t k = 0; k < r.params; ++k, p += 4) {
                const float v = getFloat(p);
                // NaN fails both range comparisons, so isfinite is what catches it.
                if (!std::isfinite(v) || v < 0.0f || v > 1.0f) return Refusal::kValue;
                r.values.push_back(v);
            }
        }
    }
    out = std::move(r);
    if (used) *used = static_cast<size_t>(total);
    return Refusal::kNone;
}

}  // namespace state
