// Combat between the player and the enemies.
#include "src/enemy/combat.h"

#include <algorithm>
#include <cmath>

#include "src/game/facing.h"

namespace ulvena {
namespace {

// Both combo tables are indexed by the combo step less one; the third entry, for the last blow,
// gives the largest damage and knockback.
constexpr float kComboKnockback[3] = {4.0f, 5.0f, 10.0f};
constexpr float kComboDamage[3] = {10.0f, 12.0f, 20.0f};
constexpr float kShotKnockback = 3.0f;
constexpr float kShotDamage = 8.0f;
constexpr float kShotHalfSize = 0.3f;
constexpr float kHitImmunity = 0.5f;
constexpr float kHurtTime = 0.4f;
constexpr float kDeadTime = 1.5f;

// Builds the aggregate in the order kind, parameter, value, with the kind narrowed to its byte.
GameEvent event(GameEventKind kind, uint8_t parameter, float value) {
  return {static_cast<uint8_t>(kind), parameter, value};
}

// (x, z) normalised; (0, 1) without length.
void horizontal_unit(float x, float z, float& hx, float& hz) {
  // A zero, infinite or NaN length falls back to (0, 1), so a straight-up shot pushes along +z.
  // For example, (3, 4) gives l = 5 and (0.6, 0.8).
  float l = std::sqrt(x * x + z * z);
  if (l > 0.0f && std::isfinite(l)) {
    hx = x / l;
    hz = z / l;
  } else {
    hx = 0.0f;
    hz = 1.0f;
  }
}

// The box spanned on x and z by the corners c + a and c - a, widened by 0.01, and cy +- half_height on y. Facing
// diagonally only the two corners are spanned, not the turned rectangle.
hullark::Aabb corner_box(float cx, float cz, float ax, float az, float cy, float half_height) {
  hullark::Aabb box;
  // Example: melee_box facing +x passes a = (0.9, 0.6). The box then spans cx ± 0.91 on x and cz ±
  // 0.61 on z.
  box.min = {std::min(cx + ax, cx - ax) - 0.01f, cy - half_height, std::min(cz + az, cz - az) - 0.01f};
  box.max = {std::max(cx + ax, cx - ax) + 0.01f, cy + half_height, std::max(cz + az, cz - az) + 0.01f};
  return box;
}

bool can_be_hit(const Enemy& e) {
  // The hit sets invulnerable to 0.5 s, so this test makes a melee hit and a shot in the same step
  // land at most once on one enemy.
  return e.state.tag != EnemyStateTag::Dead && e.invulnerable <= 0.0f && e.health > 0.0f;
}

// Damage, knockback along (hx, hz), immunity and the hurt or dead state; queues the hit and a kill.
void hit_enemy(Enemy& e, float damage, float knockback, float hx, float hz, uint8_t source,
               std::vector<GameEvent>& out) {
  // Knockback goes along (hx, hz) with an upward pop of half its strength. The finisher's 10 gives
  // 10 units/s sideways and 5 units/s up.
  e.velocity = {knockback * hx, knockback / 2.0f, knockback * hz};
  // Health is clamped at zero, but the hit event below still reports the full damage, not the
  // health actually lost.
  e.health = std::max(e.health - damage, 0.0f);
  e.invulnerable = kHitImmunity;
  // The enemy is Hurt for 0.4 s while health remains. Otherwise it is Dead, and enemy_finished
  // removes it once the 1.5 s timer runs out.
  e.state = e.health > 0.0f ? EnemyState{EnemyStateTag::Hurt, kHurtTime} : EnemyState{EnemyStateTag::Dead, kDeadTime};
  out.push_back(event(GameEventKind::EnemyHit, source, damage));
  // A kill event always follows its own hit event in the list.
  if (e.state.tag == EnemyStateTag::Dead) out.push_back(event(GameEventKind::EnemyKilled, 0, 0.0f));
}

}  // namespace

hullark::Aabb body_box(Vector p, float r, float h) {
  hullark::Aabb box;
  box.min = {p.x - r, p.y, p.z - r};
  box.max = {p.x + r, p.y + h, p.z + r};
  return box;
}

bool boxes_overlap(const hullark::Aabb& a, const hullark::Aabb& b) {
  return a.min.x < b.max.x && a.max.x > b.min.x && a.min.y < b.max.y && a.max.y > b.min.y && a.min.z < b.max.z &&
         a.max.z > b.min.z;
}

hullark::Aabb melee_box(const Player& p) {
  Vector f = facing(p.orientation);
  // The centre is 0.9 ahead with half-extents 0.9 along the facing and 0.6 sideways. For an
  // axis-aligned facing, the reach runs from the player to 1.8 ahead, 0.6 to each side, and from
  // the feet to 1 unit up.
  float cx = p.position.x + 0.9f * f.x, cz = p.position.z + 0.9f * f.z;
  float cy = p.position.y + 0.5f + 0.9f * f.y;
  // Side vector e = (-fz, fx).
  return corner_box(cx, cz, 0.9f * f.x + 0.6f * -f.z, 0.9f * f.z + 0.6f * f.x, cy, 0.5f);
}

hullark::Aabb strike_box(const Enemy& e) {
  Vector f = facing(e.orientation);
  float cx = e.position.x + 0.75f * f.x, cz = e.position.z + 0.75f * f.z;
  // The centre is 0.75 ahead at half the enemy's height. The reach runs from the enemy to 1.5
  // ahead, 0.5 to each side, and covers its full height.
  float cy = e.position.y + 0.75f * f.y + e.height / 2.0f;
  return corner_box(cx, cz, 0.75f * f.x + 0.5f * -f.z, 0.75f * f.z + 0.5f * f.x, cy, e.height / 2.0f);
}

bool advance_hit_stop(float& hit_stop, float& shake, float dt) {
  // Shake decays on every call, including during hit-stop, and the decay is not scaled by dt.
  shake *= kShakeDecay;
  // The negated test also treats a NaN hit-stop as none.
  if (!(hit_stop > 0.0f)) return false;
  // hit_stop may go below zero; the next call then returns false.
  hit_stop -= dt;
  return true;
}

std::vector<GameEvent> resolve_combat(Player& player, std::vector<Enemy>& enemies) {
  // Events carried over from the last update come first. The clear makes the moved-from vector
  // definitely empty before strikes below push into it.
  std::vector<GameEvent> events = std::move(player.events);
  player.events.clear();

  // Only each enemy's 0.5 s immunity limits repeats, so a window longer than that can hit the same
  // enemy twice.
  if (player.combo_window > 0.0f && player.attack_cooldown > 0.0f) {
    hullark::Aabb reach = melee_box(player);
    Vector f = facing(player.orientation);
    float hx, hz;
    // Only the facing's horizontal part is used, normalised, so a tilted facing still pushes at
    // full strength.
    horizontal_unit(f.x, f.z, hx, hz);
    // Step 1 maps to 0 and step 2 to 1; any other step, including 0, maps to 2. k also becomes the
    // event parameter.
    uint8_t k = player.combo_step == 1 ? 0 : player.combo_step == 2 ? 1 : 2;
    for (Enemy& e : enemies)
      if (can_be_hit(e) && boxes_overlap(reach, body_box(e.position, e.radius, e.height)))
        hit_enemy(e, kComboDamage[k], kComboKnockback[k], hx, hz, k, events);
  }

  for (const Projectile& shot : player.shots) {
    hullark::Aabb box;
    // The shot is treated as a cube 0.6 units on a side around its position.
    box.min = shot.position - Vector{kShotHalfSize, kShotHalfSize, kShotHalfSize};
    box.max = shot.position + Vector{kShotHalfSize, kShotHalfSize, kShotHalfSize};
    // The horizontal part of the unit velocity, normalised: the velocity's own horizontal direction.
    float hx, hz;
    horizontal_unit(shot.velocity.x, shot.velocity.z, hx, hz);
    // Nothing here removes the shot, so one shot can hit every enemy it overlaps this step.
    for (Enemy& e : enemies)
      if (can_be_hit(e) && boxes_overlap(box, body_box(e.position, e.radius, e.height)))
        hit_enemy(e, kShotDamage, kShotKnockback, hx, hz, static_cast<uint8_t>(HitSource::Shot), events);
  }

  hullark::Aabb player_box = body_box(player.position, player.radius, player.height);
  for (const Enemy& e : enemies) {
    // A strike lands only in the last 0.2 s of a wind-up.
    if (e.state.tag != EnemyStateTag::WindUp || e.state.timer > 0.2f) continue;
    if (!boxes_overlap(strike_box(e), player_box)) continue;
    if (player.shield_active) {
      float dx = e.position.x - player.position.x, dz = e.position.z - player.position.z;
      // A shield blocks every overlapping strike. A Deflect event is added only within
      // sqrt(3.375), about 1.84 units horizontally.
      if (dx * dx + dz * dz < kDeflectRangeSquared) events.push_back(event(GameEventKind::Deflect, 0, 0.0f));
      continue;
    }
    // The shield is checked before dodge and immunity, so an immune, shielding player still gets
    // Deflect events.
    if (player.dodging || player.invulnerable > 0.0f || player.health <= 0.0f) continue;
    Vector f = facing(e.orientation);
    float gx, gz;
    horizontal_unit(f.x, f.z, gx, gz);
    // The player is thrown along the striking enemy's horizontal facing at 8 units/s, with a 4
    // units/s lift.
    player.velocity = {8.0f * gx, 4.0f, 8.0f * gz};
    player.health = std::max(player.health - kEnemyStrikeDamage, 0.0f);
    player.stun = 0.3f;
    player.invulnerable = kHitImmunity;
    // Being hurt breaks the player's combo.
    player.combo_window = 0.0f;
    player.combo_step = 0;
    player.events.push_back(
        event(GameEventKind::PlayerHurt, static_cast<uint8_t>(HitSource::EnemyAttack), kEnemyStrikeDamage));
  }
  return events;
}

void apply_event_effects(const GameEvent& e, float& hit_stop, float& shake) {
  switch (static_cast<GameEventKind>(e.kind)) {
    case GameEventKind::EnemyHit:
      hit_stop = hullark::max_ignoring_nan(hit_stop, kHitStop);
      // Shake scales with damage: the finisher's 20 asks for 0.15 × 20 = 3.
      shake = hullark::max_ignoring_nan(shake, kShakePerDamage * e.value);
      break;
    // A hurt gives hit-stop but no shake.
    case GameEventKind::PlayerHurt: hit_stop = hullark::max_ignoring_nan(hit_stop, kHitStop); break;
    default: break;
  }
}

}  // namespace ulvena
