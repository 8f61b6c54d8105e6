// Start-up cost of the four character models (parse, mip chains, upload) and one playback step of one model.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "src/base/assets.h"
#include "src/mesh/animation.h"
#include "src/mesh/character_model.h"
#include "src/renderer/model_upload.h"
#include "src/renderer/renderer.h"
#include "tests/platform/gpu_test_support.h"

namespace ulvena {
namespace {

struct ModelFile {
  std::string path;
  std::vector<uint8_t> bytes;
};

// The four slots' files as the game reads them; the Khronos skinned samples when the game has none yet.
std::vector<ModelFile> model_files() {
  std::vector<ModelFile> files;
  for (const char* path : kCharacterFiles)
    if (auto bytes = load_asset(path)) files.push_back({path, std::move(*bytes)});
  if (files.size() == kCharacterFiles.size()) return files;
  files.clear();
  const std::filesystem::path samples = std::filesystem::path(ULVENA_TESTDATA_DIR) / "gltf";
  for (const char* name :
       {"CesiumMan/CesiumMan.glb", "Fox/Fox.glb", "RiggedFigure/RiggedFigure.glb", "RiggedSimple/RiggedSimple.glb"}) {
    std::ifstream in(samples / name, std::ios::binary);
    files.push_back({(samples / name).string(), {std::istreambuf_iterator<char>(in), {}}});
  }
  return files;
}

Renderer& bench_renderer() {
  static Renderer renderer = [] {
    gpu_test::Device& g = gpu_test::shared_device();
    gpu::SurfaceConfig config;
    config.format = WGPUTextureFormat_BGRA8Unorm;
    config.width = 1280;
    config.height = 720;
    return create_renderer(g.device, g.queue, config);
  }();
  return renderer;
}

// What set-up adds for the characters: read, decode, mip chains, buffers and textures, then a finished queue.
void BM_LoadFourCharacters(benchmark::State& state) {
  gpu_test::Device& g = gpu_test::shared_device();
  if (!g.device) {
    state.SkipWithError("no GPU device");
    return;
  }
  Renderer& r = bench_renderer();
  const std::vector<ModelFile> files = model_files();
  state.SetLabel(files.front().path.rfind("assets/", 0) == 0 ? "game models" : "Khronos samples");
  // Reading back one texel after the uploads waits until the queue has done all of them.
  GpuRef<WGPUTexture> fence(gpu_test::texture(g.device, "fence", 1, 1, WGPUTextureFormat_RGBA8Unorm,
                                              WGPUTextureUsage_CopySrc | WGPUTextureUsage_CopyDst));
  for (auto _ : state) {
    std::vector<CharacterModel> models;
    for (const ModelFile& file : files) {
      auto data = read_character_data(file.path, file.bytes);
      if (!std::holds_alternative<CharacterData>(data)) {
        state.SkipWithError(std::get<std::string>(data).c_str());
        return;
      }
      models.push_back(upload_character_model(std::get<CharacterData>(std::move(data)), g.device, g.queue, r));
    }
    benchmark::DoNotOptimize(gpu_test::read_texture(g, fence.get(), 4));
    benchmark::DoNotOptimize(models.data());
  }
}
BENCHMARK(BM_LoadFourCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();

// The CPU half alone: container, document, accessors, image decoding, skeleton and clip baking.
void BM_ReadFourCharacters(benchmark::State& state) {
  const std::vector<ModelFile> files = model_files();
  for (auto _ : state)
    for (const ModelFile& file : files) benchmark::DoNotOptimize(read_character_data(file.path, file.bytes));
}
BENCHMARK(BM_ReadFourCharacters)->Unit(benchmark::kMillisecond)->UseRealTime();

// One frame step of the selected model, walking (the clip with the most joints of the files above).
void BM_UpdateAnimation(benchmark::State& state) {
  const std::vector<ModelFile> files = model_files();
  std::optional<PosableModel> best;
  for (const ModelFile& file : files) {
    auto data = read_character_data(file.path, file.bytes);
    if (!std::holds_alternative<CharacterData>(data)) continue;
    PosableModel m = posable_model(std::get<CharacterData>(std::move(data)));
    if (best && m.joint_count <= best->joint_count) continue;
    best = std::move(m);
  }
  if (!best) {
    state.SkipWithError("no model");
    return;
  }
  state.SetLabel(std::to_string(best->joint_count) + " joints");
  AnimState anim = AnimState::Walk;
  int step = 0;
  for (auto _ : state) {
    // A cross-fade every 30 steps, so that the fading path with two samplings is part of the mean.
    if (++step % 30 == 0) anim = anim == AnimState::Walk ? AnimState::Idle : AnimState::Walk;
    update_animation(*best, anim, 1.0f / 60.0f);
    benchmark::DoNotOptimize(best->skin_matrices.data());
  }
}
BENCHMARK(BM_UpdateAnimation)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ulvena
