// tarvel-cli: MD3 summary and resave (as MD3, or compressed as MDC when OUT ends in .mdc).
#include <cstring>
#include <iostream>

#include "cli/CliMD3.h"

#include "cli/CliFormats.h"
#include "cli/Json.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "models/uMD3.h"
#include "models/uMDC.h"

namespace tarvel {

namespace {

bool DetectMD3(const std::string&, const std::vector<std::uint8_t>& head) {
    return HasIdentOf(head, TFileFormat::MD3);
}

bool Load(TMD3& md3, const std::string& path) {
    if (md3.LoadFromFile(path)) return true;
    std::cerr << "tarvel-cli: not a readable MD3 model: " << path << ": " << md3.LoadError() << '\n';
    return false;
}

TVector VertexPosition(const TMD3Vertex& v) {
    return {static_cast<float>(v.X) / 64.0f, static_cast<float>(v.Y) / 64.0f,
            static_cast<float>(v.Z) / 64.0f};
}

void PrintText(const TMD3& md3, const TMD3SummaryHead& head) {
    const THeader& h = md3.Header;
    std::cout << head.Title << '\n'
              << "  name:        " << ArrayToName(h.Name) << '\n'
              << "  version:     " << head.Version << '\n'
              << "  flags:       " << h.Flags << '\n'
              << "  frames:      " << h.NumFrames;
    if (head.Compressed)
        std::cout << " (" << head.Compressed->BaseFrames << " base, " << head.Compressed->CompressedFrames
                  << " compressed)";
    std::cout << '\n'
              << "  tags:        " << h.NumTags << '\n'
              << "  surfaces:    " << h.NumSurfaces << '\n'
              << "  skins:       " << h.NumSkins << '\n';
    for (int f = 0; f < h.NumFrames; ++f) {
        const TMD3Frame& fr = h.Frames[static_cast<std::size_t>(f)];
        std::cout << "  frame " << f << " \"" << ArrayToName(fr.Name) << "\": min "
                  << Vec(fr.BoundsMin.X, fr.BoundsMin.Y, fr.BoundsMin.Z) << " max "
                  << Vec(fr.BoundsMax.X, fr.BoundsMax.Y, fr.BoundsMax.Z) << " origin "
                  << Vec(fr.LocalOrigin.X, fr.LocalOrigin.Y, fr.LocalOrigin.Z) << " radius "
                  << Num(static_cast<double>(fr.Radius)) << '\n';
    }
    if (h.NumFrames > 0)
        for (int t = 0; t < h.NumTags; ++t) {
            const TMD3Tag& tag = h.Tags[static_cast<std::size_t>(t)];
            std::cout << "  tag " << t << " \"" << ArrayToName(tag.Name) << "\": origin "
                      << Vec(tag.Origin.X, tag.Origin.Y, tag.Origin.Z) << '\n';
        }
    for (int i = 0; i < h.NumSurfaces; ++i) {
        const TSurface& s = h.Surfaces[static_cast<std::size_t>(i)];
        std::cout << "  surface " << i << " \"" << ArrayToName(s.Name) << "\": " << s.NumVerts
                  << " vertices, " << s.NumTriangles << " triangles, " << s.NumFrames << " frames, "
                  << s.NumShaders << " shaders\n";
        for (const TMD3Shader& sh : s.Shaders)
            std::cout << "    shader \"" << ArrayToName(sh.Name) << "\"\n";
    }
}

void PrintJson(const TMD3& md3, const TMD3SummaryHead& head) {
    const THeader& h = md3.Header;
    TJsonWriter j(std::cout);
    j.BeginObject();
    j.Value("format", head.Format);
    j.Value("name", ArrayToName(h.Name));
    j.Value("version", head.Version);
    j.Value("flags", h.Flags);
    j.Value("numFrames", h.NumFrames);
    if (head.Compressed) {
        j.Value("numBaseFrames", head.Compressed->BaseFrames);
        j.Value("numCompFrames", head.Compressed->CompressedFrames);
    }
    j.Value("numTags", h.NumTags);
    j.Value("numSurfaces", h.NumSurfaces);
    j.Value("numSkins", h.NumSkins);
    j.BeginArray("frames");
    for (int f = 0; f < h.NumFrames; ++f) {
        const TMD3Frame& fr = h.Frames[static_cast<std::size_t>(f)];
        j.BeginObject();
        j.Value("name", ArrayToName(fr.Name));
        j.Value("boundsMin", fr.BoundsMin);
        j.Value("boundsMax", fr.BoundsMax);
        j.Value("localOrigin", fr.LocalOrigin);
        j.Value("radius", fr.Radius);
        j.BeginArray("tags");
        for (int t = 0; t < h.NumTags; ++t) {
            const TMD3Tag& tag = h.Tags[static_cast<std::size_t>(f) * static_cast<std::size_t>(h.NumTags) +
                                        static_cast<std::size_t>(t)];
            j.BeginObject();
            j.Value("name", ArrayToName(tag.Name));
            j.Value("origin", tag.Origin);
            j.Value("axis", tag.Axis);
            j.EndObject();
        }
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.BeginArray("surfaces");
    for (int i = 0; i < h.NumSurfaces; ++i) {
        const TSurface& s = h.Surfaces[static_cast<std::size_t>(i)];
        j.BeginObject();
        j.Value("name", ArrayToName(s.Name));
        j.Value("flags", s.Flags);
        j.Value("numFrames", s.NumFrames);
        j.Value("numShaders", s.NumShaders);
        j.Value("numVerts", s.NumVerts);
        j.Value("numTriangles", s.NumTriangles);
        j.BeginArray("shaders");
        for (const TMD3Shader& sh : s.Shaders)
            j.Value(nullptr, ArrayToName(sh.Name));
        j.EndArray();
        j.BeginArray("frameVertices");
        const auto V = static_cast<std::size_t>(s.NumVerts);
        for (int f = 0; V > 0 && f < h.NumFrames; ++f) {
            const std::size_t base = static_cast<std::size_t>(f) * V;
            const TMD3Vertex& first = s.Vertices[base];
            const TMD3Vertex& last = s.Vertices[base + V - 1];
            j.BeginObject();
            j.Value("firstPosition", VertexPosition(first));
            j.Value("firstNormal", DecodeNormal(first.Normal));
            j.Value("lastPosition", VertexPosition(last));
            j.Value("lastNormal", DecodeNormal(last.Normal));
            j.EndObject();
        }
        j.EndArray();
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
}

int InfoMD3(const std::string& path, bool json) {
    TMD3 md3;
    if (!Load(md3, path)) return 1;
    PrintMD3Summary(md3, {"MD3 model", "md3", md3.Header.Version, nullptr}, json);
    return 0;
}

int ResaveMD3(const std::string& in, const std::string& out) {
    TMD3 md3;
    if (!Load(md3, in)) return 1;
    if (SameTextAscii(ExtractFileExt(out), ".mdc")) {
        std::string why;
        if (SaveMD3AsMDC(md3, out, &why)) return 0;
        std::cerr << "tarvel-cli: could not write " << out << (why.empty() ? "" : ": " + why) << '\n';
        return 1;
    }
    if (!md3.SaveToFile(out)) {
        std::cerr << "tarvel-cli: could not write " << out << '\n';
        return 1;
    }
    return 0;
}

const bool registered = RegisterCliFormat({"MD3", DetectMD3, InfoMD3, ResaveMD3});

} // namespace

void PrintMD3Summary(const TMD3& md3, const TMD3SummaryHead& head, bool json) {
    if (json)
        PrintJson(md3, head);
    else
        PrintText(md3, head);
}

} // namespace tarvel
