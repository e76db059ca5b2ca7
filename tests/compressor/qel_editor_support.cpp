/*
 * Compares a rendered editor pixel by pixel with the committed pictures. The knob and switch
 * checks choose a row offset in a strip picture and share one rectangle comparison, while the
 * display check first composes its expected pixels from the glyph strip. Each check stops at the
 * first difference and explains it in `why`, which a success leaves untouched. Pictures come from
 * one cache shared by all the checks.
 */
#include "qel_editor_support.h"

#include <cstdio>
#include <map>
#include <mutex>

namespace qeltest {

const Picture& resource(long id) {
    static std::mutex lock;
    // Map elements stay where they are when others are added, so references already handed out
    // remain valid.
    static std::map<long, Picture> cache;
    std::lock_guard<std::mutex> hold(lock);
    auto it = cache.find(id);
    if (it != cache.end()) return it->second;
    // The entry exists before the load, so a picture that comes back empty is kept and not loaded
    // again.
    Picture& pic = cache[id];
    pic = testing_support::committedPicture("compressor", std::to_string(id) + ".png");
    return pic;
}

namespace {

std::string describe(int x, int y, Rgb got, Rgb want) {
    char s[128];
    std::snprintf(s, sizeof s, "pixel (%d, %d) is %d,%d,%d, expected %d,%d,%d", x, y, got.r, got.g, got.b, want.r,
                  want.g, want.b);
    return s;
}

}  // namespace

bool shows(const Picture& shot, const qel::Box& box, const Picture& source, int srcX, int srcY, std::string& why) {
    if (shot.empty() || source.empty()) {
        why = "no picture";
        return false;
    }
    if (srcX < 0 || srcY < 0 || srcX + box.width() > source.width || srcY + box.height() > source.height) {
        why = "the source part lies outside its picture";
        return false;
    }
    for (int y = 0; y < box.height(); ++y)
        for (int x = 0; x < box.width(); ++x) {
            const Rgb got = shot.at(box.left + x, box.top + y), want = source.at(srcX + x, srcY + y);
            if (got != want) {
                why = describe(box.left + x, box.top + y, got, want);
                return false;
            }
        }
    return true;
}

int frameFor(float value) {
    // The cast drops the fraction: a product of 29.5 gives frame 29. Values outside 0 to 1 end on
    // the first or last frame.
    const int f = static_cast<int>(value * static_cast<float>(qel::kKnobFrames - 1));
    return f < 0 ? 0 : (f > qel::kKnobFrames - 1 ? qel::kKnobFrames - 1 : f);
}

bool knobShowsFrame(const Picture& shot, int tag, int frame, std::string& why) {
    return shows(shot, qel::knobBox(tag), resource(qel::kKnobStripId), 0, frame * qel::kKnobHeight, why);
}

bool switchShows(const Picture& shot, bool on, std::string& why) {
    return shows(shot, qel::kSwitchBox, resource(qel::kSaturateId), 0, on ? qel::kSwitchHeight : 0, why);
}

bool displayShows(const Picture& shot, const std::string& text, std::string& why) {
    const Picture& font = resource(kAsciiResourceId);
    if (shot.empty() || font.empty()) {
        why = "no picture";
        return false;
    }
    const qel::Box& d = qel::kDisplayBox;
    // The expected box: black, then each glyph copied at its place. The
    // glyph row is one pixel taller than the box.
    const int rows = font.height;
    std::vector<Rgb> want(static_cast<size_t>(d.width()) * rows, Rgb{0, 0, 0});
    // Marks the pixels to compare: the whole box, plus the row below it only where a glyph
    // reaches, since the black fill ends with the box.
    std::vector<bool> drawn(want.size(), false);
    for (int y = 0; y < d.height(); ++y)
        for (int x = 0; x < d.width(); ++x) drawn[static_cast<size_t>(y) * d.width() + x] = true;
    int x = 3;
    for (unsigned char c : text) {
        const int g = asciiGlyph(c);
        // A character without a glyph takes no width.
        if (g < 0) continue;
        for (int gx = 0; gx < DASCII[g]; ++gx, ++x) {
            // Columns past the right edge are clipped, not wrapped into the next row of `want`.
            if (x >= d.width()) continue;
            for (int y = 0; y < rows; ++y) {
                const size_t i = static_cast<size_t>(y) * d.width() + x;
                want[i] = font.at(ASCII[g] + gx, y);
                drawn[i] = true;
            }
        }
    }
    for (int y = 0; y < rows; ++y)
        for (int xx = 0; xx < d.width(); ++xx) {
            const size_t i = static_cast<size_t>(y) * d.width() + xx;
            if (!drawn[i]) continue;
            const Rgb got = shot.at(d.left + xx, d.top + y);
            if (got != want[i]) {
                why = "for \"" + text + "\": " + describe(d.left + xx, d.top + y, got, want[i]);
                return false;
            }
        }
    return true;
}

// An empty unit still leaves the space, so "off" becomes "off ".
std::string parameterText(const host::Plugin& p, int32_t index) {
    return p.paramDisplay(index) + " " + p.paramLabel(index);
}

}  // namespace qeltest
