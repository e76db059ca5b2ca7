// The five-character formatters, byte for byte.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "qelformat.h"

namespace {

std::string f2s(float v) {
    char text[256];
    std::memset(text, 'x', sizeof text);
    float2string2(v, text);
    return text;
}

std::string db2s(float v) {
    char text[256];
    std::memset(text, 'x', sizeof text);
    dB2string2(v, text);
    return text;
}

const std::string kMinusInfinity = std::string("-") + static_cast<char>(0xFA);

TEST(Float2String2, TextsOfTheCompressorsValues) {
    const struct {
        float value;
        const char* text;
    } cases[] = {
        {5.0f, "5.000"},                     // attack 0
        {145.0f * 0.3f + 5.0f, "48.50"},     // attack 0.3 (48.500002 ms)
        {145.0f * 0.1f + 5.0f, "19.50"},     // release 0.1
        {150.0f, "150.0"},                   // attack 1
        {0.0f, "0.000"},                     // amount 0
        {50.0f * 0.6f, "30.00"},             // amount 0.6
        {50.0f, "50.00"},                    // amount 1
        {-23.1f, "-23.1"},
        {-166.5f, "-166."},
        {std::nextafter(-166.0f, -200.0f), "-166."},
        {0.9f, "0.899"},                     // digits of the float, 0.899999976
        {9.99999f, "9.999"},                 // truncated, never rounded
        {-0.5f, "-0.50"},
        {-0.001f, "-0.00"},
        {12345.6f, "12345."},
        {1234567.0f, "1234567."},
        {-10000000.0f, " Huge!  "},
        {100000000.0f, " Huge!  "},
        {NAN, " Huge!  "},
    };
    for (const auto& c : cases) EXPECT_EQ(f2s(c.value), c.text) << c.value;
}

// Integer parts too long for the text still give at most eight characters.
TEST(Float2String2, LongIntegerPartsStayWithinEightCharacters) {
    for (float v : {-9999999.0f, -1234567.0f, 10000000.0f, 99999999.0f, 12345678.0f})
        EXPECT_LE(f2s(v).size(), 8u) << v;
}

TEST(DB2String2, DecibelTexts) {
    EXPECT_EQ(db2s(1.0f), "0.000");
    EXPECT_EQ(db2s(2.0f), "6.020");  // input gain at 1
    EXPECT_EQ(db2s(0.5f), "-6.02");
    // The default output gain, 0.05*0.6 / (1 - 0.95*0.6) = 0.0697674.
    const float out06 = ((1.0f + (-0.95f)) * 0.6f) / (1.0f - 0.95f * 0.6f);
    EXPECT_EQ(db2s(out06), "-23.1");
    // Just below -166 dB the text is the integer part and the point.
    EXPECT_EQ(db2s(static_cast<float>(std::pow(10.0, -166.2 / 20.0))), "-166.");
    EXPECT_EQ(db2s(0.0f), kMinusInfinity);
    EXPECT_EQ(db2s(-1.0f), kMinusInfinity);
    EXPECT_EQ(db2s(NAN), kMinusInfinity);
    EXPECT_EQ(db2s(0.0f).size(), 2u);
}

}  // namespace
