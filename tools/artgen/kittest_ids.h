// Pictures of the kit's test editor (resources/kittest/<id>.<ext>): IDs,
// sizes and the probe colours the art generator paints, so the pixel tests
// can tell which part of a picture shows.
//
// Each picture also has a 2x version (<id>@2x.<ext>, twice each size, the
// same format, film strips with the same frame count), painted with the
// same colours; where a 1x picture marks single pixels, its 2x version marks
// single device pixels, so a test can tell the 2x picture drawn 1:1 from a
// 1x picture blown up or filtered.
#pragma once

namespace kittest {

enum ResourceId : long {
    kBackground = 1,   // PNG 240 x 160
    kKnobStrip = 2,    // PNG 20 x 200: 10 frames of 20 x 20
    kKnobBack = 3,     // JPEG 27 x 27
    kKnobHandle = 4,   // BMP 24-bit 7 x 7
    kSliderTrack = 5,  // PNG 19 x 100
    kSliderHandle = 6, // BMP 24-bit 17 x 10
    kOnOff = 7,        // PNG 30 x 40: off above, on below
    kKick = 8,         // PNG 21 x 34: 2 images of 21 x 17
    kSplash = 9,       // PNG 120 x 80
    kSwitch = 10,      // PNG 42 x 34: 2 images of 42 x 17
    kMovie = 11,       // PNG 30 x 20: 2 images of 30 x 10
    kMissing = 99,     // not embedded on purpose
};

constexpr int kWidth = 240;
constexpr int kHeight = 160;
constexpr int kKnobFrames = 10;
constexpr int kKnobFrameSize = 20;

struct Rgb {
    unsigned char r, g, b;
};

// Background pixel (x, y) of the picture at `scale` (1 or 2; x and y in its
// own pixels): r = x / scale, g = y / scale (the logical pixel, both below
// 240), b = 40, plus 60 in the right and 120 in the lower device pixel of a
// logical pixel at scale 2. Every pixel tells where it came from, and none
// is white.
inline Rgb backgroundAt(int x, int y, int scale = 1) {
    const int subX = x % scale, subY = y % scale;
    return {static_cast<unsigned char>(x / scale), static_cast<unsigned char>(y / scale),
            static_cast<unsigned char>(40 + 60 * subX + 120 * subY)};
}
// Film-strip frame i: red 20 * i + 10, green 100, blue 200; its four corner
// pixels are pure white (left out when drawn transparently): at 2x only the
// four corner device pixels of each 40 x 40 frame.
inline Rgb knobFrame(int i) { return {static_cast<unsigned char>(20 * i + 10), 100, 200}; }
constexpr Rgb kKnobBackColor = {60, 60, 160};
// On white: the pixels whose centres lie within 3 pixels of the picture's
// centre (radius 6 about the centre of the 14 x 14 picture at 2x).
constexpr Rgb kHandleColor = {250, 20, 20};
constexpr Rgb kTrackColor = {30, 90, 30};
constexpr Rgb kSliderHandleColor = {240, 240, 20};
constexpr Rgb kOffColor = {200, 0, 0};
constexpr Rgb kOnColor = {0, 200, 0};
constexpr Rgb kKickUp = {0, 0, 150};
constexpr Rgb kKickDown = {150, 150, 255};
constexpr Rgb kSplashColor = {255, 128, 0};
constexpr Rgb kSwitchLeft = {100, 0, 100};
constexpr Rgb kSwitchRight = {0, 100, 100};
constexpr Rgb kMovieOff = {50, 50, 50};
constexpr Rgb kMovieOn = {220, 220, 0};

}  // namespace kittest
