#include "dbaccess/mdb/WorkerPool.h"

namespace dbaccess::mdb {

std::unique_ptr<WorkerProcess> WorkerPool::acquire() {
    {
        std::lock_guard lock(mutex_);
        if (idle_) return std::move(idle_);
    }
    return std::make_unique<WorkerProcess>(options_, file_, source_, readable_.get());
}

std::unique_ptr<WorkerProcess> WorkerPool::takeIdle() {
    std::lock_guard lock(mutex_);
    return std::move(idle_);
}

void WorkerPool::release(std::unique_ptr<WorkerProcess> worker) {
    std::unique_ptr<WorkerProcess> surplus;  // ended outside the lock
    std::lock_guard lock(mutex_);
    if (idle_ || closed_)
        surplus = std::move(worker);
    else
        idle_ = std::move(worker);
}

void WorkerPool::close() {
    std::unique_ptr<WorkerProcess> ending;
    std::lock_guard lock(mutex_);
    closed_ = true;
    ending = std::move(idle_);
}

}  // namespace dbaccess::mdb
