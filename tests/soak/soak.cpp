// The soak run: the real game in its window with the real renderer, played by a scripted player through every
// door and every fight for a given time. Each minute it prints the peak resident memory, the frame times and the
// GPU errors; it ends with status 1 on any GPU error, when the resident memory grew beyond the allowed noise, or
// when no door was taken for two minutes.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/window/event_loop.h"
#include "src/base/log.h"
#include "src/main/assemble.h"
#include "src/main/loop.h"
#include "tests/main/gameplay_app.h"

namespace ulvena {
namespace {

using platform::KeyCode;
using SoakClock = std::chrono::steady_clock;

// Kibibytes of a "Vm...:" line of /proc/self/status.
long status_kib(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::char_traits<char>::length(field));
  return 0;
}

double mib(long kib) { return static_cast<double>(kib) / 1024.0; }

// The door targets in walking order: hub -> leaf -> twilight and back, each other kingdom of the hub, and sand ->
// heat and aqua and back. It repeats.
const std::vector<std::string> kRoute = {
    "leaf_kingdom", "twilight_kingdom", "leaf_kingdom", "ulvena",       "sweet_kingdom",
    "ulvena",       "shiver_kingdom",   "ulvena",       "sand_kingdom", "heat_kingdom",
    "sand_kingdom", "aqua_kingdom",     "sand_kingdom", "ulvena"};

// Plays the game by keys, one decision per frame step: fights any living enemy that comes near, otherwise walks
// the route to the door of the next level on the list: the level's spawn point, the spots round what stands in
// the way (as the play-through test walks), then the door. An arrival and a fight start the route afresh from
// wherever the player then stands.
struct ScriptedPlayer {
  size_t leg = 0;
  std::string level;
  std::vector<std::pair<float, float>> route;  // spots still to reach, the door last
  size_t next = 0;                             // index into route
  std::vector<KeyCode> taps;                   // released before the next decision
  uint64_t frame = 0;
  int fight_frames = 0;
  uint64_t calm_until = 0;  // no fights before this frame after a fight that went on too long
  float best_distance = INFINITY;
  int since_progress = 0;
  int sidestep = 0;
  int sidesteps_here = 0;
  float side_x = 0.0f, side_z = 0.0f;

  void tap(App& app, KeyCode key) {
    set_key(app.input, key, true);
    taps.push_back(key);
  }

  // The route to the door to the next level: spawn point, the spots on the way, the door. After an arrival it is
  // walked from the spawn point on; after a fight or a long wedge, from the spot nearest to the player (but the
  // `unreachable` one).
  void plan(const App& app, bool from_here, size_t unreachable = SIZE_MAX) {
    const Level& lvl = *app.current_level;
    route.clear();
    next = 0;
    route.emplace_back(lvl.spawn.x, lvl.spawn.z);
    for (const auto& spot : testing::way_to_door(level, kRoute[leg])) route.push_back(spot);
    auto door =
        std::find_if(lvl.doors.begin(), lvl.doors.end(), [&](const Placement& d) { return d.value == kRoute[leg]; });
    if (door != lvl.doors.end()) route.emplace_back(door->position.x, door->position.z);
    if (from_here) {
      float best = INFINITY;
      for (size_t i = 0; i < route.size(); ++i) {
        if (i == unreachable) continue;
        float dx = route[i].first - app.player.position.x, dz = route[i].second - app.player.position.z;
        if (dx * dx + dz * dz <= best) best = dx * dx + dz * dz, next = i;
      }
    }
    new_goal();
  }

  void walk(App& app, float x, float z) {
    float dx = x - app.player.position.x, dz = z - app.player.position.z;
    float d = std::sqrt(dx * dx + dz * dz);
    if (sidestep > 0) {
      --sidestep;
      testing::steer(app, side_x, side_z);
      return;
    }
    if (d < best_distance - 0.5f) {
      best_distance = d;
      since_progress = 0;
    } else if (++since_progress > 60) {
      // Stuck on something: half a second to one side, alternating, a little longer each time.
      since_progress = 0;
      sidestep = 30 + 15 * std::min(sidesteps_here, 6);
      float sign = sidesteps_here++ % 2 ? 1.0f : -1.0f;
      side_x = sign * dz;
      side_z = -sign * dx;
    }
    testing::steer(app, dx, dz);
  }

  void new_goal() {
    best_distance = INFINITY;
    since_progress = 0;
    sidestep = 0;
    sidesteps_here = 0;
  }

  // Decides the keys of this frame step; `app` is in its mode before the step.
  void drive(App& app) {
    for (KeyCode key : taps) set_key(app.input, key, false);
    taps.clear();
    ++frame;
    switch (app.mode) {
      case GameMode::Title: handle_key_press(app, KeyCode::Enter); return;
      case GameMode::Dialogue:
      case GameMode::Paused: handle_key_press(app, KeyCode::Escape); return;
      case GameMode::Playing: break;
    }
    if (!app.current_level) return;
    if (app.level_id != level) {
      if (app.level_id == kRoute[leg]) leg = (leg + 1) % kRoute.size();
      level = app.level_id;
      plan(app, false);
    }
    // Now and then the other actions, for their sounds, shots and orbs.
    if (frame % 397 == 0) tap(app, KeyCode::KeyK);
    if (frame % 1201 == 0) tap(app, KeyCode::KeyL);
    if (frame % 613 == 0) tap(app, KeyCode::ShiftLeft);
    if (frame % 907 == 0) tap(app, KeyCode::Space);
    if (frame % 1499 == 0) tap(app, KeyCode::KeyV);

    const Enemy* target = nullptr;
    float target_q = 100.0f;
    if (frame >= calm_until)
      for (const Enemy& e : app.enemies) {
        float dx = e.position.x - app.player.position.x, dz = e.position.z - app.player.position.z;
        if (e.state.tag != EnemyStateTag::Dead && dx * dx + dz * dz < target_q) {
          target = &e;
          target_q = dx * dx + dz * dz;
        }
      }
    if (target) {
      if (++fight_frames > 60 * 20) {
        calm_until = frame + 60 * 10;
        fight_frames = 0;
      }
      if (fight_frames == 1) handle_key_press(app, KeyCode::KeyZ);
      if (target_q > 1.4f * 1.4f) {
        testing::steer(app, target->position.x - app.player.position.x, target->position.z - app.player.position.z);
      } else {
        testing::steer(app, 0.0f, 0.0f);
        if (frame % 26 == 0) tap(app, KeyCode::KeyJ);
      }
      return;
    }
    if (fight_frames > 0) {
      // The fight moved the player: the route goes on from the spot nearest to it.
      fight_frames = 0;
      plan(app, true);
    }
    // The spots reached are passed; the door itself is walked into, never counted as reached.
    while (next + 1 < route.size()) {
      float dx = route[next].first - app.player.position.x, dz = route[next].second - app.player.position.z;
      if (dx * dx + dz * dz >= 1.5f * 1.5f) break;
      ++next;
      new_goal();
    }
    if (next >= route.size()) {
      testing::steer(app, 0.0f, 0.0f);
      return;
    }
    // Wedged through many sidesteps on the way to one spot (the spawn point behind the sand kingdom's pyramid, for
    // one, after an arrival by its north gates): the route goes on from the spot nearest to the player but that one.
    if (sidesteps_here > 8) plan(app, true, next);
    walk(app, route[next].first, route[next].second);
  }
};

struct Stats {
  std::vector<double> frame_ms;   // work of each frame step with its redraw, this minute
  std::vector<double> change_ms;  // steps that changed the level, whole run
  std::vector<long> hub_kib;      // resident memory at each arrival in the hub: the same level each time
  uint64_t level_changes = 0;
  uint64_t enemies_removed = 0;
};

double mean(const std::vector<double>& v) {
  double sum = 0.0;
  for (double x : v) sum += x;
  return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
}

double percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0.0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace
}  // namespace ulvena

int main(int argc, char** argv) {
  using namespace ulvena;
  if (argc < 2) {
    std::fprintf(stderr,
                 "Usage: ulvena_soak SECONDS [STEPS_PER_REDRAW [MAX_GROWTH_MIB]]\n"
                 "Plays the game through every door and fight for SECONDS under the current display, with\n"
                 "STEPS_PER_REDRAW frame steps (default 1) between redraws, and fails on a GPU error or when the\n"
                 "resident memory grows by more than MAX_GROWTH_MIB (default 64) between the first and the last\n"
                 "return to the hub, or when no door is taken for two minutes.\n");
    return 2;
  }
  const double seconds = std::atof(argv[1]);
  const int steps_per_redraw = std::max(1, argc > 2 ? std::atoi(argv[2]) : 1);
  const double max_growth_mib = argc > 3 ? std::atof(argv[3]) : 64.0;
  std::string error;
  auto loop = platform::create_event_loop(error);
  if (!loop) {
    log_line("Failed to create event loop: " + error);
    return 1;
  }
  const char* no_args[] = {"ulvena_soak"};
  auto app = assemble_app(*loop, no_args);

  ScriptedPlayer player;
  Stats stats;
  const auto start = SoakClock::now();
  // A soak that stops going through doors tests nothing: two minutes without a level change fail the run.
  constexpr auto kMaxWithoutDoor = std::chrono::minutes(2);
  auto last_change = start;
  bool wedged = false;
  auto minute_start = start;
  int minute = 0;
  double frame_work_ms = 0.0;
  auto report = [&](bool final) {
    long peak = status_kib("VmHWM:"), rss = status_kib("VmRSS:");
    char line[512];
    std::snprintf(line, sizeof line,
                  "Soak: %s %d: peak resident %.1f MiB, resident %.1f MiB, %zu frames, frame work mean %.2f ms, p99 "
                  "%.2f ms, max %.2f ms, level changes %llu, enemies removed %llu, GPU errors %llu",
                  final ? "end after minute" : "minute", minute, mib(peak), mib(rss), stats.frame_ms.size(),
                  mean(stats.frame_ms), percentile(stats.frame_ms, 0.99), percentile(stats.frame_ms, 1.0),
                  static_cast<unsigned long long>(stats.level_changes),
                  static_cast<unsigned long long>(stats.enemies_removed),
                  static_cast<unsigned long long>(gpu::error_count()));
    log_line(line);
    stats.frame_ms.clear();
  };

  platform::run_event_loop(*loop, [&](platform::EventLoop& l, const platform::LoopEvent& e) {
    auto t0 = SoakClock::now();
    if (e.kind == platform::LoopEvent::Kind::AboutToWait && app->windows && app->ready) {
      // A software GPU draws a few frames a second; more steps between redraws keep the rounds going.
      for (int i = 0; i < steps_per_redraw; ++i) {
        auto step_start = SoakClock::now();
        std::string level_before = app->level_id;
        size_t enemies_before = app->enemies.size();
        player.drive(*app);
        tick_frame(*app);
        double step_ms = std::chrono::duration<double, std::milli>(SoakClock::now() - step_start).count();
        if (app->level_id != level_before) {
          ++stats.level_changes;
          last_change = SoakClock::now();
          stats.change_ms.push_back(step_ms);
          std::fprintf(stderr, "Soak: door frame %s -> %s %.1f ms\n", level_before.c_str(), app->level_id.c_str(),
                       step_ms);
          if (app->level_id == "ulvena") stats.hub_kib.push_back(status_kib("VmRSS:"));
        } else if (app->enemies.size() < enemies_before) {
          stats.enemies_removed += enemies_before - app->enemies.size();
        }
      }
      frame_work_ms += std::chrono::duration<double, std::milli>(SoakClock::now() - t0).count();
      stats.frame_ms.push_back(frame_work_ms);
      frame_work_ms = 0.0;
      pace_frame(*app, l);
      if (app->mode_trace) trace_mode(*app);
    } else {
      handle_event(*app, l, e);
      if (e.kind == platform::LoopEvent::Kind::Window && e.event.kind == platform::WindowEvent::Kind::RedrawRequested)
        frame_work_ms += std::chrono::duration<double, std::milli>(SoakClock::now() - t0).count();
    }
    auto now = SoakClock::now();
    if (!wedged && app->ready && now - last_change > kMaxWithoutDoor) {
      wedged = true;
      char line[256];
      std::snprintf(line, sizeof line, "Soak: no door taken for two minutes: in %s at (%.1f, %.1f), heading for %s",
                    app->level_id.c_str(), app->player.position.x, app->player.position.z,
                    kRoute[player.leg].c_str());
      log_line(line);
      report(true);
      platform::exit_loop(l);
      return;
    }
    if (now - minute_start >= std::chrono::seconds(60) || now - start >= std::chrono::duration<double>(seconds)) {
      ++minute;
      minute_start = now;
      bool done = now - start >= std::chrono::duration<double>(seconds);
      report(done);
      if (done) platform::exit_loop(l);
    }
  });

  const uint64_t errors = gpu::error_count();
  // Growth between the first and the last return to the hub: what a round leaves behind, beyond the allocator's
  // high-water mark of the largest level.
  double growth = stats.hub_kib.size() >= 2 ? mib(stats.hub_kib.back() - stats.hub_kib.front()) : 0.0;
  double change_max = percentile(stats.change_ms, 1.0), change_mean = mean(stats.change_ms);
  char line[256];
  std::snprintf(
      line, sizeof line,
      "Soak: %llu level changes, door frame mean %.1f ms, max %.1f ms; resident growth over %zu returns to the "
      "hub: %.1f MiB (allowed %.1f); GPU errors %llu",
      static_cast<unsigned long long>(stats.level_changes), change_mean, change_max,
      stats.hub_kib.size() ? stats.hub_kib.size() - 1 : 0, growth, max_growth_mib,
      static_cast<unsigned long long>(errors));
  log_line(line);
  bool failed = errors > 0 || gpu::device_lost() || growth > max_growth_mib || !app->ready || wedged;
  app.reset();
  loop.reset();
  return failed ? 1 : 0;
}
