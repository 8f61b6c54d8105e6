// Offline preview of a character file: poses the skin from a clip and rasterises it with a depth buffer.
#include "tools/chargen/tests/preview.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>

#include "tools/chargen/rig_math.h"

namespace chargen_preview {

using chargen::Mat4;
using chargen::Quat;
using chargen::V3;
using chargen::operator*;

// The always-drawn markers are checked before the table, so a name holding one of them is category
// 5 even if it also holds a table entry. After that, the first table entry found anywhere in the
// name decides, so the entry order matters. For example, a name containing "cf_m_socks" gives 3,
// and a name matching nothing gives 5.
int outfit_category(const std::string& name) {
  for (const char* m : {"headband", "kamidome", "valletta", "ahoge", "familiar"})
    if (name.find(m) != std::string::npos) return 5;
  static const std::pair<const char*, int> table[] = {
      {"cf_m_top", 0},    {"cf_m_bot", 0},        {"cf_m_ycami", 0}, {"cf_m_epron", 0}, {"cf_m_shoes", 1},
      {"cf_m_bra", 2},    {"Panties", 2},         {"cf_m_swim", 2},  {"cf_m_panst", 3}, {"cf_m_socks", 3},
      {"cf_m_gloves", 3}, {"cf_m_bodytights", 2}, {"acs_m_", 4}};
  for (const auto& [m, c] : table)
    if (name.find(m) != std::string::npos) return c;
  return 5;
}

// Warnings from the loader are dropped. On failure it returns false and `error` holds the loader's
// message.
bool load(const std::string& path, tinygltf::Model& model, std::string& error) {
  tinygltf::TinyGLTF loader;
  std::string warn;
  return loader.LoadBinaryFromFile(&model, &error, &warn, path);
}

namespace {

// Returns a typed pointer to the accessor's first element, at the buffer view's offset plus the
// accessor's offset. Callers index it as if the elements follow one another with no stride.
template <typename T>
const T* data(const tinygltf::Model& m, int accessor) {
  const auto& a = m.accessors[accessor];
  const auto& v = m.bufferViews[a.bufferView];
  return reinterpret_cast<const T*>(m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset);
}

// Local transforms of every node at `time` of the named clip (linear between keys, as glTF plays them).
std::vector<Mat4> node_locals(const tinygltf::Model& m, const std::string& clip, float time) {
  // The rest pose comes from each node's own translation and rotation. Scale stays 1 for every
  // node, because neither node scale nor scale channels are read.
  std::vector<V3> t(m.nodes.size()), s(m.nodes.size(), V3{1, 1, 1});
  std::vector<Quat> r(m.nodes.size());
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    const auto& n = m.nodes[i];
    if (n.translation.size() == 3) t[i] = {float(n.translation[0]), float(n.translation[1]), float(n.translation[2])};
    if (n.rotation.size() == 4)
      r[i] = {float(n.rotation[0]), float(n.rotation[1]), float(n.rotation[2]), float(n.rotation[3])};
  }
  // Channels of every animation with the clip's name overwrite the rest values. A name that
  // matches no animation leaves the rest pose.
  for (const auto& a : m.animations) {
    if (a.name != clip) continue;
    for (const auto& ch : a.channels) {
      const auto& smp = a.samplers[ch.sampler];
      const size_t n = m.accessors[smp.input].count;
      const float* times = data<float>(m, smp.input);
      const float* out = data<float>(m, smp.output);
      // k ends at the last key not after `time`, but at most n-2, so k+1 is always a key. With
      // times {0,1,2}: at time 1.5, k=1 and f=0.5; at time 5, k=1 and f clamps to 1 (the last
      // key); at time -1, k=0 and f clamps to 0.
      size_t k = 0;
      while (k + 2 < n && times[k + 1] <= time) ++k;
      // A clip with a single key gets f=0, and k1 below also falls back to 0, so that key is held.
      const float f = n > 1 ? std::clamp((time - times[k]) / (times[k + 1] - times[k]), 0.0f, 1.0f) : 0.0f;
      const size_t k1 = std::min(k + 1, n - 1);
      if (ch.target_path == "rotation") {
        Quat a0{out[k * 4], out[k * 4 + 1], out[k * 4 + 2], out[k * 4 + 3]};
        Quat a1{out[k1 * 4], out[k1 * 4 + 1], out[k1 * 4 + 2], out[k1 * 4 + 3]};
        // q and -q are the same rotation. Flipping one end when the dot product is negative makes
        // the blend take the shorter way round.
        if (a0.x * a1.x + a0.y * a1.y + a0.z * a1.z + a0.w * a1.w < 0) a1 = {-a1.x, -a1.y, -a1.z, -a1.w};
        // This is a normalised linear blend of the two keys, not a spherical one.
        r[ch.target_node] = chargen::unit(
            {a0.x + (a1.x - a0.x) * f, a0.y + (a1.y - a0.y) * f, a0.z + (a1.z - a0.z) * f, a0.w + (a1.w - a0.w) * f});
      } else if (ch.target_path == "translation") {
        // Only rotation and translation paths are applied; other target paths are skipped.
        t[ch.target_node] = chargen::lerp({out[k * 3], out[k * 3 + 1], out[k * 3 + 2]},
                                          {out[k1 * 3], out[k1 * 3 + 1], out[k1 * 3 + 2]}, f);
      }
    }
  }
  std::vector<Mat4> local(m.nodes.size());
  for (size_t i = 0; i < m.nodes.size(); ++i) local[i] = chargen::trs(t[i], r[i], s[i]);
  return local;
}

}  // namespace

Posed pose(const tinygltf::Model& m, const std::string& clip, float time) {
  // World matrices through the whole hierarchy (helper nodes included), then the skin matrices.
  const std::vector<Mat4> local = node_locals(m, clip, time);
  Posed p;
  p.nodes.assign(m.nodes.size(), chargen::identity());
  // The parent of each node is taken from the children lists, and roots keep -1.
  std::vector<int> parent(m.nodes.size(), -1);
  for (size_t i = 0; i < m.nodes.size(); ++i)
    for (int c : m.nodes[i].children) parent[c] = int(i);
  std::vector<bool> done(m.nodes.size(), false);
  // The recursion computes a parent's world matrix before its child's, whatever order the nodes
  // are stored in. `done` stops a node being computed twice.
  std::function<void(int)> visit = [&](int i) {
    if (done[i]) return;
    if (parent[i] >= 0) visit(parent[i]);
    p.nodes[i] = parent[i] >= 0 ? p.nodes[parent[i]] * local[i] : local[i];
    done[i] = true;
  };
  for (size_t i = 0; i < m.nodes.size(); ++i) visit(int(i));
  // Only the first skin is used; `at` throws if the file has none.
  const auto& skin = m.skins.at(0);
  const float* ibm = data<float>(m, skin.inverseBindMatrices);
  p.skin.resize(skin.joints.size());
  for (size_t j = 0; j < skin.joints.size(); ++j) {
    Mat4 inv;
    // 64 bytes is the 16 floats of one inverse bind matrix, copied in the accessor's element order
    // into the Mat4's storage.
    std::memcpy(inv.data(), ibm + j * 16, 64);
    // The skin matrix is the joint's posed world matrix times its inverse bind matrix.
    p.skin[j] = p.nodes[skin.joints[j]] * inv;
  }
  return p;
}

// The first node with that name wins. If no node has the name, a default-constructed V3 is
// returned.
V3 node_position(const tinygltf::Model& m, const Posed& posed, const std::string& name) {
  for (size_t i = 0; i < m.nodes.size(); ++i)
    if (m.nodes[i].name == name) return chargen::transform_point(posed.nodes[i], {0, 0, 0});
  return {};
}

namespace {
// This is the element-wise weighted sum of up to four joint skin matrices. Joint indices are read
// as one byte each, so JOINTS_0 must be stored as unsigned bytes. Weights of 0.75 and 0.25 give a
// 3:1 mix of the two matrices.
Mat4 blend_skin(const Posed& posed, const uint8_t* joints, const float* weights) {
  Mat4 s{};
  for (int k = 0; k < 4; ++k)
    for (int e = 0; e < 16; ++e) s[e] += posed.skin[joints[k]][e] * weights[k];
  return s;
}
}  // namespace

// Vertices are appended mesh by mesh, then primitive by primitive, in file order. `at` throws if a
// primitive lacks any of the three attributes.
std::vector<V3> skinned_positions(const tinygltf::Model& m, const Posed& posed) {
  std::vector<V3> out;
  for (const auto& mesh : m.meshes)
    for (const auto& prim : mesh.primitives) {
      const auto& at = prim.attributes;
      const size_t n = m.accessors[at.at("POSITION")].count;
      const float* pos = data<float>(m, at.at("POSITION"));
      const uint8_t* jnt = data<uint8_t>(m, at.at("JOINTS_0"));
      const float* wts = data<float>(m, at.at("WEIGHTS_0"));
      for (size_t i = 0; i < n; ++i)
        out.push_back(chargen::transform_point(blend_skin(posed, jnt + i * 4, wts + i * 4),
                                               {pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]}));
    }
  return out;
}

// Poses at view.clip and view.time, then draws with that pose.
Picture render(const tinygltf::Model& m, const View& view) { return render(m, pose(m, view.clip, view.time), view); }

Picture render(const tinygltf::Model& m, const Posed& posed, const View& view) {
  Picture pic;
  const int size = view.size;
  pic.width = pic.height = size;
  // Pixels start transparent black and uncovered (category 255) before the background is painted.
  pic.rgba.assign(size_t(size) * size * 4, 0);
  pic.category.assign(size_t(size) * size, 255);
  if (view.show_inside) pic.inside.assign(size_t(size) * size, 0), pic.material.assign(size_t(size) * size, -1);
  for (int i = 0; i < size * size; ++i) {
    // i / size is the row, so the background brightens downwards: g goes from 0.78 at the top to
    // just under 0.90 at the bottom. Row 0 gets RGB (140, 156, 179).
    const float g = 0.78f + 0.12f * float(i / size) / float(size);
    pic.rgba[i * 4] = uint8_t(g * 180), pic.rgba[i * 4 + 1] = uint8_t(g * 200), pic.rgba[i * 4 + 2] = uint8_t(g * 230);
    pic.rgba[i * 4 + 3] = 255;
  }
  // Depth holds -z' from `project`, so a smaller value is nearer the camera; 1e9 means nothing has
  // been drawn.
  std::vector<float> depth(size_t(size) * size, 1e9f);
  const float cy = std::cos(view.yaw), sy = std::sin(view.yaw);
  const float cp = std::cos(view.pitch), sp = std::sin(view.pitch);
  // At zoom 1 the picture spans 1.15 units, leaving a margin round the 1.1-unit figure. With size
  // 160 that is about 139 pixels per unit.
  const float scale = float(size) / 1.15f * view.zoom;
  auto project = [&](V3 p) {
    // Camera turned by yaw around the figure, then raised by pitch: x' across the picture, z' towards the camera.
    const float x = p.x * cy - p.z * sy, z = p.x * sy + p.z * cy, y = p.y - view.centre_y;
    // The projection is orthographic: x is centred, y is flipped so that up is up, and the third
    // value is the depth.
    return V3{float(size) / 2 + x * scale, float(size) / 2 - (y * cp - z * sp) * scale, -(z * cp + y * sp)};
  };
  // The light is fixed in world space, so it does not turn with the yaw.
  const V3 light = chargen::normalized({0.4f, 0.8f, 0.6f});

  for (const auto& mesh : m.meshes)
    for (const auto& prim : mesh.primitives) {
      // `at` throws for a primitive with no material (index -1).
      const auto& mat = m.materials.at(prim.material);
      const int cat = outfit_category(mat.name);
      const int mode = view.outfit_mode;
      // Category 5 is always drawn. Mode 0 draws everything, mode 1 drops categories 0–1, mode 2
      // drops 0–2, and mode 3 keeps only 5. So in mode 2, socks (3) are drawn and a bra (2) is
      // not.
      const bool pass = cat == 5 || mode == 0 || (mode == 1 && cat >= 2) || (mode == 2 && cat >= 3);
      if (!pass) continue;
      const auto& at = prim.attributes;
      const size_t n = m.accessors[at.at("POSITION")].count;
      const float* pos = data<float>(m, at.at("POSITION"));
      const float* nrm = data<float>(m, at.at("NORMAL"));
      const float* uv = data<float>(m, at.at("TEXCOORD_0"));
      const float* col = data<float>(m, at.at("COLOR_0"));
      const uint8_t* jnt = data<uint8_t>(m, at.at("JOINTS_0"));
      const float* wts = data<float>(m, at.at("WEIGHTS_0"));
      const tinygltf::Image* img = nullptr;
      const int tex = mat.pbrMetallicRoughness.baseColorTexture.index;
      if (tex >= 0) img = &m.images[m.textures[tex].source];
      // Each vertex is skinned and projected once, then shared by every triangle that uses it.
      std::vector<V3> screen(n), world_n(n);
      for (size_t i = 0; i < n; ++i) {
        const Mat4 s = blend_skin(posed, jnt + i * 4, wts + i * 4);
        screen[i] = project(chargen::transform_point(s, {pos[i * 3], pos[i * 3 + 1], pos[i * 3 + 2]}));
        world_n[i] = chargen::normalized(chargen::transform_vector(s, {nrm[i * 3], nrm[i * 3 + 1], nrm[i * 3 + 2]}));
      }
      // Indices are widened to 32 bits. Any component type other than unsigned short is read as
      // 32-bit.
      std::vector<uint32_t> idx(m.accessors[prim.indices].count);
      for (size_t i = 0; i < idx.size(); ++i)
        idx[i] = m.accessors[prim.indices].componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT
                     ? data<uint16_t>(m, prim.indices)[i]
                     : data<uint32_t>(m, prim.indices)[i];
      // The indices form a triangle list; a trailing incomplete triple is skipped.
      for (size_t t = 0; t + 2 < idx.size(); t += 3) {
        const uint32_t ia = idx[t], ib = idx[t + 1], ic = idx[t + 2];
        const V3 a = screen[ia], b = screen[ib], c = screen[ic];
        // Picture y runs down, so a counter-clockwise front face has a negative signed area here.
        const float area = (b.x - a.x) * (c.y - a.y) - (b.y - a.y) * (c.x - a.x);
        const bool back = area > 0;
        // Zero-area (edge-on) triangles are skipped, and back faces are skipped unless show_inside
        // is set.
        if (area == 0 || (back && !view.show_inside)) continue;
        // The triangle's bounding box is clamped to the picture, so off-screen parts cost nothing.
        const int x0 = std::max(0, int(std::floor(std::min({a.x, b.x, c.x}))));
        const int x1 = std::min(size - 1, int(std::ceil(std::max({a.x, b.x, c.x}))));
        const int y0 = std::max(0, int(std::floor(std::min({a.y, b.y, c.y}))));
        const int y1 = std::min(size - 1, int(std::ceil(std::max({a.y, b.y, c.y}))));
        for (int y = y0; y <= y1; ++y)
          for (int x = x0; x <= x1; ++x) {
            // Each pixel is sampled at its centre.
            const float px = float(x) + 0.5f, py = float(y) + 0.5f;
            // These are edge functions. For a front face (negative area), a pixel is inside when
            // all three are ≤ 0; for a back face the test flips.
            float w0 = (b.x - px) * (c.y - py) - (b.y - py) * (c.x - px);
            float w1 = (c.x - px) * (a.y - py) - (c.y - py) * (a.x - px);
            float w2 = (a.x - px) * (b.y - py) - (a.y - py) * (b.x - px);
            if (back ? (w0 < 0 || w1 < 0 || w2 < 0) : (w0 > 0 || w1 > 0 || w2 > 0)) continue;
            // Dividing by the signed area turns them into barycentric weights of a, b and c that
            // sum to 1.
            w0 /= area, w1 /= area, w2 /= area;
            // Because the projection is orthographic, depth interpolates linearly in screen space.
            const float z = a.z * w0 + b.z * w1 + c.z * w2;
            float& d = depth[size_t(y) * size + x];
            // At equal depth, the surface drawn first keeps the pixel.
            if (z >= d) continue;
            d = z;
            pic.category[size_t(y) * size + x] = uint8_t(cat);
            if (view.show_inside) pic.inside[size_t(y) * size + x] = back, pic.material[size_t(y) * size + x] = prim.material;
            uint8_t* o = &pic.rgba[(size_t(y) * size + x) * 4];
            // Back faces are flat magenta, with no lighting or texture.
            if (back) {
              o[0] = 255, o[1] = 0, o[2] = 255;
              continue;
            }
            const V3 nn = chargen::normalized(world_n[ia] * w0 + world_n[ib] * w1 + world_n[ic] * w2);
            // Lighting runs from 0.45 (facing away) to 1.0 (facing the light).
            const float lit = 0.45f + 0.55f * std::max(0.0f, chargen::dot(nn, light));
            float rgb[3] = {1, 1, 1};
            // The texture is sampled nearest-neighbour from its first three channels, with a pixel
            // stride of `component`.
            if (img && img->width > 0) {
              float u = uv[ia * 2] * w0 + uv[ib * 2] * w1 + uv[ic * 2] * w2;
              float v = uv[ia * 2 + 1] * w0 + uv[ib * 2 + 1] * w1 + uv[ic * 2 + 1] * w2;
              // UVs wrap into [0,1): 1.25 becomes 0.25, and -0.25 becomes 0.75.
              u -= std::floor(u), v -= std::floor(v);
              // The min keeps a u just under 1 from rounding to one past the last texel.
              const int tx = std::min(img->width - 1, int(u * float(img->width)));
              const int ty = std::min(img->height - 1, int(v * float(img->height)));
              const int comp = img->component;
              for (int k = 0; k < 3; ++k) rgb[k] = float(img->image[(size_t(ty) * img->width + tx) * comp + k]) / 255;
            }
            for (int k = 0; k < 3; ++k) {
              // Vertex colour (three floats per vertex) multiplies the texture colour and the
              // lighting.
              const float vc = col[ia * 3 + k] * w0 + col[ib * 3 + k] * w1 + col[ic * 3 + k] * w2;
              o[k] = uint8_t(std::clamp(rgb[k] * vc * lit, 0.0f, 1.0f) * 255);
            }
          }
      }
    }
  return pic;
}

// Only the RGBA is copied; the category, inside and material planes are left alone. Tile pixels
// that fall outside the sheet are dropped.
void paste(Picture& sheet, const Picture& tile, int x0, int y0) {
  for (int y = 0; y < tile.height; ++y)
    for (int x = 0; x < tile.width; ++x) {
      const int sx = x0 + x, sy = y0 + y;
      if (sx < 0 || sy < 0 || sx >= sheet.width || sy >= sheet.height) continue;
      std::memcpy(&sheet.rgba[(size_t(sy) * sheet.width + sx) * 4], &tile.rgba[(size_t(y) * tile.width + x) * 4], 4);
    }
}

}  // namespace chargen_preview
