// Running independent pieces of CPU work side by side on short-lived worker threads.
#pragma once
#include <cstddef>
#include <functional>
#include <future>
#include <system_error>
#include <type_traits>

namespace ulvena {

// The cores this process may run on (its CPU affinity, so a run pinned to two cores counts two), at least 1.
size_t available_cores();

// Calls work(i) for every i in [0, count), on the calling thread and up to max_threads - 1 worker threads that
// take the next index as they come free; returns once every call has returned. Each call must touch only what
// its index owns; the first exception a call throws is rethrown here after all have finished. With max_threads 0 the available cores decide; a thread that cannot be started leaves its
// share to the others.
void parallel_for(size_t count, const std::function<void(size_t)>& work, size_t max_threads = 0);

// Lets the calling thread give way to the process's other threads: it runs at the lowest scheduling priority from
// here on, and so do the threads it starts afterwards (they inherit it). For work that runs ahead of its turn
// beside work that is due now; it never changes what the work does. Does nothing where it is not allowed.
void lower_thread_priority();

// f() on a thread of its own, its result (or exception) waiting in the future. When no thread can be started,
// f runs at the future's get() on the thread that asks for it.
template <class F>
std::future<std::invoke_result_t<F>> start_task(F f) {
  try {
    return std::async(std::launch::async, f);
  } catch (const std::system_error&) {
    return std::async(std::launch::deferred, std::move(f));
  }
}

}  // namespace ulvena
