// Export of a frame range of a player model (MDM posed by MDX) to a vertex-animated MD3: every frame of the
// range becomes an MD3 frame holding the posed vertices and tags.
#pragma once

#include <cstdint>
#include <string>

#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"

namespace tarvel {

struct TFrameExportResult {
    // Posed coordinates beyond the MD3 range (about +-512 units): stored as the nearest value it holds.
    std::int32_t ClampedCoordinates = 0;
    // The range was refused because its MD3 would be larger than the format can hold.
    bool TooLarge = false;
};

// The name every exported frame carries (a zero byte after it, the rest of the field spaces).
inline constexpr char FrameExportFrameName[] = "Korb Export";

// Empties md3 and builds in it frames start ... end of the model: header, frames, posed tags, and per surface
// the shader, triangles, texture coordinates and the posed vertices x 64 (ties to even). The mesh is only
// read. False (md3 empty) when the range is empty or reaches beyond the animation's frames, and when the MD3
// would be larger than its format can hold (2 GiB; checked before anything is built).
bool ExportFramesToMD3(const TMDM& mesh, const TMDX& animation, std::uint32_t start, std::uint32_t end,
                       TMD3& md3, TFrameExportResult& result);

// The size in bytes of the MD3 that exporting that many frames of the mesh gives.
std::uint64_t ExportedSize(const TMDM& mesh, std::uint64_t frames);

// "Are You sure You want to export the selected frames-range to MD3?.. Frames:S to E"
std::string FrameExportQuestion(std::uint32_t start, std::uint32_t end);
// "Frames:S to E exported to file: NAME", with a note of the clamped coordinates when there were any.
// For a range refused as too large: "Frames:S to E do not fit into an MD3 file".
std::string FrameExportStatusText(std::uint32_t start, std::uint32_t end, const std::string& fileName,
                                  const TFrameExportResult& result);

} // namespace tarvel
