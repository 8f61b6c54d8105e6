// Character slots: set-up loading, switching with retries, and the selected model's animation step.
#include "src/main/characters.h"

#include "src/base/log.h"
#include "src/base/parallel.h"
#include "src/mesh/animation.h"
#include "src/renderer/model_upload.h"

namespace ulvena {

std::optional<CharacterModel> load_character_slot(App& app, uint64_t slot) {
  // Before the first window event there is no device, queue or renderer, so the slot stays empty.
  if (!app.device || !app.queue || !app.renderer) return std::nullopt;
  return load_character_model(slot, app.device.get(), app.queue.get(), *app.renderer);
}

void load_character_slots(App& app) {
  app.characters.clear();
  for (uint64_t slot = 0; slot < kCharacterFiles.size(); ++slot)
    app.characters.push_back(load_character_slot(app, slot));
  // With four files, a requested slot of 6 becomes 2.
  app.character_slot %= kCharacterFiles.size();
  // Only the selected slot being empty is logged; other empty slots pass silently.
  if (!app.characters[app.character_slot]) log_line("No character model could be loaded");
}

std::vector<CharacterFile> read_character_files(uint32_t max_dimension) {
  std::vector<CharacterFile> files(kCharacterFiles.size());
  // Each task writes only its own element of files, so the slots need no locking.
  parallel_for(files.size(), [&](size_t slot) {
    CharacterFile& file = files[slot];
    file.data = read_character_file(slot);
    if (auto* data = std::get_if<CharacterData>(&file.data))
      file.textures = prepare_character_textures(*data, max_dimension);
  });
  return files;
}

std::vector<CharacterFile> read_character_files() {
  std::vector<CharacterFile> files(kCharacterFiles.size());
  // This reads without textures; prepare_character_files adds them later at a chosen
  // max_dimension.
  parallel_for(files.size(), [&](size_t slot) { files[slot].data = read_character_file(slot); });
  return files;
}

void prepare_character_files(std::vector<CharacterFile>& files, uint32_t max_dimension) {
  parallel_for(files.size(), [&](size_t slot) {
    if (auto* data = std::get_if<CharacterData>(&files[slot].data))
      files[slot].textures = prepare_character_textures(*data, max_dimension);
  });
}

void load_character_slots(App& app, std::vector<CharacterFile> files) {
  app.characters.clear();
  for (uint64_t slot = 0; slot < kCharacterFiles.size(); ++slot) {
    std::optional<CharacterModel> model;
    // If files is shorter than the file list, the remaining slots stay empty.
    if (slot < files.size()) {
      CharacterFile& file = files[slot];
      // A string in data is a log line instead of a model; an empty string logs nothing.
      if (auto* line = std::get_if<std::string>(&file.data)) {
        if (!line->empty()) log_line(*line);
      } else if (app.device && app.queue && app.renderer) {
        model = upload_character_model(std::get<CharacterData>(std::move(file.data)), app.device.get(),
                                       app.queue.get(), *app.renderer, file.textures);
      }
    }
    app.characters.push_back(std::move(model));
  }
  app.character_slot %= kCharacterFiles.size();
  if (!app.characters[app.character_slot]) log_line("No character model could be loaded");
}

void switch_character(std::vector<std::optional<CharacterModel>>& characters, uint64_t& character_slot,
                      const CharacterLoader& load) {
  if (characters.empty()) return;
  // The next slot wraps, so slot 3 of 4 goes to 0. It loads only if still empty. On a failed load
  // the selection stays put, and the next press retries that same slot.
  const uint64_t next = (character_slot + 1) % characters.size();
  if (!characters[next]) characters[next] = load(next);
  if (characters[next]) character_slot = next;
}

void switch_character(App& app) {
  switch_character(app.characters, app.character_slot,
                   [&app](uint64_t slot) { return load_character_slot(app, slot); });
}

void update_character_animation(App& app, float dt) {
  // This guards a slot past the end, as when characters is still empty before set-up.
  if (app.character_slot >= app.characters.size() || !app.characters[app.character_slot]) return;
  update_animation(app.characters[app.character_slot]->posable, app.player.anim_state, dt);
}

}  // namespace ulvena
