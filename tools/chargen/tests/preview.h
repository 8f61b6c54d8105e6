// Offline preview of a character file: a small software rasteriser that poses the skinned mesh from one of its
// clips and draws it front-on or from the side, with its outfit filtered like the game's outfit setting.
#pragma once
#include <tiny_gltf.h>

#include "tools/chargen/rig_math.h"

#include <array>
#include <string>
#include <vector>

namespace chargen_preview {

struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
  std::vector<uint8_t> category;  // outfit category of the surface seen at each pixel, 255 where empty
  std::vector<uint8_t> inside;    // with View::show_inside: 1 where the surface seen is the inner side of a mesh
  std::vector<int> material;      // with View::show_inside: material index of the surface seen, -1 where empty
};

// The outfit category a material name falls in (0 outer clothes ... 5 always drawn).
int outfit_category(const std::string& material);

struct View {
  std::string clip;  // empty for the rest pose
  float time = 0;
  int outfit_mode = 0;  // 0 dressed, 1 underwear, 2 alluring, 3 nude
  float yaw = 0;        // radians the camera has walked around the figure (0 front, pi/2 the figure's left)
  int size = 160;       // square picture, the figure's 1.1 units tall fitting the height
  float zoom = 1.0f;    // magnification about the height `centre_y`
  float centre_y = 0.5f;
  float pitch = 0;            // radians the camera looks down on the figure from above
  bool show_inside = false;   // draw back faces too (flat magenta) and mark them in Picture::inside
};

// World matrices of every node and the skinning matrix of every joint at `time` of a clip (rest pose for "").
struct Posed {
  std::vector<chargen::Mat4> nodes, skin;
};
Posed pose(const tinygltf::Model& model, const std::string& clip, float time);
// World position of the named node.
chargen::V3 node_position(const tinygltf::Model& model, const Posed& posed, const std::string& name);
// Every vertex of every primitive, skinned.
std::vector<chargen::V3> skinned_positions(const tinygltf::Model& model, const Posed& posed);

Picture render(const tinygltf::Model& model, const View& view);
// The same for a pose already computed (view.clip and view.time are not read).
Picture render(const tinygltf::Model& model, const Posed& posed, const View& view);
bool load(const std::string& path, tinygltf::Model& model, std::string& error);
// Places `tile` into `sheet` at (x, y) in pixels.
void paste(Picture& sheet, const Picture& tile, int x, int y);

}  // namespace chargen_preview
