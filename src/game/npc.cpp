// The NPC registry and NPC spawning.
#include "src/game/npc.h"

#include <cmath>
#include <numbers>

namespace ulvena {

NpcRegistry npc_registry() {
  constexpr float pi = std::numbers::pi_v<float>;
  // Each entry maps an id to its display name, colour and default yaw; yelmi gets a quarter turn
  // (pi/2) and ivo a half turn (pi) when a placement leaves its yaw at zero.
  return {
      {"brannoc", {"Brannoc", {0.30f, 0.35f, 0.25f}, 0.0f}},
      {"yelmi", {"Yelmi", {0.35f, 0.30f, 0.25f}, pi / 2.0f}},
      {"merith", {"Merith", {0.70f, 0.55f, 0.40f}, 0.0f}},
      {"ivo", {"Ivo", {0.25f, 0.40f, 0.20f}, pi}},
      {"tavrin", {"DJ Tavrin", {0.50f, 0.35f, 0.20f}, 0.0f}},
  };
}

std::vector<Npc> spawn_npcs(std::span<const Placement> placements, const NpcRegistry& registry) {
  std::vector<Npc> npcs;
  for (const Placement& p : placements) {
    auto it = registry.find(p.value);
    if (it == registry.end()) continue;
    // A placement yaw within 0.01 of zero counts as unset, so "ivo" placed with yaw 0 faces pi,
    // and a deliberate yaw of 0.005 also gives way to the default.
    const float yaw = std::fabs(p.yaw) <= 0.01f ? it->second.default_yaw : p.yaw;
    // The orientation is a pure yaw about the up axis; for yaw pi it is (cos pi/2, 0, sin pi/2,
    // 0), near (0, 0, 1, 0).
    npcs.push_back({p.value,
                    it->second.name,
                    {std::cos(yaw / 2.0f), 0.0f, std::sin(yaw / 2.0f), 0.0f},
                    p.position,
                    it->second.color});
  }
  return npcs;
}

}  // namespace ulvena
