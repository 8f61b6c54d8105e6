// The character slots of App: loading them at set-up, switching between them, and posing the selected one.
#pragma once
#include <cstdint>
#include <functional>
#include <future>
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

// Loads a slot's model with App's device, queue and renderer; nothing without them.
std::optional<CharacterModel> load_character_slot(App& app, uint64_t slot);

// Set-up: slots 0 to 3 in order, then the selection reduced modulo 4; "No character model could be loaded"
// when the selected slot stays empty.
void load_character_slots(App& app);
// The same with the slots' files read beforehand (read_character_files): each slot in order prints its line
// or uploads its model.
void load_character_slots(App& app, std::vector<CharacterFile> files);

// One slot's file in two halves: read and decoded (no textures yet), then its textures made ready.
CharacterFile read_character_slot_file(uint64_t slot);
void prepare_character_file(CharacterFile& file, uint32_t max_dimension);

// Set-up with the selected slot's file read beforehand: four empty slots, the selection reduced modulo 4, the
// selected slot's line or model, and "No character model could be loaded" when it stays empty. The title shows
// only the selected character; the other slots follow right after the first title frame (LaterCharacters).
void load_start_character(App& app, CharacterFile file);

// The slots the set-up left empty besides the selected one: read side by side on worker threads once the first
// title frame is drawn, then, at one slot a frame step so that no step stalls, each in slot order prints its
// line or uploads its model, unless a switch has loaded that slot meanwhile.
struct LaterCharacters {
  bool begun = false;
  std::vector<uint64_t> slots;                    // to read and fill, in slot order
  std::future<std::vector<CharacterFile>> files;  // one per entry of `slots`, while they are being read
  std::vector<CharacterFile> read;                // taken from `files` once ready
  size_t next = 0;                                // the next entry of `read` to fill
};
// Starts reading every slot that is empty, but the selected one, with textures up to `max_dimension`.
void begin_later_characters(const App& app, LaterCharacters& later, uint32_t max_dimension);
// One frame step's share once begun: nothing while the files are being read, then the next slot. True once
// every slot is done.
bool load_later_character(App& app, LaterCharacters& later);
// The frame step's call: begins once a frame has been drawn (with the device's texture limit), then loads.
void step_later_characters(App& app);

// SwitchCharacter: the next slot, loading it first when it is empty (with `load`); the selection moves only
// when that slot then holds a model, so an unloadable slot is tried again at every press.
using CharacterLoader = std::function<std::optional<CharacterModel>(uint64_t slot)>;
void switch_character(std::vector<std::optional<CharacterModel>>& characters, uint64_t& character_slot,
                      const CharacterLoader& load);
void switch_character(App& app);

// The selected character's playback step for the player's animation state; nothing when the slot is empty.
void update_character_animation(App& app, float dt);

}  // namespace ulvena
