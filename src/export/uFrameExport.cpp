#include "export/uFrameExport.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "models/uPose.h"

namespace tarvel {

namespace {

// The posed normals are weighted sums of turned unit normals, shorter than 1 where bones disagree; the packed
// form holds only a direction. Normalised exactly, so that the packed angles do not depend on the processor.
TVector Direction(const TVector& v) {
    const double x = v.X, y = v.Y, z = v.Z;
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 0.0) || !std::isfinite(length)) return v;
    return {static_cast<float>(x / length), static_cast<float>(y / length), static_cast<float>(z / length)};
}

void FillFrameName(char (&name)[16]) {
    std::memset(name, ' ', sizeof name);
    std::memcpy(name, FrameExportFrameName, sizeof FrameExportFrameName); // with its zero byte
}

} // namespace

std::uint64_t ExportedSize(const TMDM& mesh, std::uint64_t frames) {
    std::uint64_t size = 108 + frames * (sizeof(TMD3Frame) + sizeof(TMD3Tag) * mesh.Tags.size());
    for (const TMDMSurface& s : mesh.Surfaces)
        size += sizeof(TSurfaceFields) + sizeof(TMD3Shader) + sizeof(TMD3Triangle) * s.Triangles.size() +
                (sizeof(TMD3TexCoord) + sizeof(TMD3Vertex) * frames) * s.Vertices.size();
    return size;
}

bool ExportFramesToMD3(const TMDM& mesh, const TMDX& animation, std::uint32_t start, std::uint32_t end,
                       TMD3& md3, TFrameExportResult& result) {
    md3.Clear();
    result = {};
    const std::size_t frameCount = std::min<std::size_t>(animation.Frames.size(), animation.Header.NumFrames);
    if (end < start || end >= frameCount) return false;
    if (mesh.Surfaces.size() != mesh.Header.NumSurfaces || mesh.Tags.size() != mesh.Header.NumTags)
        return false;
    const std::uint32_t n = end - start + 1;
    const std::size_t tags = mesh.Tags.size();
    if (ExportedSize(mesh, n) > INT32_MAX) {
        result.TooLarge = true;
        return false;
    }

    THeader& h = md3.Header;
    std::memcpy(h.Ident, "IDP3", 4);
    h.Version = 15;
    std::memcpy(h.Name, mesh.Header.Name, sizeof h.Name);
    h.Flags = 0;
    h.NumFrames = static_cast<std::int32_t>(n);
    h.NumTags = static_cast<std::int32_t>(tags);
    h.NumSurfaces = static_cast<std::int32_t>(mesh.Surfaces.size());
    h.NumSkins = 0;
    h.Frames.resize(n);
    h.Tags.resize(static_cast<std::size_t>(n) * tags);
    h.Surfaces.resize(mesh.Surfaces.size());

    for (std::size_t i = 0; i < mesh.Surfaces.size(); ++i) {
        const TMDMSurface& in = mesh.Surfaces[i];
        TSurface& out = h.Surfaces[i];
        std::memcpy(out.Ident, "IDP3", 4);
        std::memcpy(out.Name, in.Name, sizeof out.Name);
        out.Flags = 0;
        out.NumFrames = static_cast<std::int32_t>(n);
        out.NumShaders = 1;
        out.NumVerts = static_cast<std::int32_t>(in.Vertices.size());
        out.NumTriangles = static_cast<std::int32_t>(in.Triangles.size());
        out.Shaders.assign(1, TMD3Shader{});
        std::memcpy(out.Shaders[0].Name, in.Shader, sizeof out.Shaders[0].Name);
        out.Triangles.resize(in.Triangles.size());
        for (std::size_t t = 0; t < in.Triangles.size(); ++t)
            for (int k = 0; k < 3; ++k)
                out.Triangles[t].Indexes[k] = static_cast<std::int32_t>(in.Triangles[t].Indexes[k]);
        // The model keeps t flipped, as the MD3 reader does; the writer flips it back.
        out.TexCoords.resize(in.Vertices.size());
        for (std::size_t v = 0; v < in.Vertices.size(); ++v)
            out.TexCoords[v] = {in.Vertices[v].TexCoords[0], 1.0f - in.Vertices[v].TexCoords[1]};
        out.Vertices.resize(static_cast<std::size_t>(n) * in.Vertices.size());
    }

    TPose pose;
    for (std::uint32_t k = 0; k < n; ++k) {
        const std::uint32_t frame = start + k;
        const TMDXFrame& src = animation.Frames[frame];
        TMD3Frame& f = h.Frames[k];
        f.BoundsMin = src.BoundsMin;
        f.BoundsMax = src.BoundsMax;
        f.LocalOrigin = src.LocalOrigin;
        f.Radius = src.Radius;
        FillFrameName(f.Name);

        // Bones and tags are posed with every surface; the first pose gives the tags.
        for (std::size_t i = 0; i < std::max<std::size_t>(mesh.Surfaces.size(), 1); ++i) {
            PoseFrame(mesh, animation, frame, static_cast<int>(i), pose);
            if (i == 0)
                for (std::size_t t = 0; t < tags; ++t) {
                    TMD3Tag& tag = h.Tags[k * tags + t];
                    std::memcpy(tag.Name, mesh.Tags[t].Name, sizeof tag.Name);
                    tag.Origin = pose.TagOrigins[t];
                    tag.Axis = pose.TagAxes[t];
                }
            if (i >= mesh.Surfaces.size()) break;
            TSurface& out = h.Surfaces[i];
            const std::size_t verts = mesh.Surfaces[i].Vertices.size();
            for (std::size_t v = 0; v < verts; ++v) {
                const TVector& p = pose.PosedVertices[v];
                TMD3Vertex& mv = out.Vertices[k * verts + v];
                mv.X = PackVertexCoordinate(p.X, result.ClampedCoordinates);
                mv.Y = PackVertexCoordinate(p.Y, result.ClampedCoordinates);
                mv.Z = PackVertexCoordinate(p.Z, result.ClampedCoordinates);
                mv.Normal = EncodeNormal(Direction(pose.PosedNormals[v]));
            }
        }
    }
    return true;
}

std::string FrameExportQuestion(std::uint32_t start, std::uint32_t end) {
    return "Are You sure You want to export the selected frames-range to MD3?.. Frames:" +
           std::to_string(start) + " to " + std::to_string(end);
}

std::string FrameExportStatusText(std::uint32_t start, std::uint32_t end, const std::string& fileName,
                                  const TFrameExportResult& result) {
    std::string s = "Frames:" + std::to_string(start) + " to " + std::to_string(end);
    if (result.TooLarge) return s + " do not fit into an MD3 file";
    s += " exported to file: " + fileName;
    if (result.ClampedCoordinates > 0)
        s += " (model clamped: " + std::to_string(result.ClampedCoordinates) +
             " vertex coordinates outside the MD3 range)";
    return s;
}

} // namespace tarvel
