/*
 * Gives MD3 and MDM models one view of their surfaces, by index. Each accessor goes through the
 * SurfaceAt overload for its model, which turns a bad index into nullptr; reads then answer with
 * an empty name, false or -1, and writes do nothing. The adapters hold a reference and no copy, so
 * changes go straight into the model, which must outlive them.
 */
#include "resources/uModelSurfaces.h"

#include "models/uMD3.h"
#include "models/uMDM.h"

namespace tarvel {

namespace {

TSurface* SurfaceAt(TMD3& m, int i) {
    // The sign is tested first, because a negative index cast to size_t would become a huge
    // number.
    if (i < 0 || static_cast<std::size_t>(i) >= m.Header.Surfaces.size()) return nullptr;
    return &m.Header.Surfaces[static_cast<std::size_t>(i)];
}

TMDMSurface* SurfaceAt(TMDM& m, int i) {
    if (i < 0 || static_cast<std::size_t>(i) >= m.Surfaces.size()) return nullptr;
    return &m.Surfaces[static_cast<std::size_t>(i)];
}

} // namespace

int TMD3Surfaces::SurfaceCount() const {
    return static_cast<int>(Model_.Header.Surfaces.size());
}

std::string TMD3Surfaces::SurfaceName(int surface) const {
    const TSurface* s = SurfaceAt(Model_, surface);
    return s ? ArrayToName(s->Name) : std::string();
}

bool TMD3Surfaces::HasShaderRecord(int surface) const {
    const TSurface* s = SurfaceAt(Model_, surface);
    return s && !s->Shaders.empty();
}

std::string TMD3Surfaces::ShaderName(int surface) const {
    const TSurface* s = SurfaceAt(Model_, surface);
    return (s && !s->Shaders.empty()) ? ArrayToName(s->Shaders[0].Name) : std::string();
}

void TMD3Surfaces::SetShaderName(int surface, const std::string& name) {
    TSurface* s = SurfaceAt(Model_, surface);
    // Changes the first record and leaves further ones alone; a surface without records gets none
    // added, so callers can ask HasShaderRecord beforehand.
    if (s && !s->Shaders.empty()) NameToArray(name, s->Shaders[0].Name);
}

std::int32_t TMD3Surfaces::ShaderIndex(int surface) const {
    const TSurface* s = SurfaceAt(Model_, surface);
    return (s && !s->Shaders.empty()) ? s->Shaders[0].Index : -1;
}

void TMD3Surfaces::SetShaderIndex(int surface, std::int32_t index) {
    TSurface* s = SurfaceAt(Model_, surface);
    if (s && !s->Shaders.empty()) s->Shaders[0].Index = index;
}

int TMDMSurfaces::SurfaceCount() const {
    return static_cast<int>(Model_.Surfaces.size());
}

std::string TMDMSurfaces::SurfaceName(int surface) const {
    const TMDMSurface* s = SurfaceAt(Model_, surface);
    return s ? ArrayToName(s->Name) : std::string();
}

bool TMDMSurfaces::HasShaderRecord(int surface) const {
    // The shader fields are part of the surface itself, so a valid index is enough.
    return SurfaceAt(Model_, surface) != nullptr;
}

std::string TMDMSurfaces::ShaderName(int surface) const {
    const TMDMSurface* s = SurfaceAt(Model_, surface);
    return s ? ArrayToName(s->Shader) : std::string();
}

void TMDMSurfaces::SetShaderName(int surface, const std::string& name) {
    if (TMDMSurface* s = SurfaceAt(Model_, surface)) NameToArray(name, s->Shader);
}

std::int32_t TMDMSurfaces::ShaderIndex(int surface) const {
    const TMDMSurface* s = SurfaceAt(Model_, surface);
    // -1 stands for a surface that does not exist; HasShaderRecord tells that apart from a stored
    // value.
    return s ? s->ShaderIndex : -1;
}

void TMDMSurfaces::SetShaderIndex(int surface, std::int32_t index) {
    if (TMDMSurface* s = SurfaceAt(Model_, surface)) s->ShaderIndex = index;
}

} // namespace tarvel
