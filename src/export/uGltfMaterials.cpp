#include "export/uGltfMaterials.h"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "images/uImages.h"
#include "io/FileIO.h"
#include "io/FileExists.h"
#include "resources/TextureLoader.h"
#include "resources/uEngineResolve.h"
#include "resources/uGameFileSystem.h"
#include "resources/uModelSurfaces.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"

namespace tarvel {

namespace {

// A texture manager that only finds files: every texture "created" is the file it was found as.
class TTextureFiles : public ITextureLoader {
  public:
    std::vector<std::string> Files; // texture n is Files[n - 1]

    bool FindImageFile(std::string& name) override { return tarvel::FindImageFile(name, {}); }
    bool ImageSize(const std::string& name, std::string& extension, std::int32_t& width,
                   std::int32_t& height) override {
        std::string file = name;
        return FindImageFile(file) && ImageFileSize(file, extension, width, height);
    }
    std::uint32_t LoadTextureWithGamma(const std::string& name, float) override {
        std::string file = name;
        if (!FindImageFile(file)) return 0;
        for (std::size_t i = 0; i < Files.size(); ++i)
            if (Files[i] == file) return static_cast<std::uint32_t>(i + 1);
        Files.push_back(file);
        return static_cast<std::uint32_t>(Files.size());
    }
    // A TGA may have alpha; whether it has transparent texels is judged from the picture when it is embedded.
    bool TextureHasAlpha(std::uint32_t texture) override {
        return texture != 0 && texture <= Files.size() &&
               ImageKindOfExtension(ExtractFileExt(Files[texture - 1])) == TImageKind::TGA;
    }
    void DeleteTexture(std::uint32_t) override {}

    std::string FileOf(std::uint32_t texture) const {
        return texture == 0 || texture > Files.size() ? std::string() : Files[texture - 1];
    }
};

bool Blends(const TShaderTexture& stage) {
    // A blend that keeps something of what is behind: the destination factor is not zero.
    return !(stage.BlendSrc == 0 && stage.BlendDst == 0) && stage.BlendDst != ShaderBlend::Zero;
}

std::vector<TGltfMaterial> PlainMaterials(const IModelSurfaces& surfaces) {
    std::vector<TGltfMaterial> out;
    for (int i = 0; i < surfaces.SurfaceCount(); ++i) {
        TGltfMaterial m;
        m.Name = surfaces.ShaderName(i);
        if (m.Name.empty()) m.Name = surfaces.SurfaceName(i);
        out.push_back(m);
    }
    return out;
}

} // namespace

TGltfMaterial MaterialOfShader(const std::string& name, const TShaderObj* object,
                               const std::function<std::string(std::uint32_t)>& fileOfTexture) {
    TGltfMaterial m;
    m.Name = name;
    if (!object) return m;
    for (const TShaderTexture& stage : object->Stages) {
        if (stage.GLTexture == 0 || stage.Lightmap || stage.WhiteImage || stage.VideoMap) continue;
        const std::string file = fileOfTexture ? fileOfTexture(stage.GLTexture) : std::string();
        if (file.empty()) continue;
        m.TextureFile = file;
        m.Clamp = stage.Clamp;
        m.DoubleSided = stage.Cull == ShaderCull::None;
        switch (stage.AlphaFunc) {
        case ShaderAlpha::GT0:
            m.AlphaMode = TGltfAlphaMode::Mask;
            m.AlphaCutoff = 0.5f / 255.0f; // any alpha above zero
            break;
        case ShaderAlpha::GE128:
        case ShaderAlpha::LT128: // glTF has no inverted test: drawn like GE128
            m.AlphaMode = TGltfAlphaMode::Mask;
            m.AlphaCutoff = 0.5f;
            break;
        default:
            m.AlphaMode = Blends(stage) ? TGltfAlphaMode::Blend : TGltfAlphaMode::Opaque;
            break;
        }
        return m;
    }
    // No stage with a picture: culling still counts.
    if (!object->Stages.empty()) m.DoubleSided = object->Stages.front().Cull == ShaderCull::None;
    return m;
}

std::vector<TGltfMaterial>
MaterialsOfResolution(const IModelSurfaces& surfaces, const TResolveResult& result, const TShaders& database,
                      const std::function<std::string(std::uint32_t)>& fileOfTexture) {
    std::vector<TGltfMaterial> out = PlainMaterials(surfaces);
    for (int i = 0; i < surfaces.SurfaceCount(); ++i) {
        const std::int32_t object = result.ObjectOf(i);
        if (!database.ValidIndex(object)) continue;
        const auto index = static_cast<std::size_t>(i);
        std::string name =
            index < result.Surfaces.size() ? result.Surfaces[index].ShaderNameFound : std::string();
        if (name.empty()) name = out[index].Name;
        out[index] =
            MaterialOfShader(name, &database.Shaders[static_cast<std::size_t>(object)], fileOfTexture);
    }
    return out;
}

TGameMaterials::TGameMaterials() {
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "tarvel-gltf-XXXXXX").string();
    if (ec) pattern = "/tmp/tarvel-gltf-XXXXXX";
    if (mkdtemp(pattern.data())) WorkDir_ = pattern + "/";
}

TGameMaterials::~TGameMaterials() {
    std::error_code ec;
    if (!WorkDir_.empty()) std::filesystem::remove_all(WorkDir_, ec);
}

bool TGameMaterials::Resolve(IModelSurfaces& surfaces, TModelKind kind, const std::string& modelFile,
                             const std::string& gameDir, std::string& message, const std::string& skinFile) {
    Materials = PlainMaterials(surfaces);
    if (WorkDir_.empty()) {
        message = "Cannot create a work folder for the textures";
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(WorkDir_ + "tmpmap", ec);
    TShaders database;
    TTextureFiles textures;
    TResourceContext ctx;
    ctx.TempDir = WorkDir_;
    ctx.Database = &database;
    ctx.Textures = &textures;
    ctx.Surfaces = &surfaces;
    ctx.ModelKind = kind;
    ctx.ModelSource = msDisk;
    ctx.ModelDir = ExtractFilePath(modelFile);
    ctx.ModelFileFolder = ExtractFilePath(modelFile);
    try {
        if (!skinFile.empty() && !ctx.Skin.LoadSkin(skinFile)) {
            message = "Cannot read the skin " + skinFile;
            return false;
        }
        if (!SetGameFolder(ctx, gameDir)) {
            message = "Not a game folder (no etmain/pak0.pk3): " + gameDir;
            return false;
        }
        Materials = MaterialsOfResolution(surfaces, ctx.Result, database,
                                          [&textures](std::uint32_t t) { return textures.FileOf(t); });
    } catch (const std::exception& e) {
        message = e.what();
        return false;
    }
    return true;
}

bool TGameMaterials::ResolveInGame(IModelSurfaces& surfaces, bool lodSuffixCut, const std::string& gameDir,
                                   const TEngineProfile& profile, const std::string& mod,
                                   std::string& message, std::vector<std::string>& warnings,
                                   const std::string& skinFile) {
    Materials = PlainMaterials(surfaces);
    if (WorkDir_.empty()) {
        message = "Cannot create a work folder for the textures";
        return false;
    }
    TGameFileSystem fs;
    if (!fs.Mount(gameDir, profile, mod, warnings)) {
        message = warnings.empty() ? "Cannot read the game " + gameDir : warnings.back();
        if (!warnings.empty()) warnings.pop_back();
        return false;
    }
    const TEngineResolver resolver(fs);
    warnings.insert(warnings.end(), resolver.Warnings().begin(), resolver.Warnings().end());
    std::vector<TEngineSkinLine> skin;
    if (!skinFile.empty()) {
        std::vector<std::uint8_t> bytes;
        std::string error;
        TGameFile file;
        bool read = false;
        try {
            read = FileExists(skinFile) ? ReadWholeFile(skinFile, bytes)
                                        : fs.Find(skinFile, file) &&
                                              fs.ReadFile(file, bytes, error, TEngineResolver::MaxSkinBytes);
        } catch (const std::exception&) {
            read = false;
        }
        if (!read) {
            message = "Cannot read the skin " + skinFile;
            return false;
        }
        skin = resolver.ParseSkin(std::string(bytes.begin(), bytes.end()), warnings);
    }
    std::vector<TEngineSurfaceInput> inputs;
    for (int i = 0; i < surfaces.SurfaceCount(); ++i)
        inputs.push_back({surfaces.SurfaceName(i), surfaces.ShaderName(i), lodSuffixCut});
    const std::vector<TEngineSurface> answer = resolver.Resolve(inputs, !skinFile.empty(), skin);
    for (std::size_t i = 0; i < answer.size() && i < Materials.size(); ++i) {
        const TEngineSurface& s = answer[i];
        if (!s.Shader.empty()) Materials[i].Name = s.Shader;
        if (s.DefaultShader) continue;
        for (const TEngineStage& stage : s.Stages) {
            TGameFile file;
            if (!stage.Found.Found || !fs.Find(stage.Found.Path, file)) continue;
            std::string written, error;
            if (!fs.Extract(file, WorkDir_ + "game", written, error)) {
                warnings.push_back("picture not copied: " + stage.Found.Path + ": " + error);
                continue;
            }
            Materials[i].TextureFile = written;
            Materials[i].Clamp = SameTextAscii(stage.Keyword, "clampMap");
            break;
        }
    }
    return true;
}

} // namespace tarvel
