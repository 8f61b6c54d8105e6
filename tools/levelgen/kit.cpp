// The level builder kit: glTF writing through tinygltf, placements and the shared props.
#include "tools/levelgen/kit.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <sstream>
#include <tuple>

#include "tools/levelgen/sign_board.h"
#include "tools/shared/generator_output.h"

namespace levelgen {

constexpr float kPi = std::numbers::pi_v<float>;

namespace {

tinygltf::Value text(const std::string& s) { return tinygltf::Value(s); }

}  // namespace

LevelBuilder::LevelBuilder(std::string id, uint64_t seed, const Palette& p)
    : rng(seed), id_(std::move(id)), seed_(seed), palette_(p) {
  model_.asset.version = "2.0";
  model_.asset.generator = "Ulvena Fenra levelgen";
  model_.buffers.resize(1);
  model_.scenes.resize(1);
  model_.scenes[0].name = id_;
  model_.defaultScene = 0;
  tinygltf::Sampler sampler;
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  sampler.wrapS = sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
  model_.samplers.push_back(sampler);

  // Photographic surfaces go out as JPEG, anything with fine detail or alpha as PNG. Walls, wood and rock are
  // seen from close by: 256 pixels a repeat.
  t_ground = texture("ground", TextureKind::Ground, 256, true);
  t_stone = texture("stone", TextureKind::Stone, 256, true);
  t_cobble = texture("cobble", TextureKind::Cobble, 128, true);
  t_wood = texture("wood", TextureKind::Wood, 256, true);
  t_leaves = texture("leaves", TextureKind::Leaves, 128, false);
  t_bark = texture("bark", TextureKind::Bark, 128, true);
  t_water = texture("water", TextureKind::Water, 128, true);
  t_cloth = texture("cloth", TextureKind::Fabric, 32, false);
  m_ground = material("ground", p.ground, t_ground);
  m_path = material("path", p.path, t_cobble);
  m_stone = material("stone", p.stone, t_stone);
  m_cliff = material("cliff", p.cliff, t_stone);
  m_wood = material("wood", p.wood, t_wood);
  m_leaves = material("leaves", p.leaves, t_leaves, "MASK", true);
  m_trunk = material("bark", p.trunk, t_bark);
  // Water carries its colour in its own rippled surface; the palette's alpha says how much shows through.
  m_water = material("water", {1, 1, 1, p.water[3]}, surface("water surface", Surface::Water, 256, p.water), "BLEND");
  m_accent = material("accent", p.accent);
  // A faint veil of the kingdom's glow over a gate's way through: the dark passage behind it shows.
  m_portal = material("portal", {p.portal[0], p.portal[1], p.portal[2], p.portal[3] * 0.45}, -1, "BLEND", true);
  // The dark inside of a gate's passage, a deep shade of the kingdom's glow.
  m_passage = material("passage", {p.portal[0] * 0.05, p.portal[1] * 0.05, p.portal[2] * 0.07, 1});
  m_canopy = material("canopy", shade(p.leaves, 0.85), t_ground);
  m_rock = material("rock", p.stone, t_ground);
}

int LevelBuilder::texture(const std::string& name, TextureKind kind, int size, bool jpeg) {
  return add_image(name, make_texture(kind, size, rng.next()), jpeg);
}

uint64_t LevelBuilder::seed_for(const std::string& name) const {
  uint64_t h = 0xCBF29CE484222325ull ^ seed_;  // FNV-1a over the name, from the level's seed
  for (unsigned char c : name) h = (h ^ c) * 0x100000001B3ull;
  return h;
}

int LevelBuilder::surface(const std::string& name, Surface kind, int size, const Rgba& tone,
                          std::optional<uint64_t> seed) {
  return add_image(name, make_surface(kind, size, size, seed.value_or(seed_for(name)), tone), true);
}

void LevelBuilder::use_surfaces(Surface ground, Surface path) {
  for (auto [mat, kind, tone, name] : {std::tuple{m_ground, ground, palette_.ground, "ground surface"},
                                       std::tuple{m_path, path, palette_.path, "path surface"}}) {
    set_texture(mat, surface(name, kind, 512, tone));
    model_.materials[mat].pbrMetallicRoughness.baseColorFactor = {1, 1, 1, 1};
  }
}

int LevelBuilder::add_image(const std::string& name, const Image& img, bool jpeg) {
  const std::vector<uint8_t> bytes = jpeg ? encode_jpeg(img, 88) : encode_png(img);
  const int view = static_cast<int>(model_.bufferViews.size());
  add_view(bytes.data(), bytes.size(), 0);
  tinygltf::Image image;
  image.name = name;
  image.bufferView = view;
  image.mimeType = jpeg ? "image/jpeg" : "image/png";
  model_.images.push_back(image);
  tinygltf::Texture t;
  t.source = static_cast<int>(model_.images.size() - 1);
  t.sampler = 0;
  model_.textures.push_back(t);
  return static_cast<int>(model_.textures.size() - 1);
}

int LevelBuilder::material(const std::string& name, const Rgba& color, int tex, const std::string& alpha,
                           bool double_sided) {
  tinygltf::Material m;
  m.name = name;
  m.pbrMetallicRoughness.baseColorFactor = {color[0], color[1], color[2], color[3]};
  m.pbrMetallicRoughness.baseColorTexture.index = tex;
  m.pbrMetallicRoughness.metallicFactor = 0.0;
  m.pbrMetallicRoughness.roughnessFactor = 1.0;
  m.alphaMode = alpha;
  if (alpha == "MASK") m.alphaCutoff = 0.5;
  m.doubleSided = double_sided;
  model_.materials.push_back(m);
  return static_cast<int>(model_.materials.size() - 1);
}

void LevelBuilder::add_view(const void* data, size_t bytes, int target) {
  auto& bin = model_.buffers[0].data;
  while (bin.size() % 4) bin.push_back(0);
  tinygltf::BufferView view;
  view.buffer = 0;
  view.byteOffset = bin.size();
  view.byteLength = bytes;
  view.target = target;
  const auto* p = static_cast<const unsigned char*>(data);
  bin.insert(bin.end(), p, p + bytes);
  model_.bufferViews.push_back(view);
}

int LevelBuilder::add_mesh(const std::string& name, const Geometry& g, int mat) {
  auto accessor = [&](const void* data, size_t count, int type, int components, int target) {
    add_view(data, count * components * 4, target);
    tinygltf::Accessor a;
    a.bufferView = static_cast<int>(model_.bufferViews.size() - 1);
    a.componentType = type;
    a.count = count;
    a.type = components == 1 ? TINYGLTF_TYPE_SCALAR : components == 2 ? TINYGLTF_TYPE_VEC2 : TINYGLTF_TYPE_VEC3;
    model_.accessors.push_back(a);
    return static_cast<int>(model_.accessors.size() - 1);
  };
  tinygltf::Primitive prim;
  const int pos =
      accessor(g.positions.data(), g.positions.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, 3, TINYGLTF_TARGET_ARRAY_BUFFER);
  auto& a = model_.accessors[pos];
  a.minValues = {1e30, 1e30, 1e30};
  a.maxValues = {-1e30, -1e30, -1e30};
  for (const V3& v : g.positions) {
    const float c[3] = {v.x, v.y, v.z};
    for (int i = 0; i < 3; ++i) {
      a.minValues[i] = std::min(a.minValues[i], double(c[i]));
      a.maxValues[i] = std::max(a.maxValues[i], double(c[i]));
    }
  }
  prim.attributes["POSITION"] = pos;
  prim.attributes["NORMAL"] =
      accessor(g.normals.data(), g.normals.size(), TINYGLTF_COMPONENT_TYPE_FLOAT, 3, TINYGLTF_TARGET_ARRAY_BUFFER);
  prim.attributes["TEXCOORD_0"] =
      accessor(g.uvs.data(), g.uvs.size() / 2, TINYGLTF_COMPONENT_TYPE_FLOAT, 2, TINYGLTF_TARGET_ARRAY_BUFFER);
  prim.indices = accessor(g.indices.data(), g.indices.size(), TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, 1,
                          TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
  prim.material = mat;
  prim.mode = TINYGLTF_MODE_TRIANGLES;
  tinygltf::Mesh mesh;
  mesh.name = name;
  mesh.primitives.push_back(prim);
  model_.meshes.push_back(mesh);
  return static_cast<int>(model_.meshes.size() - 1);
}

int LevelBuilder::add_node(const std::string& name, int mesh, const std::map<std::string, tinygltf::Value>& extras,
                           V3 t, float yaw, bool root) {
  tinygltf::Node n;
  n.name = name;
  n.mesh = mesh;
  if (!extras.empty()) n.extras = tinygltf::Value(tinygltf::Value::Object(extras.begin(), extras.end()));
  if (t.x != 0 || t.y != 0 || t.z != 0) n.translation = {t.x, t.y, t.z};
  if (yaw != 0) n.rotation = {0.0, std::sin(double(yaw) / 2), 0.0, std::cos(double(yaw) / 2)};
  model_.nodes.push_back(n);
  const int index = static_cast<int>(model_.nodes.size() - 1);
  if (root) model_.scenes[0].nodes.push_back(index);
  return index;
}

void LevelBuilder::spawn(V3 at) { add_node("spawn", -1, {{"spawn", tinygltf::Value(true)}}, at, 0); }

void LevelBuilder::showpiece(V3 at) { add_node("showpiece", -1, {{"showpiece", tinygltf::Value(true)}}, at, 0); }

void LevelBuilder::enemy(V3 at) {
  add_node("enemy_" + std::to_string(model_.nodes.size()), -1, {{"enemy", text("orc")}}, at, 0);
}

void LevelBuilder::door(V3 at, float yaw, const std::string& target) {
  // A stone arch over a way in: two steps up to a threshold, pillars on plinths, a round arch under a corniced
  // top, and inside it a recess (the pillars and the arch run 1.7 deep) closed at the back by a dark panel behind
  // a veil of the kingdom's glow, so that the gate reads as a passage rather than a slab. A solid wall behind the
  // panel keeps anyone from walking through; the door itself is the placement at the threshold's front.
  const Frame f{at, yaw};
  auto p = [&](float x, float y, float z) { return f.apply({x, y, z}); };
  auto part = [&](float x, float z) { return Frame{f.apply({x, 0, z}), yaw}; };
  constexpr float kOpening = 1.6f, kSpring = 2.6f, kOuter = 2.3f, kTop = 4.6f, kFront = 0.45f, kBack = -1.25f;
  const float mid = 0.5f * (kFront + kBack), depth = 0.5f * (kFront - kBack);
  // Steps and threshold, low enough to walk over from any side.
  box(solid(m_path), part(0, 0.95f), 2.7f, 0.4f, -0.3f, 0.12f);
  box(solid(m_path), part(0, -0.2f), 2.45f, 0.75f, -0.3f, 0.24f);
  // Pillars on plinths (nothing overhangs a plinth: whoever stands on one keeps the headroom of any floor).
  for (const float side : {-1.0f, 1.0f}) {
    const float x = side * (kOpening + kOuter) * 0.5f, hx = (kOuter - kOpening) * 0.5f;
    box(solid(m_stone), part(x, mid), hx, depth, -0.3f, kSpring);
    box(solid(m_stone), part(x, mid + 0.05f), hx + 0.1f, depth + 0.1f, -0.3f, 0.55f);
  }
  // The arch: between its round underside and the square frame around it, front and back faces, and the
  // underside itself. Its segments break at the frame's upper corners so that each outer edge is straight.
  std::vector<float> angles;
  for (int i = 0; i <= 10; ++i) angles.push_back(kPi * i / 10);
  const float corner = std::atan2(kTop - kSpring, kOuter);
  angles.push_back(corner);
  angles.push_back(kPi - corner);
  std::sort(angles.begin(), angles.end());
  auto inner = [&](float a) { return V3{kOpening * std::cos(a), kSpring + kOpening * std::sin(a), 0}; };
  auto outer = [&](float a) {
    const float c = std::cos(a), s = std::sin(a);
    const float t = std::min(std::fabs(c) > 1e-6f ? kOuter / std::fabs(c) : 1e9f, s > 1e-6f ? (kTop - kSpring) / s : 1e9f);
    return V3{t * c, kSpring + t * s, 0};
  };
  Geometry& arch = solid(m_stone);
  for (size_t i = 0; i + 1 < angles.size(); ++i) {
    const float a0 = angles[i], a1 = angles[i + 1];
    if (a1 - a0 < 1e-4f) continue;
    const V3 i0 = inner(a0), i1 = inner(a1), o0 = outer(a0), o1 = outer(a1);
    arch.quad(p(i1.x, i1.y, kFront), p(i0.x, i0.y, kFront), p(o0.x, o0.y, kFront), p(o1.x, o1.y, kFront));
    arch.quad(p(i0.x, i0.y, kBack), p(i1.x, i1.y, kBack), p(o1.x, o1.y, kBack), p(o0.x, o0.y, kBack));
    arch.quad(p(i0.x, i0.y, kFront), p(i1.x, i1.y, kFront), p(i1.x, i1.y, kBack), p(i0.x, i0.y, kBack));
  }
  // The frame's outer sides and top, a keystone and a cornice over it all.
  arch.quad(p(-kOuter, kTop, kFront), p(kOuter, kTop, kFront), p(kOuter, kTop, kBack), p(-kOuter, kTop, kBack));
  for (const float side : {-1.0f, 1.0f}) {
    const float x = side * kOuter, z0 = side > 0 ? kFront : kBack, z1 = side > 0 ? kBack : kFront;
    arch.quad(p(x, kSpring, z0), p(x, kSpring, z1), p(x, kTop, z1), p(x, kTop, z0));
  }
  box(solid(m_stone), part(0, kFront), 0.28f, 0.08f, kSpring + kOpening - 0.15f, kTop, 0.25f, true);
  box(solid(m_stone), part(0, mid), kOuter + 0.2f, depth + 0.12f, kTop, kTop + 0.25f, 0.25f, true);
  // Behind the arch: a wall, and in front of it the dark inner panel of the passage with the glow's veil.
  box(solid(m_cliff), part(0, kBack - 0.2f), kOuter, 0.2f, -0.5f, kTop);
  auto arch_panel = [&](Geometry& g, float z) {
    const V3 n = f.apply({0, 0, 1}) - f.origin;
    const uint32_t base = g.vertex(p(0, 0.24f, z), n, 0.5f, 1);
    std::vector<V3> rim = {{kOpening, 0.24f, 0}};
    for (int i = 0; i <= 12; ++i) rim.push_back(inner(kPi * i / 12));
    rim.push_back({-kOpening, 0.24f, 0});
    std::vector<uint32_t> ids;
    for (const V3& r : rim) ids.push_back(g.vertex(p(r.x, r.y, z), n, 0.5f + r.x / 4, 1 - r.y / 4.4f));
    for (size_t i = 0; i + 1 < ids.size(); ++i) g.indices.insert(g.indices.end(), {base, ids[i], ids[i + 1]});
  };
  arch_panel(decor(m_passage), kBack + 0.02f);
  arch_panel(decor(m_portal), kBack + 0.45f);
  add_node("door_to_" + target, -1, {{"door", text(target)}}, at, yaw);
}

// The lettered board shared by the signs on posts and the signs over gates: plain wood at its edges, its two
// faces lettered, each readable from its own side. `board` is the board's frame; it spans y0 to y1 there.
void LevelBuilder::sign_board(const Frame& board, float y0, float y1, const std::string& words) {
  const std::string name = "sign_" + std::to_string(++sign_count_);
  const Rgba board_tone{0.45 * palette_.wood[0] + 0.41, 0.45 * palette_.wood[1] + 0.32, 0.45 * palette_.wood[2] + 0.21,
                        1};
  std::string error;
  const Image face = letter_sign_board(words, seed_for(name), board_tone, error);
  if (!error.empty()) std::fprintf(stderr, "levelgen: %s stays blank: %s\n", name.c_str(), error.c_str());
  const int lettered = material(name, {1, 1, 1, 1}, add_image(name, face, true));
  auto p = [&](float x, float y, float z) { return board.apply({x, y, z}); };
  const float hx = kSignHalfWidth, hz = 0.05f;
  Geometry& edge = solid(m_wood);
  edge.quad(p(-hx, y1, hz), p(hx, y1, hz), p(hx, y1, -hz), p(-hx, y1, -hz), 0.5f);    // top
  edge.quad(p(hx, y0, hz), p(hx, y0, -hz), p(hx, y1, -hz), p(hx, y1, hz), 0.5f);      // +x
  edge.quad(p(-hx, y0, -hz), p(-hx, y0, hz), p(-hx, y1, hz), p(-hx, y1, -hz), 0.5f);  // -x
  edge.quad(p(-hx, y0, -hz), p(hx, y0, -hz), p(hx, y0, hz), p(-hx, y0, hz), 0.5f);    // bottom
  Geometry& faces = solid(lettered);
  // Each face runs from the reader's left (u 0) to right, top (v 0) to bottom.
  for (const float side : {1.0f, -1.0f}) {
    const V3 n = normalized(board.apply({0, 0, side}) - board.origin);
    const uint32_t a = faces.vertex(p(-side * hx, y0, side * hz), n, 0, 1);
    const uint32_t b = faces.vertex(p(side * hx, y0, side * hz), n, 1, 1);
    const uint32_t c = faces.vertex(p(side * hx, y1, side * hz), n, 1, 0);
    const uint32_t d = faces.vertex(p(-side * hx, y1, side * hz), n, 0, 0);
    faces.indices.insert(faces.indices.end(), {a, b, c, a, c, d});
  }
}

void LevelBuilder::sign(V3 at, float yaw, const std::string& words) {
  // Two posts, one at each end of the board and clear of its faces, so that nothing stands in front of the
  // lettering from either side. The board hangs above head height: whoever walks between the posts has the
  // headroom of any doorway.
  const Frame f{at, yaw};
  const float y0 = 2.55f, y1 = 3.3f;
  for (const float side : {-1.0f, 1.0f})
    box(solid(m_wood), Frame{f.apply({side * (kSignHalfWidth + 0.07f), 0, 0}), yaw}, 0.06f, 0.06f, 0.0f, y1 + 0.05f);
  sign_board(f, y0, y1, words);
  add_node("sign_" + std::to_string(sign_count_), -1, {{"sign", text(words)}}, at, yaw);
}

void LevelBuilder::gate_sign(V3 gate, float yaw, const std::string& words) {
  // Hung on the front of the gate's lintel, over the middle of the way through; the placement stands on the
  // ground below it, in front of the gate.
  const Frame f{gate, yaw};
  sign_board(Frame{f.apply({0, 0, 0.58f}), yaw}, 3.68f, 4.43f, words);
  add_node("sign_" + std::to_string(sign_count_), -1, {{"sign", text(words)}}, f.apply({0, 0, 0.9f}), yaw);
}

void LevelBuilder::npc(const std::string& id, V3 at, float yaw, const Rgba& color, const Rgba& hat_color) {
  // Local figure facing +z: legs, tapered body, arms, head, nose and hat.
  const int body_mat = material("npc_" + id, color, t_cloth);
  const int hat_mat = material("npc_" + id + "_hat", hat_color);
  const int skin_mat = material("npc_" + id + "_skin", {0.85, 0.62, 0.48, 1});
  Geometry body, skin, hat;
  box(body, Frame{{-0.13f, 0, 0}, 0}, 0.1f, 0.12f, 0.0f, 0.75f);
  box(body, Frame{{0.13f, 0, 0}, 0}, 0.1f, 0.12f, 0.0f, 0.75f);
  cylinder(body, {0, 0.7f, 0}, 0.36f, 0.28f, 0.85f, 10);
  box(body, Frame{{-0.4f, 0, 0}, 0}, 0.07f, 0.08f, 0.85f, 1.5f, 0.5f, true);
  box(body, Frame{{0.4f, 0, 0}, 0}, 0.07f, 0.08f, 0.85f, 1.5f, 0.5f, true);
  blob(skin, {0, 1.8f, 0}, {0.24f, 0.26f, 0.24f}, 10, 6);
  box(skin, Frame{{0, 0, 0.25f}, 0}, 0.04f, 0.05f, 1.74f, 1.82f, 0.5f, true);
  cylinder(hat, {0, 1.97f, 0}, 0.36f, 0.36f, 0.04f, 12);
  cylinder(hat, {0, 2.01f, 0}, 0.22f, 0.05f, 0.42f, 10);
  tinygltf::Mesh mesh;
  mesh.name = "npc_" + id + "_figure";
  for (auto [g, m] : {std::pair{&body, body_mat}, std::pair{&skin, skin_mat}, std::pair{&hat, hat_mat}}) {
    const int single = add_mesh("", *g, m);
    mesh.primitives.push_back(model_.meshes[single].primitives[0]);
    model_.meshes.pop_back();
  }
  model_.meshes.push_back(mesh);
  const int placement = add_node("npc_" + id, -1, {{"npc", text(id)}}, at, yaw);
  const int figure = add_node("npc_" + id + "_figure", static_cast<int>(model_.meshes.size() - 1), {}, {}, 0, false);
  model_.nodes[placement].children.push_back(figure);
}

void LevelBuilder::terrain(float x0, float z0, float x1, float z1, float cell) {
  heightfield(solid(m_ground), x0, z0, x1, z1, cell, ground);
}

void LevelBuilder::perimeter(float x0, float z0, float x1, float z1, float height) {
  walls(x0, z0, x1, z1, height, std::nullopt);
  horizon(x0, z0, x1, z1);
}

void LevelBuilder::perimeter_by_sea(float x0, float z0, float x1, float z1, float sea_top, float sea_level) {
  walls(x0, z0, x1, z1, kWallHeight, sea_top);
  horizon(x0, z0, x1, z1, true);
  // The sea: from the sea wall out past the far plane, where the fog takes it.
  const float far = 400.0f;
  decor(m_water).quad({x0 - far, sea_level, z0 - far}, {x0 - far, sea_level, z1 + far}, {x0, sea_level, z1 + far},
                      {x0, sea_level, z0 - far}, 0.15f);
}

void LevelBuilder::water_over_hollows(float x0, float z0, float x1, float z1, float y, float cell) {
  Geometry& g = decor(m_water);
  for (float x = x0; x < x1 - 1e-3f; x += cell)
    for (float z = z0; z < z1 - 1e-3f; z += cell) {
      const float low = std::min({at(x, z), at(x + cell, z), at(x, z + cell), at(x + cell, z + cell)});
      if (low < y - 0.02f) g.quad({x, y, z + cell}, {x + cell, y, z + cell}, {x + cell, y, z}, {x, y, z}, 0.15f);
    }
}

void LevelBuilder::walls(float x0, float z0, float x1, float z1, float height, std::optional<float> sea_top) {
  // Corners in an order that makes the walls face inwards; each edge broken into jagged segments.
  const V3 corners[4] = {{x0, 0, z0}, {x1, 0, z0}, {x1, 0, z1}, {x0, 0, z1}};
  std::vector<V3> loop, outward;
  std::vector<int> side;
  for (int k = 0; k < 4; ++k) {
    const V3 a = corners[k], b = corners[(k + 1) % 4];
    const float len = ground_distance(a, b);
    const int n = std::max(1, int(len / 4.0f));
    const V3 inward = normalized(cross({b.x - a.x, 0, b.z - a.z}, {0, -1, 0})) * -1.0f;
    for (int i = 0; i < n; ++i) {
      const float jitter = (i == 0) ? 0.0f : rng.range(0.0f, 1.2f);
      loop.push_back(a + (b - a) * (float(i) / n) + inward * jitter);
      outward.push_back(inward * -1.0f);
      side.push_back(k);
    }
  }
  // A wall `height` above the ground at each point: high enough that no jump clears it (a jump lifts the feet
  // 1.6 and a step takes 0.6 more), low enough that the sky and the far hills show above it. It is 0.8 thick
  // with a flat top, so that it reads as masonry from the terraces too.
  const size_t n = loop.size();
  std::vector<float> top(n);
  for (size_t k = 0; k < n; ++k) top[k] = at(loop[k].x, loop[k].z) + height;
  // On the sea side (the fourth edge, from (x0, z1) back to (x0, z0)) the wall keeps to its low top wherever that
  // stands 2.35 over the ground (more than a jump and a step), and rises with the ground elsewhere.
  if (sea_top)
    for (size_t k = 0; k < n; ++k)
      if (side[k] == 3 || (k == 0 && side[n - 1] == 3))
        top[k] = std::max(*sea_top, at(loop[k].x, loop[k].z) + 2.35f);
  for (size_t k = 0; k < n; ++k) {
    const size_t j = (k + 1) % n;
    const V3 a = loop[k], b = loop[j];
    // At a corner the outward direction of the next edge is used for both ends, closing the joint.
    const V3 out = outward[k] * 0.8f;
    const V3 ao = a + out, bo = b + out;
    const float ya = top[k], yb = top[j];
    Geometry& g = solid(sea_top && side[k] == 3 ? m_stone : m_cliff);
    g.quad({a.x, -3.0f, a.z}, {b.x, -3.0f, b.z}, {b.x, yb, b.z}, {a.x, ya, a.z});      // the inner face
    g.quad({a.x, ya, a.z}, {b.x, yb, b.z}, {bo.x, yb, bo.z}, {ao.x, ya, ao.z});        // the top
    g.quad({bo.x, -3.0f, bo.z}, {ao.x, -3.0f, ao.z}, {ao.x, ya, ao.z}, {bo.x, yb, bo.z});  // the outer face
  }
}

void LevelBuilder::horizon(float x0, float z0, float x1, float z1, bool open_west) {
  // Far hills all round, outside the wall, only drawn: they give the sky a skyline. Their own random numbers
  // leave every prop that the level's numbers place where it was.
  Rng far(seed_for("horizon"));
  const int hills = material("far hills", shade(palette_.cliff, 0.8), t_ground);
  const float cx = 0.5f * (x0 + x1), cz = 0.5f * (z0 + z1);
  const float rx = 0.5f * (x1 - x0), rz = 0.5f * (z1 - z0);
  const int count = 28;
  for (int i = 0; i < count; ++i) {
    const float a = 2 * kPi * (i + far.range(0.0f, 0.6f)) / count;
    const float reach = far.range(1.25f, 1.6f);
    const float x = cx + std::sin(a) * rx * reach, z = cz + std::cos(a) * rz * reach;
    const float w = far.range(14.0f, 24.0f);
    if (open_west && x < x0 + 0.3f * rx) continue;  // the sea's side stays open
    blob(decor(hills), {x, -2.0f, z}, {w, far.range(7.0f, 16.0f), w * far.range(0.7f, 1.0f)}, 9, 5, 0.05f);
  }
}

void LevelBuilder::path(const std::vector<V3>& points, float width) {
  path_strip(decor(m_path), points, width, 0.04f, ground, 1.0f);
}

void LevelBuilder::water_surface(V3 c, float r, float y, int sides) {
  Geometry& g = decor(m_water);
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
    g.triangle({c.x, y, c.z}, {c.x + r * std::cos(a1), y, c.z + r * std::sin(a1)},
               {c.x + r * std::cos(a0), y, c.z + r * std::sin(a0)}, 0.15f);
  }
}

void LevelBuilder::tree(float x, float z, float s) {
  const float y = at(x, z) - 0.2f;
  cylinder(solid(m_trunk), {x, y, z}, 0.32f * s, 0.22f * s, 2.9f * s, 7);
  const float top = y + 2.9f * s;
  blob(decor(m_canopy), {x, top + 0.4f * s, z}, {1.6f * s, 1.2f * s, 1.6f * s}, 8, 5);
  blob(decor(m_canopy), {x + 0.7f * s, top + 1.1f * s, z - 0.4f * s}, {1.0f * s, 0.8f * s, 1.0f * s}, 7, 4);
  // Leaf cards hanging under the crown soften its outline (cut out by the texture's alpha).
  Geometry& leaves = decor(m_leaves);
  for (int k = 0; k < 3; ++k) {
    const float a = rng.range(0, 2 * kPi), r = 0.9f * s;
    cross_card(leaves, {x + r * std::cos(a), top - 0.6f * s, z + r * std::sin(a)}, 1.8f * s, 1.6f * s, a);
  }
}

void LevelBuilder::pine(float x, float z, float s, int snow) {
  const float y = at(x, z) - 0.2f;
  cylinder(solid(m_trunk), {x, y, z}, 0.25f * s, 0.18f * s, 1.6f * s, 6);
  const int crown = m_canopy;
  for (int k = 0; k < 3; ++k) {
    const float base = y + (1.2f + 1.1f * k) * s, r = (1.7f - 0.45f * k) * s;
    cylinder(decor(crown), {x, base, z}, r, 0.0f, 1.8f * s, 8, 0.5f, false);
    if (snow >= 0) cylinder(decor(snow), {x, base + 1.2f * s, z}, r * 0.34f, 0.0f, 0.6f * s, 8, 0.5f, false);
  }
}

void LevelBuilder::rock(float x, float z, float size) {
  // Height within 0.8 to 1.2 of the width keeps every face either a wall or a gentle top, never a steep floor.
  blob(solid(m_rock), {x, at(x, z) + size * 0.35f, z},
       {size, size * rng.range(0.85f, 1.0f), size * rng.range(0.85f, 1.15f)}, 7, 4, 0.5f);
}

void LevelBuilder::bush(float x, float z, float size) {
  const float y = at(x, z) - 0.05f;
  blob(decor(m_canopy), {x, y + size * 0.4f, z}, {size, size * 0.7f, size}, 7, 4);
  cross_card(decor(m_leaves), {x, y, z}, size * 2.2f, size * 1.3f, rng.range(0, kPi));
}

void LevelBuilder::grass_patch(float x, float z, float radius, int count, int mat) {
  Geometry& g = decor(mat < 0 ? m_leaves : mat);
  for (int i = 0; i < count; ++i) {
    const float a = rng.range(0, 2 * kPi), r = radius * std::sqrt(rng.uniform());
    const float px = x + r * std::cos(a), pz = z + r * std::sin(a);
    cross_card(g, {px, at(px, pz) - 0.02f, pz}, rng.range(0.5f, 0.9f), rng.range(0.4f, 0.7f), rng.range(0, kPi));
  }
}

void LevelBuilder::fence(V3 a, V3 b, int mat) {
  Geometry& g = solid(mat < 0 ? m_wood : mat);
  const float len = ground_distance(a, b);
  const float yaw = std::atan2(b.x - a.x, b.z - a.z);
  const int posts = std::max(1, int(std::ceil(len / 2.0f)));
  // A fence stands on the ground, or at the height of its ends when they are given above it (on a terrace).
  auto base = [&](V3 p) { return std::max(at(p.x, p.z), p.y); };
  for (int i = 0; i <= posts; ++i) {
    const V3 p = a + (b - a) * (float(i) / posts);
    box(g, Frame{{p.x, base(p), p.z}, yaw}, 0.1f, 0.1f, -0.2f, 1.2f);
  }
  // Rails from post to post, following the ground.
  for (int i = 0; i < posts; ++i) {
    const V3 p = a + (b - a) * ((i + 0.5f) / posts);
    const float y = base(p);
    for (float h : {0.45f, 0.95f})
      box(g, Frame{{p.x, y, p.z}, yaw}, 0.05f, len / posts * 0.5f, h, h + 0.12f, 0.25f, true);
  }
}

void LevelBuilder::lamp(float x, float z, int glow, float height) {
  // A post with a lantern on top. The lantern's faces all carry upward normals, so that the light falls on every
  // side of it alike and it stays as bright as its colour allows from any side: it reads as lit from within. Its
  // cap is no wider than the lantern, casting no shadow down its sides.
  const float y = at(x, z), h = height;
  cylinder(solid(m_stone), {x, y - 0.1f, z}, 0.14f, 0.1f, h + 0.18f, 6);
  cylinder(solid(m_stone), {x, y + h, z}, 0.3f, 0.3f, 0.1f, 8);
  Geometry lantern;
  cylinder(lantern, {x, y + h + 0.1f, z}, 0.26f, 0.3f, 0.58f, 8, 0.5f, false);
  for (V3& n : lantern.normals) n = {0, 1, 0};
  append(decor(glow), lantern);
  cylinder(solid(m_stone), {x, y + h + 0.68f, z}, 0.3f, 0.0f, 0.32f, 8, 0.5f, false);
}

void LevelBuilder::crate(float x, float z, float size, float yaw) {
  box(solid(m_wood), Frame{{x, at(x, z), z}, yaw}, size * 0.5f, size * 0.5f, -0.05f, size, 0.5f);
}

void LevelBuilder::house(float x, float z, float yaw, float w, float d, int wall_mat, int roof_mat) {
  const Frame f{{x, at(x, z), z}, yaw};
  const float hw = w * 0.5f, hd = d * 0.5f, wall = 3.2f, ridge = wall + std::min(hw, hd) * 0.75f;
  box(solid(wall_mat), f, hw, hd, -0.3f, wall);
  // A gabled roof over the long side, overhanging by 0.4.
  const float ox = hw + 0.4f, oz = hd + 0.4f;
  Geometry& roof = solid(roof_mat);
  auto p = [&](float px, float py, float pz) { return f.apply({px, py, pz}); };
  roof.quad(p(-ox, wall, oz), p(ox, wall, oz), p(ox, ridge, 0), p(-ox, ridge, 0));
  roof.quad(p(ox, wall, -oz), p(-ox, wall, -oz), p(-ox, ridge, 0), p(ox, ridge, 0));
  roof.triangle(p(hw, wall, hd), p(hw, wall, -hd), p(hw, ridge, 0));
  roof.triangle(p(-hw, wall, -hd), p(-hw, wall, hd), p(-hw, ridge, 0));
  // Undersides of the eaves, so the roof reads solid from below.
  roof.quad(p(-ox, wall, oz), p(-ox, wall, -oz), p(ox, wall, -oz), p(ox, wall, oz));
  // Door and windows on the front.
  Geometry& trim = decor(m_wood);
  trim.quad(p(-0.55f, 0.0f, hd + 0.03f), p(0.55f, 0.0f, hd + 0.03f), p(0.55f, 2.1f, hd + 0.03f),
            p(-0.55f, 2.1f, hd + 0.03f), 0.5f);
  Geometry& glass = decor(m_accent);
  for (float wx : {-hw * 0.6f, hw * 0.6f})
    glass.quad(p(wx - 0.4f, 1.3f, hd + 0.03f), p(wx + 0.4f, 1.3f, hd + 0.03f), p(wx + 0.4f, 2.1f, hd + 0.03f),
               p(wx - 0.4f, 2.1f, hd + 0.03f), 0.5f);
}

void LevelBuilder::platform_with_ramp(V3 c, float hx, float hz, float height, float ramp_yaw, int mat) {
  Geometry& g = solid(mat);
  box(g, Frame{c, 0}, hx, hz, -0.5f, height);
  // The ramp leaves the platform along (sin ramp_yaw, 0, cos ramp_yaw) and rises towards it at about 25 degrees.
  const V3 out{std::sin(ramp_yaw), 0, std::cos(ramp_yaw)};
  const float reach = std::fabs(out.x) > 0.5f ? hx : hz;
  const float length = height / std::tan(25.0f * kPi / 180.0f);
  const V3 foot = c + out * (reach + length);
  ramp(g, Frame{{foot.x, c.y, foot.z}, ramp_yaw + kPi}, 1.3f, length + 0.05f, 0.0f, height);
}

void LevelBuilder::ring_wall(V3 c, float radius, float height, float thickness, int segments, int mat) {
  // Each block is a little longer than its share of the circle so that neighbours overlap at the joints.
  const float half = radius * std::tan(kPi / segments) + thickness * 0.5f;
  for (int i = 0; i < segments; ++i) {
    const float a = 2 * kPi * (i + 0.5f) / segments;
    const float x = c.x + radius * std::sin(a), z = c.z + radius * std::cos(a);
    box(solid(mat), Frame{{x, std::min(at(x, z), c.y), z}, a}, half, thickness * 0.5f, -0.6f, height, 0.25f);
  }
}

void LevelBuilder::palm(float x, float z, float s, float lean) {
  const V3 dir{std::sin(lean), 0, std::cos(lean)};
  V3 base{x, at(x, z) - 0.2f, z};
  // A trunk of four leaning segments, thinner towards the top.
  for (int k = 0; k < 4; ++k) {
    const float h = 1.2f * s, r0 = (0.3f - 0.04f * k) * s;
    cylinder(solid(m_trunk), base, r0, r0 - 0.03f * s, h + 0.1f * s, 7);
    base = base + V3{0, h, 0} + dir * (0.25f * s * (k + 1) * 0.5f);
  }
  blob(decor(m_canopy), base + V3{0, 0.1f * s, 0}, {0.45f * s, 0.35f * s, 0.45f * s}, 6, 4);
  Geometry& fronds = decor(m_leaves);
  for (int k = 0; k < 4; ++k) {
    const float a = lean + k * kPi / 4;
    cross_card(fronds, base - V3{0, 1.2f * s, 0}, 3.4f * s, 1.6f * s, a);
  }
}

void LevelBuilder::mushroom(float x, float z, float s, int cap) {
  const float y = at(x, z) - 0.1f;
  cylinder(solid(m_stone), {x, y, z}, 0.28f * s, 0.22f * s, 1.6f * s, 8);
  blob(decor(cap), {x, y + 1.65f * s, z}, {1.1f * s, 0.55f * s, 1.1f * s}, 10, 5);
}

void LevelBuilder::crystal(float x, float z, float s, int mat) {
  const float y = at(x, z) - 0.2f;
  for (int k = 0; k < 3; ++k) {
    const float a = rng.range(0, 2 * kPi), r = k == 0 ? 0.0f : 0.45f * s;
    const float h = (k == 0 ? 2.4f : rng.range(1.0f, 1.6f)) * s;
    cylinder(solid(mat), {x + r * std::cos(a), y, z + r * std::sin(a)}, (k == 0 ? 0.45f : 0.28f) * s, 0.0f, h, 5, 0.5f,
             false);
  }
}

void LevelBuilder::campfire(float x, float z, int glow) {
  const float y = at(x, z);
  for (int i = 0; i < 8; ++i) {
    const float a = 2 * kPi * i / 8;
    box(solid(m_stone), Frame{{x + 0.9f * std::cos(a), y, z + 0.9f * std::sin(a)}, a}, 0.18f, 0.14f, -0.05f, 0.28f);
  }
  for (int i = 0; i < 3; ++i) box(solid(m_trunk), Frame{{x, y, z}, i * kPi / 3}, 0.09f, 0.55f, 0.0f, 0.18f, 0.5f);
  cylinder(decor(glow), {x, y + 0.1f, z}, 0.45f, 0.0f, 0.9f, 6, 0.5f, false);
}

void LevelBuilder::tent(float x, float z, float yaw, int cloth) {
  const Frame f{{x, at(x, z), z}, yaw};
  auto p = [&](float px, float py, float pz) { return f.apply({px, py, pz}); };
  Geometry& g = solid(cloth);
  // A ridge tent, steep enough that its sides are walls and high enough to stand in front of.
  g.quad(p(-1.6f, 0, 1.8f), p(-1.6f, 0, -1.8f), p(0, 2.8f, -1.8f), p(0, 2.8f, 1.8f));
  g.quad(p(1.6f, 0, -1.8f), p(1.6f, 0, 1.8f), p(0, 2.8f, 1.8f), p(0, 2.8f, -1.8f));
  g.triangle(p(-1.6f, 0, 1.8f), p(0, 2.8f, 1.8f), p(1.6f, 0, 1.8f));
  g.triangle(p(1.6f, 0, -1.8f), p(0, 2.8f, -1.8f), p(-1.6f, 0, -1.8f));
  decor(m_wood).triangle(p(-0.6f, 0.01f, 1.82f), p(0, 1.1f, 1.82f), p(0.6f, 0.01f, 1.82f));
}

void LevelBuilder::water_ribbon(const std::vector<V3>& points, float width, float y, int mat) {
  path_strip(
      decor(mat < 0 ? m_water : mat), points, width, 0.0f, [y](float, float) { return y; }, 1.5f);
}

std::vector<uint8_t> LevelBuilder::finish() {
  for (const auto& [key, g] : buckets_) {
    if (g.empty()) continue;
    const auto& [mat, decorative] = key;
    const std::string name = (decorative ? "decor_" : "solid_") + model_.materials[mat].name;
    const int mesh = add_mesh(name, g, mat);
    std::map<std::string, tinygltf::Value> extras;
    if (decorative) extras["decorative"] = tinygltf::Value(true);
    add_node(name, mesh, extras, {}, 0);
  }
  return generator::glb_bytes(model_);
}

}  // namespace levelgen
