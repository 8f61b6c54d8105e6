// The WGSL programs: the basic shader (scene), the shadow shader, the post shader and the overlay shader.
#include "src/renderer/shaders.h"

#include <initializer_list>
#include <string>

namespace ulvena {

namespace {

// The vertex layout and the skinning of the basic and shadow shaders; each declares its own `joint_matrices`.
constexpr std::string_view kVertexInput = R"wgsl(struct VertexInput {
  @location(0) position: vec3<f32>,
  @location(1) normal: vec3<f32>,
  @location(2) color: vec3<f32>,
  @location(3) uv: vec2<f32>,
  @location(4) joints: vec4<u32>,
  @location(5) weights: vec4<f32>,
};
)wgsl";
// Joint i's matrix is row i of the joint texture, one column per texel at x = 0..3, so joint 5
// reads texels (0,5) to (3,5). The skin matrix is the sum of the four joints' matrices, each
// scaled by its weight.
constexpr std::string_view kSkinning = R"wgsl(fn joint_matrix(index: u32) -> mat4x4<f32> {
  let row = i32(index);
  return mat4x4<f32>(
    textureLoad(joint_matrices, vec2<i32>(0, row), 0),
    textureLoad(joint_matrices, vec2<i32>(1, row), 0),
    textureLoad(joint_matrices, vec2<i32>(2, row), 0),
    textureLoad(joint_matrices, vec2<i32>(3, row), 0));
}

fn skin_matrix(joints: vec4<u32>, weights: vec4<f32>) -> mat4x4<f32> {
  return joint_matrix(joints.x) * weights.x + joint_matrix(joints.y) * weights.y
       + joint_matrix(joints.z) * weights.z + joint_matrix(joints.w) * weights.w;
}
)wgsl";

// The pieces are concatenated in the given order with no separator, so each piece carries its own
// newlines.
std::string joined(std::initializer_list<std::string_view> pieces) {
  std::string text;
  for (std::string_view piece : pieces) text += piece;
  return text;
}

// Skinned vertices; toon light with a 16-tap soft shadow, rim light, hemisphere ambient and squared
// exponential fog into the floating-point scene target. Colours arrive sRGB-encoded and are lit in linear.
// Assembled below around the shared vertex layout and skinning.
constexpr std::string_view kBasicHead = R"wgsl(
struct Uniforms {
  view_projection: mat4x4<f32>,
  model: mat4x4<f32>,
  light_view_projection: mat4x4<f32>,
  light_direction: vec3<f32>,
  ambient_strength: f32,
  light_color: vec3<f32>,
  fog_density: f32,
  camera_position: vec3<f32>,
  shininess: f32,
  fog_color: vec3<f32>,
  lighting: f32,
  color_tint: vec3<f32>,
  _pad3: f32,
};

@group(0) @binding(0) var<uniform> uniforms: Uniforms;
@group(1) @binding(0) var shadow_map: texture_depth_2d;
@group(1) @binding(1) var shadow_sampler: sampler_comparison;
@group(2) @binding(0) var material_texture: texture_2d<f32>;
@group(2) @binding(1) var material_sampler: sampler;
@group(3) @binding(0) var joint_matrices: texture_2d<f32>;

const SKY_TINT = vec3<f32>(0.55, 0.6, 0.7);
const GROUND_TINT = vec3<f32>(0.25, 0.2, 0.15);
const POISSON_DISK = array<vec2<f32>, 16>(
  vec2<f32>(-0.94201624, -0.39906216),
  vec2<f32>(0.94558609, -0.76890725),
  vec2<f32>(-0.09418410, -0.92938870),
  vec2<f32>(0.34495938, 0.29387760),
  vec2<f32>(-0.91588581, 0.45771432),
  vec2<f32>(-0.81544232, -0.87912464),
  vec2<f32>(-0.38277543, 0.27676845),
  vec2<f32>(0.97484398, 0.75648379),
  vec2<f32>(0.44323325, -0.97511554),
  vec2<f32>(0.53742981, -0.47373420),
  vec2<f32>(-0.26496911, -0.41893023),
  vec2<f32>(0.79197514, 0.19090188),
  vec2<f32>(-0.24188840, 0.99706507),
  vec2<f32>(-0.81409955, 0.91437590),
  vec2<f32>(0.19984126, 0.78641367),
  vec2<f32>(0.14383161, -0.14100790),
);

)wgsl";
// shadow_position holds the light-space position already mapped to shadow-map texture coordinates,
// with depth in z.
constexpr std::string_view kBasicOutputs = R"wgsl(
struct VertexOutput {
  @builtin(position) clip_position: vec4<f32>,
  @location(0) color: vec3<f32>,
  @location(1) world_normal: vec3<f32>,
  @location(2) world_position: vec3<f32>,
  @location(3) shadow_position: vec3<f32>,
  @location(4) uv: vec2<f32>,
};

)wgsl";
constexpr std::string_view kBasicBody = R"wgsl(
fn sample_shadow(position: vec3<f32>) -> f32 {
  let spread = 2.5 / 4096.0;
  let reference = position.z - 0.001;
  var disk = POISSON_DISK;
  var sum = 0.0;
  for (var i = 0u; i < 16u; i = i + 1u) {
    sum = sum + textureSampleCompare(shadow_map, shadow_sampler, position.xy + disk[i] * spread, reference);
  }
  return sum / 16.0;
}

fn toon_ramp(value: f32) -> f32 {
  if (value > 0.5) {
    return 1.0;
  }
  if (value > 0.0) {
    return 0.6;
  }
  return 0.35;
}

fn srgb_to_linear(color: vec3<f32>) -> vec3<f32> {
  return pow(max(color, vec3<f32>(0.0)), vec3<f32>(2.2));
}

@vertex
fn vertex(input: VertexInput) -> VertexOutput {
  let skin = skin_matrix(input.joints, input.weights);
  let skinned_position = skin * vec4<f32>(input.position, 1.0);
  let skinned_normal = skin * vec4<f32>(input.normal, 0.0);
  let world = uniforms.model * skinned_position;
  var out: VertexOutput;
  out.clip_position = uniforms.view_projection * world;
  out.world_normal = normalize((uniforms.model * skinned_normal).xyz);
  out.color = input.color;
  out.world_position = world.xyz;
  out.uv = input.uv;
  let lc = uniforms.light_view_projection * world;
  out.shadow_position = vec3<f32>(lc.x * 0.5 + 0.5, 1.0 - (lc.y * 0.5 + 0.5), lc.z);
  return out;
}

@fragment
fn fragment(input: VertexOutput) -> @location(0) vec4<f32> {
  let n = normalize(input.world_normal);
  let texel = textureSample(material_texture, material_sampler, input.uv);
  // Sampled before the discard below, while every fragment of the quad is still running.
  let shadow = sample_shadow(input.shadow_position);
  if (texel.a < 0.5) {
    discard;
  }
  let base = texel.rgb * srgb_to_linear(input.color * uniforms.color_tint);
  let ndl = dot(n, -uniforms.light_direction);
  let toon = toon_ramp(ndl);
  let shadow_level = mix(0.35, 1.0, shadow);
  let light_level = min(toon, shadow_level);
  let hemisphere = mix(GROUND_TINT, SKY_TINT, n.y * 0.5 + 0.5);
  let lit = base * (hemisphere * 0.35 + uniforms.light_color * light_level * 0.75);
  let v = normalize(uniforms.camera_position - input.world_position);
  let rim_dot = 1.0 - saturate(dot(n, v));
  let rim = smoothstep(0.55, 0.7, rim_dot) * saturate(ndl + 0.3) * 0.2;
  let final_color = mix(base, lit + vec3<f32>(rim), uniforms.lighting);
  let fog_distance = length(input.world_position - uniforms.camera_position);
  let fog_amount = uniforms.fog_density * fog_distance;
  let fog_factor = 1.0 - exp(-fog_amount * fog_amount);
  let color = mix(final_color, srgb_to_linear(uniforms.fog_color), saturate(fog_factor));
  return vec4<f32>(color, 1.0);
}
)wgsl";

// Skinned vertices into the light's clip space, depth only; and the far-depth triangle that clears part of the
// map. Assembled like the basic shader.
constexpr std::string_view kShadowHead = R"wgsl(
struct ShadowUniforms {
  light_view_projection: mat4x4<f32>,
  model: mat4x4<f32>,
};

@group(0) @binding(0) var<uniform> uniforms: ShadowUniforms;
@group(1) @binding(0) var joint_matrices: texture_2d<f32>;

)wgsl";
// The shadow vertex applies the same skinning as the basic shader, so shadows follow the posed
// mesh. clear_vertex's corners (−1,−1), (3,−1) and (−1,3) cover the whole clip square, and its
// depth of 1.0 matches the far value the map is cleared to.
constexpr std::string_view kShadowBody = R"wgsl(
@vertex
fn vertex(input: VertexInput) -> @builtin(position) vec4<f32> {
  let skin = skin_matrix(input.joints, input.weights);
  return (uniforms.light_view_projection * uniforms.model) * (skin * vec4<f32>(input.position, 1.0));
}

// One triangle over the whole map at the far depth: clears the texels inside the pass's scissor rectangle.
@vertex
fn clear_vertex(@builtin(vertex_index) index: u32) -> @builtin(position) vec4<f32> {
  var corners = array<vec2<f32>, 3>(vec2<f32>(-1.0, -1.0), vec2<f32>(3.0, -1.0), vec2<f32>(-1.0, 3.0));
  return vec4<f32>(corners[index], 1.0, 1.0);
}
)wgsl";

}  // namespace

// The pieces are joined once into a function-local static and the view points at that string, so
// the view stays valid for the rest of the program.
const std::string_view kBasicShaderSource = [] {
  static const std::string text = joined({kBasicHead, kVertexInput, kBasicOutputs, kSkinning, kBasicBody});
  return std::string_view(text);
}();
// The order matches the basic shader, minus the outputs struct: the shadow vertex stage returns
// only a position.
const std::string_view kShadowShaderSource = [] {
  static const std::string text = joined({kShadowHead, kVertexInput, kSkinning, kShadowBody});
  return std::string_view(text);
}();

// The scene texture onto the surface: edge darkening, warm tint, slight posterisation, paper grain, bloom,
// vignette and the 1/2.2 gamma (the surface format does no sRGB encoding of its own).
const std::string_view kPostShaderSource = R"wgsl(
@group(0) @binding(0) var scene_texture: texture_2d<f32>;
@group(0) @binding(1) var scene_sampler: sampler;

struct VertexOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) uv: vec2<f32>,
};

@vertex
fn vertex(@builtin(vertex_index) index: u32) -> VertexOutput {
  var corners = array<vec2<f32>, 3>(vec2<f32>(-1.0, -1.0), vec2<f32>(3.0, -1.0), vec2<f32>(-1.0, 3.0));
  let p = corners[index];
  var out: VertexOutput;
  out.position = vec4<f32>(p, 0.0, 1.0);
  out.uv = vec2<f32>(p.x * 0.5 + 0.5, 0.5 - p.y * 0.5);
  return out;
}

fn hash(v: vec2<f32>) -> f32 {
  return fract(sin(dot(v, vec2<f32>(127.1, 311.7))) * 43758.5453);
}

fn luminance(c: vec3<f32>) -> f32 {
  return dot(c, vec3<f32>(0.299, 0.587, 0.114));
}

@fragment
fn fragment(input: VertexOutput) -> @location(0) vec4<f32> {
  let dimensions = vec2<f32>(textureDimensions(scene_texture));
  let texel = 1.0 / dimensions;
  let uv = input.uv;
  let center = textureSample(scene_texture, scene_sampler, uv).rgb;
  let north = textureSample(scene_texture, scene_sampler, uv + vec2<f32>(0.0, texel.y)).rgb;
  let south = textureSample(scene_texture, scene_sampler, uv - vec2<f32>(0.0, texel.y)).rgb;
  let east = textureSample(scene_texture, scene_sampler, uv + vec2<f32>(texel.x, 0.0)).rgb;
  let west = textureSample(scene_texture, scene_sampler, uv - vec2<f32>(texel.x, 0.0)).rgb;
  let lc = luminance(center);
  let variance = (abs(lc - luminance(north)) + abs(lc - luminance(south)) + abs(lc - luminance(east))
                  + abs(lc - luminance(west))) / 4.0;
  let color = center * vec3<f32>(1.04, 1.0, 0.96);
  let edge = saturate(variance * 2.5);
  let edge_color = color * (1.0 - edge * 0.45);
  let posterised = floor(edge_color * 8.0) / 8.0;
  let styled = mix(edge_color, posterised, 0.18);
  let washi_grain = (hash(uv * dimensions + fract(styled.rg * 100.0)) - 0.5) * 0.025;
  let washi_fiber = (hash(uv * dimensions * 0.3 + vec2<f32>(0.73, 0.21)) - 0.5) * 0.01;
  let grain = washi_grain + washi_fiber;
  let bloom = smoothstep(0.65, 0.95, lc) * 0.10;
  let bloom_color = mix(styled, mix(styled, vec3<f32>(1.0, 0.97, 0.90), 0.5), bloom);
  let vignette = 1.0 - smoothstep(0.55, 0.95, length(uv - vec2<f32>(0.5, 0.5))) * 0.20;
  let graded = max((bloom_color + vec3<f32>(grain)) * vignette, vec3<f32>(0.0));
  let encoded = pow(graded, vec3<f32>(1.0 / 2.2));
  return vec4<f32>(clamp(encoded, vec3<f32>(0.0), vec3<f32>(1.0)), 1.0);
}
)wgsl";

// The rasterised 2D overlay (premultiplied alpha, the surface's size) laid over the finished frame, region by
// region: from its texture, or in the region's single colour.
const std::string_view kOverlayShaderSource = R"wgsl(
@group(0) @binding(0) var overlay_texture: texture_2d<f32>;

struct RegionVertex {
  @location(0) position: vec2<f32>,
  @location(1) color: vec4<f32>,
};

struct RegionOutput {
  @builtin(position) position: vec4<f32>,
  @location(0) @interpolate(flat) color: vec4<f32>,
};

@vertex
fn vertex(input: RegionVertex) -> RegionOutput {
  return RegionOutput(vec4<f32>(input.position, 0.0, 1.0), input.color);
}

@fragment
fn fragment(@builtin(position) position: vec4<f32>) -> @location(0) vec4<f32> {
  return textureLoad(overlay_texture, vec2<i32>(floor(position.xy)), 0);
}

@fragment
fn fill_fragment(input: RegionOutput) -> @location(0) vec4<f32> {
  return input.color;
}
)wgsl";

}  // namespace ulvena
