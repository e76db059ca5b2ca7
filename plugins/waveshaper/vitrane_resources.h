// The waveshaper editor's pictures and layout: resource IDs, picture sizes
// and where each control sits in the window. Shared by the editor and the
// art generator (tools/artgen/art_waveshaper.cpp), so the art is drawn
// around the controls exactly where they are.
#pragma once

namespace vitrane {

// Rectangles in window pixels; right and bottom are exclusive.
struct Box {
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

// --- Pictures -----------------------------------------------------------------

enum ResourceId {
    kBackgroundId = 136,        // JPEG, the window
    kShaperBackgroundId = 138,  // JPEG, under the curve
    kShaperHandleId = 139,      // BMP, point marker; pure white is transparent
    kKnobHandId = 142,          // BMP, knob handle; pure white is transparent
    kKnobBackId = 143,          // JPEG
    kSwitchId = 144,            // JPEG, two positions one above the other
    kSliderBackId = 145,        // JPEG, slider track
    kSliderHandId = 147,        // BMP, slider handle; pure white is transparent
    kSplashId = 153,            // JPEG
};

constexpr int kEditorWidth = 568, kEditorHeight = 290;
constexpr int kShaperSize = 267;  // the curve view and its background
constexpr int kShaperHandleSize = 13;
constexpr int kKnobSize = 43;
constexpr int kKnobHandSize = 6;
constexpr int kSwitchWidth = 42, kSwitchImageHeight = 17, kSwitchImages = 2;
constexpr int kSliderBackWidth = 19, kSliderBackHeight = 243;
constexpr int kSliderHandWidth = 12, kSliderHandHeight = 19;
constexpr int kSplashSize = 268;

// --- Controls -------------------------------------------------------------------

// The name plate: the splash screen's click area, and where the splash
// picture shows.
constexpr Box kNamePlate = {14, 18, 89, 268};
constexpr Box kSplashDisplay = {167, 11, 167 + kSplashSize, 11 + kSplashSize};
constexpr int kSplashTag = 100;

// The curve view (tag 0).
constexpr int kShaperLeft = 167, kShaperTop = 11;
constexpr Box kShaperBox = {kShaperLeft, kShaperTop, kShaperLeft + kShaperSize, kShaperTop + kShaperSize};
// Margin of the curve view between its edge and the handles' reach.
constexpr int kShaperMargin = 4;
// Where unit coordinates 0 and 1 fall in the curve view: half a handle
// (truncated) plus one, plus the margin, from each edge.
constexpr int kShaperUnitMin = kShaperHandleSize / 2 + 1 + kShaperMargin;                 // 11
constexpr int kShaperUnitMax = kShaperSize - kShaperMargin - (kShaperHandleSize / 2 + 1) - 1;  // 255

// Knob, switch and slider top-left corners, by parameter (tag) 1 to 7.
struct Corner {
    int left, top;
};
constexpr Corner kPreGainKnob = {108, 71};
constexpr Corner kPreFilterKnob = {107, 207};
constexpr Corner kPostGainKnob = {453, 207};
constexpr Corner kPostFilterKnob = {453, 71};
constexpr Corner kPreSwitch = {107, 262};
constexpr Corner kPostSwitch = {454, 130};
constexpr Corner kDryWetSlider = {539, 22};

constexpr Box knobBox(Corner c) { return {c.left, c.top, c.left + kKnobSize, c.top + kKnobSize}; }
constexpr Box switchBox(Corner c) { return {c.left, c.top, c.left + kSwitchWidth, c.top + kSwitchImageHeight}; }
constexpr Box sliderBox(Corner c) {
    return {c.left, c.top, c.left + kSliderBackWidth, c.top + kSliderBackHeight};
}

// The slider's handle top travels between these window rows (the greatest is
// the track's height less the handle's, from the track's top), drawn three
// rows lower; value 0 (all wet) is at the bottom.
constexpr int kSliderMinPos = 25;
constexpr int kSliderMaxPos = kSliderBackHeight - kSliderHandHeight + kDryWetSlider.top;  // 246
constexpr int kSliderHandleOffsetX = 0, kSliderHandleOffsetY = 3;
// The slider clips its handle at the track's lowest handle position: the
// lowest rows of the handle picture that would fall beyond stay transparent.
constexpr int kSliderHandVisibleHeight =
    kSliderHandHeight - kSliderHandleOffsetY;  // rows shown at value 0

}  // namespace vitrane
