// The parts of a summary that the skeletal formats share (MDX and MDS have the same bones and frames).
#pragma once

#include <vector>

#include "cli/Json.h"
#include "models/uMDX.h"

namespace tarvel {

// "  bone N "name": parent P, distance D, torso weight W, flags F", one line per bone.
void PrintBones(const std::vector<TMDXBone>& bones);
// "bones": [{name, parent, distance, torsoWeight, flags}, ...]
void WriteBones(TJsonWriter& j, const std::vector<TMDXBone>& bones);
// "frames": [{boundsMin, boundsMax, localOrigin, radius}, ...]
void WriteFrames(TJsonWriter& j, const std::vector<TMDXFrame>& frames);

} // namespace tarvel
