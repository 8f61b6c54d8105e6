// Frame time of a level-sized scene with the overlay against the bare passes (4096x4096 shadow map, 1280x720
// Rgba16Float main pass with its 16 shadow taps over every pixel, the 5-tap post pass), in the same run, and the
// CPU side of a frame on its own; and the upload of a level at a door.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <memory>
#include <random>

#include <sys/resource.h>

#include "platform/gpu/builders.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/readback.h"
#include "src/main/app.h"
#include "src/main/menus.h"
#include "src/renderer/embedded_font.h"
#include "src/renderer/gpu_mesh.h"
#include "src/renderer/model_texture.h"
#include "src/renderer/model_upload.h"
#include "src/renderer/overlay_canvas.h"
#include "src/renderer/renderer.h"
#include "src/renderer/scene_passes.h"
#include "src/renderer/shadow_culling.h"
#include "tests/platform/gpu_test_support.h"

namespace ulvena {
namespace {

constexpr uint32_t kWidth = 1280, kHeight = 720;

// A box of `segments` x `segments` quads per face, standing on the ground at (x, z).
void add_box(std::vector<Vertex>& v, std::vector<uint32_t>& idx, Vector at, Vector size, int segments,
             std::array<float, 3> color) {
  const Vector axes[6][3] = {// normal, u axis, v axis
                             {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {-1, 0, 0}, {0, 1, 0}},
                             {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
                             {{0, 1, 0}, {1, 0, 0}, {0, 0, -1}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
  auto extent_along = [&](Vector axis) {
    return std::abs(axis.x) * size.x + std::abs(axis.y) * size.y + std::abs(axis.z) * size.z;
  };
  for (const auto& face : axes) {
    const Vector n = face[0], u = face[1], w = face[2];
    const Vector centre{at.x + n.x * size.x / 2, at.y + size.y / 2 + n.y * size.y / 2, at.z + n.z * size.z / 2};
    const auto base = static_cast<uint32_t>(v.size());
    for (int j = 0; j <= segments; ++j)
      for (int i = 0; i <= segments; ++i) {
        const float s = float(i) / segments - 0.5f, t = float(j) / segments - 0.5f;
        const Vector p = centre + u * (s * extent_along(u)) + w * (t * extent_along(w));
        Vertex vertex{};
        vertex.position = {p.x, p.y, p.z};
        vertex.normal = {n.x, n.y, n.z};
        vertex.color = color;
        vertex.uv = {s + 0.5f, t + 0.5f};
        v.push_back(vertex);
      }
    for (int j = 0; j < segments; ++j)
      for (int i = 0; i < segments; ++i) {
        const uint32_t a = base + j * (segments + 1) + i, b = a + 1, c = a + segments + 2, d = a + segments + 1;
        idx.insert(idx.end(), {a, b, c, a, c, d});
      }
  }
}

// A level-sized scene: a subdivided terrain, 260 textured props, two translucent pools, 20 enemies, three shots
// and the shield: 292 draws and 17,000 triangles (the generated hub level has 25 meshes and 11,500 triangles).
struct LevelScene {
  std::vector<GpuMesh> meshes;
  std::vector<EnemyDraw> enemies;
  std::vector<Vector> shots;
  GpuMesh enemy_cube, small_cube;
  size_t triangles = 0;

  LevelScene(const Renderer& renderer, WGPUDevice device, WGPUQueue queue) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> pos(-45.0f, 45.0f), extent(0.8f, 4.0f), shade(0.3f, 0.9f);
    std::vector<GpuRef<WGPUBindGroup>> textures;
    for (int t = 0; t < 4; ++t) {
      std::vector<uint8_t> pixels(256 * 256 * 4);
      for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>((i * (t + 3)) ^ (i >> 9));
      for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
      textures.push_back(
          create_model_texture(device, queue, renderer.material_bind_group_layout.get(), pixels, 256, 256));
    }
    auto add = [&](const std::vector<Vertex>& v, const std::vector<uint32_t>& i, GpuRef<WGPUBindGroup> tex,
                   float opacity) {
      if (auto mesh = create_gpu_mesh(device, v, i, std::move(tex), opacity, OutfitCategory::AlwaysDrawn)) {
        meshes.push_back(std::move(*mesh));
        triangles += i.size() / 3;
      }
    };
    {
      std::vector<Vertex> v;
      std::vector<uint32_t> i;
      add_box(v, i, {0, -1, 0}, {120, 1, 120}, 16, {0.45f, 0.6f, 0.35f});
      add(v, i, textures[0], 1.0f);
    }
    for (int k = 0; k < 260; ++k) {
      std::vector<Vertex> v;
      std::vector<uint32_t> i;
      add_box(v, i, {pos(rng), 0, pos(rng)}, {extent(rng), extent(rng) * 2, extent(rng)}, 2,
              {shade(rng), shade(rng), shade(rng)});
      add(v, i, textures[k % 4], 1.0f);
    }
    for (int k = 0; k < 2; ++k) {
      std::vector<Vertex> v;
      std::vector<uint32_t> i;
      add_box(v, i, {pos(rng), 0.05f, pos(rng)}, {10, 0.1f, 10}, 8, {0.3f, 0.5f, 0.9f});
      add(v, i, {}, 0.6f);
    }
    for (int k = 0; k < 20; ++k) enemies.push_back({{pos(rng), 0, pos(rng)}, {1, 0, 0, 0}, k % 5 ? 10.0f : 0.0f});
    shots = {{1, 1, 1}, {2, 1, 2}, {3, 1, 3}};
    enemy_cube = build_cube_mesh(device, 1.2f);
    small_cube = build_cube_mesh(device, 0.3f);
  }

  FrameScene scene() const {
    FrameScene s;
    s.level_meshes = meshes;
    s.enemies = enemies;
    s.shots = shots;
    s.shield_active = true;
    s.enemy_cube = &enemy_cube;
    s.small_cube = &small_cube;
    return s;
  }
};

struct Bench {
  gpu_test::Device& g = gpu_test::shared_device();
  Renderer renderer;
  GpuRef<WGPUTexture> target;
  GpuRef<WGPUTextureView> view;
  GpuRef<WGPUBuffer> readback;
  Camera camera;

  Bench() {
    gpu::SurfaceConfig config;
    config.format = WGPUTextureFormat_BGRA8Unorm;
    config.width = kWidth;
    config.height = kHeight;
    renderer = create_renderer(g.device, g.queue, config);
    target = gpu::create_texture(g.device, "bench target", kWidth, kHeight, WGPUTextureFormat_BGRA8Unorm,
                                 WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    view = gpu::create_view(target.get());
    readback = gpu::create_buffer(g.device, "bench readback", WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, 256);
    // Looking steeply down: the ground fills the picture, so the main pass shades every pixel.
    camera.aspect = float(kWidth) / float(kHeight);
    camera.pitch = 1.1f;
    camera.distance = 16.0f;
    camera.target = {0, 1, 0};
  }

  // Waits until the GPU has finished the frame: a one-texel copy of the target, mapped.
  void finish() {
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(g.device, nullptr);
    WGPUTexelCopyTextureInfo src{
        .texture = target.get(), .mipLevel = 0, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
    WGPUTexelCopyBufferInfo dst{.layout = {.offset = 0, .bytesPerRow = 256, .rowsPerImage = 1},
                                .buffer = readback.get()};
    WGPUExtent3D extent{1, 1, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &src, &dst, &extent);
    gpu::submit(g.queue, encoder);
    gpu::map_for_reading(g.instance, readback.get(), 256, std::chrono::seconds(30));
    wgpuBufferUnmap(readback.get());
  }

  void frame(const FrameScene& scene) {
    SceneFrameInput input;
    input.camera = &camera;
    input.scene = &scene;
    draw_scene(renderer, g.device, g.queue, input, view.get());
  }
};

// The floor: one ground quad under the whole picture, so that every pass does its full per-pixel work.
std::optional<GpuMesh> floor_quad(WGPUDevice device) {
  std::vector<Vertex> v(4);
  const float c[4][2] = {{-500, 500}, {500, 500}, {500, -500}, {-500, -500}};
  for (int i = 0; i < 4; ++i) {
    v[i].position = {c[i][0], 0, c[i][1]};
    v[i].normal = {0, 1, 0};
    v[i].color = {0.5f, 0.6f, 0.4f};
    v[i].uv = {0, 0};
  }
  auto quad =
      create_gpu_mesh(device, v, std::vector<uint32_t>{0, 1, 2, 0, 2, 3}, {}, 1.0f, OutfitCategory::AlwaysDrawn);
  // Without bounds the renderer cannot tell which texels of the shadow map the picture reads, so the floor's
  // shadow pass clears and covers the whole 4096 x 4096 map, as the bare passes do.
  if (quad) quad->has_bounds = false;
  return quad;
}

double elapsed_ms(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0.0 : v[v.size() / 2];
}

// The level frame as the game draws it (scene, then the overlay: rasterised once on the title screen and laid
// over every frame, or re-rasterised every frame while a dialogue line reveals), against the bare passes. The
// two alternate frame by frame so that both see the same load on the machine; the minimum and the median of
// each are reported, and their ratio.
void BM_LevelFrame(benchmark::State& state, bool overlay_changes, bool title_camera, bool hub) {
  Bench bench;
  if (!bench.g.device) {
    state.SkipWithError(("no GPU device: " + bench.g.error).c_str());
    return;
  }
  if (title_camera) {  // the title screen's orbit: the level towards the horizon, sky above it
    bench.camera.pitch = 0.55f;
    bench.camera.target = {0.0f, 2.5f, 0.0f};
  }
  LevelScene level(bench.renderer, bench.g.device, bench.g.queue);
  FrameScene scene = level.scene();
  // The generated hub level itself, with the synthetic level's enemies, shots and shield.
  std::vector<GpuMesh> hub_meshes;
  if (hub) {
    const Level loaded = load_level_or_empty("ulvena", load_asset);
    hub_meshes = upload_level(bench.g.device, bench.g.queue, bench.renderer, loaded);
    scene.level_meshes = hub_meshes;
    bench.camera.target = loaded.spawn + Vector{0.0f, 1.5f, 0.0f};
    size_t triangles = 0;
    for (const GpuMesh& m : hub_meshes) triangles += m.index_count / 3;
    level.triangles = triangles;
  }
  auto ground = floor_quad(bench.g.device);
  FrameScene bare;
  bare.level_meshes = std::span<const GpuMesh>(&*ground, 1);

  App app;
  build_menus(app, float(kWidth), float(kHeight));
  OverlayCanvas overlay = create_overlay_canvas(bench.g.device, WGPUTextureFormat_BGRA8Unorm);
  UiFonts fonts;
  std::string error;
  fonts.primary = load_overlay_font(overlay, embedded_ui_font(), error);
  DialogueBoxView box;
  box.speaker = "Merith";
  const std::string line = "The tide brings the old songs back to the harbour of Ulvena every spring.";
  size_t shown = 0;

  auto game_frame = [&] {
    bench.frame(scene);
    OverlayInputs in;
    in.mode = overlay_changes ? GameMode::Dialogue : GameMode::Title;
    in.width = kWidth;
    in.height = kHeight;
    in.title_menu = &*app.title_menu;
    in.pause_menu = &*app.pause_menu;
    shown = shown % line.size() + 1;
    box.line = std::string_view(line).substr(0, shown);
    in.dialogue = box;
    build_overlay(overlay.frame, fonts, in);
    flush_overlay(overlay, overlay.frame, bench.g.device, bench.g.queue, bench.view.get());
    bench.finish();
  };
  auto bare_frame = [&] {
    bench.frame(bare);
    bench.finish();
  };
  game_frame();
  bare_frame();
  const uint64_t rasterised_before = overlay.rasterise_count;
  std::vector<double> game_ms, bare_ms;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    game_frame();
    game_ms.push_back(elapsed_ms(start));
    state.PauseTiming();
    start = std::chrono::steady_clock::now();
    bare_frame();
    bare_ms.push_back(elapsed_ms(start));
    state.ResumeTiming();
  }
  // The overlay on its own: laid over the finished frame (and rasterised, while a line reveals).
  std::vector<double> overlay_ms;
  for (int i = 0; i < 10; ++i) {
    const auto start = std::chrono::steady_clock::now();
    shown = shown % line.size() + 1;
    box.line = std::string_view(line).substr(0, shown);
    OverlayInputs in;
    in.mode = overlay_changes ? GameMode::Dialogue : GameMode::Title;
    in.width = kWidth;
    in.height = kHeight;
    in.title_menu = &*app.title_menu;
    in.dialogue = box;
    build_overlay(overlay.frame, fonts, in);
    flush_overlay(overlay, overlay.frame, bench.g.device, bench.g.queue, bench.view.get());
    bench.finish();
    overlay_ms.push_back(elapsed_ms(start));
  }
  state.counters["overlay_med_ms"] = median(overlay_ms);
  bench.frame(scene);
  size_t drawn = 0, casters = 0;
  for (const DrawItem& item : bench.renderer.draw_lists.scene) {
    drawn += item.in_camera_view;
    casters += item.in_light_view;
  }
  const double game_min = *std::min_element(game_ms.begin(), game_ms.end());
  const double bare_min = *std::min_element(bare_ms.begin(), bare_ms.end());
  state.counters["frame_min_ms"] = game_min;
  state.counters["frame_med_ms"] = median(game_ms);
  state.counters["bare_min_ms"] = bare_min;
  state.counters["bare_med_ms"] = median(bare_ms);
  state.counters["ratio_min"] = game_min / bare_min;
  state.counters["ratio_med"] = median(game_ms) / median(bare_ms);
  state.counters["draws"] = double(bench.renderer.draw_lists.size());
  state.counters["in_view"] = double(drawn);
  state.counters["casters"] = double(casters);
  state.counters["triangles"] = double(level.triangles);
  // The share of the shadow map the frame clears and draws (the bare passes: all of it).
  double map_share = 1.0;
  if (const auto& rect = bench.renderer.draw_lists.shadow_rect) {
    const TexelRect texels = shadow_texels(*rect, kShadowMapSize);
    map_share = double(texels.width) * texels.height / (double(kShadowMapSize) * kShadowMapSize);
  }
  state.counters["shadow_map_share"] = map_share;
  state.counters["rasterised"] = double(overlay.rasterise_count - rasterised_before);
}

// A door's upload on the main thread: the hub's and the leaf kingdom's meshes and mip-mapped images, one after
// the other as the doors between them go, the previous level's let go once the next is up; /0 the ordinary way
// (buffers mapped at creation, textures written through the queue), /1 through the renderer's kept staging
// buffer, as the game does. Wall time and the page faults (fresh memory touched) of the upload call; the GPU
// finishes its copies outside the timing (then_gpu_ms).
void BM_UploadLevel(benchmark::State& state) {
  const bool staged = state.range(0) != 0;
  Bench bench;
  if (!bench.g.device) {
    state.SkipWithError(("no GPU device: " + bench.g.error).c_str());
    return;
  }
  const Level levels[2] = {load_level_or_empty("ulvena", load_asset), load_level_or_empty("leaf_kingdom", load_asset)};
  std::vector<PreparedTexture> prepared[2];
  for (int i = 0; i < 2; ++i) prepared[i] = prepare_level_textures(levels[i], gpu::max_texture_side(bench.g.device));
  std::vector<GpuMesh> current;
  int next = 0;
  double faults = 0, finish_ms = 0;
  for (auto _ : state) {
    rusage before{}, after{};
    getrusage(RUSAGE_SELF, &before);
    std::vector<GpuMesh> meshes =
        staged ? upload_level(bench.g.device, bench.g.queue, bench.renderer, levels[next], prepared[next])
               : upload_meshes<LevelMesh>(bench.g.device, bench.g.queue,
                                          bench.renderer.material_bind_group_layout.get(), levels[next].meshes,
                                          levels[next].images, prepared[next]);
    getrusage(RUSAGE_SELF, &after);
    faults += double(after.ru_minflt - before.ru_minflt);
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    current = std::move(meshes);
    next = 1 - next;
    bench.renderer.level_staging->submit();  // as the next frame does
    bench.finish();
    finish_ms += elapsed_ms(start);
    state.ResumeTiming();
  }
  state.counters["page_faults"] = benchmark::Counter(faults, benchmark::Counter::kAvgIterations);
  state.counters["staging_mib"] = double(bench.renderer.level_staging->capacity()) / (1 << 20);
  state.counters["then_gpu_ms"] = benchmark::Counter(finish_ms, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_UploadLevel)->Arg(0)->Arg(1)->Iterations(20)->UseRealTime();

// The CPU half of a level frame: matrices, draw lists, uniform staging and the overlay's recording.
void BM_FrameCpuWork(benchmark::State& state) {
  Renderer renderer;
  renderer.uniform_stride = 512;
  renderer.shadow_uniform_stride = 256;
  std::vector<GpuMesh> meshes(280);
  for (auto& m : meshes) m.index_count = 600;
  GpuMesh cube;
  cube.index_count = 36;
  std::vector<EnemyDraw> enemies(20, EnemyDraw{{1, 0, 1}, {1, 0, 0, 0}, 5.0f});
  FrameScene scene;
  scene.level_meshes = meshes;
  scene.enemies = enemies;
  scene.enemy_cube = scene.small_cube = &cube;
  scene.shield_active = true;
  App app;
  build_menus(app, float(kWidth), float(kHeight));
  UiFonts fonts;
  fonts.primary = 0;
  OverlayFrame frame, last;
  Camera camera;
  for (auto _ : state) {
    const FrameView view = compute_frame_view(camera, light_direction_vector(renderer), 0.0f, 0.0);
    build_draw_lists(scene, renderer.draw_lists);
    stage_uniforms(renderer, view, renderer.draw_lists, renderer.uniform_staging, renderer.shadow_uniform_staging);
    OverlayInputs in;
    in.mode = GameMode::Title;
    in.width = kWidth;
    in.height = kHeight;
    in.title_menu = &*app.title_menu;
    build_overlay(frame, fonts, in);
    benchmark::DoNotOptimize(frame == last);
    last = frame;
  }
}

BENCHMARK_CAPTURE(BM_LevelFrame, title_overlay_steep_camera, false, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_LevelFrame, dialogue_reveal_steep_camera, true, false, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_LevelFrame, title_overlay_title_camera, false, true, false)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK_CAPTURE(BM_LevelFrame, hub_level_title_camera, false, true, true)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(40);
BENCHMARK(BM_FrameCpuWork)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ulvena
