// The scene reader's inner steps, shared with its tests.
#pragma once
#include <nlohmann/json.hpp>

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "pendrik/src/scene/document.h"

#include "pendrik/src/scene/scene.h"


namespace pendrik {

// An owned copy of the member `key` of a JSON object when it is a string, else nothing.
std::optional<std::string> json_string_field(const nlohmann::json& object, const char* key);

// "matrix" when given (16 numbers), else translation x rotation x scale.
Mat4 local_matrix(const gltf::Node& node);
Mat4 multiply(const Mat4& a, const Mat4& b);

// World matrix of every node: identity unless reached from a scene's roots; the last scene to reach a node wins.
void compute_world_matrices(const gltf::Model& model, std::vector<Mat4>& world);

}  // namespace pendrik
