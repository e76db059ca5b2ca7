// The compressor editor's pictures and layout: resource IDs, picture sizes,
// frame layouts and every control's rectangle. Shared by the editor and the
// art generator, so the art is drawn around exactly where the controls sit.
#pragma once

namespace qel {

// Picture resources (PNG).
constexpr long kBackgroundId = 105;  // "background": the whole editor picture
constexpr long kKnobStripId = 106;   // "knob": the knob film strip
constexpr long kSaturateId = 107;    // "saturate": the on/off switch, off above, on below
constexpr long kSplashId = 109;      // "splash": the information picture
// The text display's glyph strip is 110 (ctextdisplay.h).

constexpr int kEditorWidth = 288;
constexpr int kEditorHeight = 168;

// Knob strip: frames of 28 x 26 stacked top to bottom, frame 0 for value 0.
constexpr int kKnobFrames = 60;
constexpr int kKnobWidth = 28;
constexpr int kKnobHeight = 26;
// The pointer sweeps 270 degrees, from the lower left through the top to
// the lower right.
constexpr double kKnobSweepDegrees = 270.0;

// On/off switch: two states of 30 x 31.
constexpr int kSwitchWidth = 30;
constexpr int kSwitchHeight = 31;

// A rectangle as the kit's CRect holds it: right and bottom exclusive.
struct Box {
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

// Knobs by parameter index (the tag): input gain, attack, release, amount,
// output gain. All share one top edge.
constexpr int kKnobTop = 55;
constexpr int kKnobLeft[5] = {52, 91, 130, 168, 207};
constexpr const char* kKnobLabel[5] = {"Input", "Attack", "Release", "Amount", "Output"};
constexpr Box knobBox(int tag) {
    return {kKnobLeft[tag], kKnobTop, kKnobLeft[tag] + kKnobWidth, kKnobTop + kKnobHeight};
}

constexpr int kSaturateTag = 5;
constexpr Box kSwitchBox = {169, 94, 169 + kSwitchWidth, 94 + kSwitchHeight};

// The bitmap-font text display. Its glyphs are 17 rows high, one more than
// the display: the row below it belongs to the display's window in the art.
constexpr int kDisplayTag = 400;
constexpr Box kDisplayBox = {58, 98, 152, 114};

// Information areas: each click shows the information picture over the
// whole editor, the next hides it. 1: the information button, 2: the
// lettering at the bottom right, 3: the name plate at the top left.
constexpr int kInfoTag = 500;  // 500, 501, 502
constexpr int kInfoAreas = 3;
constexpr Box kInfoBox[kInfoAreas] = {
    {208, 94, 234, 121},
    {124, 134, 271, 159},
    {15, 8, 94, 35},
};
constexpr Box kSplashShown = {0, 0, kEditorWidth, kEditorHeight};

}  // namespace qel
