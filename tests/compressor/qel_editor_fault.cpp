// Built into a test-only copy of Qel.so: once QEL_EDITOR_FAULT is set in the
// environment, the next non-throwing allocation of an editor's size fails,
// as it would when memory runs out while the host creates the instance.
// Every other allocation goes through.
#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <new>

#include "ccompressor.h"
#include "qeledit.h"
#include "qeleditor.h"

// The editor's size must tell its allocation from the others made while an
// instance is built.
static_assert(sizeof(Qeleditor) != sizeof(Qeledit), "editor and effect of one size");
static_assert(sizeof(Qeleditor) != sizeof(CCompressor), "editor and core of one size");
static_assert(sizeof(Qeleditor) != sizeof(CBitmap), "editor and picture of one size");

namespace {
std::atomic<bool> failed{false};
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    if (size == sizeof(Qeleditor) && std::getenv("QEL_EDITOR_FAULT") && !failed.exchange(true)) return nullptr;
    try {
        return ::operator new(size);
    } catch (...) {
        return nullptr;
    }
}
