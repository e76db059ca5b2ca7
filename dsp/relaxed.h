// A value shared between the audio thread and the threads that set it.
#pragma once

#include <atomic>

namespace dsp {

// Relaxed atomic loads and stores, which compile to plain moves on x86 but
// are well defined where a plain field would be a data race. Only the value
// itself is shared: a Relaxed store orders nothing around it.
template <typename T>
class Relaxed {
public:
    Relaxed(T v = T()) : value_(v) {}  // NOLINT: implicit on purpose
    Relaxed(const Relaxed& other) : value_(other.load()) {}
    Relaxed& operator=(const Relaxed& other) {
        store(other.load());
        return *this;
    }
    Relaxed& operator=(T v) {
        store(v);
        return *this;
    }
    operator T() const { return load(); }  // NOLINT: implicit on purpose
    T load() const { return value_.load(std::memory_order_relaxed); }
    void store(T v) { value_.store(v, std::memory_order_relaxed); }
    T exchange(T v) { return value_.exchange(v, std::memory_order_relaxed); }

private:
    std::atomic<T> value_;
};

}  // namespace dsp
