#include "export/uGltfTextures.h"

#include <vector>

#include "images/uImages.h"
#include "io/FileIO.h"

namespace tarvel::gltf {

namespace {

bool PictureHasTransparency(const TImageData& image) {
    if (!image.HasAlpha) return false;
    for (std::size_t i = 3; i < image.Pixels.size(); i += 4)
        if (image.Pixels[i] != 255) return true;
    return false;
}

} // namespace

int TMaterials::MaterialFor(const TGltfMaterial& m) {
    const std::string key = m.Name + '\n' + m.TextureFile + '\n' + std::to_string(int(m.AlphaMode)) + '\n' +
                            std::to_string(m.AlphaCutoff) + (m.DoubleSided ? "d" : "") + (m.Clamp ? "c" : "");
    const auto found = Materials_.find(key);
    if (found != Materials_.end()) return found->second;

    tinygltf::Material mat;
    mat.name = m.Name;
    mat.pbrMetallicRoughness.metallicFactor = 0.0;
    mat.pbrMetallicRoughness.roughnessFactor = 1.0;
    mat.doubleSided = m.DoubleSided;
    bool transparent = false;
    const int texture = m.TextureFile.empty() ? -1 : TextureFor(m, transparent);
    if (texture >= 0) mat.pbrMetallicRoughness.baseColorTexture.index = texture;
    if (texture >= 0 && m.AlphaMode == TGltfAlphaMode::Mask) {
        mat.alphaMode = "MASK";
        mat.alphaCutoff = m.AlphaCutoff;
    } else if (texture >= 0 && m.AlphaMode == TGltfAlphaMode::Blend && transparent) {
        mat.alphaMode = "BLEND";
    }
    B_.M.materials.push_back(mat);
    const int index = static_cast<int>(B_.M.materials.size() - 1);
    Materials_[key] = index;
    return index;
}

int TMaterials::TextureFor(const TGltfMaterial& m, bool& transparent) {
    auto found = Pictures_.find(m.TextureFile);
    if (found == Pictures_.end()) found = Pictures_.emplace(m.TextureFile, Embed(m.TextureFile)).first;
    const TPicture& picture = found->second;
    transparent = picture.Transparent;
    if (picture.Image < 0) return -1;
    const auto key = std::make_pair(picture.Image, m.Clamp);
    const auto t = Textures_.find(key);
    if (t != Textures_.end()) return t->second;

    tinygltf::Sampler sampler;
    sampler.magFilter = TINYGLTF_TEXTURE_FILTER_LINEAR;
    sampler.minFilter = TINYGLTF_TEXTURE_FILTER_LINEAR_MIPMAP_LINEAR;
    sampler.wrapS = sampler.wrapT =
        m.Clamp ? TINYGLTF_TEXTURE_WRAP_CLAMP_TO_EDGE : TINYGLTF_TEXTURE_WRAP_REPEAT;
    B_.M.samplers.push_back(sampler);
    tinygltf::Texture texture;
    texture.sampler = static_cast<int>(B_.M.samplers.size() - 1);
    texture.source = picture.Image;
    B_.M.textures.push_back(texture);
    const int index = static_cast<int>(B_.M.textures.size() - 1);
    Textures_[key] = index;
    return index;
}

TMaterials::TPicture TMaterials::Embed(const std::string& file) {
    TPicture picture;
    const TImageKind kind = ImageKindOfExtension(ExtractFileExt(file));
    std::vector<std::uint8_t> bytes;
    std::string mime;
    try {
        if (kind == TImageKind::JPG) {
            if (!ReadWholeFile(file, bytes)) return picture;
            TImageData check;
            if (!DecodeJPEG(bytes, check)) return picture;
            mime = "image/jpeg";
        } else if (kind != TImageKind::Unknown) {
            TImageData image;
            if (!DecodeImageFile(file, image) || !EncodePNG(image, bytes)) return picture;
            picture.Transparent = PictureHasTransparency(image);
            mime = "image/png";
        } else {
            return picture;
        }
    } catch (const EFileError&) {
        return picture;
    }
    tinygltf::Image image;
    image.name = ChangeFileExt(ExtractFileName(file), "");
    image.mimeType = mime;
    image.bufferView = B_.AddView(bytes.data(), bytes.size(), 0);
    B_.M.images.push_back(image);
    picture.Image = static_cast<int>(B_.M.images.size() - 1);
    ++Result_.Textures;
    return picture;
}

TGltfMaterial SurfaceMaterial(const TGltfOptions& options, std::size_t surface, const std::string& shader) {
    if (surface < options.Materials.size()) return options.Materials[surface];
    TGltfMaterial m;
    m.Name = shader;
    return m;
}

} // namespace tarvel::gltf
