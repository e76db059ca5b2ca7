// The pictures embedded in a plug-in library: resources/<plug-in>/<id>.<ext>
// and, where drawn, <id>@2x.<ext> (the same picture at twice the resolution)
// turned into a table at build time (cmake/Resources.cmake). Every binary
// that links the kit provides the table, so a library finds only its own
// pictures.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kit {

struct Resource {
    int32_t id;
    int32_t scale;  // 1, or 2 for the twice-resolution picture
    const unsigned char* data;
    size_t size;
};

// Defined by the generated source of each binary.
extern const Resource kResourceTable[];
extern const size_t kResourceCount;

// The resource with `id` drawn at `scale`, or null.
inline const Resource* findResource(long id, int scale = 1) {
    for (size_t i = 0; i < kResourceCount; ++i)
        if (kResourceTable[i].id == id && kResourceTable[i].scale == scale) return &kResourceTable[i];
    return nullptr;
}

}  // namespace kit
