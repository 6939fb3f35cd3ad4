// The MDX animation (skeleton and frames of compressed bone angles) and the ".aninc" animation list.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "math/u3DTypes.h"

namespace tarvel {

// One unit of a compressed angle: 360/65536 degrees.
inline constexpr float MDXAngleUnit = 0.0054931640625f;
inline float MDXAngleToDegrees(std::int16_t a) {
    return static_cast<float>(a) * MDXAngleUnit;
}

// The 96 bytes at the start of an MDX file.
struct TMDXHeader {
    char Ident[4] = {'M', 'D', 'X', 'W'};
    std::int32_t Version = 2;
    char Name[64] = {};
    std::uint32_t NumFrames = 0;
    std::uint32_t NumBones = 0;
    std::uint32_t OfsFrames = 0;
    std::uint32_t OfsBones = 0;
    std::int32_t TorsoParent = 0; // carried, not used
    std::uint32_t OfsEnd = 0;
};

struct TMDXCompressedBone {
    std::int16_t Angles[4];    // 0, 1, 2 rotate the bone; 3 is carried, not used
    std::int16_t OfsAngles[2]; // pitch and yaw of the direction from the parent
};

// The 52 bytes of a frame; its compressed bones follow.
struct TMDXFrameFields {
    TVector BoundsMin;
    TVector BoundsMax;
    TVector LocalOrigin;
    float Radius = 0.0f;
    TVector ParentOffset; // carried, not used
};

struct TMDXFrame : TMDXFrameFields {
    std::vector<TMDXCompressedBone> Bones; // one per bone of the skeleton, in bone order
};

struct TMDXBone {
    char Name[64] = {};
    std::int32_t Parent = -1; // -1 for a root bone
    float TorsoWeight = 0.0f; // carried, not used
    float ParentDist = 0.0f;  // distance from the parent bone
    std::int32_t Flags = 0;   // carried, not used
};

static_assert(sizeof(TMDXHeader) == 96);
static_assert(sizeof(TMDXCompressedBone) == 12);
static_assert(sizeof(TMDXFrameFields) == 52);
static_assert(sizeof(TMDXBone) == 80);
static_assert(std::is_trivial_v<TMDXCompressedBone> && std::is_trivially_copyable_v<TMDXFrameFields> &&
              std::is_trivially_copyable_v<TMDXBone> && std::is_trivially_copyable_v<TMDXHeader>);

class TMDX {
  public:
    TMDXHeader Header;
    std::vector<TMDXFrame>
        Frames;                  // length = Header.NumFrames; each frame holds Bones.size() compressed bones
    std::vector<TMDXBone> Bones; // length = Header.NumBones

    // Empties the animation, then reads header, frames and bones. False on a wrong ident, a short or
    // contradictory file (a parent index outside the bone list); the animation then holds no frames and no
    // bones. Throws EFileError when the file cannot be opened.
    bool LoadFromFile(const std::string& fileName);
    bool LoadFromMemory(std::span<const std::uint8_t> data);
    // Replace only the bone list, or only the frames, by those of another MDX file. Refused (false, the
    // animation unchanged) when the result would hold frames whose bone count differs from the bone list's,
    // and on any read failure. Throw EFileError when the file cannot be opened.
    bool LoadBonesFromFile(const std::string& fileName);
    bool LoadBonesFromMemory(std::span<const std::uint8_t> data);
    bool LoadFramesFromFile(const std::string& fileName);
    bool LoadFramesFromMemory(std::span<const std::uint8_t> data);
    // Why the last of these six loads was refused, in one line (see models/LoadReason.h); empty after a
    // successful one. After EFileError it holds the exception's text.
    const std::string& LoadError() const { return LoadError_; }
    // Recomputes the offsets, writes a temporary file and replaces the target only when everything was
    // written. Throws EFileError when the file cannot be created.
    bool SaveToFile(const std::string& fileName);
    // The bytes SaveToFile writes; empty when the animation contradicts its counts.
    std::vector<std::uint8_t> SaveToMemory();
    // No frames and no bones; the header's other fields stay.
    void Clear();

    bool IsMDX() const;

  private:
    std::string LoadError_;
    template <typename Sink> bool WriteTo(Sink& sink);
};

// A token of an animation line that is not an integer. Its text is shown to the user by the calling command.
class EConvertError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// One animation of an ".aninc" list: a name and seven integer columns.
struct TANINCFrame {
    std::string Name;
    std::int32_t FirstFrame = 0; // MDX frame index
    std::int32_t NumFrames = 0;
    std::int32_t LoopFrames = 0; // held, not used
    std::int32_t FPS = 0;
    std::int32_t MoveSpeed = 0;  // held, not used
    std::int32_t Transition = 0; // held, not used
    std::int32_t Reversed = 0;   // held, not used
};

class TANINC {
  public:
    std::vector<TANINCFrame> Frames;

    // Empties the list; false when the file does not exist (a name that differs only in case counts, as
    // ResolveExistingFile finds it). Every line of exactly eight tokens (separated by
    // runs of blanks and tabs, after cutting a "//" comment) becomes an entry; other lines are passed over.
    // Throws EConvertError for a non-integer column of such a line (the entries before it stay), EFileError
    // when the existing file cannot be opened.
    bool LoadFromFile(const std::string& fileName);
    // The same rules over text already read.
    void LoadFromText(std::string_view text);
};

} // namespace tarvel
