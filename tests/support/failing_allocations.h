// Makes one chosen allocation fail, for tests of what an instance does when
// memory runs out. The test replaces the allocation function it watches
// (a non-throwing operator new or new[]) and asks fails() first:
//
//   void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
//       if (testing_support::FailingAllocations::fails()) return nullptr;
//       ...
//   }
#pragma once

namespace testing_support {

class FailingAllocations {
public:
    // While this lives, the allocations asking are counted from 0 and the
    // one numbered `failAt` fails (-1: none does).
    explicit FailingAllocations(int failAt) {
        count_ = 0;
        failAt_ = failAt;
        armed_ = true;
    }
    ~FailingAllocations() { armed_ = false; }
    FailingAllocations(const FailingAllocations&) = delete;
    FailingAllocations& operator=(const FailingAllocations&) = delete;

    // How many allocations have asked since the last one was armed.
    static int count() { return count_; }
    // Whether the allocation asking now is to fail.
    static bool fails() { return armed_ && count_++ == failAt_; }

private:
    static inline int count_ = 0;
    static inline int failAt_ = -1;
    static inline bool armed_ = false;
};

}  // namespace testing_support
