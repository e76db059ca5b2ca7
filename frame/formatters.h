// Text formatters for parameter displays and the bounded text copy used at
// every edge where a text crosses to or from the host.
#pragma once

#include <cstddef>

namespace vst2 {

// Copies src into dst, which holds `capacity` bytes: at most capacity - 1
// characters and always the terminator. Reads src no further than it copies.
// A null src gives an empty text; a zero capacity writes nothing.
void copyText(char* dst, const char* src, size_t capacity);

// The eight-character formatters. `text` must hold at least 9 bytes.
// Digits are truncated toward zero and taken from the float value itself
// (computed in double, so 0.9f, stored as 0.899999976, shows 0.899999).
void float2string(float value, char* text);
void dB2string(float value, char* text);
void long2string(long value, char* text);

// The name a program shows: an untouched "Init" gets its number through
// "%s %ld" with program index + 1 ("Init 3"); any other name is copied.
// `text` holds kProgramNameCapacity (24) bytes.
void programDisplayName(const char* name, long programIndex, char* text);

}  // namespace vst2
