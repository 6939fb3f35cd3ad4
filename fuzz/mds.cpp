// MDS reader with the conversion: a model read is written and read back, converted to MDM + MDX, both written
// and read back, the converted pair posed at its first and last frame, and made into an MDS again (which the
// conversion's output always allows) that is written and read back.
#include <cstdint>
#include <cstdlib>

#include "models/uMDS.h"
#include "models/uPose.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMDS model;
    if (!model.LoadFromMemory({data, size})) return 0;
    TMDS modelAgain;
    if (!modelAgain.LoadFromMemory(model.SaveToMemory())) std::abort();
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
    TMDS back;
    if (!ConvertToMDS(mesh, animation, back)) std::abort();
    TMDS backAgain;
    if (!backAgain.LoadFromMemory(back.SaveToMemory())) std::abort();
    if (backAgain.Bones.size() != animation.Bones.size() + mesh.Tags.size()) std::abort();
    return 0;
}
