// parallel_for and start_task: every index exactly once, exceptions handed back, results through the future.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <stdexcept>
#include <thread>
#include <vector>

#include "src/base/parallel.h"

namespace ulvena {
namespace {

TEST(ParallelFor, EveryIndexExactlyOnce) {
  struct Case {
    size_t count, threads;
  };
  // The cases cover an empty range, a single index, one thread, more threads than indices (3 over
  // 16) and a count well above any thread count.
  for (const Case& c : {Case{0, 0}, Case{1, 0}, Case{5, 1}, Case{7, 3}, Case{100, 8}, Case{3, 16}, Case{1000, 0}}) {
    std::vector<std::atomic<int>> hits(c.count);
    parallel_for(c.count, [&](size_t i) { hits[i].fetch_add(1); }, c.threads);
    for (size_t i = 0; i < c.count; ++i) EXPECT_EQ(hits[i].load(), 1) << "index " << i << " of " << c.count;
  }
}

TEST(ParallelFor, WorksOnSeveralThreadsAtOnce) {
  // Four calls that each wait until all four have started can only finish when four threads run them.
  std::atomic<int> started{0};
  parallel_for(
      4,
      [&](size_t) {
        started.fetch_add(1);
        while (started.load() < 4) std::this_thread::yield();
      },
      4);
  EXPECT_EQ(started.load(), 4);
}

TEST(ParallelFor, AThrownErrorReachesTheCallerAfterTheRest) {
  std::atomic<int> done{0};
  EXPECT_THROW(parallel_for(
                   50,
                   [&](size_t i) {
                     // Throwing at index 7 still lets the other 49 indices run, so the error
                     // reaches the caller only after the rest have finished.
                     if (i == 7) throw std::runtime_error("broken image");
                     done.fetch_add(1);
                   },
                   4),
               std::runtime_error);
  EXPECT_EQ(done.load(), 49);
}

TEST(ParallelFor, AvailableCoresFollowTheAffinity) {
  const size_t cores = available_cores();
  EXPECT_GE(cores, 1u);
  // hardware_concurrency may return 0, so the upper bound is raised to at least 1.
  EXPECT_LE(cores, std::max<size_t>(std::thread::hardware_concurrency(), 1));
}

TEST(StartTask, ResultAndExceptionThroughTheFuture) {
  auto sum = start_task([] { return 20 + 22; });
  EXPECT_EQ(sum.get(), 42);
  // The explicit int return type is needed because a lambda that only throws would otherwise
  // return void.
  auto failing = start_task([]() -> int { throw std::runtime_error("no level"); });
  EXPECT_THROW(failing.get(), std::runtime_error);
}

TEST(LowerThreadPriority, TheThreadAndThoseItStartsGiveWayTheOthersDoNot) {
  // gettid lets getpriority read this one thread's nice value rather than the whole process's.
  auto nice_of_this_thread = [] { return getpriority(PRIO_PROCESS, static_cast<id_t>(gettid())); };
  const int caller = nice_of_this_thread();
  int lowered = caller, started_after = caller, started_before = caller;
  std::atomic<bool> go{false};
  // This thread exists before the lowering and waits for go, so it shows that threads started
  // earlier keep the caller's priority.
  std::thread before([&] {
    while (!go.load()) std::this_thread::yield();
    started_before = nice_of_this_thread();
  });
  std::thread([&] {
    lower_thread_priority();
    lowered = nice_of_this_thread();
    // A thread started after the lowering inherits the lowered nice value.
    std::thread([&] { started_after = nice_of_this_thread(); }).join();
    go.store(true);
  }).join();
  before.join();
  EXPECT_GT(lowered, caller);
  EXPECT_EQ(lowered, 19);  // the lowest: work ahead of its turn never takes time from work that is due
  EXPECT_EQ(started_after, lowered);
  EXPECT_EQ(started_before, caller);
  // Lowering on a separate thread leaves the calling thread's priority untouched.
  EXPECT_EQ(nice_of_this_thread(), caller);
}

}  // namespace
}  // namespace ulvena
