// What a frame needs from the place it is shown: the X11 child window of the
// host's window, or nothing but the frame's own image (headless).
#pragma once

#include "headless.h"
#include "kit.h"

class FrameBackend {
public:
    virtual ~FrameBackend() = default;
    // Shows `rect` (device pixels) of the frame's image and flushes.
    virtual void present(const CRect& rect) = 0;
    // Handles the window's pending events (presses go to the frame).
    virtual void pumpEvents() = 0;
    // The pointer in the frame's logical pixels (the window's device pixel
    // divided by the scale, rounded down) and its button bits.
    virtual CPoint mouseLocation() = 0;
    virtual long mouseButtons() = 0;
    // One pass of a drag loop is over: move on (the next scripted sample, or
    // newly arrived events).
    virtual void step() = 0;
    virtual bool isHeadless() const = 0;
    // The X11 window the frame shows in; 0 headless.
    virtual unsigned long nativeWindow() const { return 0; }
    // The file descriptor of the window's display connection, for hosts that
    // wake the editor when events arrive (a VST 3 run loop); -1 headless.
    virtual int connectionFd() const { return -1; }
    // Plays a pointer script (headless only).
    virtual bool play(const KitPointerScript&) { return false; }
    // The frame made its image anew at another scale: show that one, at its
    // size (the X11 child window is resized in place).
    virtual void resize() {}
};

// Connects to the display and makes a child window of `parent` of the
// frame's device size; null when that is not possible.
FrameBackend* createX11Backend(CFrame* frame, unsigned long parent);
FrameBackend* createHeadlessBackend(CFrame* frame);
