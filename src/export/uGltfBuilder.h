// The document builder every glTF export stage shares (internal to src/export): the size limit and its
// per-record costs, the change of axes from the game's z-up to glTF's y-up, node transforms, and TBuilder,
// which appends buffer views, accessors, nodes and animation channels to a tinygltf document; the two builds
// (BuildMD3 in uGltfMD3.cpp, BuildPlayer in uGltfPlayer.cpp) and the checks around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <tiny_gltf.h>
#include <vector>

#include "export/uGltfExport.h"
#include "export/uRigid.h"

namespace tarvel::gltf {

// The largest buffer an export makes and the largest file it writes; the estimate checked before anything is
// made counts the data, the work arrays and, per accessor and animation channel, their records.
constexpr std::uint64_t MaxGltfBytes = std::uint64_t{256} << 20;
constexpr std::uint64_t AccessorCost = 2048; // the records of one accessor and its buffer view
constexpr std::uint64_t ChannelCost = 512;   // the records of one animation channel and its sampler

// Bytes of the data the estimates count, per item.
constexpr std::uint64_t BytesPerPosition = 3 * sizeof(float);         // a vertex position or its morph delta
constexpr std::uint64_t BytesPerNormal = 3 * sizeof(float);           // a vertex normal or its morph delta
constexpr std::uint64_t BytesPerTexCoord = 2 * sizeof(float);         // a vertex's texture coordinates
constexpr std::uint64_t BytesPerTriangle = 3 * sizeof(std::uint32_t); // three indices
constexpr std::uint64_t BytesPerTranslationKey = 3 * sizeof(float);   // a node's translation at one key
constexpr std::uint64_t BytesPerRotationKey = 4 * sizeof(float);      // a node's rotation at one key
constexpr std::uint64_t BytesPerScaleKey = 3 * sizeof(float);         // a node's scale at one key

constexpr const char* TooLargeText = "The glTF file would be larger than 256 MiB";
constexpr const char* NonFiniteText = "The model holds values that are not finite numbers (NaN or infinity)";

float FiniteOrZero(float v);

std::string FramesOutsideText(std::uint32_t start, std::uint32_t end, const char* what, std::uint32_t frames);
// "Frames S-E": the name of an animation over a frame range.
std::string RangeName(std::uint32_t start, std::uint32_t end);

// ---------------------------------------------------------------------------------------------------------------
// Axes: game (z up) to glTF (y up).

TVec3 ToYUp(const TVec3& g);
TMat3 RotationToYUp(const TMat3& l);

// A node's translation, rotation and scale as stored.
struct TNodeTRS {
    float T[3] = {0, 0, 0};
    float R[4] = {0, 0, 0, 1};
    float S[3] = {1, 1, 1};
};

// A game-space placement (translation and linear map) as a glTF node transform.
TNodeTRS ToNodeTRS(const TVec3& translation, const TMat3& linear, double scale);

// The placement of stored joint values (translation and rotation; joints have no scale) as a viewer
// evaluates them, in double.
TRigid NodeMatrix(const TNodeTRS& n);

// ---------------------------------------------------------------------------------------------------------------
// Buffer, views and accessors.

class TBuilder {
  public:
    // Empties the document and starts it: version 2.0, one buffer.
    explicit TBuilder(tinygltf::Model& model);

    tinygltf::Model& M;
    // A value that is not a finite number was met (and written as 0): the document must not be used.
    bool NonFinite = false;
    // The buffer would pass MaxGltfBytes (what passed it was left out): the document must not be used.
    bool TooLarge = false;

    int AddView(const void* data, std::size_t bytes, int target);
    // Floats in groups of components (1 scalar, 2, 3, 4 vectors, 16 matrices).
    int AddFloats(std::vector<float> values, int components, int target, bool bounds);
    int AddIndices(const std::vector<std::uint32_t>& indices, std::size_t vertexCount);
    int AddJoints(const std::vector<std::uint16_t>& joints, bool bytes);
    void SetNodeTRS(int index, const TNodeTRS& trs);
    int AddNode(const std::string& name);
    // An animation channel whose sampler takes the given times and values.
    static void AddChannel(tinygltf::Animation& anim, int node, const char* path, int input, int output,
                           const char* interpolation = "LINEAR");
    // Key times k / fps; they must rise strictly, so a rate whose keys fall together counts as not finite.
    int AddTimes(std::uint32_t keys, double fps);
};

void AppendTRS(std::vector<float>& t, std::vector<float>& r, std::vector<float>& s, const TNodeTRS& trs);
// Rotations of consecutive keys on the same side of the sphere, so that interpolation takes the short way.
void ContinuousRotations(std::vector<float>& r);
bool AllEqual(const std::vector<float>& values, std::size_t components);
void Push3(std::vector<float>& out, const TVec3& v);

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

// Completes the document; false (with the reason) when it met a value that is not finite or grew too large.
bool FinishScene(TBuilder& b, const std::vector<int>& roots, const std::string& generator,
                 TGltfResult& result);

// ---------------------------------------------------------------------------------------------------------------
// The builds. Both expect options within their ranges and may throw std::bad_alloc: the public BuildMD3Gltf
// and BuildPlayerGltf (uGltfExport.cpp) check the options first and catch it.

bool BuildMD3(const TMD3& model, const TGltfOptions& options, tinygltf::Model& out, TGltfResult& result);
bool BuildPlayer(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options, tinygltf::Model& out,
                 TGltfResult& result);

} // namespace tarvel::gltf
