// Character slots: set-up loading, switching with retries, and the selected model's animation step.
#include "src/main/characters.h"

#include <chrono>

#include "platform/gpu/builders.h"
#include "src/base/log.h"
#include "src/base/parallel.h"
#include "src/mesh/animation.h"
#include "src/renderer/model_upload.h"

namespace ulvena {

std::optional<CharacterModel> load_character_slot(App& app, uint64_t slot) {
  if (!app.device || !app.queue || !app.renderer) return std::nullopt;
  return load_character_model(slot, app.device.get(), app.queue.get(), *app.renderer);
}

void load_character_slots(App& app) {
  app.characters.clear();
  for (uint64_t slot = 0; slot < kCharacterFiles.size(); ++slot)
    app.characters.push_back(load_character_slot(app, slot));
  app.character_slot %= kCharacterFiles.size();
  if (!app.characters[app.character_slot]) log_line("No character model could be loaded");
}

std::vector<CharacterFile> read_character_files(uint32_t max_dimension) {
  std::vector<CharacterFile> files(kCharacterFiles.size());
  parallel_for(files.size(), [&](size_t slot) {
    CharacterFile& file = files[slot];
    file.data = read_character_file(slot);
    if (auto* data = std::get_if<CharacterData>(&file.data))
      file.textures = prepare_character_textures(*data, max_dimension);
  });
  return files;
}

CharacterFile read_character_slot_file(uint64_t slot) {
  CharacterFile file;
  file.data = read_character_file(slot);
  return file;
}

void prepare_character_file(CharacterFile& file, uint32_t max_dimension) {
  if (auto* data = std::get_if<CharacterData>(&file.data))
    file.textures = prepare_character_textures(*data, max_dimension);
}

namespace {

// Textures are checked against the device's limit; without a device nothing is uploaded anyway.
constexpr uint32_t kNoDeviceTextureSide = 8192;

// A slot's line, or its model uploaded with App's device, queue and renderer (nothing without them).
std::optional<CharacterModel> take_character_file(App& app, CharacterFile& file) {
  if (auto* line = std::get_if<std::string>(&file.data)) {
    if (!line->empty()) log_line(*line);
    return std::nullopt;
  }
  if (!app.device || !app.queue || !app.renderer) return std::nullopt;
  return upload_character_model(std::get<CharacterData>(std::move(file.data)), app.device.get(), app.queue.get(),
                                *app.renderer, file.textures);
}

}  // namespace

void load_start_character(App& app, CharacterFile file) {
  app.characters.assign(kCharacterFiles.size(), std::nullopt);
  app.character_slot %= kCharacterFiles.size();
  app.characters[app.character_slot] = take_character_file(app, file);
  if (!app.characters[app.character_slot]) log_line("No character model could be loaded");
}

void begin_later_characters(const App& app, LaterCharacters& later, uint32_t max_dimension) {
  later.begun = true;
  for (uint64_t slot = 0; slot < app.characters.size(); ++slot)
    if (slot != app.character_slot && !app.characters[slot]) later.slots.push_back(slot);
  later.files = start_task([slots = later.slots, max_dimension] {
    // The title is up by now: these give way to its frames.
    lower_thread_priority();
    std::vector<CharacterFile> files(slots.size());
    parallel_for(files.size(), [&](size_t k) {
      files[k] = read_character_slot_file(slots[k]);
      prepare_character_file(files[k], max_dimension);
    });
    return files;
  });
}

void step_later_characters(App& app) {
  if (!app.later_characters) return;
  LaterCharacters& later = *app.later_characters;
  if (!later.begun) {
    if (app.frames_drawn == 0) return;
    begin_later_characters(app, later, app.device ? gpu::max_texture_side(app.device.get()) : kNoDeviceTextureSide);
    return;
  }
  if (load_later_character(app, later)) app.later_characters.reset();
}

bool load_later_character(App& app, LaterCharacters& later) {
  if (later.files.valid()) {
    if (later.files.wait_for(std::chrono::seconds(0)) != std::future_status::ready) return false;
    later.read = later.files.get();
  }
  if (later.next >= later.read.size()) return true;
  const size_t k = later.next++;
  const uint64_t slot = later.slots[k];
  if (slot < app.characters.size() && !app.characters[slot]) app.characters[slot] = take_character_file(app, later.read[k]);
  later.read[k] = CharacterFile();
  return later.next >= later.read.size();
}

void load_character_slots(App& app, std::vector<CharacterFile> files) {
  app.characters.clear();
  for (uint64_t slot = 0; slot < kCharacterFiles.size(); ++slot) {
    std::optional<CharacterModel> model;
    if (slot < files.size()) {
      CharacterFile& file = files[slot];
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
  const uint64_t next = (character_slot + 1) % characters.size();
  if (!characters[next]) characters[next] = load(next);
  if (characters[next]) character_slot = next;
}

void switch_character(App& app) {
  switch_character(app.characters, app.character_slot,
                   [&app](uint64_t slot) { return load_character_slot(app, slot); });
}

void update_character_animation(App& app, float dt) {
  if (app.character_slot >= app.characters.size() || !app.characters[app.character_slot]) return;
  update_animation(app.characters[app.character_slot]->posable, app.player.anim_state, dt);
}

}  // namespace ulvena
