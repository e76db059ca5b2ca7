#include "aceditor.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <new>
#include <string>

#include "achorus_resources.h"

#ifndef SUITE_HOMEPAGE
#error "SUITE_HOMEPAGE (the web address the logo opens) is set by the build"
#endif

extern char** environ;

const char* const kHomepage = SUITE_HOMEPAGE;

using namespace lumbra;

namespace {

// The effect's parameter indexes the editor shows.
constexpr int32_t kNumParameters = 12;
constexpr int32_t kDryMix = 8;
constexpr int32_t kWetMix = 9;
constexpr int32_t kSerialMod = 10;
constexpr int32_t kNegDelay = 11;

CRect toCRect(const Rect& r) { return CRect(r.left, r.top, r.right, r.bottom); }

// The logo: one image for both values, and one web page per press. The kit's
// movie button would show the image below the picture for its "on" value
// (the logo has no second image) and would open the page again each time a
// held pointer crossed the logo's edge.
class LogoButton : public CMovieButton {
public:
    LogoButton(const CRect& size, CControlListener* listener, long tag, long heightOfOneImage,
               CBitmap* bitmap, const CPoint& offset)
        : CMovieButton(size, listener, tag, heightOfOneImage, bitmap, offset), imageOffset(offset) {}

    void draw(CDrawContext* context) override { drawBitmap(context, background, imageOffset); }

    // A press toggles the value and tells the listener once; the gesture then
    // runs on until the button comes up, changing nothing.
    void mouse(CDrawContext* context, CPoint&) override {
        if (!(context->getMouseButtons() & kLButton)) return;
        setValue(getValue() > 0.5f ? 0.0f : 1.0f);
        notify(context);
        while (context->getMouseButtons() & kLButton) doIdleStuff();
    }

private:
    CPoint imageOffset;
};

// Full path of `name` in the directories of PATH, or empty. Empty and
// relative entries are skipped: the host's working directory is no place to
// take a program from.
std::string findOnPath(const char* name) {
    const char* path = std::getenv("PATH");
    const std::string dirs = path && *path ? path : "/usr/local/bin:/usr/bin:/bin";
    size_t start = 0;
    while (start < dirs.size()) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        const std::string dir = dirs.substr(start, end - start);
        start = end + 1;
        if (dir.empty() || dir[0] != '/') continue;
        const std::string candidate = dir + "/" + name;
        struct stat st;
        if (stat(candidate.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return std::string();
}

// In the launched process, before exec: only async-signal-safe calls (the
// host may have other threads, whose locks the fork copied as they were).
[[noreturn]] void execDetached(const char* program, char* const argv[], long maxFd) {
    setsid();  // its own session: the host's terminal signals do not reach it
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    // Handlers are reset by exec anyway; what the host ignores must not stay
    // ignored for the browser.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    for (int s = 1; s < NSIG; ++s) sigaction(s, &dfl, nullptr);
    const int devNull = open("/dev/null", O_RDWR);
    if (devNull >= 0) {
        dup2(devNull, 0);
        dup2(devNull, 1);
        dup2(devNull, 2);
    }
    // None of the host's descriptors (audio devices, sockets, files) go on.
#ifdef SYS_close_range
    if (syscall(SYS_close_range, 3u, ~0u, 0u) != 0)
#endif
        for (long fd = 3; fd < maxFd; ++fd) close(static_cast<int>(fd));
    execve(program, argv, environ);
    _exit(127);
}

}  // namespace

void OpenUrl(const char* address) {
    if (!address || !*address) return;
    const int savedErrno = errno;
    // Everything that allocates happens before the fork.
    const std::string program = findOnPath("xdg-open");
    if (program.empty()) return;
    std::string arg0 = "xdg-open", arg1 = address;
    char* const argv[] = {&arg0[0], &arg1[0], nullptr};
    long maxFd = 1024;
    struct rlimit limit;
    if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        maxFd = static_cast<long>(limit.rlim_cur);
    if (maxFd > 65536) maxFd = 65536;

    // Fork twice: the middle process exits at once and is reaped here, so
    // the handler is nobody's child of ours, no zombie stays behind and the
    // host's SIGCHLD handling is never involved beyond that one exit.
    const pid_t middle = fork();
    if (middle == 0) {
        const pid_t handler = fork();
        if (handler == 0) execDetached(program.c_str(), argv, maxFd);
        _exit(handler < 0 ? 1 : 0);
    }
    if (middle > 0) {
        while (waitpid(middle, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    errno = savedErrno;
}

// --- ThumbSlider --------------------------------------------------------------

void ThumbSlider::draw(CDrawContext* context) {
    const float value = getValue();
    const float position = (style & kTop) ? value : 1.0f - value;
    const long w = size.width(), h = size.height();
    COffscreenContext offscreen(getParent(), w, h, kWhiteCColor);
    // Rows of lit track at the bottom, whatever the style.
    const long lit = static_cast<long>(value * static_cast<float>(h));
    if (background) {
        background->draw(&offscreen, CRect(0, 0, w, h), CPoint(w + offset.h, offset.v));
        background->draw(&offscreen, CRect(0, 0, w, h - lit), CPoint(offset.h, offset.v));
    }
    const long hw = handle ? handle->getWidth() : 0;
    const long hh = handle ? handle->getHeight() : 0;
    CRect r;
    r.left = offsetHandle.h;
    r.right = r.left + hw;
    r.top = static_cast<long>(position * static_cast<float>(maxPos - minPos)) + offsetHandle.v;
    if (r.top < minPos - size.top) r.top = minPos - size.top;
    r.bottom = r.top + hh;
    if (r.bottom > maxPos + hh - size.top) r.bottom = maxPos + hh - size.top;
    if (handle) {
        if (transparentHandle)
            handle->drawTransparent(&offscreen, r);
        else
            handle->draw(&offscreen, r);
    }
    offscreen.copyFrom(context, size);
    handleTop = r.top + size.top;
    setDirty(false);
}

// --- ACEditor -----------------------------------------------------------------

ACEditor::ACEditor(vst2::AudioEffect* e) : AEffGUIEditor(e) {
    background = new (std::nothrow) CBitmap(kBackgroundId);
    long w = kEditorWidth, h = kEditorHeight;
    if (background && background->getWidth() > 0) {
        w = background->getWidth();
        h = background->getHeight();
    }
    rect.top = 0;
    rect.left = 0;
    rect.bottom = static_cast<int16_t>(h);
    rect.right = static_cast<int16_t>(w);
}

ACEditor::~ACEditor() {
    if (frame) close();
    if (background) background->forget();
    background = nullptr;
}

bool ACEditor::open(void* window) {
    if (frame) close();  // opened twice: start afresh rather than leak the first frame
    AEffGUIEditor::open(window);
    if (!sliderBackground) sliderBackground = new CBitmap(kSliderBackgroundId);
    if (!sliderHandle) sliderHandle = new CBitmap(kSliderItemId);
    if (!knobStrip) knobStrip = new CBitmap(kKnobsId);
    if (!logoBitmap) logoBitmap = new CBitmap(kLogoId);
    if (!buttons) buttons = new CBitmap(kButtonsId);

    CFrame* f = new CFrame(CRect(0, 0, rect.right, rect.bottom), window, this);
    f->setBackground(background);
    // Published before the controls exist: a change on another thread from
    // here on is recorded and shown at the first idle, so none is missed
    // between reading a value and the frame appearing.
    frame = f;

    const CPoint zero(0, 0);
    auto slider = [&](const Rect& r, long tag) {
        auto* s = new ThumbSlider(toCRect(r), this, tag, kHandleHighest, kHandleLowest, sliderHandle,
                                  sliderBackground, zero, kBottom);
        s->setOffsetHandle(CPoint(kHandleOffsetH, 0));
        s->setValue(effect->getParameter(tag));
        f->addView(s);
        return s;
    };
    drySlider = slider(kDryRect, kDryMix);
    wetSlider = slider(kWetRect, kWetMix);

    for (int i = 0; i < kKnobCount; ++i) {
        auto* k = new CAnimKnob(toCRect(knobRect(i)), this, kKnobTag[i], kKnobFrames,
                                knobStrip->getHeight() / kKnobFrames, knobStrip, zero);
        k->setValue(effect->getParameter(kKnobTag[i]));
        k->setTransparency(true);
        f->addView(k);
        knobs[i] = k;
    }

    logo = new LogoButton(toCRect(kLogoRect), this, kLogoTag, logoBitmap->getHeight(), logoBitmap, zero);
    logo->setValue(0.0f);
    f->addView(logo);

    const float serial = effect->getParameter(kSerialMod);
    serialButton = new COnOffButton(toCRect(kSerialRect), this, kSerialMod, buttons);
    serialButton->setValue(serial);
    f->addView(serialButton);
    parallelButton = new COnOffButton(toCRect(kParallelRect), this, kParallelTag, buttons);
    parallelButton->setValue(1.0f - serial);
    f->addView(parallelButton);
    invertButton = new COnOffButton(toCRect(kInvertRect), this, kNegDelay, buttons);
    invertButton->setValue(effect->getParameter(kNegDelay));
    f->addView(invertButton);
    return true;
}

void ACEditor::close() {
    CFrame* f = frame;
    frame = nullptr;  // host threads stop recording before the controls go
    delete f;
    drySlider = wetSlider = nullptr;
    for (CAnimKnob*& k : knobs) k = nullptr;
    logo = nullptr;
    serialButton = parallelButton = invertButton = nullptr;
    for (CBitmap** b : {&sliderBackground, &sliderHandle, &knobStrip, &logoBitmap, &buttons}) {
        if (*b) (*b)->forget();
        *b = nullptr;
    }
    AEffGUIEditor::close();
}

CControl* ACEditor::controlForParameter(int32_t index) const {
    for (int i = 0; i < kKnobCount; ++i)
        if (kKnobTag[i] == index) return knobs[i];
    switch (index) {
        case kDryMix:
            return drySlider;
        case kWetMix:
            return wetSlider;
        case kNegDelay:
            return invertButton;
        default:
            return nullptr;
    }
}

void ACEditor::setParameter(int32_t index, float value) {
    if (!frame) return;
    if (index == kSerialMod) {
        // The two mode buttons always show opposite states of the one value.
        const float serial = effect->getParameter(kSerialMod);
        if (serialButton) serialButton->setValue(serial);
        if (parallelButton) parallelButton->setValue(1.0f - serial);
    } else if (CControl* c = controlForParameter(index)) {
        c->setValue(value);
    }
    postUpdate();
}

void ACEditor::valueChanged(CDrawContext* context, CControl* control) {
    const long tag = control->getTag();
    if (tag >= 0 && tag < kNumParameters)
        effect->setParameterAutomated(static_cast<int32_t>(tag), control->getValue());
    else if (tag == kParallelTag)
        effect->setParameterAutomated(kSerialMod, 1.0f - control->getValue());
    else if (tag == kLogoTag)
        OpenUrl(kHomepage);
    control->update(context);
}

CBitmap* ACEditor::heldBitmap(long id) const {
    switch (id) {
        case kBackgroundId:
            return background;
        case kSliderBackgroundId:
            return sliderBackground;
        case kSliderItemId:
            return sliderHandle;
        case kKnobsId:
            return knobStrip;
        case kLogoId:
            return logoBitmap;
        case kButtonsId:
            return buttons;
        default:
            return nullptr;
    }
}

CControl* ACEditor::control(long tag) const {
    CFrame* f = frame;
    return f ? f->findControl(tag) : nullptr;
}
