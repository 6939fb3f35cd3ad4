// tarvel-cli: MilkShape 3D summary (read only).
#include <cstring>
#include <iostream>

#include "cli/CliFormats.h"
#include "cli/Json.h"
#include "models/uMD3.h"
#include "models/uMS3D.h"

namespace tarvel {

namespace {

bool DetectMS3D(const std::string&, const std::vector<std::uint8_t>& head) {
    return head.size() >= 10 && std::memcmp(head.data(), "MS3D000000", 10) == 0;
}

void PrintText(const TMS3D& m) {
    std::cout << "MS3D model\n"
              << "  vertices:        " << m.Vertices.size() << '\n'
              << "  triangles:       " << m.Triangles.size() << '\n'
              << "  groups:          " << m.Groups.size() << '\n';
    for (std::size_t g = 0; g < m.Groups.size(); ++g) {
        const TMS3DGroup& group = m.Groups[g];
        std::cout << "  group " << g << " \"" << ArrayToName(group.Name) << "\": " << group.NumTriangles
                  << " triangles, material " << int{group.MaterialIndex} << '\n';
    }
    std::cout << "  materials:       " << m.Materials.size() << '\n';
    for (std::size_t i = 0; i < m.Materials.size(); ++i) {
        const TMS3DMaterial& mat = m.Materials[i];
        std::cout << "  material " << i << " \"" << ArrayToName(mat.Name) << "\": texture \""
                  << ArrayToName(mat.Texture) << "\"\n";
    }
    std::cout << "  joints:          " << m.Joints.size() << '\n'
              << "  total frames:    " << m.TotalFrames << '\n'
              << "  animation speed: " << Num(static_cast<double>(m.AnimationFPS)) << '\n';
}

void PrintJson(const TMS3D& m) {
    TJsonWriter j(std::cout);
    j.BeginObject();
    j.Value("format", "ms3d");
    j.Value("numVertices", std::uint64_t{m.Vertices.size()});
    j.Value("numTriangles", std::uint64_t{m.Triangles.size()});
    j.BeginArray("groups");
    for (const TMS3DGroup& g : m.Groups) {
        j.BeginObject();
        j.Value("name", ArrayToName(g.Name));
        j.Value("numTriangles", int{g.NumTriangles});
        j.Value("material", int{g.MaterialIndex});
        j.EndObject();
    }
    j.EndArray();
    j.BeginArray("materials");
    for (const TMS3DMaterial& mat : m.Materials) {
        j.BeginObject();
        j.Value("name", ArrayToName(mat.Name));
        j.Value("texture", ArrayToName(mat.Texture));
        j.EndObject();
    }
    j.EndArray();
    j.Value("numJoints", std::uint64_t{m.Joints.size()});
    j.Value("totalFrames", m.TotalFrames);
    j.Value("animationSpeed", m.AnimationFPS);
    j.EndObject();
    j.Finish();
}

int InfoMS3D(const std::string& path, bool json) {
    TMS3D ms3d;
    if (!ms3d.LoadFromFile(path)) {
        std::cerr << "tarvel-cli: not a readable MS3D model: " << path << ": " << ms3d.LoadError() << '\n';
        return 1;
    }
    if (json)
        PrintJson(ms3d);
    else
        PrintText(ms3d);
    return 0;
}

const bool registered = RegisterCliFormat({"MS3D", DetectMS3D, InfoMS3D, nullptr});

} // namespace

} // namespace tarvel
