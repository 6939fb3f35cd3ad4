#include "export/uGltfBuilder.h"

#include <cmath>

#include "io/TextEncoding.h"

namespace tarvel::gltf {

float FiniteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

std::string FramesOutsideText(std::uint32_t start, std::uint32_t end, const char* what,
                              std::uint32_t frames) {
    return "Frames " + std::to_string(start) + " to " + std::to_string(end) + " are outside the " + what +
           "'s frames 0 to " + std::to_string(frames - 1);
}

std::string RangeName(std::uint32_t start, std::uint32_t end) {
    return "Frames " + std::to_string(start) + "-" + std::to_string(end);
}

// ---------------------------------------------------------------------------------------------------------------
// Axes

TVec3 ToYUp(const TVec3& g) {
    return {g.X, g.Z, -g.Y};
}

namespace {

TMat3 AxisChange() {
    TMat3 c;
    c.M = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    return c;
}

} // namespace

TMat3 RotationToYUp(const TMat3& l) {
    const TMat3 c = AxisChange();
    return c * l * c.Transposed();
}

TNodeTRS ToNodeTRS(const TVec3& translation, const TMat3& linear, double scale) {
    TNodeTRS n;
    const TVec3 t = scale * ToYUp(translation);
    TMat3 rotation;
    TVec3 s;
    DecomposeRotationScale(RotationToYUp(linear), rotation, s);
    const TQuat q = MatrixToQuat(rotation);
    n.T[0] = static_cast<float>(t.X);
    n.T[1] = static_cast<float>(t.Y);
    n.T[2] = static_cast<float>(t.Z);
    n.R[0] = static_cast<float>(q.X);
    n.R[1] = static_cast<float>(q.Y);
    n.R[2] = static_cast<float>(q.Z);
    n.R[3] = static_cast<float>(q.W);
    n.S[0] = static_cast<float>(s.X);
    n.S[1] = static_cast<float>(s.Y);
    n.S[2] = static_cast<float>(s.Z);
    return n;
}

TRigid NodeMatrix(const TNodeTRS& n) {
    TRigid r;
    const double x = n.R[0], y = n.R[1], z = n.R[2], w = n.R[3];
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    r.R = QuatToMatrix({x / len, y / len, z / len, w / len});
    r.T = {n.T[0], n.T[1], n.T[2]};
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Buffer, views and accessors

TBuilder::TBuilder(tinygltf::Model& model) : M(model) {
    M = tinygltf::Model{};
    M.asset.version = "2.0";
    M.buffers.emplace_back();
}

int TBuilder::AddView(const void* data, std::size_t bytes, int target) {
    std::vector<unsigned char>& buf = M.buffers[0].data;
    if (buf.size() + bytes + 4 > MaxGltfBytes) {
        TooLarge = true;
        bytes = 0;
    }
    while (buf.size() % 4 != 0)
        buf.push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = buf.size();
    view.byteLength = bytes;
    view.target = target;
    const auto* b = static_cast<const unsigned char*>(data);
    buf.insert(buf.end(), b, b + bytes);
    M.bufferViews.push_back(view);
    return static_cast<int>(M.bufferViews.size() - 1);
}

int TBuilder::AddFloats(std::vector<float> values, int components, int target, bool bounds) {
    const std::size_t count = values.size() / static_cast<std::size_t>(components);
    for (float& v : values)
        if (!std::isfinite(v)) {
            NonFinite = true;
            v = 0.0f;
        }
    tinygltf::Accessor a;
    a.bufferView = AddView(values.data(), values.size() * sizeof(float), target);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = count;
    a.type = components == 1   ? TINYGLTF_TYPE_SCALAR
             : components == 2 ? TINYGLTF_TYPE_VEC2
             : components == 3 ? TINYGLTF_TYPE_VEC3
             : components == 4 ? TINYGLTF_TYPE_VEC4
                               : TINYGLTF_TYPE_MAT4;
    if (bounds) {
        a.minValues.assign(static_cast<std::size_t>(components), 0.0);
        a.maxValues.assign(static_cast<std::size_t>(components), 0.0);
        for (std::size_t i = 0; i < count; ++i) {
            for (std::size_t c = 0; c < static_cast<std::size_t>(components); ++c) {
                const double v = values[i * static_cast<std::size_t>(components) + c];
                if (i == 0 || v < a.minValues[c]) a.minValues[c] = v;
                if (i == 0 || v > a.maxValues[c]) a.maxValues[c] = v;
            }
        }
    }
    M.accessors.push_back(a);
    return static_cast<int>(M.accessors.size() - 1);
}

int TBuilder::AddIndices(const std::vector<std::uint32_t>& indices, std::size_t vertexCount) {
    tinygltf::Accessor a;
    if (vertexCount <= 65535) {
        std::vector<std::uint16_t> shorts(indices.begin(), indices.end());
        a.bufferView = AddView(shorts.data(), shorts.size() * 2, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    } else {
        a.bufferView = AddView(indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    }
    a.count = indices.size();
    a.type = TINYGLTF_TYPE_SCALAR;
    M.accessors.push_back(a);
    return static_cast<int>(M.accessors.size() - 1);
}

int TBuilder::AddJoints(const std::vector<std::uint16_t>& joints, bool bytes) {
    tinygltf::Accessor a;
    if (bytes) {
        std::vector<std::uint8_t> small(joints.begin(), joints.end());
        a.bufferView = AddView(small.data(), small.size(), TINYGLTF_TARGET_ARRAY_BUFFER);
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE;
    } else {
        a.bufferView = AddView(joints.data(), joints.size() * 2, TINYGLTF_TARGET_ARRAY_BUFFER);
        a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT;
    }
    a.count = joints.size() / 4;
    a.type = TINYGLTF_TYPE_VEC4;
    M.accessors.push_back(a);
    return static_cast<int>(M.accessors.size() - 1);
}

void TBuilder::SetNodeTRS(int index, const TNodeTRS& trs) {
    for (float v : trs.T)
        NonFinite = NonFinite || !std::isfinite(v);
    for (float v : trs.R)
        NonFinite = NonFinite || !std::isfinite(v);
    for (float v : trs.S)
        NonFinite = NonFinite || !std::isfinite(v);
    tinygltf::Node& node = M.nodes[static_cast<std::size_t>(index)];
    node.translation = {trs.T[0], trs.T[1], trs.T[2]};
    node.rotation = {trs.R[0], trs.R[1], trs.R[2], trs.R[3]};
    if (trs.S[0] != 1.0f || trs.S[1] != 1.0f || trs.S[2] != 1.0f) node.scale = {trs.S[0], trs.S[1], trs.S[2]};
}

int TBuilder::AddNode(const std::string& name) {
    tinygltf::Node n;
    n.name = name;
    M.nodes.push_back(n);
    return static_cast<int>(M.nodes.size() - 1);
}

void TBuilder::AddChannel(tinygltf::Animation& anim, int node, const char* path, int input, int output,
                          const char* interpolation) {
    tinygltf::AnimationSampler s;
    s.input = input;
    s.output = output;
    s.interpolation = interpolation;
    anim.samplers.push_back(s);
    tinygltf::AnimationChannel c;
    c.sampler = static_cast<int>(anim.samplers.size() - 1);
    c.target_node = node;
    c.target_path = path;
    anim.channels.push_back(c);
}

int TBuilder::AddTimes(std::uint32_t keys, double fps) {
    std::vector<float> times(keys);
    for (std::uint32_t k = 0; k < keys; ++k) {
        times[k] = static_cast<float>(static_cast<double>(k) / fps);
        if (k > 0 && !(times[k] > times[k - 1])) NonFinite = true;
    }
    return AddFloats(times, 1, 0, true);
}

void AppendTRS(std::vector<float>& t, std::vector<float>& r, std::vector<float>& s, const TNodeTRS& trs) {
    t.insert(t.end(), trs.T, trs.T + 3);
    r.insert(r.end(), trs.R, trs.R + 4);
    s.insert(s.end(), trs.S, trs.S + 3);
}

void ContinuousRotations(std::vector<float>& r) {
    for (std::size_t i = 4; i + 3 < r.size(); i += 4) {
        double dot = 0.0;
        for (std::size_t k = 0; k < 4; ++k)
            dot += static_cast<double>(r[i + k]) * static_cast<double>(r[i + k - 4]);
        if (dot < 0.0)
            for (std::size_t k = 0; k < 4; ++k)
                r[i + k] = -r[i + k];
    }
}

bool AllEqual(const std::vector<float>& values, std::size_t components) {
    for (std::size_t i = components; i < values.size(); ++i)
        if (values[i] != values[i % components]) return false;
    return true;
}

void Push3(std::vector<float>& out, const TVec3& v) {
    out.push_back(static_cast<float>(v.X));
    out.push_back(static_cast<float>(v.Y));
    out.push_back(static_cast<float>(v.Z));
}

// ---------------------------------------------------------------------------------------------------------------
// The finished document

namespace {

// Names come from model and shader files, whose bytes are Latin-1 text more often than UTF-8; JSON needs
// UTF-8.
void MakeUtf8(std::string& s) {
    s = AsUtf8(s);
}

void MakeNamesUtf8(tinygltf::Model& m) {
    for (auto& x : m.nodes)
        MakeUtf8(x.name);
    for (auto& x : m.meshes)
        MakeUtf8(x.name);
    for (auto& x : m.materials)
        MakeUtf8(x.name);
    for (auto& x : m.images)
        MakeUtf8(x.name);
    for (auto& x : m.animations)
        MakeUtf8(x.name);
    for (auto& x : m.skins)
        MakeUtf8(x.name);
    MakeUtf8(m.asset.generator);
}

} // namespace

bool FinishScene(TBuilder& b, const std::vector<int>& roots, const std::string& generator,
                 TGltfResult& result) {
    tinygltf::Scene scene;
    scene.nodes = roots;
    b.M.scenes.push_back(scene);
    b.M.defaultScene = 0;
    b.M.asset.generator = generator;
    if (b.M.buffers[0].data.empty()) b.M.buffers.clear();
    MakeNamesUtf8(b.M);
    if (b.NonFinite) result.Error = NonFiniteText;
    if (b.TooLarge) result.Error = TooLargeText;
    return !b.NonFinite && !b.TooLarge;
}

} // namespace tarvel::gltf
