// Test-only helpers of the thread library's tests: threads that own a current thread object,
// and bounded polling for a condition another thread brings about.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

#include <gtest/gtest.h>

#include "core/threads/thread_base.h"

namespace threadtest {

// A thread that runs `body` with a `RunningThread` attached, so it can wait on blockers.
inline std::thread StartAttached(std::function<void()> body) {
  return std::thread([body = std::move(body)] {
    MultiThread::RunningThread self;
    body();
  });
}

// Polls until `condition` holds; false (and a test failure) after `limit`.
inline bool WaitUntil(const std::function<bool()> &condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) {
      ADD_FAILURE() << "condition not reached in time";
      return false;
    }
    std::this_thread::yield();
  }
  return true;
}

// A long-lived thread that runs one posted task at a time (starting threads is slow under the
// sanitizers, so repeated cases reuse these). Attached workers own a current thread object.
class Worker {
public:
  explicit Worker(bool attached = true) : _thread([this, attached] { Loop(attached); }) {}
  ~Worker() {
    {
      std::lock_guard<std::mutex> lock(_lock);
      _stop = true;
    }
    _wake.notify_all();
    _thread.join();
  }
  Worker(const Worker &) = delete;
  Worker &operator=(const Worker &) = delete;

  void Post(std::function<void()> task) {
    std::unique_lock<std::mutex> lock(_lock);
    _wake.wait(lock, [this] { return !_busy; });
    _task = std::move(task);
    _busy = true;
    _wake.notify_all();
  }
  // Waits until the posted task has returned.
  void Finish() {
    std::unique_lock<std::mutex> lock(_lock);
    _wake.wait(lock, [this] { return !_busy; });
  }

private:
  void Loop(bool attached) {
    if (attached) {
      MultiThread::RunningThread self;
      Serve();
    } else {
      Serve();
    }
  }
  void Serve() {
    std::unique_lock<std::mutex> lock(_lock);
    for (;;) {
      _wake.wait(lock, [this] { return _stop || _busy; });
      if (_busy) {
        std::function<void()> task = std::move(_task);
        lock.unlock();
        task();
        lock.lock();
        _busy = false;
        _wake.notify_all();
      } else {
        return;
      }
    }
  }

  std::mutex _lock;
  std::condition_variable _wake;
  std::function<void()> _task;
  bool _busy = false;
  bool _stop = false;
  std::thread _thread;
};

} // namespace threadtest
