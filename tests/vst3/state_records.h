// The suite's state record ("SuSt"), written independently of the plug-ins'
// own code, for the tests of every format that keeps it (VST 3, CLAP): a
// record made from the VST 2 build's bank or chunk, a bank loaded from a
// record into a VST 2 instance, and the table of malformed records every
// format must refuse, changing nothing.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "../presets/preset_support.h"
#include "vst2abi.h"
#include "vsthost.h"

namespace staterecords {

using Bytes = std::vector<uint8_t>;

// --- The record, written independently of the plug-ins' own code ---------------

inline void putLe32(Bytes& b, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.push_back(static_cast<uint8_t>(v >> (8 * i)));
}
inline void setLe32(Bytes& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b.at(at + static_cast<size_t>(i)) = static_cast<uint8_t>(v >> (8 * i));
}
inline uint32_t le32(const Bytes& b, size_t at) {
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(b.at(at + static_cast<size_t>(i))) << (8 * i);
    return v;
}
inline void setLeFloat(Bytes& b, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    setLe32(b, at, u);
}

constexpr uint32_t kKindPrograms = 1, kKindChunk = 2;

inline Bytes header(uint32_t id, uint32_t kind) {
    Bytes b = {'S', 'u', 'S', 't'};
    putLe32(b, 1);
    putLe32(b, id);
    putLe32(b, kind);
    return b;
}

// Kind 1 from a VST 2 instance: every program's name and values, read by
// switching programs on it, then the current one.
inline Bytes programsRecord(host::Plugin& p) {
    const int32_t current = p.program();
    Bytes b = header(static_cast<uint32_t>(p.effect()->uniqueID), kKindPrograms);
    putLe32(b, static_cast<uint32_t>(current));
    putLe32(b, static_cast<uint32_t>(p.numPrograms()));
    putLe32(b, static_cast<uint32_t>(p.numParams()));
    for (int32_t k = 0; k < p.numPrograms(); ++k) {
        p.setProgram(k);
        char name[24] = {};
        const std::string n = p.programName();
        std::memcpy(name, n.data(), std::min<size_t>(n.size(), 23));
        b.insert(b.end(), name, name + 24);
        for (int32_t i = 0; i < p.numParams(); ++i) {
            const float v = p.getParameter(i);
            uint32_t u;
            std::memcpy(&u, &v, 4);
            putLe32(b, u);
        }
    }
    p.setProgram(current);
    return b;
}

// A kind 1 record loaded into a VST 2 instance as a host loads a bank:
// every program's name and values, then the current program.
inline void loadBank(host::Plugin& p, const Bytes& b) {
    const uint32_t programs = le32(b, 20), params = le32(b, 24);
    size_t at = 28;
    for (uint32_t k = 0; k < programs; ++k) {
        p.setProgram(static_cast<int32_t>(k));
        char name[25] = {};
        std::memcpy(name, b.data() + at, 24);
        p.dispatch(vst2::effSetProgramName, 0, 0, name);
        at += 24;
        for (uint32_t i = 0; i < params; ++i, at += 4) {
            const uint32_t u = le32(b, at);
            float v;
            std::memcpy(&v, &u, 4);
            p.setParameter(static_cast<int32_t>(i), v);
        }
    }
    p.setProgram(static_cast<int32_t>(le32(b, 16)));
}

// A kind 1 record without its names: the header, the counts and every value.
inline std::vector<uint32_t> valuesOf(const Bytes& b) {
    std::vector<uint32_t> out;
    for (size_t at = 0; at < 28; at += 4) out.push_back(le32(b, at));
    const size_t params = le32(b, 24);
    for (size_t at = 28; at + 24 + 4 * params <= b.size(); at += 24 + 4 * params)
        for (size_t i = 0; i < params; ++i) out.push_back(le32(b, at + 24 + 4 * i));
    return out;
}

inline Bytes chunkRecord(uint32_t id, const Bytes& chunk) {
    Bytes b = header(id, kKindChunk);
    putLe32(b, static_cast<uint32_t>(chunk.size()));
    b.insert(b.end(), chunk.begin(), chunk.end());
    return b;
}

inline Bytes vst2Chunk(host::Plugin& p) {
    void* data = nullptr;
    const intptr_t n = p.dispatch(vst2::effGetChunk, 0, 0, &data);
    if (n <= 0 || !data) return {};
    return Bytes(static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + n);
}

// A curve of five points and the seven values, as Vitrane's VST 2 build
// takes it.
inline Bytes vitraneCurve() {
    const float values[7] = {0.7f, 0.3f, 0.6f, 0.8f, 1.0f, 0.0f, 0.75f};
    return presets::shaperChunk({{0.0f, 1.0f}, {0.2f, 0.3f}, {0.5f, 0.9f}, {0.8f, 0.1f}, {1.0f, 0.0f}}, 5, values);
}

struct Bad {
    std::string what;
    Bytes bytes;
};

// Records that must be refused, made from a good one of the plug-in's own
// (`good`, of the kind it keeps) and another plug-in's (`other`).
inline std::vector<Bad> badRecords(const std::string& name, const Bytes& good, const Bytes& other,
                                   host::Plugin& v2) {
    std::vector<Bad> out;
    auto edited = [&](const std::string& what, auto change) {
        Bytes b = good;
        change(b);
        out.push_back({what, b});
    };
    out.push_back({"empty", {}});
    out.push_back({"short", Bytes(good.begin(), good.begin() + 10)});
    out.push_back({"only the header", Bytes(good.begin(), good.begin() + 16)});
    out.push_back({"truncated by one byte", Bytes(good.begin(), good.end() - 1)});
    out.push_back({"another plug-in's", other});
    edited("wrong magic", [](Bytes& b) { b[0] = 'X'; });
    edited("a newer version", [](Bytes& b) { setLe32(b, 4, 2); });
    edited("version 0", [](Bytes& b) { setLe32(b, 4, 0); });
    edited("another ID", [](Bytes& b) { setLe32(b, 8, le32(b, 8) ^ 0x01000000u); });
    edited("an unknown kind", [](Bytes& b) { setLe32(b, 12, 3); });
    edited("the other kind",
           [](Bytes& b) { setLe32(b, 12, le32(b, 12) == kKindPrograms ? kKindChunk : kKindPrograms); });
    if (le32(good, 12) == kKindPrograms) {
        const uint32_t programs = le32(good, 20), params = le32(good, 24);
        const size_t record = 24 + 4 * static_cast<size_t>(params);
        edited("current program out of range", [&](Bytes& b) { setLe32(b, 16, programs); });
        edited("current program negative", [&](Bytes& b) { setLe32(b, 16, 0xFFFFFFFFu); });
        edited("one program more", [&](Bytes& b) { setLe32(b, 20, programs + 1); });
        edited("one program less", [&](Bytes& b) {
            setLe32(b, 20, programs - 1);
            b.resize(b.size() - record);
        });
        edited("one parameter more", [&](Bytes& b) { setLe32(b, 24, params + 1); });
        edited("a value above 1", [&](Bytes& b) { setLeFloat(b, 28 + 24 + 4 * (params - 1), 1.5f); });
        edited("a negative value", [&](Bytes& b) { setLeFloat(b, 28 + (programs > 1 ? record : 0) + 24, -0.25f); });
        edited("a value that is not a number", [&](Bytes& b) { setLeFloat(b, 28 + 24, std::nanf("")); });
        edited("an infinite value", [&](Bytes& b) {
            setLeFloat(b, 28 + (programs - 1) * record + 24, std::numeric_limits<float>::infinity());
        });
        edited("a name without its terminator",
               [&](Bytes& b) { std::memset(b.data() + 28 + (programs > 1 ? record : 0), 'n', 24); });
        edited("huge counts", [&](Bytes& b) {
            setLe32(b, 20, 0x40000000u);
            setLe32(b, 24, 0x40000000u);
        });
    } else {
        const uint32_t id = le32(good, 8);
        edited("a chunk size beyond the bytes", [](Bytes& b) { setLe32(b, 16, le32(b, 16) + 1); });
        edited("a chunk over 16 MiB", [](Bytes& b) { setLe32(b, 16, (16u << 20) + 1); });
        // Chunks the VST 2 build itself refuses (checked below): a wrong
        // magic, more points than it takes, a point that is not a number.
        const float values[7] = {0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.0f, 0.5f};
        Bytes magic = vitraneCurve();
        magic[0] = 'X';
        std::vector<std::pair<float, float>> many;
        for (int k = 0; k < 60; ++k) many.push_back({static_cast<float>(k) / 59.0f, 0.5f});
        const Bytes tooMany = presets::shaperChunk(many, 60, values);
        const Bytes nan = presets::shaperChunk({{0.0f, 1.0f}, {0.5f, std::nanf("")}, {1.0f, 0.0f}}, 3, values);
        for (const auto& c : {std::make_pair("a chunk with a wrong magic", magic),
                              std::make_pair("a chunk of too many points", tooMany),
                              std::make_pair("a chunk with a point that is not a number", nan)}) {
            EXPECT_EQ(v2.dispatch(vst2::effSetChunk, 0, static_cast<intptr_t>(c.second.size()),
                                  const_cast<uint8_t*>(c.second.data())),
                      0)
                << name << ": the VST 2 build takes " << c.first;
            out.push_back({c.first, chunkRecord(id, c.second)});
        }
    }
    return out;
}

}  // namespace staterecords
