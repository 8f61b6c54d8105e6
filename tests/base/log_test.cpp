// log_line and LineCapture: kept lines stay off standard error, in order, on their own thread only.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "src/base/log.h"

namespace ulvena {
namespace {

// The standard error capture starts before the LineCapture, so any kept line that also leaked to
// standard error would break the final comparison with "written\n".
TEST(LineCapture, KeepsTheThreadsLinesInOrderAndWritesNothing) {
  testing::internal::CaptureStderr();
  std::vector<std::string> kept;
  {
    LineCapture capture;
    log_line("Failed to load level assets/levels/broken.glb: bad magic");
    log_line("Falling back to empty level");
    // take returns the lines kept so far and empties the capture, so the second take below sees
    // only "after the take".
    kept = capture.take();
    log_line("after the take");
    EXPECT_EQ(capture.take(), std::vector<std::string>{"after the take"});
  }
  // Once the capture has gone out of scope, lines reach standard error again.
  log_line("written");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "written\n");
  EXPECT_EQ(kept, (std::vector<std::string>{"Failed to load level assets/levels/broken.glb: bad magic",
                                            "Falling back to empty level"}));
}

TEST(LineCapture, TheInnermostCaptureTakesTheLinesAndTheOuterOneResumes) {
  testing::internal::CaptureStderr();
  LineCapture outer;
  log_line("one");
  {
    // While the inner capture lives it takes the lines alone, so the outer one later holds only
    // "one" and "three".
    LineCapture inner;
    log_line("two");
    EXPECT_EQ(inner.take(), std::vector<std::string>{"two"});
  }
  log_line("three");
  EXPECT_EQ(outer.take(), (std::vector<std::string>{"one", "three"}));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(LineCapture, OtherThreadsStillWrite) {
  testing::internal::CaptureStderr();
  LineCapture capture;
  // The worker's line is not kept by this thread's capture, so it is the only text written to
  // standard error.
  std::thread([] { log_line("from a worker"); }).join();
  log_line("kept");
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "from a worker\n");
  EXPECT_EQ(capture.take(), std::vector<std::string>{"kept"});
}

}  // namespace
}  // namespace ulvena
