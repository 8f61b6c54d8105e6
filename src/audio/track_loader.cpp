// The adapter from the music player to corvale's track loading and layer rendering.
#include "src/audio/track_loader.h"

#include <exception>
#include <memory>

#include "corvale/corvale.h"
#include "src/base/assets.h"

namespace ulvena {

std::string music_track_path(std::string_view name) { return "assets/music/" + std::string(name) + ".track"; }

TrackLoader make_track_loader(AssetReader read_asset, std::shared_ptr<corvale::MixMemory> mix_memory) {
  return [read_asset = std::move(read_asset),
          mix_memory = std::move(mix_memory)](std::string_view name) -> std::optional<TrackRenderJob> {
    if (!read_asset || !is_valid_asset_id(name)) return std::nullopt;
    const std::string path = music_track_path(name);
    std::shared_ptr<const corvale::Track> track;
    try {
      corvale::Result<corvale::Track, std::string> loaded = corvale::load_track(path, read_asset);
      if (!loaded) return std::nullopt;
      track = std::make_shared<const corvale::Track>(std::move(loaded.value()));
    } catch (const std::exception&) {
      return std::nullopt;  // out of memory on a huge file: as unreadable
    }
    // Sample files are looked up in the folder of the track, like its imports.
    std::string base = corvale::path_folder(path);
    return TrackRenderJob([track, base = std::move(base), mix_memory]() -> std::optional<RenderedTrack> {
      try {
        corvale::Result<corvale::RenderedTrack, corvale::RenderError> result =
            corvale::render_track_mixed(*track, base, nullptr, mix_memory.get());
        if (!result) return std::nullopt;
        return std::move(result.value());
      } catch (const std::exception&) {
        return std::nullopt;  // the track is abandoned like one with a failed layer
      }
    });
  };
}

}  // namespace ulvena
