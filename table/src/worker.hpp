// A second thread that runs one job at a time for the caller, which goes on with its own work
// and waits for the job before it starts the next one.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace uplimit::table {

class Worker {
 public:
  Worker() : thread_([this] { loop(); }) {}
  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;
  ~Worker();

  // Starts job; the previous one must have been waited for.
  void start(std::function<void()> job);
  // Returns when the job started last (if any) is done; what it wrote is then seen.
  void wait();

 private:
  void loop();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable done_;
  std::function<void()> job_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace uplimit::table
