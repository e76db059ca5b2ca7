// CTextDisplay: one line of text in the compressor's bitmap font. Each
// character is copied from the glyph strip "ascii" (resource 110, 620 x 17,
// 73 glyphs side by side from x = 0). Display only: it never changes a value
// and never notifies its listener.
#pragma once

#include <cstdint>

#include "kit.h"

// Resource ID of the glyph strip, shared with the art generator.
constexpr long kAsciiResourceId = 110;
constexpr int kAsciiStripWidth = 620;
constexpr int kAsciiStripHeight = 17;
constexpr int kAsciiGlyphCount = 73;

// The glyph of a character (its byte value, read unsigned), or -1 when the
// font has none. The one mapping used for the tables and for drawing.
constexpr int asciiGlyph(unsigned char c) {
    switch (c) {
        case ' ': return 72;
        case '.': return 62;
        case ',': return 63;
        case ';': return 64;
        case ':': return 65;
        case '/': return 67;
        case '-': return 68;
        case '+': return 69;
        case '=': return 70;
        case '?': return 71;
        case 0xFA: return 66;  // infinity sign
        default:
            if (c >= 'A' && c <= 'Z') return c - 'A';
            if (c >= 'a' && c <= 'z') return 26 + (c - 'a');
            if (c >= '0' && c <= '9') return 52 + (c - '0');
            return -1;
    }
}

// Widths in pixels of the glyphs in character order: A..Z, a..z, 0..9,
// . , ; :, the infinity sign, / - + = ?, space.
constexpr int kAsciiCharWidths[][2] = {
    {'A', 10}, {'B', 8},  {'C', 10}, {'D', 10}, {'E', 8},  {'F', 7},  {'G', 10}, {'H', 9},
    {'I', 4},  {'J', 7},  {'K', 9},  {'L', 8},  {'M', 11}, {'N', 9},  {'O', 11}, {'P', 8},
    {'Q', 12}, {'R', 9},  {'S', 8},  {'T', 10}, {'U', 9},  {'V', 10}, {'W', 13}, {'X', 9},
    {'Y', 9},  {'Z', 9},  {'a', 9},  {'b', 8},  {'c', 8},  {'d', 9},  {'e', 8},  {'f', 7},
    {'g', 9},  {'h', 8},  {'i', 4},  {'j', 7},  {'k', 8},  {'l', 4},  {'m', 12}, {'n', 8},
    {'o', 9},  {'p', 8},  {'q', 9},  {'r', 6},  {'s', 7},  {'t', 6},  {'u', 8},  {'v', 8},
    {'w', 12}, {'x', 9},  {'y', 8},  {'z', 9},  {'0', 9},  {'1', 9},  {'2', 9},  {'3', 9},
    {'4', 9},  {'5', 9},  {'6', 9},  {'7', 9},  {'8', 9},  {'9', 9},  {'.', 5},  {',', 5},
    {';', 6},  {':', 6},  {0xFA, 14}, {'/', 8}, {'-', 7},  {'+', 10}, {'=', 10}, {'?', 8},
    {' ', 5},
};

struct AsciiTables {
    int32_t dascii[256];  // width of glyph g; 0 past the last glyph
    int32_t ascii[256];   // x of glyph g in the strip: running sum of the widths
};

// Builds both tables: all entries 0, the widths stored by glyph, then the
// running sum. Evaluated at compile time, so no display ever sees a
// half-filled table.
constexpr AsciiTables fillasciitable() {
    AsciiTables t{};
    for (const auto& cw : kAsciiCharWidths) {
        const int g = asciiGlyph(static_cast<unsigned char>(cw[0]));
        if (g >= 0) t.dascii[g] = cw[1];
    }
    t.ascii[0] = 0;
    for (int g = 0; g < 255; ++g) t.ascii[g + 1] = t.ascii[g] + t.dascii[g];
    return t;
}

inline constexpr AsciiTables kAsciiTables = fillasciitable();
// The two process-wide tables, indexed by glyph number.
inline constexpr const int32_t (&DASCII)[256] = kAsciiTables.dascii;
inline constexpr const int32_t (&ASCII)[256] = kAsciiTables.ascii;

static_assert(kAsciiTables.ascii[kAsciiGlyphCount] == 619, "the glyph widths add up to 619");
static_assert(kAsciiTables.ascii[255] == 619, "x past the last glyph");

class CTextDisplay : public CControl {
public:
    // Capacity of the text, terminator included; at most kMaxDrawn are drawn.
    static constexpr int kTextSize = 260;
    static constexpr int kMaxDrawn = 256;

    CTextDisplay(const CRect& size, CControlListener* listener, long tag);
    ~CTextDisplay() override;

    // Any thread: copies the text (cut to the capacity) and marks the
    // display dirty so that the frame redraws it.
    void setText(const char* text);
    // The text as stored (up to kTextSize - 1 characters).
    void getText(char* text) const;
    void draw(CDrawContext* context) override;

private:
    // Characters are single atomics: setText may run on a host thread while
    // the window thread draws. A text changed during a draw leaves the
    // display dirty, so the next pass draws it whole.
    vst2::Relaxed<char> text[kTextSize];
    vst2::Relaxed<uint32_t> generation{0};
    CBitmap* fontBitmap;
};
