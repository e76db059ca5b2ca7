// plughost shot: opens a plug-in's editor headless (the kit's vendor-specific
// requests, kit/headless.h), plays scripted clicks and drags, and writes the
// editor's picture as a PNG.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "kit/headless.h"
#include "audio.h"

#include "kit/stb_image_write_impl.h"

namespace {

using plughost::fail;

constexpr const char* kUsage =
    "shot PLUGIN OUT.png [--program N] [--set NAME_OR_INDEX=VALUE]... [--click X,Y]... "
    "[--drag X1,Y1:X2,Y2]...";

// Points of a drag between press and release; enough for every control to
// see the pointer travel.
constexpr int kDragSteps = 16;

bool parsePoint(const std::string& text, int32_t& x, int32_t& y) {
    const size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    long a = 0, b = 0;
    if (!plughost::parseInteger(text.substr(0, comma), a) || !plughost::parseInteger(text.substr(comma + 1), b))
        return false;
    if (a < -32768 || a > 32767 || b < -32768 || b > 32767) return false;
    x = static_cast<int32_t>(a);
    y = static_cast<int32_t>(b);
    return true;
}

void appendBytes(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<unsigned char>*>(context);
    const unsigned char* p = static_cast<const unsigned char*>(data);
    out->insert(out->end(), p, p + size);
}

int runShot(const std::vector<std::string>& args) {
    std::vector<std::string> positional;
    plughost::PluginOptions options;
    std::vector<std::vector<KitPointerSample>> gestures;
    for (size_t i = 0; i < args.size(); ++i) {
        std::string error;
        if (plughost::takePluginOption(args, i, options, error)) {
            if (!error.empty()) return fail("shot: " + error);
            continue;
        }
        const std::string& a = args[i];
        if (a == "--click") {
            int32_t x = 0, y = 0;
            if (i + 1 >= args.size() || !parsePoint(args[i + 1], x, y))
                return fail("shot: --click needs X,Y");
            ++i;
            gestures.push_back({{x, y, kKitLeftButton}, {x, y, 0}});
        } else if (a == "--drag") {
            int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
            const std::string v = i + 1 < args.size() ? args[i + 1] : "";
            const size_t colon = v.find(':');
            if (colon == std::string::npos || !parsePoint(v.substr(0, colon), x1, y1) ||
                !parsePoint(v.substr(colon + 1), x2, y2))
                return fail("shot: --drag needs X1,Y1:X2,Y2");
            ++i;
            std::vector<KitPointerSample> s;
            for (int k = 0; k <= kDragSteps; ++k)
                s.push_back({x1 + (x2 - x1) * k / kDragSteps, y1 + (y2 - y1) * k / kDragSteps, kKitLeftButton});
            s.push_back({x2, y2, 0});
            gestures.push_back(s);
        } else if (a.size() > 1 && a[0] == '-') {
            return fail("shot: unknown option '" + a + "'");
        } else {
            positional.push_back(a);
        }
    }
    if (positional.size() != 2) return fail(std::string("shot: usage: plughost ") + kUsage);

    auto plugin = plughost::loadPlugin(positional[0]);
    if (!plugin) return 1;
    if (!plughost::applyOptions(*plugin, options)) return 1;
    if (!(plugin->effect()->flags & vst2::effFlagsHasEditor))
        return fail("shot: " + positional[0] + " has no editor");

    vst2::ERect* rect = nullptr;
    plugin->dispatch(vst2::effEditGetRect, 0, 0, &rect);
    if (!rect || rect->right <= rect->left || rect->bottom <= rect->top)
        return fail("shot: the editor reports no size");
    const int32_t width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (plugin->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessOpen) != 1)
        return fail("shot: the editor cannot be drawn without a display");

    int status = 0;
    for (const auto& g : gestures) {
        KitPointerScript script = {static_cast<int32_t>(g.size()), g.data()};
        if (plugin->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessPointer, &script) != 1) {
            status = fail("shot: the editor refused a gesture");
            break;
        }
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    KitImage image = {width, height, width * 4, pixels.data()};
    if (status == 0 && plugin->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessRender, &image) != 1)
        status = fail("shot: the editor could not be drawn");
    plugin->dispatch(vst2::effVendorSpecific, kKitHeadlessCode, kKitHeadlessClose);
    if (status != 0) return status;

    for (const auto& a : plugin->automations) std::printf("automate %d %.6f\n", a.index, static_cast<double>(a.value));

    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, pixels.data(), width * 4))
        return fail("shot: cannot encode the picture");
    std::string error;
    plughost::PendingOutput out;
    if (!out.openBytes(positional[1], error) || !out.writeBytes(png.data(), png.size(), error) || !out.commit(error))
        return fail(error);
    std::printf("wrote %s (%d x %d)\n", positional[1].c_str(), width, height);
    return 0;
}

const plughost::CommandRegistration registration({"shot", kUsage, runShot});

}  // namespace
