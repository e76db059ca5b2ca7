#include "vitraneeffect.h"
#include "dsp/put.h"

#include <cmath>
#include <cstring>
#include <limits>

using waveshaper::CShaper;
using waveshaper::Point;

namespace {

const char kChunkMagic[VitraneEffect::kMagicSize] = {'V', 'i', 't', 'r', 'a', 'n', 'e',
                                                     ' ', 'v', '1', '.', '0', '\0'};

void displaySpecial(float, char* text) { std::strcpy(text, "-special-"); }
// Gains: the factor 2v in decibels; 0.5 is unity.
void displayGain(float v, char* text) { vst2::dB2string(2.0f * v, text); }
// Cutoffs show the raw position, not a frequency.
void displayPosition(float v, char* text) { vst2::float2string(v, text); }
void displayType(float v, char* text) { std::strcpy(text, v == 0.0f ? "LP" : "HP"); }
// The dry share in percent, truncated.
void displayDry(float v, char* text) { vst2::long2string(static_cast<long>(100.0f * v), text); }

float readFloat(const unsigned char* p) {
    float v;
    std::memcpy(&v, p, sizeof v);
    return v;
}
void writeFloat(unsigned char* p, float v) { std::memcpy(p, &v, sizeof v); }

}  // namespace

const VitraneEffect::Table VitraneEffect::kTable = {
    {
        // name, label, display, program field, apply, initial, steps, trigger
        {"Shaper", "", displaySpecial, vst2::kNoField, vst2::calls<&VitraneEffect::rebuildTables>,
         0.0f, {}, true},
        {"PreGain", "dB", displayGain, vst2::kNoField, vst2::calls<&VitraneEffect::applyPreGain>,
         0.5f},
        {"PreFilter", "Hz", displayPosition, vst2::kNoField,
         vst2::calls<&VitraneEffect::applyPreFilter>, 0.5f},
        {"PostGain", "dB", displayGain, vst2::kNoField, vst2::calls<&VitraneEffect::applyPostGain>,
         0.5f},
        {"PostFilter", "Hz", displayPosition, vst2::kNoField,
         vst2::calls<&VitraneEffect::applyPostFilter>, 0.5f},
        {"PreSwitch", "", displayType, vst2::kNoField, vst2::calls<&VitraneEffect::applyPreSwitch>,
         0.0f},
        {"PostSwitch", "", displayType, vst2::kNoField,
         vst2::calls<&VitraneEffect::applyPostSwitch>, 0.0f},
        // Read by the audio thread at every block.
        {"DryWet", "% wet", displayDry, vst2::kNoField, nullptr, 0.0f},
    },
    "Init",
};

VitraneEffect::VitraneEffect(vst2::HostCallback host) : TableEffect(host, 0, kTable) {
    curve_.Share(&shared_);
    std::memset(chunk_, 0, sizeof chunk_);
    setUniqueID(vst2::fourCC("Vitr"));
    setNumInputs(2);
    setNumOutputs(2);
    canMono(true);
    canProcessReplacing(true);
    programsAreChunks(true);
    const double rate = getSampleRate();
    for (waveshaper::FilterStage& stage : stages_) stage.SetRate(rate);
    rebuildTables();
    applyInitialValues();
}

bool VitraneEffect::constructionFailed() const {
    for (const waveshaper::FilterStage& stage : stages_)
        if (!stage.Valid()) return true;
    return false;
}

// --- Sample rate and suspend -------------------------------------------------

void VitraneEffect::setSampleRate(float rate) {
    for (waveshaper::FilterStage& stage : stages_) stage.SetRate(rate);
}

void VitraneEffect::suspend() {
    for (waveshaper::FilterStage& stage : stages_) stage.Suspend();
}

// --- Tables -------------------------------------------------------------------

bool VitraneEffect::buildTables(const waveshaper::CurveSnapshot& set, Tables& t) {
    // A curve of its own to sample: the search hint changes as it goes.
    CShaper sampler;
    sampler.Restore(set);
    sampler.GetFloatList(t.transfer, kTableSize);
    waveshaper::differences(t.transfer, t.difference, kTableSize);
    for (int i = 0; i < kTableSize; ++i)
        if (!(std::fabs(t.transfer[i]) <= kMaxLevel) || !std::isfinite(t.difference[i]))
            return false;
    return true;
}

void VitraneEffect::rebuildTables() {
    tables_.update([this](Tables& t) {
        waveshaper::CurveSnapshot set;
        shared_.Load(set);
        return buildTables(set, t);
    });
}

const float* VitraneEffect::publishedTransfer() const { return tables_.newest().transfer; }

const float* VitraneEffect::publishedDifference() const { return tables_.newest().difference; }

// --- Chunk ----------------------------------------------------------------------

int32_t VitraneEffect::getChunk(void** data, bool /*isPreset*/) {
    waveshaper::CurveSnapshot set;
    shared_.Load(set);
    const int32_t n = set.count;
    const int32_t size = kChunkFixedSize + 8 * n;
    unsigned char* p = chunk_;
    std::memset(p, 0, sizeof chunk_);
    std::memcpy(p, kChunkMagic, kMagicSize);
    std::memcpy(p + kCountOffset, &n, sizeof n);
    unsigned char* q = p + kPointsOffset;
    for (int i = 0; i < n; ++i) {
        const Point& pt = set.points[i];
        writeFloat(q, pt.x);
        writeFloat(q + 4, pt.y);
        q += 8;
    }
    for (int i = kPreGain; i <= kDryWet; ++i) {
        writeFloat(q, values_[i]);
        q += 4;
    }
    *data = p;
    return size;
}

bool VitraneEffect::curveOfChunk(const void* data, int32_t byteSize, Point* points, int* count) {
    if (!data || byteSize < kPointsOffset) return false;
    const unsigned char* p = static_cast<const unsigned char*>(data);
    if (std::memcmp(p, kChunkMagic, kMagicSize) != 0) return false;
    int32_t n;
    std::memcpy(&n, p + kCountOffset, sizeof n);
    if (n < 0 || n > waveshaper::kMaxPoints) return false;
    if (byteSize < kChunkFixedSize + 8 * n) return false;
    const unsigned char* q = p + kPointsOffset;
    for (int i = 0; i < n; ++i) {
        points[i].x = readFloat(q);
        points[i].y = readFloat(q + 4);
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
        q += 8;
    }
    *count = n;
    return true;
}

bool VitraneEffect::loadCurve(const Point* points, int count) {
    if (count < 0 || count > waveshaper::kMaxPoints) return false;
    for (int i = 0; i < count; ++i)
        if (!std::isfinite(points[i].x) || !std::isfinite(points[i].y)) return false;
    // The tables of the new curve are built aside first: a curve of finite
    // but enormous coordinates can still overflow them, or feed the
    // post-filters levels that overflow their state.
    CShaper incoming;
    incoming.SetData(points, count);
    const waveshaper::CurveSnapshot set = incoming.Snapshot();
    Tables aside;
    if (!buildTables(set, aside)) return false;

    // The rebuild publishes the tables built aside, unless another thread
    // has stored a curve since (or is rebuilding and takes this request up):
    // then they are built from the newest curve.
    const uint64_t version = shared_.Store(set);
    tables_.update([&](Tables& t) {
        waveshaper::CurveSnapshot newest;
        if (shared_.Load(newest) != version) return buildTables(newest, t);
        t = aside;
        return true;
    });
    return true;
}

int32_t VitraneEffect::setChunk(void* data, int32_t byteSize, bool /*isPreset*/) {
    // Everything is checked before anything changes; a refused chunk leaves
    // curve, tables and parameters as they were.
    Point points[waveshaper::kMaxPoints];
    int n = 0;
    if (!curveOfChunk(data, byteSize, points, &n)) return 0;
    const unsigned char* q = static_cast<const unsigned char*>(data) + kPointsOffset + 8 * n;
    float values[kNumParams] = {};
    for (int i = kPreGain; i <= kDryWet; ++i) {
        values[i] = readFloat(q);
        if (!std::isfinite(values[i])) return 0;
        q += 4;
    }
    if (!loadCurve(points, n)) return 0;
    for (int i = kPreGain; i <= kDryWet; ++i) {
        float v = values[i];
        if (v < 0.0f) v = 0.0f;
        if (v > 1.0f) v = 1.0f;
        setParameter(i, v);
    }
    return 1;
}

// --- Audio ------------------------------------------------------------------------

namespace {

constexpr float kUnlimited = std::numeric_limits<float>::infinity();

using dsp::put;

// One sample of one channel: pre-filter, gain, clip, shaper, post-filter,
// gain, one-sided clip, mix with the dry input (weight `dry`).
inline float shapeSample(float x, waveshaper::Biquad& pre, waveshaper::Biquad& post,
                         const float* T, const float* D, float preGain, float postGain, float dry,
                         float wet) {
    float s = pre.GetVal(x) * preGain;
    s = s > 1.0f ? 1.0f : s;
    s = s >= -1.0f ? s : -1.0f;  // NaN too, so the table index stays in range
    // The two sides of the odd-symmetric shaper, written as selects rather
    // than branches: audio changes sign too often for a branch to guess.
    const bool negative = s < 0.0f;
    float w = post.GetVal(waveshaper::shape(T, D, s)) * postGain;
    // The positive side is limited to at most 1, the negative one to at
    // least -1; the other side is not limited.
    const float upper = negative ? kUnlimited : 1.0f;
    const float lower = negative ? -1.0f : -kUnlimited;
    w = w > upper ? upper : w;
    w = w < lower ? lower : w;
    return x * dry + w * wet;
}

}  // namespace

template <bool Accumulate, bool Glide>
void VitraneEffect::loop(float** inputs, float** outputs, int32_t frames, const Tables& tables) {
    const float* inL = inputs[0];
    const float* inR = inputs[1];
    float* outL = outputs[0];
    float* outR = outputs[1];
    const float* T = tables.transfer;
    const float* D = tables.difference;
    const float preGain = preGain_, postGain = postGain_;
    const float dry = values_[kDryWet];
    const float wet = 1.0f - dry;
    waveshaper::FilterStage::Block pre = stages_[kPre].Begin();
    waveshaper::FilterStage::Block post = stages_[kPost].Begin();
    for (int32_t i = 0; i < frames; ++i) {
        const float l = shapeSample(inL[i], pre.section[0], post.section[0], T, D, preGain,
                                    postGain, dry, wet);
        const float r = shapeSample(inR[i], pre.section[1], post.section[1], T, D, preGain,
                                    postGain, dry, wet);
        put<Accumulate>(outL, i, l);
        put<Accumulate>(outR, i, r);
        if (Glide) {
            pre.Glide();
            post.Glide();
        }
    }
    stages_[kPre].End(pre);
    stages_[kPost].End(post);
}

template <bool Accumulate>
void VitraneEffect::run(float** inputs, float** outputs, int32_t frames) {
    // Take up a freshly published table set, handing back the one used so far.
    const Tables& tables = tables_.acquire();
    // Each stage's filter type follows its switch's stored value.
    const int32_t switchOf[kNumStages] = {kPreSwitch, kPostSwitch};
    bool glide = false;
    for (int s = 0; s < kNumStages; ++s) {
        stages_[s].PickUpType(values_[switchOf[s]]);
        glide = glide || stages_[s].Gliding();
    }
    if (glide)
        loop<Accumulate, true>(inputs, outputs, frames, tables);
    else
        loop<Accumulate, false>(inputs, outputs, frames, tables);
    for (waveshaper::FilterStage& stage : stages_) stage.Denormalise();
}

// The kernel of both audio entry points (kernel.h).
template void VitraneEffect::run<true>(float**, float**, int32_t);
template void VitraneEffect::run<false>(float**, float**, int32_t);
