// One line on standard error: every message of the game goes through here.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace ulvena {
void log_line(std::string_view text);

// While one lives, the lines that log_line gets on the thread that made it are kept here instead of written
// out: work that runs ahead of its turn on a worker thread keeps what it says until its turn comes. The
// innermost capture of a thread takes the lines; each one must end on the thread that made it.
class LineCapture {
 public:
  LineCapture();
  ~LineCapture();
  LineCapture(const LineCapture&) = delete;
  LineCapture& operator=(const LineCapture&) = delete;

  // The lines kept so far, in the order they came; the capture goes on with none.
  std::vector<std::string> take();

 private:
  friend void log_line(std::string_view text);
  std::vector<std::string> lines_;
  LineCapture* outer_;
};
}  // namespace ulvena
