// The editor build and its editor in process, where the display's text can
// be read back: what the display holds after open, after gestures and after
// host changes from this and from another thread.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "headless.h"
#include "qeledit.h"
#include "qeleditor.h"

// The flag the entry point owns in a plug-in library; this process builds
// its instances directly.
namespace vst2 {
std::atomic<bool> oome{false};
}

namespace {

std::vector<std::pair<int32_t, float>> automated;

intptr_t host(vst2::AEffect*, int32_t opcode, int32_t index, intptr_t, void*, float opt) {
    if (opcode == vst2::audioMasterVersion) return 2400;
    if (opcode == vst2::audioMasterAutomate) automated.push_back({index, opt});
    return 0;
}

struct Instance {
    Instance() { automated.clear(); }
    // The effect owns its editor and closes it on effClose.
    Qeledit* effect = new Qeledit(host);
    Qeleditor* editor = static_cast<Qeleditor*>(effect->getEditor());
    vst2::AEffect* aeffect = effect->getAeffect();
    ~Instance() { dispatch(vst2::effClose); }
    intptr_t dispatch(int32_t opcode, int32_t index = 0, intptr_t value = 0, void* ptr = nullptr) {
        return aeffect->dispatcher(aeffect, opcode, index, value, ptr, 0.0f);
    }
    intptr_t request(int r, void* ptr = nullptr) { return dispatch(vst2::effVendorSpecific, kKitHeadlessCode, r, ptr); }
    std::string text() const {
        CTextDisplay* d = editor->getTextDisplay();
        if (!d) return "(closed)";
        char t[CTextDisplay::kTextSize];
        d->getText(t);
        return t;
    }
    bool play(const std::vector<KitPointerSample>& s) {
        KitPointerScript script = {static_cast<int32_t>(s.size()), s.data()};
        return request(kKitHeadlessPointer, &script) == 1;
    }
};

std::vector<KitPointerSample> verticalDrag(int x, int y, int dy) {
    std::vector<KitPointerSample> s;
    for (int k = 0; k <= 10; ++k) s.push_back({x, y + dy * k / 10, kKitLeftButton});
    s.push_back({x, y + dy, 0});
    return s;
}

TEST(QelEditorText, TheDisplayFollowsTheParameterChangedLast) {
    Instance q;
    ASSERT_NE(q.editor, nullptr);
    EXPECT_EQ(q.text(), "(closed)");
    ASSERT_EQ(q.request(kKitHeadlessOpen), 1);
    EXPECT_EQ(q.text(), "Qel");

    // The attack knob dragged to its ends (tag 1, centre 105, 68).
    ASSERT_TRUE(q.play(verticalDrag(105, 68, 300)));
    EXPECT_EQ(q.text(), "5.000 ms");
    ASSERT_TRUE(q.play(verticalDrag(105, 68, -300)));
    EXPECT_EQ(q.text(), "150.0 ms");
    ASSERT_FALSE(automated.empty());
    EXPECT_EQ(automated.back(), std::make_pair(int32_t{1}, 1.0f));

    // The switch, clicked off and on.
    const std::vector<KitPointerSample> click = {{184, 109, kKitLeftButton}, {184, 109, 0}};
    ASSERT_TRUE(q.play(click));
    EXPECT_EQ(q.text(), "off ");
    ASSERT_TRUE(q.play(click));
    EXPECT_EQ(q.text(), "on ");

    // Host changes on this (the window) thread show at once.
    q.effect->setParameter(4, 0.6f);
    EXPECT_EQ(q.text(), "-23.1 dB");
    q.effect->setParameter(0, 0.0f);
    EXPECT_EQ(q.text(), std::string("-\xFA dB"));
    q.effect->setParameter(3, 0.6f);
    EXPECT_EQ(q.text(), "30.00 ");
    // An index past the parameters changes no text.
    q.effect->setParameter(6, 1.0f);
    EXPECT_EQ(q.text(), "30.00 ");

    // From another thread: recorded, shown at the window thread's next idle.
    std::thread([&] { q.effect->setParameter(2, 0.0f); }).join();
    EXPECT_EQ(q.text(), "30.00 ");
    q.dispatch(vst2::effEditIdle);
    EXPECT_EQ(q.text(), "5.000 ms");

    // Closed and opened again: the name until the next change.
    ASSERT_EQ(q.request(kKitHeadlessClose), 1);
    EXPECT_EQ(q.text(), "(closed)");
    q.effect->setParameter(1, 0.3f);
    ASSERT_EQ(q.request(kKitHeadlessOpen), 1);
    EXPECT_EQ(q.text(), "Qel");
    q.effect->setParameter(1, 0.3f);
    EXPECT_EQ(q.text(), "48.50 ms");
}

// The editor's own setParameter while closed does nothing and touches
// nothing.
TEST(QelEditorText, SetParameterWhileClosedDoesNothing) {
    Instance q;
    for (int32_t i = -1; i < 8; ++i) q.editor->setParameter(i, 0.5f);
    EXPECT_EQ(q.editor->getTextDisplay(), nullptr);
    EXPECT_FALSE(q.editor->isOpen());
    q.editor->close();  // closing a closed editor is harmless
    EXPECT_TRUE(automated.empty());
}

TEST(QelEditorText, TheEditorBuildCarriesItsOwnId) {
    Instance q;
    EXPECT_EQ(q.effect->getAeffect()->uniqueID, vst2::fourCC("QelE"));
    Qeleffect plain(host);
    EXPECT_EQ(plain.getAeffect()->uniqueID, vst2::fourCC("QelF"));
    EXPECT_EQ(plain.getEditor(), nullptr);
    EXPECT_FALSE(plain.getAeffect()->flags & vst2::effFlagsHasEditor);
}

}  // namespace
