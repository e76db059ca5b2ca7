// Where the editor's scale comes from, and how pictures are drawn at it.
#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>

#include "kit.h"

namespace kit {

long deviceLength(long logical, double scale) {
    return std::lround(static_cast<double>(logical) * scale);
}

long logicalCoordinate(long device, double scale) {
    return static_cast<long>(std::floor(static_cast<double>(device) / scale));
}

double acceptedScale(double scale) {
    if (!std::isfinite(scale)) return 0.0;
    return scale < kMinScale ? kMinScale : (scale > kMaxScale ? kMaxScale : scale);
}

namespace {

// The whole of `text` as a finite number; false otherwise.
bool parseNumber(const char* text, double& out) {
    if (!text) return false;
    while (*text == ' ' || *text == '\t') ++text;
    if (!*text) return false;
    char* end = nullptr;
    errno = 0;
    const double v = std::strtod(text, &end);
    if (errno != 0 || end == text) return false;
    while (*end == ' ' || *end == '\t' || *end == '\n' || *end == '\r') ++end;
    if (*end || !std::isfinite(v)) return false;
    out = v;
    return true;
}

}  // namespace

double environmentScale() {
    double v = 0.0;
    if (!parseNumber(std::getenv("SUITE_UI_SCALE"), v)) return 0.0;
    return v >= kMinScale && v <= kMaxScale ? v : 0.0;
}

double scaleFromXResources(const char* resources) {
    if (!resources || !*resources) return 0.0;
    XrmInitialize();
    XrmDatabase db = XrmGetStringDatabase(resources);
    if (!db) return 0.0;
    char* type = nullptr;
    XrmValue value = {0, nullptr};
    double dpi = 0.0;
    const bool found = XrmGetResource(db, "Xft.dpi", "Xft.Dpi", &type, &value) && value.addr &&
                       parseNumber(value.addr, dpi);
    XrmDestroyDatabase(db);
    if (!found || dpi <= 0.0) return 0.0;
    // 96 dpi is the scale of 1; desktops set 120, 144, 192 and the like.
    const double quarters = std::round(dpi / 96.0 * 4.0) / 4.0;
    return quarters < kMinScale ? kMinScale : (quarters > kMaxScale ? kMaxScale : quarters);
}

double desktopScale() {
    Display* d = XOpenDisplay(nullptr);
    if (!d) return 0.0;
    // The server's resources as they were when the connection was made.
    const double s = scaleFromXResources(XResourceManagerString(d));
    XCloseDisplay(d);
    return s;
}

int pictureScaleFor(double scale, bool hasDouble) { return scale > 1.0 && hasDouble ? 2 : 1; }

bool drawsNearest(double scale, int pictureScale) {
    if (pictureScale == 2) return scale == 2.0;
    return scale == std::floor(scale);
}

}  // namespace kit
