// The state record's codec on its own: the layout byte for byte, round
// trips, and a table of malformed records each refused for its own reason
// with the output left as it was.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "state.h"

namespace {

using state::Refusal;

// Both shapes and both sample records carry this ID, so a decode in these tests gets past the ID
// check unless a case overwrites the field. The bytes 4B 4E 44 52 read as the text from the high
// end, so the little-endian record holds them reversed, as 52 44 4E 4B.
constexpr uint32_t kId = 0x4B4E4452;  // 'KNDR'

// A shape is what the reader expects before it sees any bytes: ID, kind, program count and
// parameter count. The last two must equal the counts in programRecord(), or decode answers
// kCounts instead of the result under test.
state::Shape programShape() { return {kId, state::kPrograms, 3, 2}; }
state::Shape chunkShape() { return {kId, state::kChunk, 0, 0}; }

// The sample covers the edges that must be accepted: values of exactly 0 and 1, an empty name, and
// a current program other than 0. The vectors have to fit the counts, 3 names and 3 * 2 = 6
// values.
state::Record programRecord() {
    state::Record r;
    r.uniqueId = kId;
    r.kind = state::kPrograms;
    r.current = 1;
    r.programs = 3;
    r.params = 2;
    r.names = {"First", "Second one", ""};
    r.values = {0.0f, 1.0f, 0.25f, 0.5f, 0.75f, 0.125f};
    return r;
}

// Encodes to 25 bytes: 16 of header, 4 of size, then the 5 chunk bytes from offset 20.
state::Record chunkRecord() {
    state::Record r;
    r.uniqueId = kId;
    r.kind = state::kChunk;
    r.chunk = {1, 2, 3, 4, 5};
    return r;
}

// Overwrites four bytes in place, lowest first, without growing the vector, so at + 4 must not
// pass its end. For example 0x01000001 is stored as 01 00 00 01.
void putU32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// Copies the float's bits rather than converting its value, so a NaN or an infinity reaches the
// record as it is.
void putFloat(std::vector<uint8_t>& b, size_t at, float f) {
    uint32_t v;
    std::memcpy(&v, &f, sizeof v);
    putU32(b, at, v);
}

// The layout as written down in state.h, little-endian throughout.
TEST(StateRecord, LayoutIsLittleEndianAtTheDocumentedOffsets) {
    // The kind is left at the record's default, which the expected bytes require to be encoded as
    // 1. Literal bytes are compared because a layout change made alike in encode and decode would
    // still pass the round trips.
    state::Record r;
    r.uniqueId = kId;
    r.current = 0;
    r.programs = 1;
    r.params = 1;
    r.names = {"AB"};
    r.values = {0.5f};
    const std::vector<uint8_t> expected = {
        'S', 'u', 'S', 't', 1, 0, 0, 0, 0x52, 0x44, 0x4E, 0x4B, 1, 0, 0, 0,  // magic, version, ID, kind
        0, 0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0,                                  // current, P, N
        'A', 'B', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,  // name, NUL-padded
        0x00, 0x00, 0x00, 0x3F,                                              // 0.5f
    };
    EXPECT_EQ(state::encode(r), expected);

    const std::vector<uint8_t> chunk = {'S', 'u', 'S', 't', 1, 0, 0, 0, 0x52, 0x44, 0x4E, 0x4B,
                                        2,   0,   0,   0,   5, 0, 0, 0, 1,    2,    3,    4,    5};
    EXPECT_EQ(state::encode(chunkRecord()), chunk);
}

TEST(StateRecord, ProgramsAndChunksRoundTrip) {
    const state::Record r = programRecord();
    const std::vector<uint8_t> bytes = state::encode(r);
    // Each program takes 24 bytes of name and 2 * 4 of values, so the record is 28 + 3 * 32 = 124
    // bytes.
    EXPECT_EQ(bytes.size(), 28u + 3u * (24u + 8u));
    state::Record out;
    size_t used = 0;
    ASSERT_EQ(state::decode(bytes.data(), bytes.size(), programShape(), out, &used), Refusal::kNone);
    EXPECT_EQ(used, bytes.size());
    EXPECT_EQ(out.current, r.current);
    EXPECT_EQ(out.names, r.names);
    EXPECT_EQ(out.values, r.values);
    // Encoding again also covers the fields not compared above, such as the ID, the kind and the
    // counts.
    EXPECT_EQ(state::encode(out), bytes);

    const std::vector<uint8_t> c = state::encode(chunkRecord());
    // The output still holds the program record from above, so this also decodes into a record
    // that has been used.
    ASSERT_EQ(state::decode(c.data(), c.size(), chunkShape(), out, &used), Refusal::kNone);
    EXPECT_EQ(out.chunk, chunkRecord().chunk);
    EXPECT_EQ(used, c.size());
}

// A stream may hold more than the record: the bytes after it are not read.
TEST(StateRecord, BytesAfterTheRecordAreLeftAlone) {
    std::vector<uint8_t> bytes = state::encode(programRecord());
    const size_t size = bytes.size();
    bytes.insert(bytes.end(), {0xFF, 0xFF, 0xFF});
    state::Record out;
    size_t used = 0;
    ASSERT_EQ(state::decode(bytes.data(), bytes.size(), programShape(), out, &used), Refusal::kNone);
    EXPECT_EQ(used, size);
}

TEST(StateRecord, LongNamesAreCutToTheirField) {
    state::Record r = programRecord();
    // The field is 24 bytes and must keep a NUL, which leaves 23 characters. If encode filled all
    // 24, decode would refuse the record with kName.
    r.names[0] = std::string(40, 'x');
    const std::vector<uint8_t> bytes = state::encode(r);
    state::Record out;
    ASSERT_EQ(state::decode(bytes.data(), bytes.size(), programShape(), out), Refusal::kNone);
    EXPECT_EQ(out.names[0], std::string(23, 'x'));
}

TEST(StateRecord, AnEmptyChunkIsARecord) {
    state::Record r = chunkRecord();
    r.chunk.clear();
    const std::vector<uint8_t> bytes = state::encode(r);
    state::Record out;
    // Filled beforehand, so that an empty chunk afterwards shows that decode replaced the old
    // contents.
    out.chunk = {9};
    ASSERT_EQ(state::decode(bytes.data(), bytes.size(), chunkShape(), out), Refusal::kNone);
    EXPECT_TRUE(out.chunk.empty());
}

struct Malformed {
    const char* what;
    bool chunk;  // made from the chunk record, else from the program record
    // Changes a freshly encoded record in place; it may overwrite bytes or change the length.
    std::function<void(std::vector<uint8_t>&)> spoil;
    Refusal expected;
};

// Every ordered comparison with NaN is false, so a check that only asks whether a value is below 0
// or above 1 would let it through.
const float kNaN = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();
// The first value of program 0 sits after the header (28) and the name (24).
constexpr size_t kFirstValue = 28 + 24;

// Fields sit at 0 (magic), 4 (version), 8 (ID) and 12 (kind); then current, P and N at 16, 20 and
// 24, or the chunk size at 16. Some rows also fix the order of the checks: the chunk claiming 16
// MiB and one byte is short of its bytes too, yet must be refused for its size. The unterminated
// name is program 1's, at 28 + 32 = 60, which shows that names after the first are checked.
const Malformed kMalformed[] = {
    {"empty", false, [](std::vector<uint8_t>& b) { b.clear(); }, Refusal::kEmpty},
    {"shorter than the header", false, [](std::vector<uint8_t>& b) { b.resize(10); }, Refusal::kShort},
    {"header without the counts", false, [](std::vector<uint8_t>& b) { b.resize(20); }, Refusal::kShort},
    {"chunk header without the size", true, [](std::vector<uint8_t>& b) { b.resize(18); }, Refusal::kShort},
    {"wrong magic", false, [](std::vector<uint8_t>& b) { b[0] = 's'; }, Refusal::kMagic},
    {"newer version", false, [](std::vector<uint8_t>& b) { putU32(b, 4, 2); }, Refusal::kVersion},
    {"version 0", false, [](std::vector<uint8_t>& b) { putU32(b, 4, 0); }, Refusal::kVersion},
    {"another plug-in's ID", false, [](std::vector<uint8_t>& b) { putU32(b, 8, 0x57717331); }, Refusal::kPlugin},
    {"chunk kind for a program effect", false, [](std::vector<uint8_t>& b) { putU32(b, 12, 2); }, Refusal::kKind},
    {"program kind for a chunk effect", true, [](std::vector<uint8_t>& b) { putU32(b, 12, 1); }, Refusal::kKind},
    {"unknown kind", false, [](std::vector<uint8_t>& b) { putU32(b, 12, 7); }, Refusal::kKind},
    {"one program more", false, [](std::vector<uint8_t>& b) { putU32(b, 20, 4); }, Refusal::kCounts},
    {"no programs", false, [](std::vector<uint8_t>& b) { putU32(b, 20, 0); }, Refusal::kCounts},
    {"one parameter fewer", false, [](std::vector<uint8_t>& b) { putU32(b, 24, 1); }, Refusal::kCounts},
    {"huge parameter count", false, [](std::vector<uint8_t>& b) { putU32(b, 24, 0xFFFFFFFF); }, Refusal::kCounts},
    {"current program -1", false, [](std::vector<uint8_t>& b) { putU32(b, 16, 0xFFFFFFFF); }, Refusal::kProgram},
    {"current program P", false, [](std::vector<uint8_t>& b) { putU32(b, 16, 3); }, Refusal::kProgram},
    {"a NaN value", false, [](std::vector<uint8_t>& b) { putFloat(b, kFirstValue, kNaN); }, Refusal::kValue},
    {"an infinite value", false, [](std::vector<uint8_t>& b) { putFloat(b, kFirstValue + 4, kInf); }, Refusal::kValue},
    {"a value above 1", false, [](std::vector<uint8_t>& b) { putFloat(b, kFirstValue, 1.0001f); }, Refusal::kValue},
    {"a negative value", false, [](std::vector<uint8_t>& b) { putFloat(b, b.size() - 4, -0.5f); }, Refusal::kValue},
    {"an unterminated name", false, [](std::vector<uint8_t>& b) { std::memset(b.data() + 28 + 32, 'n', 24); },
     Refusal::kName},
    {"the last value cut off", false, [](std::vector<uint8_t>& b) { b.pop_back(); }, Refusal::kTruncated},
    {"a whole program missing", false, [](std::vector<uint8_t>& b) { b.resize(b.size() - 32); }, Refusal::kTruncated},
    {"a chunk over 16 MiB", true, [](std::vector<uint8_t>& b) { putU32(b, 16, (16u << 20) + 1); },
     Refusal::kChunkSize},
    {"a chunk size over its bytes", true, [](std::vector<uint8_t>& b) { putU32(b, 16, 6); }, Refusal::kTruncated},
    {"a chunk cut short", true, [](std::vector<uint8_t>& b) { b.resize(b.size() - 2); }, Refusal::kTruncated},
};

TEST(StateRecord, MalformedRecordsAreRefusedForTheirReason) {
    for (const Malformed& m : kMalformed) {
        SCOPED_TRACE(m.what);
        std::vector<uint8_t> bytes = state::encode(m.chunk ? chunkRecord() : programRecord());
        m.spoil(bytes);
        const state::Shape shape = m.chunk ? chunkShape() : programShape();
        state::Record out;
        // Marker values that no sample record contains. Some faults lie in the last program, after
        // good names and values, so decode may not hand over anything until the whole record has
        // passed.
        out.current = 77;
        out.names = {"untouched"};
        out.chunk = {42};
        size_t used = 12345;
        // The message decodes a second time to name the reason actually given; it is evaluated
        // only when the comparison fails.
        EXPECT_EQ(state::decode(bytes.data(), bytes.size(), shape, out, &used), m.expected)
            << state::describe(state::decode(bytes.data(), bytes.size(), shape, out));
        EXPECT_EQ(out.current, 77);
        EXPECT_EQ(out.names, std::vector<std::string>{"untouched"});
        EXPECT_EQ(out.chunk, std::vector<uint8_t>{42});
        EXPECT_EQ(used, 12345u);
        // Each reason in the table needs a text distinct from the one for success.
        EXPECT_STRNE(state::describe(m.expected), state::describe(Refusal::kNone));
    }
}

// The three reading steps a stream reader takes agree with decode: the
// header alone is judged on 16 bytes, the size of the rest from the fixed
// part, so a reader never asks a stream for more than the record.
TEST(StateRecord, StepsTellTheRecordsSizeBeforeItsBody) {
    // The 12 fixed bytes are current, P and N; a chunk's 4 are its size. From 16 + 12 = 28 bytes
    // checkFixed must already arrive at the full 124.
    const std::vector<uint8_t> bytes = state::encode(programRecord());
    EXPECT_EQ(state::checkHeader(bytes.data(), state::kHeaderBytes, programShape()), Refusal::kNone);
    EXPECT_EQ(state::fixedBytes(state::kPrograms), 12u);
    EXPECT_EQ(state::fixedBytes(state::kChunk), 4u);
    uint64_t total = 0;
    ASSERT_EQ(state::checkFixed(bytes.data(), state::kHeaderBytes + 12, programShape(), total), Refusal::kNone);
    EXPECT_EQ(total, bytes.size());

    std::vector<uint8_t> big = state::encode(chunkRecord());
    // Exactly 16 MiB is the largest size accepted; one byte more is refused in the table above.
    // The vector still holds only 25 bytes, so the total of 20 + 16777216 can come only from the
    // size field, not from the bytes present.
    putU32(big, 16, 16u << 20);
    ASSERT_EQ(state::checkFixed(big.data(), state::kHeaderBytes + 4, chunkShape(), total), Refusal::kNone);
    EXPECT_EQ(total, 20u + (16u << 20));
}

}  // namespace
