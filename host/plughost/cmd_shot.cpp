// plughost shot: opens a plug-in's editor headless (the kit's vendor-specific
// requests, kit/headless.h: a VST 2 effect's dispatcher, a VST 3
// controller's IEditorAccess, a CLAP plug-in's "suite.editor-access") at
// the scale --scale gives (1 unless told), plays scripted clicks and drags,
// writes the editor's picture in device pixels (its logical size times the
// scale) as a PNG and prints the parameter changes the gestures made.
// Clicks and drags are in device pixels too, as a pointer on the editor's
// window gives them.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "kit/headless.h"
#include "audio.h"

#include "kit/stb_image_write_impl.h"

namespace {

using plughost::fail;

constexpr const char* kUsage =
    "shot PLUGIN OUT.png [--program N] [--set NAME_OR_INDEX=VALUE]... [--scale S] [--click X,Y]... "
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

using Gesture = std::vector<KitPointerSample>;

// A click: press and release at one point.
std::string takeClick(const std::string& text, std::vector<Gesture>& gestures) {
    int32_t x = 0, y = 0;
    if (!parsePoint(text, x, y)) return "--click needs X,Y";
    gestures.push_back({{x, y, kKitLeftButton}, {x, y, 0}});
    return "";
}

// A drag: press, travel in steps, release.
std::string takeDrag(const std::string& text, std::vector<Gesture>& gestures) {
    int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    const size_t colon = text.find(':');
    if (colon == std::string::npos || !parsePoint(text.substr(0, colon), x1, y1) ||
        !parsePoint(text.substr(colon + 1), x2, y2))
        return "--drag needs X1,Y1:X2,Y2";
    Gesture s;
    for (int k = 0; k <= kDragSteps; ++k)
        s.push_back({x1 + (x2 - x1) * k / kDragSteps, y1 + (y2 - y1) * k / kDragSteps, kKitLeftButton});
    s.push_back({x2, y2, 0});
    gestures.push_back(s);
    return "";
}

struct ShotArgs {
    std::string pluginPath, outPath;
    plughost::PluginOptions options;
    plughost::ScaleOption scale;
    std::vector<Gesture> gestures;  // clicks and drags in the order given
};

int runShot(const CLI::App& cmd, const ShotArgs& a) {
    if (cmd.count("OUT.png") == 0 || !plughost::extraArguments(cmd).empty())
        return fail(std::string("shot: usage: plughost ") + kUsage);

    auto plugin = plughost::loadPlugin(a.pluginPath);
    if (!plugin) return 1;
    if (!plughost::applyOptions(*plugin, a.options)) return 1;
    if (!plugin->hasEditor()) return fail("shot: " + a.pluginPath + " has no editor");
    // Always given, so that the picture never depends on the environment
    // (SUITE_UI_SCALE).
    plughost::applyScale(*plugin, a.scale);

    int32_t width = 0, height = 0;
    if (!plugin->editorSize(width, height)) return fail("shot: the editor reports no size");
    if (plugin->headless(kKitHeadlessOpen, nullptr) != 1)
        return fail("shot: the editor cannot be drawn without a display");

    int status = 0;
    for (const Gesture& g : a.gestures) {
        KitPointerScript script = {static_cast<int32_t>(g.size()), g.data()};
        if (plugin->headless(kKitHeadlessPointer, &script) != 1) {
            status = fail("shot: the editor refused a gesture");
            break;
        }
    }
    std::vector<uint8_t> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    KitImage image = {width, height, width * 4, pixels.data()};
    if (status == 0 && plugin->headless(kKitHeadlessRender, &image) != 1)
        status = fail("shot: the editor could not be drawn");
    plugin->headless(kKitHeadlessClose, nullptr);
    if (status != 0) return status;

    for (const auto& a : plugin->automations())
        std::printf("automate %lld %.6f\n", static_cast<long long>(a.index), a.value);

    std::vector<unsigned char> png;
    if (!stbi_write_png_to_func(appendBytes, &png, width, height, 4, pixels.data(), width * 4))
        return fail("shot: cannot encode the picture");
    std::string error;
    plughost::PendingOutput out;
    if (!out.openBytes(a.outPath, error) || !out.writeBytes(png.data(), png.size(), error) || !out.commit(error))
        return fail(error);
    std::printf("wrote %s (%d x %d)\n", a.outPath.c_str(), width, height);
    return 0;
}

plughost::CommandRun declareShot(CLI::App& cmd) {
    auto a = std::make_shared<ShotArgs>();
    cmd.add_option("PLUGIN", a->pluginPath, std::string("the plug-in: ") + plughost::kPluginText)->type_name("");
    cmd.add_option("OUT.png", a->outPath, "the picture of the editor, written only when complete")->type_name("");
    plughost::addPluginOptions(cmd, a->options);
    plughost::addScaleOption(cmd, a->scale, "default 1");
    plughost::addValue(
        cmd, "--click", [a](const std::string& text) { return takeClick(text, a->gestures); }, "X,Y",
        "click at editor coordinates X,Y (device pixels: at --scale 2, twice the logical ones); repeat for more, played with the drags in the order given",
        "--click needs X,Y");
    plughost::addValue(
        cmd, "--drag", [a](const std::string& text) { return takeDrag(text, a->gestures); }, "X1,Y1:X2,Y2",
        "drag from X1,Y1 to X2,Y2; repeat for more, played with the clicks in the order given",
        "--drag needs X1,Y1:X2,Y2");
    return [&cmd, a] { return runShot(cmd, *a); };
}

const plughost::CommandRegistration registration({"shot",
                                                  "a plug-in's editor drawn without a display after scripted clicks "
                                                  "and drags, written as PNG",
                                                  kUsage, declareShot});

}  // namespace
