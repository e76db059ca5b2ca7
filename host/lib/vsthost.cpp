/*
 * Loads a VST 2 library, creates one instance and turns the Plugin methods into calls through the
 * function pointers of its AEffect. load stores the Plugin's address in the effect's user field,
 * where hostCallback reads it back to find the instance a message belongs to. Texts, programs and
 * state changes go through dispatch, while parameters and audio use their own pointers in the
 * effect. The calls run in the order load, open, start, audio, close.
 */
#include "vsthost.h"

#include <dlfcn.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "hostscale.h"

namespace host {

namespace {

using EntryProc = vst2::AEffect* (*)(vst2::HostCallback);

// Texts come back in buffers far larger than the contract's, so that a
// plug-in that writes too much shows up as a long text instead of a crash.
constexpr size_t kTextBuffer = 512;

std::string lower(std::string s) {
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Removes whatever std::isspace accepts, so tabs and line ends go too. For " Gain " a stops at 1
// and b at 5, which gives four characters; a blank string ends with a == b and comes back empty.
std::string trim(const std::string& s) {
    size_t a = 0, b = s.size();
    while (a < b && std::isspace(static_cast<unsigned char>(s[a]))) ++a;
    while (b > a && std::isspace(static_cast<unsigned char>(s[b - 1]))) --b;
    return s.substr(a, b - a);
}

// A plug-in may call this while its entry point still runs, before load has set the user field.
// Without an instance the rate and block size fall back to 44100 and 1024, and automation and size
// requests are not recorded.
intptr_t hostCallback(vst2::AEffect* effect, int32_t opcode, int32_t index, intptr_t value,
                      void* ptr, float opt) {
    Plugin* self = effect ? static_cast<Plugin*>(effect->user) : nullptr;
    switch (opcode) {
        case vst2::audioMasterVersion:
            return kHostVstVersion;
        case vst2::audioMasterAutomate:
            if (self) self->automations.push_back({index, opt});
            return 0;
        case vst2::audioMasterSizeWindow:
            if (self) self->sizeRequests.push_back({index, static_cast<int32_t>(value)});
            return self ? 1 : 0;
        case vst2::audioMasterCurrentId:
            return effect ? effect->uniqueID : 0;
        case vst2::audioMasterGetSampleRate:
            return self ? static_cast<intptr_t>(self->sampleRate) : 44100;
        case vst2::audioMasterGetBlockSize:
            return self ? self->blockSize : 1024;
        case vst2::audioMasterGetVendorString:
            if (ptr) std::strcpy(static_cast<char*>(ptr), "suite");
            return ptr ? 1 : 0;
        case vst2::audioMasterGetProductString:
            if (ptr)
                std::snprintf(static_cast<char*>(ptr), vst2::kVendorTextCapacity, "%s",
                              self ? self->hostProduct.c_str() : "plughost");
            return ptr ? 1 : 0;
        default:
            return 0;
    }
}

std::unique_ptr<Plugin> Plugin::load(const std::string& path, std::string& error,
                                     const char* entryName) {
    // dlopen searches the library path for a bare name; a plug-in file given
    // on the command line is always meant as a path.
    std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes a missing symbol fail here, with a message, instead of in a later call;
    // RTLD_LOCAL keeps the plug-in's symbols out of the lookup for libraries loaded afterwards.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        error = "cannot load " + path + ": " + (why ? why : "unknown error");
        return nullptr;
    }
    EntryProc entry = nullptr;
    const char* names[] = {"VSTPluginMain", "main", "main_plugin"};
    if (entryName) {
        entry = reinterpret_cast<EntryProc>(dlsym(handle, entryName));
    } else {
        for (const char* n : names) {
            entry = reinterpret_cast<EntryProc>(dlsym(handle, n));
            if (entry) break;
        }
    }
    if (!entry) {
        error = path + " is not a VST 2 plug-in (no VSTPluginMain or main entry point)";
        dlclose(handle);
        return nullptr;
    }
    vst2::AEffect* effect = entry(&hostCallback);
    if (!effect) {
        error = path + ": the plug-in refused to create an instance";
        dlclose(handle);
        return nullptr;
    }
    // Checked before a Plugin takes the pointer: without the magic no other field can be relied
    // on, not even the dispatcher.
    if (effect->magic != vst2::kEffectMagic) {
        error = path + ": the entry point did not return a VST 2 effect (bad magic)";
        dlclose(handle);
        return nullptr;
    }
    std::unique_ptr<Plugin> p(new Plugin());
    p->handle_ = handle;
    p->effect_ = effect;
    p->path_ = path;
    effect->user = p.get();
    return p;
}

// The instance must be closed first, because its dispatcher's code lives in the library that
// dlclose unloads.
Plugin::~Plugin() {
    close();
    if (handle_) dlclose(handle_);
}

// The effect is gone after effClose, so the pointer is dropped at once. A second close, such as
// the destructor's, then does nothing, and dispatch returns 0.
void Plugin::close() {
    if (effect_) {
        effect_->dispatcher(effect_, vst2::effClose, 0, 0, nullptr, 0.0f);
        effect_ = nullptr;
    }
}

intptr_t Plugin::dispatch(int32_t opcode, int32_t index, intptr_t value, void* ptr,
                          float opt) const {
    return effect_ ? effect_->dispatcher(effect_, opcode, index, value, ptr, opt) : 0;
}

void Plugin::open() { dispatch(vst2::effOpen); }

bool Plugin::setEditorScale(double scale) const {
    return dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr, static_cast<float>(scale)) == 1;
}

// Both fields are set before the first dispatch, so a plug-in that asks the host back during these
// calls gets the new values. Processing is switched on last, once the plug-in knows rate and block
// size.
void Plugin::start(float rate, int32_t frames) {
    sampleRate = rate;
    blockSize = frames;
    dispatch(vst2::effSetSampleRate, 0, 0, nullptr, rate);
    dispatch(vst2::effSetBlockSize, 0, frames);
    resume();
}

void Plugin::suspend() { dispatch(vst2::effMainsChanged, 0, 0); }
void Plugin::resume() { dispatch(vst2::effMainsChanged, 0, 1); }

// Expands to a whole function body, return included. The zeroed buffer turns an unanswered request
// into an empty string, and the zero forced into the last byte ends the text after at most 511
// characters.
#define TEXT_REQUEST(opcode, index)                      \
    char buf[kTextBuffer] = {};                          \
    dispatch(opcode, index, 0, buf);                     \
    buf[kTextBuffer - 1] = '\0';                         \
    return std::string(buf)

std::string Plugin::paramName(int32_t index) const { TEXT_REQUEST(vst2::effGetParamName, index); }
std::string Plugin::paramLabel(int32_t index) const { TEXT_REQUEST(vst2::effGetParamLabel, index); }
std::string Plugin::paramDisplay(int32_t index) const {
    TEXT_REQUEST(vst2::effGetParamDisplay, index);
}
std::string Plugin::programName() const { TEXT_REQUEST(vst2::effGetProgramName, 0); }
std::string Plugin::effectName() const { TEXT_REQUEST(vst2::effGetEffectName, 0); }
std::string Plugin::vendorString() const { TEXT_REQUEST(vst2::effGetVendorString, 0); }
std::string Plugin::productString() const { TEXT_REQUEST(vst2::effGetProductString, 0); }
#undef TEXT_REQUEST

std::string Plugin::programNameIndexed(int32_t index, bool* ok) const {
    char buf[kTextBuffer] = {};
    const intptr_t r = dispatch(vst2::effGetProgramNameIndexed, index, -1, buf);
    buf[kTextBuffer - 1] = '\0';
    if (ok) *ok = r != 0;
    return std::string(buf);
}

void Plugin::setParameter(int32_t index, float value) const {
    if (effect_) effect_->setParameter(effect_, index, value);
}
float Plugin::getParameter(int32_t index) const {
    return effect_ ? effect_->getParameter(effect_, index) : 0.0f;
}
void Plugin::setProgram(int32_t index) const { dispatch(vst2::effSetProgram, 0, index); }
int32_t Plugin::program() const { return static_cast<int32_t>(dispatch(vst2::effGetProgram)); }

// A key of digits alone is taken as an index, so a parameter named "3" cannot be found by that
// name. " 12 " becomes 12 and is returned if there are at least 13 parameters. Among equal names
// the lowest index wins.
int32_t Plugin::findParameter(const std::string& key) const {
    const std::string k = trim(key);
    if (!k.empty() && std::all_of(k.begin(), k.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        // Nine digits reach at most 999999999, which fits int32_t and keeps std::stol from
        // throwing.
        if (k.size() > 9) return -1;
        const long i = std::stol(k);
        return i < numParams() ? static_cast<int32_t>(i) : -1;
    }
    const std::string want = lower(k);
    for (int32_t i = 0; i < numParams(); ++i)
        if (lower(trim(paramName(i))) == want) return i;
    return -1;
}

void Plugin::processReplacing(float** in, float** out, int32_t frames) const {
    if (!effect_) return;
    // process adds to what the buffers hold, so without the replacing flag the outputs are zeroed
    // first, which gives the same result as replacing. out needs numOutputs channels of at least
    // frames samples.
    if (effect_->flags & vst2::effFlagsCanReplacing) {
        effect_->processReplacing(effect_, in, out, frames);
    } else {
        for (int32_t c = 0; c < effect_->numOutputs; ++c) std::fill(out[c], out[c] + frames, 0.0f);
        effect_->process(effect_, in, out, frames);
    }
}

void Plugin::process(float** in, float** out, int32_t frames) const {
    if (effect_) effect_->process(effect_, in, out, frames);
}

}  // namespace host
