// The editor's view: the controller's VST 2 editor embedded in the host's
// X11 window. The kit's X11 backend makes the child window on a display
// connection of its own; the host's run loop (asked of the view's frame)
// calls the editor's idle every 20 ms and whenever that connection has
// events, so the editor drains its own connection.
//
// Threads: every call comes on the host's UI thread, the editor's window
// thread; the run loop calls the handlers there too.
#include <cstring>

#include "backend.h"
#include "controller.h"
#include "hostscale.h"
#include "kit.h"

namespace vst3 {
namespace {

constexpr uint64_t kIdleMilliseconds = 20;

// The run loop `host` offers (one reference added), or null.
IRunLoop* runLoopOf(FUnknown* host) {
    void* loop = nullptr;
    if (!host || host->queryInterface(kIRunLoopIid.data(), &loop) != kResultOk) return nullptr;
    return static_cast<IRunLoop*>(loop);
}

class View final : public IPlugView,
                   public IPlugViewContentScaleSupport,
                   public ITimerHandler,
                   public IEventHandler,
                   private ViewLink {
public:
    explicit View(Controller* controller) : controller_(controller) { controller_->addRef(); }

    tresult queryInterface(const char* iid, void** obj) override {
        if (!obj) return kInvalidArgument;
        void* found = nullptr;
        if (kIPlugViewIid.is(iid) || kFUnknownIid.is(iid))
            found = static_cast<IPlugView*>(this);
        else if (kIPlugViewContentScaleSupportIid.is(iid))
            found = static_cast<IPlugViewContentScaleSupport*>(this);
        else if (kITimerHandlerIid.is(iid))
            found = static_cast<ITimerHandler*>(this);
        else if (kIEventHandlerIid.is(iid))
            found = static_cast<IEventHandler*>(this);
        *obj = found;
        if (!found) return kNoInterface;
        addRef();
        return kResultOk;
    }
    uint32_t addRef() override { return refs_.add(); }
    uint32_t release() override {
        const uint32_t left = refs_.drop();
        if (left == 0) delete this;
        return left;
    }

    // --- IPlugView ------------------------------------------------------------
    tresult isPlatformTypeSupported(FIDString type) override {
        return type && std::strcmp(type, kPlatformTypeX11EmbedWindowID) == 0 ? kResultTrue : kResultFalse;
    }

    // Opens the editor into `parent` (an XID), then registers the idle
    // timer and the display connection's handler with the host's run loop:
    // the frame's, else the one of the context the controller or the
    // factory was given.
    tresult attached(void* parent, FIDString type) override {
        if (!parent || isPlatformTypeSupported(type) != kResultTrue) return kResultFalse;
        if (attached_) return kResultFalse;
        if (!controller_->openEditor(parent, this)) return kResultFalse;
        attached_ = true;
        runLoop_ = runLoopOf(frame_);
        if (!runLoop_) runLoop_ = runLoopOf(controller_->hostContext());
        if (!runLoop_) {
            FUnknown* context = factoryContext();
            runLoop_ = runLoopOf(context);
            releaseAndClear(context);
        }
        if (runLoop_) {
            timerOn_ = runLoop_->registerTimer(static_cast<ITimerHandler*>(this), kIdleMilliseconds) == kResultOk;
            const int fd = connectionFd();
            if (fd >= 0) fdOn_ = runLoop_->registerEventHandler(static_cast<IEventHandler*>(this), fd) == kResultOk;
        }
        return kResultOk;
    }

    // Before the host destroys its window: no handler, no window left.
    tresult removed() override {
        if (!attached_) return kResultFalse;
        detach();
        return kResultOk;
    }

    tresult onWheel(float) override { return kResultFalse; }
    tresult onKeyDown(char16, int16_t, int16_t) override { return kResultFalse; }
    tresult onKeyUp(char16, int16_t, int16_t) override { return kResultFalse; }
    tresult getSize(ViewRect* size) override {
        if (!size) return kInvalidArgument;
        ViewRect r{};
        if (!controller_->editorRect(r)) return kResultFalse;
        *size = r;
        return kResultOk;
    }
    // The editor keeps its size (the scaled one: it changes with the scale
    // alone).
    tresult onSize(ViewRect* newSize) override { return newSize ? kResultOk : kInvalidArgument; }
    tresult onFocus(TBool) override { return kResultOk; }
    // The frame belongs to the host and outlives the view's use of it.
    tresult setFrame(IPlugFrame* frame) override {
        frame_ = frame;
        return kResultOk;
    }
    tresult canResize() override { return kResultFalse; }
    tresult checkSizeConstraint(ViewRect* rect) override {
        if (!rect) return kInvalidArgument;
        ViewRect r{};
        if (!controller_->editorRect(r)) return kResultFalse;
        rect->right = rect->left + r.right;
        rect->bottom = rect->top + r.bottom;
        return kResultOk;
    }

    // --- IPlugViewContentScaleSupport -------------------------------------------
    // The host's user-interface scale (1 = 100 %), before attached (Ardour
    // gives its scale, 1 by default, right after setFrame) or while
    // attached. The editor takes it (clamped to 1..4) and reports the scaled
    // size through getSize from then on; while attached it redraws at the
    // new scale in place and, when its size changed, asks the frame for the
    // new size (resizeView, through the controller's audioMasterSizeWindow).
    // A factor that is not finite or not above 0 is refused and changes
    // nothing.
    tresult setContentScaleFactor(float factor) override {
        if (!hostscale::acceptable(factor)) return kInvalidArgument;
        return controller_->setEditorScale(factor) ? kResultOk : kResultFalse;
    }

    // --- Run loop handlers -------------------------------------------------------
    void onTimer() override {
        if (attached_) controller_->idleEditor();
    }
    void onFDIsSet(int) override {
        if (attached_) controller_->idleEditor();
    }

private:
    ~View() {
        if (attached_) detach();
        controller_->release();
    }

    // The display connection of the open editor's child window, or -1.
    int connectionFd() const {
        auto* gui = dynamic_cast<AEffGUIEditor*>(controller_->editor());
        CFrame* f = gui ? gui->getFrame() : nullptr;
        return f && f->getBackend() ? f->getBackend()->connectionFd() : -1;
    }

    void resizeTo(int32_t width, int32_t height) override {
        if (!frame_) return;
        ViewRect r{0, 0, width, height};
        frame_->resizeView(this, &r);
    }
    void detach() override {
        if (runLoop_) {
            if (timerOn_) runLoop_->unregisterTimer(static_cast<ITimerHandler*>(this));
            if (fdOn_) runLoop_->unregisterEventHandler(static_cast<IEventHandler*>(this));
            releaseAndClear(runLoop_);
        }
        timerOn_ = fdOn_ = false;
        if (attached_) controller_->closeEditor(this);
        attached_ = false;
    }

    RefCount refs_;
    Controller* controller_;
    IPlugFrame* frame_ = nullptr;
    IRunLoop* runLoop_ = nullptr;
    bool attached_ = false;
    bool timerOn_ = false, fdOn_ = false;
};

}  // namespace

IPlugView* createEditorView(Controller* controller) {
    if (!controller) return nullptr;
    return new (std::nothrow) View(controller);
}

}  // namespace vst3
