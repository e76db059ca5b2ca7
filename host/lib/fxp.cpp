/*
 * Converts presets between a plug-in's live state, the in-memory Preset and the big-endian 'CcnK'
 * file format. Saving runs from capturePreset to encodePreset; loading runs from readPresetFile
 * through decodePreset to applyPreset, which calls checkPreset before it touches the plug-in.
 * Decoding trusts no size or count in the file until it has been compared with the bytes really
 * present, and it fills the caller's Preset on success alone. Failures come back as false plus an
 * error phrase; most phrases lack a subject, which readPresetFile supplies for those from the
 * decoder. Capturing or applying a bank of parameter values steps the plug-in through its
 * programs, so the current program is noted first and selected again at the end.
 */
#include "fxp.h"

#include <sys/stat.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <fstream>

namespace host {

namespace {

constexpr int32_t kFileMagic = vst2::fourCC("CcnK");
constexpr int32_t kProgramMagic = vst2::fourCC("FxCk");
constexpr int32_t kProgramChunkMagic = vst2::fourCC("FPCh");
constexpr int32_t kBankMagic = vst2::fourCC("FxBk");
constexpr int32_t kBankChunkMagic = vst2::fourCC("FBCh");

// The versions written: a program record is format 1; a bank is format 2,
// the one that names its current program.
constexpr int32_t kProgramFormat = 1;
constexpr int32_t kBankFormat = 2;

// Where the fields after the common header sit.
constexpr size_t kSizeFieldEnd = 8;     // 'CcnK' and the byte size
// Six four-byte fields come before it (magic, size, kind, version, unique ID, plug-in version), so
// the count starts at 6 * 4 = 24.
constexpr size_t kCountOffset = 24;
constexpr size_t kNameOffset = 28;
// Shares its offset with the name: program kinds store a name here, bank kinds an index, so the
// kind has to be known before these bytes are read.
constexpr size_t kCurrentProgramOffset = 28;

// A chunk a plug-in hands over larger than this is not believed.
constexpr size_t kMaxChunkSize = kMaxPresetFileSize - kBankHeaderSize - 4;

// Unique IDs this suite's plug-ins had before: a preset saved under an
// earlier ID still belongs to the plug-in (one row per plug-in).
struct EarlierId {
    // Compared with the ID the loaded plug-in reports.
    int32_t current;
    // Compared with the ID stored in the preset. The match runs one way: a preset with the current
    // ID is not accepted by a plug-in that reports the earlier one.
    int32_t earlier;
};
constexpr EarlierId kEarlierIds[] = {
    {vst2::fourCC("QelE"), vst2::fourCC("QelF")},  // Qel before its editor
    {vst2::fourCC("AVPE"), vst2::fourCC("AVaP")},  // VarnPhaser before its editor
    {vst2::fourCC("VitE"), vst2::fourCC("Vitr")},  // Vitrane before its editor
};

// --- Big-endian fields ------------------------------------------------------

void putInt(std::vector<unsigned char>& out, int32_t v) {
    // Shifting an unsigned copy keeps the sign bit of a negative value from being smeared into the
    // bytes.
    const uint32_t u = static_cast<uint32_t>(v);
    out.push_back(static_cast<unsigned char>(u >> 24));
    out.push_back(static_cast<unsigned char>(u >> 16));
    out.push_back(static_cast<unsigned char>(u >> 8));
    out.push_back(static_cast<unsigned char>(u));
}

// Stores the bit pattern of the float, not a converted number: 1.0f is 0x3F800000 and goes out as
// 3F 80 00 00. The memcpy gets at the bits without breaking the aliasing rules.
void putFloat(std::vector<unsigned char>& out, float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    putInt(out, static_cast<int32_t>(u));
}

// Writes a field of fixed width whatever the length of the name. A long name is cut to
// kPresetNameSize - 1 bytes, and because the field starts out zeroed, at least one zero byte ends
// it.
void putName(std::vector<unsigned char>& out, const std::string& name) {
    unsigned char field[kPresetNameSize] = {};
    std::memcpy(field, name.data(), std::min(name.size(), kPresetNameSize - 1));
    out.insert(out.end(), field, field + kPresetNameSize);
}

// The caller has checked that four bytes are there.
int32_t getInt(const unsigned char* p) {
    // Each byte is widened to unsigned before the shift; as a plain int, a first byte of 0x80 or
    // more would be shifted into the sign bit.
    return static_cast<int32_t>((static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
                                (static_cast<uint32_t>(p[2]) << 8) | static_cast<uint32_t>(p[3]));
}

float getFloat(const unsigned char* p) {
    const uint32_t u = static_cast<uint32_t>(getInt(p));
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

// A name field: up to its first zero byte, never beyond the field.
std::string getName(const unsigned char* p) {
    const void* end = std::memchr(p, 0, kPresetNameSize);
    // A field without a zero byte is taken at full width, so a name written by another program
    // without a terminator still reads within bounds.
    const size_t n = end ? static_cast<size_t>(static_cast<const unsigned char*>(end) - p) : kPresetNameSize;
    return std::string(reinterpret_cast<const char*>(p), n);
}

std::string num(long long v) { return std::to_string(v); }

// The common header of a program record or a bank: everything up to and
// including the count.
void putHeader(std::vector<unsigned char>& out, int32_t kind, int32_t version, int32_t id,
               int32_t pluginVersion, int32_t count) {
    putInt(out, kFileMagic);
    putInt(out, 0);  // the byte size, filled in once the record is complete
    putInt(out, kind);
    putInt(out, version);
    putInt(out, id);
    putInt(out, pluginVersion);
    putInt(out, count);
}

// Fills in the size that putHeader left as zero. It counts the bytes after the magic and the size
// field, so a record of 100 bytes stores 92. Call it once the last byte of the record is in place;
// recordStart lets it patch a record nested inside a bank.
void finishSize(std::vector<unsigned char>& out, size_t recordStart) {
    const uint32_t size = static_cast<uint32_t>(out.size() - recordStart - kSizeFieldEnd);
    // Taken after the record is complete, since appending to the vector may move its storage.
    unsigned char* p = out.data() + recordStart + 4;
    p[0] = static_cast<unsigned char>(size >> 24);
    p[1] = static_cast<unsigned char>(size >> 16);
    p[2] = static_cast<unsigned char>(size >> 8);
    p[3] = static_cast<unsigned char>(size);
}

void putProgramRecord(std::vector<unsigned char>& out, int32_t id, int32_t pluginVersion,
                      const std::string& name, const std::vector<float>& params) {
    // Kept as an offset, not a pointer, because the appends below may reallocate. It is 0 for a
    // program file and greater for a record inside a bank.
    const size_t start = out.size();
    putHeader(out, kProgramMagic, kProgramFormat, id, pluginVersion, static_cast<int32_t>(params.size()));
    putName(out, name);
    for (float v : params) putFloat(out, v);
    finishSize(out, start);
}

// Either version is accepted for either kind, though the encoder writes 1 for programs and 2 for
// banks. The difference matters for banks, where version 1 names no current program.
bool knownVersion(int32_t v) { return v == 1 || v == 2; }

// One 'FxCk' record inside a bank, at `data`, with `avail` bytes left.
bool decodeBankProgram(const unsigned char* data, size_t avail, int32_t index, int32_t bankId,
                       PresetProgram& out, int32_t& numParams, size_t& used, std::string& error) {
    const std::string which = "program " + num(index) + " of the bank";
    // Has to come first: the fixed header fields read below all lie within this many bytes.
    if (avail < kProgramHeaderSize) {
        error = "is truncated: " + which + " is cut short";
        return false;
    }
    if (getInt(data) != kFileMagic || getInt(data + 8) != kProgramMagic) {
        error = "is damaged: " + which + " is not a 'CcnK'/'FxCk' record";
        return false;
    }
    if (!knownVersion(getInt(data + 12))) {
        error = "has " + which + " in format version " + num(getInt(data + 12)) + ", which this host does not read";
        return false;
    }
    // The comparison is with the bank's own ID, not the plug-in's, so a bank saved under an
    // earlier ID is consistent in itself and is judged later by checkPreset.
    if (getInt(data + 16) != bankId) {
        error = "is damaged: " + which + " carries unique ID '" + fourCCText(getInt(data + 16)) + "', the bank '" +
                fourCCText(bankId) + "'";
        return false;
    }
    const int32_t count = getInt(data + kCountOffset);
    // numParams is negative until program 0 has been read, so that record sets the count and the
    // later ones must repeat it. A count of zero is accepted.
    if (count < 0 || (numParams >= 0 && count != numParams)) {
        error = "is damaged: " + which + " holds " + num(count) + " parameter values, program 0 holds " +
                num(numParams);
        return false;
    }
    // Going through uint32_t keeps a size of 2^31 or more positive in the 64-bit value instead of
    // turning it negative.
    const int64_t size = static_cast<uint32_t>(getInt(data + 4));
    // The size field leaves out the record's first 8 bytes, hence the - 8; ten parameters give the
    // header size - 8 + 40. The sum is done in 64 bits because four times a large count would
    // overflow 32.
    const int64_t expected = static_cast<int64_t>(kProgramHeaderSize) - 8 + 4 * static_cast<int64_t>(count);
    if (size != expected) {
        error = "is damaged: the size field of " + which + " says " + num(size) + " bytes, its " + num(count) +
                " parameter values need " + num(expected);
        return false;
    }
    // With the 8 bytes added back this is the full record length. Checking it before the resize
    // below means a false count cannot cause an allocation larger than the data that backs it.
    if (static_cast<uint64_t>(expected) + 8 > avail) {
        error = "is truncated: " + which + " is cut short";
        return false;
    }
    numParams = count;
    out.name = getName(data + kNameOffset);
    out.params.resize(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i) out.params[i] = getFloat(data + kProgramHeaderSize + 4 * static_cast<size_t>(i));
    // The whole record, including the 8 bytes its size field leaves out, so the caller lands on
    // the next 'CcnK'.
    used = static_cast<size_t>(expected) + 8;
    return true;
}

// Parameter values come to the plug-in as 0..1; anything else in a file is
// damage, not a setting.
bool checkValues(const std::vector<float>& values, const std::string& where, std::string& error) {
    for (size_t i = 0; i < values.size(); ++i) {
        const float v = values[i];
        // Written as a negated range test so that NaN fails too: every comparison with NaN is
        // false, and v < 0 || v > 1 would let it through.
        if (!(v >= 0.0f && v <= 1.0f)) {
            char buf[64];
            std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
            error = "holds " + std::string(buf) + " for parameter " + num(static_cast<long long>(i)) + where +
                    "; values must lie in 0..1";
            return false;
        }
    }
    return true;
}

// Asks the plug-in for its state, with index 1 for the current program and 0 for the whole bank.
// The plug-in answers with a size and a pointer to memory of its own, which is copied here and not
// freed. On failure out is left as it was.
bool takeChunk(const host::Plugin& plugin, bool isPreset, std::vector<unsigned char>& out, std::string& error) {
    void* data = nullptr;
    const intptr_t size = plugin.dispatch(vst2::effGetChunk, isPreset ? 1 : 0, 0, &data);
    if (size <= 0 || !data) {
        error = "the plug-in gave no chunk to save";
        return false;
    }
    // The size is known to be positive here, so the cast to unsigned cannot turn a negative value
    // into a huge one.
    if (static_cast<uintptr_t>(size) > kMaxChunkSize) {
        error = "the plug-in's chunk (" + num(static_cast<long long>(size)) + " bytes) is too large for a preset file";
        return false;
    }
    const unsigned char* p = static_cast<const unsigned char*>(data);
    out.assign(p, p + size);
    return true;
}

}  // namespace

const char* presetKindCode(PresetKind kind) {
    switch (kind) {
        case PresetKind::Program: return "FxCk";
        case PresetKind::ProgramChunk: return "FPCh";
        case PresetKind::Bank: return "FxBk";
        case PresetKind::BankChunk: return "FBCh";
    }
    // Reached when the value is none of the enumerators. Leaving out a default case lets compilers
    // warn when a new kind is not handled above.
    return "?";
}

const char* presetKindText(PresetKind kind) {
    switch (kind) {
        case PresetKind::Program: return "one program, parameter values";
        case PresetKind::ProgramChunk: return "one program, plug-in chunk";
        case PresetKind::Bank: return "bank of programs, parameter values";
        case PresetKind::BankChunk: return "bank, plug-in chunk";
    }
    return "?";
}

bool isChunkKind(PresetKind kind) { return kind == PresetKind::ProgramChunk || kind == PresetKind::BankChunk; }
bool isBankKind(PresetKind kind) { return kind == PresetKind::Bank || kind == PresetKind::BankChunk; }

// Gives exactly four characters, highest byte first, for use in messages. Bytes outside printable
// ASCII become '?', so 0x41420043 reads "AB?C" and a damaged file cannot put control characters
// into an error text.
std::string fourCCText(int32_t code) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const char c = static_cast<char>((static_cast<uint32_t>(code) >> shift) & 0xff);
        s += (c >= 0x20 && c < 0x7f) ? c : '?';
    }
    return s;
}

std::vector<unsigned char> encodePreset(const Preset& p) {
    std::vector<unsigned char> out;
    switch (p.kind) {
        case PresetKind::Program:
            putProgramRecord(out, p.pluginId, p.pluginVersion, p.name, p.params);
            break;
        case PresetKind::ProgramChunk:
            putHeader(out, kProgramChunkMagic, kProgramFormat, p.pluginId, p.pluginVersion, p.count);
            putName(out, p.name);
            putInt(out, static_cast<int32_t>(p.chunk.size()));
            out.insert(out.end(), p.chunk.begin(), p.chunk.end());
            finishSize(out, 0);
            break;
        case PresetKind::Bank:
        case PresetKind::BankChunk: {
            const bool chunk = p.kind == PresetKind::BankChunk;
            const int32_t count = chunk ? p.count : static_cast<int32_t>(p.programs.size());
            putHeader(out, chunk ? kBankChunkMagic : kBankMagic, kBankFormat, p.pluginId, p.pluginVersion, count);
            // A bank read from version 1 has -1 here, for no program named; version 2 always names
            // one, so such a bank is written with program 0.
            putInt(out, p.currentProgram < 0 ? 0 : p.currentProgram);
            // The padding has to bring the header to kBankHeaderSize, where decodePreset looks for
            // the chunk size or the first record.
            out.insert(out.end(), kBankReservedSize, 0);
            if (chunk) {
                putInt(out, static_cast<int32_t>(p.chunk.size()));
                out.insert(out.end(), p.chunk.begin(), p.chunk.end());
            } else {
                // Each program becomes a complete record with its own 'CcnK' header and size,
                // finished before the size of the bank around it is filled in.
                for (const PresetProgram& prog : p.programs)
                    putProgramRecord(out, p.pluginId, p.pluginVersion, prog.name, prog.params);
            }
            finishSize(out, 0);
            break;
        }
    }
    return out;
}

// Checks run from the outside in: magic, overall size, kind, version, count, then the body. The
// result is built in a local Preset and moved to out at the end, so out is unchanged on failure.
// Error phrases start with a verb, for the caller to put the file's name in front.
bool decodePreset(const unsigned char* data, size_t size, Preset& out, std::string& error) {
    // Tested before the length, so that a short file of another type is reported as not a preset,
    // not as a truncated one.
    if (size >= 4 && getInt(data) != kFileMagic) {
        error = "is not a preset file (it does not start with 'CcnK')";
        return false;
    }
    if (size < kCountOffset + 4) {
        error = "is truncated: " + num(static_cast<long long>(size)) + " bytes are too few for a preset header";
        return false;
    }
    const int64_t declared = static_cast<uint32_t>(getInt(data + 4));
    // The length check above guarantees at least 28 bytes, so this cannot go negative. The
    // declared size must match it exactly: a file of 160 bytes has to announce 152.
    const int64_t actual = static_cast<int64_t>(size) - static_cast<int64_t>(kSizeFieldEnd);
    if (declared > actual) {
        error = "is truncated: its header announces " + num(declared) + " bytes after the size field, the file has " +
                num(actual);
        return false;
    }
    if (declared < actual) {
        error = "is damaged: its header announces " + num(declared) + " bytes after the size field, the file has " +
                num(actual);
        return false;
    }

    Preset p;
    const int32_t kind = getInt(data + 8);
    if (kind == kProgramMagic)
        p.kind = PresetKind::Program;
    else if (kind == kProgramChunkMagic)
        p.kind = PresetKind::ProgramChunk;
    else if (kind == kBankMagic)
        p.kind = PresetKind::Bank;
    else if (kind == kBankChunkMagic)
        p.kind = PresetKind::BankChunk;
    else {
        error = "is of an unknown kind '" + fourCCText(kind) + "' (known: 'FxCk', 'FPCh', 'FxBk', 'FBCh')";
        return false;
    }
    p.formatVersion = getInt(data + 12);
    if (!knownVersion(p.formatVersion)) {
        error = "is in format version " + num(p.formatVersion) + ", which this host does not read (it reads 1 and 2)";
        return false;
    }
    p.pluginId = getInt(data + 16);
    p.pluginVersion = getInt(data + 20);
    p.count = getInt(data + kCountOffset);
    // Past this point the count is not negative, which the casts to unsigned types below depend
    // on.
    if (p.count < 0) {
        error = "is damaged: its count is " + num(p.count);
        return false;
    }

    const size_t header = isBankKind(p.kind) ? kBankHeaderSize : kProgramHeaderSize;
    // Chunk kinds need four more bytes than the header, for the chunk's own size field.
    if (size < header + (isChunkKind(p.kind) ? 4 : 0)) {
        error = "is truncated: " + num(static_cast<long long>(size)) + " bytes are too few for a '" +
                presetKindCode(p.kind) + "' file";
        return false;
    }
    const size_t rest = size - header;

    switch (p.kind) {
        case PresetKind::Program: {
            // Computed in 64 bits and required to equal the bytes left, so 10 values need exactly
            // 40. That also limits the resize below to what the file holds.
            const uint64_t need = 4 * static_cast<uint64_t>(p.count);
            if (need != rest) {
                error = std::string(need > rest ? "is truncated" : "is damaged") + ": its header says " +
                        num(p.count) + " parameter values (" + num(static_cast<long long>(need)) +
                        " bytes), the file holds " + num(static_cast<long long>(rest)) + " bytes of values";
                return false;
            }
            p.name = getName(data + kNameOffset);
            p.params.resize(static_cast<size_t>(p.count));
            for (int32_t i = 0; i < p.count; ++i) p.params[i] = getFloat(data + header + 4 * static_cast<size_t>(i));
            break;
        }
        case PresetKind::ProgramChunk:
        case PresetKind::BankChunk: {
            if (p.kind == PresetKind::ProgramChunk)
                p.name = getName(data + kNameOffset);
            else
                p.currentProgram = p.formatVersion >= 2 ? getInt(data + kCurrentProgramOffset) : -1;
            // Read as signed, so a stored size of 2^31 or more shows up as negative and is
            // refused. An empty chunk is accepted here.
            const int64_t chunkSize = getInt(data + header);
            const int64_t there = static_cast<int64_t>(rest) - 4;
            if (chunkSize < 0 || chunkSize != there) {
                error = std::string(chunkSize > there ? "is truncated" : "is damaged") + ": its chunk size says " +
                        num(chunkSize) + " bytes, the file holds " + num(there);
                return false;
            }
            p.chunk.assign(data + header + 4, data + size);
            break;
        }
        case PresetKind::Bank: {
            // -1 stands for no program named; applyPreset then keeps the program the plug-in is
            // on.
            p.currentProgram = p.formatVersion >= 2 ? getInt(data + kCurrentProgramOffset) : -1;
            // Every record takes at least a header, which bounds the count
            // before anything is allocated for it.
            if (static_cast<uint64_t>(p.count) * kProgramHeaderSize > rest) {
                error = "is truncated: its header says " + num(p.count) + " programs, the file has room for at most " +
                        num(static_cast<long long>(rest / kProgramHeaderSize));
                return false;
            }
            p.programs.resize(static_cast<size_t>(p.count));
            size_t at = header;
            // Tells decodeBankProgram that no count is known yet; program 0 replaces it.
            int32_t numParams = -1;
            for (int32_t i = 0; i < p.count; ++i) {
                size_t used = 0;
                if (!decodeBankProgram(data + at, size - at, i, p.pluginId, p.programs[i], numParams, used, error))
                    return false;
                // A decoded record never reports more than the bytes it was offered, so at stays
                // within size and size - at cannot wrap.
                at += used;
            }
            if (at != size) {
                error = "is damaged: " + num(static_cast<long long>(size - at)) + " bytes follow the last of its " +
                        num(p.count) + " programs";
                return false;
            }
            break;
        }
    }
    out = std::move(p);
    return true;
}

bool readPresetFile(const std::string& path, Preset& out, std::string& error) {
    const std::string what = "preset '" + path + "' ";
    struct stat st;
    // The file is examined before it is opened, so a directory, pipe or oversized file is turned
    // away without being read, and the buffer size below has a limit.
    if (::stat(path.c_str(), &st) != 0) {
        error = "cannot read preset '" + path + "': " + std::strerror(errno);
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        error = what + "is not a file";
        return false;
    }
    if (static_cast<uint64_t>(st.st_size) > kMaxPresetFileSize) {
        error = what + "is too large to be a preset (" + num(static_cast<long long>(st.st_size)) + " bytes)";
        return false;
    }
    std::ifstream f(path, std::ios::binary);
    if (!f) {
        error = "cannot read preset '" + path + "': " + std::strerror(errno);
        return false;
    }
    // Read at most one byte more than the size stat gave, so a file that grows
    // meanwhile is noticed instead of being cut.
    std::vector<unsigned char> bytes(static_cast<size_t>(st.st_size) + 1);
    f.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    const size_t got = static_cast<size_t>(f.gcount());
    // Asking for one byte more than expected makes a normal read hit the end of the file, which
    // sets failbit. The test therefore uses bad() and the byte count, not the state of the stream
    // as a whole.
    if (f.bad() || got != static_cast<size_t>(st.st_size)) {
        error = "cannot read preset '" + path + "': the file changed while it was read";
        return false;
    }
    if (!decodePreset(bytes.data(), got, out, error)) {
        error = what + error;
        return false;
    }
    return true;
}

// Prefers the query by index, which needs no program change. Otherwise it selects the program and
// leaves it selected, so a caller that passes another index has to restore the program itself.
std::string programOwnName(const host::Plugin& plugin, int32_t index) {
    bool indexed = false;
    const std::string name = plugin.programNameIndexed(index, &indexed);
    if (indexed) return name;
    if (index != plugin.program()) plugin.setProgram(index);
    return plugin.programName();
}

// The plug-in's chunk flag, not the caller, decides between a chunk and plain parameter values.
// Nothing is moved to out unless the capture succeeds.
bool capturePreset(const host::Plugin& plugin, bool bank, Preset& out, std::string& error) {
    const vst2::AEffect* e = plugin.effect();
    const bool chunks = (e->flags & vst2::effFlagsProgramChunks) != 0;
    Preset p;
    p.pluginId = e->uniqueID;
    p.pluginVersion = e->version;
    // Read before anything below can select another program.
    const int32_t current = plugin.program();
    if (!bank) {
        p.kind = chunks ? PresetKind::ProgramChunk : PresetKind::Program;
        p.formatVersion = kProgramFormat;
        // Stored for chunks as well, because checkPreset compares it with the plug-in's parameter
        // count for both program kinds.
        p.count = plugin.numParams();
        p.name = programOwnName(plugin, current);
        if (chunks) {
            if (!takeChunk(plugin, true, p.chunk, error)) return false;
        } else {
            for (int32_t i = 0; i < plugin.numParams(); ++i) p.params.push_back(plugin.getParameter(i));
        }
    } else {
        p.kind = chunks ? PresetKind::BankChunk : PresetKind::Bank;
        p.formatVersion = kBankFormat;
        p.count = plugin.numPrograms();
        p.currentProgram = current;
        if (chunks) {
            if (!takeChunk(plugin, false, p.chunk, error)) return false;
        } else {
            if (plugin.numPrograms() <= 0) {
                error = "the plug-in has no programs to save as a bank";
                return false;
            }
            for (int32_t i = 0; i < plugin.numPrograms(); ++i) {
                PresetProgram prog;
                // getParameter is given no program index, so each program has to be selected
                // before its values are read.
                plugin.setProgram(i);
                prog.name = programOwnName(plugin, i);
                for (int32_t k = 0; k < plugin.numParams(); ++k) prog.params.push_back(plugin.getParameter(k));
                p.programs.push_back(std::move(prog));
            }
            // Puts the plug-in back on the program it had before the loop.
            plugin.setProgram(current);
        }
    }
    out = std::move(p);
    return true;
}

bool isEarlierId(int32_t presetId, int32_t pluginId) {
    for (const EarlierId& row : kEarlierIds)
        if (row.current == pluginId && row.earlier == presetId) return true;
    return false;
}

// An earlier ID is no error: it sets the note, if one is wanted, and the remaining checks still
// apply. The note is cleared first so that an old text does not survive a call.
bool checkPreset(const PresetTarget& t, const Preset& p, std::string& error, std::string* note) {
    if (note) note->clear();
    if (p.pluginId != t.uniqueId && isEarlierId(p.pluginId, t.uniqueId)) {
        if (note) *note = "preset made for earlier ID '" + fourCCText(p.pluginId) + "' of this plug-in";
    } else if (p.pluginId != t.uniqueId) {
        error = "is for another plug-in (unique ID '" + fourCCText(p.pluginId) + "'; this plug-in's is '" +
                fourCCText(t.uniqueId) + "')";
        return false;
    }
    // The reverse is allowed: a plug-in that uses chunks still takes a preset of parameter values.
    if (isChunkKind(p.kind) && !t.chunks) {
        error = "holds a chunk, but this plug-in keeps its state as parameter values";
        return false;
    }
    if (isBankKind(p.kind)) {
        if (p.count != t.numPrograms) {
            error = "holds a bank of " + num(p.count) + " programs; the plug-in has " + num(t.numPrograms);
            return false;
        }
        // Restricted to banks of parameter values. For a chunk bank, applyPreset passes over an
        // index outside the plug-in's range instead of refusing the preset.
        if (p.kind == PresetKind::Bank && p.currentProgram >= 0 && p.currentProgram >= t.numPrograms) {
            error = "names current program " + num(p.currentProgram) + "; the plug-in has " +
                    num(t.numPrograms) + " programs";
            return false;
        }
        // -1 is the one negative value with a meaning; anything lower must have come from the
        // file.
        if (p.kind == PresetKind::Bank && p.currentProgram < -1) {
            error = "is damaged: it names current program " + num(p.currentProgram);
            return false;
        }
        // A chunk bank from the decoder or from capturePreset has no entries here, so the loop
        // does nothing for it.
        for (size_t i = 0; i < p.programs.size(); ++i) {
            const PresetProgram& prog = p.programs[i];
            if (static_cast<int64_t>(prog.params.size()) != t.numParams) {
                error = "holds " + num(static_cast<long long>(prog.params.size())) +
                        " parameter values per program; the plug-in has " + num(t.numParams) + " parameters";
                return false;
            }
            if (!checkValues(prog.params, " in program " + num(static_cast<long long>(i)), error)) return false;
        }
    } else {
        if (p.count != t.numParams) {
            error = "holds " + num(p.count) + " parameters; the plug-in has " + num(t.numParams);
            return false;
        }
        if (p.kind == PresetKind::Program && !checkValues(p.params, "", error)) return false;
    }
    return true;
}

// Collects the four facts the check needs from a loaded plug-in; the other overload works on those
// facts alone, without one.
bool checkPreset(const host::Plugin& plugin, const Preset& p, std::string& error, std::string* note) {
    const vst2::AEffect* e = plugin.effect();
    const PresetTarget target = {e->uniqueID, plugin.numParams(), plugin.numPrograms(),
                                 (e->flags & vst2::effFlagsProgramChunks) != 0};
    return checkPreset(target, p, error, note);
}

// The whole preset is checked before the first change, so one that checkPreset refuses leaves the
// plug-in as it was. A chunk the plug-in itself turns down is found out only when it is handed
// over. With no note pointer, the remark about an earlier ID goes to stderr.
bool applyPreset(const host::Plugin& plugin, const Preset& p, std::string& error, std::string* note) {
    std::string earlier;
    if (!checkPreset(plugin, p, error, &earlier)) return false;
    if (note)
        *note = earlier;
    else if (!earlier.empty())
        std::fprintf(stderr, "plughost: note: %s\n", earlier.c_str());
    switch (p.kind) {
        case PresetKind::Program:
            for (size_t i = 0; i < p.params.size(); ++i) plugin.setParameter(static_cast<int32_t>(i), p.params[i]);
            plugin.dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>(p.name.c_str()));
            break;
        case PresetKind::ProgramChunk:
        case PresetKind::BankChunk: {
            const bool program = p.kind == PresetKind::ProgramChunk;
            // The plug-in reads the chunk but must not write to it; hand it a
            // copy all the same.
            std::vector<unsigned char> copy(p.chunk);
            // data() of an empty vector may be null. The extra byte provides a real address, while
            // the size passed on is still that of the original chunk, 0.
            if (copy.empty()) copy.push_back(0);
            if (plugin.dispatch(vst2::effSetChunk, program ? 1 : 0, static_cast<intptr_t>(p.chunk.size()),
                                copy.data()) == 0) {
                error = "holds a chunk the plug-in refused";
                return false;
            }
            // Done after the chunk is loaded, so that the name or program index from the file is
            // applied on top of whatever the chunk set.
            if (program)
                plugin.dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>(p.name.c_str()));
            else if (p.currentProgram >= 0 && p.currentProgram < plugin.numPrograms())
                plugin.setProgram(p.currentProgram);
            break;
        }
        case PresetKind::Bank: {
            // Settled before the loop, which changes the selected program. With three programs and
            // current program 1, the plug-in goes through 0, 1, 2 and ends on 1.
            const int32_t current = p.currentProgram >= 0 ? p.currentProgram : plugin.program();
            for (size_t i = 0; i < p.programs.size(); ++i) {
                // The values and the name go to whichever program is selected, so this has to come
                // before both.
                plugin.setProgram(static_cast<int32_t>(i));
                const PresetProgram& prog = p.programs[i];
                for (size_t k = 0; k < prog.params.size(); ++k)
                    plugin.setParameter(static_cast<int32_t>(k), prog.params[k]);
                plugin.dispatch(vst2::effSetProgramName, 0, 0, const_cast<char*>(prog.name.c_str()));
            }
            plugin.setProgram(current);
            break;
        }
    }
    return true;
}

}  // namespace host
