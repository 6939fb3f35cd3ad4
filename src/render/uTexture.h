// The texture manager: finds image files in the search folders, decodes them (src/images), applies the
// software gamma and creates GL textures, remembering each by the resolved path so that a file is uploaded
// once.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resources/TextureLoader.h"

namespace tarvel {

struct TLoadedTexture {
    std::string Name; // resolved path, the cache key
    std::uint32_t TextureId = 0;
    bool HasAlpha = false;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

// A named texture (the sky box's faces).
struct TTexture {
    std::string Name;
    std::uint16_t TextureId = 0;
};

class TObjTexture : public ITextureLoader {
  public:
    std::vector<std::string> SearchFolders;
    std::vector<TLoadedTexture> LoadedTextures;
    bool LastHasAlpha = false;
    float Gamma = 1.0f;
    // Makes the owning context current before GL calls; false when there is no context (nothing is created or
    // deleted in GL then). Unset: the current context is used.
    std::function<bool()> MakeContextCurrent;

    TObjTexture() = default;
    ~TObjTexture() override;
    TObjTexture(const TObjTexture&) = delete;
    TObjTexture& operator=(const TObjTexture&) = delete;

    void AddSearchFolder(const std::string& folder);
    void SetGamma(float x);
    bool FindImageFile(std::string& name) override;
    // GL texture of the image file; 0 when it cannot be found, read or decoded, or GL gives no texture.
    std::uint32_t LoadTexture(const std::string& name);
    std::uint32_t LoadTextureWithGamma(const std::string& name, float gamma) override;
    bool ImageSize(const std::string& name, std::string& extension, std::int32_t& width,
                   std::int32_t& height) override;
    bool TextureHasAlpha(std::uint32_t texture) override;
    void DeleteTexture(std::uint32_t texture) override;
    // Level 0 of a texture read back tightly packed, rows as stored (row 0 is t = 0, the bottom of the
    // picture): red, green, blue (and alpha with withAlpha). False without a context, for a texture of no
    // size, or when GL reports an error.
    bool ReadTexture(std::uint32_t texture, bool withAlpha, std::int32_t& width, std::int32_t& height,
                     std::vector<std::uint8_t>& pixels);
    void DeleteAllTextures();
    // Creates a texture from width * height pixels (4 bytes each, red, green, blue, alpha, rows bottom-up);
    // the gamma is applied to the pixels first. With mipmaps the image is scaled to powers of two by GLU.
    std::uint32_t CreateTexture(std::int32_t width, std::int32_t height, std::uint8_t* pixels, bool mipmaps,
                                std::int32_t dataFormat, std::int32_t internalFormat);

  private:
    bool ContextReady();
};

} // namespace tarvel
