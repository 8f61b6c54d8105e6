// The start-up trace's clock and its line.
#include "src/base/startup_trace.h"

#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace ulvena {

namespace {

double ms(clockid_t clock) {
  timespec now{};
  clock_gettime(clock, &now);
  return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

// Taken while the program's statics are set up, before main: the zero of the trace's wall times.
const double loaded_at = ms(CLOCK_MONOTONIC);
std::atomic<bool> enabled{false};

}  // namespace

void enable_startup_trace(bool on) { enabled.store(on); }

void startup_trace(std::string_view step) {
  if (!enabled.load()) return;
  const double wall = ms(CLOCK_MONOTONIC) - loaded_at;
  char numbers[128];
  std::snprintf(numbers, sizeof numbers, " at %.1f ms, thread CPU %.1f ms, process CPU %.1f ms\n", wall,
                ms(CLOCK_THREAD_CPUTIME_ID), ms(CLOCK_PROCESS_CPUTIME_ID));
  const std::string line = "Trace: start-up " + std::string(step) + numbers;
  // One write, so that the lines of different threads never interleave.
  [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}

}  // namespace ulvena
