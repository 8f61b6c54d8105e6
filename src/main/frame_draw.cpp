// Building the frame's scene and overlay inputs from App and handing them to render_frame.
#include "src/main/frame_draw.h"

namespace ulvena {

// Fills the caller's two vectors (the renderer's own, in draw_app_frame) and sets the scene's
// enemy and shot lists from them, so those vectors must stay unchanged while the scene is drawn.
// Each call clears them first, so they hold only this frame's enemies and shots.
FrameScene frame_scene(const App& app, std::vector<EnemyDraw>& enemies, std::vector<Vector>& shots) {
  FrameScene scene;
  scene.level_meshes = app.level_meshes;
  enemies.clear();
  for (const Enemy& enemy : app.enemies) enemies.push_back({enemy.position, enemy.orientation, enemy.health});
  scene.enemies = enemies;
  shots.clear();
  for (const Projectile& shot : app.player.shots) shots.push_back(shot.position);
  scene.shots = shots;
  scene.player_position = app.player.position;
  scene.player_orientation = app.player.orientation;
  scene.shield_angle = app.player.shield_angle;
  scene.shield_active = app.player.shield_active;
  scene.invulnerable = app.player.invulnerable;
  // The character is drawn only when the selected slot index is in range and that slot holds a
  // model; otherwise scene.character keeps its default, so an empty slot draws no character rather
  // than failing.
  if (app.character_slot < app.characters.size() && app.characters[app.character_slot]) {
    const CharacterModel& model = *app.characters[app.character_slot];
    scene.character = CharacterDraw{model.meshes, model.posable.skin_matrices, model.joint_texture.get(),
                                    model.joint_bind_group.get()};
  }
  // A cube that was never built is passed as a null pointer.
  scene.enemy_cube = app.enemy_cube ? &*app.enemy_cube : nullptr;
  scene.small_cube = app.small_cube ? &*app.small_cube : nullptr;
  scene.outfit_mode = app.outfit_mode;
  return scene;
}

OverlayInputs overlay_inputs(const App& app, const WindowState& window) {
  OverlayInputs inputs;
  inputs.mode = app.mode;
  inputs.width = window.config.width;
  inputs.height = window.config.height;
  inputs.title_menu = app.title_menu ? &*app.title_menu : nullptr;
  inputs.pause_menu = app.pause_menu ? &*app.pause_menu : nullptr;
  // The dialogue box view is taken only in mode Dialogue; in every other mode inputs.dialogue
  // stays at its default.
  if (app.mode == GameMode::Dialogue) inputs.dialogue = dialogue_box_view(app.dialogue);
  return inputs;
}

void draw_app_frame(App& app, WindowState& window) {
  FrameDraw frame;
  FrameScene scene;
  if (app.renderer) {
    // The renderer's enemy_draws and shot_positions are reused as the storage behind the scene's
    // lists for this frame.
    scene = frame_scene(app, app.renderer->enemy_draws, app.renderer->shot_positions);
    frame.renderer = &*app.renderer;
    frame.scene.camera = &app.camera;
    frame.scene.shake = app.shake;
    frame.scene.scene = &scene;
  }
  if (app.canvas) {
    frame.canvas = &*app.canvas;
    frame.fonts = &app.ui_fonts;
    frame.overlay = overlay_inputs(app, window);
  }
  frame.screenshot = app.screenshot_requested;
  // A skipped frame keeps the request for the next one.
  if (render_frame(window, frame)) app.screenshot_requested = false;
}

}  // namespace ulvena
