// Appending frames from an arbitrary file to a fixed, valid model; then the model must still save and load.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FuzzSupport.h"
#include "models/uMD3.h"

using namespace tarvel;

namespace {

TMD3 FixedModel() {
    TMD3 m;
    std::memcpy(m.Header.Ident, "IDP3", 4);
    m.Header.Version = 15;
    m.Header.NumFrames = 2;
    m.Header.NumTags = 1;
    m.Header.NumSurfaces = 1;
    m.Header.Frames.resize(2);
    m.Header.Tags.resize(2);
    NameToArray("tag_weapon", m.Header.Tags[0].Name);
    NameToArray("tag_weapon", m.Header.Tags[1].Name);
    TSurface s;
    s.NumFrames = 2;
    s.NumShaders = 1;
    s.NumVerts = 3;
    s.NumTriangles = 1;
    s.Shaders.resize(1);
    s.Triangles.push_back({{0, 1, 2}});
    s.TexCoords.resize(3, TMD3TexCoord{});
    s.Vertices.resize(6, TMD3Vertex{});
    m.Header.Surfaces.push_back(s);
    return m;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string path = fuzzsupport::WriteInput("append.md3", data, size);
    for (bool all : {false, true}) {
        TMD3 m = FixedModel();
        std::string message;
        const bool ok = all ? m.AddFramesFromFile(path, message) : m.AddFrameFromFile(path, message);
        if (ok && !message.empty()) std::abort(); // success never carries a message
        TMD3 again;
        if (!again.LoadFromMemory(m.SaveToMemory())) std::abort();
        m.DeleteFrame(0);
        if (!again.LoadFromMemory(m.SaveToMemory())) std::abort();
    }
    return 0;
}
