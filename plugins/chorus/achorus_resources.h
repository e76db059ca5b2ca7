// The chorus editor's pictures and layout: resource IDs, picture sizes and
// the rectangles of the controls, in editor window pixels. Shared by the
// editor and the art generator, so that the captions, sockets and scales the
// background carries sit exactly under and around the controls.
//
// Every picture is a PNG with an 8-bit palette. Pure white (255, 255, 255)
// is the see-through colour of the pictures drawn transparently (the knob
// strip and the slider handle) and appears nowhere else in them.
#pragma once

namespace lumbra {

enum ResourceId : long {
    kKnobsId = 104,             // "Knobs": 25 x 775, 31 frames of 25 x 25
    kSliderItemId = 105,        // "SliderItem": 16 x 16 slider handle
    kSliderBackgroundId = 106,  // "SliderBackground": 40 x 123, unlit | lit track
    kBackgroundId = 107,        // "Background": 307 x 171
    kLogoId = 108,              // "Logo": 59 x 25, one image
    kButtonsId = 109,           // "Buttons": 21 x 20, off above, on below
};

constexpr int kEditorWidth = 307;
constexpr int kEditorHeight = 171;

constexpr int kKnobSize = 25;
constexpr int kKnobFrames = 31;

constexpr int kTrackWidth = 20;  // one track; the picture holds two side by side
constexpr int kTrackHeight = 123;
constexpr int kHandleSize = 16;
constexpr int kHandleOffsetH = 2;  // the handle's left edge within the track

constexpr int kLogoWidth = 59;
constexpr int kLogoHeight = 25;

constexpr int kButtonWidth = 21;
constexpr int kButtonHeight = 10;  // one state; the picture holds two

struct Rect {
    int left, top, right, bottom;
};

// Knobs in the editor's field order: Delay1, Speed1, Depth1, FeedBack1,
// Delay2, Speed2, Depth2, FeedBack2. Columns step 45 pixels to the right.
constexpr int kKnobCount = 8;
constexpr int kKnobColumnLeft[4] = {52, 97, 142, 187};  // Delay, Speed, Depth, Feedback
constexpr int kKnobRowTop[2] = {31, 67};                // Left, Right
constexpr long kKnobTag[kKnobCount] = {0, 2, 1, 3, 4, 6, 5, 7};
constexpr Rect knobRect(int i) {
    return {kKnobColumnLeft[i % 4], kKnobRowTop[i / 4], kKnobColumnLeft[i % 4] + kKnobSize,
            kKnobRowTop[i / 4] + kKnobSize};
}

// The sliders: Dry, and Wet 32 pixels to its right.
constexpr Rect kDryRect = {236, 32, 236 + kTrackWidth, 32 + kTrackHeight};
constexpr Rect kWetRect = {268, 32, 268 + kTrackWidth, 32 + kTrackHeight};
// Window positions of the handle's top at the highest and the lowest value.
constexpr long kHandleHighest = 32;
constexpr long kHandleLowest = 32 + kTrackHeight - kHandleSize - 1;  // 138

constexpr Rect kLogoRect = {154, 135, 154 + kLogoWidth, 135 + kLogoHeight};

// Serial, Parallel (71 to the right) and Invert (73 further).
constexpr Rect kSerialRect = {48, 116, 48 + kButtonWidth, 116 + kButtonHeight};
constexpr Rect kParallelRect = {119, 116, 119 + kButtonWidth, 116 + kButtonHeight};
constexpr Rect kInvertRect = {192, 116, 192 + kButtonWidth, 116 + kButtonHeight};

// Tags that are not parameter indexes: the logo, and SerialMod inverted.
constexpr long kLogoTag = -1;
constexpr long kParallelTag = -10;

}  // namespace lumbra
