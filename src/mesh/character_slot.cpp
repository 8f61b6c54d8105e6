// Reading a character slot's file through the asset table.
#include "src/base/assets.h"
#include "src/base/log.h"
#include "src/mesh/character_model.h"

namespace ulvena {

std::optional<CharacterData> read_character_slot(uint64_t slot) {
  if (slot >= kCharacterFiles.size()) return std::nullopt;
  const char* path = kCharacterFiles[slot];
  auto bytes = load_asset(path);
  if (!bytes) return std::nullopt;
  auto data = read_character_data(path, *bytes);
  if (auto* line = std::get_if<std::string>(&data)) {
    log_line(*line);
    return std::nullopt;
  }
  return std::get<CharacterData>(std::move(data));
}

}  // namespace ulvena
