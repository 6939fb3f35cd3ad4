// Every call from the window into the view (OpenGL context, camera, sky box, drawing) and into the resource
// search (shader-file indexes, shader database, skins, textures) is made from here. The view area gbOGL is a
// plain widget in this build and the resource search is not part of it yet: the functions below keep the
// window's own state (view flags, model transform) and leave the rest to the view and the resources when they
// are connected.
#include "shell/Unit1.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

// ---------------------------------------------------------------------------------------------------------------
// View

void TForm1::InitializeView() {
    // Context on gbOGL, maximum texture units, camera at (0, 0, CameraDistance) looking at the origin, sky
    // box "sky" enabled by "Show SkyBox", lights.
    ViewActive_ = false;
}

void TForm1::ShutdownView() {
    ViewActive_ = false;
}

void TForm1::Redraw() {
    // DrawView: the model of the current kind at CurrentFrame (always below the model's frame count).
}

void TForm1::RedrawIfViewShowing() {
    if (ViewPageShowing()) Redraw();
}

void TForm1::ResizeView() {
    // ResizeView(gbOGL width, height), then a redraw while the context is active.
    if (ViewActive_) Redraw();
}

void TForm1::ResetCamera() {}

void TForm1::ResetView() {
    if (cbLockView->isChecked()) return;
    ModelRotation = TVector{90.0f, 0.0f, 0.0f};
    ModelPosition = TVector{};
    PivotOffset = TVector{};
    FitView();
}

void TForm1::FitView() {
    // The camera's view point returns to the origin and its distance fits the model.
}

void TForm1::ApplySkyBoxEnabled() {
    // The sky box follows the check mark of "Show SkyBox".
}

void TForm1::RefreshTexturePreview() {
    const int surface = cbNamesSurfaces->currentIndex();
    const int stage = cbShaderTextures->currentIndex();
    if (surface >= 0 && stage >= 0) ShowTexture(surface, stage);
}

void TForm1::ShowTexturePreview(int, int) {
    // The preview image shows the stage's texture (read back from its OpenGL texture).
}

// ---------------------------------------------------------------------------------------------------------------
// Resources

void TForm1::RegisterTextureFolders() {
    // Texture search folders, in this order: ExeDir + "textures/BG/", ExeDir + "textures/", ExeDir, TempDir.
}

void TForm1::SetGameFolder(const std::string&) {
    // The game's shader-file index is built from GameDir.
}

void TForm1::BuildShaderListIndex() {
    // The ShaderList box's files are indexed.
}

void TForm1::ClearShaderIndexes() {}

void TForm1::ClearMapIndex() {}

void TForm1::ForgetMapArchive() {
    // The PK3 browser's map archive path is emptied: the model no longer comes from a map archive.
}

void TForm1::ResolveResources() {
    // Shader and texture for every surface of the current model; the Surfaces page's shader-file lists.
}

void TForm1::ClearSkin() {
    // The current skin table is emptied (with its fields and "Embed Skin Into Model").
}

void TForm1::ClearSkeletalModels() {
    // CurrentMDM and CurrentMDX are emptied.
}

int TForm1::SkeletalFrameCount() const {
    return 0;
}

int TForm1::ShaderObjectCount() const {
    return 0;
}

std::int32_t TForm1::ShaderObjectFlags(int) const {
    return 0;
}

std::vector<std::string> TForm1::ShaderStageNames(int) const {
    return {};
}

bool TForm1::ShaderStage(int, int, TStageInfo&) const {
    return false;
}

std::string TForm1::SkinShaderFor(const std::string&) const {
    return {};
}

bool TForm1::AnimationEntry(int, int&, int&, int&) const {
    return false;
}
