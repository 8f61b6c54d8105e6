// Hostile files against the readers of music tracks and dialogue: each is read by the tool that reads it as the
// game does (corvale-track render, dialogue-check), in a child process on two cores under a 4 GB address-space
// cap, and must end with its reader's usual line, or load, within 10 seconds and 1 GB of resident memory.
#include <gtest/gtest.h>

#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace ulvena {
namespace {

namespace fs = std::filesystem;

const std::string kTrackTool = std::string(ULVENA_BINARY_DIR) + "/corvale-track";
const std::string kDialogueTool = std::string(ULVENA_BINARY_DIR) + "/tools/dialogue-check/dialogue-check";

constexpr rlim_t kAddressSpace = rlim_t{4} << 30;
#if defined(__SANITIZE_ADDRESS__)
// Built with the sanitizers the tools reserve terabytes of shadow address space and run several times slower:
// there the files are still read to their line, within a looser time and no memory bound.
constexpr bool kBoundMemory = false;
constexpr double kMaxSeconds = 60.0;
#else
constexpr bool kBoundMemory = true;
constexpr double kMaxSeconds = 10.0;
#endif
constexpr long kMaxResidentKib = 1024 * 1024;

struct ChildRun {
  int status = -1;  // exit status, or -1 when killed
  double seconds = 0.0;
  long resident_kib = 0;
  std::string err;
};

// Runs `argv` in `dir` on the first two processors this process may use, under the address-space cap; a child
// still running after two minutes is killed.
ChildRun run_bounded(const std::vector<std::string>& argv, const fs::path& dir) {
  const fs::path err_path = dir / "stderr.txt";
  std::fflush(stdout);  // or the child's streams would write the parent's pending output once more
  std::fflush(stderr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    cpu_set_t allowed, two;
    CPU_ZERO(&two);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
      for (int cpu = 0, taken = 0; cpu < CPU_SETSIZE && taken < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) CPU_SET(cpu, &two), ++taken;
      ::sched_setaffinity(0, sizeof two, &two);
    }
    if (kBoundMemory) {
      const rlimit as{kAddressSpace, kAddressSpace};
      ::setrlimit(RLIMIT_AS, &as);
    }
    if (::chdir(dir.c_str()) != 0) ::_exit(126);
    std::FILE* err = std::freopen(err_path.c_str(), "w", stderr);
    std::FILE* out = std::freopen("/dev/null", "w", stdout);
    if (!err || !out) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  ChildRun run;
  if (pid < 0) return run;
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, WNOHANG, &usage) == 0) {
    if (std::chrono::steady_clock::now() - start > std::chrono::minutes(2)) ::kill(pid, SIGKILL);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  run.resident_kib = usage.ru_maxrss;
  std::ifstream in(err_path);
  run.err.assign(std::istreambuf_iterator<char>(in), {});
  return run;
}

class HostileFiles : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ulvena-hostile-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  void write(const std::string& name, const std::string& bytes) {
    std::ofstream(dir_ / name, std::ios::binary) << bytes;
  }
  void fifo(const std::string& name) { ASSERT_EQ(::mkfifo((dir_ / name).c_str(), 0600), 0); }

  struct Case {
    std::string name;
    std::vector<std::string> argv;
    int status;
    std::string err;  // the whole of standard error, or, starting with '~', a part of it
    long max_kib = kMaxResidentKib;
  };
  void check(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
      const ChildRun run = run_bounded(c.argv, dir_);
      std::printf("%-22s %6.2f s %8ld KiB  %s", c.name.c_str(), run.seconds, run.resident_kib,
                  run.err.empty() ? "\n" : run.err.c_str());
      EXPECT_EQ(run.status, c.status) << c.name << ": " << run.err;
      if (!c.err.empty() && c.err[0] == '~') {
        EXPECT_NE(run.err.find(c.err.substr(1)), std::string::npos) << c.name << ": " << run.err;
      } else {
        EXPECT_EQ(run.err, c.err) << c.name;
      }
      EXPECT_LE(run.seconds, kMaxSeconds) << c.name;
      if (kBoundMemory) EXPECT_LE(run.resident_kib, c.max_kib) << c.name;
    }
  }

  fs::path dir_;
};

// A 16-bit mono WAV of `frames` frames whose header gives `rate`.
std::string wav(uint32_t rate, uint32_t frames) {
  std::string data;
  for (uint32_t i = 0; i < frames; ++i) {
    const int16_t v = i % 2 ? -1000 : 1000;
    data.append(reinterpret_cast<const char*>(&v), 2);
  }
  auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
  return "RIFF" + u32(36 + static_cast<uint32_t>(data.size())) + "WAVE" + "fmt " + u32(16) + u16(1) + u16(1) +
         u32(rate) + u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(data.size())) + data;
}

std::string repeated(const std::string& piece, size_t count) {
  std::string out;
  out.reserve(piece.size() * count);
  for (size_t i = 0; i < count; ++i) out += piece;
  return out;
}

TEST_F(HostileFiles, TracksEndWithTheirLineOrLoadWithinBounds) {
  ASSERT_TRUE(fs::exists(kTrackTool)) << kTrackTool;
  const std::string sounds = "# Sounds\nsmp: sample \"slow.wav\"\ns: sine 1\n";
  fifo("pipe.track");
  write("import_fifo.track", "@import pipe.track\n" + sounds + "# Layers\n## l\ns 0 0 1\n");
  write("big.track", sounds + "# Layers\n## l\n" + repeated("s 0 0 1\n", (4u << 20) / 8));
  // 2 MB of samples whose header says 44 Hz: a thousand times as many at 44,100 Hz.
  write("slow.wav", wav(44, 1'000'000));
  write("slow_rate.track", sounds + "# Layers\n## l\n@loop 4\nsmp 0 0 1\n");
  write("slow_rate_8.track", sounds + "# Layers\n" + repeated("## l\n@loop 4\nsmp 0 0 1\n", 8));
  // 2000 echoes over a 10-second layer: 333 minutes of effect passes.
  write("echoes.track", sounds + "# Layers\n## l\ns 0 0 20\n" + repeated("@effect echo 0.3 0.5 0.5\n", 2000));
  write("effects_alone.track", sounds + "# Layers\n## l\n" + repeated("@effect echo 0.3 0.5 0.5\n", 100'000));
  // A wave of 100,000 vertices played by 3000 partials; a sound of 3000 partials held for a minute.
  write("waves.track", "# Waves\n## w\n" + repeated("0.999 0\n", 100'000) + "# Sounds\nh: wave w 0.01" +
                           repeated(", wave w 0.01", 2999) + "\n# Layers\n## l\nh 0 0 0.01\n");
  write("partials.track", "# Sounds\nh: sine 0.01" + repeated(", sine 0.01", 2999) +
                              "\n@tempo 60\n# Layers\n## l\nh 0 0 60\n");
  // Three layers of overlapping ten-minute notes: the longest layers a track may have together. The layers are
  // made a window at a time into the mix, so the render holds the ten-minute mix (about 211 MB) and little more,
  // not a buffer per layer on top of it (another 635 MB). (Four notes a layer, just within the bound on notes,
  // take the same memory and twice the time.)
  write("long_notes.track", "@tempo 60\n" + sounds + "# Layers\n" + repeated("## l\ns 0 0 599\ns 0 7 599\n", 3));
  const std::string render = kTrackTool;
  check({
      {"fifo track", {render, "render", "pipe.track", "o.wav"}, 1, "corvale-track: pipe.track: cannot be read\n"},
      {"fifo import", {render, "render", "import_fifo.track", "o.wav"}, 0, "~import pipe.track: cannot be read\n"},
      {"track over 4 MB", {render, "render", "big.track", "o.wav"}, 1, "corvale-track: big.track: cannot be read\n"},
      {"sample at 44 Hz", {render, "render", "slow_rate.track", "o.wav"}, 0, ""},
      {"8 samples at 44 Hz",
       {render, "render", "slow_rate_8.track", "o.wav"},
       1,
       "~: its samples would take over 256 MB\n"},
      {"2000 echoes",
       {render, "render", "echoes.track", "o.wav"},
       1,
       "corvale-track: echoes.track: track too large at layer 'l': its effects would run over 160 minutes "
       "together\n"},
      {"effects alone", {render, "render", "effects_alone.track", "o.wav"}, 0, ""},
      {"6 ten-minute notes", {render, "render", "long_notes.track", "o.wav"}, 0, "", 300 * 1024},
      {"huge wave", {render, "render", "waves.track", "o.wav"}, 0, ""},
      {"3000 partials",
       {render, "render", "partials.track", "o.wav"},
       1,
       "corvale-track: partials.track: track too large at layer 'l': its notes' partials would sound for over 4 "
       "hours together\n"},
  });
}

TEST_F(HostileFiles, DialoguesEndWithTheirLineOrLoadWithinBounds) {
  ASSERT_TRUE(fs::exists(kDialogueTool)) << kDialogueTool;
  fifo("pipe.json");
  fs::create_directory(dir_ / "folder.json");
  // The largest file read: a megabyte of numbers, of empty objects, of exit nodes, of brackets.
  const size_t mib = 1u << 20;
  write("numbers.json", "[0,[" + repeated("0,", (mib - 7) / 2) + "0]]");
  write("objects.json", "[0,[" + repeated("{},", (mib - 8) / 3) + "{}]]");
  write("exits.json", "[0,[" + repeated("[\"exit\"],", (mib - 14) / 9) + "[\"exit\"]]]");
  write("deep.json", std::string(mib, '['));
  write("over.json", std::string(mib + 1, ' '));
  const std::string tool = kDialogueTool;
  check({
      {"fifo", {tool, "pipe.json"}, 1, "Failed to read dialogue pipe.json: not a regular file\n"},
      {"directory", {tool, "folder.json"}, 1, "Failed to read dialogue folder.json: Is a directory\n"},
      {"device", {tool, "/dev/zero"}, 1, "Failed to read dialogue /dev/zero: not a regular file\n"},
      {"a megabyte of numbers",
       {tool, "numbers.json"},
       1,
       "Failed to parse dialogue numbers.json: invalid type: integer `0`, expected internally tagged enum "
       "DialogueNode at line 1 column 5\n"},
      {"a megabyte of objects",
       {tool, "objects.json"},
       1,
       "Failed to parse dialogue objects.json: missing field `type` in internally tagged enum DialogueNode at line 1 "
       "column 6\n"},
      {"a megabyte of exits", {tool, "exits.json"}, 0, ""},
      {"a megabyte of brackets",
       {tool, "deep.json"},
       1,
       "Failed to parse dialogue deep.json: recursion limit exceeded at line 1 column 129\n"},
      {"over a megabyte", {tool, "over.json"}, 1, "Failed to read dialogue over.json: File too large\n"},
  });
}

}  // namespace
}  // namespace ulvena
