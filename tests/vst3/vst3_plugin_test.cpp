// The component and the controller of every VST 3 bundle, driven through
// their interfaces: calls in a wrong order, references, processing split at
// parameter points (against the VST 2 twin driven the same way), state
// records refused without a trace, programs, parameters and texts, and the
// edits the editors make. The suite's VST 3 host loads the bundles; the
// cases that need calls no careful host makes use the raw interfaces.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "avarn_resources.h"
#include "headless.h"
#include "state.h"
#include "vitrane_resources.h"
#include "vst3host.h"
#include "vsthost.h"

namespace {

using namespace vst3;
using vst3host::MemoryStream;

const std::vector<std::string> kBundles = [] {
    std::vector<std::string> out;
    std::stringstream s(SUITE_VST3_BUNDLES);
    std::string item;
    while (std::getline(s, item, ','))
        if (!item.empty()) out.push_back(item);
    return out;
}();

bool hasEditor(const std::string& name) {
    return name == "Qel" || name == "VarnPhaser" || name == "Vitrane" || name == "Lumbra";
}

std::string bundle(const std::string& name) { return std::string(SUITE_VST3_DIR) + "/" + name + ".vst3"; }
std::string twin(const std::string& name) { return std::string(SUITE_VST_DIR) + "/" + name + ".so"; }

// The phaser's noise table comes from the C library's generator when its
// block size is set: seeded alike before each, both builds get one table.
constexpr unsigned kSeed = 12345;

std::unique_ptr<vst3host::Plugin> load(const std::string& name) {
    std::string error;
    auto p = vst3host::Plugin::load(bundle(name), error);
    EXPECT_TRUE(p) << name << ": " << error;
    return p;
}

std::unique_ptr<vst3host::Plugin> loadStarted(const std::string& name, int32_t block = 512) {
    auto p = load(name);
    if (!p) return p;
    std::srand(kSeed);
    EXPECT_TRUE(p->start(44100.0, block)) << p->lastError();
    return p;
}

std::unique_ptr<host::Plugin> loadTwin(const std::string& name, int32_t block = 512) {
    std::string error;
    auto p = host::Plugin::load(twin(name), error);
    EXPECT_TRUE(p) << name << ": " << error;
    if (!p) return p;
    p->open();
    p->sampleRate = 44100.0f;
    p->blockSize = block;
    p->dispatch(vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
    std::srand(kSeed);
    p->dispatch(vst2::effSetBlockSize, 0, block);
    p->resume();
    return p;
}

// A deterministic stereo test signal: noise with a few bursts.
struct Signal {
    explicit Signal(size_t frames, unsigned seed = 7) : left(frames), right(frames) {
        for (size_t i = 0; i < frames; ++i) {
            seed = seed * 1664525u + 1013904223u;
            const float n = (static_cast<float>(seed >> 8) / 16777216.0f - 0.5f) * 1.6f;
            const float burst = (i / 300) % 3 == 0 ? 1.0f : 0.2f;
            left[i] = n * burst;
            right[i] = -0.7f * n * burst + 0.1f * std::sin(0.01f * static_cast<float>(i));
        }
    }
    std::vector<float> left, right;
};

bool sameBits(const std::vector<float>& a, const std::vector<float>& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// The parameter the processing cases move: the first continuous one, or
// the first that is no program change where all are switches (Ostrand).
const vst3host::Parameter* continuousParameter(const vst3host::Plugin& p) {
    for (const vst3host::Parameter& par : p.parameters())
        if (!(par.flags & kIsProgramChange) && par.stepCount == 0) return &par;
    for (const vst3host::Parameter& par : p.parameters())
        if (!(par.flags & kIsProgramChange)) return &par;
    return nullptr;
}

template <class T>
T* ask(FUnknown* object, const Uid& iid) {
    void* p = nullptr;
    if (!object || object->queryInterface(iid.data(), &p) != kResultOk) return nullptr;
    return static_cast<T*>(p);
}

// --- Parameter queues of the tests' own -------------------------------------------

// Queues exactly as given (several for one parameter, points in any order),
// for what a careful host never sends.
class Queue final : public IParamValueQueue {
public:
    Queue(ParamID id, std::vector<std::pair<int32_t, double>> points) : id_(id), points_(std::move(points)) {}
    tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    ParamID getParameterId() override { return id_; }
    int32_t getPointCount() override { return static_cast<int32_t>(points_.size()); }
    tresult getPoint(int32_t index, int32_t& offset, ParamValue& value) override {
        if (index < 0 || index >= getPointCount()) return kResultFalse;
        offset = points_[static_cast<size_t>(index)].first;
        value = points_[static_cast<size_t>(index)].second;
        return kResultOk;
    }
    tresult addPoint(int32_t offset, ParamValue value, int32_t& index) override {
        points_.emplace_back(offset, value);
        index = getPointCount() - 1;
        return kResultOk;
    }

private:
    ParamID id_;
    std::vector<std::pair<int32_t, double>> points_;
};

class Changes final : public IParameterChanges {
public:
    tresult queryInterface(const char*, void** obj) override {
        *obj = nullptr;
        return kNoInterface;
    }
    uint32_t addRef() override { return 1; }
    uint32_t release() override { return 1; }
    int32_t getParameterCount() override { return static_cast<int32_t>(queues_.size()); }
    IParamValueQueue* getParameterData(int32_t index) override {
        return index >= 0 && index < getParameterCount() ? queues_[static_cast<size_t>(index)].get() : nullptr;
    }
    IParamValueQueue* addParameterData(const ParamID& id, int32_t& index) override {
        for (size_t i = 0; i < queues_.size(); ++i)
            if (queues_[i]->getParameterId() == id) {
                index = static_cast<int32_t>(i);
                return queues_[i].get();
            }
        queues_.push_back(std::make_unique<Queue>(id, std::vector<std::pair<int32_t, double>>{}));
        index = getParameterCount() - 1;
        return queues_.back().get();
    }
    void add(ParamID id, std::vector<std::pair<int32_t, double>> points) {
        queues_.push_back(std::make_unique<Queue>(id, std::move(points)));
    }

private:
    std::vector<std::unique_ptr<Queue>> queues_;
};

// One block through the component's raw process call.
tresult processRaw(IAudioProcessor* p, float** in, int32_t inChannels, float** out, int32_t outChannels,
                   int32_t frames, IParameterChanges* changes, IParameterChanges* outChanges = nullptr) {
    AudioBusBuffers inBus{};
    inBus.numChannels = inChannels;
    inBus.channelBuffers32 = in;
    AudioBusBuffers outBus{};
    outBus.numChannels = outChannels;
    outBus.channelBuffers32 = out;
    ProcessData d{};
    d.symbolicSampleSize = kSample32;
    d.numSamples = frames;
    d.numInputs = in ? 1 : 0;
    d.numOutputs = out ? 1 : 0;
    d.inputs = in ? &inBus : nullptr;
    d.outputs = out ? &outBus : nullptr;
    d.inputParameterChanges = changes;
    d.outputParameterChanges = outChanges;
    return p->process(d);
}

// --- Calls in a wrong order -------------------------------------------------------

// A component made straight from the factory and used in every order a
// careless host might: each call answers, none crashes, and the instance
// still works afterwards.
TEST(Vst3Calls, TheComponentAnswersCallsInAnyOrder) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto host = load(name);
        ASSERT_TRUE(host);
        PClassInfo info;
        ASSERT_EQ(host->factory()->getClassInfo(0, &info), kResultOk);
        IComponent* c = nullptr;
        ASSERT_EQ(host->factory()->createInstance(info.cid, kIComponentIid.data(), reinterpret_cast<void**>(&c)),
                  kResultOk);
        auto* ap = ask<IAudioProcessor>(c, kIAudioProcessorIid);
        ASSERT_TRUE(ap);

        EXPECT_EQ(c->terminate(), kResultOk);  // before initialize
        float l[64] = {}, r[64] = {};
        float* ch[2] = {l, r};
        EXPECT_EQ(processRaw(ap, ch, 2, ch, 2, 64, nullptr), kNotInitialized);  // before setupProcessing
        EXPECT_EQ(c->setState(nullptr), kInvalidArgument);
        EXPECT_EQ(c->getState(nullptr), kInvalidArgument);
        EXPECT_EQ(c->getControllerClassId(nullptr), kInvalidArgument);
        EXPECT_EQ(ap->setProcessing(0), kResultOk);  // Ardour's scanner, never activated
        EXPECT_EQ(c->setActive(0), kResultOk);
        EXPECT_EQ(c->initialize(nullptr), kResultOk);
        EXPECT_EQ(c->initialize(nullptr), kResultOk);  // twice, as Ardour does on one-class plug-ins

        EXPECT_EQ(c->getBusCount(kAudio, kInput), 1);
        EXPECT_EQ(c->getBusCount(kAudio, kOutput), 1);
        EXPECT_EQ(c->getBusCount(kEvent, kInput), 0);
        BusInfo bus;
        EXPECT_EQ(c->getBusInfo(kAudio, kOutput, 0, bus), kResultOk);
        EXPECT_EQ(bus.channelCount, 2);
        EXPECT_EQ(bus.flags, kDefaultActive);
        EXPECT_EQ(c->getBusInfo(kAudio, kOutput, 1, bus), kInvalidArgument);
        EXPECT_EQ(c->getBusInfo(kEvent, kInput, 0, bus), kInvalidArgument);
        EXPECT_EQ(c->activateBus(kAudio, kInput, 1, 1), kInvalidArgument);
        EXPECT_EQ(ap->canProcessSampleSize(kSample32), kResultTrue);
        EXPECT_EQ(ap->canProcessSampleSize(kSample64), kResultFalse);
        SpeakerArrangement mono = kSpeakerMono, stereo = kSpeakerStereo;
        EXPECT_EQ(ap->setBusArrangements(&mono, 1, &mono, 1), kResultFalse);
        EXPECT_EQ(ap->setBusArrangements(&stereo, 1, &stereo, 2), kResultFalse);
        EXPECT_EQ(ap->setBusArrangements(nullptr, 1, &stereo, 1), kResultFalse);
        EXPECT_EQ(ap->setBusArrangements(&stereo, 1, &stereo, 1), kResultTrue);
        EXPECT_EQ(ap->getLatencySamples(), 0u);
        EXPECT_EQ(ap->getTailSamples(), 0u);

        ProcessSetup wide{kRealtime, kSample64, 64, 44100.0};
        EXPECT_EQ(ap->setupProcessing(wide), kResultFalse);
        ProcessSetup zero{kRealtime, kSample32, 0, 44100.0};
        EXPECT_NE(ap->setupProcessing(zero), kResultOk);
        ProcessSetup nan{kRealtime, kSample32, 64, std::nan("")};
        EXPECT_NE(ap->setupProcessing(nan), kResultOk);
        ProcessSetup good{kRealtime, kSample32, 64, 44100.0};
        EXPECT_EQ(ap->setupProcessing(good), kResultOk);
        EXPECT_EQ(c->setActive(1), kResultOk);
        EXPECT_EQ(ap->setupProcessing(good), kResultFalse);  // only while inactive
        EXPECT_EQ(ap->setProcessing(1), kResultOk);
        for (int i = 0; i < 64; ++i) l[i] = r[i] = 0.25f * std::sin(0.3f * static_cast<float>(i));
        EXPECT_EQ(processRaw(ap, ch, 2, ch, 2, 64, nullptr), kResultOk);
        for (float v : l) EXPECT_TRUE(std::isfinite(v));

        // The connection point refuses a disconnect of what it never connected.
        auto* cp = ask<IConnectionPoint>(c, kIConnectionPointIid);
        ASSERT_TRUE(cp);
        EXPECT_EQ(cp->disconnect(cp), kResultFalse);
        EXPECT_EQ(cp->connect(nullptr), kInvalidArgument);
        EXPECT_EQ(cp->notify(nullptr), kInvalidArgument);
        cp->release();

        EXPECT_EQ(c->terminate(), kResultOk);  // while active and processing
        EXPECT_EQ(c->terminate(), kResultOk);
        ap->release();
        EXPECT_EQ(c->release(), 0u);
    }
}

TEST(Vst3Calls, TheControllerAnswersCallsInAnyOrder) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto host = load(name);
        ASSERT_TRUE(host);
        PClassInfo info;
        ASSERT_EQ(host->factory()->getClassInfo(1, &info), kResultOk);
        IEditController* e = nullptr;
        ASSERT_EQ(host->factory()->createInstance(info.cid, kIEditControllerIid.data(), reinterpret_cast<void**>(&e)),
                  kResultOk);
        EXPECT_EQ(e->terminate(), kResultOk);
        EXPECT_EQ(e->initialize(nullptr), kResultOk);
        EXPECT_EQ(e->initialize(nullptr), kResultOk);

        const int32_t n = e->getParameterCount();
        EXPECT_EQ(n, static_cast<int32_t>(host->parameters().size()));
        ParameterInfo p;
        std::memset(&p, 0x5A, sizeof p);
        EXPECT_EQ(e->getParameterInfo(-1, p), kInvalidArgument);
        EXPECT_EQ(e->getParameterInfo(n, p), kInvalidArgument);
        String128 text;
        EXPECT_EQ(e->getParamStringByValue(0x7FFFFFF0, 0.5, text), kInvalidArgument);
        EXPECT_EQ(e->getParamStringByValue(host->parameters()[0].id, std::nan(""), text), kInvalidArgument);
        EXPECT_EQ(e->getParamStringByValue(host->parameters()[0].id, 0.5, nullptr), kInvalidArgument);
        ParamValue v = 0.123;
        EXPECT_EQ(e->getParamValueByString(host->parameters()[0].id, nullptr, v), kInvalidArgument);
        EXPECT_EQ(v, 0.123);
        EXPECT_EQ(e->setParamNormalized(0x7FFFFFF0, 0.5), kInvalidArgument);
        EXPECT_EQ(e->setParamNormalized(host->parameters()[0].id, std::nan("")), kInvalidArgument);
        EXPECT_EQ(e->getParamNormalized(0x7FFFFFF0), 0.0);
        EXPECT_EQ(e->setComponentState(nullptr), kInvalidArgument);
        EXPECT_EQ(e->setState(nullptr), kInvalidArgument);
        EXPECT_EQ(e->getState(nullptr), kInvalidArgument);
        // The controller's own state is empty both ways.
        MemoryStream empty;
        EXPECT_EQ(e->setState(&empty), kResultOk);
        MemoryStream out = MemoryStream::withPrefix(8);
        EXPECT_EQ(e->getState(&out), kResultOk);
        EXPECT_TRUE(out.written().empty());
        EXPECT_EQ(e->setComponentHandler(nullptr), kResultOk);
        EXPECT_EQ(e->createView("other"), nullptr);
        EXPECT_EQ(e->createView(nullptr), nullptr);

        auto* units = ask<IUnitInfo>(e, kIUnitInfoIid);
        ASSERT_TRUE(units);
        EXPECT_EQ(units->getUnitCount(), 1);
        UnitInfo u;
        EXPECT_EQ(units->getUnitInfo(1, u), kInvalidArgument);
        ProgramListInfo list;
        EXPECT_EQ(units->getProgramListInfo(1, list), kInvalidArgument);
        EXPECT_EQ(units->getProgramName(2, 0, text), kInvalidArgument);
        EXPECT_EQ(units->getProgramName(1, -1, text), kInvalidArgument);
        EXPECT_EQ(units->getProgramName(1, 100000, text), kInvalidArgument);
        units->release();

        if (IPlugView* view = e->createView("editor")) {
            EXPECT_TRUE(hasEditor(name));
            EXPECT_EQ(view->removed(), kResultFalse);  // never attached
            EXPECT_EQ(view->attached(reinterpret_cast<void*>(1), "HWND"), kResultFalse);
            EXPECT_EQ(view->attached(nullptr, kPlatformTypeX11EmbedWindowID), kResultFalse);
            EXPECT_EQ(view->isPlatformTypeSupported(kPlatformTypeX11EmbedWindowID), kResultTrue);
            EXPECT_EQ(view->isPlatformTypeSupported("NSView"), kResultFalse);
            ViewRect r{};
            EXPECT_EQ(view->getSize(&r), kResultOk);
            EXPECT_GT(r.right, 0);
            EXPECT_GT(r.bottom, 0);
            EXPECT_EQ(view->getSize(nullptr), kInvalidArgument);
            EXPECT_EQ(view->canResize(), kResultFalse);
            auto* scale = ask<IPlugViewContentScaleSupport>(view, kIPlugViewContentScaleSupportIid);
            ASSERT_TRUE(scale);
            EXPECT_EQ(scale->setContentScaleFactor(2.0f), kResultOk);
            scale->release();
            EXPECT_EQ(view->release(), 0u);
        } else {
            EXPECT_FALSE(hasEditor(name));
        }
        EXPECT_EQ(e->terminate(), kResultOk);
        EXPECT_EQ(e->release(), 0u);
    }
}

// queryInterface hands out a pointer per interface with one reference
// added; an unknown interface gives null and no reference.
TEST(Vst3Calls, EveryInterfaceAddsOneReference) {
    auto host = load("Qel");
    ASSERT_TRUE(host);
    PClassInfo c0, c1;
    host->factory()->getClassInfo(0, &c0);
    host->factory()->getClassInfo(1, &c1);
    struct Made {
        const char* cid;
        std::vector<Uid> iids;
    };
    const Made made[] = {
        {c0.cid, {kFUnknownIid, kIPluginBaseIid, kIComponentIid, kIAudioProcessorIid, kIConnectionPointIid}},
        {c1.cid,
         {kFUnknownIid, kIPluginBaseIid, kIEditControllerIid, kIEditController2Iid, kIUnitInfoIid,
          kIConnectionPointIid, kEditorAccessIid}},
    };
    for (const Made& m : made) {
        FUnknown* object = nullptr;
        ASSERT_EQ(host->factory()->createInstance(m.cid, kFUnknownIid.data(), reinterpret_cast<void**>(&object)),
                  kResultOk);
        EXPECT_EQ(object->addRef(), 2u);
        EXPECT_EQ(object->release(), 1u);
        uint32_t refs = 1;
        std::vector<FUnknown*> got;
        for (const Uid& iid : m.iids) {
            FUnknown* p = ask<FUnknown>(object, iid);
            ASSERT_TRUE(p);
            got.push_back(p);
            ++refs;
        }
        EXPECT_EQ(object->addRef(), refs + 1);
        EXPECT_EQ(object->release(), refs);
        void* none = &none;
        EXPECT_EQ(object->queryInterface(kIPlugViewIid.data(), &none), kNoInterface);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(object->queryInterface(kIPlugViewIid.data(), nullptr), kInvalidArgument);
        for (FUnknown* p : got) p->release();
        EXPECT_EQ(object->release(), 0u);
    }
}

// --- Processing ----------------------------------------------------------------------

// Points split the block: each stretch between them is one processReplacing
// of the effect, and the output is the VST 2 build's, to the bit, when a
// VST 2 host sets the same values between the same pieces.
TEST(Vst3Process, PointsSplitTheBlockAsAVst2HostWould) {
    constexpr int32_t kBlock = 512;
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = loadStarted(name, kBlock);
        auto v2 = loadTwin(name, kBlock);
        ASSERT_TRUE(p && v2);
        const vst3host::Parameter* par = continuousParameter(*p);
        ASSERT_TRUE(par);
        const int32_t index = static_cast<int32_t>(par->id);

        Signal sig(2 * kBlock);
        Changes changes;
        // Two queues for one parameter at one offset: applied in queue
        // order; a point beyond the block: applied at its end.
        changes.add(par->id, {{100, 0.2}, {300, 0.9}, {700, 0.35}});
        changes.add(par->id, {{300, 0.6}});
        std::vector<float> l(sig.left.begin(), sig.left.begin() + kBlock), r(sig.right.begin(), sig.right.begin() + kBlock);
        std::vector<float> ol(kBlock), orr(kBlock);
        float* in[2] = {l.data(), r.data()};
        float* out[2] = {ol.data(), orr.data()};
        ASSERT_EQ(processRaw(p->processor(), in, 2, out, 2, kBlock, &changes), kResultOk);

        std::vector<float> tl(kBlock), tr(kBlock);
        auto piece = [&](int32_t from, int32_t to) {
            float* i2[2] = {l.data() + from, r.data() + from};
            float* o2[2] = {tl.data() + from, tr.data() + from};
            v2->processReplacing(i2, o2, to - from);
        };
        piece(0, 100);
        v2->setParameter(index, 0.2f);
        piece(100, 300);
        v2->setParameter(index, 0.9f);
        v2->setParameter(index, 0.6f);
        piece(300, kBlock);
        v2->setParameter(index, 0.35f);
        EXPECT_TRUE(sameBits(ol, tl)) << "left channel";
        EXPECT_TRUE(sameBits(orr, tr)) << "right channel";

        // The next block, without points, in one piece, in place.
        std::vector<float> l2(sig.left.begin() + kBlock, sig.left.end()), r2(sig.right.begin() + kBlock, sig.right.end());
        std::vector<float> t2l(l2), t2r(r2);
        float* io[2] = {l2.data(), r2.data()};
        ASSERT_EQ(processRaw(p->processor(), io, 2, io, 2, kBlock, nullptr), kResultOk);
        float* tio[2] = {t2l.data(), t2r.data()};
        v2->processReplacing(tio, tio, kBlock);
        EXPECT_TRUE(sameBits(l2, t2l));
        EXPECT_TRUE(sameBits(r2, t2r));
    }
}

// A host that sends a block longer than it announced, or a queue out of
// order, gets output still: pieces never longer than the announced block,
// points behind the position applied where it is.
TEST(Vst3Process, OverlongBlocksAndDisorderedPointsAreCarried) {
    constexpr int32_t kBlock = 128;
    auto p = loadStarted("Kindra", kBlock);
    auto v2 = loadTwin("Kindra", kBlock);
    ASSERT_TRUE(p && v2);
    const vst3host::Parameter* par = continuousParameter(*p);
    ASSERT_TRUE(par);
    Signal sig(3 * kBlock);
    Changes changes;
    changes.add(par->id, {{200, 0.8}, {50, 0.1}});
    std::vector<float> l(sig.left), r(sig.right), ol(l.size()), orr(r.size());
    float* in[2] = {l.data(), r.data()};
    float* out[2] = {ol.data(), orr.data()};
    ASSERT_EQ(processRaw(p->processor(), in, 2, out, 2, 3 * kBlock, &changes), kResultOk);

    std::vector<float> tl(l.size()), tr(r.size());
    auto piece = [&](int32_t from, int32_t to) {
        for (int32_t at = from; at < to; at += kBlock) {
            const int32_t n = to - at < kBlock ? to - at : kBlock;
            float* i2[2] = {l.data() + at, r.data() + at};
            float* o2[2] = {tl.data() + at, tr.data() + at};
            v2->processReplacing(i2, o2, n);
        }
    };
    piece(0, 200);
    v2->setParameter(static_cast<int32_t>(par->id), 0.8f);
    v2->setParameter(static_cast<int32_t>(par->id), 0.1f);
    piece(200, 3 * kBlock);
    EXPECT_TRUE(sameBits(ol, tl));
    EXPECT_TRUE(sameBits(orr, tr));
}

// A call without audio (no samples, no buses, null buffers) still applies
// its points: the component's state shows them.
TEST(Vst3Process, ACallWithoutAudioAppliesItsPoints) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = loadStarted(name);
        ASSERT_TRUE(p);
        const vst3host::Parameter* par = continuousParameter(*p);
        ASSERT_TRUE(par);
        const vst3host::Change change{par->id, 0, 0.125};
        ASSERT_TRUE(p->flush(&change, 1));
        Changes more;
        more.add(par->id, {{0, 0.375}});
        ASSERT_EQ(processRaw(p->processor(), nullptr, 0, nullptr, 0, 256, &more), kResultOk);

        const vst3host::State s = p->saveState();
        ASSERT_TRUE(s.ok);
        // Ask the controller to take the component's record: it shows the value.
        ASSERT_EQ(p->setComponentState(s.component), kResultOk);
        EXPECT_FLOAT_EQ(static_cast<float>(p->getNormalized(par->id)), 0.375f);
    }
}

// Mono buses, missing channels and missing inputs do not crash: a missing
// input is silence, a missing output is computed and dropped.
TEST(Vst3Process, MonoBusesAndMissingChannelsAreCarried) {
    constexpr int32_t kBlock = 256;
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto a = loadStarted(name, kBlock);
        auto b = loadStarted(name, kBlock);
        ASSERT_TRUE(a && b);
        Signal sig(kBlock);
        std::vector<float> zeros(kBlock, 0.0f), zeros2(kBlock, 0.0f);
        std::vector<float> al(kBlock), ar(kBlock), bl(kBlock), br(kBlock);
        // No input bus at all against an explicit silent input.
        float* aout[2] = {al.data(), ar.data()};
        ASSERT_EQ(processRaw(a->processor(), nullptr, 0, aout, 2, kBlock, nullptr), kResultOk);
        float* bin[2] = {zeros.data(), zeros2.data()};
        float* bout[2] = {bl.data(), br.data()};
        ASSERT_EQ(processRaw(b->processor(), bin, 2, bout, 2, kBlock, nullptr), kResultOk);
        EXPECT_TRUE(sameBits(al, bl));
        EXPECT_TRUE(sameBits(ar, br));

        // A mono input (right silent) into a mono output (right dropped),
        // against the same with both channels given.
        std::vector<float> ml(sig.left), mo(kBlock), sl(sig.left), sr(kBlock, 0.0f), so(kBlock), so2(kBlock);
        float* min[1] = {ml.data()};
        float* mout[1] = {mo.data()};
        ASSERT_EQ(processRaw(a->processor(), min, 1, mout, 1, kBlock, nullptr), kResultOk);
        float* sin[2] = {sl.data(), sr.data()};
        float* sout[2] = {so.data(), so2.data()};
        ASSERT_EQ(processRaw(b->processor(), sin, 2, sout, 2, kBlock, nullptr), kResultOk);
        EXPECT_TRUE(sameBits(mo, so));

        // A null channel pointer among the host's buffers.
        float* holes[2] = {ml.data(), nullptr};
        float* outHoles[2] = {nullptr, mo.data()};
        EXPECT_EQ(processRaw(a->processor(), holes, 2, outHoles, 2, kBlock, nullptr), kResultOk);
        for (float v : mo) EXPECT_TRUE(std::isfinite(v));
        // A 64-bit block is not processed (the component takes 32-bit only).
        AudioBusBuffers bus{};
        bus.numChannels = 2;
        bus.channelBuffers32 = sout;
        ProcessData d{};
        d.symbolicSampleSize = kSample64;
        d.numSamples = kBlock;
        d.numOutputs = 1;
        d.outputs = &bus;
        std::fill(so.begin(), so.end(), 7.0f);
        EXPECT_EQ(a->processor()->process(d), kResultOk);
        EXPECT_EQ(so[0], 7.0f);
    }
}

// A program change reaches the processor as a point of the program
// parameter; every parameter's new value goes back to the host, and they
// are the VST 2 build's values after the same setProgram.
TEST(Vst3Process, AProgramChangeReportsEveryParameter) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = loadStarted(name);
        auto v2 = loadTwin(name);
        ASSERT_TRUE(p && v2);
        if (p->programParameter() == kNoParamId) {
            EXPECT_LT(v2->numPrograms(), 2);
            continue;
        }
        const int32_t target = p->programCount() - 2;
        // The twin's program moved away from its default first, so that
        // the values differ from the starting ones where the bank does.
        v2->setProgram(target);
        ASSERT_TRUE(p->selectProgram(target));
        float l[64] = {}, r[64] = {};
        float* ch[2] = {l, r};
        ASSERT_TRUE(p->process(ch, ch, 64));
        size_t reported = 0;
        for (size_t i = 0; i < p->outputChangeCount(); ++i) {
            const vst3host::Change& c = p->outputChanges()[i];
            EXPECT_FLOAT_EQ(static_cast<float>(c.value), v2->getParameter(static_cast<int32_t>(c.id))) << c.id;
            EXPECT_EQ(c.offset, 0);
            ++reported;
        }
        EXPECT_EQ(reported, p->parameters().size() - 1);
        EXPECT_DOUBLE_EQ(p->getNormalized(p->programParameter()), static_cast<double>(target) / (p->programCount() - 1));
    }
}

// --- State ----------------------------------------------------------------------------

std::vector<uint8_t> componentState(IComponent* c, size_t prefix = 0) {
    MemoryStream s = MemoryStream::withPrefix(prefix);
    EXPECT_EQ(c->getState(&s), kResultOk);
    return s.written();
}

tresult setComponent(IComponent* c, const std::vector<uint8_t>& bytes) {
    MemoryStream s(bytes, 0);
    return c->setState(&s);
}

// Moves the program and every parameter away from where they start, as a
// host's controls do (controller and processor alike), so that a state
// holds more than defaults.
void stir(vst3host::Plugin& p) {
    float l[32] = {}, r[32] = {};
    float* ch[2] = {l, r};
    if (p.programParameter() != kNoParamId) {
        p.selectProgram(1);
        p.process(ch, ch, 32);
    }
    int k = 0;
    for (const vst3host::Parameter& par : p.parameters())
        if (!(par.flags & kIsProgramChange)) p.setNormalized(par.id, std::fmod(0.37 * ++k, 1.0));
    p.process(ch, ch, 32);
}

// The component writes its record where the stream stands (after the
// host's own bytes), never seeks back, and leaves the processing effect's
// program where it was.
TEST(Vst3State, TheRecordIsWrittenWhereTheStreamStands) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = loadStarted(name);
        ASSERT_TRUE(p);
        stir(*p);
        MemoryStream s = MemoryStream::withPrefix(48);
        ASSERT_EQ(p->component()->getState(&s), kResultOk);
        EXPECT_GE(s.lowestSeek, 48);
        const std::vector<uint8_t> bytes = s.written();
        ASSERT_GE(bytes.size(), 16u);
        EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 4), "SuSt");
        const MemoryStream untouched = MemoryStream::withPrefix(48);
        for (size_t i = 0; i < 48; ++i) EXPECT_EQ(s.bytes()[i], untouched.bytes()[i]) << "prefix byte " << i;
        // Written twice, the same bytes: nothing moved in between.
        EXPECT_EQ(componentState(p->component()), bytes);
        if (p->programParameter() != kNoParamId) {
            EXPECT_DOUBLE_EQ(p->getNormalized(p->programParameter()), 1.0 / (p->programCount() - 1));
        }
    }
}

// A good record round-trips: a fresh instance given the record writes the
// same bytes, and its controller shows the values and names.
TEST(Vst3State, ARecordRestoresEveryProgram) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = loadStarted(name);
        auto q = loadStarted(name);
        ASSERT_TRUE(p && q);
        stir(*p);
        const std::vector<uint8_t> bytes = componentState(p->component());
        ASSERT_NE(bytes, componentState(q->component()));
        ASSERT_EQ(q->setComponentState(bytes), kResultOk);
        // Loading a record sets each value through setParameter, as loading
        // a VST 2 bank does, so a value the effect keeps snapped (the
        // phaser's stage count in programs never visited) reads back
        // snapped; from then on the bytes stay the same.
        const std::vector<uint8_t> loaded = componentState(q->component());
        EXPECT_EQ(loaded.size(), bytes.size());
        auto r = loadStarted(name);
        ASSERT_TRUE(r);
        ASSERT_EQ(r->setComponentState(loaded), kResultOk);
        EXPECT_EQ(componentState(r->component()), loaded);
        for (const vst3host::Parameter& par : p->parameters())
            EXPECT_EQ(q->getNormalized(par.id), p->getNormalized(par.id)) << par.title;
        EXPECT_EQ(q->programNames(), p->programNames());
    }
}

// A deterministic mutation fuzz of every plug-in's setState: bytes flipped,
// fields overwritten, records cut and lengthened. A refusal changes
// nothing (the state reads back as the same bytes, and the controller,
// given the same record, keeps its values); an acceptance gives a state
// that reads back as a good record.
TEST(Vst3State, RefusedRecordsChangeNothing) {
    constexpr int kRounds = 400;
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = loadStarted(name);
        ASSERT_TRUE(p);
        stir(*p);
        IComponent* c = p->component();
        // The record as a load leaves it (values the effect snaps, snapped).
        ASSERT_EQ(setComponent(c, componentState(c)), kResultOk);
        const std::vector<uint8_t> good = componentState(c);
        ASSERT_GE(good.size(), 20u);
        std::vector<double> values;
        for (const vst3host::Parameter& par : p->parameters()) values.push_back(p->getNormalized(par.id));

        uint32_t seed = 2024;
        auto next = [&seed](uint32_t n) {
            seed = seed * 1103515245u + 12345u;
            return n ? (seed >> 8) % n : 0;
        };
        int refused = 0, accepted = 0;
        for (int round = 0; round < kRounds; ++round) {
            std::vector<uint8_t> bad = good;
            switch (next(7)) {
                case 0:  // a few bytes flipped
                    for (uint32_t k = 0, n = 1 + next(4); k < n; ++k) bad[next(static_cast<uint32_t>(bad.size()))] ^= static_cast<uint8_t>(1 + next(255));
                    break;
                case 1:  // cut short
                    bad.resize(next(static_cast<uint32_t>(bad.size())));
                    break;
                case 2: {  // a header field overwritten
                    const size_t at = 4 * next(7);
                    const uint32_t v = next(3) == 0 ? 0xFFFFFFFFu : next(40);
                    for (int b = 0; b < 4 && at + b < bad.size(); ++b) bad[at + b] = static_cast<uint8_t>(v >> (8 * b));
                    break;
                }
                case 3: {  // a float overwritten with something out of range
                    const float odd[] = {std::nanf(""), INFINITY, -1.0f, 2.0f, 1.0000001f, -0.0f, 0.5f};
                    const size_t at = 28 + 4 * next(static_cast<uint32_t>((bad.size() - 28) / 4));
                    float f = odd[next(7)];
                    if (at + 4 <= bad.size()) std::memcpy(&bad[at], &f, 4);
                    break;
                }
                case 4:  // lengthened
                    bad.insert(bad.end(), next(64), static_cast<uint8_t>(next(256)));
                    break;
                case 5:  // a name's terminator overwritten
                    if (bad.size() > 52) std::memset(&bad[28], 'x', 24);
                    break;
                default:  // random bytes
                    for (uint8_t& b : bad)
                        if (next(8) == 0) b = static_cast<uint8_t>(next(256));
                    break;
            }
            const tresult r = setComponent(c, bad);
            if (r == kResultOk) {
                ++accepted;
                state::Record record;
                const std::vector<uint8_t> now = componentState(c);
                state::Shape shape{};
                ASSERT_GE(now.size(), 16u);
                std::memcpy(&shape.uniqueId, &now[8], 4);
                std::memcpy(&shape.kind, &now[12], 4);
                if (shape.kind == state::kPrograms) {
                    std::memcpy(&shape.programs, &now[20], 4);
                    std::memcpy(&shape.params, &now[24], 4);
                }
                EXPECT_EQ(state::decode(now.data(), now.size(), shape, record), state::Refusal::kNone);
                ASSERT_EQ(setComponent(c, good), kResultOk);
                ASSERT_EQ(componentState(c), good);
                continue;
            }
            ++refused;
            EXPECT_EQ(r, kResultFalse);
            ASSERT_EQ(componentState(c), good) << "round " << round << " changed the state";
            MemoryStream s(bad, 0);
            EXPECT_EQ(p->controller()->setComponentState(&s), kResultFalse);
            for (size_t i = 0; i < values.size(); ++i)
                ASSERT_EQ(p->getNormalized(p->parameters()[i].id), values[i]) << "round " << round;
        }
        EXPECT_GT(refused, kRounds / 2);
        // The processing effect still works.
        float l[64] = {}, rr[64] = {};
        float* ch[2] = {l, rr};
        EXPECT_TRUE(p->process(ch, ch, 64));
        std::printf("%s: %d refused, %d accepted\n", name.c_str(), refused, accepted);
    }
}

// --- Parameters, texts and programs --------------------------------------------------

struct Steps {
    const char* plugin;
    const char* title;
    int32_t stepCount;
    bool list;
};

// Steps from the VST 2 properties (switches, integer ranges) or from a
// display of words.
const Steps kSteps[] = {
    {"VarnPhaser", "Number of Stages", 20, false}, {"VarnPhaser", "Extend freq range", 1, false},
    {"VarnPhaser", "Frequency", 0, false},         {"Kindra", "Type", 2, true},
    {"Kindra", "Mix", 0, false},                   {"Qel", "Saturate", 1, false},
    {"Qel", "Attack", 0, false},                   {"ovk-Skelvo", "Quality", 1, false},
    {"Vitrane", "PreSwitch", 1, false},            {"Vitrane", "DryWet", 0, false},
};

TEST(Vst3Parameters, StepsFollowTheVst2PropertiesAndWordDisplays) {
    for (const Steps& s : kSteps) {
        SCOPED_TRACE(std::string(s.plugin) + " " + s.title);
        auto p = load(s.plugin);
        ASSERT_TRUE(p);
        bool found = false;
        for (const vst3host::Parameter& par : p->parameters()) {
            if (par.title != s.title) continue;
            found = true;
            EXPECT_EQ(par.stepCount, s.stepCount);
            EXPECT_EQ((par.flags & kIsList) != 0, s.list);
        }
        EXPECT_TRUE(found);
    }
}

// One parameter per VST 2 parameter but the hidden ones, in index order,
// with the VST 2 name, no units, the effect's starting value as default,
// and the program parameter last where there are programs.
TEST(Vst3Parameters, EveryVst2ParameterButTheHiddenOnes) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = load(name);
        auto v2 = loadTwin(name);
        ASSERT_TRUE(p && v2);
        std::vector<vst3host::Parameter> params = p->parameters();
        const bool programs = v2->numPrograms() >= 2;
        ASSERT_FALSE(params.empty());
        if (programs) {
            const vst3host::Parameter& prog = params.back();
            EXPECT_EQ(prog.id, 0x50726F67u);
            EXPECT_EQ(prog.title, "Program");
            EXPECT_EQ(prog.stepCount, v2->numPrograms() - 1);
            EXPECT_EQ(prog.flags, kCanAutomate | kIsList | kIsProgramChange);
            EXPECT_EQ(prog.defaultValue, 0.0);
            params.pop_back();
        }
        const int32_t hidden = name == "Vitrane" ? 1 : 0;
        ASSERT_EQ(static_cast<int32_t>(params.size()), v2->numParams() - hidden);
        for (size_t i = 0; i < params.size(); ++i) {
            const vst3host::Parameter& par = params[i];
            EXPECT_EQ(par.id, static_cast<uint32_t>(i) + static_cast<uint32_t>(hidden));
            EXPECT_EQ(par.title, host::trim(v2->paramName(static_cast<int32_t>(par.id))));
            EXPECT_EQ(par.shortTitle, par.title);
            EXPECT_TRUE(par.units.empty());
            EXPECT_EQ(par.unitId, 0);
            EXPECT_EQ(par.flags & ~kIsList, kCanAutomate);
            EXPECT_EQ(static_cast<float>(par.defaultValue), v2->getParameter(static_cast<int32_t>(par.id)));
        }
    }
}

// Typing what a parameter shows gives back a value that shows the same;
// anything else is refused and the value left alone.
TEST(Vst3Parameters, TypedTextsFindTheirValues) {
    const double values[] = {0.0, 0.1, 0.33, 0.5, 0.77, 1.0};
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = load(name);
        ASSERT_TRUE(p);
        for (const vst3host::Parameter& par : p->parameters()) {
            for (double v : values) {
                const std::string shown = p->text(par.id, v);
                double found = -1;
                ASSERT_TRUE(p->valueOf(par.id, shown, found)) << par.title << " '" << shown << "'";
                EXPECT_EQ(p->text(par.id, found), shown) << par.title << " at " << v << " found " << found;
            }
            double untouched = 0.25;
            EXPECT_FALSE(p->valueOf(par.id, "no such text", untouched)) << par.title;
            EXPECT_EQ(untouched, 0.25);
        }
    }
}

// The program list as the VST 2 build names the programs.
TEST(Vst3Programs, NamesAreTheVst2Builds) {
    for (const std::string& name : kBundles) {
        SCOPED_TRACE(name);
        auto p = load(name);
        auto v2 = loadTwin(name);
        ASSERT_TRUE(p && v2);
        const std::vector<std::string> names = p->programNames();
        if (v2->numPrograms() < 2) continue;
        ASSERT_EQ(static_cast<int32_t>(names.size()), v2->numPrograms());
        for (int32_t k = 0; k < v2->numPrograms(); ++k) {
            bool indexed = false;
            std::string expected = v2->programNameIndexed(k, &indexed);
            if (!indexed) {
                v2->setProgram(k);
                expected = v2->programName();
            }
            EXPECT_EQ(names[static_cast<size_t>(k)], expected) << k;
            EXPECT_EQ(p->text(p->programParameter(), static_cast<double>(k) / (v2->numPrograms() - 1)), expected);
        }
    }
}

// --- Edits from the editors ----------------------------------------------------------

// A step button changes the stage count without automating it: the
// controller finds the change at the editor's idle and sends it as a
// gesture of its own.
TEST(Vst3Edits, ValuesTheEditorChangesSilentlyReachTheHost) {
    auto p = loadStarted("VarnPhaser");
    ASSERT_TRUE(p && p->hasEditorAccess());
    ASSERT_EQ(p->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0), 1);
    p->clearEdits();
    const double before = p->getNormalized(10);
    const KitPointerSample click[] = {{346, 261, kKitLeftButton}, {346, 261, 0}};
    KitPointerScript script{2, click};
    ASSERT_EQ(p->vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &script, 0), 1);
    p->vendorSpecific(kKitHeadlessCode, kKitHeadlessIdle, nullptr, 0);
    const std::vector<vst3host::Edit> edits = p->edits();
    ASSERT_EQ(edits.size(), 3u);
    EXPECT_EQ(edits[0].kind, vst3host::Edit::Begin);
    EXPECT_EQ(edits[1].kind, vst3host::Edit::Perform);
    EXPECT_EQ(edits[2].kind, vst3host::Edit::End);
    for (const vst3host::Edit& e : edits) EXPECT_EQ(e.id, 10u);
    EXPECT_NE(edits[1].value, before);
    EXPECT_EQ(edits[1].value, p->getNormalized(10));
    EXPECT_EQ(p->text(10, edits[1].value), "14");
    EXPECT_EQ(p->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0), 1);
}

// Vitrane's curve has no parameter: after a gesture on it the controller
// sends its chunk to the component, which loads it, and the host hears the
// state is dirty.
TEST(Vst3Edits, ACurveGestureReachesTheComponentAsAChunk) {
    auto p = loadStarted("Vitrane");
    ASSERT_TRUE(p && p->hasEditorAccess());
    const std::vector<uint8_t> before = componentState(p->component());
    ASSERT_EQ(p->vendorSpecific(kKitHeadlessCode, kKitHeadlessOpen, nullptr, 0), 1);
    // A press on empty space in the curve view adds a point there.
    const int x = vitrane::kShaperLeft + 11 + 61, y = vitrane::kShaperTop + 11 + 61;  // (0.25, 0.25)
    const KitPointerSample click[] = {{x, y, kKitLeftButton}, {x, y, 0}};
    KitPointerScript script{2, click};
    ASSERT_EQ(p->vendorSpecific(kKitHeadlessCode, kKitHeadlessPointer, &script, 0), 1);
    const std::vector<uint8_t> after = componentState(p->component());
    EXPECT_NE(after, before);
    EXPECT_GE(p->dirtyCalls(), 1);
    // The chunk grew by one point (8 bytes) and no parameter edit was sent for the trigger.
    EXPECT_EQ(after.size(), before.size() + 8);
    for (const vst3host::Edit& e : p->edits()) EXPECT_NE(e.id, 0u);
    // A fresh instance given the new state has the curve: same bytes back.
    auto q = loadStarted("Vitrane");
    ASSERT_TRUE(q);
    ASSERT_EQ(q->setComponentState(after), kResultOk);
    EXPECT_EQ(componentState(q->component()), after);
    EXPECT_EQ(p->vendorSpecific(kKitHeadlessCode, kKitHeadlessClose, nullptr, 0), 1);
}

// --- Threads ---------------------------------------------------------------------------

// The audio thread processes while the host's UI thread saves and loads
// the component's state, moves values and switches programs (also meant
// for ThreadSanitizer: the name holds "Thread"). Every block is processed,
// the output stays finite, and the last state read is a good record.
TEST(Vst3Threads, StateValuesAndProgramsBesideTheAudioThread) {
    for (const std::string& name : {std::string("Kindra"), std::string("VarnPhaser"), std::string("Vitrane"),
                                    std::string("Lumbra")}) {
        SCOPED_TRACE(name);
        auto p = loadStarted(name, 256);
        ASSERT_TRUE(p);
        const std::vector<uint8_t> saved = componentState(p->component());
        std::atomic<bool> done{false};
        std::atomic<int> blocks{0}, bad{0};
        std::thread audio([&] {
            Signal sig(256, 11);
            std::vector<float> l(256), r(256);
            while (!done.load()) {
                l = sig.left;
                r = sig.right;
                float* ch[2] = {l.data(), r.data()};
                if (!p->process(ch, ch, 256)) bad.fetch_add(1);
                for (float v : l)
                    if (!std::isfinite(v)) bad.fetch_add(1);
                blocks.fetch_add(1);
            }
        });
        const vst3host::Parameter* par = continuousParameter(*p);
        ASSERT_TRUE(par);
        for (int round = 0; round < 60; ++round) {
            p->setNormalized(par->id, (round % 10) / 10.0);
            if (p->programParameter() != kNoParamId && round % 7 == 3) p->selectProgram(round % p->programCount());
            const std::vector<uint8_t> now = componentState(p->component());
            EXPECT_GE(now.size(), 20u);
            if (round % 5 == 0) {
                EXPECT_EQ(setComponent(p->component(), saved), kResultOk);
            }
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        while (blocks.load() < 20) std::this_thread::yield();
        done.store(true);
        audio.join();
        EXPECT_EQ(bad.load(), 0);
        const std::vector<uint8_t> last = componentState(p->component());
        state::Shape shape{};
        std::memcpy(&shape.uniqueId, &last[8], 4);
        std::memcpy(&shape.kind, &last[12], 4);
        if (shape.kind == state::kPrograms) {
            std::memcpy(&shape.programs, &last[20], 4);
            std::memcpy(&shape.params, &last[24], 4);
        }
        state::Record record;
        EXPECT_EQ(state::decode(last.data(), last.size(), shape, record), state::Refusal::kNone);
    }
}

}  // namespace
