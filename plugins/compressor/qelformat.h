// The compressor's own parameter formatters. They write at most five
// characters where they can (the base's formatters write eight), so that
// the texts fit the editor's value display.
#pragma once

// Sign, the integer digits, ".", then as many truncated decimals as bring
// the text to five characters (none if it is already five or longer):
// 5 gives "5.000", 48.5 gives "48.50", 150 gives "150.0", -23.1 gives
// "-23.1", -166.5 gives "-166.". Values beyond -9999999 or 99999999 (and NaN)
// give " Huge!  ". `text` must hold at least 9 bytes.
void float2string2(float value, char* text);

// value <= 0 (and NaN): "-" followed by the byte 0xFA, the infinity sign of
// the editor's bitmap font. Otherwise float2string2 of 20*log10(value),
// rounded to a float first.
void dB2string2(float value, char* text);
