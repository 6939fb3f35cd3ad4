// The inspector pages: General, Animation, Tags and Surfaces for MD3 models, the pivot list of the View page,
// the linked selections and the renaming of shaders.
#include "shell/MainWindow.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QSpinBox>
#include <QTabWidget>

#include <algorithm>

#include "shell/Controls.h"
#include "shell/NumberFormat.h"

namespace tarvel {

namespace {

// Names in the model files are single-byte text.
QString Latin1(const std::string& s) {
    // Each byte becomes one character, so bytes above 127 keep their Latin-1 meaning; a UTF-8
    // decode would garble them.
    return QString::fromLatin1(s.data(), static_cast<qsizetype>(s.size()));
}
QString Num(std::int64_t n) {
    return QString::number(n);
}
QString Text(const std::string& s) {
    return QString::fromStdString(s);
}
QString Vec(const TVector& v) {
    return Text(VectorToStr(v.X, v.Y, v.Z));
}
// The cast passes the bit pattern on, so a negative value such as -1 is formatted from 0xFFFFFFFF.
QString Hex(std::int32_t flags) {
    return Text(IntToHex8(static_cast<std::uint32_t>(flags)) + "h");
}

QString AxisText(const TAxis& a) {
    QString s;
    for (int r = 0; r < 3; ++r) {
        if (r > 0) s += QStringLiteral("    ");
        s += QStringLiteral("(") + Vec(a.Rows[r]) + QStringLiteral(")");
    }
    return s;
}

// An empty box gets index -1, which is Qt's "nothing selected".
void SelectFirst(QComboBox* c) {
    c->setCurrentIndex(c->count() > 0 ? 0 : -1);
}

// A line outside the box leaves the selection alone; handing it to setCurrentIndex would deselect
// instead. Callers rely on this when linked boxes differ in length.
void Select(QComboBox* c, int line) {
    if (line >= 0 && line < c->count()) c->setCurrentIndex(line);
}

// Only A to Z are changed, independent of the locale; all other bytes pass through as they are.
std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

} // namespace

void TForm1::ClearPanels() {
    for (QLineEdit* e : {leName, leHeaderIdent, leVersion, leHeaderName, leHeaderFlags, leSurfaceFlags,
                         leTextureDimensions, leCull, leSkinFile, leSkin})
        e->clear();
    for (QLineEdit* e : {leNumFrames, leNumTags, leNumSurfaces, leNumShaders, leNumVerts, leNumTriangles})
        e->setText(QStringLiteral("0"));
    lNumTextures->setText(QStringLiteral("0"));
    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames,
                         cbNamesTags, cbTagFrameNr, cbTagOrigins, cbTagAxis, cbNamesSurfaces, cbNamesShaders,
                         cbShaderFile, cbShaderNameFound, cbShaderTextures, cbTagPivots})
        c->clear();
    // Text typed into an editable box is not one of its items, so it is reset separately.
    cbNamesShaders->setEditText(QString());
    for (QCheckBox* c : {cbAlphaFunc, cbEnvironmentMap, cbClamped, cbAnimMap, cbVideoMap, cbHasAlpha})
        c->setChecked(false);
}

// The panels are emptied before the model kind is tested, so values of the previous model vanish
// even when the new one is not an MD3.
void TForm1::FillMD3Panels() {
    ClearPanels();
    if (ModelKind != mkMD3) return;
    const THeader& h = CurrentMD3.Header;

    // General.
    std::string ident(h.Ident, 4);
    // The four bytes carry no terminator, and a zero among them would end up inside the displayed
    // text; it is shown as a space.
    std::replace(ident.begin(), ident.end(), '\0', ' ');
    leHeaderIdent->setText(Latin1(ident));
    leVersion->setText(Num(h.Version));
    leHeaderName->setText(Latin1(ArrayToName(h.Name)));
    leHeaderFlags->setText(Hex(h.Flags));
    leNumFrames->setText(Num(h.NumFrames));
    leNumTags->setText(Num(h.NumTags));
    leNumSurfaces->setText(Num(h.NumSurfaces));
    tLODpresence->clear();

    // Animation: one line per frame.
    const std::size_t frames = std::min(h.Frames.size(), static_cast<std::size_t>(std::max(h.NumFrames, 0)));
    // All five lists grow in the same loop, so line i of each box belongs to frame i.
    // cbFramesChange depends on that.
    QStringList names, mins, maxs, origins, radii;
    for (std::size_t i = 0; i < frames; ++i) {
        const TMD3Frame& f = h.Frames[i];
        names << Num(static_cast<std::int64_t>(i)) + QStringLiteral(": ") + Latin1(ArrayToName(f.Name));
        mins << Vec(f.BoundsMin);
        maxs << Vec(f.BoundsMax);
        origins << Vec(f.LocalOrigin);
        radii << Text(FloatToStr(f.Radius));
    }
    cbNamesFrames->addItems(names);
    // The same labels serve the tag page, where the line index is the frame number used by
    // cbTagSelectorChange.
    cbTagFrameNr->addItems(names);
    cbBBMinFrames->addItems(mins);
    cbBBMaxFrames->addItems(maxs);
    cbOriginFrames->addItems(origins);
    cbRadiusFrames->addItems(radii);

    // Tags: frame-major.
    const std::size_t tags = static_cast<std::size_t>(std::max(h.NumTags, 0));
    QStringList tagNames, tagOrigins, tagAxes;
    for (std::size_t f = 0; f < frames; ++f) {
        for (std::size_t t = 0; t < tags; ++t) {
            // All tags of frame 0 come first, then those of frame 1. With 3 tags, tag 1 of frame 2
            // is entry 2 * 3 + 1 = 7.
            const std::size_t k = f * tags + t;
            // Fewer stored tags than the header promises simply shorten the lists. The break
            // leaves only the inner loop, but later frames start at a higher k and stop at once.
            if (k >= h.Tags.size()) break;
            const TMD3Tag& tag = h.Tags[k];
            // Names are taken from the first frame only, so the name box has one line per tag
            // while the origin and axis boxes have one per frame and tag.
            if (f == 0) tagNames << Latin1(ArrayToName(tag.Name));
            tagOrigins << Vec(tag.Origin);
            tagAxes << AxisText(tag.Axis);
        }
    }
    cbNamesTags->addItems(tagNames);
    cbTagPivots->addItems(tagNames);
    cbTagOrigins->addItems(tagOrigins);
    cbTagAxis->addItems(tagAxes);

    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames,
                         cbNamesTags, cbTagFrameNr, cbTagOrigins, cbTagAxis})
        SelectFirst(c);
    cbNamesTags->setEnabled(h.NumTags > 0);
    cbTagFrameNr->setEnabled(h.NumTags > 0 && h.NumFrames > 1);
    // This entry goes in after the tag names, so its index is never that of a stored tag.
    // cbTagPivotsChange then finds no tag for it and uses a zero offset.
    cbTagPivots->addItem(QStringLiteral("origin"));
    cbTagPivots->setCurrentIndex(cbTagPivots->count() - 1);

    // Surfaces.
    QStringList surfaceNames, shaderNames;
    for (const TSurface& s : h.Surfaces) {
        surfaceNames << Latin1(ArrayToName(s.Name));
        for (const TMD3Shader& sh : s.Shaders)
            shaderNames << Latin1(ArrayToName(sh.Name));
    }
    cbNamesSurfaces->addItems(surfaceNames);
    cbNamesShaders->addItems(shaderNames);
    SelectFirst(cbNamesSurfaces);
    SelectFirst(cbNamesShaders);
    // Without surfaces the index is -1, and ShowSurface then just empties the shader and texture
    // boxes.
    ShowSurface(cbNamesSurfaces->currentIndex());
}

// Refills everything that depends on the chosen surface. The two boxes are cleared before the
// checks, so a rejected index leaves no lines of an earlier surface behind.
void TForm1::ShowSurface(int surface) {
    cbNamesShaders->clear();
    cbShaderTextures->clear();
    if (ModelKind != mkMD3) return;
    const std::vector<TSurface>& surfaces = CurrentMD3.Header.Surfaces;
    if (surfaces.empty() || surface < 0 || static_cast<std::size_t>(surface) >= surfaces.size()) return;
    const TSurface& s = surfaces[static_cast<std::size_t>(surface)];
    // The object the last resolution gave this surface: an index left over in the file names no object.
    const int object = s.Shaders.empty() ? -1 : SurfaceObject(surface);
    const bool haveDatabase = ShaderObjectCount() > 0;
    // The object number indexes the shader objects, so it is checked once here before the stage
    // names and flags are asked for.
    const bool validObject = object >= 0 && object < ShaderObjectCount();

    leSurfaceFlags->setText(Hex(s.Flags));
    for (const TMD3Shader& sh : s.Shaders) {
        cbNamesShaders->addItem(Latin1(ArrayToName(sh.Name)));
        if (haveDatabase && validObject)
            for (const std::string& stage : ShaderStageNames(object))
                cbShaderTextures->addItem(Latin1(stage));
    }
    SelectFirst(cbNamesShaders);
    SelectFirst(cbShaderTextures);
    // Runs after both boxes have their first line selected, because it takes the stage from the
    // texture box.
    ShowTexture(cbNamesSurfaces->currentIndex(), cbShaderTextures->currentIndex());

    if (haveDatabase) {
        // This box is addressed by surface number, not by object number; the shader file box below
        // follows the surface in the same way.
        Select(cbShaderNameFound, surface);
        // A surface without a valid shader object shows no indicators.
        ShowResourceIndicators(validObject ? ShaderObjectFlags(object) : 0);
    }
    leNumShaders->setText(Num(s.NumShaders));
    leNumVerts->setText(Num(s.NumVerts));
    leNumTriangles->setText(Num(s.NumTriangles));
    Select(cbShaderFile, cbNamesSurfaces->currentIndex());
    lNumTextures->setText(Num(cbShaderTextures->count()));
    leNumSurfaces->setText(Num(cbNamesSurfaces->count()));
    // The skin is searched with the surface name in lower case.
    leSkin->setText(Latin1(SkinShaderFor(LowerCase(ArrayToName(s.Name)))));
}

// Works in two steps: a valid stage shows its size, alpha and preview, and the shader properties
// appear only if a shader was found as well. Whatever does not apply is hidden.
void TForm1::ShowTexture(int surface, int stage) {
    int object = -1;
    if (ModelKind == mkMD3 && surface >= 0 &&
        static_cast<std::size_t>(surface) < CurrentMD3.Header.Surfaces.size()) {
        const TSurface& s = CurrentMD3.Header.Surfaces[static_cast<std::size_t>(surface)];
        if (!s.Shaders.empty()) object = SurfaceObject(surface);
    }
    TStageInfo info;
    // The order matters: the object index is range-checked before ShaderStage is called, and info
    // is used only when that call succeeds.
    const bool validStage = object >= 0 && object < ShaderObjectCount() && ShaderStage(object, stage, info);
    if (validStage) {
        cbHasAlpha->setChecked(info.HasAlpha);
        leTextureDimensions->setText(Num(info.Width) + QStringLiteral("x") + Num(info.Height));
        ShowTexturePreview(surface, stage);
    }
    cbHasAlpha->setVisible(validStage);
    if (validStage && (ShaderObjectFlags(object) & rfShaderFound) != 0) {
        cbAlphaFunc->setChecked(info.AlphaFunc);
        cbEnvironmentMap->setChecked(info.EnvironmentMap);
        cbClamped->setChecked(info.Clamped);
        cbAnimMap->setChecked(info.AnimMap);
        cbVideoMap->setChecked(info.VideoMap);
        // Values 0 to 2 read "none", 3 reads "front" and 4 or more reads "back".
        leCull->setText(info.Cull < 3    ? QStringLiteral("none")
                        : info.Cull == 3 ? QStringLiteral("front")
                                         : QStringLiteral("back"));
        pShaderProps->setVisible(true);
    } else {
        pShaderProps->setVisible(false);
    }
}

// Hides all indicators first and then shows one route, so nothing remains from the surface shown
// before. Skin and list bits choose the start of the route, the found bits its end. For example,
// rfFromSkin with rfTextureFound shows shapeSkinFile, shapeSkinTexture and img3DView.
void TForm1::ShowResourceIndicators(std::int32_t flags) {
    for (QLabel* shape : ResourceIndicators())
        shape->setVisible(false);
    img3DView->setVisible(false);
    shapeSurfaceShader->setVisible((flags & rfSurfaceNameShader) != 0);

    const bool skin = (flags & rfFromSkin) != 0;
    const bool list = (flags & rfShaderList) != 0;
    std::vector<QWidget*> shown;
    // A found shader takes precedence if the texture bit is set too.
    if ((flags & rfShaderFound) != 0) {
        if (skin && list)
            shown = {shapeSkinFile, shapeSkinShaderlist, shapeShaderlistIn, shapeShaderlistOut,
                     shapeShaderlistShader};
        else if (skin)
            shown = {shapeSkinFile, shapeSkinShader};
        else if (list)
            shown = {shapeShaderlist, shapeShaderlistIn, shapeShaderlistOut, shapeShaderlistShader};
        else
            shown = {shapeShaderFile};
        for (QWidget* w : {shapeShaderFileIn, shapeShaderFileOut, shapeShaderTexture, img3DView})
            shown.push_back(w);
    } else if ((flags & rfTextureFound) != 0) {
        if (skin && list)
            shown = {shapeSkinFile, shapeSkinShaderlist, shapeShaderlistIn, shapeShaderlistOut,
                     shapeShaderlistTexture};
        else if (skin)
            shown = {shapeSkinFile, shapeSkinTexture};
        else if (list)
            shown = {shapeShaderlist, shapeShaderlistIn, shapeShaderlistOut, shapeShaderlistTexture};
        else
            shown = {shapeTextureFile};
        shown.push_back(img3DView);
    } else {
        // Nothing was found: the route is drawn without an end and img3DView stays hidden. With
        // neither skin nor list the vector stays empty.
        if (skin && list)
            shown = {shapeSkinFile, shapeSkinShaderlist, shapeShaderlistIn, shapeShaderlistOut};
        else if (skin)
            shown = {shapeSkinFile};
        else if (list)
            shown = {shapeShaderlist, shapeShaderlistIn, shapeShaderlistOut};
    }
    for (QWidget* w : shown)
        w->setVisible(true);
}

// ---------------------------------------------------------------------------------------------------------------
// Linked selections

void TForm1::cbFramesChange(QComboBox* sender) {
    const int line = sender->currentIndex();
    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames})
        if (c != sender) Select(c, line);
}

// Turns the chosen tag and frame into a line of the origin and axis boxes, using the frame-major
// order in which FillMD3Panels filled them.
void TForm1::cbTagSelectorChange() {
    const int tags = CurrentMD3.Header.NumTags;
    const int tag = cbNamesTags->currentIndex();
    const int frame = cbTagFrameNr->currentIndex();
    if (ModelKind != mkMD3 || tags <= 0 || tag < 0 || frame < 0) return;
    // The product is formed in 64 bits, so large header counts cannot overflow; the check against
    // the box then makes the cast back to int harmless.
    const std::int64_t line = std::int64_t{frame} * tags + tag;
    if (line >= cbTagOrigins->count()) return;
    Select(cbTagOrigins, static_cast<int>(line));
    Select(cbTagAxis, static_cast<int>(line));
}

void TForm1::cbTagLinesChange(QComboBox* sender) {
    const int tags = CurrentMD3.Header.NumTags;
    const int line = sender->currentIndex();
    // A tag count of zero must return here, as the lines below divide by it.
    if (ModelKind != mkMD3 || tags <= 0 || line < 0) return;
    Select(cbNamesTags, line % tags);
    Select(cbTagFrameNr, line / tags);
    Select(sender == cbTagOrigins ? cbTagAxis : cbTagOrigins, line);
}

void TForm1::cbNamesSurfacesChange() {
    ShowSurface(cbNamesSurfaces->currentIndex());
}

void TForm1::cbShaderTexturesChange() {
    const int surface = cbNamesSurfaces->currentIndex();
    const int stage = cbShaderTextures->currentIndex();
    // A box that is empty or being refilled can report index -1, which is ignored.
    if (surface >= 0 && stage >= 0) ShowTexture(surface, stage);
}

void TForm1::ApplyShaderName(const std::string& text) {
    const int surface = cbNamesSurfaces->currentIndex();
    if (surface < 0) return;
    if (ModelKind == mkMD3) {
        // The rename is addressed by surface alone; the line selected in the shader box is not
        // passed on.
        CurrentMD3.SetShaderName(surface, text);
        MarkModelChanged();
    }
    // mkMDM and mkMDS rename the MDM surface's shader; that model comes with the skeletal models.
}

void TForm1::cbTagPivotsChange() {
    // A locked view keeps its rotation, position and pivot, and is only redrawn.
    if (!cbLockView->isChecked()) {
        ModelRotation = TVector{};
        ModelPosition = TVector{};
        if (ModelKind == mkMD3) {
            const THeader& h = CurrentMD3.Header;
            const int p = cbTagPivots->currentIndex();
            // The box index is used directly as a tag index, which selects the tag as it stands in
            // the first frame.
            if (p >= 0 && p < h.NumTags && static_cast<std::size_t>(p) < h.Tags.size()) {
                const TVector& o = h.Tags[static_cast<std::size_t>(p)].Origin;
                // The offset is the negated origin: a tag at (10, 0, -4) gives (-10, 0, 4).
                PivotOffset = TVector{-o.X, -o.Y, -o.Z};
            } else {
                PivotOffset = TVector{};
            }
        }
        // mkMDM and mkMDS follow the posed tag of the skeletal model.
    }
    StatusBar1->setFocus();
    Redraw();
}

// The timer runs only while the view page shows and cbPlay is checked. Leaving the page does not
// touch the check box, so playing resumes on return.
void TForm1::PageControlChange() {
    StatusBar1->setFocus();
    if (ViewPageShowing()) {
        SetTimerEnabled(cbPlay->isChecked());
        Redraw();
    } else {
        SetTimerEnabled(false);
    }
    if (PageControl->currentWidget() == tabSurfaces)
        ShowTexture(cbNamesSurfaces->currentIndex(), cbShaderTextures->currentIndex());
}

} // namespace tarvel
