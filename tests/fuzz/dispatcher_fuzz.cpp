// Arbitrary host behaviour against a built plug-in library: the input is read
// as a sequence of host calls (parameter values, program indexes, names of
// any length, texts, chunks, sample rates and block sizes, switching on and
// off, editor and headless-kit requests, unknown opcodes) interleaved with
// blocks of audio through both process entry points. The library is loaded
// with dlopen and driven through its entry point and dispatcher only.
//
// Which library: SUITE_FUZZ_PLUGIN (a path, or a file name in the build's
// plug-in folder). Without it every library in that folder is loaded and the
// first input byte picks one.
//
// Failures besides crashes and sanitizer reports: a non-finite output sample
// from finite input, and a replacing block that leaves an output sample
// unwritten (outputs are prefilled with NaN for it).
#include <dirent.h>
#include <dlfcn.h>
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "headless.h"
#include "vst2abi.h"

namespace {

using Entry = vst2::AEffect* (*)(vst2::HostCallback);

struct Library {
    std::string name;
    Entry entry = nullptr;
};
// Filled once at start-up and only read afterwards, so the choice of library depends on the input
// alone.
std::vector<Library> libraries;

// The least a plug-in can ask of a host: a version, a sample rate and a block size. The last two
// match what the ordinary start sends; every other request gets 0.
intptr_t host(vst2::AEffect*, int32_t opcode, int32_t, intptr_t, void*, float) {
    switch (opcode) {
        case vst2::audioMasterVersion:
            return 2400;
        case vst2::audioMasterGetSampleRate:
            return 44100;
        case vst2::audioMasterGetBlockSize:
            return 512;
        default:
            return 0;
    }
}

void addLibrary(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here and not in the middle of a run. RTLD_LOCAL
    // keeps the libraries apart, although each exports the same entry name.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::fprintf(stderr, "dispatcher fuzzer: cannot load %s: %s\n", path.c_str(), dlerror());
        // A library that cannot be loaded ends the run at once, since carrying on would quietly
        // test less than was asked for.
        std::abort();
    }
    auto entry = reinterpret_cast<Entry>(dlsym(h, "main_plugin"));
    if (!entry) {
        std::fprintf(stderr, "dispatcher fuzzer: %s has no entry point\n", path.c_str());
        std::abort();
    }
    libraries.push_back({path, entry});  // stays loaded for the whole run
}

// Four times the 512 announced at the start, so blocks longer than the promised size occur as
// well.
constexpr int32_t kMaxFrames = 2048;

// Prints the cause and the effect's ID first, because the trap below ends the process. `detail` is
// the sample index or, for a bad magic, the value found.
[[noreturn]] void fail(const char* what, const vst2::AEffect* e, long detail) {
    std::fprintf(stderr, "dispatcher fuzzer: %s (unique ID %08x, %ld)\n", what,
                 e ? static_cast<unsigned>(e->uniqueID) : 0u, detail);
    __builtin_trap();
}

// One draw in four takes a listed special value, one takes arbitrary bits and two take a number in
// or slightly around 0 to 1, so ordinary values stay frequent enough to reach deeper states.
float hostileFloat(FuzzedDataProvider& in) {
    static const float specials[] = {0.0f, 1.0f, 0.5f, -0.0f, -1.0f, 2.0f, 1e-45f, 1e30f, -1e30f,
                                     std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(), 0.999999f, 1.0000001f};
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.PickValueInArray(specials);
        case 1: {
            const uint32_t b = in.ConsumeIntegral<uint32_t>();
            float f;
            // Copies the bits unchanged, so NaNs, infinities and denormals can all come up.
            std::memcpy(&f, &b, sizeof f);
            return f;
        }
        default:
            return in.ConsumeFloatingPointInRange<float>(-0.25f, 1.25f);
    }
}

// One draw in four is any 32-bit number, one lies near the edges, from -2 to count + 2, and two
// are valid indices. With a count of 0 the valid range would be empty, so index 0 is used instead.
int32_t hostileIndex(FuzzedDataProvider& in, int32_t count) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
        case 0:
            return in.ConsumeIntegral<int32_t>();
        case 1:
            return in.ConsumeIntegralInRange<int32_t>(-2, count + 2);
        default:
            return count > 0 ? in.ConsumeIntegralInRange<int32_t>(0, count - 1) : 0;
    }
}

// A host buffer of exactly `n` bytes: a write past it is a sanitizer report.
struct Exact {
    // A size of 0 still allocates one byte, which gives a real pointer. The zero fill means that a
    // text getter that writes nothing leaves an empty string.
    explicit Exact(size_t n) : bytes(new char[n ? n : 1]), size(n) { std::memset(bytes.get(), 0, n ? n : 1); }
    char* p() { return bytes.get(); }
    std::unique_ptr<char[]> bytes;
    size_t size;
};

void processBlock(FuzzedDataProvider& in, vst2::AEffect* e, bool replacing) {
    // Blocks of no frames are included; the buffers below then have one element, so their pointers
    // are not empty.
    const int32_t frames = in.ConsumeIntegralInRange<int32_t>(0, kMaxFrames);
    std::unique_ptr<float[]> l(new float[frames ? frames : 1]), r(new float[frames ? frames : 1]);
    std::unique_ptr<float[]> ol(new float[frames ? frames : 1]), orr(new float[frames ? frames : 1]);
    const int shape = in.ConsumeIntegralInRange<int>(0, 3);
    const float amp = in.ConsumeFloatingPointInRange<float>(0.0f, 2.0f);
    // Setting the lowest bit keeps the seed from being 0, a state that the shifts and XORs below
    // would never leave.
    uint32_t seed = in.ConsumeIntegral<uint32_t>() | 1u;
    for (int32_t i = 0; i < frames; ++i) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        // Scales the 32-bit state to about -1 to 1: a state of 2^31 gives 0, and one near 2^32
        // gives 1.
        const float noise = static_cast<float>(seed) / 2147483648.0f - 1.0f;
        float v = 0.0f;
        switch (shape) {
            case 0: v = amp * noise; break;
            case 1: v = (i == 0) ? amp : 0.0f; break;                     // impulse
            case 2: v = amp * static_cast<float>(std::sin(0.05 * i)); break;
            default: v = (i / 64) % 2 ? amp : -amp; break;                // square
        }
        l[i] = v;
        // The channels are kept different, inverted for the square and at 0.7 for the rest, so
        // stereo code does not see two equal inputs.
        r[i] = shape == 3 ? -v : v * 0.7f;
    }
    // process adds to what is there, so a NaN prefill would spoil a correct result; it gets the
    // finite 0.25 instead.
    const float prefill = replacing ? std::numeric_limits<float>::quiet_NaN() : 0.25f;
    std::fill(ol.get(), ol.get() + frames, prefill);
    std::fill(orr.get(), orr.get() + frames, prefill);
    float* ins[2] = {l.get(), r.get()};
    float* outs[2] = {ol.get(), orr.get()};
    if (replacing)
        e->processReplacing(e, ins, outs, frames);
    else
        e->process(e, ins, outs, frames);
    // Stops at the first bad sample and reports its index.
    for (int32_t i = 0; i < frames; ++i)
        if (!std::isfinite(ol[i]) || !std::isfinite(orr[i]))
            fail(replacing ? "non-finite or unwritten output of processReplacing"
                           : "non-finite output of process",
                 e, i);
}

void headless(FuzzedDataProvider& in, vst2::AEffect* e) {
    // The range treats the request codes as consecutive from Open to Pointer.
    const int request = in.ConsumeIntegralInRange<int>(kKitHeadlessOpen, kKitHeadlessPointer);
    if (request == kKitHeadlessRender) {
        // Stays null when the effect gives no rectangle; the image is then 0 x 0 and the render
        // request is still sent.
        vst2::ERect* rect = nullptr;
        e->dispatcher(e, vst2::effEditGetRect, 0, 0, &rect, 0.0f);
        // A rectangle with its edges swapped counts as width 0, so no negative size reaches the
        // multiplication below.
        const int32_t w = rect ? std::max(0, rect->right - rect->left) : 0;
        const int32_t h = rect ? std::max(0, rect->bottom - rect->top) : 0;
        KitImage img{w, h, w * 4, nullptr};
        // Four bytes per pixel, as in the row length w * 4. The extra four keep the vector from
        // being empty for a 0 x 0 image.
        std::vector<uint8_t> pixels(static_cast<size_t>(w) * static_cast<size_t>(h) * 4 + 4);
        img.pixels = pixels.data();
        e->dispatcher(e, vst2::effVendorSpecific, kKitHeadlessCode, request, &img, 0.0f);
        return;
    }
    if (request == kKitHeadlessPointer) {
        std::vector<KitPointerSample> samples(in.ConsumeIntegralInRange<size_t>(0, 24));
        for (auto& s : samples) {
            // Positions may lie left of, above or far beyond the editor, as when a pointer is
            // dragged out of the window.
            s.x = in.ConsumeIntegralInRange<int32_t>(-20, 900);
            s.y = in.ConsumeIntegralInRange<int32_t>(-20, 700);
            s.buttons = in.ConsumeIntegralInRange<int32_t>(0, 31);
        }
        // The script only points at `samples`, which has to stay alive until the dispatcher
        // returns. A count of 0 is possible.
        KitPointerScript script{static_cast<int32_t>(samples.size()), samples.data()};
        e->dispatcher(e, vst2::effVendorSpecific, kKitHeadlessCode, request, &script, 0.0f);
        return;
    }
    e->dispatcher(e, vst2::effVendorSpecific, kKitHeadlessCode, request, nullptr, 0.0f);
}

// Makes one host call chosen by the next input bytes. Parameter sets have two of the twenty cases
// and audio blocks three, so state changes and processing mix often.
void oneCall(FuzzedDataProvider& in, vst2::AEffect* e) {
    auto d = [e](int32_t op, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr, float opt = 0.0f) {
        return e->dispatcher(e, op, index, value, ptr, opt);
    };
    const int32_t params = e->numParams, programs = e->numPrograms;
    switch (in.ConsumeIntegralInRange<int>(0, 19)) {
        case 0:
        case 1:
            e->setParameter(e, hostileIndex(in, params), hostileFloat(in));
            break;
        case 2:
            (void)e->getParameter(e, hostileIndex(in, params));
            break;
        case 3:
            // The program index travels in `value`, which is wider than 32 bits on a 64-bit build.
            // Half of the calls use that full width, so an index that looks valid only after
            // truncation is tried too.
            d(vst2::effSetProgram, 0, in.ConsumeBool() ? hostileIndex(in, programs) : in.ConsumeIntegral<intptr_t>());
            break;
        case 4: {
            const std::string name = in.ConsumeRandomLengthString(600);
            // Just the text and its terminator, so reading on past the end of the name is reported
            // as well.
            Exact buf(name.size() + 1);
            std::memcpy(buf.p(), name.c_str(), name.size() + 1);
            d(vst2::effSetProgramName, 0, 0, buf.p());
            break;
        }
        case 5: {
            static const int32_t ops[] = {vst2::effGetParamName, vst2::effGetParamLabel, vst2::effGetParamDisplay};
            // Exactly the capacity the frame promises to respect, so a longer text from the
            // plug-in has to be cut before it gets here.
            Exact buf(vst2::kParamTextCapacity);
            d(in.PickValueInArray(ops), hostileIndex(in, params), 0, buf.p());
            break;
        }
        case 6: {
            Exact buf(vst2::kProgramNameCapacity);
            if (in.ConsumeBool())
                d(vst2::effGetProgramName, 0, 0, buf.p());
            else
                d(vst2::effGetProgramNameIndexed, hostileIndex(in, programs), in.ConsumeIntegral<int8_t>(), buf.p());
            break;
        }
        case 7:
            d(vst2::effCopyProgram, hostileIndex(in, programs));
            break;
        case 8: {
            static const float rates[] = {8000, 11025, 22050, 44100, 48000, 88200, 96000, 192000, 384000};
            // Rates the frame must drop before they reach the plug-in.
            static const float dropped[] = {0.0f, -0.0f, -1.0f, -44100.0f,
                                            std::numeric_limits<float>::quiet_NaN(),
                                            std::numeric_limits<float>::infinity(),
                                            -std::numeric_limits<float>::infinity()};
            const int how = in.ConsumeIntegralInRange<int>(0, 2);
            const float rate = how == 0   ? in.PickValueInArray(rates)
                               : how == 1 ? in.ConsumeFloatingPointInRange<float>(8000.0f, 384000.0f)
                                          : in.PickValueInArray(dropped);
            // Half of the changes are wrapped in switching off and on, the orderly way; the rest
            // hit an effect in whatever state it is in. The wrapped form leaves it switched on
            // even if it was off before.
            const bool off = in.ConsumeBool();
            if (off) d(vst2::effMainsChanged, 0, 0);
            d(vst2::effSetSampleRate, 0, 0, nullptr, rate);
            if (off) d(vst2::effMainsChanged, 0, 1);
            break;
        }
        case 9: {
            // 0 and -1 are no usable sizes, and 2^40 becomes 0 when cut to 32 bits.
            static const intptr_t sizes[] = {1, 2, 64, 256, 512, 1024, 4096, 0, -1, intptr_t(1) << 40};
            const bool off = in.ConsumeBool();
            if (off) d(vst2::effMainsChanged, 0, 0);
            d(vst2::effSetBlockSize, 0, in.ConsumeBool() ? in.PickValueInArray(sizes) : in.ConsumeIntegralInRange<intptr_t>(1, 8192));
            if (off) d(vst2::effMainsChanged, 0, 1);
            break;
        }
        case 10:
            // The state is not tracked, so the same switch may come twice in a row.
            d(vst2::effMainsChanged, 0, in.ConsumeBool());
            break;
        case 11:
        case 12:
        case 13:
            processBlock(in, e, in.ConsumeBool());
            break;
        case 14: {
            static const int32_t ops[] = {vst2::effEditOpen, vst2::effEditClose, vst2::effEditIdle, vst2::effEditGetRect};
            const int32_t op = in.PickValueInArray(ops);
            // The rectangle request needs somewhere to store a pointer. The others get null, so
            // the editor is opened without a parent window.
            vst2::ERect* rect = nullptr;
            d(op, 0, 0, op == vst2::effEditGetRect ? static_cast<void*>(&rect) : nullptr);
            break;
        }
        case 15:
            headless(in, e);
            break;
        case 16: {
            if (in.ConsumeBool()) {
                void* data = nullptr;
                // In VST2 the index tells a single program (1) from the whole bank (0). The data
                // stays the plug-in's own, so it is copied before being changed.
                const intptr_t size = d(vst2::effGetChunk, in.ConsumeBool(), 0, &data);
                if (size > 0 && data && in.ConsumeBool()) {
                    // Hand back a mutated copy of what the plug-in gave.
                    std::vector<unsigned char> c(static_cast<const unsigned char*>(data),
                                                 static_cast<const unsigned char*>(data) + size);
                    // Up to eight bytes are overwritten with random ones, so much of the chunk
                    // stays well formed and gets past the first checks.
                    const size_t flips = in.ConsumeIntegralInRange<size_t>(0, 8);
                    for (size_t k = 0; k < flips && !c.empty(); ++k)
                        c[in.ConsumeIntegralInRange<size_t>(0, c.size() - 1)] = in.ConsumeIntegral<uint8_t>();
                    // Keeps the length, cuts the chunk anywhere or adds up to 16 zero bytes.
                    c.resize(in.ConsumeBool() ? c.size() : in.ConsumeIntegralInRange<size_t>(0, c.size() + 16));
                    Exact buf(c.size());
                    if (!c.empty()) std::memcpy(buf.p(), c.data(), c.size());
                    // The index is drawn afresh, so a bank's chunk may be offered as a program's
                    // and the other way round.
                    d(vst2::effSetChunk, in.ConsumeBool(), static_cast<intptr_t>(c.size()), buf.p());
                }
            } else {
                // Bytes straight from the input, for chunks that resemble nothing the plug-in
                // would save.
                const std::vector<uint8_t> bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 1024));
                Exact buf(bytes.size());
                if (!bytes.empty()) std::memcpy(buf.p(), bytes.data(), bytes.size());
                d(vst2::effSetChunk, 0, static_cast<intptr_t>(bytes.size()), buf.p());
            }
            break;
        }
        case 17: {
            vst2::VstParameterProperties pp;
            vst2::VstPinProperties pin;
            std::memset(&pp, 0, sizeof pp);
            std::memset(&pin, 0, sizeof pin);
            // Each buffer has the stated capacity of its request; the vendor and product strings
            // share one, since a single request is made per call.
            Exact name(vst2::kEffectNameCapacity), vendor(vst2::kVendorTextCapacity);
            switch (in.ConsumeIntegralInRange<int>(0, 6)) {
                case 0: d(vst2::effGetParameterProperties, hostileIndex(in, params), 0, &pp); break;
                case 1: d(vst2::effGetInputProperties, hostileIndex(in, 2), 0, &pin); break;
                case 2: d(vst2::effGetOutputProperties, hostileIndex(in, 2), 0, &pin); break;
                case 3: d(vst2::effGetEffectName, 0, 0, name.p()); break;
                case 4: d(vst2::effGetVendorString, 0, 0, vendor.p()); break;
                case 5: d(vst2::effGetProductString, 0, 0, vendor.p()); break;
                default: (void)d(vst2::effGetVu); break;
            }
            break;
        }
        case 18: {
            const std::string text = in.ConsumeRandomLengthString(300);
            Exact buf(text.size() + 1);
            std::memcpy(buf.p(), text.c_str(), text.size() + 1);
            // Asks about arbitrary text, which may be empty or hold a zero byte before its end.
            d(vst2::effCanDo, 0, 0, buf.p());
            break;
        }
        default: {
            // Any other request with plain arguments; closing is the end of the run.
            int32_t op = in.ConsumeIntegralInRange<int32_t>(-2, 80);
            // effClose would destroy the effect while later calls and the final close still use
            // it, so the harmless effIdentify takes its place.
            if (op == vst2::effClose) op = vst2::effIdentify;
            // The pointer is null even for requests that expect a buffer, so the frame has to
            // check it.
            d(op, in.ConsumeIntegral<int32_t>(), in.ConsumeIntegral<intptr_t>(), nullptr, hostileFloat(in));
            break;
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    const char* chosen = std::getenv("SUITE_FUZZ_PLUGIN");
    const std::string dir = SUITE_VST_DIR;
    if (chosen && *chosen) {
        const std::string c = chosen;
        // A value with a slash is taken as a path; one without is looked up in the build's plug-in
        // folder.
        addLibrary(c.find('/') == std::string::npos ? dir + "/" + c : c);
        return 0;
    }
    std::vector<std::string> names;
    if (DIR* d = opendir(dir.c_str())) {
        while (dirent* ent = readdir(d)) {
            const std::string n = ent->d_name;
            // The size check skips a file called just ".so".
            if (n.size() > 3 && n.compare(n.size() - 3, 3, ".so") == 0) names.push_back(n);
        }
        closedir(d);
    }
    // readdir gives no fixed order. Sorting lets a saved input pick the same library again as long
    // as the folder holds the same files.
    std::sort(names.begin(), names.end());
    for (const auto& n : names) addLibrary(dir + "/" + n);
    if (libraries.empty()) {
        std::fprintf(stderr, "dispatcher fuzzer: no plug-in libraries in %s\n", dir.c_str());
        // With no library there would be nothing to choose from, and the range in the test
        // function would underflow.
        std::abort();
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > (1u << 16)) return 0;
    FuzzedDataProvider in(data, size);
    // With a single library no input is used up for the choice, so the same bytes mean different
    // calls than in a run over several libraries.
    const Library& lib = libraries.size() == 1
                             ? libraries[0]
                             : libraries[in.ConsumeIntegralInRange<size_t>(0, libraries.size() - 1)];
    // Each input gets a fresh instance, so what one run sets in the effect object does not carry
    // over to the next.
    vst2::AEffect* e = lib.entry(&host);
    if (!e) return 0;  // a refused instance is no failure
    // Checked before the first call through the structure's function pointers.
    if (e->magic != vst2::kEffectMagic) fail("bad magic", e, e->magic);
    // Usually the host's ordinary start; sometimes none at all.
    if (in.ConsumeIntegralInRange<int>(0, 3)) {
        e->dispatcher(e, vst2::effOpen, 0, 0, nullptr, 0.0f);
        // Rate and block size are sent before switching on, so the effect starts up with both
        // known.
        e->dispatcher(e, vst2::effSetSampleRate, 0, 0, nullptr, 44100.0f);
        e->dispatcher(e, vst2::effSetBlockSize, 0, 512, nullptr, 0.0f);
        e->dispatcher(e, vst2::effMainsChanged, 0, 1, nullptr, 0.0f);
    }
    // Caps a run at 400 calls, which keeps long inputs from becoming slow ones.
    int calls = 0;
    while (in.remaining_bytes() > 0 && calls++ < 400) oneCall(in, e);
    // Ends the instance on every path that got past the magic check; `e` must not be used after
    // this.
    e->dispatcher(e, vst2::effClose, 0, 0, nullptr, 0.0f);
    return 0;
}
