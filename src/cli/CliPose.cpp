// tarvel-cli: pose [--json] MDM MDX FRAME -- bone positions, posed surface bounds and posed tags of one
// frame.
#include <algorithm>
#include <iostream>
#include <limits>

#include "cli/CliCommands.h"
#include "cli/CliFormats.h"
#include "cli/CliSkeleton.h"
#include "cli/Json.h"
#include "models/uMD3.h"
#include "models/uPose.h"

namespace tarvel {

namespace {

struct TBounds {
    TVector Min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(),
                std::numeric_limits<float>::max()};
    TVector Max{std::numeric_limits<float>::lowest(), std::numeric_limits<float>::lowest(),
                std::numeric_limits<float>::lowest()};
    bool Empty = true;
    void Add(const TVector& p) {
        Min = {std::min(Min.X, p.X), std::min(Min.Y, p.Y), std::min(Min.Z, p.Z)};
        Max = {std::max(Max.X, p.X), std::max(Max.Y, p.Y), std::max(Max.Z, p.Z)};
        Empty = false;
    }
};

// The mirror leaves -0 where a coordinate is zero; it is printed as 0.
float Clean(float x) {
    return x == 0.0f ? 0.0f : x;
}
TVector Clean(const TVector& v) {
    return {Clean(v.X), Clean(v.Y), Clean(v.Z)};
}
TAxis Clean(const TAxis& a) {
    return {{Clean(a.Rows[0]), Clean(a.Rows[1]), Clean(a.Rows[2])}};
}

std::string VecText(const TVector& v) {
    return Vec(Clean(v.X), Clean(v.Y), Clean(v.Z));
}

// Weights that name a bone the skeleton does not have add nothing to the pose; they are counted for a
// warning.
std::uint64_t ForeignWeights(const TMDM& mdm, const TMDX& mdx) {
    std::uint64_t n = 0;
    for (const TMDMSurface& s : mdm.Surfaces)
        for (const TMDMVertex& v : s.Vertices)
            for (const TMDMWeight& w : v.Weights)
                if (w.BoneIndex < 0 || static_cast<std::size_t>(w.BoneIndex) >= mdx.Bones.size()) ++n;
    return n;
}

int RunPose(const std::vector<std::string>& args) {
    bool json = false;
    std::vector<std::string> rest;
    for (const std::string& a : args) {
        if (a == "--json")
            json = true;
        else
            rest.push_back(a);
    }
    std::uint32_t frame = 0;
    if (rest.size() != 3 || !ParseFrameNumber(rest[2], frame)) {
        std::cerr << "Usage: tarvel-cli pose [--json] MDM MDX FRAME\n";
        return 2;
    }
    TMDM mdm;
    TMDX mdx;
    if (!LoadMesh(mdm, rest[0]) || !LoadAnimation(mdx, rest[1])) return 1;
    if (frame >= mdx.Frames.size()) {
        std::cerr << "tarvel-cli: frame " << frame << " is not below the frame count " << mdx.Frames.size()
                  << '\n';
        return 1;
    }
    if (const std::uint64_t foreign = ForeignWeights(mdm, mdx))
        std::cerr << "tarvel-cli: warning: " << foreign
                  << " weights name bones that the skeleton does not have\n";

    // Bones and tags come with every surface; the model without surfaces still has them posed.
    std::vector<TBounds> bounds(mdm.Surfaces.size());
    TPose pose;
    PoseFrame(mdm, mdx, frame, 0, pose);
    for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
        PoseFrame(mdm, mdx, frame, static_cast<int>(s), pose);
        for (const TVector& p : pose.PosedVertices)
            bounds[s].Add(p);
    }

    if (json) {
        TJsonWriter j(std::cout);
        j.BeginObject();
        j.Value("frame", std::int64_t{frame});
        j.Value("numFrames", static_cast<std::int64_t>(mdx.Frames.size()));
        j.BeginArray("bones");
        for (std::size_t b = 0; b < mdx.Bones.size(); ++b) {
            j.BeginObject();
            j.Value("name", ArrayToName(mdx.Bones[b].Name));
            j.Value("parent", mdx.Bones[b].Parent);
            j.Value("position", Clean(pose.BonePositions[b]));
            j.EndObject();
        }
        j.EndArray();
        j.BeginArray("surfaces");
        for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
            j.BeginObject();
            j.Value("name", ArrayToName(mdm.Surfaces[s].Name));
            j.Value("numVerts", std::int64_t{mdm.Surfaces[s].NumVerts});
            if (!bounds[s].Empty) {
                j.Value("boundsMin", Clean(bounds[s].Min));
                j.Value("boundsMax", Clean(bounds[s].Max));
            }
            j.EndObject();
        }
        j.EndArray();
        j.BeginArray("tags");
        for (std::size_t t = 0; t < mdm.Tags.size(); ++t) {
            j.BeginObject();
            j.Value("name", ArrayToName(mdm.Tags[t].Name));
            j.Value("origin", Clean(pose.TagOrigins[t]));
            j.Value("axis", Clean(pose.TagAxes[t]));
            j.EndObject();
        }
        j.EndArray();
        j.EndObject();
        j.Finish();
        return 0;
    }

    std::cout << "Pose of frame " << frame << " of " << mdx.Frames.size() << '\n';
    for (std::size_t b = 0; b < mdx.Bones.size(); ++b)
        std::cout << "  bone " << b << " \"" << ArrayToName(mdx.Bones[b].Name)
                  << "\": " << VecText(pose.BonePositions[b]) << '\n';
    for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
        std::cout << "  surface " << s << " \"" << ArrayToName(mdm.Surfaces[s].Name) << "\": ";
        if (bounds[s].Empty)
            std::cout << "no vertices\n";
        else
            std::cout << "min " << VecText(bounds[s].Min) << " max " << VecText(bounds[s].Max) << '\n';
    }
    for (std::size_t t = 0; t < mdm.Tags.size(); ++t) {
        const TAxis& a = pose.TagAxes[t];
        std::cout << "  tag " << t << " \"" << ArrayToName(mdm.Tags[t].Name) << "\": origin "
                  << VecText(pose.TagOrigins[t]) << " axis " << VecText(a.Rows[0]) << ' '
                  << VecText(a.Rows[1]) << ' ' << VecText(a.Rows[2]) << '\n';
    }
    return 0;
}

const bool registered = RegisterCliCommand(
    {"pose", "pose [--json] MDM MDX FRAME  bone positions, posed surface bounds and tags of one frame",
     RunPose});

} // namespace

} // namespace tarvel
