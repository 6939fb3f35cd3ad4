// The standard skeleton of the game's player models: the 53 bone names in bone order (what "Default
// Bone-names" writes) and the parent of each bone in that skeleton.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tarvel {

inline constexpr std::size_t DefaultBoneCount = 53;

extern const std::array<const char*, DefaultBoneCount> DefaultBoneNames;
// -1 for the root ("Bip01 Pelvis").
extern const std::array<std::int32_t, DefaultBoneCount> DefaultBoneParents;

} // namespace tarvel
