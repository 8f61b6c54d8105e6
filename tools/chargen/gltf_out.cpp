// Binary glTF output of a character: one skinned mesh (a primitive per material), the skeleton with a few helper
// nodes that are not joints, inverse bind matrices and the animations, all sharing one binary buffer.
#include "tools/chargen/gltf_out.h"

#include <tiny_gltf.h>

#include "tools/shared/generator_output.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <sstream>

namespace chargen {
namespace {

// Builds a tinygltf model in which every view, including image bytes, lives in the single buffer
// 0.
class Out {
 public:
  tinygltf::Model m;

  Out() {
    m.asset.version = "2.0";
    m.asset.generator = "Ulvena Fenra chargen";
    m.buffers.resize(1);
  }

  // Pads the buffer to a multiple of 4 before each view, so float and index data start aligned. It
  // returns the new view's index.
  int view(const void* data, size_t bytes, int target) {
    auto& bin = m.buffers[0].data;
    while (bin.size() % 4) bin.push_back(0);
    tinygltf::BufferView v;
    v.buffer = 0;
    v.byteOffset = bin.size();
    v.byteLength = bytes;
    v.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bin.insert(bin.end(), p, p + bytes);
    m.bufferViews.push_back(v);
    return int(m.bufferViews.size()) - 1;
  }

  // Packs a flat value array into one view. The count is values.size() / components, so 12 floats
  // as VEC3 give count 4. When `bounds` is set, it also records per-component min and max, which
  // glTF requires for POSITION and animation inputs.
  template <typename T>
  int accessor(const std::vector<T>& values, int components, int component_type, int type, int target,
               bool bounds = false, bool normalized = false) {
    tinygltf::Accessor a;
    a.bufferView = view(values.data(), values.size() * sizeof(T), target);
    a.componentType = component_type;
    a.count = values.size() / size_t(components);
    a.type = type;
    a.normalized = normalized;
    if (bounds) {
      a.minValues.assign(size_t(components), std::numeric_limits<double>::max());
      a.maxValues.assign(size_t(components), std::numeric_limits<double>::lowest());
      for (size_t i = 0; i < values.size(); ++i) {
        // Element i belongs to component i % components; for example, the y of each VEC3 is at
        // index 1, 4, 7 and so on.
        const size_t c = i % size_t(components);
        a.minValues[c] = std::min(a.minValues[c], double(values[i]));
        a.maxValues[c] = std::max(a.maxValues[c], double(values[i]));
      }
    }
    m.accessors.push_back(a);
    return int(m.accessors.size()) - 1;
  }

  int node(const std::string& name) {
    tinygltf::Node n;
    n.name = name;
    m.nodes.push_back(n);
    return int(m.nodes.size()) - 1;
  }
};

}  // namespace

std::vector<uint8_t> write_glb(const std::string& name, const Figure& fig, const std::vector<Clip>& clips) {
  Out o;
  tinygltf::Model& m = o.m;
  const Skeleton& sk = fig.skel;

  // Nodes: "Armature" (not a joint) holds the hips; a "neck.socket" that is not a joint sits between chest and
  // neck; "grip.R" and "crown" are empty helper nodes under the right hand and the head.
  const int armature = o.node("Armature");
  // Joint nodes are made in joint order right after "Armature". The skin's joint list below is
  // this same vector, so joint j of a vertex means joint_node[j].
  std::vector<int> joint_node(kJointCount);
  for (int j = 0; j < kJointCount; ++j) joint_node[j] = o.node(kJointNames[j]);
  const int socket = o.node("neck.socket");
  const int grip = o.node("grip.R");
  const int crown = o.node("crown");
  for (int j = 0; j < kJointCount; ++j) {
    const int parent = kJointParents[j];
    // Rest joints are unrotated, so a child's local translation is simply its position minus its
    // parent's. A root keeps its absolute position.
    const V3 local = parent < 0 ? sk.at[j] : sk.at[j] - sk.at[parent];
    m.nodes[joint_node[j]].translation = {local.x, local.y, local.z};
    // The neck hangs under the socket rather than directly from its parent joint. The socket
    // itself gets no translation, so it sits at the chest joint's origin.
    if (j == kNeck)
      m.nodes[socket].children.push_back(joint_node[j]);
    else if (parent < 0)
      m.nodes[armature].children.push_back(joint_node[j]);
    else
      m.nodes[joint_node[parent]].children.push_back(joint_node[j]);
  }
  m.nodes[joint_node[kChest]].children.push_back(socket);
  m.nodes[joint_node[kHandR]].children.push_back(grip);
  m.nodes[joint_node[kHead]].children.push_back(crown);
  // The grip sits half a hand length straight down from the right hand joint.
  m.nodes[grip].translation = {0, -sk.hand * 0.5f, 0};
  // The crown sits at the top of the head ellipsoid, measured from the head joint.
  m.nodes[crown].translation = {0, sk.head_centre.y + sk.head_radii.y - sk.at[kHead].y, 0};

  // Skin with inverse bind matrices: every rest joint is unrotated, so each is a pure translation.
  std::vector<float> ibm;
  for (int j = 0; j < kJointCount; ++j) {
    // Because no rest joint is rotated, each inverse bind is a translation by minus the joint's
    // rest position.
    const Mat4 inv = trs(sk.at[j] * -1.0f, Quat{}, {1, 1, 1});
    ibm.insert(ibm.end(), inv.begin(), inv.end());
  }
  tinygltf::Skin skin;
  skin.name = name;
  skin.joints = joint_node;
  skin.skeleton = joint_node[kHips];
  skin.inverseBindMatrices = o.accessor(ibm, 16, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_MAT4, -1);
  m.skins.push_back(skin);

  // Images, textures and materials (one texture per image, one material per surface).
  tinygltf::Sampler sampler;
  sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
  sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
  sampler.wrapS = sampler.wrapT = TINYGLTF_TEXTURE_WRAP_REPEAT;
  m.samplers.push_back(sampler);
  for (const EncodedImage& img : fig.images) {
    tinygltf::Image gi;
    gi.name = img.name;
    gi.mimeType = img.mime;
    // Each image gets exactly one texture, so texture indices equal indices into fig.images. That
    // lets Surface::image be used directly as a texture index.
    gi.bufferView = o.view(img.bytes.data(), img.bytes.size(), -1);
    m.images.push_back(gi);
    tinygltf::Texture t;
    t.source = int(m.images.size()) - 1;
    t.sampler = 0;
    m.textures.push_back(t);
  }

  tinygltf::Mesh mesh;
  mesh.name = name;
  for (const Surface& s : fig.surfaces) {
    // Empty surfaces get no material, so material indices can differ from positions in
    // fig.surfaces.
    if (s.indices.empty()) continue;
    tinygltf::Material mat;
    mat.name = s.material;
    mat.pbrMetallicRoughness.baseColorTexture.index = s.image;
    mat.pbrMetallicRoughness.metallicFactor = 0.0;
    mat.pbrMetallicRoughness.roughnessFactor = 0.9;
    m.materials.push_back(mat);

    std::vector<float> pos, nrm, uv, col, wts;
    std::vector<uint8_t> jnt;
    for (const Vertex& v : s.vertices) {
      pos.insert(pos.end(), {v.p.x, v.p.y, v.p.z});
      nrm.insert(nrm.end(), {v.n.x, v.n.y, v.n.z});
      uv.insert(uv.end(), {v.u, v.v});
      col.insert(col.end(), {v.color.r, v.color.g, v.color.b});
      // Each Skin is copied whole into VEC4 accessors, so it must supply exactly four joints and
      // four weights.
      jnt.insert(jnt.end(), v.skin.joints.begin(), v.skin.joints.end());
      wts.insert(wts.end(), v.skin.weights.begin(), v.skin.weights.end());
    }
    tinygltf::Primitive prim;
    const int vb = TINYGLTF_TARGET_ARRAY_BUFFER;
    prim.attributes["POSITION"] = o.accessor(pos, 3, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vb, true);
    prim.attributes["NORMAL"] = o.accessor(nrm, 3, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vb);
    prim.attributes["TEXCOORD_0"] = o.accessor(uv, 2, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC2, vb);
    prim.attributes["COLOR_0"] = o.accessor(col, 3, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC3, vb);
    prim.attributes["JOINTS_0"] = o.accessor(jnt, 4, TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE, TINYGLTF_TYPE_VEC4, vb);
    prim.attributes["WEIGHTS_0"] = o.accessor(wts, 4, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_VEC4, vb);
    // Indices use 16 bits when every vertex index fits in an unsigned short, and 32 bits
    // otherwise.
    if (s.vertices.size() <= 65535) {
      std::vector<uint16_t> idx(s.indices.begin(), s.indices.end());
      prim.indices = o.accessor(idx, 1, TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT, TINYGLTF_TYPE_SCALAR,
                                TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    } else {
      prim.indices = o.accessor(s.indices, 1, TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT, TINYGLTF_TYPE_SCALAR,
                                TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    }
    prim.material = int(m.materials.size()) - 1;
    prim.mode = TINYGLTF_MODE_TRIANGLES;
    mesh.primitives.push_back(prim);
  }
  m.meshes.push_back(mesh);
  // The mesh node sits at the scene root beside "Armature"; the skin, not this node's place,
  // drives its vertices.
  const int body = o.node(name);
  m.nodes[body].mesh = 0;
  m.nodes[body].skin = 0;

  // Animations: one time track per clip shared by every channel; rotations of every joint, the hips' position.
  for (const Clip& c : clips) {
    tinygltf::Animation anim;
    anim.name = c.name;
    // All channels of one clip share this time accessor, so each pose list must have one entry per
    // time. The accessor's min and max are the ones glTF requires for sampler input.
    const int input = o.accessor(c.times, 1, TINYGLTF_COMPONENT_TYPE_FLOAT, TINYGLTF_TYPE_SCALAR, -1, true);
    auto channel = [&](int node, const char* path, const std::vector<float>& values, int type, int comps) {
      tinygltf::AnimationSampler smp;
      smp.input = input;
      smp.output = o.accessor(values, comps, TINYGLTF_COMPONENT_TYPE_FLOAT, type, -1);
      smp.interpolation = "LINEAR";
      anim.samplers.push_back(smp);
      tinygltf::AnimationChannel ch;
      ch.sampler = int(anim.samplers.size()) - 1;
      ch.target_node = node;
      ch.target_path = path;
      anim.channels.push_back(ch);
    };
    std::vector<float> trans;
    for (const Pose& p : c.poses) {
      // The hips' node translation is its absolute rest position, since it has no parent joint.
      // Each keyframe is therefore the rest position plus the pose's root offset.
      const V3 t = sk.at[kHips] + p.root;
      trans.insert(trans.end(), {t.x, t.y, t.z});
    }
    channel(joint_node[kHips], "translation", trans, TINYGLTF_TYPE_VEC3, 3);
    for (int j = 0; j < kJointCount; ++j) {
      std::vector<float> rot;
      for (const Pose& p : c.poses) {
        // Rotations are normalized before writing, in glTF's x, y, z, w order.
        const Quat q = unit(p.rot[j]);
        rot.insert(rot.end(), {q.x, q.y, q.z, q.w});
      }
      channel(joint_node[j], "rotation", rot, TINYGLTF_TYPE_VEC4, 4);
    }
    m.animations.push_back(anim);
  }

  tinygltf::Scene scene;
  scene.name = name;
  // Only the two top-level nodes are listed; the joints and helper nodes are reached through
  // "Armature".
  scene.nodes = {armature, body};
  m.scenes.push_back(scene);
  m.defaultScene = 0;

  return generator::glb_bytes(m);
}

}  // namespace chargen
