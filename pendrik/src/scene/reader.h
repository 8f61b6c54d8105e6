// The scene reader's inner steps, shared with its tests.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pendrik/src/scene/scene.h"

namespace tinygltf {
class Model;
class Node;
}  // namespace tinygltf

namespace pendrik {

// An owned copy of the member `key` of a JSON object when it is a string, else nothing.
std::optional<std::string> json_string_field(const nlohmann::json& object, const char* key);

// The deepest nesting of arrays and objects in a JSON text (strings skipped), found without recursion.
int json_nesting_depth(std::span<const uint8_t> text);

// "matrix" when given (16 numbers), else translation x rotation x scale.
Mat4 local_matrix(const tinygltf::Node& node);
Mat4 multiply(const Mat4& a, const Mat4& b);

// World matrix of every node: identity unless reached from a scene's roots; the last scene to reach a node wins.
void compute_world_matrices(const tinygltf::Model& model, std::vector<Mat4>& world);

}  // namespace pendrik
