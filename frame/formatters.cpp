/*
 * Turns parameter values and program names into short display texts. The number formatters fill at
 * most eight characters and the terminator; a decibel text is a linear factor converted first and
 * then handed to float2string, so it shares that method's limits and truncation. Whole numbers and
 * names go through copyText, which cuts them to the room there is.
 */
#include "formatters.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace vst2 {

void copyText(char* dst, const char* src, size_t capacity) {
    if (!dst || capacity == 0) return;
    size_t n = 0;
    if (src) {
        // n + 1 keeps a byte free for the terminator, so a capacity of 1 gives an empty text.
        while (n + 1 < capacity && src[n] != '\0') {
            dst[n] = src[n];
            ++n;
        }
    }
    dst[n] = '\0';
}

void float2string(float value, char* text) {
    double v = value;
    // The limits are what eight characters can hold: 99999999, or seven digits after a minus sign.
    // Both infinities end here too.
    if ((v < 0 && -v > 9999999.0) || v > 99999999.0 || std::isnan(v)) {
        std::strcpy(text, " Huge!  ");
        return;
    }
    char buf[16];
    int n = 0;
    if (v < 0) {
        buf[n++] = '-';
        v = -v;
    }
    const double whole = std::floor(v);
    n += std::snprintf(buf + n, sizeof buf - static_cast<size_t>(n), "%lld",
                       static_cast<long long>(whole));
    if (n > 8) n = 8;  // eight integer digits after a sign: any text of 8 will do
    if (n < 8) {
        buf[n++] = '.';
        // A float's fraction has at most 24 significant bits, so each step of
        // times ten stays exact in double and the digits are the true ones.
        double frac = v - whole;
        // Fills the text up to eight characters: -12.5 gives "-12.5000", while 1234567 has no room
        // for decimals and ends in its point.
        while (n < 8) {
            frac *= 10.0;
            int digit = static_cast<int>(frac);
            if (digit > 9) digit = 9;
            frac -= digit;
            buf[n++] = static_cast<char>('0' + digit);
        }
    }
    buf[n] = '\0';
    std::memcpy(text, buf, static_cast<size_t>(n) + 1);
}

void dB2string(float value, char* text) {
    if (value <= 0 || std::isnan(value)) {
        std::strcpy(text, "  -oo   ");
        return;
    }
    // A factor of 10 gives "20.00000", a factor of 1 gives "0.000000".
    float2string(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text);
}

void long2string(long value, char* text) {
    if (value > 99999999L) {
        std::strcpy(text, " Huge!  ");
        return;
    }
    char buf[32];
    // Right-aligned in seven columns, so 42 gets five leading spaces; an eight-digit number widens
    // the field by one.
    std::snprintf(buf, sizeof buf, "%7ld", value);
    copyText(text, buf, 9);
}

void programDisplayName(const char* name, long programIndex, char* text) {
    constexpr size_t kCapacity = 24;
    if (std::strcmp(name, "Init") == 0) {
        char buf[48];
        std::snprintf(buf, sizeof buf, "%s %ld", name, programIndex + 1);
        copyText(text, buf, kCapacity);
    } else {
        copyText(text, name, kCapacity);
    }
}

}  // namespace vst2
