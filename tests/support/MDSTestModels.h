// Synthetic MDS models for the tests: a writer of the MDS layout (the program itself only reads MDS) and the
// test skeleton and mesh of SkeletalTestModels as an MDS with tag bones among their bones.
#pragma once

#include <cstdint>
#include <vector>

#include "models/uMDS.h"

namespace mdstest {

// The file bytes of the model: header, surfaces, tags, bones, frames one after another; counts and offsets
// taken from the arrays.
std::vector<std::uint8_t> MDSBytes(const tarvel::TMDS& model);

// The bones of skeltest::MakeSkeleton (root, spine, head, arm) with two tag bones among them, in this order:
// 0 "root", 1 "spine", 2 "tag_head" (tag bone, parent 3), 3 "head" (parent 1), 4 "arm" (parent 1), 5
// "tag_arm" (tag bone, parent 4); its frames (frame f: angle k of kept bone b as in MakeSkeleton, the tag
// bones 100 * f + 10 * k + 1). The mesh of skeltest::MakeMesh, each weight and bone reference naming the same
// bone in this numbering. Tags "tag_head" (bone 2) and "tag_arm" (bone 5).
tarvel::TMDS MakeMDS(std::uint32_t frames = 3);

// MDS bone index of each kept bone of MakeMDS, in new order.
inline const std::vector<std::int32_t> MakeMDSKept = {0, 1, 3, 4};

} // namespace mdstest
