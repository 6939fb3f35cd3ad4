// The MDS model: the older single-file skeletal format (mesh, skeleton, frames and tags in one file), its
// reader, and the conversion into an MDM mesh and an MDX animation, after which the model is handled like any
// MDM/MDX pair. Bones flagged as tag bones leave the skeleton and become MDM tags.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "models/uMDM.h"
#include "models/uMDX.h"

namespace tarvel {

// The 120 bytes at the start of an MDS file.
struct TMDSHeader {
    char Ident[4] = {'M', 'D', 'S', 'W'};
    std::int32_t Version = 4; // not examined
    char Name[64] = {};
    float LODScale = 0.0f;
    float LODBias = 0.0f;
    std::uint32_t NumFrames = 0;
    std::uint32_t NumBones = 0;
    std::uint32_t OfsFrames = 0;
    std::uint32_t OfsBones = 0;
    std::int32_t TorsoParent = 0;
    std::uint32_t NumSurfaces = 0;
    std::uint32_t OfsSurfaces = 0;
    std::uint32_t NumTags = 0;
    std::uint32_t OfsTags = 0;
    std::uint32_t OfsEnd = 0;
};

// The 32 bytes of a vertex as stored in the file; its weights (MDM layout) follow.
struct TMDSVertexFields {
    TVector Normal;
    float TexCoords[2] = {};
    std::uint32_t NumWeights = 0;
    std::int32_t FixedParent = 0; // read, not carried into the MDM
    float FixedDist = 0.0f;       // read, not carried into the MDM
};

struct TMDSVertex : TMDSVertexFields {
    std::vector<TMDMWeight> Weights;
};

// The surface block is the MDM one (offsets relative to the surface start).
struct TMDSSurface : TMDMSurfaceFields {
    std::vector<TMDSVertex> Vertices;
    std::vector<TMDMTriangle> Triangles;
    std::vector<std::uint32_t> CollapseMap;
    std::vector<std::uint32_t> BoneRefs;
};

struct TMDSTag {
    char Name[64] = {};
    float TorsoWeight = 0.0f;
    std::int32_t BoneIndex = 0; // the tag bone
};

// Frames and bones have the MDX layouts.
using TMDSFrame = TMDXFrame;
using TMDSBone = TMDXBone;

static_assert(sizeof(TMDSHeader) == 120);
static_assert(sizeof(TMDSVertexFields) == 32);
static_assert(sizeof(TMDSTag) == 72);
static_assert(std::is_trivially_copyable_v<TMDSHeader> && std::is_trivially_copyable_v<TMDSVertexFields> &&
              std::is_trivially_copyable_v<TMDSTag>);

class TMDS {
  public:
    TMDSHeader Header;
    std::vector<TMDSSurface> Surfaces; // length = Header.NumSurfaces
    std::vector<TMDSTag> Tags;         // length = Header.NumTags
    std::vector<TMDSBone> Bones;       // length = Header.NumBones; flags not 0: a tag bone
    std::vector<TMDSFrame> Frames;     // length = Header.NumFrames; each with one compressed bone per bone

    // Empties the model, then reads it. False on a wrong ident, a short file, or a file that contradicts
    // itself: a triangle or collapse-map entry not below the surface's vertex count, a bone index (of a
    // weight, a surface's bone reference, a tag, a bone's parent) outside the bone list. The model then holds
    // nothing. Throws EFileError when the file cannot be opened.
    bool LoadFromFile(const std::string& fileName);
    bool LoadFromMemory(std::span<const std::uint8_t> data);
    // Why the last load was refused, in one line (see models/LoadReason.h); empty after a successful load.
    // After EFileError it holds the exception's text.
    const std::string& LoadError() const { return LoadError_; }
    // Recomputes every offset of the header and the surfaces, writes a temporary file and replaces the target
    // only when everything was written. False, with nothing written, when the model contradicts its counts
    // (an array of another length than its count, a frame of another bone count than the bone list). Throws
    // EFileError when the file cannot be created.
    bool SaveToFile(const std::string& fileName);
    // The bytes SaveToFile writes (offsets recomputed likewise); empty when the model contradicts its counts.
    std::vector<std::uint8_t> SaveToMemory();
    void Clear();

    bool IsTagBone(std::size_t bone) const { return bone < Bones.size() && Bones[bone].Flags != 0; }

  private:
    std::string LoadError_;
    template <typename Sink> bool WriteTo(Sink& sink);
};

// The bone flag that makes a bone a tag (BONEFLAG_TAG of the RTCW sources' qfiles.h).
inline constexpr std::int32_t MDSTagBoneFlag = 1;

// The axis a tag bone's compressed angles give a converted tag: rows 0-2 of
// Rx(angle 2) * Ry(-angle 0) * Rz(angle 1).
TAxis MDSTagAxis(const TMDXCompressedBone& bone);

// The frame whose tag bones give the converted tags their axes: 3812 when the model has more frames than
// 3813, otherwise 0.
std::uint32_t MDSTagReferenceFrame(std::uint32_t frameCount);

// What a conversion left out so that every weight and bone reference of the mesh names a bone of the
// animation.
struct TMDSConvertResult {
    // Weights on a tag bone without a kept ancestor, left out; the other weights of their vertices are scaled
    // so that each vertex keeps its total weight.
    std::uint32_t DroppedWeights = 0;
    // Vertices whose every weight was left out: they keep no weight (posing places them at the origin).
    std::uint32_t VerticesWithoutWeights = 0;
    // Surface bone references to a tag bone without a kept ancestor, left out.
    std::uint32_t DroppedBoneRefs = 0;
    // Tags on a tag bone without a kept ancestor: kept, on bone -1 (no bone; posing places them at the
    // origin, unrotated).
    std::uint32_t TagsWithoutBone = 0;
    // The above in one line for the user; empty when all of them are zero.
    std::string Warning;
};

// Fills mesh and animation (both emptied first) from the model: tag bones left out of the skeleton and the
// other bones renumbered without gaps, parents, weights and bone references following; one MDM tag per tag
// bone, on the tag bone's parent, with the tag bone's rotation in the reference frame as its axis.
//
// What the game's files never hold is given a meaning here: a parent, weight or bone reference that names a
// tag bone names that tag bone's nearest ancestor that is not a tag bone. When there is none, a parent
// becomes -1 (a root), a weight or bone reference is left out (see TMDSConvertResult) and a tag stands on
// bone -1. Tag bones that no tag of the list names become the tags after the list's, in bone order, named
// "tag" + their tag number; a model without frames gives its tags unrotated axes. result, when given,
// receives what was left out.
void ConvertToMDMMDX(const TMDS& model, TMDM& mesh, TMDX& animation, TMDSConvertResult* result = nullptr);

// What ConvertToMDS left out, or why it made nothing.
struct TMDSBuildResult {
    // One line for each thing the MDS does not carry, in the order found (surfaces, bones, tags); empty when
    // everything went in. The model is made all the same.
    std::vector<std::string> Warnings;
    // Why no model was made, in one line; empty when it was.
    std::string Error;
};

// The way back of ConvertToMDMMDX: one MDS from a mesh and the animation it is posed with. The model is
// emptied first; false (with result->Error) when it cannot be made, and it then holds nothing.
//
// - Bones: the animation's, in its order and with its indices (weights and bone references keep theirs),
//   then one tag bone per mesh tag in tag order: named as the tag, flagged MDSTagBoneFlag, its parent the
//   tag's bone, its distance from the parent the length of the tag's offset, its torso weight the parent's.
//   The MDS tag list names these bones (torso weight: the parent's). An animation bone with flags other than
//   0 is written with 0 (MDS flags mark tag bones).
// - Frames: the animation's frames and compressed bones as they are (angle 3 included). A tag bone's angles
//   are the tag's axis in every frame (MDSTagAxis gives it back within the angle unit, 360/65536 degrees);
//   its offset angles place it where the posed mesh's tag is in that frame, its parent turned by that
//   frame's angles (within the angle unit, at the tag's distance).
// - Surfaces: the mesh's, with their collapse maps and MinLOD; each vertex's fixed parent and distance are
//   the bone and offset length of its heaviest weight. The shader index is written as 0.
// - Header: the mesh's name, the two level-of-detail numbers exchanged back (an MDM holds them the other way
//   round), the animation's torso parent.
//
// Refused: a mesh or animation that contradicts its counts (arrays of other lengths than their counts, a
// frame of another bone count than the skeleton, a triangle or collapse-map entry not below the vertex
// count), and a weight or surface bone reference that names no bone of the animation (an MDS reader refuses
// those). Not carried, each a warning: a surface's shader index other than 0, an animation bone's flags, a
// tag's bone references (the conversion makes them from the skeleton), a tag on no bone of the skeleton
// (written on no bone: parent -1), a tag axis that is not a rotation (a reflection, a scale: the angles its
// first row and third column give are written), the tags' axes and offsets of an animation without frames.
// The animation's own name is not kept (an MDS has the mesh's; the conversion gives it to both), without a
// warning. ConvertToMDMMDX of the result gives the mesh and animation back, except that its tags stand on
// their bones with offset 0 (it reads no tag offsets) and their axes and the angles carry the angle unit.
bool ConvertToMDS(const TMDM& mesh, const TMDX& animation, TMDS& model, TMDSBuildResult* result = nullptr);

// ConvertToMDS into a model of its own, then TMDS::SaveToFile: the target is replaced only when everything
// was written. False when the conversion is refused (result->Error says why) or the write fails; throws
// EFileError when the file cannot be created. For tarvel-cli and the window: the caller shows
// result->Warnings.
bool SaveAsMDS(const std::string& fileName, const TMDM& mesh, const TMDX& animation,
               TMDSBuildResult* result = nullptr);

} // namespace tarvel
