// tarvel-cli: MDS summary, "convert-mds" (MDS to an MDM mesh and an MDX animation) and "export" (a frame
// range of a player model to an MD3).
#include <cstring>
#include <iostream>

#include "cli/CliCommands.h"
#include "cli/CliFormats.h"
#include "cli/CliSkeleton.h"
#include "cli/Json.h"
#include "export/uFrameExport.h"
#include "io/FileIO.h"
#include "models/uMD3.h"
#include "models/uMDS.h"

namespace tarvel {

namespace {

bool DetectMDS(const std::string&, const std::vector<std::uint8_t>& head) {
    return HasIdentOf(head, TFileFormat::MDS);
}

bool Load(TMDS& mds, const std::string& path) {
    if (mds.LoadFromFile(path)) return true;
    std::cerr << "tarvel-cli: not a readable MDS model: " << path << ": " << mds.LoadError() << '\n';
    return false;
}

std::uint64_t WeightCount(const TMDSSurface& s) {
    std::uint64_t n = 0;
    for (const TMDSVertex& v : s.Vertices)
        n += v.Weights.size();
    return n;
}

std::size_t TagBoneCount(const TMDS& m) {
    std::size_t n = 0;
    for (std::size_t b = 0; b < m.Bones.size(); ++b)
        n += m.IsTagBone(b) ? 1u : 0u;
    return n;
}

void PrintText(const TMDS& m) {
    const TMDSHeader& h = m.Header;
    std::cout << "MDS model\n"
              << "  name:         " << ArrayToName(h.Name) << '\n'
              << "  version:      " << h.Version << '\n'
              << "  LOD scale:    " << Num(static_cast<double>(h.LODScale)) << '\n'
              << "  LOD bias:     " << Num(static_cast<double>(h.LODBias)) << '\n'
              << "  frames:       " << h.NumFrames << '\n'
              << "  bones:        " << h.NumBones << " (" << TagBoneCount(m) << " tag bones)\n"
              << "  torso parent: " << h.TorsoParent << '\n'
              << "  surfaces:     " << h.NumSurfaces << '\n'
              << "  tags:         " << h.NumTags << '\n';
    PrintBones(m.Bones);
    for (std::size_t t = 0; t < m.Tags.size(); ++t)
        std::cout << "  tag " << t << " \"" << ArrayToName(m.Tags[t].Name) << "\": bone "
                  << m.Tags[t].BoneIndex << ", torso weight "
                  << Num(static_cast<double>(m.Tags[t].TorsoWeight)) << '\n';
    for (std::size_t i = 0; i < m.Surfaces.size(); ++i) {
        const TMDSSurface& s = m.Surfaces[i];
        std::cout << "  surface " << i << " \"" << ArrayToName(s.Name) << "\": " << s.NumVerts
                  << " vertices, " << WeightCount(s) << " weights, " << s.NumTriangles << " triangles, "
                  << s.NumBoneRefs << " bone references, minimum LOD " << s.MinLOD << ", shader \""
                  << ArrayToName(s.Shader) << "\"\n";
    }
}

void PrintJson(const TMDS& m) {
    const TMDSHeader& h = m.Header;
    TJsonWriter j(std::cout);
    j.BeginObject();
    j.Value("format", "mds");
    j.Value("name", ArrayToName(h.Name));
    j.Value("version", h.Version);
    j.Value("lodScale", h.LODScale);
    j.Value("lodBias", h.LODBias);
    j.Value("numFrames", std::int64_t{h.NumFrames});
    j.Value("numBones", std::int64_t{h.NumBones});
    j.Value("numTagBones", static_cast<std::int64_t>(TagBoneCount(m)));
    j.Value("torsoParent", h.TorsoParent);
    j.Value("numSurfaces", std::int64_t{h.NumSurfaces});
    j.Value("numTags", std::int64_t{h.NumTags});
    WriteBones(j, m.Bones);
    j.BeginArray("tags");
    for (const TMDSTag& t : m.Tags) {
        j.BeginObject();
        j.Value("name", ArrayToName(t.Name));
        j.Value("bone", t.BoneIndex);
        j.Value("torsoWeight", t.TorsoWeight);
        j.EndObject();
    }
    j.EndArray();
    j.BeginArray("surfaces");
    for (const TMDSSurface& s : m.Surfaces) {
        j.BeginObject();
        j.Value("name", ArrayToName(s.Name));
        j.Value("shader", ArrayToName(s.Shader));
        j.Value("minLod", s.MinLOD);
        j.Value("numVerts", std::int64_t{s.NumVerts});
        j.Value("numWeights", static_cast<std::int64_t>(WeightCount(s)));
        j.Value("numTriangles", std::int64_t{s.NumTriangles});
        j.Value("numBoneRefs", std::int64_t{s.NumBoneRefs});
        j.EndObject();
    }
    j.EndArray();
    WriteFrames(j, m.Frames);
    j.EndObject();
    j.Finish();
}

int InfoMDS(const std::string& path, bool json) {
    TMDS mds;
    if (!Load(mds, path)) return 1;
    if (json)
        PrintJson(mds);
    else
        PrintText(mds);
    return 0;
}

int RunConvertMDS(const std::vector<std::string>& args) {
    if (args.size() != 3 || args[1] == args[2]) {
        std::cerr << "Usage: tarvel-cli convert-mds IN.mds OUT.mdm OUT.mdx (two different output files)\n";
        return 2;
    }
    TMDS mds;
    if (!Load(mds, args[0])) return 1;
    TMDM mesh;
    TMDX animation;
    TMDSConvertResult converted;
    ConvertToMDMMDX(mds, mesh, animation, &converted);
    if (!converted.Warning.empty()) std::cerr << "tarvel-cli: warning: " << converted.Warning << '\n';
    const std::vector<std::uint8_t> mdm = mesh.SaveToMemory();
    const std::vector<std::uint8_t> mdx = animation.SaveToMemory();
    if (mdm.empty() || mdx.empty() || !SaveBytesTogether(args[1], mdm, args[2], mdx)) {
        std::cerr << "tarvel-cli: could not write " << args[1] << " and " << args[2]
                  << " (neither written)\n";
        return 1;
    }
    std::cout << "MDS converted: " << args[1] << " (" << mesh.Header.NumSurfaces << " surfaces, "
              << mesh.Header.NumTags << " tags), " << args[2] << " (" << animation.Header.NumBones
              << " bones, " << animation.Header.NumFrames << " frames)\n";
    return 0;
}

int RunExport(const std::vector<std::string>& args) {
    std::uint32_t start = 0;
    std::uint32_t end = 0;
    if (args.size() != 5 || !ParseFrameNumber(args[2], start) || !ParseFrameNumber(args[3], end)) {
        std::cerr << "Usage: tarvel-cli export MESH.mdm ANIM.mdx START END OUT.md3\n";
        return 2;
    }
    TMDM mesh;
    TMDX animation;
    if (!LoadMesh(mesh, args[0]) || !LoadAnimation(animation, args[1])) return 1;
    TMD3 md3;
    TFrameExportResult result;
    if (!ExportFramesToMD3(mesh, animation, start, end, md3, result)) {
        std::cerr << "tarvel-cli: frames " << start << " to " << end << " are not a range of the "
                  << animation.Frames.size() << " frames\n";
        return 1;
    }
    if (!md3.SaveToFile(args[4])) {
        std::cerr << "tarvel-cli: could not write " << args[4] << '\n';
        return 1;
    }
    std::cout << FrameExportStatusText(start, end, args[4], result) << '\n';
    return 0;
}

// The way back of convert-mds: an RTCW MDS from a mesh and its animation. What an MDS cannot carry is told as
// warnings on stderr; the file is written all the same.
int RunWriteMDS(const std::vector<std::string>& args) {
    if (args.size() != 3) {
        std::cerr << "Usage: tarvel-cli mds MESH.mdm ANIM.mdx OUT.mds\n";
        return 2;
    }
    TMDM mesh;
    TMDX animation;
    if (!LoadMesh(mesh, args[0]) || !LoadAnimation(animation, args[1])) return 1;
    TMDSBuildResult built;
    if (!SaveAsMDS(args[2], mesh, animation, &built)) {
        std::cerr << "tarvel-cli: could not write " << args[2] << ": "
                  << (built.Error.empty() ? std::string("the file could not be written") : built.Error)
                  << '\n';
        return 1;
    }
    for (const std::string& warning : built.Warnings)
        std::cerr << "tarvel-cli: warning: " << warning << '\n';
    std::cout << "MDS written: " << args[2] << " (" << mesh.Header.NumSurfaces << " surfaces, "
              << mesh.Header.NumTags << " tags as tag bones, " << animation.Header.NumFrames << " frames)\n";
    return 0;
}

const bool registeredFormat = RegisterCliFormat({"MDS", DetectMDS, InfoMDS, nullptr});
const bool registeredWrite = RegisterCliCommand(
    {"mds", "mds MESH.mdm ANIM.mdx OUT.mds  write a player model as an RTCW MDS", RunWriteMDS});
const bool registeredConvert = RegisterCliCommand(
    {"convert-mds", "convert-mds IN.mds OUT.mdm OUT.mdx  convert an MDS model to a mesh and an animation",
     RunConvertMDS});
const bool registeredExport = RegisterCliCommand(
    {"export", "export MESH.mdm ANIM.mdx START END OUT.md3  frames START...END of a player model as an MD3",
     RunExport});

} // namespace

} // namespace tarvel
