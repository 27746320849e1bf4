/*
 * Passes shared snapshots from pushing threads to readers through a deque guarded by one mutex. A
 * push appends, trims the oldest and signals; a reader waits until the queue has an entry, takes
 * or copies one and signals again to pass the wake-up on. Only popFor gives up after a time.
 */
#include "fitting/framework/TulvConvergenceStat.hh"

#include <cerrno>
#include <ctime>
#include <stdexcept>

const UInt4 TulvConvergenceStat::DEFAULT_CAPACITY;

TulvConvergenceStat::TulvConvergenceStat() : TulvConvergenceStat(DEFAULT_CAPACITY) {}

// The check runs before the mutex and condition exist, because the destructor does not run when
// the constructor throws.
TulvConvergenceStat::TulvConvergenceStat(UInt4 capacity) : cap(capacity) {
    if (capacity < 2)
        throw std::invalid_argument("TulvConvergenceStat: TulvConvergenceStat(UInt4): the capacity is below 2");
    pthread_mutex_init(&mutex, nullptr);
    pthread_cond_init(&cond, nullptr);
}

TulvConvergenceStat::~TulvConvergenceStat() {
    while (!queue.empty()) queue.pop_front();
    pthread_cond_destroy(&cond);
    pthread_mutex_destroy(&mutex);
}

namespace {
// Holds the mutex for a scope, so it is released on every return and when an exception leaves the
// method.
struct Lock {
    explicit Lock(pthread_mutex_t& m) : mutex(m) { pthread_mutex_lock(&mutex); }
    ~Lock() { pthread_mutex_unlock(&mutex); }
    pthread_mutex_t& mutex;
};
}  // namespace

Bool TulvConvergenceStat::empty() {
    Lock lock(mutex);
    return queue.empty();
}

UInt4 TulvConvergenceStat::size() {
    Lock lock(mutex);
    return static_cast<UInt4>(queue.size());
}

// The pointer must come from new and have no other owner, since the shared pointer made here will
// delete it.
void TulvConvergenceStat::push(TulvParamSet* snapshot) { push(Snapshot(snapshot)); }

void TulvConvergenceStat::push(Snapshot snapshot) {
    {
        Lock lock(mutex);
        queue.push_back(std::move(snapshot));
        while (queue.size() >= cap) queue.pop_front();
        pthread_cond_signal(&cond);
    }
}

// Each woken reader signals once more, so every reader blocked on an empty
// queue proceeds after a single push.
void TulvConvergenceStat::waitForSnapshot() {
    while (queue.empty()) pthread_cond_wait(&cond, &mutex);
}

TulvConvergenceStat::Snapshot TulvConvergenceStat::pop() {
    Lock lock(mutex);
    waitForSnapshot();
    Snapshot s = std::move(queue.front());
    queue.pop_front();
    // If the pop emptied the queue, the reader woken here finds nothing and waits again.
    pthread_cond_signal(&cond);
    return s;
}

TulvConvergenceStat::Snapshot TulvConvergenceStat::popFor(UInt4 ms) {
    // pthread_cond_timedwait takes an absolute time, on the realtime clock for a condition with
    // default attributes. For 1500 ms at 0.7 s past a second, tv_nsec reaches 1200000000, so one
    // second is carried and 200000000 remains.
    timespec until;
    clock_gettime(CLOCK_REALTIME, &until);
    until.tv_sec += ms / 1000;
    until.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (until.tv_nsec >= 1000000000L) {
        until.tv_sec += 1;
        until.tv_nsec -= 1000000000L;
    }
    Lock lock(mutex);
    while (queue.empty())
        if (pthread_cond_timedwait(&cond, &mutex, &until) == ETIMEDOUT) break;
    Snapshot s;
    if (!queue.empty()) {
        s = std::move(queue.front());
        queue.pop_front();
    }
    pthread_cond_signal(&cond);
    return s;
}

TulvConvergenceStat::Snapshot TulvConvergenceStat::referEarliestStat() {
    Lock lock(mutex);
    waitForSnapshot();
    Snapshot s = queue.front();
    pthread_cond_signal(&cond);
    return s;
}

TulvConvergenceStat::Snapshot TulvConvergenceStat::referLatestStat() {
    Lock lock(mutex);
    waitForSnapshot();
    Snapshot s = queue.back();
    pthread_cond_signal(&cond);
    return s;
}

// Waits for a first snapshot before looking at i, so with three held at(3) is null, while on an
// empty queue it blocks.
TulvConvergenceStat::Snapshot TulvConvergenceStat::at(UInt4 i) {
    Lock lock(mutex);
    waitForSnapshot();
    Snapshot s = i < queue.size() ? queue[i] : Snapshot();
    pthread_cond_signal(&cond);
    return s;
}
