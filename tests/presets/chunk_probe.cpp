// A small chunk plug-in for the preset tests: three programs of two
// parameters that travel as chunks, with a different chunk for one program
// (isPreset) and for the whole bank. It refuses any chunk that is not exactly
// what it writes, so the tests can tell which kind the host handed over.
//
// Signal: out = in * 2 * gain, left scaled by (1 - balance), right by balance.
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "audioeffect.h"

namespace {

// Programs are numbered 0 to 2. The count sizes the program array and the bank chunk, so changing
// it makes bank chunks saved earlier fail the size check in setChunk.
constexpr int32_t kPrograms = 3;
constexpr int32_t kParams = 2;

struct ProbeProgram {
    float values[kParams];
    char name[vst2::kProgramNameCapacity];
};

constexpr char kProgramMagic[4] = {'P', 'R', 'B', 'P'};
constexpr char kBankMagic[4] = {'P', 'R', 'B', 'B'};
// The two floats take 8 bytes. The info test expects a bank chunk of 104 bytes, so a record is
// (104 - 8) / 3 = 32 bytes and the name fills the other 24.
constexpr size_t kRecordSize = sizeof(float) * kParams + vst2::kProgramNameCapacity;
constexpr size_t kProgramChunkSize = 4 + kRecordSize;
constexpr size_t kBankChunkSize = 4 + 4 + kPrograms * kRecordSize;

class ChunkProbe : public vst2::AudioEffectX {
public:
    explicit ChunkProbe(vst2::HostCallback host) : AudioEffectX(host, kPrograms, kParams) {
        for (int32_t p = 0; p < kPrograms; ++p) {
            programs_[p].values[0] = 0.5f;
            programs_[p].values[1] = 0.5f;
            // The whole name array goes into the chunk, so it must start as zeros. The zeros also
            // end the name: the letter below overwrites the terminator that strcpy put at index 5,
            // giving "ProbeB" for p = 1.
            std::memset(programs_[p].name, 0, sizeof programs_[p].name);
            std::strcpy(programs_[p].name, "Probe");
            programs_[p].name[5] = static_cast<char>('A' + p);
        }
        setUniqueID(vst2::fourCC("PrbC"));
        setNumInputs(2);
        setNumOutputs(2);
        canProcessReplacing(true);
        programsAreChunks(true);
    }

    void setParameter(int32_t index, float value) override {
        if (index >= 0 && index < kParams) programs_[curProgram].values[index] = value;
    }
    float getParameter(int32_t index) override {
        return index >= 0 && index < kParams ? programs_[curProgram].values[index] : 0.0f;
    }
    void getParameterName(int32_t index, char* text) override {
        if (index == 0) std::strcpy(text, "Gain");
        if (index == 1) std::strcpy(text, "Balance");
    }
    void setProgramName(char* name) override {
        vst2::copyText(programs_[curProgram].name, name, sizeof programs_[0].name);
    }
    void getProgramName(char* name) override {
        vst2::copyText(name, programs_[curProgram].name, sizeof programs_[0].name);
    }
    bool getProgramNameIndexed(int32_t, int32_t index, char* text) override {
        if (index < 0 || index >= kPrograms) return false;
        vst2::copyText(text, programs_[index].name, sizeof programs_[0].name);
        return true;
    }

    void process(float** in, float** out, int32_t frames) override { run(in, out, frames, true); }
    void processReplacing(float** in, float** out, int32_t frames) override { run(in, out, frames, false); }

    // The chunk is rebuilt in chunk_ on each call and the caller gets a pointer into it. That
    // pointer holds until the next getChunk or the end of the plug-in, so the caller must copy the
    // bytes before then.
    int32_t getChunk(void** data, bool isPreset) override {
        chunk_.clear();
        if (isPreset) {
            put(kProgramMagic, 4);
            putRecord(programs_[curProgram]);
        } else {
            put(kBankMagic, 4);
            // The local int32_t fixes this field at four bytes, the width setChunk reads back.
            const int32_t current = curProgram;
            put(&current, 4);
            for (const ProbeProgram& p : programs_) putRecord(p);
        }
        *data = chunk_.data();
        return static_cast<int32_t>(chunk_.size());
    }

    // Returns 1 when the chunk was taken and 0 when it was refused. A refused chunk changes
    // nothing, because the records are decoded into local copies first.
    int32_t setChunk(void* data, int32_t byteSize, bool isPreset) override {
        const unsigned char* p = static_cast<const unsigned char*>(data);
        // A negative byteSize turns into a huge size here and fails the exact size comparison.
        const size_t size = static_cast<size_t>(byteSize);
        if (isPreset) {
            // The size is compared first, so memcmp and the reads after it stay inside the data.
            if (size != kProgramChunkSize || std::memcmp(p, kProgramMagic, 4) != 0) return 0;
            ProbeProgram incoming;
            if (!getRecord(p + 4, incoming)) return 0;
            programs_[curProgram] = incoming;
            return 1;
        }
        if (size != kBankChunkSize || std::memcmp(p, kBankMagic, 4) != 0) return 0;
        int32_t current;
        std::memcpy(&current, p + 4, 4);
        if (current < 0 || current >= kPrograms) return 0;
        // Staging the bank keeps it whole: if record 2 is bad, programs 0 and 1 have not been
        // replaced yet.
        ProbeProgram incoming[kPrograms];
        for (int32_t i = 0; i < kPrograms; ++i)
            if (!getRecord(p + 8 + i * kRecordSize, incoming[i])) return 0;
        for (int32_t i = 0; i < kPrograms; ++i) programs_[i] = incoming[i];
        curProgram = current;
        return 1;
    }

private:
    void run(float** in, float** out, int32_t frames, bool add) {
        const ProbeProgram& p = programs_[curProgram];
        // At the defaults of 0.5 and 0.5, g is 1 and both sides are scaled by 0.5.
        const float g = 2.0f * p.values[0];
        const float gl = g * (1.0f - p.values[1]), gr = g * p.values[1];
        for (int32_t i = 0; i < frames; ++i) {
            // Both inputs are read before either output is written, so the buffers may be shared.
            const float l = in[0][i] * gl, r = in[1][i] * gr;
            out[0][i] = add ? out[0][i] + l : l;
            out[1][i] = add ? out[1][i] + r : r;
        }
    }
    void put(const void* p, size_t n) {
        const unsigned char* b = static_cast<const unsigned char*>(p);
        chunk_.insert(chunk_.end(), b, b + n);
    }
    void putRecord(const ProbeProgram& p) {
        put(p.values, sizeof p.values);
        put(p.name, sizeof p.name);
    }
    // May leave out partly filled when it returns false, so callers pass a temporary.
    static bool getRecord(const unsigned char* p, ProbeProgram& out) {
        std::memcpy(out.values, p, sizeof out.values);
        // The negated test also refuses NaN, which fails both comparisons.
        for (float v : out.values)
            if (!(v >= 0.0f && v <= 1.0f)) return false;
        std::memcpy(out.name, p + sizeof out.values, sizeof out.name);
        // Forces a terminator, since a foreign name may fill the array.
        out.name[sizeof out.name - 1] = '\0';
        return true;
    }

    ProbeProgram programs_[kPrograms];
    std::vector<unsigned char> chunk_;
};

}  // namespace

vst2::AudioEffect* createEffectInstance(vst2::HostCallback host) { return new (std::nothrow) ChunkProbe(host); }
