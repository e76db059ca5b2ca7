// A library built like a plug-in (own C++ runtime, symbols bound inside),
// whose functions each do one thing the audio thread must not do. The
// real-time test checks that its interposer sees each of them.
#include <pthread.h>
#include <sched.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <cstdlib>
#include <mutex>

namespace {
// Results go to volatile sinks so that the calls are not optimised away.
void* volatile sink = nullptr;
std::mutex mutex;
int counter = 0;
pthread_rwlock_t rwlock = PTHREAD_RWLOCK_INITIALIZER;
pthread_mutex_t condMutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t cond = PTHREAD_COND_INITIALIZER;
}  // namespace

#define CANARY extern "C" __attribute__((visibility("default"))) void

CANARY canary_new() {
    int* p = new int[64];
    sink = p;
    delete[] static_cast<int*>(sink);
}
CANARY canary_malloc() { sink = std::malloc(32); }
CANARY canary_free() { std::free(sink); }
CANARY canary_lock() {
    std::lock_guard<std::mutex> hold(mutex);
    ++counter;
}
CANARY canary_rwlock() {
    pthread_rwlock_rdlock(&rwlock);
    ++counter;
    pthread_rwlock_unlock(&rwlock);
}
CANARY canary_spin() {
    pthread_spinlock_t spin;
    pthread_spin_init(&spin, PTHREAD_PROCESS_PRIVATE);
    pthread_spin_lock(&spin);
    ++counter;
    pthread_spin_unlock(&spin);
    pthread_spin_destroy(&spin);
}
// A wait that times out at once (its deadline has passed), on the mutex
// canary_cond_hold took.
CANARY canary_cond_hold() { pthread_mutex_lock(&condMutex); }
CANARY canary_cond_wait() {
    const timespec past{0, 0};
    if (pthread_cond_timedwait(&cond, &condMutex, &past) == 0) ++counter;
}
CANARY canary_cond_let_go() { pthread_mutex_unlock(&condMutex); }
CANARY canary_sem_wait() {
    sem_t sem;
    sem_init(&sem, 0, 1);  // posted: the wait returns at once
    sem_wait(&sem);
    sem_destroy(&sem);
}
CANARY canary_yield() { sched_yield(); }
CANARY canary_write() {
    const char nothing = 0;
    if (write(-1, &nothing, 0) > 0) ++counter;
}
CANARY canary_sleep() {
    const timespec t{0, 1};
    nanosleep(&t, nullptr);
}
CANARY canary_quiet() {
    int* volatile p = &counter;
    *p += 1;
}
