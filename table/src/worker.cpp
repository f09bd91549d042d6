/*
 * Runs each job given to start on the worker's own thread: loop takes it under mutex_, runs it
 * unlocked, then clears busy_ and signals done_ for wait, while the destructor sets stop_ and
 * joins.
 */
#include "worker.hpp"

#include <utility>

namespace uplimit::table {

Worker::~Worker() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_one();
  thread_.join();
}

void Worker::start(std::function<void()> job) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    job_ = std::move(job);
    busy_ = true;
  }
  wake_.notify_one();
}

void Worker::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  done_.wait(lock, [this] { return !busy_; });
}

void Worker::loop() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stop_ || (busy_ && job_); });
    if (stop_) return;
    std::function<void()> job = std::move(job_);
    job_ = nullptr;
    // The job runs without the lock so that wait can hold mutex_ while it blocks on done_.
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    done_.notify_one();
  }
}

}  // namespace uplimit::table
