// What the Qel editor tests share: Qel.so loaded as a host loads it, the
// kit's headless requests, the editor's committed pictures, and checks of
// what a rendered editor shows (which knob frame, which switch state, which
// text in the bitmap font), each made from the pictures themselves.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ctextdisplay.h"
#include "editor_fixture.h"
#include "qel_resources.h"
#include "vsthost.h"

namespace qeltest {

using testing_support::headless;
using testing_support::Picture;
using testing_support::Rgb;

// The built plug-in; kept loaded for the life of the test process, so that
// leak reports at exit can still name what it allocated.
inline std::string qelLibrary() { return testing_support::keptLoaded(testing_support::pluginPath("Qel")); }

inline std::unique_ptr<host::Plugin> loadQel() { return testing_support::loadEditorPlugin(qelLibrary()); }

// resources/compressor/<id>.png, decoded.
const Picture& resource(long id);

// The open editor's whole picture (an idle pass first), through the kit's
// render request; empty when refused.
inline Picture render(const host::Plugin& p) {
    return testing_support::tryRender(p, qel::kEditorWidth, qel::kEditorHeight);
}

// Whether `shot` shows, in `box`, the part of `source` that starts at
// (srcX, srcY); `why` names the first pixel that differs.
bool shows(const Picture& shot, const qel::Box& box, const Picture& source, int srcX, int srcY, std::string& why);

// Knob `tag` shows film-strip frame `frame`; the switch shows on or off.
bool knobShowsFrame(const Picture& shot, int tag, int frame, std::string& why);
bool switchShows(const Picture& shot, bool on, std::string& why);
// The frame of the strip a knob shows for `value`.
int frameFor(float value);

// The display shows `text` in the bitmap font: a black box with the glyphs
// of the glyph strip side by side from its left edge + 3.
bool displayShows(const Picture& shot, const std::string& text, std::string& why);

// What the editor shows for parameter `index`: its display text, a space and
// its unit, as the effect reports them.
std::string parameterText(const host::Plugin& p, int32_t index);

// Pointer gestures in editor coordinates, played through the headless
// pointer request.
using testing_support::click;
inline bool drag(const host::Plugin& p, int x1, int y1, int x2, int y2, int steps = 20) {
    return testing_support::play(p, testing_support::dragSamples(x1, y1, x2, y2, steps));
}

// A knob's centre.
inline int knobX(int tag) { return qel::kKnobLeft[tag] + qel::kKnobWidth / 2; }
inline int knobY() { return qel::kKnobTop + qel::kKnobHeight / 2; }

}  // namespace qeltest
