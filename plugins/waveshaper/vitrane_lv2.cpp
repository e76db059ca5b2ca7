// The LV2 build of Vitrane: the effect class without an editor. Parameter 0
// (the "Shaper" trigger) is no port: the curve travels as a message of its
// points (x0, y0, x1, y1, ...), loaded on the LV2 worker's thread, and the
// state keeps the effect's chunk.
#include "lv2plugin.h"
#include "vitraneeffect.h"

namespace {

using waveshaper::kMaxPoints;
using waveshaper::Point;

const int32_t kTriggers[] = {VitraneEffect::kShaper};

bool load(vst2::AudioEffect& fx, const float* values, uint32_t count) {
    if (count % 2 != 0 || count > 2 * kMaxPoints) return false;
    Point points[kMaxPoints];
    for (uint32_t i = 0; i < count / 2; ++i) points[i] = {values[2 * i], values[2 * i + 1]};
    return static_cast<VitraneEffect&>(fx).loadCurve(points, static_cast<int>(count / 2));
}

uint32_t read(vst2::AudioEffect& fx, float* values) {
    const waveshaper::CurveSnapshot set = static_cast<VitraneEffect&>(fx).curveNow();
    for (int i = 0; i < set.count; ++i) {
        values[2 * i] = set.points[i].x;
        values[2 * i + 1] = set.points[i].y;
    }
    return static_cast<uint32_t>(2 * set.count);
}

bool ofChunk(const void* chunk, uint32_t size, float* values, uint32_t* count) {
    Point points[kMaxPoints];
    int n = 0;
    if (size > static_cast<uint32_t>(VitraneEffect::kMaxChunkSize) * 16 ||
        !VitraneEffect::curveOfChunk(chunk, static_cast<int32_t>(size), points, &n))
        return false;
    for (int i = 0; i < n; ++i) {
        values[2 * i] = points[i].x;
        values[2 * i + 1] = points[i].y;
    }
    *count = static_cast<uint32_t>(2 * n);
    return true;
}

const lv2::Messages kCurve = {"#Curve", "#points", "#CurveRequest", "#chunk", "curve", 2 * kMaxPoints,
                              VitraneEffect::kShaper, load, read, ofChunk};

}  // namespace

const lv2::PluginEntry lv2::kPlugin = {"Vitrane", "Vitrane", "WaveshaperPlugin", lv2::create<VitraneEffect>,
                                      kTriggers, 1, false, &kCurve};
