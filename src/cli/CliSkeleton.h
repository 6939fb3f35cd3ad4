// What the commands on skeletal files share: reading a mesh or an animation with the messages of the tool,
// frame numbers from the command line, and the parts of a summary MDX and MDS have alike (bones and frames).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "cli/Json.h"
#include "models/uMDM.h"
#include "models/uMDX.h"

namespace tarvel {

// Read the file, or say on stderr that it is not readable. The mesh reader's limit questions are answered Yes
// and printed as warnings.
bool LoadMesh(TMDM& mesh, const std::string& path);
bool LoadAnimation(TMDX& animation, const std::string& path);
// A frame number: decimal digits only.
bool ParseFrameNumber(const std::string& text, std::uint32_t& frame);

// "  bone N "name": parent P, distance D, torso weight W, flags F", one line per bone.
void PrintBones(const std::vector<TMDXBone>& bones);
// "bones": [{name, parent, distance, torsoWeight, flags}, ...]
void WriteBones(TJsonWriter& j, const std::vector<TMDXBone>& bones);
// "frames": [{boundsMin, boundsMax, localOrigin, radius}, ...]
void WriteFrames(TJsonWriter& j, const std::vector<TMDXFrame>& frames);

} // namespace tarvel
