// Helpers for tests that drive a built plug-in's editor through its
// dispatcher, headless, as a host does: the library kept loaded, the kit's
// headless requests (open, idle, render, pointer scripts, close), the
// picture an editor renders and the committed pictures it is compared with.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "kit/headless.h"
#include "plugin_fixture.h"
#include "vsthost.h"

namespace testing_support {

// Loads the library at `path` once more and never unloads it, so that a
// leak report at the end of the process can still name the frames of what
// its editor allocated. Returns `path`.
inline std::string keptLoaded(const std::string& path) {
    static std::mutex lock;
    static std::set<std::string> kept;
    std::lock_guard<std::mutex> hold(lock);
    if (kept.insert(path).second) dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    return path;
}

// Loads, opens and starts the plug-in library at `path` (kept loaded).
inline std::unique_ptr<host::Plugin> loadEditorPlugin(const std::string& path) {
    return loadPluginFile(keptLoaded(path));
}

// One of the kit's headless requests (kKitHeadlessOpen ...) through the
// dispatcher.
inline intptr_t headless(const host::Plugin& p, int request, void* ptr = nullptr) {
    return p.dispatch(vst2::effVendorSpecific, kKitHeadlessCode, request, ptr);
}

struct Rgb {
    uint8_t r, g, b;
    bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
    bool operator!=(const Rgb& o) const { return !(*this == o); }
    bool white() const { return r == 255 && g == 255 && b == 255; }
};

inline std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "(" << int(c.r) << "," << int(c.g) << "," << int(c.b) << ")";
}

// An RGB picture: an editor's rendering, a window's contents or a
// committed picture. Empty when it could not be had.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgb> pixels;
    Rgb at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool empty() const { return pixels.empty(); }
    bool operator==(const Picture& o) const { return width == o.width && height == o.height && pixels == o.pixels; }
    bool operator!=(const Picture& o) const { return !(*this == o); }
    // Whether the rectangle's pixels equal those of `o` at the same place.
    bool sameIn(const Picture& o, int l, int t, int r, int b) const {
        for (int y = t; y < b; ++y)
            for (int x = l; x < r; ++x)
                if (at(x, y) != o.at(x, y)) return false;
        return true;
    }
};

// How many pixels differ (all of them when the sizes differ).
inline long differingPixels(const Picture& a, const Picture& b) {
    if (a.width != b.width || a.height != b.height)
        return static_cast<long>(std::max(a.pixels.size(), b.pixels.size()));
    long n = 0;
    for (size_t i = 0; i < a.pixels.size(); ++i) n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    return n;
}

// Every pixel the same; reports how many differ and the first.
inline ::testing::AssertionResult samePicture(const Picture& expected, const Picture& actual) {
    if (expected.width != actual.width || expected.height != actual.height)
        return ::testing::AssertionFailure() << "size differs";
    long differ = 0;
    std::ostringstream first;
    for (int y = 0; y < actual.height; ++y)
        for (int x = 0; x < actual.width; ++x)
            if (expected.at(x, y) != actual.at(x, y) && differ++ == 0)
                first << "first at " << x << "," << y << ": expected " << expected.at(x, y) << ", shown "
                      << actual.at(x, y);
    if (differ == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << differ << " pixels differ; " << first.str();
}

// A picture file (PNG, JPEG or BMP) decoded as the kit decodes it; a test
// failure and an empty picture when it cannot be read (editor_fixture.cpp).
Picture readPicture(const std::string& path);

// resources/<folder>/<file> of the source tree, decoded.
inline Picture committedPicture(const std::string& folder, const std::string& file) {
    return readPicture(std::string(SUITE_SOURCE_DIR) + "/resources/" + folder + "/" + file);
}

// The open editor's whole picture (an idle pass first) through the render
// request, for an editor of `width` x `height`; empty when refused.
inline Picture tryRender(const host::Plugin& p, int width, int height) {
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
    KitImage img = {width, height, width * 4, rgba.data()};
    Picture out;
    if (headless(p, kKitHeadlessRender, &img) != 1) return out;
    out.width = width;
    out.height = height;
    out.pixels.resize(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = {rgba[i * 4], rgba[i * 4 + 1], rgba[i * 4 + 2]};
    return out;
}

// The same, where a refusal is a test failure (and the picture black, so
// that the checks after it fail rather than read outside it).
inline Picture render(const host::Plugin& p, int width, int height) {
    Picture out = tryRender(p, width, height);
    EXPECT_FALSE(out.empty()) << "the editor refused to render";
    if (out.empty()) {
        out.width = width;
        out.height = height;
        out.pixels.assign(static_cast<size_t>(width) * height, Rgb{0, 0, 0});
    }
    return out;
}

// Pointer scripts in editor coordinates: a click (press and release at one
// place), and a press at (x1, y1), `steps` moves to (x2, y2) and a release.
inline std::vector<KitPointerSample> clickSamples(int x, int y, int buttons = kKitLeftButton) {
    return {{x, y, buttons}, {x, y, 0}};
}
inline std::vector<KitPointerSample> dragSamples(int x1, int y1, int x2, int y2, int steps) {
    std::vector<KitPointerSample> s;
    for (int k = 0; k <= steps; ++k)
        s.push_back({x1 + (x2 - x1) * k / steps, y1 + (y2 - y1) * k / steps, kKitLeftButton});
    s.push_back({x2, y2, 0});
    return s;
}

// Plays a pointer script through the pointer request; false when refused.
inline bool play(const host::Plugin& p, const std::vector<KitPointerSample>& samples) {
    KitPointerScript script = {static_cast<int32_t>(samples.size()), samples.data()};
    return headless(p, kKitHeadlessPointer, &script) == 1;
}
inline bool click(const host::Plugin& p, int x, int y) { return play(p, clickSamples(x, y)); }

// Before the editor opens: the effect says it has one, and its rectangle
// is `width` x `height` at the origin.
inline ::testing::AssertionResult editorRectangleIs(const host::Plugin& p, int width, int height) {
    if (!(p.effect()->flags & vst2::effFlagsHasEditor))
        return ::testing::AssertionFailure() << "no editor flag";
    vst2::ERect* r = nullptr;
    if (p.dispatch(vst2::effEditGetRect, 0, 0, &r) != 1) return ::testing::AssertionFailure() << "no rectangle";
    if (!r) return ::testing::AssertionFailure() << "a null rectangle";
    if (r->left != 0 || r->top != 0 || r->right != width || r->bottom != height)
        return ::testing::AssertionFailure() << "the rectangle is (" << r->left << ", " << r->top << ") - ("
                                             << r->right << ", " << r->bottom << "), not (0, 0) - (" << width
                                             << ", " << height << ")";
    return ::testing::AssertionSuccess();
}

// A host thread calls `set(n)` for n = 1, 2, ... nonstop while this thread,
// the window thread, opens the editor headless, idles it, runs `whileOpen(i)`
// and closes it again, `cycles` times. `sets` is how many calls the host
// thread made. Fails at the first open or close refused; the host thread is
// stopped and joined whatever happens.
template <typename Set, typename WhileOpen>
::testing::AssertionResult cycleEditorWhileAHostThreadSets(const host::Plugin& p, int cycles, Set set,
                                                           WhileOpen whileOpen, uint32_t* sets = nullptr) {
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> made{0};
    std::thread hostThread([&] {
        uint32_t n = 0;
        while (!stop.load()) {
            ++n;
            set(n);
            made.store(n);
        }
    });
    ::testing::AssertionResult result = ::testing::AssertionSuccess();
    for (int i = 0; i < cycles; ++i) {
        if (headless(p, kKitHeadlessOpen) != 1) {
            result = ::testing::AssertionFailure() << "open refused in cycle " << i;
            break;
        }
        p.dispatch(vst2::effEditIdle);
        whileOpen(i);
        if (headless(p, kKitHeadlessClose) != 1) {
            result = ::testing::AssertionFailure() << "close refused in cycle " << i;
            break;
        }
    }
    stop.store(true);
    hostThread.join();
    if (sets) *sets = made.load();
    return result;
}
template <typename Set>
::testing::AssertionResult cycleEditorWhileAHostThreadSets(const host::Plugin& p, int cycles, Set set) {
    return cycleEditorWhileAHostThreadSets(p, cycles, set, [](int) {});
}

}  // namespace testing_support
