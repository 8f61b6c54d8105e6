// parallel_for over a shared next-index counter, the caller working alongside its helpers.
#include "src/base/parallel.h"

#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <exception>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace ulvena {

size_t available_cores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    const int count = CPU_COUNT(&set);
    if (count > 0) return static_cast<size_t>(count);
  }
  return std::max<size_t>(std::thread::hardware_concurrency(), 1);
}

void lower_thread_priority() {
  // On Linux the nice value belongs to the thread: PRIO_PROCESS with the thread's own id changes it alone. The
  // lowest priority: work that runs ahead (the title track, the start level and character files) has time to
  // spare, while the GPU's drivers loading beside it are what start-up waits for; at nice 5 the ahead work still
  // took a quarter of a shared core from them (the first title frame came 25-45 ms later on two cores).
  constexpr int kLowest = 19;
  const auto tid = static_cast<id_t>(::gettid());
  errno = 0;
  const int now = ::getpriority(PRIO_PROCESS, tid);
  if (errno != 0) return;
  if (now < kLowest) ::setpriority(PRIO_PROCESS, tid, kLowest);
}

void parallel_for(size_t count, const std::function<void(size_t)>& work, size_t max_threads) {
  if (count == 0) return;
  if (max_threads == 0) max_threads = available_cores();
  const size_t helpers = std::min(max_threads, count) - 1;
  std::atomic<size_t> next{0};
  std::mutex failure_lock;
  std::exception_ptr failure;
  auto run = [&] {
    for (size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) {
      try {
        work(i);
      } catch (...) {
        // Handed to the caller once every thread has stopped; the remaining indices still run.
        std::lock_guard lock(failure_lock);
        if (!failure) failure = std::current_exception();
      }
    }
  };
  std::vector<std::thread> threads;
  threads.reserve(helpers);
  for (size_t t = 0; t < helpers; ++t) {
    try {
      threads.emplace_back(run);
    } catch (const std::system_error&) {
      break;  // the threads already running and this one share the rest
    }
  }
  run();
  for (std::thread& thread : threads) thread.join();
  if (failure) std::rethrow_exception(failure);
}

}  // namespace ulvena
