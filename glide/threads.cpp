// The worker threads of the rasterizer: started when the device opens,
// stopped when it closes, woken once per frame. Nothing is allocated after
// they start.
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "glide/internal.h"

namespace {

struct Pool {
    std::mutex lock;
    std::condition_variable wake;  // a new job, or stop
    std::condition_variable done;  // the last worker finished the job
    std::vector<std::thread> workers;
    void (*job)(void*) = nullptr;
    void* user = nullptr;
    uint64_t generation = 0;
    int running = 0;  // workers still in the current job
    bool stopping = false;
};

Pool pool;

// seen: the job count when the worker was started, so that it waits for the
// next job and never runs an old one.
void workerMain(uint64_t seen) {
    std::unique_lock<std::mutex> hold(pool.lock);
    for (;;) {
        pool.wake.wait(hold, [&] { return pool.stopping || pool.generation != seen; });
        if (pool.stopping) return;
        seen = pool.generation;
        void (*job)(void*) = pool.job;
        void* user = pool.user;
        hold.unlock();
        job(user);
        hold.lock();
        if (--pool.running == 0) pool.done.notify_one();
    }
}

}  // namespace

void glideThreadsStart(int workers) {
    glideThreadsStop();
    pool.stopping = false;
    pool.workers.reserve(size_t(workers > 0 ? workers : 0));
    for (int i = 0; i < workers; ++i) pool.workers.emplace_back(workerMain, pool.generation);
}

void glideThreadsStop() {
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.stopping = true;
    }
    pool.wake.notify_all();
    for (std::thread& t : pool.workers) t.join();
    pool.workers.clear();
    std::vector<std::thread>().swap(pool.workers);
}

void glideThreadsBegin(void (*job)(void*), void* user) {
    if (pool.workers.empty()) return;
    {
        std::lock_guard<std::mutex> hold(pool.lock);
        pool.job = job;
        pool.user = user;
        pool.running = int(pool.workers.size());
        ++pool.generation;
    }
    pool.wake.notify_all();
}

void glideThreadsWait() {
    if (pool.workers.empty()) return;
    std::unique_lock<std::mutex> hold(pool.lock);
    pool.done.wait(hold, [] { return pool.running == 0; });
}
