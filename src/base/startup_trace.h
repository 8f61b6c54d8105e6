// The start-up trace: with the mode trace on, one line at each step of the way to the first title frame.
#pragma once
#include <string_view>

namespace ulvena {

// Turns the lines on (main does so from ULVENA_MODE_TRACE before anything else starts); off by default.
void enable_startup_trace(bool on);

// When on: "Trace: start-up {step} at {wall} ms, thread CPU {t} ms, process CPU {p} ms", the wall time since the
// program was loaded, the CPU time of the calling thread and of the whole process. Written straight out, even
// on a thread whose lines are being kept for later (a trace line tells when it happened).
void startup_trace(std::string_view step);

}  // namespace ulvena
