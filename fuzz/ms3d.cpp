// MilkShape 3D reader: a whole load, then the same object loaded again (a load starts empty). A load that
// succeeds holds every array at the size its count gave.
#include <cstdint>
#include <cstdlib>

#include "models/uMS3D.h"

using namespace tarvel;

namespace {

bool Consistent(const TMS3D& m) {
    if (m.VertexExtras.size() != m.Vertices.size() || m.JointExtras.size() != m.Joints.size()) return false;
    for (const TMS3DGroup& g : m.Groups)
        if (g.TriangleIndices.size() != g.NumTriangles) return false;
    for (const TMS3DBone& j : m.Joints)
        if (j.RotationKeys.size() != j.NumRotationKeys || j.PositionKeys.size() != j.NumPositionKeys)
            return false;
    for (const auto* list : {&m.GroupComments, &m.MaterialComments, &m.JointComments, &m.ModelComments})
        for (const TMS3DComment& c : *list)
            if (c.Length < 0 || c.Text.size() != static_cast<std::size_t>(c.Length)) return false;
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TMS3D m;
    const bool ok = m.LoadFromMemory({data, size});
    if (ok && !Consistent(m)) std::abort();
    if (m.LoadFromMemory({data, size}) != ok) std::abort();
    return 0;
}
