// The compressor's pictures.
#include <string>

#include "artgen.h"
#include "ctextdisplay.h"

namespace {

using namespace art;

// --- Compressor: the glyph strip ("ascii", 110) ------------------------------

// UTF-8 text of glyph g.
std::string glyphText(int g) {
    for (const auto& cw : kAsciiCharWidths) {
        if (asciiGlyph(static_cast<unsigned char>(cw[0])) != g) continue;
        if (cw[0] == 0xFA) return "\xE2\x88\x9E";  // U+221E infinity
        return std::string(1, static_cast<char>(cw[0]));
    }
    return "";
}

// Light violet glyphs on black, each centred in its own columns on a common
// baseline and squeezed where the face is wider than the cell.
void paintAscii(cairo_t* cr) {
    rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    const double baseline = 13.0;
    for (int g = 0; g < kAsciiGlyphCount; ++g) {
        const std::string text = glyphText(g);
        const double cellX = ASCII[g], cellW = DASCII[g];
        if (text == " ") continue;
        cairo_save(cr);
        cairo_rectangle(cr, cellX, 0, cellW, kAsciiStripHeight);
        cairo_clip(cr);
        const bool wide = g == asciiGlyph(0xFA);
        useFace(cr, wide ? 15.0 : 12.5, true);
        cairo_text_extents_t te;
        cairo_text_extents(cr, text.c_str(), &te);
        const double room = cellW - 1.0;  // one dark column between glyphs
        const double sx = te.width > room ? room / te.width : 1.0;
        const double inkLeft = cellX + (cellW - te.width * sx) / 2.0;
        cairo_translate(cr, inkLeft - te.x_bearing * sx, wide ? baseline - 1.0 : baseline);
        cairo_scale(cr, sx, 1.0);
        rgb(cr, 205, 175, 255);
        cairo_move_to(cr, 0, 0);
        cairo_show_text(cr, text.c_str());
        cairo_restore(cr);
    }
}

void addCompressorPictures(std::vector<Picture>& p) {
    p.push_back({"compressor", kAsciiResourceId, Format::Png, kAsciiStripWidth, kAsciiStripHeight,
                 paintAscii});
}

const Registrar reg(addCompressorPictures);

}  // namespace
