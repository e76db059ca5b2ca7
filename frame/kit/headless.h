// The editor kit's headless protocol: how a host renders an editor without a
// display and feeds it pointer gestures. Plain C layout, no kit types, so a
// host can include it on its own.
//
// Every request goes through the dispatcher's vendor-specific opcode:
//
//   dispatcher(effVendorSpecific (50), index = kKitHeadlessCode,
//              value = one of KitHeadlessRequest, ptr = request record, opt = 0)
//
// An effect without a kit editor answers 0 to all of them; a kit editor
// answers 1 when the request was carried out and 0 when it was refused.
//
//   kKitHeadlessOpen    ptr unused. Opens the editor into an offscreen image
//                       (the editor's own open with no host window). Refused
//                       while the editor is open.
//   kKitHeadlessClose   ptr unused. Closes an editor opened headless.
//   kKitHeadlessIdle    ptr unused. One idle pass: pending updates, dirty
//                       views redrawn. Also done by effEditIdle.
//   kKitHeadlessRender  ptr = KitImage*. Runs an idle pass, then copies the
//                       editor's whole picture in device pixels into the
//                       host's buffer, top-left aligned, as R, G, B, A bytes
//                       (A is 255). Refused when the buffer is smaller than the
//                       editor's device size (effEditGetRect) or when no
//                       editor is open. Works for an X11 editor too.
//   kKitHeadlessPointer ptr = KitPointerScript*. Plays pointer samples (see
//                       below), then runs an idle pass. Headless editors only.
//   kKitSetScale        ptr unused, opt = the host's scale (device pixels per
//                       logical pixel), clamped to 1 .. 4; opt <= 0 forgets
//                       the host's scale (SUITE_UI_SCALE, the X server's
//                       Xft.dpi for a real window, or 1 apply again). Refused
//                       (0, nothing changed) for NaN and infinities. Open or
//                       closed, on the window thread. While open the editor is
//                       made anew at the new scale in place (same window,
//                       controls and their state kept, the whole picture
//                       redrawn at the next idle) and, when its device size
//                       changed, asks the host for the new size with
//                       audioMasterSizeWindow (index = device width, value =
//                       device height). Inside a mouse gesture the change
//                       waits for the gesture's end.
//
// Sizes and coordinates: the editor lays itself out in logical pixels; its
// window, its rectangle (effEditGetRect) and its picture are the device size,
// lround(logical size x scale). A headless editor's scale is the host's
// (kKitSetScale), else SUITE_UI_SCALE, else 1.
//
// Pointer script: samples in window (device) coordinates, each taken as the
// logical pixel floor(device / scale), with button bits (1 left,
// 2 middle, 4 right, 8 shift, 16 control). A sample whose buttons include a
// mouse button where the previous sample had none is a press: the view under
// it gets its mouse call. While a view's mouse call runs, it reads the
// current sample; each of its idle passes (doIdleStuff) moves on to the next
// sample. When the samples run out the pointer stays at the last position
// with no button held, so every gesture ends. Samples left after a view's
// mouse call returns are played on: a later press starts a new gesture.
// A click at (x, y) is {x, y, 1}, {x, y, 0}; a drag adds held samples on the
// way. Headless gestures are not paced by sleeps.
#pragma once

#include <stdint.h>

// 'KitH' as the suite shifts four characters into an int32 (first character
// in the most significant byte).
#define KIT_FOURCC(a, b, c, d) \
    ((int32_t)(((uint32_t)(a) << 24) | ((uint32_t)(b) << 16) | ((uint32_t)(c) << 8) | (uint32_t)(d)))

enum { kKitHeadlessCode = KIT_FOURCC('K', 'i', 't', 'H') };

enum KitHeadlessRequest {
    kKitHeadlessOpen = 1,
    kKitHeadlessClose = 2,
    kKitHeadlessIdle = 3,
    kKitHeadlessRender = 4,
    kKitHeadlessPointer = 5,
    kKitSetScale = 6,
};

enum KitButtons {
    kKitLeftButton = 1,
    kKitMiddleButton = 2,
    kKitRightButton = 4,
    kKitShift = 8,
    kKitControl = 16,
};

// A host-owned RGBA picture: `stride` bytes per row, at least width * 4.
struct KitImage {
    int32_t width;
    int32_t height;
    int32_t stride;
    uint8_t* pixels;
};

struct KitPointerSample {
    int32_t x;
    int32_t y;
    int32_t buttons;
};

struct KitPointerScript {
    int32_t count;
    const struct KitPointerSample* samples;
};
