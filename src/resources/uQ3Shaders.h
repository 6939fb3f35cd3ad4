// The shader database: one shader object per resolved surface, each a list of texture stages with the few
// render settings the drawing understands, and the reader of ".shader" scripts that fills it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {

class ITextureLoader;

// OpenGL blend factors, stored as the GL enumerants (the core does not include the GL headers).
namespace ShaderBlend {
constexpr std::int32_t Zero = 0;
constexpr std::int32_t One = 1;
constexpr std::int32_t SrcColor = 0x0300;
constexpr std::int32_t OneMinusSrcColor = 0x0301;
constexpr std::int32_t SrcAlpha = 0x0302;
constexpr std::int32_t OneMinusSrcAlpha = 0x0303;
constexpr std::int32_t DstColor = 0x0306;
constexpr std::int32_t OneMinusDstColor = 0x0307;
} // namespace ShaderBlend

// Values of TShaderTexture::Cull.
namespace ShaderCull {
constexpr std::uint8_t None = 0;
constexpr std::uint8_t Front = 3;
constexpr std::uint8_t Back = 4;
} // namespace ShaderCull

// Values of TShaderTexture::AlphaFunc.
namespace ShaderAlpha {
constexpr std::uint8_t None = 0;
constexpr std::uint8_t GT0 = 1;   // pass if alpha > 0
constexpr std::uint8_t LT128 = 2; // pass if alpha < 0.5
constexpr std::uint8_t GE128 = 3; // pass if alpha >= 0.5
} // namespace ShaderAlpha

// One stage of a shader.
struct TShaderTexture {
    // Texture path as written in the script (lower case), "$lightmap", "$whiteimage" or empty.
    std::string Name;
    std::uint8_t Cull = ShaderCull::Back;
    bool EnvironmentMap = false;
    // 0 together with BlendDst 0: no blendFunc was given.
    std::int32_t BlendSrc = 0;
    std::int32_t BlendDst = 0;
    std::uint8_t AlphaFunc = ShaderAlpha::None;
    bool Clamp = false;
    bool Sky = false;
    bool AnimMap = false;  // only the first frame is used
    bool VideoMap = false; // no texture is loaded
    bool Lightmap = false; // no texture is loaded
    bool WhiteImage = false;
    bool PolygonOffset = false;
    // Filled when the stage texture is created; the texture belongs to the texture manager.
    std::uint32_t GLTexture = 0;
    bool HasAlpha = false;
    // Written by the drawing: the stage's position in its shader.
    std::int32_t StageIndex = 0;
    std::int32_t Width = 0;
    std::int32_t Height = 0;
};

struct TShaderObj {
    // Where the shader or texture was found (the resource resolution's flags); stored, never read here.
    std::int32_t Flags = 0;
    std::vector<TShaderTexture> Stages;
};

using TShaderFileObj = std::vector<TShaderObj>;

class TShaders {
  public:
    // The position of an object is its shader index; an index outside means "no shader".
    TShaderFileObj Shaders;

    TShaders() = default;
    ~TShaders() { Clear(); }
    TShaders(const TShaders&) = delete;
    TShaders& operator=(const TShaders&) = delete;

    bool ValidIndex(std::int32_t index) const {
        return index >= 0 && static_cast<std::size_t>(index) < Shaders.size();
    }

    // Empties the database. The GL textures of the stages are not released.
    void Clear();
    // Deletes the stage textures of one object through the texture manager and empties its stage list.
    // An index outside the list is ignored.
    void ReleaseTextures(std::int32_t index, ITextureLoader& textures);
    // Appends an object with one plain texture stage; returns its index.
    std::int32_t AddTexture(const std::string& textureName, std::int32_t flags);
    // Appends an object and fills its stages from the shader named shaderName (or altName) in the file;
    // returns the index, also when the shader is not there (the object then has no stages). Throws EFileError
    // when the file cannot be opened.
    std::int32_t LoadShader(const std::string& fileName, const std::string& shaderName,
                            const std::string& altName, std::int32_t flags);
    // As LoadShader, over script text already in memory.
    std::int32_t LoadShaderFromText(const std::string& text, const std::string& shaderName,
                                    const std::string& altName, std::int32_t flags);
};

// The stages of the shader named shaderName (or altName) in a script; empty when it is not there.
std::vector<TShaderTexture> ParseShaderStages(const std::string& text, const std::string& shaderName,
                                              const std::string& altName);

// A script line as the reader compares it: cut at "//", ASCII letters lower-cased, trimmed of codes up to 32.
std::string NormaliseShaderLine(const std::string& line);
// The script split at CR, LF or CR LF.
std::vector<std::string> SplitShaderLines(const std::string& text);

} // namespace tarvel
