#include "support/MD3TestModels.h"

#include <cstring>

using namespace tarvel;

namespace md3test {

TMD3 MakeModel(int frames, int tags, int surfaces, int verts, int triangles, int vertexSeed, float tagSeed) {
    TMD3 m;
    THeader& h = m.Header;
    std::memcpy(h.Ident, "IDP3", 4);
    h.Version = 15;
    NameToArray("synthetic", h.Name);
    h.NumFrames = frames;
    h.NumTags = tags;
    h.NumSurfaces = surfaces;
    h.Frames.resize(static_cast<std::size_t>(frames));
    for (int f = 0; f < frames; ++f) {
        TMD3Frame& fr = h.Frames[static_cast<std::size_t>(f)];
        fr.BoundsMin = {static_cast<float>(f), 0, 0};
        fr.BoundsMax = {static_cast<float>(f) + 1, 1, 1};
        fr.Radius = 2;
        NameToArray("frame" + std::to_string(f), fr.Name);
    }
    h.Tags.resize(static_cast<std::size_t>(frames * tags));
    for (int f = 0; f < frames; ++f)
        for (int t = 0; t < tags; ++t) {
            TMD3Tag& tag = h.Tags[static_cast<std::size_t>(f * tags + t)];
            NameToArray("tag_" + std::to_string(t), tag.Name);
            tag.Origin = {static_cast<float>(f), static_cast<float>(t), tagSeed};
            tag.Axis = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
        }
    h.Surfaces.resize(static_cast<std::size_t>(surfaces));
    for (int s = 0; s < surfaces; ++s) {
        TSurface& sf = h.Surfaces[static_cast<std::size_t>(s)];
        NameToArray("surf" + std::to_string(s), sf.Name);
        sf.NumFrames = frames;
        sf.NumShaders = 1;
        sf.NumVerts = verts;
        sf.NumTriangles = triangles;
        sf.Shaders.resize(1);
        NameToArray("textures/test/s" + std::to_string(s), sf.Shaders[0].Name);
        sf.Triangles.resize(static_cast<std::size_t>(triangles));
        for (int t = 0; t < triangles; ++t)
            sf.Triangles[static_cast<std::size_t>(t)] = {{t % verts, (t + 1) % verts, (t + 2) % verts}};
        sf.TexCoords.resize(static_cast<std::size_t>(verts));
        for (int v = 0; v < verts; ++v)
            sf.TexCoords[static_cast<std::size_t>(v)] = {0.5f, 0.25f};
        sf.Vertices.resize(static_cast<std::size_t>(verts * frames));
        for (int f = 0; f < frames; ++f)
            for (int v = 0; v < verts; ++v)
                sf.Vertices[static_cast<std::size_t>(f * verts + v)] = {
                    static_cast<std::int16_t>(100 * f + v), static_cast<std::int16_t>(s),
                    static_cast<std::int16_t>(vertexSeed), 0};
    }
    return m;
}

} // namespace md3test
