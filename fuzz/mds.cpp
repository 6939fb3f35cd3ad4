// MDS reader with the conversion: a model read is converted to MDM + MDX, both written and read back, and the
// converted pair posed at its first and last frame.
#include <cstdint>
#include <cstdlib>

#include "models/uMDS.h"
#include "models/uPose.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMDS model;
    if (!model.LoadFromMemory({data, size})) return 0;
    TMDM mesh;
    TMDX animation;
    ConvertToMDMMDX(model, mesh, animation);
    TMDM meshAgain;
    TMDX animationAgain;
    const auto meshBytes = mesh.SaveToMemory();
    const auto animationBytes = animation.SaveToMemory();
    if (!meshBytes.empty() && !meshAgain.LoadFromMemory(meshBytes)) std::abort();
    if (!animationBytes.empty() && !animationAgain.LoadFromMemory(animationBytes)) std::abort();
    if (animation.Bones.size() + mesh.Tags.size() != model.Bones.size()) std::abort();
    const std::uint32_t frames = animation.Header.NumFrames;
    TPose pose;
    for (std::uint32_t frame : {0u, frames > 0 ? frames - 1 : 0u})
        for (int s = -1; s < static_cast<int>(mesh.Surfaces.size()) && s < 4; ++s)
            PoseFrame(mesh, animation, frame, s, pose);
    return 0;
}
