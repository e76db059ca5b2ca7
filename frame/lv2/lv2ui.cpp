// The LV2 UI descriptor of a UI library: one editor per UI instance. Every
// function here runs on the host's UI thread, which is the editor's window
// thread.
#include "lv2ui.h"

#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/atom/util.h>
#include <lv2/options/options.h>
#include <lv2/ui/ui.h>
#include <lv2/urid/urid.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "backend.h"
#include "hostscale.h"
#include "kit.h"

namespace vst2 {
std::atomic<bool> oome{false};
}  // namespace vst2

namespace lv2 {
namespace {

const void* feature(const LV2_Feature* const* features, const char* uri) {
    for (const LV2_Feature* const* f = features; f && *f; ++f)
        if (std::strcmp((*f)->URI, uri) == 0) return (*f)->data;
    return nullptr;
}

const std::string& pluginUri() {
    static const std::string uri = std::string(kUriBase) + "/" + kPlugin.name;
    return uri;
}
const std::string& uiUri() {
    static const std::string uri = pluginUri() + kUiSuffix;
    return uri;
}

class UiInstance {
public:
    static UiInstance* make(LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                            const LV2_Feature* const* features) {
        std::unique_ptr<UiInstance> self(new (std::nothrow) UiInstance(write, controller));
        if (!self || !self->build(widget, features)) return nullptr;
        return self.release();
    }

    ~UiInstance() {
        // effClose closes the open editor (its window goes) and deletes the
        // effect, which deletes the editor.
        if (ae_) ae_->dispatcher(ae_, vst2::effClose, 0, 0, nullptr, 0.0f);
    }

    // The host's value of a control port, or the plug-in's message.
    void portEvent(uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
        if (format == 0 && size == sizeof(float) && port >= kFirstControlPort &&
            port < kFirstControlPort + layout_.numControls) {
            const uint32_t k = port - kFirstControlPort;
            float v;
            std::memcpy(&v, buffer, sizeof v);
            // The descriptor's setParameter, with its checks; the editor
            // build shows the change at once (this is the window thread).
            ae_->setParameter(ae_, layout_.paramOfControl[k], v);
            remember(k);
        } else if (messages_ && format == eventTransfer_ && static_cast<int32_t>(port) == layout_.atomOut) {
            takeMessage(static_cast<const LV2_Atom*>(buffer), size);
        }
    }

    // The host's idle call: the editor's idle, then every value the user
    // changed that did not reach the host yet.
    int idle() {
        if (editor_) editor_->idle();
        for (uint32_t k = 0; k < layout_.numControls; ++k) sendIfChanged(k);
        return 0;
    }

    // The editor automated a parameter (setParameterAutomated).
    void automated(int32_t index) {
        if (messages_ && index == messages_->trigger) {
            sendList();
            return;
        }
        const int32_t k = controlOf(index);
        if (k >= 0) sendIfChanged(static_cast<uint32_t>(k));
    }
    void touched(int32_t index, bool grabbed) {
        const int32_t k = controlOf(index);
        if (touch_ && k >= 0) touch_->touch(touch_->handle, kFirstControlPort + static_cast<uint32_t>(k), grabbed);
    }
    void sizeWindow(int32_t width, int32_t height) {
        if (resize_ && width > 0 && height > 0) resize_->ui_resize(resize_->handle, width, height);
    }

    // The options interface's get: ui:scaleFactor as the editor last took
    // it from the host (atom:Float; unknown before the host gave one);
    // every other key is unknown.
    uint32_t getOptions(LV2_Options_Option* options) {
        uint32_t status = LV2_OPTIONS_SUCCESS;
        for (LV2_Options_Option* o = options; o && (o->key != 0 || o->value); ++o) {
            if (o->context != LV2_OPTIONS_INSTANCE || !scaleFactor_ || o->key != scaleFactor_) {
                status |= LV2_OPTIONS_ERR_BAD_KEY;
                continue;
            }
            if (!(scale_ > 0.0f)) {
                status |= LV2_OPTIONS_ERR_UNKNOWN;
                continue;
            }
            o->size = sizeof scale_;
            o->type = atomFloat_;
            o->value = &scale_;
        }
        return status;
    }
    // The options interface's set: a new ui:scaleFactor while the UI lives.
    // The editor redraws at the new scale in place and, when its size
    // changed, asks the host for it through ui:resize (audioMasterSizeWindow).
    uint32_t setOptions(const LV2_Options_Option* options) {
        uint32_t status = LV2_OPTIONS_SUCCESS;
        for (const LV2_Options_Option* o = options; o && (o->key != 0 || o->value); ++o) {
            if (o->context != LV2_OPTIONS_INSTANCE || !scaleFactor_ || o->key != scaleFactor_) {
                status |= LV2_OPTIONS_ERR_BAD_KEY;
                continue;
            }
            double scale = 0.0;
            if (!readScale(*o, scale) || !takeScale(scale)) status |= LV2_OPTIONS_ERR_BAD_VALUE;
        }
        return status;
    }

    static intptr_t hostCallback(vst2::AEffect* e, int32_t opcode, int32_t index, intptr_t value, void*,
                                 float) {
        UiInstance* self = e ? static_cast<UiInstance*>(e->user) : nullptr;
        switch (opcode) {
            case vst2::audioMasterVersion:
                return 2400;
            case vst2::audioMasterAutomate:
                if (self) self->automated(index);
                return 0;
            case vst2::audioMasterBeginEdit:
            case vst2::audioMasterEndEdit:
                if (self) self->touched(index, opcode == vst2::audioMasterBeginEdit);
                return 0;
            case vst2::audioMasterSizeWindow:
                if (self) self->sizeWindow(index, static_cast<int32_t>(value));
                return 1;
            default:
                return 0;
        }
    }

private:
    UiInstance(LV2UI_Write_Function write, LV2UI_Controller controller) : write_(write), controller_(controller) {}

    bool build(LV2UI_Widget* widget, const LV2_Feature* const* features) {
        void* parent = const_cast<void*>(feature(features, LV2_UI__parent));
        if (!parent || !write_) return false;
        resize_ = static_cast<const LV2UI_Resize*>(feature(features, LV2_UI__resize));
        touch_ = static_cast<const LV2UI_Touch*>(feature(features, LV2_UI__touch));
        messages_ = kPlugin.messages;
        map_ = static_cast<const LV2_URID_Map*>(feature(features, LV2_URID__map));
        if (map_) {
            // The options' keys and types are URIDs.
            scaleFactor_ = map_->map(map_->handle, LV2_UI__scaleFactor);
            atomFloat_ = map_->map(map_->handle, LV2_ATOM__Float);
            atomDouble_ = map_->map(map_->handle, LV2_ATOM__Double);
        }
        if (messages_) {
            if (!map_) return false;
            eventTransfer_ = map_->map(map_->handle, LV2_ATOM__eventTransfer);
            atomVector_ = map_->map(map_->handle, LV2_ATOM__Vector);
            type_ = map_->map(map_->handle, (pluginUri() + messages_->typeSuffix).c_str());
            value_ = map_->map(map_->handle, (pluginUri() + messages_->valueSuffix).c_str());
            request_ = map_->map(map_->handle, (pluginUri() + messages_->requestSuffix).c_str());
            lv2_atom_forge_init(&forge_, const_cast<LV2_URID_Map*>(map_));
            list_.resize(messages_->maxValues + 1);
        }

        effect_ = kUi.create(&UiInstance::hostCallback);
        if (!effect_) return false;
        ae_ = effect_->getAeffect();
        ae_->user = this;
        if (vst2::oome.load() || effect_->constructionFailed() || !effect_->getEditor()) return false;
        const uint32_t numParams = static_cast<uint32_t>(effect_->getNumParams());
        paramOfControl_.resize(numParams + 1);
        layout_ = makeLayout(kPlugin, numParams, paramOfControl_.data());
        sentBits_.resize(layout_.numControls + 1);
        for (uint32_t k = 0; k < layout_.numControls; ++k) remember(k);

        // The host's scale, before the editor's size is first asked for: the
        // window opens at it and the first ui:resize gives that size.
        hostScale(static_cast<const LV2_Options_Option*>(feature(features, LV2_OPTIONS__options)));

        editor_ = effect_->getEditor();
        vst2::ERect* rect = nullptr;
        editor_->getRect(&rect);
        if (!editor_->open(parent)) return false;
        auto* gui = dynamic_cast<AEffGUIEditor*>(editor_);
        const unsigned long window =
            gui && gui->getFrame() && gui->getFrame()->getBackend() ? gui->getFrame()->getBackend()->nativeWindow() : 0;
        if (!window) return false;
        *widget = reinterpret_cast<LV2UI_Widget>(static_cast<uintptr_t>(window));
        if (rect) sizeWindow(rect->right - rect->left, rect->bottom - rect->top);
        // The plug-in's list as it is now.
        if (messages_) sendRequest();
        return true;
    }

    // ui:scaleFactor among the options the host gave at instantiate (an
    // array ended by a zeroed option); a missing, unreadable or unusable
    // value leaves the editor's own choice (SUITE_UI_SCALE, the X server's
    // Xft.dpi, else 1).
    void hostScale(const LV2_Options_Option* options) {
        if (!scaleFactor_) return;
        for (const LV2_Options_Option* o = options; o && (o->key != 0 || o->value); ++o) {
            double scale = 0.0;
            if (o->context == LV2_OPTIONS_INSTANCE && o->key == scaleFactor_ && readScale(*o, scale)) {
                takeScale(scale);
                return;
            }
        }
    }
    // An option's value as a number: atom:Float, or atom:Double as some
    // hosts send it; false for any other type or size.
    bool readScale(const LV2_Options_Option& o, double& scale) const {
        if (!o.value) return false;
        if (atomFloat_ && o.type == atomFloat_ && o.size == sizeof(float)) {
            float f;
            std::memcpy(&f, o.value, sizeof f);
            scale = f;
            return true;
        }
        if (atomDouble_ && o.type == atomDouble_ && o.size == sizeof(double)) {
            std::memcpy(&scale, o.value, sizeof scale);
            return true;
        }
        return false;
    }
    // The editor's scale (kKitSetScale); a value that is not finite or not
    // above 0 is refused and changes nothing.
    bool takeScale(double scale) {
        if (!hostscale::acceptable(scale) || !ae_) return false;
        if (ae_->dispatcher(ae_, vst2::effVendorSpecific, kKitHeadlessCode, kKitSetScale, nullptr,
                            static_cast<float>(scale)) != 1)
            return false;
        scale_ = static_cast<float>(scale);
        return true;
    }

    int32_t controlOf(int32_t param) const {
        for (uint32_t k = 0; k < layout_.numControls; ++k)
            if (layout_.paramOfControl[k] == param) return static_cast<int32_t>(k);
        return -1;
    }
    // The value the host has for control port k, as the effect holds it.
    void remember(uint32_t k) {
        const float v = effect_->getParameter(layout_.paramOfControl[k]);
        std::memcpy(&sentBits_[k], &v, sizeof v);
    }
    void sendIfChanged(uint32_t k) {
        const float v = effect_->getParameter(layout_.paramOfControl[k]);
        uint32_t bits;
        std::memcpy(&bits, &v, sizeof bits);
        if (bits == sentBits_[k]) return;
        sentBits_[k] = bits;
        write_(controller_, kFirstControlPort + k, sizeof v, 0, &v);
    }

    // The list the effect holds, after a gesture changed it.
    void sendList() {
        const uint32_t count = messages_->read(*effect_, list_.data());
        std::vector<uint8_t> buffer(256 + count * sizeof(float));
        lv2_atom_forge_set_buffer(&forge_, buffer.data(), buffer.size());
        LV2_Atom_Forge_Frame frame;
        auto ref = lv2_atom_forge_object(&forge_, &frame, 0, type_);
        lv2_atom_forge_key(&forge_, value_);
        lv2_atom_forge_vector(&forge_, sizeof(float), atomFloat_, count, list_.data());
        lv2_atom_forge_pop(&forge_, &frame);
        write(ref);
    }
    void sendRequest() {
        uint8_t buffer[64];
        lv2_atom_forge_set_buffer(&forge_, buffer, sizeof buffer);
        LV2_Atom_Forge_Frame frame;
        auto ref = lv2_atom_forge_object(&forge_, &frame, 0, request_);
        lv2_atom_forge_pop(&forge_, &frame);
        write(ref);
    }
    void write(LV2_Atom_Forge_Ref ref) {
        if (!ref || layout_.atomIn < 0) return;
        const auto* atom = lv2_atom_forge_deref(&forge_, ref);
        write_(controller_, static_cast<uint32_t>(layout_.atomIn), static_cast<uint32_t>(sizeof(LV2_Atom) + atom->size),
               eventTransfer_, atom);
    }

    // A list from the plug-in (after a restore, or answering the request):
    // the UI's effect takes it up and the editor shows it.
    void takeMessage(const LV2_Atom* atom, uint32_t size) {
        if (size < sizeof(LV2_Atom) || size < sizeof(LV2_Atom) + atom->size) return;
        if (!lv2_atom_forge_is_object_type(&forge_, atom->type)) return;
        const auto* obj = reinterpret_cast<const LV2_Atom_Object*>(atom);
        if (obj->body.otype != type_) return;
        const LV2_Atom* value = nullptr;
        lv2_atom_object_get(obj, value_, &value, 0);
        if (!value || value->type != atomVector_ || value->size < sizeof(LV2_Atom_Vector_Body)) return;
        const auto* vec = reinterpret_cast<const LV2_Atom_Vector*>(value);
        if (vec->body.child_type != atomFloat_ || vec->body.child_size != sizeof(float)) return;
        const uint32_t count = (value->size - sizeof(LV2_Atom_Vector_Body)) / sizeof(float);
        if (count > messages_->maxValues) return;
        std::memcpy(list_.data(), vec + 1, count * sizeof(float));
        messages_->load(*effect_, list_.data(), count);
    }

    LV2UI_Write_Function write_;
    LV2UI_Controller controller_;
    const LV2UI_Resize* resize_ = nullptr;
    const LV2UI_Touch* touch_ = nullptr;
    vst2::AudioEffect* effect_ = nullptr;
    vst2::AEffect* ae_ = nullptr;
    vst2::AEffEditor* editor_ = nullptr;
    Layout layout_{};
    std::vector<int32_t> paramOfControl_;
    std::vector<uint32_t> sentBits_;  // each control port's value as the host has it

    const Messages* messages_ = nullptr;
    const LV2_URID_Map* map_ = nullptr;
    LV2_URID eventTransfer_ = 0, atomFloat_ = 0, atomVector_ = 0, type_ = 0, value_ = 0, request_ = 0;
    LV2_URID scaleFactor_ = 0, atomDouble_ = 0;
    float scale_ = 0.0f;  // the host's ui:scaleFactor the editor took, 0 before any
    LV2_Atom_Forge forge_{};
    std::vector<float> list_;
};

UiInstance* self(LV2UI_Handle h) { return static_cast<UiInstance*>(h); }

LV2UI_Handle instantiate(const LV2UI_Descriptor*, const char* pluginUriGiven, const char*,
                         LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                         const LV2_Feature* const* features) {
    if (!pluginUriGiven || pluginUri() != pluginUriGiven || !widget) return nullptr;
    return UiInstance::make(write, controller, widget, features);
}
void cleanup(LV2UI_Handle h) { delete self(h); }
void portEvent(LV2UI_Handle h, uint32_t port, uint32_t size, uint32_t format, const void* buffer) {
    self(h)->portEvent(port, size, format, buffer);
}
int idle(LV2UI_Handle h) { return self(h)->idle(); }
uint32_t getOptions(LV2_Handle h, LV2_Options_Option* options) { return self(h)->getOptions(options); }
uint32_t setOptions(LV2_Handle h, const LV2_Options_Option* options) { return self(h)->setOptions(options); }

const void* extensionData(const char* uri) {
    static const LV2UI_Idle_Interface idleInterface = {idle};
    static const LV2_Options_Interface optionsInterface = {getOptions, setOptions};
    if (!uri) return nullptr;
    if (std::strcmp(uri, LV2_UI__idleInterface) == 0) return &idleInterface;
    if (std::strcmp(uri, LV2_OPTIONS__interface) == 0) return &optionsInterface;
    return nullptr;
}

}  // namespace
}  // namespace lv2

extern "C" __attribute__((visibility("default"))) const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    static const LV2UI_Descriptor descriptor = {lv2::uiUri().c_str(), lv2::instantiate, lv2::cleanup,
                                                lv2::portEvent, lv2::extensionData};
    return index == 0 ? &descriptor : nullptr;
}
