// Shared by the preset tests: the plug-ins to run over, bytes of files, and
// big-endian fields read and written independently of the host's own code.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "plugin_fixture.h"

namespace presets {

using Bytes = std::vector<unsigned char>;

// The tests' own chunk plug-in, beside the products.
inline std::string probePath() { return std::string(SUITE_BINARY_DIR) + "/test-vst/ChunkProbe.so"; }

// Every product built at this moment, and the tests' own chunk plug-in.
inline std::vector<std::string> pluginsUnderTest() {
    std::vector<std::string> paths = testing_support::builtPlugins();
    paths.push_back(probePath());
    return paths;
}

// A product by file name ("Trevalle"), or the chunk plug-in ("probe").
inline std::string pluginFile(const std::string& name) {
    return name == "probe" ? probePath() : testing_support::pluginPath(name);
}

// The plug-in's chunk as effGetChunk gives it: its current program's
// (`isPreset`) or its bank's; empty when it gives none.
inline Bytes chunkOf(const host::Plugin& p, bool isPreset) {
    void* data = nullptr;
    const intptr_t n = p.dispatch(vst2::effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (n <= 0 || !data) return {};
    const unsigned char* c = static_cast<const unsigned char*>(data);
    return Bytes(c, c + n);
}

inline bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

inline Bytes readBytes(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

inline void writeBytes(const std::string& path, const Bytes& b) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

inline uint32_t be32(const Bytes& b, size_t at) {
    return (uint32_t(b.at(at)) << 24) | (uint32_t(b.at(at + 1)) << 16) | (uint32_t(b.at(at + 2)) << 8) |
           uint32_t(b.at(at + 3));
}

inline float beFloat(const Bytes& b, size_t at) {
    const uint32_t u = be32(b, at);
    float f;
    std::memcpy(&f, &u, 4);
    return f;
}

inline void setBe32(Bytes& b, size_t at, uint32_t v) {
    b.at(at) = static_cast<unsigned char>(v >> 24);
    b.at(at + 1) = static_cast<unsigned char>(v >> 16);
    b.at(at + 2) = static_cast<unsigned char>(v >> 8);
    b.at(at + 3) = static_cast<unsigned char>(v);
}

inline void setBeFloat(Bytes& b, size_t at, float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    setBe32(b, at, u);
}

inline uint32_t code(const char (&c)[5]) {
    return (uint32_t(uint8_t(c[0])) << 24) | (uint32_t(uint8_t(c[1])) << 16) | (uint32_t(uint8_t(c[2])) << 8) |
           uint32_t(uint8_t(c[3]));
}

inline std::string text(const Bytes& b, size_t at, size_t n) {
    std::string s(reinterpret_cast<const char*>(b.data() + at), n);
    return s.substr(0, s.find('\0'));
}

// After editing a file image: the size field says what follows it.
inline void fixSize(Bytes& b) { setBe32(b, 4, static_cast<uint32_t>(b.size() - 8)); }

// A value for parameter i away from the usual defaults (0, 0.5, 1), and
// different for every parameter.
inline float oddValue(int i) { return static_cast<float>(std::fmod(0.137 + 0.291 * i, 1.0)); }

// A curve chunk of the waveshaper: magic, N, N points, then seven values.
inline Bytes shaperChunk(const std::vector<std::pair<float, float>>& points, int32_t n,
                         const float (&values)[7]) {
    Bytes c = {'V', 'i', 't', 'r', 'a', 'n', 'e', ' ', 'v', '1', '.', '0', 0};
    auto put = [&](const void* p) {
        const unsigned char* q = static_cast<const unsigned char*>(p);
        c.insert(c.end(), q, q + 4);
    };
    put(&n);
    for (const auto& pt : points) {
        put(&pt.first);
        put(&pt.second);
    }
    for (float v : values) put(&v);
    return c;
}

// A complete 'FPCh' file around a chunk.
inline Bytes programChunkFile(uint32_t id, uint32_t count, const std::string& name, const Bytes& chunk) {
    // Sized whole at once (GCC 12 misreads an insert after a fixed-size start
    // as an overflow).
    Bytes f(60 + chunk.size(), 0);
    setBe32(f, 0, code("CcnK"));
    setBe32(f, 8, code("FPCh"));
    setBe32(f, 12, 1);
    setBe32(f, 16, id);
    setBe32(f, 20, 1);
    setBe32(f, 24, count);
    std::memcpy(f.data() + 28, name.data(), std::min<size_t>(name.size(), 27));
    setBe32(f, 56, static_cast<uint32_t>(chunk.size()));
    if (!chunk.empty()) std::memcpy(f.data() + 60, chunk.data(), chunk.size());
    fixSize(f);
    return f;
}

}  // namespace presets
