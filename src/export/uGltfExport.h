// Export of the model held to glTF 2.0: one binary .glb, or a .gltf with its .bin beside it.
//
// Conventions of the files written:
// - Axes: the game's z-up becomes glTF's y-up, (x, y, z) -> (x, z, -y); the model stands upright in every
//   glTF viewer. One game unit is one glTF unit (metre) times Scale.
// - Triangles are wound counter-clockwise (the game's are clockwise); texture coordinates are written as the
//   model file stores them (origin at the top left of the picture, as glTF's).
// - MD3: one mesh and node per surface with every exported frame as a morph target, one animation whose key k
//   (time k / FPS) is frame Start + k, interpolated linearly as the game blends frames; each tag is a node
//   with per-frame translation and rotation (and scale where its axes are mirrored or not of unit length).
// - Player models (MDM + MDX, MDS through its conversion): a skinned mesh per surface. The joints are the MDX
//   bones by name with their parents; their bind pose is solved from the weights' offsets (uSkinPose.h);
//   each vertex keeps its four strongest weights, renormalised (but see below). One animation per animation
//   entry (key k is frame First + k) with every joint's translation and rotation sampled at every frame. MDM
//   tags are nodes under their bones; a mirrored tag axis is a negative scale on its node.
// - Bind positions are fitted to the posed positions of the exported frames; a vertex with more than four
//   bones keeps the four of its six strongest (and weights) that follow the posing best.
// - Values that are not finite numbers, a document beyond 256 MiB (estimated before anything is made, and
//   checked while it is made) and options outside their ranges are refused with a message.
// - Materials: one per shader name; with a texture found, the picture is embedded (JPEG as it is, TGA and BMP
//   as PNG), the alpha mode follows the shader's alpha test or blend, "cull none" makes it double-sided.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"

namespace tinygltf {
class Model;
}

namespace tarvel {

enum class TGltfAlphaMode { Opaque, Mask, Blend };

// The look of one surface.
struct TGltfMaterial {
    std::string Name;        // the shader name; the material's name
    std::string TextureFile; // a picture file on disk (.tga, .jpg, .bmp); empty for a plain material
    TGltfAlphaMode AlphaMode = TGltfAlphaMode::Opaque;
    float AlphaCutoff = 0.5f;
    bool DoubleSided = false;
    bool Clamp = false; // clamped texture coordinates instead of repeating ones
};

struct TGltfOptions {
    float Scale = 1.0f; // 0.000001 ... 1000000
    // A frame range (inclusive); otherwise every frame (MD3) or the animation entries (player models).
    bool FramesGiven = false;
    std::uint32_t Start = 0;
    std::uint32_t End = 0;
    // Frames per second (0.001 ... 1000) of the MD3 animation, of a frame range, and of a player model's
    // entries that give none.
    double FPS = 20.0;
    // Player models: one glTF animation per entry; empty for one animation over all frames.
    std::vector<TANINCFrame> Animations;
    // One per surface; a surface without an entry gets a plain material named after its shader.
    std::vector<TGltfMaterial> Materials;
    std::string Generator = "Tarvel";
};

struct TGltfResult {
    std::string Error;        // why the export failed
    std::uint32_t Frames = 0; // distinct frames exported
    std::uint32_t Animations = 0;
    std::uint32_t Textures = 0;        // pictures embedded
    std::uint32_t SkippedSurfaces = 0; // surfaces without vertices or triangles
    // Player models: the largest distance, in game units, between a vertex as glTF skinning places it (the
    // exported joints, bind matrices and weights, evaluated at every exported frame) and as the posing does.
    double MaxSkinDistance = 0.0;
    // Player models: how far the weights' offsets of one vertex lie apart in the bind pose (game units).
    double RestDisagreement = 0.0;
};

// Build the glTF document. False with result.Error when the model has nothing to export or the frame range
// does not fit it; pictures that cannot be read leave their material plain.
bool BuildMD3Gltf(const TMD3& model, const TGltfOptions& options, tinygltf::Model& out, TGltfResult& result);
bool BuildPlayerGltf(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options,
                     tinygltf::Model& out, TGltfResult& result);

// The .glb bytes of a document; empty when it cannot be written.
std::vector<std::uint8_t> GltfToGlb(const tinygltf::Model& model);

// The form a file name asks for, by its extension (any case): ".glb" binary, ".gltf" text with a .bin.
enum class TGltfFormat { None, Binary, Text };
TGltfFormat GltfFormatOf(const std::string& fileName);
// A file name as a relative URI: UTF-8 (Latin-1 bytes converted), everything but letters, digits and "-._~"
// percent-encoded.
std::string GltfUri(const std::string& name);

// Writes .glb, or .gltf and a .bin of the same name beside it (that .bin is replaced; both files are replaced
// together or neither). The previous files stay untouched unless everything was written. False with error set
// for another extension, a file beyond 256 MiB and any write failure.
bool SaveGltf(tinygltf::Model& model, const std::string& fileName, std::string& error);

// Build and save in one step.
bool ExportMD3ToGltf(const TMD3& model, const TGltfOptions& options, const std::string& fileName,
                     TGltfResult& result);
bool ExportPlayerToGltf(const TMDM& mesh, const TMDX& animation, const TGltfOptions& options,
                        const std::string& fileName, TGltfResult& result);

// "Exported to glTF: NAME (F frames, A animations, T textures)" and, for player models, "; largest skinning
// distance D units".
std::string GltfStatusText(const std::string& fileName, const TGltfResult& result, bool skinned);

} // namespace tarvel
