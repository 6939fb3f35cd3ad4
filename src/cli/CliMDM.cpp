// tarvel-cli: MDM summary and resave.
#include <cstring>
#include <iostream>

#include "cli/CliFormats.h"
#include "cli/CliSkeleton.h"
#include "cli/Json.h"
#include "models/uMD3.h"
#include "models/uMDM.h"

namespace tarvel {

namespace {

bool DetectMDM(const std::string&, const std::vector<std::uint8_t>& head) {
    return HasIdentOf(head, TFileFormat::MDM);
}

std::uint64_t WeightCount(const TMDMSurface& s) {
    std::uint64_t n = 0;
    for (const TMDMVertex& v : s.Vertices)
        n += v.Weights.size();
    return n;
}

std::string List(const std::vector<std::uint32_t>& v) {
    std::string r;
    for (std::uint32_t x : v)
        r += (r.empty() ? "" : " ") + std::to_string(x);
    return r;
}

void PrintText(const TMDM& m) {
    const TMDMHeader& h = m.Header;
    std::cout << "MDM model\n"
              << "  name:        " << ArrayToName(h.Name) << '\n'
              << "  version:     " << h.Version << '\n'
              << "  LOD scale:   " << Num(static_cast<double>(h.LODScale)) << '\n'
              << "  LOD bias:    " << Num(static_cast<double>(h.LODBias)) << '\n'
              << "  surfaces:    " << h.NumSurfaces << '\n'
              << "  tags:        " << h.NumTags << '\n'
              << "  LOD data:    " << (m.HasLOD() ? "yes" : "no") << '\n';
    for (std::size_t i = 0; i < m.Surfaces.size(); ++i) {
        const TMDMSurface& s = m.Surfaces[i];
        std::cout << "  surface " << i << " \"" << ArrayToName(s.Name) << "\": " << s.NumVerts
                  << " vertices, " << WeightCount(s) << " weights, " << s.NumTriangles
                  << " triangles, minimum LOD " << s.MinLOD << ", shader \"" << ArrayToName(s.Shader)
                  << "\"\n"
                  << "    bone references (" << s.NumBoneRefs << "): " << List(s.BoneRefs) << '\n';
    }
    for (std::size_t t = 0; t < m.Tags.size(); ++t) {
        const TMDMTag& tag = m.Tags[t];
        std::cout << "  tag " << t << " \"" << ArrayToName(tag.Name) << "\": bone " << tag.BoneIndex
                  << ", offset " << Vec(tag.Offset.X, tag.Offset.Y, tag.Offset.Z) << ", bone references ("
                  << tag.NumBoneRefs << "): " << List(tag.BoneRefs) << '\n';
    }
}

void PrintJson(const TMDM& m) {
    const TMDMHeader& h = m.Header;
    TJsonWriter j(std::cout);
    j.BeginObject();
    j.Value("format", "mdm");
    j.Value("name", ArrayToName(h.Name));
    j.Value("version", h.Version);
    j.Value("lodScale", h.LODScale);
    j.Value("lodBias", h.LODBias);
    j.Value("numSurfaces", std::int64_t{h.NumSurfaces});
    j.Value("numTags", std::int64_t{h.NumTags});
    j.Value("hasLod", m.HasLOD());
    j.BeginArray("surfaces");
    for (const TMDMSurface& s : m.Surfaces) {
        j.BeginObject();
        j.Value("name", ArrayToName(s.Name));
        j.Value("shader", ArrayToName(s.Shader));
        j.Value("ident", s.Ident);
        j.Value("minLod", s.MinLOD);
        j.Value("numVerts", std::int64_t{s.NumVerts});
        j.Value("numWeights", static_cast<std::int64_t>(WeightCount(s)));
        j.Value("numTriangles", std::int64_t{s.NumTriangles});
        j.BeginArray("boneRefs");
        for (std::uint32_t b : s.BoneRefs)
            j.Value(nullptr, std::int64_t{b});
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.BeginArray("tags");
    for (const TMDMTag& t : m.Tags) {
        j.BeginObject();
        j.Value("name", ArrayToName(t.Name));
        j.Value("bone", t.BoneIndex);
        j.Value("offset", t.Offset);
        j.Value("axis", t.Axis);
        j.BeginArray("boneRefs");
        for (std::uint32_t b : t.BoneRefs)
            j.Value(nullptr, std::int64_t{b});
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
}

int InfoMDM(const std::string& path, bool json) {
    TMDM mdm;
    if (!LoadMesh(mdm, path)) return 1;
    if (json)
        PrintJson(mdm);
    else
        PrintText(mdm);
    return 0;
}

int ResaveMDM(const std::string& in, const std::string& out) {
    TMDM mdm;
    if (!LoadMesh(mdm, in)) return 1;
    if (!mdm.SaveToFile(out)) {
        std::cerr << "tarvel-cli: could not write " << out << '\n';
        return 1;
    }
    return 0;
}

const bool registered = RegisterCliFormat({"MDM", DetectMDM, InfoMDM, ResaveMDM});

} // namespace

} // namespace tarvel
