#include "fitting/framework/TulvWorkers.hh"

#include <deque>
#include <system_error>
#include <thread>
#include <utility>

namespace {

typedef std::pair<ThreadBase*, std::shared_ptr<TulvWorkers::Ticket> > Job;

struct Pool {
    std::mutex lock;
    std::condition_variable work;
    std::deque<Job> jobs;
    unsigned idle = 0;
    unsigned started = 0;
};

// Never destroyed: detached workers may still wait on it while the process
// ends.
Pool& pool() {
    static Pool* p = new Pool();
    return *p;
}

}  // namespace

void TulvWorkers::Ticket::wait() {
    std::unique_lock<std::mutex> g(lock);
    while (!finished) ended.wait(g);
}

bool TulvWorkers::Ticket::done() {
    std::lock_guard<std::mutex> g(lock);
    return finished;
}

void TulvWorkers::Ticket::finish() {
    std::lock_guard<std::mutex> g(lock);
    finished = true;
    ended.notify_all();
}

namespace {

void serve(Pool* p) {
    {
        std::lock_guard<std::mutex> g(p->lock);
        ++p->idle;
    }
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> g(p->lock);
            while (p->jobs.empty()) p->work.wait(g);
            --p->idle;
            job = std::move(p->jobs.front());
            p->jobs.pop_front();
        }
        try {
            job.first->Run();
        } catch (...) {
            // A job reports its own failures; none may end the worker.
        }
        {
            // Idle again before its caller learns the job ended, so that
            // the caller's next job finds this worker instead of a new one.
            std::lock_guard<std::mutex> g(p->lock);
            ++p->idle;
        }
        job.second->finish();
    }
}

}  // namespace

std::shared_ptr<TulvWorkers::Ticket> TulvWorkers::run(ThreadBase* job) {
    if (job == nullptr) return nullptr;
    Pool& p = pool();
    std::shared_ptr<Ticket> t = std::make_shared<Ticket>();
    std::lock_guard<std::mutex> g(p.lock);
    p.jobs.push_back(Job(job, t));
    if (p.jobs.size() <= p.idle) {
        p.work.notify_one();
        return t;
    }
    try {
        std::thread(serve, &p).detach();
        ++p.started;
    } catch (const std::system_error&) {
        p.jobs.pop_back();
        return nullptr;
    }
    return t;
}

unsigned TulvWorkers::started() {
    Pool& p = pool();
    std::lock_guard<std::mutex> g(p.lock);
    return p.started;
}
