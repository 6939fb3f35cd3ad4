// The Surfaces page: the model's surfaces and their shaders, what the last resolution found for the selected
// surface (shader file, found shader, texture stages, shader properties, the "Found In" diagram), the skin
// fields, the ShaderList and the texture preview.
#pragma once

#include <QImage>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "resources/uResolutionCompare.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace tarvel {

class TMD3;
class TMDM;
class TShaders;
struct TResourceContext;
struct TShaderTexture;

// The colour the preview shows where there is no picture, and behind a transparent one (224, 223, 227).
inline constexpr QRgb PreviewBackground = 0xFFE0DFE3;

// The preview picture of texture pixels read back from GL (red, green, blue and, with alpha, alpha; row 0
// is the bottom of the picture), shown upright. With alpha each pixel is blended over PreviewBackground,
// each channel rounded to the nearest integer (ties to even).
QImage TexturePreviewImage(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                           bool alpha);

class TSurfacesPage : public QWidget {
    Q_OBJECT
  public:
    // The page reads the shader database and the resolution results and skin of the resource search.
    TSurfacesPage(const TShaders& database, const TResourceContext& resources, QWidget* parent = nullptr);

    void Clear();
    // The surfaces and shader names of the model, the first surface selected; null shows nothing.
    void ShowMD3(const TMD3* model);
    // The same for a player model's mesh: each surface with its one shader name.
    void ShowMDM(const TMDM* model);
    // After a resolution: the shader-file and found-shader lists, then the selected surface anew.
    void ShowResolution();
    void ShowSurface(int surface);
    void ShowTexture(int surface, int stage);
    // The "Found In" diagram for a surface's resolution flags.
    void ShowResourceIndicators(std::int32_t flags);
    // The selected surface's selected stage shown again (the preview follows "Show Alpha in Preview").
    void RefreshTexturePreview();
    // The selected surface's selected stage shown, whatever is selected.
    void ShowSelectedTexture();
    void cbNamesSurfacesChange();
    void cbShaderTexturesChange();
    // The skin fields: the skin file shown, or both emptied.
    void ShowSkinFile(const std::string& fileName);
    // The ShaderList's files, the last one chosen.
    void ShowShaderList(const std::vector<std::string>& files);
    void ClearSkinFields();
    std::vector<QLabel*> ResourceIndicators() const;

    // Reads a texture's level 0 back for the preview (the window sets it; unset, no picture is read):
    // texture, with alpha → width, height and the pixels; false leaves the preview as it is.
    std::function<bool(std::uint32_t texture, bool withAlpha, std::int32_t& width, std::int32_t& height,
                       std::vector<std::uint8_t>& pixels)>
        ReadTexture;

    // What the game itself draws, per surface (set by the window before ShowResolution; empty without a
    // game), and the engine's name for the line that tells it.
    std::vector<TSurfaceComparison> EngineAnswers;
    QString EngineName;

    QComboBox* cbNamesSurfaces = nullptr;
    // Where the surface's shader file and the selected texture came from ("etmain/pak1.pk3").
    QLineEdit* leShaderSource = nullptr;
    QLineEdit* leTextureSource = nullptr;
    // Whether the game draws the surface as shown, and if not, what it draws.
    QLabel* lEngineAnswer = nullptr;
    QLineEdit* leNumSurfaces = nullptr;
    QComboBox* cbNamesShaders = nullptr;
    QLineEdit* leNumShaders = nullptr;
    QLineEdit* leNumVerts = nullptr;
    QLineEdit* leNumTriangles = nullptr;
    QLineEdit* leSurfaceFlags = nullptr;
    QComboBox* cbShaderFile = nullptr;
    QComboBox* cbShaderNameFound = nullptr;
    QComboBox* cbShaderTextures = nullptr;
    QLabel* lNumTextures = nullptr;
    QLineEdit* leTextureDimensions = nullptr;
    QCheckBox* cbHasAlpha = nullptr;
    QWidget* pShaderProps = nullptr;
    QLineEdit* leCull = nullptr;
    QCheckBox* cbAlphaFunc = nullptr;
    QCheckBox* cbEnvironmentMap = nullptr;
    QCheckBox* cbClamped = nullptr;
    QCheckBox* cbAnimMap = nullptr;
    QCheckBox* cbVideoMap = nullptr;
    QLineEdit* leSkinFile = nullptr;
    QLineEdit* leSkin = nullptr;
    QPushButton* bSkinLoad = nullptr;
    QPushButton* bSkinLoadFromGame = nullptr;
    QPushButton* bSkinClear = nullptr;
    QComboBox* cbShaderList = nullptr;
    QPushButton* bShaderListAdd = nullptr;
    QPushButton* bShaderListClear = nullptr;
    QLabel* img3DView = nullptr;
    QCheckBox* cbAlphaPreview = nullptr;
    // Resource indicators: where the selected surface's shader and texture were found.
    QLabel* shapeSkinFile = nullptr;
    QLabel* shapeSkinShaderlist = nullptr;
    QLabel* shapeShaderlistIn = nullptr;
    QLabel* shapeShaderlistOut = nullptr;
    QLabel* shapeShaderlistShader = nullptr;
    QLabel* shapeShaderlistTexture = nullptr;
    QLabel* shapeShaderlist = nullptr;
    QLabel* shapeSkinShader = nullptr;
    QLabel* shapeSkinTexture = nullptr;
    QLabel* shapeShaderFile = nullptr;
    QLabel* shapeShaderFileIn = nullptr;
    QLabel* shapeShaderFileOut = nullptr;
    QLabel* shapeShaderTexture = nullptr;
    QLabel* shapeTextureFile = nullptr;
    QLabel* shapeSurfaceShader = nullptr;

  signals:
    // A shader name for the selected surface: typed or chosen (byEnter false), or confirmed with Enter.
    void ShaderNameEntered(const QString& text, bool byEnter);

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    // The shader object the last resolution gave the surface (-1 for none), when the surface has a shader.
    std::int32_t SurfaceObject(int surface) const;
    int ShaderObjectCount() const;
    std::int32_t ShaderObjectFlags(int object) const;
    // The stage of the surface's shader object; null when either does not exist.
    const TShaderTexture* StageOf(int surface, int stage) const;
    void ShowTexturePreview(int surface, int stage);
    void ShowEngineAnswer(int surface);

    const TShaders& Database_;
    const TResourceContext& Resources_;
    const TMD3* Model_ = nullptr;
    const TMDM* MDM_ = nullptr;
    // Surfaces of the model shown (MD3 or MDM).
    std::size_t SurfaceCount() const;
};

} // namespace tarvel
