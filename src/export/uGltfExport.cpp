#include "export/uGltfExport.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <sstream>
#include <tiny_gltf.h>

#include "export/uRigid.h"
#include "export/uSkinPose.h"
#include "images/uImages.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "io/TextEncoding.h"
#include "models/uPose.h"

namespace tarvel {

namespace {

// The largest buffer an export makes and the largest file it writes; the estimate checked before anything is
// made counts the data, the work arrays and, per accessor and animation channel, their records.
constexpr std::uint64_t MaxGltfBytes = std::uint64_t{256} << 20;
constexpr std::uint64_t AccessorCost = 2048;
constexpr std::uint64_t ChannelCost = 512;
constexpr const char* TooLargeText = "The glTF file would be larger than 256 MiB";
constexpr const char* NonFiniteText = "The model holds values that are not finite numbers (NaN or infinity)";

float FiniteOrZero(float v) {
    return std::isfinite(v) ? v : 0.0f;
}

std::string FramesOutsideText(std::uint32_t start, std::uint32_t end, const char* what,
                              std::uint32_t frames) {
    return "Frames " + std::to_string(start) + " to " + std::to_string(end) + " are outside the " + what +
           "'s frames 0 to " + std::to_string(frames - 1);
}

// ---------------------------------------------------------------------------------------------------------------
// Axes: game (z up) to glTF (y up).

TVec3 ToYUp(const TVec3& g) {
    return {g.X, g.Z, -g.Y};
}

TMat3 AxisChange() {
    TMat3 c;
    c.M = {{{1, 0, 0}, {0, 0, 1}, {0, -1, 0}}};
    return c;
}

TMat3 RotationToYUp(const TMat3& l) {
    const TMat3 c = AxisChange();
    return c * l * c.Transposed();
}

// A node's translation, rotation and scale as stored.
struct TNodeTRS {
    float T[3] = {0, 0, 0};
    float R[4] = {0, 0, 0, 1};
    float S[3] = {1, 1, 1};
};

// A game-space placement (translation and linear map) as a glTF node transform.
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

// The placement of stored joint values (translation and rotation; joints have no scale) as a viewer
// evaluates them, in double.
TRigid NodeMatrix(const TNodeTRS& n) {
    TRigid r;
    const double x = n.R[0], y = n.R[1], z = n.R[2], w = n.R[3];
    const double len = std::sqrt(x * x + y * y + z * z + w * w);
    r.R = QuatToMatrix({x / len, y / len, z / len, w / len});
    r.T = {n.T[0], n.T[1], n.T[2]};
    return r;
}

// ---------------------------------------------------------------------------------------------------------------
// Buffer, views and accessors.

class TBuilder {
  public:
    explicit TBuilder(tinygltf::Model& model) : M(model) {
        M = tinygltf::Model{};
        M.asset.version = "2.0";
        M.buffers.emplace_back();
    }

    tinygltf::Model& M;
    // A value that is not a finite number was met (and written as 0): the document must not be used.
    bool NonFinite = false;
    // The buffer would pass MaxGltfBytes (what passed it was left out): the document must not be used.
    bool TooLarge = false;

    int AddView(const void* data, std::size_t bytes, int target) {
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

    // Floats in groups of components (1 scalar, 2, 3, 4 vectors, 16 matrices).
    int AddFloats(std::vector<float> values, int components, int target, bool bounds) {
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

    int AddIndices(const std::vector<std::uint32_t>& indices, std::size_t vertexCount) {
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

    int AddJoints(const std::vector<std::uint16_t>& joints, bool bytes) {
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

    void SetNodeTRS(int index, const TNodeTRS& trs) {
        for (float v : trs.T)
            NonFinite = NonFinite || !std::isfinite(v);
        for (float v : trs.R)
            NonFinite = NonFinite || !std::isfinite(v);
        for (float v : trs.S)
            NonFinite = NonFinite || !std::isfinite(v);
        tinygltf::Node& node = M.nodes[static_cast<std::size_t>(index)];
        node.translation = {trs.T[0], trs.T[1], trs.T[2]};
        node.rotation = {trs.R[0], trs.R[1], trs.R[2], trs.R[3]};
        if (trs.S[0] != 1.0f || trs.S[1] != 1.0f || trs.S[2] != 1.0f)
            node.scale = {trs.S[0], trs.S[1], trs.S[2]};
    }

    int AddNode(const std::string& name) {
        tinygltf::Node n;
        n.name = name;
        M.nodes.push_back(n);
        return static_cast<int>(M.nodes.size() - 1);
    }

    // An animation channel whose sampler takes the given times and values.
    static void AddChannel(tinygltf::Animation& anim, int node, const char* path, int input, int output,
                           const char* interpolation = "LINEAR") {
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

    // Key times k / fps; they must rise strictly, so a rate whose keys fall together counts as not finite.
    int AddTimes(std::uint32_t keys, double fps) {
        std::vector<float> times(keys);
        for (std::uint32_t k = 0; k < keys; ++k) {
            times[k] = static_cast<float>(static_cast<double>(k) / fps);
            if (k > 0 && !(times[k] > times[k - 1])) NonFinite = true;
        }
        return AddFloats(times, 1, 0, true);
    }
};

void AppendTRS(std::vector<float>& t, std::vector<float>& r, std::vector<float>& s, const TNodeTRS& trs) {
    t.insert(t.end(), trs.T, trs.T + 3);
    r.insert(r.end(), trs.R, trs.R + 4);
    s.insert(s.end(), trs.S, trs.S + 3);
}

// Rotations of consecutive keys on the same side of the sphere, so that interpolation takes the short way.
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
// Materials and pictures.

bool PictureHasTransparency(const TImageData& image) {
    if (!image.HasAlpha) return false;
    for (std::size_t i = 3; i < image.Pixels.size(); i += 4)
        if (image.Pixels[i] != 255) return true;
    return false;
}

class TMaterials {
  public:
    TMaterials(TBuilder& b, TGltfResult& result) : B_(b), Result_(result) {}

    int MaterialFor(const TGltfMaterial& m) {
        const std::string key = m.Name + '\n' + m.TextureFile + '\n' + std::to_string(int(m.AlphaMode)) +
                                '\n' + std::to_string(m.AlphaCutoff) + (m.DoubleSided ? "d" : "") +
                                (m.Clamp ? "c" : "");
        const auto found = Materials_.find(key);
        if (found != Materials_.end()) return found->second;

        tinygltf::Material mat;
        mat.name = m.Name;
        mat.pbrMetallicRoughness.metallicFactor = 0.0;
        mat.pbrMetallicRoughness.roughnessFactor = 1.0;
        mat.doubleSided = m.DoubleSided;
        bool transparent = false;
        const int texture = m.TextureFile.empty() ? -1 : TextureFor(m, transparent);
        if (texture >= 0) mat.pbrMetallicRoughness.baseColorTexture.index = texture;
        if (texture >= 0 && m.AlphaMode == TGltfAlphaMode::Mask) {
            mat.alphaMode = "MASK";
            mat.alphaCutoff = m.AlphaCutoff;
        } else if (texture >= 0 && m.AlphaMode == TGltfAlphaMode::Blend && transparent) {
            mat.alphaMode = "BLEND";
        }
        B_.M.materials.push_back(mat);
        const int index = static_cast<int>(B_.M.materials.size() - 1);
        Materials_[key] = index;
        return index;
    }

  private:
    TBuilder& B_;
    TGltfResult& Result_;
    std::map<std::string, int> Materials_;
    struct TPicture {
        int Image = -1;
        bool Transparent = false;
    };
    std::map<std::string, TPicture> Pictures_;
    std::map<std::pair<int, bool>, int> Textures_;

    int TextureFor(const TGltfMaterial& m, bool& transparent) {
        auto found = Pictures_.find(m.TextureFile);
        if (found == Pictures_.end()) found = Pictures_.emplace(m.TextureFile, Embed(m.TextureFile)).first;
        const TPicture& picture = found->second;
        transparent = picture.Transparent;
        if (picture.Image < 0) return -1;
        const auto key = std::make_pair(picture.Image, m.Clamp);
        const auto t = Textures_.find(key);
        if (t != Textures_.end()) return t->second;

        tinygltf::Sampler sampler;
        sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
        sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
        sampler.wrapS = sampler.wrapT =
            m.Clamp ? TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE : TINYGLTF_TEXTURE_WRAP_REPEAT;
        B_.M.samplers.push_back(sampler);
        tinygltf::Texture texture;
        texture.sampler = static_cast<int>(B_.M.samplers.size() - 1);
        texture.source = picture.Image;
        B_.M.textures.push_back(texture);
        const int index = static_cast<int>(B_.M.textures.size() - 1);
        Textures_[key] = index;
        return index;
    }

    TPicture Embed(const std::string& file) {
        TPicture picture;
        const TImageKind kind = ImageKindOfExtension(ExtractFileExt(file));
        std::vector<std::uint8_t> bytes;
        std::string mime;
        try {
            if (kind == TImageKind::JPG) {
                if (!ReadWholeFile(file, bytes)) return picture;
                TImageData check;
                if (!DecodeJPEG(bytes, check)) return picture;
                mime = "image/jpeg";
            } else if (kind != TImageKind::Unknown) {
                TImageData image;
                if (!DecodeImageFile(file, image) || !EncodePNG(image, bytes)) return picture;
                picture.Transparent = PictureHasTransparency(image);
                mime = "image/png";
            } else {
                return picture;
            }
        } catch (const EFileError&) {
            return picture;
        }
        tinygltf::Image image;
        image.name = ChangeFileExt(ExtractFileName(file), "");
        image.mimeType = mime;
        image.bufferView = B_.AddView(bytes.data(), bytes.size(), 0);
        B_.M.images.push_back(image);
        picture.Image = static_cast<int>(B_.M.images.size() - 1);
        ++Result_.Textures;
        return picture;
    }
};

TGltfMaterial SurfaceMaterial(const TGltfOptions& options, std::size_t surface, const std::string& shader) {
    if (surface < options.Materials.size()) return options.Materials[surface];
    TGltfMaterial m;
    m.Name = shader;
    return m;
}

// Triangles wound the other way round; triangles naming a vertex the surface does not have are left out.
template <typename TTriangle>
std::vector<std::uint32_t> ReversedTriangles(const std::vector<TTriangle>& triangles,
                                             std::size_t vertexCount) {
    std::vector<std::uint32_t> out;
    out.reserve(triangles.size() * 3);
    for (const TTriangle& t : triangles) {
        const auto a = static_cast<std::uint32_t>(t.Indexes[0]), b = static_cast<std::uint32_t>(t.Indexes[1]),
                   c = static_cast<std::uint32_t>(t.Indexes[2]);
        if (a >= vertexCount || b >= vertexCount || c >= vertexCount) continue;
        out.insert(out.end(), {a, c, b});
    }
    return out;
}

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

// Completes the document; false (with the reason) when it met a value that is not finite or grew too large.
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

std::string RangeName(std::uint32_t start, std::uint32_t end) {
    return "Frames " + std::to_string(start) + "-" + std::to_string(end);
}

// ---------------------------------------------------------------------------------------------------------------
// MD3

TVec3 MD3Position(const TMD3Vertex& v) {
    return {v.X / 64.0, v.Y / 64.0, v.Z / 64.0};
}

TVec3 MD3Normal(const TMD3Vertex& v) {
    return ToVec3(DecodeNormal(v.Normal));
}

TNodeTRS MD3TagTRS(const TMD3Tag& tag, double scale) {
    return ToNodeTRS(
        ToVec3(tag.Origin),
        TMat3::FromColumns(ToVec3(tag.Axis.Rows[0]), ToVec3(tag.Axis.Rows[1]), ToVec3(tag.Axis.Rows[2])),
        scale);
}

bool BuildMD3(const TMD3& model, const TGltfOptions& options, tinygltf::Model& out, TGltfResult& result) {
    const THeader& h = model.Header;
    const std::uint32_t frameCount = static_cast<std::uint32_t>(std::max(0, h.NumFrames));
    if (frameCount == 0 || h.Frames.size() < frameCount) {
        result.Error = "The model has no frames";
        return false;
    }
    std::uint32_t start = 0, end = frameCount - 1;
    if (options.FramesGiven) {
        start = options.Start;
        end = options.End;
        if (start > end || end >= frameCount) {
            result.Error = FramesOutsideText(start, end, "model", frameCount);
            return false;
        }
    }
    const std::uint32_t keys = end - start + 1;
    const double scale = options.Scale;
    // The size before anything is made: morph targets grow with frames times vertices, the frame weights with
    // the square of the frames; every surface has two accessors per frame, every tag three channels.
    const auto tags = static_cast<std::uint64_t>(std::max(0, h.NumTags));
    std::uint64_t bytes =
        static_cast<std::uint64_t>(keys) * keys * 4 + tags * keys * 40 + tags * 3 * ChannelCost;
    for (const TSurface& s : h.Surfaces)
        bytes += static_cast<std::uint64_t>(std::max(0, s.NumVerts)) * (32 + std::uint64_t{keys} * 24) +
                 static_cast<std::uint64_t>(std::max(0, s.NumTriangles)) * 12 +
                 (4 + 2 * std::uint64_t{keys}) * AccessorCost + ChannelCost;
    if (bytes > MaxGltfBytes) {
        result.Error = TooLargeText;
        return false;
    }

    TBuilder b(out);
    TMaterials materials(b, result);
    std::vector<int> roots;
    tinygltf::Animation anim;
    anim.name = RangeName(start, end);
    const int times = keys > 1 ? b.AddTimes(keys, options.FPS) : -1;
    int weights = -1;

    for (std::size_t si = 0; si < h.Surfaces.size(); ++si) {
        const TSurface& s = h.Surfaces[si];
        const auto verts = static_cast<std::size_t>(std::max(0, s.NumVerts));
        if (verts == 0 || s.Vertices.size() < verts * (static_cast<std::size_t>(end) + 1) ||
            s.TexCoords.size() < verts) {
            ++result.SkippedSurfaces;
            continue;
        }
        const std::vector<std::uint32_t> indices = ReversedTriangles(s.Triangles, verts);
        if (indices.empty()) {
            ++result.SkippedSurfaces;
            continue;
        }
        const TMD3Vertex* base = &s.Vertices[static_cast<std::size_t>(start) * verts];
        std::vector<float> positions, normals, uv;
        std::vector<TVec3> basePos(verts), baseNrm(verts);
        for (std::size_t i = 0; i < verts; ++i) {
            basePos[i] = scale * ToYUp(MD3Position(base[i]));
            baseNrm[i] = ToYUp(MD3Normal(base[i]));
            Push3(positions, basePos[i]);
            Push3(normals, baseNrm[i]);
            uv.push_back(FiniteOrZero(s.TexCoords[i].S));
            uv.push_back(FiniteOrZero(1.0f - s.TexCoords[i].T)); // the reader turned t over for drawing
        }
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.attributes["POSITION"] = b.AddFloats(positions, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
        prim.attributes["NORMAL"] = b.AddFloats(normals, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.attributes["TEXCOORD_0"] = b.AddFloats(uv, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.indices = b.AddIndices(indices, verts);
        const std::string shader = s.Shaders.empty() ? std::string() : ArrayToName(s.Shaders[0].Name);
        TGltfMaterial m = SurfaceMaterial(options, si, shader);
        if (m.Name.empty()) m.Name = ArrayToName(s.Name);
        prim.material = materials.MaterialFor(m);

        tinygltf::Mesh mesh;
        mesh.name = ArrayToName(s.Name);
        if (keys > 1) {
            for (std::uint32_t k = 0; k < keys; ++k) {
                const TMD3Vertex* frame = &s.Vertices[static_cast<std::size_t>(start + k) * verts];
                std::vector<float> dp, dn;
                dp.reserve(verts * 3);
                dn.reserve(verts * 3);
                for (std::size_t i = 0; i < verts; ++i) {
                    Push3(dp, scale * ToYUp(MD3Position(frame[i])) - basePos[i]);
                    Push3(dn, ToYUp(MD3Normal(frame[i])) - baseNrm[i]);
                }
                std::map<std::string, int> target;
                target["POSITION"] = b.AddFloats(dp, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
                target["NORMAL"] = b.AddFloats(dn, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
                prim.targets.push_back(target);
            }
            mesh.weights.assign(keys, 0.0);
            mesh.weights[0] = 1.0;
        }
        mesh.primitives.push_back(prim);
        b.M.meshes.push_back(mesh);
        const int node = b.AddNode(mesh.name);
        b.M.nodes[static_cast<std::size_t>(node)].mesh = static_cast<int>(b.M.meshes.size() - 1);
        roots.push_back(node);

        if (keys > 1) {
            if (weights < 0) {
                // Key k shows target k alone; between keys the weights cross over linearly, which is the
                // game's blend of two frames.
                std::vector<float> oneHot(static_cast<std::size_t>(keys) * keys, 0.0f);
                for (std::uint32_t k = 0; k < keys; ++k)
                    oneHot[static_cast<std::size_t>(k) * keys + k] = 1.0f;
                weights = b.AddFloats(oneHot, 1, 0, false);
            }
            TBuilder::AddChannel(anim, node, "weights", times, weights);
        }
    }

    const auto tagCount = static_cast<std::size_t>(std::max(0, h.NumTags));
    if (h.Tags.size() >= tagCount * frameCount) {
        for (std::size_t t = 0; t < tagCount; ++t) {
            const int node =
                b.AddNode(ArrayToName(h.Tags[static_cast<std::size_t>(start) * tagCount + t].Name));
            roots.push_back(node);
            std::vector<float> tr, rot, sc;
            for (std::uint32_t k = 0; k < keys; ++k)
                AppendTRS(tr, rot, sc,
                          MD3TagTRS(h.Tags[static_cast<std::size_t>(start + k) * tagCount + t], scale));
            ContinuousRotations(rot); // leaves the first key as it is
            b.SetNodeTRS(node, MD3TagTRS(h.Tags[static_cast<std::size_t>(start) * tagCount + t], scale));
            if (keys > 1) {
                TBuilder::AddChannel(anim, node, "translation", times, b.AddFloats(tr, 3, 0, false));
                TBuilder::AddChannel(anim, node, "rotation", times, b.AddFloats(rot, 4, 0, false));
                if (!AllEqual(sc, 3))
                    TBuilder::AddChannel(anim, node, "scale", times, b.AddFloats(sc, 3, 0, false));
            }
        }
    }

    if (roots.empty()) {
        result.Error = "The model has no surface or tag to export";
        return false;
    }
    if (!anim.channels.empty()) {
        b.M.animations.push_back(anim);
        result.Animations = 1;
    }
    result.Frames = keys;
    return FinishScene(b, roots, options.Generator, result);
}

// ---------------------------------------------------------------------------------------------------------------
// Player models

struct TClip {
    std::string Name;
    std::uint32_t First = 0;
    std::uint32_t Count = 0;
    double FPS = 20.0;
};

std::vector<TClip> PlayerClips(const TGltfOptions& options, std::uint32_t frameCount, std::string& error) {
    std::vector<TClip> clips;
    if (options.FramesGiven) {
        if (options.Start > options.End || options.End >= frameCount) {
            error = FramesOutsideText(options.Start, options.End, "animation", frameCount);
            return {};
        }
        clips.push_back({RangeName(options.Start, options.End), options.Start,
                         options.End - options.Start + 1, options.FPS});
        return clips;
    }
    for (const TANINCFrame& a : options.Animations) {
        if (a.FirstFrame < 0 || a.NumFrames <= 0 || static_cast<std::uint32_t>(a.FirstFrame) >= frameCount)
            continue;
        const auto first = static_cast<std::uint32_t>(a.FirstFrame);
        const std::uint32_t count =
            std::min<std::uint32_t>(static_cast<std::uint32_t>(a.NumFrames), frameCount - first);
        clips.push_back({a.Name, first, count, a.FPS > 0 ? static_cast<double>(a.FPS) : options.FPS});
    }
    if (clips.empty()) clips.push_back({RangeName(0, frameCount - 1), 0, frameCount, options.FPS});
    return clips;
}

// A bone's parent in the node tree: only a parent listed before it, so that the tree cannot loop.
int TreeParent(const TMDX& animation, std::size_t bone) {
    const std::int32_t p = animation.Bones[bone].Parent;
    return p >= 0 && static_cast<std::size_t>(p) < bone ? p : -1;
}

// Joint node values of one frame: each bone's placement relative to its tree parent, in glTF's axes and
// scale.
std::vector<TNodeTRS> JointTRS(const TMDX& animation, const std::vector<TRigid>& placements, double scale) {
    std::vector<TNodeTRS> out(placements.size());
    for (std::size_t b = 0; b < placements.size(); ++b) {
        const int parent = TreeParent(animation, b);
        const TRigid local = parent < 0
                                 ? placements[b]
                                 : placements[static_cast<std::size_t>(parent)].Inverse() * placements[b];
        out[b] = ToNodeTRS(local.T, local.R, scale);
        // A bone only turns and moves: no scale, not even the rounding of its rotation's columns.
        std::fill(std::begin(out[b].S), std::end(out[b].S), 1.0f);
    }
    return out;
}

// The global transforms a viewer computes from the stored joint values.
std::vector<TRigid> JointGlobals(const TMDX& animation, const std::vector<TNodeTRS>& trs) {
    std::vector<TRigid> globals(trs.size());
    for (std::size_t b = 0; b < trs.size(); ++b) {
        const int parent = TreeParent(animation, b);
        const TRigid local = NodeMatrix(trs[b]);
        globals[b] = parent < 0 ? local : globals[static_cast<std::size_t>(parent)] * local;
    }
    return globals;
}

// A rigid placement in glTF's axes and scale.
TRigid PlacementToYUp(const TRigid& r, double scale) {
    return {RotationToYUp(r.R), scale * ToYUp(r.T)};
}

// Bones of a vertex with their weights: (weight, bone), strongest first.
using TBoneSet = std::vector<std::pair<double, std::uint32_t>>;

void SortStrongestFirst(TBoneSet& bones) {
    std::stable_sort(bones.begin(), bones.end(),
                     [](const auto& x, const auto& y) { return x.first > y.first; });
}

// A vertex with more than four bones: which four it keeps is chosen by how well they reproduce the posing.
struct TWideVertex {
    std::size_t Skinned = 0; // index into the skinned surfaces
    std::size_t Vertex = 0;
    TBoneSet Bones;
};

struct TSkinnedSurface {
    std::size_t Surface = 0;
    std::vector<std::uint32_t> Indices; // wound for glTF
    std::vector<float> Positions;       // bind positions as stored
    std::vector<std::uint16_t> Joints;  // 4 per vertex
    std::vector<float> Weights;         // 4 per vertex
};

// Under a frame's skinning matrices the skinned position of bind position x is L x + C.
struct TSkinLinear {
    TMat3 L;
    TVec3 C;

    void Add(double weight, const TRigid& m) {
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                L.M[r][c] += weight * m.R.M[r][c];
        C = C + weight * m.T;
    }
    TVec3 Apply(const TVec3& x) const { return L * x + C; }
};

TSkinLinear SkinLinear(const std::vector<TRigid>& matrices, const TSkinnedSurface& ss, std::size_t v) {
    TSkinLinear s{TMat3{}, {}};
    for (std::size_t k = 0; k < 4; ++k) {
        const float w = ss.Weights[4 * v + k];
        if (w != 0.0f) s.Add(static_cast<double>(w), matrices[ss.Joints[4 * v + k]]);
    }
    return s;
}

TSkinLinear SkinLinear(const std::vector<TRigid>& matrices, const TBoneSet& bones) {
    TSkinLinear s{TMat3{}, {}};
    for (const auto& [w, bone] : bones)
        s.Add(w, matrices[bone]);
    return s;
}

// Least squares over frames for a bind position: the sum of |L x + C - target|^2.
class TBindFit {
  public:
    void Add(const TSkinLinear& s, const TVec3& target) {
        const TMat3 lt = s.L.Transposed();
        const TMat3 ltl = lt * s.L;
        for (std::size_t r = 0; r < 3; ++r)
            for (std::size_t c = 0; c < 3; ++c)
                A_.M[r][c] += ltl.M[r][c];
        B_ = B_ + lt * (target - s.C);
    }
    // False when the frames do not determine the point (its bones never turn it apart).
    bool Solve(TVec3& x) const {
        const double size = (A_.M[0][0] + A_.M[1][1] + A_.M[2][2]) / 3.0;
        const double det = A_.Determinant();
        if (!(size > 0.0) || !(std::fabs(det) > 1e-9 * size * size * size)) return false;
        // Cramer's rule.
        const auto column = [&](std::size_t col) {
            TMat3 m = A_;
            m.M[0][col] = B_.X;
            m.M[1][col] = B_.Y;
            m.M[2][col] = B_.Z;
            return m.Determinant() / det;
        };
        x = {column(0), column(1), column(2)};
        return std::isfinite(x.X) && std::isfinite(x.Y) && std::isfinite(x.Z);
    }

  private:
    TMat3 A_;
    TVec3 B_;
};

// The bind position whose skinned positions under the given bones come closest to the targets (one per frame)
// and the largest distance left. False when the frames do not determine it.
bool FitBindPosition(const TBoneSet& bones, const std::vector<const std::vector<TRigid>*>& frames,
                     const std::vector<TVec3>& targets, TVec3& x, double& largest) {
    TBindFit fit;
    for (std::size_t f = 0; f < frames.size(); ++f)
        fit.Add(SkinLinear(*frames[f], bones), targets[f]);
    if (!fit.Solve(x)) return false;
    largest = 0.0;
    for (std::size_t f = 0; f < frames.size(); ++f)
        largest = std::max(largest, Length(SkinLinear(*frames[f], bones).Apply(x) - targets[f]));
    return std::isfinite(largest);
}

// Four weights (at least zero, adding up to one) and a bind position that together come closest to the
// targets: weights and position fitted in turn, kept only while the largest distance shrinks.
void RefitWeights(TBoneSet& four, const std::vector<const std::vector<TRigid>*>& frames,
                  const std::vector<TVec3>& targets) {
    TVec3 x;
    double current = 0.0;
    if (!FitBindPosition(four, frames, targets, x, current)) return;
    for (int round = 0; round < 20; ++round) {
        // Weights for this bind position: minimise the sum over frames of |sum_k w_k p_k - t|^2 with the
        // weights adding up to one (a Lagrange multiplier: a 5 x 5 system, Gauss-Jordan).
        double g[5][6] = {};
        for (std::size_t f = 0; f < frames.size(); ++f) {
            TVec3 p[4];
            for (std::size_t k = 0; k < 4; ++k)
                p[k] = (*frames[f])[four[k].second].Apply(x);
            for (std::size_t i = 0; i < 4; ++i) {
                for (std::size_t j = 0; j < 4; ++j)
                    g[i][j] += 2.0 * Dot(p[i], p[j]);
                g[i][5] += 2.0 * Dot(p[i], targets[f]);
            }
        }
        for (std::size_t i = 0; i < 4; ++i) {
            g[i][4] = 1.0;
            g[4][i] = 1.0;
        }
        g[4][5] = 1.0;
        for (std::size_t c = 0; c < 5; ++c) {
            std::size_t pivot = c;
            for (std::size_t r = c + 1; r < 5; ++r)
                if (std::fabs(g[r][c]) > std::fabs(g[pivot][c])) pivot = r;
            if (!(std::fabs(g[pivot][c]) > 1e-12)) return;
            for (std::size_t k = 0; k < 6; ++k)
                std::swap(g[c][k], g[pivot][k]);
            for (std::size_t r = 0; r < 5; ++r) {
                if (r == c) continue;
                const double factor = g[r][c] / g[c][c];
                for (std::size_t k = c; k < 6; ++k)
                    g[r][k] -= factor * g[c][k];
            }
        }
        TBoneSet next = four;
        double sum = 0.0;
        for (std::size_t k = 0; k < 4; ++k) {
            next[k].first = std::max(0.0, g[k][5] / g[k][k]);
            sum += next[k].first;
        }
        if (!(sum > 0.0)) return;
        for (auto& p : next)
            p.first /= sum;
        TVec3 nx;
        double fitted = 0.0;
        if (!FitBindPosition(next, frames, targets, nx, fitted) || !(fitted < current - 1e-6)) return;
        four = next;
        x = nx;
        current = fitted;
    }
}

// The frames a search looks at: all of them up to limit, else limit of them spread evenly.
std::vector<std::uint32_t> SampleFrames(const std::vector<std::uint32_t>& frames, std::size_t limit) {
    if (frames.size() <= limit) return frames;
    std::vector<std::uint32_t> out;
    for (std::size_t i = 0; i < limit; ++i)
        out.push_back(frames[i * (frames.size() - 1) / (limit - 1)]);
    return out;
}

constexpr std::size_t WideSearchFrames = 256; // frames the bone choice of a wide vertex looks at
constexpr std::size_t WideSearchBones = 6;    // its strongest bones among which four are chosen

// For every vertex with more than four bones, the four of its six strongest bones, and their weights, whose
// skinning comes closest to the posing (over at most WideSearchFrames of the exported frames); the four
// strongest, renormalised, unless others do better. Weights that end at zero leave their joint at 0.
void ChooseFourBones(const TMDM& mesh, const TMDX& animation, const std::vector<std::uint32_t>& usedFrames,
                     const std::vector<std::vector<TRigid>>& skinMatrices, double scale,
                     std::vector<TSkinnedSurface>& skinned, const std::vector<TWideVertex>& wide,
                     TPose& pose) {
    if (wide.empty()) return;
    const std::vector<std::uint32_t> sample = SampleFrames(usedFrames, WideSearchFrames);
    std::vector<std::vector<TVec3>> targets(wide.size());
    std::vector<const std::vector<TRigid>*> frames;
    for (std::uint32_t f : sample) {
        frames.push_back(&skinMatrices[f]);
        std::size_t posed = skinned.size();
        for (std::size_t w = 0; w < wide.size(); ++w) {
            if (posed != wide[w].Skinned) {
                posed = wide[w].Skinned;
                PoseFrame(mesh, animation, f, static_cast<int>(skinned[posed].Surface), pose);
            }
            const TVector p =
                wide[w].Vertex < pose.PosedVertices.size() ? pose.PosedVertices[wide[w].Vertex] : TVector{};
            targets[w].push_back(scale * ToYUp(GameSpace(p)));
        }
    }
    for (std::size_t w = 0; w < wide.size(); ++w) {
        const TBoneSet& bones = wide[w].Bones;
        const std::size_t n = std::min(bones.size(), WideSearchBones);
        double best = 0.0;
        TBoneSet chosen;
        // Subsets as index quadruples in lexicographic order: the four strongest come first and win ties.
        for (std::size_t i0 = 0; i0 < n; ++i0)
            for (std::size_t i1 = i0 + 1; i1 < n; ++i1)
                for (std::size_t i2 = i1 + 1; i2 < n; ++i2)
                    for (std::size_t i3 = i2 + 1; i3 < n; ++i3) {
                        TBoneSet four = {bones[i0], bones[i1], bones[i2], bones[i3]};
                        double sum = 0.0;
                        for (const auto& p : four)
                            sum += p.first;
                        for (auto& p : four)
                            p.first /= sum;
                        TVec3 x;
                        double largest = 0.0;
                        if (!FitBindPosition(four, frames, targets[w], x, largest)) continue;
                        if (chosen.empty() || largest < best) {
                            best = largest;
                            chosen = four;
                        }
                    }
        if (chosen.empty()) continue;
        RefitWeights(chosen, frames, targets[w]);
        SortStrongestFirst(chosen);
        TSkinnedSurface& ss = skinned[wide[w].Skinned];
        for (std::size_t k = 0; k < 4; ++k) {
            const bool used = chosen[k].first > 0.0;
            ss.Joints[4 * wide[w].Vertex + k] = used ? static_cast<std::uint16_t>(chosen[k].second) : 0;
            ss.Weights[4 * wide[w].Vertex + k] = used ? static_cast<float>(chosen[k].first) : 0.0f;
        }
    }
}

// A vertex's bones as glTF keeps them: weights on one bone added up, the four strongest renormalised (a
// vertex without a usable weight is held by the first bone). More than four go to wide for ChooseFourBones.
void AddVertexWeights(const TMDMVertex& vertex, std::size_t boneCount, std::size_t skinnedIndex,
                      std::size_t v, TSkinnedSurface& ss, std::vector<TWideVertex>& wide) {
    TBoneSet perBone;
    for (const TBoneWeight& bw : ValidWeights(vertex, boneCount)) {
        auto it = std::find_if(perBone.begin(), perBone.end(),
                               [&bw](const auto& p) { return p.second == bw.Bone; });
        if (it == perBone.end())
            perBone.push_back({bw.Weight, bw.Bone});
        else
            it->first += bw.Weight;
    }
    std::erase_if(perBone, [](const auto& p) { return !(p.first > 0.0) || !std::isfinite(p.first); });
    SortStrongestFirst(perBone);
    if (perBone.size() > 4) {
        wide.push_back({skinnedIndex, v, perBone});
        perBone.resize(4);
    }
    if (perBone.empty()) perBone.push_back({1.0, 0});
    double sum = 0.0;
    for (const auto& p : perBone)
        sum += p.first;
    for (std::size_t k = 0; k < 4; ++k) {
        const bool used = k < perBone.size();
        ss.Joints.push_back(used ? static_cast<std::uint16_t>(perBone[k].second) : 0);
        ss.Weights.push_back(used ? static_cast<float>(perBone[k].first / sum) : 0.0f);
    }
}

// Column-major 4 x 4 of a rigid placement, and the placement those floats hold.
void StoreMatrix(const TRigid& r, std::vector<float>& out, TRigid& stored) {
    float m[16] = {};
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t row = 0; row < 3; ++row)
            m[c * 4 + row] = static_cast<float>(r.R.M[row][c]);
    m[12] = static_cast<float>(r.T.X);
    m[13] = static_cast<float>(r.T.Y);
    m[14] = static_cast<float>(r.T.Z);
    m[15] = 1.0f;
    out.insert(out.end(), m, m + 16);
    for (std::size_t c = 0; c < 3; ++c)
        for (std::size_t row = 0; row < 3; ++row)
            stored.R.M[row][c] = static_cast<double>(m[c * 4 + row]);
    stored.T = {m[12], m[13], m[14]};
}

bool BuildPlayer(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options, tinygltf::Model& out,
                 TGltfResult& result) {
    const std::size_t boneCount = animation.Bones.size();
    const auto frameCount = static_cast<std::uint32_t>(
        std::min<std::size_t>(animation.Frames.size(), animation.Header.NumFrames));
    if (boneCount == 0 || frameCount == 0) {
        result.Error = "The animation has no bones or no frames";
        return false;
    }
    if (boneCount > 65535) {
        result.Error = "The skeleton has more bones than glTF joints can name";
        return false;
    }
    const std::vector<TClip> clips = PlayerClips(options, frameCount, result.Error);
    if (clips.empty()) return false;
    const double scale = options.Scale;

    // Every frame the clips use, once.
    std::vector<bool> inClip(frameCount, false);
    std::uint64_t keys = 0;
    for (const TClip& c : clips) {
        keys += c.Count;
        for (std::uint32_t k = 0; k < c.Count; ++k)
            inClip[c.First + k] = true;
    }
    std::vector<std::uint32_t> usedFrames;
    for (std::uint32_t f = 0; f < frameCount; ++f)
        if (inClip[f]) usedFrames.push_back(f);
    // What the work holds before anything is made: per frame and bone the placement, skinning matrix and node
    // values; per key and bone the animation values; per vertex its attributes and equations, for a vertex of
    // more than four weights its posed positions over the frames its bone choice looks at; per accessor and
    // channel their records.
    std::uint64_t vertices = 0, triangles = 0, wideVertices = 0;
    for (const TMDMSurface& s : mesh.Surfaces) {
        vertices += s.Vertices.size();
        triangles += s.Triangles.size();
        for (const TMDMVertex& v : s.Vertices)
            wideVertices += v.Weights.size() > 4 ? 1u : 0u;
    }
    const std::uint64_t accessors = clips.size() * (1 + 2 * boneCount) + mesh.Surfaces.size() * 6 + 1;
    const std::uint64_t channels = clips.size() * boneCount * 2;
    const std::uint64_t bytes =
        usedFrames.size() * boneCount * 240 + keys * boneCount * 28 + vertices * 200 + triangles * 12 +
        boneCount * 64 + mesh.Tags.size() * 256 +
        wideVertices * std::min<std::uint64_t>(usedFrames.size(), WideSearchFrames) * 24 +
        accessors * AccessorCost + channels * ChannelCost;
    if (bytes > MaxGltfBytes) {
        result.Error = TooLargeText;
        return false;
    }

    std::vector<std::vector<TRigid>> placements(frameCount);
    for (std::uint32_t f : usedFrames)
        placements[f] = BonePlacements(mesh, animation, f);

    const TRestPose rest = SolveRestPose(mesh, placements[clips.front().First]);
    result.RestDisagreement = rest.Disagreement;

    TBuilder b(out);
    TMaterials materials(b, result);
    std::vector<int> roots;

    // The skeleton: one node holding the root bones, then one node per bone.
    std::string skeletonName = ArrayToName(animation.Header.Name);
    if (skeletonName.empty()) skeletonName = "skeleton";
    const int skeleton = b.AddNode(skeletonName);
    roots.push_back(skeleton);
    const std::vector<TNodeTRS> restTRS = JointTRS(animation, rest.Bones, scale);
    std::vector<int> jointNodes(boneCount);
    for (std::size_t i = 0; i < boneCount; ++i) {
        jointNodes[i] = b.AddNode(ArrayToName(animation.Bones[i].Name));
        b.SetNodeTRS(jointNodes[i], restTRS[i]);
        const int parent = TreeParent(animation, i);
        const int parentNode = parent < 0 ? skeleton : jointNodes[static_cast<std::size_t>(parent)];
        b.M.nodes[static_cast<std::size_t>(parentNode)].children.push_back(jointNodes[i]);
    }

    // Tags: fixed under their bones (or under the skeleton node when their bone is missing).
    for (const TMDMTag& tag : mesh.Tags) {
        const int node = b.AddNode(ArrayToName(tag.Name));
        const TMat3 axis =
            TMat3::FromColumns(TagAxisInBone(tag.Axis.Rows[0]), TagAxisInBone(tag.Axis.Rows[1]),
                               TagAxisInBone(tag.Axis.Rows[2]));
        b.SetNodeTRS(node, ToNodeTRS(ToVec3(tag.Offset), axis, scale));
        const auto bone = static_cast<std::uint32_t>(tag.BoneIndex);
        const int parentNode = bone < boneCount ? jointNodes[bone] : skeleton;
        b.M.nodes[static_cast<std::size_t>(parentNode)].children.push_back(node);
    }

    // The skin: inverse bind matrices of the rest pose.
    tinygltf::Skin skin;
    skin.name = skeletonName;
    skin.skeleton = skeleton;
    skin.joints = jointNodes;
    std::vector<float> inverseBind;
    inverseBind.reserve(boneCount * 16);
    std::vector<TRigid> inverseBindStored(boneCount);
    for (std::size_t i = 0; i < boneCount; ++i)
        StoreMatrix(PlacementToYUp(rest.Bones[i], scale).Inverse(), inverseBind, inverseBindStored[i]);
    skin.inverseBindMatrices = b.AddFloats(inverseBind, 16, 0, false);
    b.M.skins.push_back(skin);

    // Joint values of every frame the clips use, and the skinning matrices a viewer makes of them.
    std::vector<std::vector<TNodeTRS>> frameTRS(frameCount);
    std::vector<std::vector<TRigid>> skinMatrices(frameCount);
    for (std::uint32_t f : usedFrames) {
        frameTRS[f] = JointTRS(animation, placements[f], scale);
        const std::vector<TRigid> globals = JointGlobals(animation, frameTRS[f]);
        skinMatrices[f].resize(boneCount);
        for (std::size_t i = 0; i < boneCount; ++i)
            skinMatrices[f][i] = globals[i] * inverseBindStored[i];
    }

    std::vector<TSkinnedSurface> skinned;
    std::vector<TWideVertex> wide;
    for (std::size_t si = 0; si < mesh.Surfaces.size(); ++si) {
        const TMDMSurface& s = mesh.Surfaces[si];
        TSkinnedSurface ss;
        ss.Surface = si;
        ss.Indices = ReversedTriangles(s.Triangles, s.Vertices.size());
        if (s.Vertices.empty() || ss.Indices.empty()) {
            ++result.SkippedSurfaces;
            continue;
        }
        for (std::size_t i = 0; i < s.Vertices.size(); ++i) {
            AddVertexWeights(s.Vertices[i], boneCount, skinned.size(), i, ss, wide);
            Push3(ss.Positions, scale * ToYUp(rest.Positions[si][i]));
        }
        skinned.push_back(std::move(ss));
    }
    TPose pose; // kept from one posing to the next
    ChooseFourBones(mesh, animation, usedFrames, skinMatrices, scale, skinned, wide, pose);

    // Bind positions: the point whose skinned positions come closest to the posed ones over the exported
    // frames (least squares: the skinned position is linear in the bind position). Where the weights' offsets
    // agree that is the rest pose's point; it stays where the frames do not determine one.
    {
        std::vector<std::vector<TBindFit>> fits(skinned.size());
        for (std::size_t k = 0; k < skinned.size(); ++k)
            fits[k].resize(skinned[k].Positions.size() / 3);
        for (std::uint32_t f : usedFrames) {
            for (std::size_t k = 0; k < skinned.size(); ++k) {
                PoseFrame(mesh, animation, f, static_cast<int>(skinned[k].Surface), pose);
                for (std::size_t v = 0; v < fits[k].size() && v < pose.PosedVertices.size(); ++v)
                    fits[k][v].Add(SkinLinear(skinMatrices[f], skinned[k], v),
                                   scale * ToYUp(GameSpace(pose.PosedVertices[v])));
            }
        }
        for (std::size_t k = 0; k < skinned.size(); ++k) {
            for (std::size_t v = 0; v < fits[k].size(); ++v) {
                TVec3 x;
                if (!fits[k][v].Solve(x)) continue;
                skinned[k].Positions[3 * v] = static_cast<float>(x.X);
                skinned[k].Positions[3 * v + 1] = static_cast<float>(x.Y);
                skinned[k].Positions[3 * v + 2] = static_cast<float>(x.Z);
            }
        }
    }

    // Meshes.
    for (const TSkinnedSurface& ss : skinned) {
        const TMDMSurface& s = mesh.Surfaces[ss.Surface];
        std::vector<float> normals, uv;
        for (std::size_t i = 0; i < s.Vertices.size(); ++i) {
            Push3(normals, ToYUp(rest.Normals[ss.Surface][i]));
            uv.push_back(FiniteOrZero(s.Vertices[i].TexCoords[0]));
            uv.push_back(FiniteOrZero(s.Vertices[i].TexCoords[1]));
        }
        tinygltf::Primitive prim;
        prim.mode = TINYGLTF_MODE_TRIANGLES;
        prim.attributes["POSITION"] = b.AddFloats(ss.Positions, 3, TINYGLTF_TARGET_ARRAY_BUFFER, true);
        prim.attributes["NORMAL"] = b.AddFloats(normals, 3, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.attributes["TEXCOORD_0"] = b.AddFloats(uv, 2, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.attributes["JOINTS_0"] = b.AddJoints(ss.Joints, boneCount <= 256);
        prim.attributes["WEIGHTS_0"] = b.AddFloats(ss.Weights, 4, TINYGLTF_TARGET_ARRAY_BUFFER, false);
        prim.indices = b.AddIndices(ss.Indices, s.Vertices.size());
        TGltfMaterial m = SurfaceMaterial(options, ss.Surface, ArrayToName(s.Shader));
        if (m.Name.empty()) m.Name = ArrayToName(s.Name);
        prim.material = materials.MaterialFor(m);
        tinygltf::Mesh gm;
        gm.name = ArrayToName(s.Name);
        gm.primitives.push_back(prim);
        b.M.meshes.push_back(gm);
        const int node = b.AddNode(gm.name);
        b.M.nodes[static_cast<std::size_t>(node)].mesh = static_cast<int>(b.M.meshes.size() - 1);
        b.M.nodes[static_cast<std::size_t>(node)].skin = 0;
        roots.push_back(node);
    }

    // Animations.
    for (const TClip& c : clips) {
        tinygltf::Animation anim;
        anim.name = c.Name;
        const int times = b.AddTimes(c.Count, c.FPS);
        for (std::size_t i = 0; i < boneCount; ++i) {
            std::vector<float> tr, rot, sc;
            for (std::uint32_t k = 0; k < c.Count; ++k)
                AppendTRS(tr, rot, sc, frameTRS[c.First + k][i]);
            ContinuousRotations(rot);
            TBuilder::AddChannel(anim, jointNodes[i], "translation", times, b.AddFloats(tr, 3, 0, false));
            TBuilder::AddChannel(anim, jointNodes[i], "rotation", times, b.AddFloats(rot, 4, 0, false));
        }
        b.M.animations.push_back(anim);
    }
    result.Animations = static_cast<std::uint32_t>(clips.size());
    result.Frames = static_cast<std::uint32_t>(usedFrames.size());

    // How far the skinned vertices are from the posed ones at every exported frame.
    double worst = 0.0;
    for (std::uint32_t f : usedFrames) {
        for (const TSkinnedSurface& ss : skinned) {
            PoseFrame(mesh, animation, f, static_cast<int>(ss.Surface), pose);
            for (std::size_t v = 0; v < ss.Positions.size() / 3 && v < pose.PosedVertices.size(); ++v) {
                const TVec3 x{ss.Positions[3 * v], ss.Positions[3 * v + 1], ss.Positions[3 * v + 2]};
                const TVec3 expected = scale * ToYUp(GameSpace(pose.PosedVertices[v]));
                const double d = Length(SkinLinear(skinMatrices[f], ss, v).Apply(x) - expected);
                worst = std::isfinite(d) ? std::max(worst, d) : std::numeric_limits<double>::infinity();
            }
        }
    }
    result.MaxSkinDistance = worst / scale;
    if (!std::isfinite(worst)) b.NonFinite = true;

    return FinishScene(b, roots, options.Generator, result);
}

bool ValidOptions(const TGltfOptions& options, TGltfResult& result) {
    if (!(options.Scale >= 1e-6f && options.Scale <= 1e6f)) {
        result.Error = "The scale must be between 0.000001 and 1000000";
        return false;
    }
    if (!(options.FPS >= 0.001 && options.FPS <= 1000.0)) {
        result.Error = "The frame rate must be between 0.001 and 1000";
        return false;
    }
    return true;
}

// Runs a build; a document that met a value that is not a finite number, or grew too large, is refused.
template <typename TBuild> bool RunBuild(tinygltf::Model& out, TGltfResult& result, TBuild build) {
    try {
        if (!build()) {
            out = tinygltf::Model{};
            return false;
        }
    } catch (const std::bad_alloc&) {
        out = tinygltf::Model{};
        result.Error = "Not enough memory for the glTF file";
        return false;
    }
    return true;
}

} // namespace

bool BuildMD3Gltf(const TMD3& model, const TGltfOptions& options, tinygltf::Model& out, TGltfResult& result) {
    result = {};
    return ValidOptions(options, result) &&
           RunBuild(out, result, [&] { return BuildMD3(model, options, out, result); });
}

bool BuildPlayerGltf(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options,
                     tinygltf::Model& out, TGltfResult& result) {
    result = {};
    return ValidOptions(options, result) &&
           RunBuild(out, result, [&] { return BuildPlayer(mesh, animation, options, out, result); });
}

std::vector<std::uint8_t> GltfToGlb(const tinygltf::Model& model) {
    try {
        tinygltf::TinyGLTF writer;
        std::ostringstream stream;
        if (!writer.WriteGltfSceneToStream(&model, stream, false, true)) return {};
        const std::string bytes = stream.str();
        return {bytes.begin(), bytes.end()};
    } catch (const std::exception&) {
        return {}; // a name that is not UTF-8 (BuildMD3Gltf and BuildPlayerGltf never make one), memory
    }
}

TGltfFormat GltfFormatOf(const std::string& fileName) {
    const std::string ext = LowerCaseAscii(ExtractFileExt(fileName));
    return ext == ".glb" ? TGltfFormat::Binary : ext == ".gltf" ? TGltfFormat::Text : TGltfFormat::None;
}

std::string GltfUri(const std::string& name) {
    const std::string utf8 = AsUtf8(name);
    static constexpr char hex[] = "0123456789ABCDEF";
    std::string out;
    for (char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += ch;
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

bool SaveGltf(tinygltf::Model& model, const std::string& fileName, std::string& error) {
    const TGltfFormat format = GltfFormatOf(fileName);
    if (format == TGltfFormat::None) {
        error = "A glTF file name ends in .glb or .gltf: " + fileName;
        return false;
    }
    const auto writeOne = [&](const std::vector<std::uint8_t>& bytes) {
        TSafeFileWriter file(fileName);
        if (file.Write(bytes.data(), bytes.size()) && file.Commit()) return true;
        error = "Cannot write file \"" + fileName + "\"";
        return false;
    };
    try {
        if (format == TGltfFormat::Binary) {
            const std::vector<std::uint8_t> glb = GltfToGlb(model);
            if (glb.empty()) {
                error = "The glTF file could not be made";
                return false;
            }
            if (glb.size() > MaxGltfBytes) {
                error = TooLargeText;
                return false;
            }
            return writeOne(glb);
        }
        // Text form: the document, with its buffer in a .bin file of the same name beside it. The buffer is
        // taken out of the document while the text is made, and put back.
        std::vector<std::uint8_t> bin;
        if (!model.buffers.empty()) std::swap(bin, model.buffers[0].data);
        tinygltf::TinyGLTF writer;
        std::ostringstream stream;
        const bool written = writer.WriteGltfSceneToStream(&model, stream, true, false);
        if (!model.buffers.empty()) std::swap(bin, model.buffers[0].data);
        if (!written) {
            error = "The glTF file could not be made";
            return false;
        }
        const std::string binFile = ChangeFileExt(fileName, ".bin");
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(stream.str());
        if (!model.buffers.empty())
            doc["buffers"][0] = nlohmann::ordered_json{{"byteLength", model.buffers[0].data.size()},
                                                       {"uri", GltfUri(ExtractFileName(binFile))}};
        const std::string text = doc.dump(2) + "\n";
        const std::vector<std::uint8_t> json(text.begin(), text.end());
        if (model.buffers.empty()) return writeOne(json);
        if (!SaveBytesTogether(binFile, model.buffers[0].data, fileName, json)) {
            error = "Cannot write file \"" + fileName + "\"";
            return false;
        }
        return true;
    } catch (const EFileError& e) {
        error = e.what();
        return false;
    } catch (const std::bad_alloc&) {
        error = "Not enough memory for the glTF file";
        return false;
    } catch (const std::exception& e) {
        error = std::string("The glTF file could not be made: ") + e.what();
        return false;
    }
}

bool ExportMD3ToGltf(const TMD3& model, const TGltfOptions& options, const std::string& fileName,
                     TGltfResult& result) {
    tinygltf::Model doc;
    if (!BuildMD3Gltf(model, options, doc, result)) return false;
    return SaveGltf(doc, fileName, result.Error);
}

bool ExportPlayerToGltf(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options,
                        const std::string& fileName, TGltfResult& result) {
    tinygltf::Model doc;
    if (!BuildPlayerGltf(mesh, animation, options, doc, result)) return false;
    return SaveGltf(doc, fileName, result.Error);
}

std::string GltfStatusText(const std::string& fileName, const TGltfResult& result, bool skinned) {
    std::ostringstream s;
    s << "Exported to glTF: " << fileName << " (" << result.Frames
      << (result.Frames == 1 ? " frame, " : " frames, ") << result.Animations
      << (result.Animations == 1 ? " animation, " : " animations, ") << result.Textures
      << (result.Textures == 1 ? " texture)" : " textures)");
    if (skinned) {
        char distance[32];
        std::snprintf(distance, sizeof distance, "%.3f", result.MaxSkinDistance);
        s << "; largest skinning distance " << distance << " units";
    }
    return s.str();
}

} // namespace tarvel
