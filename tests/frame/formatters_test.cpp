// The base's text formatters and bounded copies, byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "formatters.h"

namespace {

// Pairs an input with the exact text expected for it, spaces included.
struct FloatCase {
    float value;
    const char* text;
};

class Float2String : public ::testing::TestWithParam<FloatCase> {};

// The buffer starts full of 'x' rather than zeros, so a missing terminator shows up as trailing
// characters instead of being hidden by a lucky zero.
TEST_P(Float2String, Text) {
    char text[16];
    std::memset(text, 'x', sizeof text);
    vst2::float2string(GetParam().value, text);
    EXPECT_STREQ(text, GetParam().text) << "value " << GetParam().value;
}

// Texts hold at most eight characters, sign and point included, and extra digits are cut, not
// rounded. -999999 still has room for its point as the eighth character, -9999999 has none left
// for it, and -10000000 would need nine characters, so it becomes the Huge text.
INSTANTIATE_TEST_SUITE_P(
    Cases, Float2String,
    ::testing::Values(FloatCase{0.5f, "0.500000"}, FloatCase{-1.5f, "-1.50000"},
                      FloatCase{48.5f, "48.50000"}, FloatCase{0.0f, "0.000000"},
                      FloatCase{0.1f, "0.100000"}, FloatCase{12.5f, "12.50000"},
                      FloatCase{-0.5f, "-0.50000"},
                      // digits of the float itself: 0.9f is 0.899999976
                      FloatCase{0.9f, "0.899999"}, FloatCase{0.7f, "0.699999"},
                      FloatCase{-0.9f, "-0.89999"}, FloatCase{64.0f, "64.00000"},
                      FloatCase{-64.0f, "-64.0000"}, FloatCase{1.0f, "1.000000"},
                      FloatCase{6.0205999f, "6.020599"}, FloatCase{-10.457575f, "-10.4575"},
                      FloatCase{1234567.0f, "1234567."}, FloatCase{-999999.0f, "-999999."},
                      FloatCase{-9999999.0f, "-9999999"}, FloatCase{12345678.0f, "12345678"},
                      FloatCase{-10000000.0f, " Huge!  "}, FloatCase{100000000.0f, " Huge!  "},
                      FloatCase{1e30f, " Huge!  "}, FloatCase{-1e30f, " Huge!  "}));

// The value is a linear gain shown as 20 * log10(value): 2 gives 6.0205999, cut to "6.020599".
// Zero and negative values have no logarithm and share the "-oo" text.
TEST(DB2String, Texts) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {0.0f, "  -oo   "}, {-1.0f, "  -oo   "}, {-1e-30f, "  -oo   "}, {1.0f, "0.000000"},
        {2.0f, "6.020599"}, {0.3f, "-10.4575"}, {0.5f, "-6.02059"}, {10.0f, "20.00000"},
    };
    for (const auto& c : cases) {
        char text[16];
        vst2::dB2string(c.value, text);
        EXPECT_STREQ(text, c.text) << "value " << c.value;
    }
}

// Short numbers are right-aligned in seven columns, and an eighth digit still fits. The two ends
// differ: 100000000 turns into the Huge text, while -123456789 is cut to its first eight
// characters.
TEST(Long2String, Texts) {
    const struct {
        long value;
        const char* text;
    } cases[] = {
        {5, "      5"},       {0, "      0"},         {-5, "     -5"},
        {1234567, "1234567"}, {99999999, "99999999"}, {100000000, " Huge!  "},
        {-123456789, "-1234567"},
    };
    for (const auto& c : cases) {
        char text[16];
        vst2::long2string(c.value, text);
        EXPECT_STREQ(text, c.text) << "value " << c.value;
        EXPECT_LE(std::strlen(text), 8u);
    }
}

// The last argument is the size of the destination with its terminator, so 8 leaves room for seven
// characters.
TEST(CopyText, BoundsAndTerminates) {
    char dst[8];
    std::memset(dst, 'x', sizeof dst);
    vst2::copyText(dst, "abcdefghijkl", sizeof dst);
    EXPECT_STREQ(dst, "abcdefg");

    // A null source counts as an empty string and still terminates the destination.
    vst2::copyText(dst, nullptr, sizeof dst);
    EXPECT_STREQ(dst, "");

    char one[1] = {'x'};
    vst2::copyText(one, "abc", 1);
    EXPECT_EQ(one[0], '\0');

    char untouched[2] = {'q', 'q'};
    // With size 0 there is no room even for the terminator, so nothing may be written.
    vst2::copyText(untouched, "abc", 0);
    EXPECT_EQ(untouched[0], 'q');

    // The source is never read past what is copied: a source without a
    // terminator inside the bound is fine.
    const char unterminated[4] = {'a', 'b', 'c', 'd'};
    char small[3];
    vst2::copyText(small, unterminated, sizeof small);
    EXPECT_STREQ(small, "ab");
}

// Only the exact name "Init" gets a number, the zero-based index plus one: 15 gives "Init 16". A
// trailing space or a longer word leaves the name as it is, and long names are cut to 23
// characters to fit the 24-byte buffer.
TEST(ProgramDisplayName, InitGetsItsNumber) {
    char text[24];
    vst2::programDisplayName("Init", 0, text);
    EXPECT_STREQ(text, "Init 1");
    vst2::programDisplayName("Init", 15, text);
    EXPECT_STREQ(text, "Init 16");
    vst2::programDisplayName("Init ", 2, text);
    EXPECT_STREQ(text, "Init ");
    vst2::programDisplayName("Initial", 2, text);
    EXPECT_STREQ(text, "Initial");
    vst2::programDisplayName("A name far longer than the record holds", 0, text);
    EXPECT_EQ(std::string(text), std::string("A name far longer than ").substr(0, 23));
}

}  // namespace
