// Reading a character slot's file through the asset table.
#include "src/base/assets.h"
#include "src/base/log.h"
#include "src/mesh/character_model.h"

namespace ulvena {

// An empty string stands for a slot past the table or an asset that did not load; otherwise
// read_character_data's result for that path and its bytes is returned.
std::variant<CharacterData, std::string> read_character_file(uint64_t slot) {
  if (slot >= kCharacterFiles.size()) return std::string();
  const char* path = kCharacterFiles[slot];
  auto bytes = load_asset(path);
  if (!bytes) return std::string();
  return read_character_data(path, *bytes);
}

std::optional<CharacterData> read_character_slot(uint64_t slot) {
  auto data = read_character_file(slot);
  if (auto* line = std::get_if<std::string>(&data)) {
    // Only non-empty strings are logged, so a bad slot or a failed load stays silent; the caller
    // gets no data in either case.
    if (!line->empty()) log_line(*line);
    return std::nullopt;
  }
  return std::get<CharacterData>(std::move(data));
}

}  // namespace ulvena
