// The third-person camera record with its defaults.
#pragma once
#include <cstdint>
#include <numbers>

#include "src/base/math.h"

namespace ulvena {

struct Camera {
  float yaw = std::numbers::pi_v<float>;  // heading of the eye around the target, radians
  float pitch = 0.5f;                     // elevation of the eye, radians
  float distance = 6.0f;                  // eye distance from the target this frame
  Vector target{0.0f, 1.0f, 0.0f};        // point looked at
  float min_pitch = 0.35f;
  float max_pitch = 1.1f;
  float min_distance = 0.0f;                     // shortest distance after an occlusion
  float ray_offset = 0.001f;                     // start of the occlusion ray beyond the target
  float clearance = 0.3f;                        // distance kept in front of an occluder
  float fov = std::numbers::pi_v<float> / 4.0f;  // vertical field of view, radians
  float near = 0.1f;
  float far = 200.0f;
  uint64_t preset = 1;          // preset index 0 to 3
  float aspect = 16.0f / 9.0f;  // width over height
  float rig_yaw = 0.0f;         // heading of the rig; the title screen's orbit angle
  int32_t yaw_step = 0;         // target heading in steps of pi/4
  float zoom = 6.0f;            // chosen distance, 3 to 20
  bool hold = false;            // while set, the rig leaves the camera alone
};

// pitch := value clamped to [min_pitch, max_pitch].
inline void set_camera_pitch(Camera& camera, float value) {
  camera.pitch = value < camera.min_pitch ? camera.min_pitch : value > camera.max_pitch ? camera.max_pitch : value;
}

}  // namespace ulvena
