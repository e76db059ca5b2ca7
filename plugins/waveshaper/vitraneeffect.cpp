#include "vitraneeffect.h"
#include "put.h"

#include <cmath>
#include <cstring>
#include <limits>

using waveshaper::CButterFilter;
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
    preLeft_.SetRate(rate);
    postLeft_.SetRate(rate);
    preRight_.SetRate(rate);
    postRight_.SetRate(rate);
    rebuildTables();
    applyInitialValues();
}

bool VitraneEffect::constructionFailed() const {
    return !preLeft_.Valid() || !postLeft_.Valid() || !preRight_.Valid() || !postRight_.Valid();
}

// --- Parameters -------------------------------------------------------------

void VitraneEffect::applyPreFilter(float v) {
    preTarget_ = v;
    preStep_ = (v - preNow_) / kGlideSamples;
}

void VitraneEffect::applyPostFilter(float v) {
    postTarget_ = v;
    postStep_ = (v - postNow_) / kGlideSamples;
}

// One exchange per set, so that of two sets at once neither change is lost.
void VitraneEffect::TypeChanges::Note(float v) {
    const uint32_t t = v != 0.0f ? 1u : 0u;
    if (type.exchange(t, std::memory_order_relaxed) != t)
        changes.fetch_add(1, std::memory_order_release);
}

void VitraneEffect::applyPreSwitch(float v) { preChanges_.Note(v); }
void VitraneEffect::applyPostSwitch(float v) { postChanges_.Note(v); }

// --- Sample rate and suspend -------------------------------------------------

void VitraneEffect::setSampleRate(float rate) {
    preLeft_.SetRate(rate);
    postLeft_.SetRate(rate);
    preRight_.SetRate(rate);
    postRight_.SetRate(rate);
}

void VitraneEffect::suspend() {
    preLeft_.Suspend();
    postLeft_.Suspend();
    preRight_.Suspend();
    postRight_.Suspend();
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
// A pair's type from its switch value `v`, its state cleared when setters
// changed the type since the last block (`seen` holds their count then).
void takeUpType(const std::atomic<uint32_t>& changes, uint32_t& seen, float v,
                CButterFilter& left, CButterFilter& right) {
    const uint32_t now = changes.load(std::memory_order_acquire);
    const int type = v != 0.0f ? 1 : 0;
    if (now == seen && type == left.GetType()) return;
    seen = now;
    left.Suspend();
    right.Suspend();
    left.SetType(type);
    right.SetType(type);
}
}  // namespace

void VitraneEffect::pickUpFilterTypes() {
    takeUpType(preChanges_.changes, preChangesSeen_, values_[kPreSwitch], preLeft_, preRight_);
    takeUpType(postChanges_.changes, postChangesSeen_, values_[kPostSwitch], postLeft_, postRight_);
}

namespace {

constexpr float kUnlimited = std::numeric_limits<float>::infinity();

using vst2::put;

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

// A cutoff pair during a block with a glide: the position moves one step
// per sample until it lies within the tolerance of the target, and both
// local sections load the row of the new position from their own filter's
// table. The filters themselves take the final position once, after the
// block, which leaves them exactly as a SetCutoff on every sample would.
struct GlidePair {
    GlidePair(float position, float goal, float increment, const CButterFilter& leftFilter,
              const CButterFilter& rightFilter)
        : now(position), target(goal), step(increment), left(leftFilter.CurrentTable()),
          right(rightFilter.CurrentTable()) {}

    void Step(waveshaper::Biquad& localLeft, waveshaper::Biquad& localRight) {
        if (std::fabs(now - target) > VitraneEffect::kGlideTolerance) {
            now += step;
            const int row = CButterFilter::RowFor(now);
            if (left) localLeft.LoadRow(left[row]);
            if (right) localRight.LoadRow(right[row]);
            moved = true;
        }
    }

    float now;
    const float target, step;
    const CButterFilter::Row* const left;
    const CButterFilter::Row* const right;
    bool moved = false;
};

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
    // The sections live in locals for the block, so that the stores to the
    // output buffers cannot force them back to memory on every sample.
    waveshaper::Biquad preL = preLeft_.Section(), postL = postLeft_.Section();
    waveshaper::Biquad preR = preRight_.Section(), postR = postRight_.Section();
    GlidePair pre(preNow_, preTarget_, preStep_, preLeft_, preRight_);
    GlidePair post(postNow_, postTarget_, postStep_, postLeft_, postRight_);
    for (int32_t i = 0; i < frames; ++i) {
        const float l = shapeSample(inL[i], preL, postL, T, D, preGain, postGain, dry, wet);
        const float r = shapeSample(inR[i], preR, postR, T, D, preGain, postGain, dry, wet);
        put<Accumulate>(outL, i, l);
        put<Accumulate>(outR, i, r);
        if (Glide) {
            pre.Step(preL, preR);
            post.Step(postL, postR);
        }
    }
    preLeft_.Section() = preL;
    postLeft_.Section() = postL;
    preRight_.Section() = preR;
    postRight_.Section() = postR;
    if (Glide) {
        if (pre.moved) {
            preNow_ = pre.now;
            preLeft_.SetCutoff(pre.now);
            preRight_.SetCutoff(pre.now);
        }
        if (post.moved) {
            postNow_ = post.now;
            postLeft_.SetCutoff(post.now);
            postRight_.SetCutoff(post.now);
        }
    }
}

template <bool Accumulate>
void VitraneEffect::run(float** inputs, float** outputs, int32_t frames) {
    // Take up a freshly published table set, handing back the one used so far.
    const Tables& tables = tables_.acquire();
    pickUpFilterTypes();
    const bool glide = std::fabs(preNow_ - preTarget_) > kGlideTolerance ||
                       std::fabs(postNow_ - postTarget_) > kGlideTolerance;
    if (glide)
        loop<Accumulate, true>(inputs, outputs, frames, tables);
    else
        loop<Accumulate, false>(inputs, outputs, frames, tables);
    preLeft_.Denormalise();
    preRight_.Denormalise();
    postLeft_.Denormalise();
    postRight_.Denormalise();
}

// The kernel of both audio entry points (kernel.h).
template void VitraneEffect::run<true>(float**, float**, int32_t);
template void VitraneEffect::run<false>(float**, float**, int32_t);
