/*
 * Settles the editor's drawing scale, carries parameter changes from other threads to the window
 * thread and carries out headless requests. parameterChanged records bits and flags;
 * applyPendingParameters later turns them into setParameter calls. The `locked` flag keeps idle
 * passes, pointer scripts and scale changes apart: whoever finds it taken gives up or leaves the
 * work for the next idle. A subclass calls open before it makes its frame, so that openScale is
 * settled by then.
 */
#include <cairo.h>

#include <cmath>
#include <cstring>
#include <thread>

#include "backend.h"
#include "kit.h"

AEffGUIEditor::AEffGUIEditor(vst2::AudioEffect* e) : vst2::AEffEditor(e) {}

AEffGUIEditor::~AEffGUIEditor() {
    // A host may destroy the effect without closing the editor first.
    CFrame* f = frame;
    // Cleared before the delete, so that code running while the views are destroyed sees a closed
    // editor.
    frame = nullptr;
    delete f;
}

bool AEffGUIEditor::getRect(ERect** r) {
    if (!r) return false;
    CFrame* f = frame;
    if (f) {
        deviceRect.top = rect.top;
        deviceRect.left = rect.left;
        deviceRect.bottom = static_cast<int16_t>(rect.top + f->getDeviceHeight());
        deviceRect.right = static_cast<int16_t>(rect.left + f->getDeviceWidth());
    } else {
        // A host sizes its window from this before it opens the editor: the
        // open that follows keeps the scale chosen here.
        if (!scaleChosen || scaleUsed) {
            openScale = chooseScale(true);
            scaleChosen = true;
            // Further calls reuse this choice until an open sets the flag or a new host scale
            // clears scaleChosen.
            scaleUsed = false;
        }
        deviceRect.top = rect.top;
        deviceRect.left = rect.left;
        // Only the size is scaled, and rounded: a height of 301 at scale 1.5 gives 451.5, so 452.
        deviceRect.bottom = static_cast<int16_t>(rect.top + kit::deviceLength(rect.bottom - rect.top, openScale));
        deviceRect.right = static_cast<int16_t>(rect.left + kit::deviceLength(rect.right - rect.left, openScale));
    }
    *r = &deviceRect;
    return true;
}

// The first source that answers above 0 wins. With no host scale, nothing in the environment and a
// desktop scale of 1.5, a real window gets 1.5 and a headless editor 1.
double AEffGUIEditor::chooseScale(bool realWindow) const {
    if (hostScale > 0.0) return hostScale;
    const double env = kit::environmentScale();
    if (env > 0.0) return env;
    if (realWindow) {
        const double desktop = kit::desktopScale();
        if (desktop > 0.0) return desktop;
    }
    return 1.0;
}

bool AEffGUIEditor::setHostScale(double s) {
    if (!std::isfinite(s)) return false;
    // Clamped to 1 .. 4, so 5 is stored as 4; zero or less stores 0, which chooseScale skips.
    hostScale = s > 0.0 ? kit::acceptedScale(s) : 0.0;
    CFrame* f = frame;
    if (!f) {
        scaleChosen = false;  // the next getRect or open chooses again
        return true;
    }
    const double target = chooseScale(!f->isHeadless());
    if (tryLock()) {
        // Drops an older waiting scale, which the next idle would otherwise put back over this
        // one.
        pendingScale = 0.0;
        rescale(target);
        unlock();
    } else {
        // Inside idle: a mouse gesture runs; its views hold the context
        // and their positions. The next idle makes the change.
        pendingScale = target;
    }
    return true;
}

// Callers hold the lock, so no view is in the middle of a mouse call.
void AEffGUIEditor::rescale(double s) {
    CFrame* f = frame;
    openScale = s;
    if (!f || s == f->getScale()) return;
    const long w = f->getDeviceWidth(), h = f->getDeviceHeight();
    f->setScale(s);
    if (f->getDeviceWidth() != w || f->getDeviceHeight() != h) {
        if (effect) effect->callHost(vst2::audioMasterSizeWindow, static_cast<int32_t>(f->getDeviceWidth()),
                                     static_cast<intptr_t>(f->getDeviceHeight()));
    }
}

bool AEffGUIEditor::open(void* window) {
    systemWindow = window;
    // The scale of the frame the subclass makes next: a host that asked
    // for the rectangle first gets the window it sized for.
    if (headless)
        openScale = chooseScale(false);
    else if (!scaleChosen || scaleUsed)
        openScale = chooseScale(true);
    scaleChosen = true;
    // Marks the choice as spent, so a getRect after close chooses anew.
    scaleUsed = true;
    pendingScale = 0.0;
    // What was recorded while closed is stale: the subclass builds its
    // controls from the effect's values.
    pendingParameters.store(0);
    pendingAll.store(false);
    windowThread.store(std::this_thread::get_id());
    return true;
}

void AEffGUIEditor::parameterChanged(int32_t index, float value) {
    if (!frame) return;
    if (std::this_thread::get_id() == windowThread.load()) {
        setParameter(index, value);
        return;
    }
    // Index 5 sets bit 5; an index without a bit makes the next pass show every parameter. The
    // value is not kept, as that pass reads the effect's current one.
    if (index >= 0 && index < 64)
        pendingParameters.fetch_or(uint64_t{1} << index);
    else
        pendingAll.store(true);
    lastChanged.store(index);
}

void AEffGUIEditor::applyPendingParameters() {
    if (!frame || !effect) return;
    // The exchange reads and clears in one step, so a change recorded after it stays for the next
    // pass.
    const bool all = pendingAll.exchange(false);
    const uint64_t bits = pendingParameters.exchange(0);
    if (!all && !bits) return;
    const int32_t last = lastChanged.load();
    const int32_t params = effect->getNumParams();
    const int32_t count = all && params > 64 ? params : 64;
    bool lastPending = false;
    for (int32_t i = 0; i < count; ++i) {
        const bool changed = (all && i < params) || (i < 64 && (bits >> i) & 1u);
        if (!changed) continue;
        // Held back to the end: with 2, 5 and 9 changed and 5 last, the order is 2, 9, 5.
        if (i == last) {
            lastPending = true;
            continue;
        }
        setParameter(i, effect->getParameter(i));
    }
    if (lastPending) setParameter(last, effect->getParameter(last));
}

void AEffGUIEditor::close() {
    CFrame* f = frame;
    frame = nullptr;
    delete f;
    systemWindow = nullptr;
}

// Never waits, and fails for the holder too, which is how an idle nested in a mouse call does
// nothing.
bool AEffGUIEditor::tryLock() {
    bool expected = false;
    return locked.compare_exchange_strong(expected, true);
}

void AEffGUIEditor::unlock() { locked.store(false); }

void AEffGUIEditor::update() {
    CFrame* f = frame;
    if (f) f->update(f->getContext());
}

void AEffGUIEditor::draw(ERect*) {
    CFrame* f = frame;
    if (!f) return;
    f->draw(f->getContext());
    f->present();
}

void AEffGUIEditor::idle() {
    if (!tryLock()) return;
    if (frame) applyPendingParameters();
    if (pendingScale > 0.0) {
        const double s = pendingScale;
        pendingScale = 0.0;
        // Comes before the redraw below, so the new image is filled in the same pass.
        rescale(s);
    }
    CFrame* f = frame;
    if (f) {
        if (updateFlag.exchange(false)) update();
        f->idle();
    }
    unlock();
}

// Runs inside a mouse call, under the lock that idle or the pointer script already took, so it
// takes none and leaves pendingScale alone.
void AEffGUIEditor::doIdleStuff() {
    if (!frame) return;
    applyPendingParameters();
    CFrame* f = frame;
    if (!f) return;
    if (updateFlag.exchange(false)) update();
    f->update(f->getContext());
    f->present();
    if (effect) effect->callHost(vst2::audioMasterIdle);
    if (!f->isHeadless()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    // Moves a headless script to its next sample; without it a drag loop would wait for a release
    // that never comes.
    f->getBackend()->step();
}

intptr_t AEffGUIEditor::vendorSpecific(int32_t index, intptr_t value, void* ptr, float opt) {
    if (index != kKitHeadlessCode) return 0;
    return headlessRequest(value, ptr, opt);
}

intptr_t AEffGUIEditor::headlessRequest(intptr_t request, void* ptr, float opt) {
    switch (request) {
        case kKitSetScale:
            return setHostScale(static_cast<double>(opt)) ? 1 : 0;
        case kKitHeadlessOpen: {
            if (frame) return 0;
            // Raised only while open runs, where chooseScale and the subclass's new frame depend
            // on it; later the frame itself answers.
            headless = true;
            const bool ok = open(nullptr);
            headless = false;
            if (!ok || !frame) return 0;
            return 1;
        }
        case kKitHeadlessClose: {
            CFrame* f = frame;
            if (!f || !f->isHeadless()) return 0;
            close();
            if (frame) {  // a close that left the frame behind
                f = frame;
                frame = nullptr;
                delete f;
            }
            return 1;
        }
        case kKitHeadlessIdle:
            if (!frame) return 0;
            idle();
            return 1;
        case kKitHeadlessRender: {
            CFrame* f = frame;
            KitImage* img = static_cast<KitImage*>(ptr);
            if (!f || !img || !img->pixels) return 0;
            if (img->width < f->getDeviceWidth() || img->height < f->getDeviceHeight() ||
                img->stride < img->width * 4)
                return 0;
            idle();
            // A scale change that waited for the idle may have resized it.
            const long w = f->getDeviceWidth(), h = f->getDeviceHeight();
            if (img->width < w || img->height < h) return 0;
            cairo_surface_t* s = f->getImage();
            // Cairo must finish pending drawing before its pixels are read directly.
            cairo_surface_flush(s);
            const unsigned char* data = cairo_image_surface_get_data(s);
            const int stride = cairo_image_surface_get_stride(s);
            for (long y = 0; y < h; ++y) {
                const uint32_t* src = reinterpret_cast<const uint32_t*>(data + y * stride);
                uint8_t* dst = img->pixels + static_cast<size_t>(y) * static_cast<size_t>(img->stride);
                for (long x = 0; x < w; ++x) {
                    // A pixel of 0xFF336699 becomes the bytes 0x33, 0x66, 0x99 and 255.
                    dst[x * 4 + 0] = static_cast<uint8_t>(src[x] >> 16);
                    dst[x * 4 + 1] = static_cast<uint8_t>(src[x] >> 8);
                    dst[x * 4 + 2] = static_cast<uint8_t>(src[x]);
                    dst[x * 4 + 3] = 255;
                }
            }
            return 1;
        }
        case kKitHeadlessPointer: {
            CFrame* f = frame;
            const KitPointerScript* script = static_cast<const KitPointerScript*>(ptr);
            if (!f || !f->isHeadless() || !script) return 0;
            // Held for the whole script, so that a host's idle in the middle returns at once and a
            // scale change waits.
            if (!tryLock()) return 0;
            // Anything pending is drawn first, so gestures act on what shows.
            applyPendingParameters();
            if (updateFlag.exchange(false)) update();
            f->update(f->getContext());
            const bool ok = f->getBackend()->play(*script);
            f->update(f->getContext());
            f->present();
            unlock();
            return ok ? 1 : 0;
        }
        default:
            return 0;
    }
}
