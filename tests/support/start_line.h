// Starts the threads of a concurrency trial at the same moment, so that
// their calls overlap: each thread arrives and waits until all have.
#pragma once

#include <atomic>
#include <thread>

namespace testing_support {

class StartLine {
public:
    explicit StartLine(int threads) : waiting_(threads) {}
    void arrive() {
        waiting_.fetch_sub(1);
        while (waiting_.load() > 0) std::this_thread::yield();
    }

private:
    std::atomic<int> waiting_;
};

}  // namespace testing_support
