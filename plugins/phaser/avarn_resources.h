// The phaser editor's pictures and layout: resource IDs, picture sizes and
// frame layouts, and where every control sits in the 500 x 333 window. Shared
// by the editor (avarneditor.cpp) and the art generator (art_phaser.cpp), so
// the pictures are drawn exactly where the controls show them.
#pragma once

namespace avarn {

// A rectangle in window pixels: left, top, right, bottom (right and bottom
// exclusive).
struct Box {
    int left, top, right, bottom;
    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
};

// --- Pictures ----------------------------------------------------------------

enum ResourceId : long {
    kBackgroundId = 136,   // JPEG 500 x 333: the window, with every caption and frame
    kKnobBackId = 138,     // JPEG 27 x 27: the knob (all ten knobs)
    kKnobHandleId = 139,   // BMP 7 x 7: the knob's pointer, white is see-through
    kStepDownId = 142,     // JPEG 21 x 34: released above, pressed below
    kExtendId = 143,       // JPEG 14 x 28: off above, on below
    kStepUpId = 144,       // JPEG 21 x 34: released above, pressed below
    kSliderBackId = 145,   // JPEG 19 x 243: the slider track (all three sliders)
    kSliderHandleId = 147, // BMP 17 x 10: the slider's cap, white is see-through
    kSplashId = 153,       // JPEG 319 x 170: the information picture
};

constexpr int kWidth = 500;
constexpr int kHeight = 333;
constexpr int kKnobSize = 27;
constexpr int kKnobHandleSize = 7;
constexpr int kStepWidth = 21;
constexpr int kStepFrameHeight = 17;  // two frames
constexpr int kExtendSize = 14;       // two square frames
constexpr int kSliderWidth = 19;
constexpr int kSliderHeight = 243;
constexpr int kSliderHandleWidth = 17;
constexpr int kSliderHandleHeight = 10;
constexpr int kSplashWidth = 319;
constexpr int kSplashHeight = 170;

// --- Controls ----------------------------------------------------------------

// The parameter indexes the controls drive (tags); 16, 17 and 400 are the
// editor's own.
enum Tag : long {
    kTagAttack = 0,
    kTagRelease = 1,
    kTagMinEnv = 2,
    kTagMaxEnv = 3,
    kTagEnvLfo = 4,
    kTagFreq = 5,
    kTagStereo = 6,
    kTagMinFreq = 7,
    kTagMaxFreq = 8,
    kTagExtend = 9,
    kTagStages = 10,
    kTagDist = 11,
    kTagFeedback = 12,
    kTagGain = 13,
    kTagDryWet = 14,
    kTagStepUp = 16,
    kTagStepDown = 17,
    kTagInfo = 400,
};

// What a knob's display shows.
enum class Readout {
    Milliseconds,  // ConvertMs
    ThreeDecimals, // Convert3Comma
    Drive,         // ConvertDist
    Plain,         // the kit's default "%2.2f"
};

struct KnobPlace {
    long tag;
    Box knob;
    Box display;
    Readout readout;
};

// In the order the editor creates them.
constexpr KnobPlace kKnobs[] = {
    {kTagAttack, {91, 86, 118, 113}, {83, 127, 125, 140}, Readout::Milliseconds},
    {kTagRelease, {143, 86, 170, 113}, {135, 127, 177, 140}, Readout::Milliseconds},
    {kTagMinEnv, {195, 86, 222, 113}, {187, 127, 229, 140}, Readout::ThreeDecimals},
    {kTagMaxEnv, {248, 86, 275, 113}, {240, 127, 282, 140}, Readout::ThreeDecimals},
    {kTagDist, {333, 67, 360, 94}, {325, 107, 367, 120}, Readout::Drive},
    {kTagFreq, {87, 226, 114, 253}, {80, 268, 122, 281}, Readout::ThreeDecimals},
    {kTagStereo, {140, 226, 167, 253}, {132, 268, 174, 281}, Readout::Plain},
    {kTagMinFreq, {193, 226, 220, 253}, {184, 268, 226, 281}, Readout::ThreeDecimals},
    {kTagMaxFreq, {243, 226, 270, 253}, {237, 268, 279, 281}, Readout::ThreeDecimals},
    {kTagFeedback, {333, 161, 360, 188}, {325, 199, 367, 212}, Readout::Plain},
};
constexpr int kKnobCount = sizeof kKnobs / sizeof kKnobs[0];

struct SliderPlace {
    long tag;
    Box track;
};

// In the order the editor creates them.
constexpr SliderPlace kSliders[] = {
    {kTagEnvLfo, {39, 59, 58, 302}},
    {kTagGain, {456, 59, 475, 302}},
    {kTagDryWet, {400, 59, 419, 302}},
};
constexpr int kSliderCount = sizeof kSliders / sizeof kSliders[0];

// The handle's top edge at value 1 (highest) and at value 0 (lowest), in
// window coordinates. The lower one is the track height minus the handle
// height plus 58.
constexpr int kSliderTopPos = 67;
constexpr int kSliderBottomPos = kSliderHeight - kSliderHandleHeight + 58;  // 291
// The handle sits one pixel in from the track's left edge.
constexpr int kSliderHandleInset = 1;

// Buttons: the top-left corner; the size comes from the picture (its width,
// half its height).
constexpr int kStepUpLeft = 336, kStepUpTop = 253;
constexpr int kStepDownLeft = 336, kStepDownTop = 294;
constexpr int kExtendLeft = 265, kExtendTop = 294;
constexpr Box kStageDisplay = {325, 275, 367, 288};
constexpr Box kInfoArea = {446, 5, 487, 23};
// Where the information picture shows (its size placed here).
constexpr int kSplashLeft = 50, kSplashTop = 50;

// Displays: fill and frame colour, text colour.
constexpr int kDisplayBack = 140;
constexpr int kDisplayText = 20;

}  // namespace avarn
