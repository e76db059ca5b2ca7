// The offscreen backend: the frame's image is all there is; the pointer is
// played from a script (see headless.h).
#include <vector>

#include "backend.h"

namespace {

// Leaves out the modifier bits, so a sample holding only shift is not a press.
constexpr long kMouseBits = kLButton | kMButton | kRButton;

// play and step share `current`: play walks the samples between gestures, step while a view's
// mouse call runs.
class HeadlessBackend : public FrameBackend {
public:
    explicit HeadlessBackend(CFrame* f) : frame(f) {}

    void present(const CRect&) override {}
    void pumpEvents() override {}
    CPoint mouseLocation() override { return position; }
    long mouseButtons() override { return buttons; }
    bool isHeadless() const override { return true; }

    void step() override {
        if (current + 1 < samples.size()) {
            ++current;
            take(samples[current]);
        } else {
            buttons = 0;  // out of samples: the button is up
            // Tells play that the last sample's buttons no longer count, so nothing carries over
            // as held.
            exhausted = true;
        }
    }

    bool play(const KitPointerScript& script) override {
        // A count of 0 is accepted and plays nothing.
        if (script.count < 0 || (script.count > 0 && !script.samples)) return false;
        samples.assign(script.samples, script.samples + script.count);
        long previous = 0;
        size_t i = 0;
        while (i < samples.size()) {
            current = i;
            exhausted = false;
            take(samples[i]);
            const bool press = (buttons & kMouseBits) && !(previous & kMouseBits);
            if (press) {
                CPoint where = position;
                frame->mouse(frame->getContext(), where);
                frame->update(frame->getContext());
                frame->present();
                // The mouse call may have stepped ahead. For buttons 1, 1, 0, 1 with two steps
                // taken, current is 2, previous becomes 0 and playing resumes at sample 3, a new
                // press.
                previous = exhausted ? 0 : samples[current].buttons;
                i = current + 1;
            } else {
                previous = buttons;
                ++i;
            }
        }
        samples.clear();
        current = 0;
        buttons = 0;
        return true;
    }

private:
    // Samples are device pixels of the picture; the frame works in logical ones.
    void take(const KitPointerSample& s) {
        const double scale = frame->getScale();
        // Rounds down: device 15 at scale 2 is logical 7.
        position = CPoint(kit::logicalCoordinate(s.x, scale), kit::logicalCoordinate(s.y, scale));
        buttons = s.buttons;
    }

    CFrame* frame;
    std::vector<KitPointerSample> samples;
    size_t current = 0;
    bool exhausted = false;
    CPoint position;
    long buttons = 0;
};

}  // namespace

// Made with new and kept nowhere here, so the caller takes it over.
FrameBackend* createHeadlessBackend(CFrame* frame) { return new HeadlessBackend(frame); }
