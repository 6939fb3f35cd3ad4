// tarvel-cli "lod": the level of detail of a player model mesh worked out with its animation posed at a
// frame (what "Calculate LOD" does in the window), written as a new MDM.
#include <iostream>

#include "cli/CliCommands.h"
#include "cli/CliSkeleton.h"
#include "lod/uCollapseMap.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"

namespace tarvel {

namespace {

int RunLOD(const std::vector<std::string>& args) {
    std::uint32_t frame = 0;
    if (args.size() != 4 || !ParseFrameNumber(args[2], frame)) {
        std::cerr << "Usage: tarvel-cli lod MESH.mdm ANIM.mdx FRAME OUT.mdm\n";
        return 2;
    }
    TMDM mesh;
    TMDX animation;
    if (!LoadMesh(mesh, args[0]) || !LoadAnimation(animation, args[1])) return 1;
    TCollapseMap lod;
    if (!lod.CalculateLOD(mesh, animation, frame)) {
        std::cerr << "tarvel-cli: frame " << frame << " is not one of the " << animation.Frames.size()
                  << " frames of " << args[1] << '\n';
        return 1;
    }
    if (!mesh.SaveToFile(args[3])) {
        std::cerr << "tarvel-cli: could not write " << args[3] << '\n';
        return 1;
    }
    for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i) {
        const TMDMSurface& s = mesh.Surfaces[i];
        std::cout << "surface " << i << " \"" << ArrayToName(s.Name) << "\": ";
        if (i < TCollapseMap::MaxSurfaces)
            std::cout << s.NumVerts << " vertices, kept " << s.MinLOD << '\n';
        else
            std::cout << "beyond the 32nd, left as it was\n";
    }
    std::cout << "LOD calculated (frame " << frame << "), written to " << args[3] << '\n';
    return 0;
}

const bool registered = RegisterCliCommand(
    {"lod", "lod MESH.mdm ANIM.mdx FRAME OUT.mdm  the level of detail of a mesh posed at FRAME, as a new MDM",
     RunLOD});

} // namespace

} // namespace tarvel
