// Checks of the four generated character files: the skeleton, weights, outfit markers, clips and what the poses
// look like (feet on the ground, opposite arm swing, outfit steps hiding clothes).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <map>
#include <numbers>
#include <set>

#include "tools/chargen/tests/preview.h"

namespace {

using chargen::V3;
using chargen_preview::outfit_category;

const char* const kNames[] = {"Uvel", "Wyrle", "Zoha", "Moir"};
const char* const kClips[] = {"Idle", "Walk", "Run", "Attack1", "Attack2", "Attack3", "Dodge", "Hurt", "Fall"};

std::string model_path(const std::string& name) {
  return std::string(ULVENA_BINARY_DIR) + "/assets/models/" + name + ".glb";
}

class Character : public ::testing::TestWithParam<const char*> {
 protected:
  static std::map<std::string, tinygltf::Model>& cache() {
    static std::map<std::string, tinygltf::Model> models;
    return models;
  }
  const tinygltf::Model& model() {
    auto& models = cache();
    auto it = models.find(GetParam());
    if (it == models.end()) {
      tinygltf::Model m;
      std::string error;
      EXPECT_TRUE(chargen_preview::load(model_path(GetParam()), m, error)) << error;
      it = models.emplace(GetParam(), std::move(m)).first;
    }
    return it->second;
  }
  template <typename T>
  const T* data(int accessor) {
    const auto& m = model();
    const auto& a = m.accessors[accessor];
    const auto& v = m.bufferViews[a.bufferView];
    return reinterpret_cast<const T*>(m.buffers[v.buffer].data.data() + v.byteOffset + a.byteOffset);
  }
  float duration(const std::string& clip) {
    for (const auto& a : model().animations)
      if (a.name == clip) return float(model().accessors[a.samplers[0].input].maxValues[0]);
    ADD_FAILURE() << "no clip " << clip;
    return 1;
  }
  V3 at(const std::string& clip, float t, const std::string& node) {
    return chargen_preview::node_position(model(), chargen_preview::pose(model(), clip, t), node);
  }
};

TEST_P(Character, FileIsSmallWithOneSkinOfTwentyToFortyJointsAndHelperNodes) {
  EXPECT_LT(std::filesystem::file_size(model_path(GetParam())), 2u * 1024 * 1024);
  const auto& m = model();
  ASSERT_EQ(m.skins.size(), 1u);
  const auto& skin = m.skins[0];
  EXPECT_GE(skin.joints.size(), 20u);
  EXPECT_LE(skin.joints.size(), 40u);
  EXPECT_EQ(m.accessors[skin.inverseBindMatrices].count, skin.joints.size());
  const std::set<int> joints(skin.joints.begin(), skin.joints.end());
  std::set<std::string> names;
  for (int j : skin.joints) names.insert(m.nodes[j].name);
  for (const char* want :
       {"hips", "spine", "chest", "neck", "head", "upper_arm.L", "forearm.L", "hand.L", "upper_arm.R", "forearm.R",
        "hand.R", "thigh.L", "shin.L", "foot.L", "thigh.R", "shin.R", "foot.R"})
    EXPECT_TRUE(names.count(want)) << want;
  // A node that is not a joint sits between two joints, so the loader's walk past non-joints is exercised.
  bool between = false;
  for (size_t i = 0; i < m.nodes.size(); ++i) {
    if (joints.count(int(i))) continue;
    bool joint_child = false, joint_parent = false;
    for (int c : m.nodes[i].children) joint_child |= joints.count(c) > 0;
    for (int p : joints)
      for (int c : m.nodes[p].children) joint_parent |= c == int(i);
    between |= joint_child && joint_parent;
  }
  EXPECT_TRUE(between);
}

TEST_P(Character, WeightsSumToOneAndBendingLimbsBlendSeveralJoints) {
  const auto& m = model();
  const size_t joint_count = m.skins[0].joints.size();
  size_t vertices = 0, blended = 0;
  for (const auto& mesh : m.meshes)
    for (const auto& prim : mesh.primitives) {
      const auto& at = prim.attributes;
      ASSERT_TRUE(at.count("JOINTS_0") && at.count("WEIGHTS_0") && at.count("COLOR_0") && at.count("TEXCOORD_0"));
      const size_t n = m.accessors[at.at("POSITION")].count;
      const uint8_t* j = data<uint8_t>(at.at("JOINTS_0"));
      const float* w = data<float>(at.at("WEIGHTS_0"));
      for (size_t i = 0; i < n; ++i) {
        float sum = 0;
        int used = 0;
        for (int k = 0; k < 4; ++k) {
          sum += w[i * 4 + k];
          used += w[i * 4 + k] > 0;
          EXPECT_LT(j[i * 4 + k], joint_count);
        }
        EXPECT_NEAR(sum, 1.0f, 1e-6f);
        blended += used >= 2;
        ++vertices;
      }
    }
  EXPECT_GT(blended, vertices / 5) << "too few vertices blend between joints";
}

TEST_P(Character, EveryOutfitCategoryAppearsWithTexturedMaterials) {
  const auto& m = model();
  std::set<int> categories;
  std::set<std::string> always;
  bool top = false, bottom = false;
  for (const auto& mat : m.materials) {
    categories.insert(outfit_category(mat.name));
    top |= mat.name.find("cf_m_top") != std::string::npos;
    bottom |= mat.name.find("cf_m_bot") != std::string::npos;
    for (const char* a : {"hair", "face", "body"})
      if (mat.name.rfind(a, 0) == 0 && outfit_category(mat.name) == 5) always.insert(a);
    EXPECT_GE(mat.pbrMetallicRoughness.baseColorTexture.index, 0) << mat.name;
  }
  EXPECT_EQ(categories, (std::set<int>{0, 1, 2, 3, 4, 5}));
  EXPECT_TRUE(top);
  EXPECT_TRUE(bottom);
  EXPECT_EQ(always, (std::set<std::string>{"hair", "face", "body"}));
  for (const auto& img : m.images) EXPECT_GT(img.width, 0) << img.name;
}

TEST_P(Character, StandsBetweenPointEightFiveAndOneUnitTallOnTheGroundFacingPlusZ) {
  const auto rest = chargen_preview::skinned_positions(model(), chargen_preview::pose(model(), "", 0));
  float lo = 1e9f, hi = -1e9f;
  for (const V3& p : rest) lo = std::min(lo, p.y), hi = std::max(hi, p.y);
  EXPECT_NEAR(lo, 0.0f, 0.002f);
  EXPECT_GE(hi, 0.85f);
  EXPECT_LE(hi, 1.0f);
  // Toes point forward: the feet reach further along +z than behind the ankles.
  const V3 ankle = at("", 0, "foot.L"), toe = at("", 0, "toe.L");
  EXPECT_GT(toe.z - ankle.z, 0.05f);
}

TEST_P(Character, NineClipsEachWithOneLinearTimeTrackFromZero) {
  const auto& m = model();
  ASSERT_EQ(m.animations.size(), 9u);
  const std::set<int> joints(m.skins[0].joints.begin(), m.skins[0].joints.end());
  for (size_t a = 0; a < 9; ++a) {
    const auto& anim = m.animations[a];
    EXPECT_EQ(anim.name, kClips[a]);
    const int input = anim.samplers.at(0).input;
    EXPECT_EQ(m.accessors[input].minValues.at(0), 0.0);
    for (const auto& s : anim.samplers) {
      EXPECT_EQ(s.input, input) << anim.name;
      EXPECT_EQ(s.interpolation, "LINEAR");
    }
    for (const auto& ch : anim.channels) EXPECT_TRUE(joints.count(ch.target_node)) << anim.name;
    // Looping clips end in their first pose.
    const bool loops = anim.name == "Idle" || anim.name == "Walk" || anim.name == "Run" || anim.name == "Fall";
    if (!loops) continue;
    for (const auto& s : anim.samplers) {
      const auto& out = m.accessors[s.output];
      const int width = out.type == TINYGLTF_TYPE_VEC4 ? 4 : 3;
      const float* v = data<float>(s.output);
      for (int k = 0; k < width; ++k) EXPECT_EQ(v[k], v[(out.count - 1) * width + k]) << anim.name;
    }
  }
}

TEST_P(Character, WalkAndRunSwingArmsAgainstLegsWithFeetMeetingTheGround) {
  for (const char* clip : {"Walk", "Run"}) {
    const float d = duration(clip);
    for (float t : {0.0f, 0.5f}) {
      // At the start the left foot is forward and the left hand back; half a cycle later the other way round.
      const float sign = t == 0.0f ? 1.0f : -1.0f;
      const V3 fl = at(clip, t * d, "foot.L"), fr = at(clip, t * d, "foot.R");
      const V3 hl = at(clip, t * d, "hand.L"), hr = at(clip, t * d, "hand.R");
      EXPECT_GT(sign * (fl.z - fr.z), 0.1f) << clip << " " << t;
      EXPECT_LT(sign * (hl.z - hr.z), -0.05f) << clip << " " << t;
    }
    // Through the cycle the lowest point of the figure never sinks into the ground; the walk's quick steps
    // barely leave it, and the run has moments with both feet well off the ground.
    int airborne = 0;
    for (int k = 0; k < 20; ++k) {
      const auto pts = chargen_preview::skinned_positions(model(), chargen_preview::pose(model(), clip, d * k / 20));
      float lo = 1e9f;
      for (const V3& p : pts) lo = std::min(lo, p.y);
      EXPECT_GT(lo, -0.012f) << clip << " key " << k;
      if (std::string(clip) == "Walk") {
        EXPECT_LT(lo, 0.02f) << clip << " key " << k;
      }
      airborne += lo > 0.03f;
    }
    if (std::string(clip) == "Run") {
      EXPECT_GT(airborne, 0);
    }
  }
}

TEST_P(Character, StrikesDodgeRecoilAndFallLookLikeTheirNames) {
  // The three strikes reach to different places: across to the left, across to the right, down in front.
  const V3 a1 = at("Attack1", 0.2f, "hand.R"), a2 = at("Attack2", 0.21f, "hand.R"), a3 = at("Attack3", 0.31f, "hand.R");
  EXPECT_GT(a1.x, 0.05f);
  EXPECT_LT(a2.x, -0.1f);
  EXPECT_GT(at("Attack3", 0.18f, "hand.R").y, at("Attack3", 0.18f, "head").y);
  EXPECT_LT(a3.y, at("Attack3", 0.31f, "chest").y);
  // The dodge rolls: half-way through, the head is below the hips.
  EXPECT_LT(at("Dodge", 0.27f, "head").y, at("Dodge", 0.27f, "hips").y);
  EXPECT_GT(at("Dodge", duration("Dodge"), "head").y, 0.9f * at("", 0, "head").y);
  // The recoil throws the head back.
  EXPECT_LT(at("Hurt", 0.08f, "head").z - at("Hurt", 0.08f, "chest").z,
            at("Idle", 0, "head").z - at("Idle", 0, "chest").z - 0.02f);
  // Falling, both hands stay above the shoulders.
  for (int k = 0; k < 8; ++k) {
    const float t = duration("Fall") * k / 8;
    EXPECT_GT(at("Fall", t, "hand.L").y, at("Fall", t, "upper_arm.L").y);
    EXPECT_GT(at("Fall", t, "hand.R").y, at("Fall", t, "upper_arm.R").y);
  }
  // Idle breathes: the chest moves between two moments of the cycle.
  const V3 c0 = at("Idle", 0.6f, "head"), c1 = at("Idle", 1.8f, "head");
  EXPECT_GT(std::fabs(c0.y - c1.y) + std::fabs(c0.z - c1.z), 0.002f);
}

TEST_P(Character, OutfitStepsShowLessClothingUntilOnlyTheFigureRemains) {
  size_t last = SIZE_MAX;
  for (int mode = 0; mode < 4; ++mode) {
    const auto pic = chargen_preview::render(model(), {"Idle", 0, mode, 0, 160});
    size_t clothing = 0, figure = 0;
    for (uint8_t c : pic.category) clothing += c < 5, figure += c == 5;
    EXPECT_LT(clothing, last) << "mode " << mode;
    EXPECT_GT(figure, 300u) << "mode " << mode;
    last = clothing;
  }
  EXPECT_EQ(last, 0u);
}

// The game moves the player at 6 units a second whenever Walk or Run plays and draws the model at twice its size:
// a planted foot must travel backwards at 3 model units a second to stand still on the ground.
TEST_P(Character, PlantedFeetStandStillOnTheGroundWhileWalkingAndRunning) {
  constexpr float kBodySpeed = 6.0f / 2.0f, kFrame = 1.0f / 60.0f;
  const float rest_ankle = at("", 0, "foot.L").y, rest_toe = at("", 0, "toe.L").y;
  for (const char* clip : {"Walk", "Run"}) {
    const float d = duration(clip);
    for (const char* side : {"L", "R"}) {
      const std::string foot = std::string("foot.") + side, toe = std::string("toe.") + side;
      int planted = 0, frames = 0;
      float worst = 0;
      // Frame by frame as the game shows it, from a few starting points between the clip's keys.
      for (float start : {0.0f, 0.25f, 0.5f, 0.75f}) {
        V3 last_a = at(clip, start * kFrame, foot), last_t = at(clip, start * kFrame, toe);
        for (float t = (start + 1) * kFrame; t <= d; t += kFrame) {
          const V3 a = at(clip, t, foot), tp = at(clip, t, toe);
          auto down = [&](V3 ankle, V3 toe_at) {
            return ankle.y < rest_ankle + 0.003f && toe_at.y < rest_toe + 0.003f;
          };
          ++frames;
          if (down(a, tp) && down(last_a, last_t)) {
            ++planted;
            // Ground speed: the foot's motion in the model plus the body's forward motion.
            for (const auto& [p0, p1] : {std::pair{last_a, a}, std::pair{last_t, tp}}) {
              const float vx = (p1.x - p0.x) / kFrame, vz = (p1.z - p0.z) / kFrame + kBodySpeed;
              worst = std::max(worst, std::sqrt(vx * vx + vz * vz));
            }
          }
          last_a = a, last_t = tp;
        }
      }
      EXPECT_GT(planted, frames / 10) << clip << " " << foot << " is hardly ever on the ground";
      EXPECT_LT(worst, 0.1f * kBodySpeed) << clip << " " << foot << " slides on the ground";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, Character, ::testing::ValuesIn(kNames));

// Legs and hands never pass through a skirt's cloth: in every clip, sampled 30 times a second, the way from each
// hip down the leg's bones to each leg vertex, and from each shoulder down the arm to each hand vertex, crosses no
// triangle of the skirt. Legs leave the skirt only through its hem.
class Skirted : public Character {
 protected:
  struct Part {
    std::vector<int> chain;    // joint nodes from the root of the limb down
    std::vector<size_t> vertices;  // indices into the skinned vertex list
    std::vector<int> bone;     // per vertex: the chain position of its strongest joint
  };
};

bool segment_hits_triangle(V3 p, V3 q, V3 a, V3 b, V3 c) {
  // Moller-Trumbore on the segment p..q.
  const V3 d = q - p, e1 = b - a, e2 = c - a;
  const V3 h = chargen::cross(d, e2);
  const float det = chargen::dot(e1, h);
  if (std::fabs(det) < 1e-12f) return false;
  const float f = 1.0f / det;
  const V3 s = p - a;
  const float u = f * chargen::dot(s, h);
  if (u < 0 || u > 1) return false;
  const V3 qv = chargen::cross(s, e1);
  const float v = f * chargen::dot(d, qv);
  if (v < 0 || u + v > 1) return false;
  const float t = f * chargen::dot(e2, qv);
  return t > 0 && t < 1;
}

TEST_P(Skirted, LegsAndHandsStayOnTheirSideOfTheSkirt) {
  const auto& m = model();
  std::map<std::string, int> node;
  for (size_t i = 0; i < m.nodes.size(); ++i) node[m.nodes[i].name] = int(i);
  const auto& joints = m.skins[0].joints;
  // Limbs: each leg from the thigh down, each arm from the upper arm down.
  std::vector<std::vector<std::string>> limbs = {{"thigh.L", "shin.L", "foot.L", "toe.L"},
                                                 {"thigh.R", "shin.R", "foot.R", "toe.R"},
                                                 {"upper_arm.L", "forearm.L", "hand.L"},
                                                 {"upper_arm.R", "forearm.R", "hand.R"}};
  std::vector<Part> parts(limbs.size());
  for (size_t l = 0; l < limbs.size(); ++l)
    for (const auto& name : limbs[l]) parts[l].chain.push_back(node.at(name));
  // Sort the vertices of the body and the legwear into limbs by their strongest joint; find the skirt's triangles.
  std::vector<std::array<size_t, 3>> skirt;
  const float crotch_y = at("", 0, "thigh.L").y - 0.05f * at("", 0, "head").y;
  size_t base = 0;
  for (const auto& mesh : m.meshes)
    for (const auto& prim : mesh.primitives) {
      const std::string material = m.materials[prim.material].name;
      const size_t n = m.accessors[prim.attributes.at("POSITION")].count;
      const uint8_t* j = data<uint8_t>(prim.attributes.at("JOINTS_0"));
      const float* w = data<float>(prim.attributes.at("WEIGHTS_0"));
      const bool skin_or_legwear = material == "body" || outfit_category(material) == 3;
      if (material.find("skirt") != std::string::npos) {
        const auto& ia = m.accessors[prim.indices];
        for (size_t t = 0; t + 2 < ia.count; t += 3) {
          std::array<size_t, 3> tri;
          for (int k = 0; k < 3; ++k)
            tri[k] = base + (ia.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT ? data<uint16_t>(prim.indices)[t + k]
                                                                                         : data<uint32_t>(prim.indices)[t + k]);
          skirt.push_back(tri);
        }
      }
      const float* rest = data<float>(prim.attributes.at("POSITION"));
      for (size_t i = 0; skin_or_legwear && i < n; ++i) {
        const int strongest = int(std::max_element(w + i * 4, w + i * 4 + 4) - (w + i * 4));
        const int joint_node = joints[j[i * 4 + strongest]];
        for (size_t l = 0; l < parts.size(); ++l) {
          // The top of a leg, above the crotch, belongs to the hips that the skirt hangs from.
          if (l < 2 && rest[i * 3 + 1] > crotch_y) continue;
          Part& part = parts[l];
          auto it = std::find(part.chain.begin(), part.chain.end(), joint_node);
          if (it == part.chain.end()) continue;
          part.vertices.push_back(base + i);
          part.bone.push_back(int(it - part.chain.begin()));
        }
      }
      base += n;
    }
  ASSERT_FALSE(skirt.empty());
  for (const auto& part : parts) ASSERT_GT(part.vertices.size(), 50u);

  for (const char* clip : kClips) {
    const float d = duration(clip);
    for (float t = 0; t <= d + 1e-4f; t += 1.0f / 30.0f) {
      const auto posed = chargen_preview::pose(m, clip, t);
      const auto pts = chargen_preview::skinned_positions(m, posed);
      // Each triangle's bounds, to pass over the far ones quickly.
      std::vector<std::pair<V3, V3>> bounds;
      for (const auto& tri : skirt) {
        V3 lo = pts[tri[0]], hi = lo;
        for (size_t k : tri) {
          const V3 p = pts[k];
          lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
          hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
        }
        bounds.push_back({lo, hi});
      }
      auto crosses = [&](V3 p, V3 q) {
        const V3 lo{std::min(p.x, q.x), std::min(p.y, q.y), std::min(p.z, q.z)};
        const V3 hi{std::max(p.x, q.x), std::max(p.y, q.y), std::max(p.z, q.z)};
        for (size_t k = 0; k < skirt.size(); ++k) {
          const auto& [tlo, thi] = bounds[k];
          if (tlo.x > hi.x || thi.x < lo.x || tlo.y > hi.y || thi.y < lo.y || tlo.z > hi.z || thi.z < lo.z) continue;
          const auto& tri = skirt[k];
          if (segment_hits_triangle(p, q, pts[tri[0]], pts[tri[1]], pts[tri[2]])) return true;
        }
        return false;
      };
      for (size_t l = 0; l < parts.size(); ++l) {
        const Part& part = parts[l];
        std::vector<V3> joint_at;
        for (int jn : part.chain) joint_at.push_back(chargen::transform_point(posed.nodes[jn], {0, 0, 0}));
        std::vector<bool> bone_crosses(joint_at.size(), false);
        for (size_t b = 1; b < joint_at.size(); ++b)
          bone_crosses[b] = bone_crosses[b - 1] || crosses(joint_at[b - 1], joint_at[b]);
        int bad = 0;
        for (size_t i = 0; i < part.vertices.size(); ++i) {
          const int b = part.bone[i];
          bad += bone_crosses[b] || crosses(joint_at[b], pts[part.vertices[i]]);
        }
        EXPECT_EQ(bad, 0) << clip << " at " << t << " s: " << (l < 2 ? "leg " : "arm ") << l % 2
                          << " pokes through the skirt";
      }
    }
  }
}

// The gown as the player's camera sees it: from eight headings round the figure, at the camera's lowest and
// highest pitch, in every clip sampled 30 times a second, the gown shows its outside or its lining. Where it folds
// over itself or opens towards the camera without a lining, the back of its cloth faces the camera, and the game,
// which draws front faces only, shows a hole there with a few hem strands across it. An unlined gown open towards
// the camera shows 20 to 90 per cent of it so; slivers where the cloth turns away along the silhouette or pleats
// where two panels meet stay near a tenth.
TEST_P(Skirted, GownShowsNoHoleFromTheGameCamera) {
  constexpr float kMaxBackShare = 0.12f;
  const auto& m = model();
  std::set<int> gown;
  for (size_t i = 0; i < m.materials.size(); ++i)
    if (m.materials[i].name.find("skirt") != std::string::npos) gown.insert(int(i));
  ASSERT_FALSE(gown.empty());
  for (const char* clip : kClips) {
    const float d = duration(clip);
    float worst = 0, worst_t = 0, worst_pitch = 0;
    int worst_heading = 0;
    for (float t = 0; t <= d + 1e-4f; t += 1.0f / 30.0f) {
      const auto posed = chargen_preview::pose(m, clip, t);
      for (float pitch : {0.35f, 1.1f})
        for (int heading = 0; heading < 8; ++heading) {
          chargen_preview::View view;
          view.size = 96, view.pitch = pitch, view.yaw = std::numbers::pi_v<float> / 4 * float(heading);
          view.show_inside = true;
          const auto pic = chargen_preview::render(m, posed, view);
          int cloth = 0, back = 0;
          for (size_t i = 0; i < pic.material.size(); ++i)
            if (gown.count(pic.material[i])) ++cloth, back += pic.inside[i];
          const float share = cloth > 0 ? float(back) / float(cloth) : 0.0f;
          if (share > worst) worst = share, worst_t = t, worst_pitch = pitch, worst_heading = heading;
        }
    }
    EXPECT_LE(worst, kMaxBackShare) << clip << ": " << int(worst * 100 + 0.5f) << "% of the gown seen shows a hole at "
                                    << worst_t << " s from heading " << worst_heading << " at pitch " << worst_pitch;
  }
}

INSTANTIATE_TEST_SUITE_P(Generated, Skirted, ::testing::Values("Wyrle", "Moir"));

TEST(Characters, AtLeastOneTextureIsJpegAndEveryFileHasPng) {
  int jpeg = 0;
  for (const char* name : kNames) {
    tinygltf::Model m;
    std::string error;
    ASSERT_TRUE(chargen_preview::load(model_path(name), m, error)) << error;
    int png = 0;
    for (const auto& img : m.images) png += img.mimeType == "image/png", jpeg += img.mimeType == "image/jpeg";
    EXPECT_GT(png, 0) << name;
  }
  EXPECT_GT(jpeg, 0);
}

}  // namespace
