// Which shadow casters can matter this frame: only those whose depth lands where a visible fragment reads the
// shadow map. The software device pays for every draw into the 4096 x 4096 map, wanted or not.
#pragma once
#include <cstdint>
#include <optional>
#include <span>

#include "src/renderer/draw_list.h"
#include "src/renderer/matrix.h"

namespace ulvena {

// The part of the shadow map that this frame's visible fragments can sample: the light-space extent of the
// camera frustum cut down to the box around every drawn receiver (scene items in the camera's view, and the
// character, bounded through its joint matrices), widened by the filter's reach. Nothing when a receiver cannot
// be bounded (a mesh without bounds, a character whose weights are not a convex blend); then every caster counts.
std::optional<LightRect> receiver_light_rect(const DrawLists& lists, const Mat4& view_projection,
                                             const Mat4& light_view_projection, std::span<const Mat4> character_joints);

// Whether a caster's box, moved by `model`, overlaps the rectangle in the light's view. Meshes without bounds
// always do.
bool caster_overlaps(const LightRect& rect, const Mat4& light_view_projection, const Mat4& model, const GpuMesh& mesh);

// Texels of a square shadow map of `size` texels a side (row 0 at light clip y = 1).
struct TexelRect {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const TexelRect&) const = default;
};

// The texels a rectangle of the light's clip space touches, rounded outwards and clamped to the map; an empty
// rectangle touches none (width and height 0).
TexelRect shadow_texels(const LightRect& rect, uint32_t size);

}  // namespace ulvena
