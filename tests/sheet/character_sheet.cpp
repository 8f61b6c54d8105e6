// character_sheet: the four characters drawn by the game's own renderer in several poses of each clip, front and
// side, one PNG per picture, for judging the authored content as the player meets it. Run it under an X display
// (scripts/character_sheets.sh starts Xvfb and lays the pictures out in sheets).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <numbers>
#include <string>

#include "quillat/quillat.h"
#include "src/main/characters.h"
#include "src/mesh/animation.h"
#include "src/renderer/renderer.h"
#include "src/renderer/scene_passes.h"
#include "tests/platform/gpu_test_support.h"

namespace ulvena {
namespace {

// Side of each square picture in pixels; the surface, the target texture and write_png all use it,
// which is why the camera aspect is 1.
constexpr uint32_t kSize = 256;
// Indexed by the model slot 0 to 3 that is passed to load_character_model, and used in file names
// and error messages.
constexpr const char* kNames[] = {"Uvel", "Wyrle", "Zoha", "Moir"};

// Returns 0 once every picture is written and 1 at the first failure; each clip the model has
// gives poses × 2 PNGs (front and side).
int run(const std::filesystem::path& out, int poses) {
  const gpu_test::Device& d = gpu_test::shared_device();
  if (!d.device) {
    std::fprintf(stderr, "character_sheet: no GPU device: %s\n", d.error.c_str());
    return 1;
  }
  gpu::SurfaceConfig config;
  config.format = WGPUTextureFormat_RGBA8Unorm;
  config.width = kSize;
  config.height = kSize;
  Renderer renderer = create_renderer(d.device, d.queue, config);
  GpuRef<WGPUTexture> target(gpu_test::texture(
      d.device, "sheet target", kSize, kSize, WGPUTextureFormat_RGBA8Unorm,
      WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding));
  auto view = gpu::create_view(target.get());
  std::filesystem::create_directories(out);
  for (uint64_t slot = 0; slot < 4; ++slot) {
    auto model = load_character_model(slot, d.device, d.queue, renderer);
    if (!model) {
      std::fprintf(stderr, "character_sheet: %s does not load\n", kNames[slot]);
      return 1;
    }
    for (size_t state = 0; state < kAnimClips.size(); ++state) {
      const auto& entry = kAnimClips[state];
      uint32_t index = 0;
      while (index < model->posable.clips.size() && model->posable.clips[index].name != entry.name) ++index;
      // A clip listed in kAnimClips that this model lacks is skipped and gets no pictures.
      if (index == model->posable.clips.size()) continue;
      // With duration 2 and 4 poses, a looping clip is posed at t = 0, 0.5, 1, 1.5 and a one-shot
      // clip at 0, 0.667, 1.333, 2.
      const float duration = model->posable.clips[index].duration;
      for (int k = 0; k < poses; ++k) {
        // Looping clips at even steps round the cycle; the others from the first pose to the last.
        const float t = entry.looping ? duration * float(k) / float(poses) : duration * float(k) / float(poses - 1);
        // Both clip slots point at the chosen clip, so any blending update_animation does mixes
        // the clip with itself.
        model->posable.current_clip = model->posable.previous_clip = index;
        model->posable.time = t;
        model->posable.blend = 1.0f;
        // A time step of 0, so the skin matrices come from the time set just above.
        update_animation(model->posable, AnimState(state), 0.0f);
        for (int side = 0; side < 2; ++side) {
          Camera camera;
          camera.aspect = 1.0f;
          camera.target = {0, 1.0f, 0};
          camera.distance = 3.2f;
          camera.pitch = 0.12f;
          // The side view turns the camera a quarter turn (pi/2). The front view uses 0.45
          // radians, a little off straight-on.
          camera.yaw = side ? std::numbers::pi_v<float> / 2 : 0.45f;
          FrameScene scene;
          scene.character = CharacterDraw{model->meshes, model->posable.skin_matrices, model->joint_texture.get(),
                                          model->joint_bind_group.get()};
          SceneFrameInput input;
          input.camera = &camera;
          input.scene = &scene;
          draw_scene(renderer, d.device, d.queue, input, view.get());
          const auto pixels = gpu_test::read_texture(d, target.get(), 4);
          char name[128];
          // For slot 0, a clip named idle at state 2, pose 1 and the side view, the name is
          // Uvel_2idle_1side.png.
          std::snprintf(name, sizeof name, "%s_%d%s_%d%s.png", kNames[slot], int(state), entry.name, k,
                        side ? "side" : "front");
          // An empty readback is treated as a failure, and so is a nonzero result from write_png.
          if (pixels.empty() || quillat::write_png(out / name, pixels, kSize, kSize)) {
            std::fprintf(stderr, "character_sheet: cannot write %s\n", (out / name).c_str());
            return 1;
          }
        }
      }
    }
  }
  return 0;
}

}  // namespace
}  // namespace ulvena

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fprintf(stderr, "usage: character_sheet OUTPUT_DIR [POSES]\n");
    return 2;
  }
  // atoi gives 0 for text that is not a number, and the range check below rejects it.
  const int poses = argc > 2 ? std::atoi(argv[2]) : 4;
  // A minimum of 2 keeps poses - 1 nonzero in the one-shot spacing.
  if (poses < 2 || poses > 16) {
    std::fprintf(stderr, "character_sheet: POSES must be 2 to 16\n");
    return 2;
  }
  // Exit status 2 means a usage error; status 1 comes from run.
  return ulvena::run(argv[1], poses);
}
