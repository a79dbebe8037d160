// The worker threads of the rasterizer: started when the device opens,
// stopped when it closes, woken once per frame. Nothing is allocated after
// they start.
//
// The caller wakes one worker and each woken worker the next two: a wake
// costs the waker 10 to 20 microseconds on a VM, where waking a core goes
// through the host, and the building thread woke all seven of eight threads
// at every frame's start (the clock at 2880 x 2160 on 8 threads 0.73 ->
// 0.63 ms).
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <immintrin.h>

#include "glide/internal.h"

namespace {

// What worker i waits on; once woken it wakes 2 i + 1 and 2 i + 2.
struct alignas(64) Slot {
    std::mutex lock;
    std::condition_variable wake;
    uint64_t generation = 0;  // guarded by lock
    bool stopping = false;    // guarded by lock
};

struct Pool {
    std::mutex lock;
    std::condition_variable done;  // the last worker finished the job
    std::vector<std::thread> workers;
    std::unique_ptr<Slot[]> slots;
    int count = 0;
    void (*job)(void*) = nullptr;
    void* user = nullptr;
    uint64_t generation = 0;
    std::atomic<int> running{0};  // workers still in the current job
};

Pool pool;

void wakeSlot(int i, uint64_t generation, bool stopping) {
    if (i >= pool.count) return;
    Slot& slot = pool.slots[size_t(i)];
    {
        std::lock_guard<std::mutex> hold(slot.lock);
        slot.generation = generation;
        slot.stopping = slot.stopping || stopping;  // a late wake never undoes a stop
    }
    slot.wake.notify_one();
}

// seen: the job count when the worker was started, so that it waits for the
// next job and never runs an old one.
void workerMain(int i, uint64_t seen) {
    Slot& slot = pool.slots[size_t(i)];
    for (;;) {
        {
            std::unique_lock<std::mutex> hold(slot.lock);
            slot.wake.wait(hold, [&] { return slot.stopping || slot.generation != seen; });
            if (slot.stopping) return;
            seen = slot.generation;
        }
        wakeSlot(2 * i + 1, seen, false);
        wakeSlot(2 * i + 2, seen, false);
        pool.job(pool.user);
        if (pool.running.fetch_sub(1, std::memory_order_acq_rel) == 1) {
            std::lock_guard<std::mutex> hold(pool.lock);
            pool.done.notify_one();
        }
    }
}

}  // namespace

void glideThreadsStart(int workers) {
    glideThreadsStop();
    pool.count = workers > 0 ? workers : 0;
    pool.slots.reset(new Slot[size_t(pool.count)]);
    for (int i = 0; i < pool.count; ++i) pool.slots[size_t(i)].generation = pool.generation;
    pool.workers.reserve(size_t(pool.count));
    for (int i = 0; i < pool.count; ++i) pool.workers.emplace_back(workerMain, i, pool.generation);
}

void glideThreadsStop() {
    for (int i = 0; i < pool.count; ++i) wakeSlot(i, pool.generation, true);
    for (std::thread& t : pool.workers) t.join();
    pool.workers.clear();
    std::vector<std::thread>().swap(pool.workers);
    pool.slots.reset();
    pool.count = 0;
}

void glideThreadsBegin(void (*job)(void*), void* user) {
    if (pool.workers.empty()) return;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.job = job;
        pool.user = user;
        pool.running.store(pool.count, std::memory_order_relaxed);
    }
    ++pool.generation;
    wakeSlot(0, pool.generation, false);
}

void glideThreadsWait() {
    if (pool.workers.empty()) return;
    // The workers leave the job as the caller does, when the frame's last
    // band is drawn: a short wait for them saves the caller a sleep and the
    // last of them a wake (the clock at 2880 x 2160 on 4 and 8 threads 4 to 5 %
    // faster).
    const auto until = std::chrono::steady_clock::now() + std::chrono::microseconds(50);
    while (pool.running.load(std::memory_order_acquire) != 0 && std::chrono::steady_clock::now() < until) _mm_pause();
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.done.wait(hold, [] { return pool.running.load(std::memory_order_acquire) == 0; });
}
