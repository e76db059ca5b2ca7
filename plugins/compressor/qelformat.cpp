#include "qelformat.h"

#include <cmath>
#include <cstring>

void float2string2(float value, char* text) {
    // Worked in double: a float's integer and fractional parts and up to
    // 10^4 times its fraction are exact there, so the digits are the true
    // digits of the float, truncated.
    const double v = value;
    const bool neg = v < 0;
    const double m = std::fabs(v);
    if ((neg && m > 9999999.0) || v > 99999999.0 || std::isnan(v)) {
        std::strcpy(text, " Huge!  ");
        return;
    }

    // Integer digits, last digit first; at most as many as leave the text
    // (sign, digits and point) within eight characters.
    const double whole = std::floor(m);
    char digits[8];
    int nDigits = 0;
    double q = whole;
    do {
        digits[nDigits++] = static_cast<char>('0' + static_cast<int>(std::fmod(q, 10.0)));
        q = std::floor(q / 10.0);
    } while (q >= 1.0 && (neg ? 1 : 0) + nDigits + 1 < 8);

    int n = 0;
    if (neg) text[n++] = '-';
    while (nDigits > 0) text[n++] = digits[--nDigits];
    text[n++] = '.';

    if (n < 5) {
        const int k = 5 - n;
        double scale = 1.0;
        for (int i = 0; i < k; ++i) scale *= 10.0;
        long f = static_cast<long>((m - whole) * scale);
        for (int i = k - 1; i >= 0; --i) {
            text[n + i] = static_cast<char>('0' + f % 10);
            f /= 10;
        }
        n += k;
    }
    text[n] = '\0';
}

void dB2string2(float value, char* text) {
    if (value <= 0 || std::isnan(value)) {
        text[0] = '-';
        text[1] = static_cast<char>(0xFA);
        text[2] = '\0';
        return;
    }
    float2string2(static_cast<float>(20.0 * std::log10(static_cast<double>(value))), text);
}
