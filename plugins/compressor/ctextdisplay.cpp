/*
 * Stores text as single characters, which draw maps to glyphs and copies from one strip bitmap,
 * left to right, each advancing by its own width.
 */
#include "ctextdisplay.h"

CTextDisplay::CTextDisplay(const CRect& size, CControlListener* listener, long tag)
    : CControl(size, listener, tag, nullptr), fontBitmap(new CBitmap(kAsciiResourceId)) {
    text[0] = '\0';
}

CTextDisplay::~CTextDisplay() { fontBitmap->forget(); }

void CTextDisplay::setText(const char* t) {
    int i = 0;
    // A null pointer gives an empty text; longer text is cut at 259 characters to leave room for
    // the terminator.
    if (t)
        for (; i < kTextSize - 1 && t[i]; ++i) text[i] = t[i];
    text[i] = '\0';
    generation.store(generation.load() + 1);
    setDirty(true);
}

void CTextDisplay::getText(char* out) const {
    int i = 0;
    for (; i < kTextSize - 1; ++i) {
        out[i] = text[i].load();
        if (!out[i]) break;
    }
    // With no terminator found, i is 259 here, so out needs room for 260 characters.
    out[i] = '\0';
}

void CTextDisplay::draw(CDrawContext* context) {
    const uint32_t drawing = generation.load();
    // The glyphs are bitmaps; the font settings only set the context's state.
    context->setFontColor(kWhiteCColor);
    context->setFont(kSystemFont, 10);
    context->setFillColor(kBlackCColor);
    context->setFrameColor(kBlackCColor);
    context->drawRect(size);
    context->fillRect(size);

    long x = size.left + 3;
    const long top = size.top;
    const long bottom = top + fontBitmap->getHeight();
    for (int i = 0; i < kMaxDrawn; ++i) {
        const unsigned char c = static_cast<unsigned char>(text[i].load());
        if (!c) break;
        const int g = asciiGlyph(c);
        if (g < 0) continue;  // no glyph: nothing drawn, no gap
        // With size.left 0, "AB" puts A at x 3 from strip x 0 and B at x 13 from strip x 10.
        fontBitmap->draw(context, CRect(x, top, x + DASCII[g], bottom), CPoint(ASCII[g], 0));
        x += DASCII[g];
    }
    if (generation.load() == drawing) setDirty(false);
}
