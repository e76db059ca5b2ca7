// The chorus as the VST 2 plug-in creates it: with its editor.
#include <new>

#include "aceditor.h"
#include "achorus.h"

namespace {
vst2::AEffEditor* makeACEditor(AChorus* fx) { return new (std::nothrow) ACEditor(fx); }
}  // namespace

AChorus::AChorus(vst2::HostCallback host) : AChorus(host, &makeACEditor) {}
