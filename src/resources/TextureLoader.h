// The texture manager as the core sees it. The renderer's TObjTexture implements it (finding image files in
// the search folders, reading sizes, creating GL textures at a gamma, remembering alpha); the shader database
// releases textures through it and the resource resolution creates them through it. Tests use a fake.
#pragma once

#include <cstdint>
#include <string>

namespace tarvel {

class ITextureLoader {
  public:
    virtual ~ITextureLoader() = default;

    // Resolves name (in/out) to an existing file through the search folders and the extension list.
    virtual bool FindImageFile(std::string& name) = 0;
    // Finds the file and reads its pixel size; extension receives the extension of the file found.
    virtual bool ImageSize(const std::string& name, std::string& extension, std::int32_t& width,
                           std::int32_t& height) = 0;
    // Texture object for the file, created at the given gamma unless already loaded; 0 when nothing could be
    // loaded.
    virtual std::uint32_t LoadTextureWithGamma(const std::string& name, float gamma) = 0;
    virtual bool TextureHasAlpha(std::uint32_t texture) = 0;
    // 0 is ignored.
    virtual void DeleteTexture(std::uint32_t texture) = 0;
};

} // namespace tarvel
