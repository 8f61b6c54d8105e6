// The character slots of App: loading them at set-up, switching between them, and posing the selected one.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "src/main/app.h"

namespace ulvena {

// A slot's file read and decoded and its textures made ready, on any thread: nothing is printed here, the
// line the reading yields (empty when the file cannot be read) waits for the slot's turn.
struct CharacterFile {
  std::variant<CharacterData, std::string> data = std::string();
  std::vector<PreparedTexture> textures;  // one per image of the data
};
// The four slots' files, read side by side.
std::vector<CharacterFile> read_character_files(uint32_t max_dimension);
// The same in two halves: the files read and decoded (no textures yet), then their textures made ready.
std::vector<CharacterFile> read_character_files();
void prepare_character_files(std::vector<CharacterFile>& files, uint32_t max_dimension);

// Loads a slot's model with App's device, queue and renderer; nothing without them.
std::optional<CharacterModel> load_character_slot(App& app, uint64_t slot);

// Set-up: slots 0 to 3 in order, then the selection reduced modulo 4; "No character model could be loaded"
// when the selected slot stays empty.
void load_character_slots(App& app);
// The same with the slots' files read beforehand (read_character_files): each slot in order prints its line
// or uploads its model.
void load_character_slots(App& app, std::vector<CharacterFile> files);

// SwitchCharacter: the next slot, loading it first when it is empty (with `load`); the selection moves only
// when that slot then holds a model, so an unloadable slot is tried again at every press.
using CharacterLoader = std::function<std::optional<CharacterModel>(uint64_t slot)>;
void switch_character(std::vector<std::optional<CharacterModel>>& characters, uint64_t& character_slot,
                      const CharacterLoader& load);
void switch_character(App& app);

// The selected character's playback step for the player's animation state; nothing when the slot is empty.
void update_character_animation(App& app, float dt);

}  // namespace ulvena
