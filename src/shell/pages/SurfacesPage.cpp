/*
 * Shows the surfaces of an MD3 or MDM model together with the shaders, textures and skin names
 * that the last resource search gave them. ShowMD3 or ShowMDM sets the model and fills the lists,
 * and ShowResolution brings in a finished search result. These paths meet in ShowSurface, which
 * hands the selected stage to ShowTexture and the flags of the shader object to
 * ShowResourceIndicators. SurfaceObject turns a surface index into an index in the shader
 * database, and StageOf goes on from there to a stage. The page edits neither model nor database:
 * an entered shader name leaves it as a signal.
 */
#include "shell/pages/SurfacesPage.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPixmap>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "io/FileExists.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "resources/uQ3Shaders.h"
#include "resources/uResourceSearch.h"
#include "shell/NumberFormat.h"
#include "shell/TextConvert.h"
#include "shell/pages/PageSupport.h"

namespace tarvel {

namespace {

// Only A to Z are changed, whatever the locale; bytes above ASCII stay as they are.
std::string LowerCase(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return s;
}

// An indicator of the resource diagram: a small framed caption.
QLabel* Indicator(const char* name, const QString& text, const QString& hint, const QColor& colour,
                  QWidget* parent) {
    auto* l = Named<QLabel>(name, text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    l->setToolTip(hint);
    // A label does not paint its Window colour by itself, so without this the colour set below
    // would not show.
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, colour);
    // The text is fixed to black because the backgrounds are light; a dark theme's light text
    // would be hard to read on them.
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    l->setMinimumHeight(20);
    QSizePolicy sp = l->sizePolicy();
    // A hidden indicator keeps its place in the grid, so the diagram does not shift when another
    // surface lights up other parts.
    sp.setRetainSizeWhenHidden(true);
    l->setSizePolicy(sp);
    return l;
}

} // namespace

// Builds all controls in one pass and connects them last. No model is set here, so the page shows
// empty lists until ShowMD3 or ShowMDM is called.
TSurfacesPage::TSurfacesPage(const TShaders& database, const TResourceContext& resources, QWidget* parent)
    : QWidget(parent), Database_(database), Resources_(resources) {
    setObjectName(QStringLiteral("tabSurfaces"));
    QWidget* page = this;
    auto* grid = new QGridLayout(page);

    // Left: the surface, its shaders and the selected stage.
    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    cbNamesSurfaces = DropDownList("cbNamesSurfaces", page);
    leNumSurfaces = ReadOnlyEdit("leNumSurfaces", page);
    cbNamesShaders = DropDownList("cbNamesShaders", page);
    cbNamesShaders->setEditable(true);
    // Without this, Enter could add the typed text as a new line, and the box would no longer list
    // just the names the model holds.
    cbNamesShaders->setInsertPolicy(QComboBox::NoInsert);
    cbNamesShaders->setCompleter(nullptr); // typed names are taken as typed
    leNumShaders = ReadOnlyEdit("leNumShaders", page);
    leNumVerts = ReadOnlyEdit("leNumVerts", page);
    leNumTriangles = ReadOnlyEdit("leNumTriangles", page);
    leSurfaceFlags = ReadOnlyEdit("leSurfaceFlags", page);
    form->addRow(QStringLiteral("Surface"), cbNamesSurfaces);
    form->addRow(QStringLiteral("# Surfaces"), leNumSurfaces);
    form->addRow(QStringLiteral("Shader"), cbNamesShaders);
    form->addRow(QStringLiteral("# Shaders"), leNumShaders);
    form->addRow(QStringLiteral("# Verts"), leNumVerts);
    form->addRow(QStringLiteral("# Triangles"), leNumTriangles);
    form->addRow(QStringLiteral("Flags"), leSurfaceFlags);
    left->addLayout(form);

    auto* gbShaderFile = new QGroupBox(QStringLiteral("Shader File"), page);
    auto* sfLayout = new QVBoxLayout(gbShaderFile);
    cbShaderFile = DropDownList("cbShaderFile", gbShaderFile);
    cbShaderNameFound = DropDownList("cbShaderNameFound", gbShaderFile);
    leShaderSource = ReadOnlyEdit("leShaderSource", gbShaderFile);
    leShaderSource->setToolTip(QStringLiteral("The archive or folder the shader file came from"));
    sfLayout->addWidget(cbShaderFile);
    sfLayout->addWidget(leShaderSource);
    sfLayout->addWidget(cbShaderNameFound);
    left->addWidget(gbShaderFile);

    auto* texForm = new QFormLayout;
    auto* texRow = new QHBoxLayout;
    cbShaderTextures = DropDownList("cbShaderTextures", page);
    lNumTextures = Named<QLabel>("lNumTextures", QStringLiteral("0"), page);
    texRow->addWidget(cbShaderTextures, 1);
    texRow->addWidget(lNumTextures);
    texForm->addRow(QStringLiteral("Texture(s)"), texRow);
    auto* dimRow = new QHBoxLayout;
    leTextureDimensions = ReadOnlyEdit("leTextureDimensions", page);
    cbHasAlpha = Named<QCheckBox>("cbHasAlpha", QStringLiteral("Alpha Channel"), page);
    // The box reports a property of the texture. Ignoring mouse and focus keeps the user from
    // changing it, while it keeps its normal look instead of the grey of a disabled control.
    cbHasAlpha->setAttribute(Qt::WA_TransparentForMouseEvents);
    cbHasAlpha->setFocusPolicy(Qt::NoFocus);
    cbHasAlpha->setVisible(false);
    dimRow->addWidget(leTextureDimensions, 1);
    dimRow->addWidget(cbHasAlpha);
    texForm->addRow(QStringLiteral("Dimensions"), dimRow);
    leTextureSource = ReadOnlyEdit("leTextureSource", page);
    leTextureSource->setToolTip(QStringLiteral("The archive or folder the texture file came from"));
    texForm->addRow(QStringLiteral("From"), leTextureSource);
    left->addLayout(texForm);
    lEngineAnswer = Named<QLabel>("lEngineAnswer", page);
    lEngineAnswer->setWordWrap(true);
    lEngineAnswer->setTextInteractionFlags(Qt::TextSelectableByMouse);
    left->addWidget(lEngineAnswer);

    pShaderProps = Named<QWidget>("pShaderProps", page);
    auto* props = new QGridLayout(pShaderProps);
    props->setContentsMargins(0, 0, 0, 0);
    leCull = ReadOnlyEdit("leCull", pShaderProps);
    cbAlphaFunc = Named<QCheckBox>("cbAlphaFunc", QStringLiteral("AlphaFunc"), pShaderProps);
    cbEnvironmentMap = Named<QCheckBox>("cbEnvironmentMap", QStringLiteral("Environment"), pShaderProps);
    cbClamped = Named<QCheckBox>("cbClamped", QStringLiteral("Clamped"), pShaderProps);
    cbAnimMap = Named<QCheckBox>("cbAnimMap", QStringLiteral("animMap"), pShaderProps);
    cbVideoMap = Named<QCheckBox>("cbVideoMap", QStringLiteral("videoMap"), pShaderProps);
    // These five report what the shader stage says, so they are closed to mouse and keyboard in
    // the same way as cbHasAlpha.
    for (QCheckBox* c : {cbAlphaFunc, cbEnvironmentMap, cbClamped, cbAnimMap, cbVideoMap}) {
        c->setAttribute(Qt::WA_TransparentForMouseEvents);
        c->setFocusPolicy(Qt::NoFocus);
    }
    props->addWidget(new QLabel(QStringLiteral("Cull"), pShaderProps), 0, 0);
    props->addWidget(leCull, 0, 1);
    props->addWidget(cbAlphaFunc, 0, 2);
    props->addWidget(cbEnvironmentMap, 1, 0);
    props->addWidget(cbClamped, 1, 1);
    props->addWidget(cbAnimMap, 1, 2);
    props->addWidget(cbVideoMap, 2, 0);
    // Stays hidden until ShowTexture meets a stage that belongs to a shader that was found.
    pShaderProps->setVisible(false);
    left->addWidget(pShaderProps);
    left->addStretch(1);

    // Right: skin, ShaderList, preview and where the resources were found.
    auto* right = new QVBoxLayout;
    auto* gbSkinFile = new QGroupBox(QStringLiteral("Skin File"), page);
    auto* skin = new QGridLayout(gbSkinFile);
    leSkinFile = ReadOnlyEdit("leSkinFile", gbSkinFile);
    leSkin = ReadOnlyEdit("leSkin", gbSkinFile);
    bSkinLoad = Named<QPushButton>("bSkinLoad", QStringLiteral("Load..."), gbSkinFile);
    bSkinLoad->setToolTip(QStringLiteral("Load From File"));
    bSkinLoadFromGame = Named<QPushButton>("bSkinLoadFromGame", QStringLiteral("Load..."), gbSkinFile);
    bSkinLoadFromGame->setToolTip(QStringLiteral("Load From Game"));
    bSkinClear = Named<QPushButton>("bSkinClear", QStringLiteral("Clear"), gbSkinFile);
    skin->addWidget(leSkinFile, 0, 0, 1, 3);
    skin->addWidget(new QLabel(QStringLiteral("Skin"), gbSkinFile), 1, 0);
    skin->addWidget(leSkin, 1, 1, 1, 2);
    skin->addWidget(bSkinLoad, 2, 0);
    skin->addWidget(bSkinLoadFromGame, 2, 1);
    skin->addWidget(bSkinClear, 2, 2);
    right->addWidget(gbSkinFile);

    auto* gbShaderList = new QGroupBox(QStringLiteral("ShaderList"), page);
    auto* sl = new QGridLayout(gbShaderList);
    cbShaderList = DropDownList("cbShaderList", gbShaderList);
    bShaderListAdd = Named<QPushButton>("bShaderListAdd", QStringLiteral("Add..."), gbShaderList);
    bShaderListAdd->setToolTip(QStringLiteral("Add Shaderfile To List"));
    bShaderListClear = Named<QPushButton>("bShaderListClear", QStringLiteral("Clear"), gbShaderList);
    bShaderListClear->setToolTip(QStringLiteral("Clear ShaderList"));
    sl->addWidget(cbShaderList, 0, 0, 1, 2);
    sl->addWidget(bShaderListAdd, 1, 0);
    sl->addWidget(bShaderListClear, 1, 1);
    right->addWidget(gbShaderList);

    auto* gbDiagram = new QGroupBox(QStringLiteral("Found In"), page);
    auto* d = new QGridLayout(gbDiagram);
    d->setHorizontalSpacing(2);
    d->setVerticalSpacing(2);
    // The colours group the diagram: yellow for where a name starts, blue for steps through the
    // ShaderList, green for shader files and violet for textures.
    const QColor source(255, 236, 160), list(190, 220, 255), file(200, 240, 200), tex(240, 200, 240);
    shapeSkinFile = Indicator("shapeSkinFile", QStringLiteral("Skin"),
                              QStringLiteral("Named by the skin file"), source, gbDiagram);
    shapeSkinShaderlist =
        Indicator("shapeSkinShaderlist", QStringLiteral("\u2193"),
                  QStringLiteral("Skin name looked up in the ShaderList"), source, gbDiagram);
    shapeSkinShader = Indicator("shapeSkinShader", QStringLiteral("\u2192 Shader"),
                                QStringLiteral("Skin names a shader"), file, gbDiagram);
    shapeSkinTexture = Indicator("shapeSkinTexture", QStringLiteral("\u2192 Texture"),
                                 QStringLiteral("Skin names a texture file"), tex, gbDiagram);
    shapeShaderlistIn = Indicator("shapeShaderlistIn", QStringLiteral("\u2192"),
                                  QStringLiteral("Into the ShaderList"), list, gbDiagram);
    shapeShaderlist = Indicator("shapeShaderlist", QStringLiteral("ShaderList"),
                                QStringLiteral("Found through the ShaderList"), list, gbDiagram);
    shapeShaderlistOut = Indicator("shapeShaderlistOut", QStringLiteral("\u2192"),
                                   QStringLiteral("Out of the ShaderList"), list, gbDiagram);
    shapeShaderlistShader = Indicator("shapeShaderlistShader", QStringLiteral("Shader"),
                                      QStringLiteral("A shader of the ShaderList"), list, gbDiagram);
    shapeShaderlistTexture = Indicator("shapeShaderlistTexture", QStringLiteral("Texture"),
                                       QStringLiteral("A texture named in the ShaderList"), tex, gbDiagram);
    shapeShaderFileIn = Indicator("shapeShaderFileIn", QStringLiteral("\u2192"),
                                  QStringLiteral("Into the shader file"), file, gbDiagram);
    shapeShaderFile = Indicator("shapeShaderFile", QStringLiteral("Shader file"),
                                QStringLiteral("Found in a shader file"), file, gbDiagram);
    shapeShaderFileOut = Indicator("shapeShaderFileOut", QStringLiteral("\u2192"),
                                   QStringLiteral("Out of the shader file"), file, gbDiagram);
    shapeShaderTexture = Indicator("shapeShaderTexture", QStringLiteral("Texture"),
                                   QStringLiteral("The shader's texture"), tex, gbDiagram);
    shapeTextureFile = Indicator("shapeTextureFile", QStringLiteral("Texture file"),
                                 QStringLiteral("A plain texture file"), tex, gbDiagram);
    shapeSurfaceShader =
        Indicator("shapeSurfaceShader", QStringLiteral("Surface name"),
                  QStringLiteral("The model folder and the surface name name a shader"), source, gbDiagram);
    // The rows follow the ways a surface can be resolved: skin on top, ShaderList in row 2, shader
    // file in row 3, plain texture and surface name in row 4. The skin's down arrow in row 1 leads
    // to the arrow into the ShaderList below it.
    d->addWidget(shapeSkinFile, 0, 0);
    d->addWidget(shapeSkinShader, 0, 1, 1, 2);
    d->addWidget(shapeSkinTexture, 0, 3, 1, 2);
    d->addWidget(shapeSkinShaderlist, 1, 0);
    d->addWidget(shapeShaderlistIn, 2, 0);
    d->addWidget(shapeShaderlist, 2, 1);
    d->addWidget(shapeShaderlistOut, 2, 2);
    d->addWidget(shapeShaderlistShader, 2, 3);
    d->addWidget(shapeShaderlistTexture, 2, 4);
    d->addWidget(shapeShaderFileIn, 3, 0);
    d->addWidget(shapeShaderFile, 3, 1);
    d->addWidget(shapeShaderFileOut, 3, 2);
    d->addWidget(shapeShaderTexture, 3, 3, 1, 2);
    d->addWidget(shapeTextureFile, 4, 1, 1, 2);
    d->addWidget(shapeSurfaceShader, 4, 3, 1, 2);
    right->addWidget(gbDiagram);

    auto* gbPreview = new QGroupBox(QStringLiteral("Texture Preview"), page);
    // The picture and its switch side by side: the page's right column has no height to spare.
    auto* pv = new QHBoxLayout(gbPreview);
    img3DView = Named<QLabel>("img3DView", gbPreview);
    img3DView->setFixedSize(112, 112);
    img3DView->setAlignment(Qt::AlignCenter);
    // The picture is stretched to the fixed square whatever its proportions: a 256 x 128 texture
    // is shown as 112 x 112.
    img3DView->setScaledContents(true);
    {
        // ShowResourceIndicators hides the picture when nothing was found; its place is kept so
        // that the switch beside it does not jump.
        QSizePolicy sp = img3DView->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        img3DView->setSizePolicy(sp);
    }
    cbAlphaPreview = Named<QCheckBox>("cbAlphaPreview", QStringLiteral("Show Alpha in Preview"), gbPreview);
    cbAlphaPreview->setChecked(true);
    pv->addWidget(img3DView, 0, Qt::AlignTop);
    pv->addWidget(cbAlphaPreview, 1, Qt::AlignTop);
    right->addWidget(gbPreview);
    right->addStretch(1);

    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);

    // QComboBox emits activated for a choice by the user only. Filling a box or setting its index
    // in code does not reach these slots, so ShowSurface can refill the lists without calling
    // itself again.
    connect(cbNamesSurfaces, &QComboBox::activated, this, [this] { cbNamesSurfacesChange(); });
    connect(cbShaderTextures, &QComboBox::activated, this, [this] { cbShaderTexturesChange(); });
    // The shader name: typed or chosen, or confirmed with Enter (see eventFilter); the window decides which
    // of them renames while "Confirm Changes" is ticked or not.
    connect(cbNamesShaders->lineEdit(), &QLineEdit::textEdited, this,
            [this](const QString& text) { emit ShaderNameEntered(text, false); });
    // Like textEdited above, this signal stays silent when the program changes the box, so showing
    // another surface is not taken for an entered name. The false marks the name as not yet
    // confirmed.
    connect(cbNamesShaders, &QComboBox::activated, this,
            [this] { emit ShaderNameEntered(cbNamesShaders->currentText(), false); });
    // The filter sits on the line edit inside the box because that is the object eventFilter
    // compares with.
    cbNamesShaders->lineEdit()->installEventFilter(this);
}

// The complete set of diagram labels, fifteen in all, which ShowResourceIndicators hides before it
// shows its choice. A new indicator has to be added here too, or it stays lit once it was shown.
// The picture img3DView is not in the list and is hidden separately.
std::vector<QLabel*> TSurfacesPage::ResourceIndicators() const {
    return {shapeSkinFile,         shapeSkinShaderlist,    shapeShaderlistIn, shapeShaderlistOut,
            shapeShaderlistShader, shapeShaderlistTexture, shapeShaderlist,   shapeSkinShader,
            shapeSkinTexture,      shapeShaderFile,        shapeShaderFileIn, shapeShaderFileOut,
            shapeShaderTexture,    shapeTextureFile,       shapeSurfaceShader};
}

// Puts the page back to showing no model. Counts go to "0" while the texts go blank, so an empty
// page reads as zero surfaces and not as unknown.
void TSurfacesPage::Clear() {
    for (QLineEdit* e : {leSurfaceFlags, leTextureDimensions, leCull, leSkinFile, leSkin})
        e->clear();
    for (QLineEdit* e : {leNumSurfaces, leNumShaders, leNumVerts, leNumTriangles})
        e->setText(QStringLiteral("0"));
    lNumTextures->setText(QStringLiteral("0"));
    for (QComboBox* c : {cbNamesSurfaces, cbNamesShaders, cbShaderFile, cbShaderNameFound, cbShaderTextures})
        c->clear();
    cbNamesShaders->setEditText(QString());
    for (QCheckBox* c : {cbAlphaFunc, cbEnvironmentMap, cbClamped, cbAnimMap, cbVideoMap, cbHasAlpha})
        c->setChecked(false);
    // The page borrows the model and frees nothing. ShowSurface and SurfaceObject read through
    // these pointers, so they must be dropped here, or replaced by ShowMD3 or ShowMDM, before the
    // model is destroyed.
    Model_ = nullptr;
    MDM_ = nullptr;
}

// Takes an MD3 model, or none with null, which only resets the two pointers. cbNamesSurfaces is
// not emptied here and new names are appended, so a page that still lists another model needs
// Clear first.
void TSurfacesPage::ShowMD3(const TMD3* model) {
    Model_ = model;
    MDM_ = nullptr;
    if (!model) return;
    const THeader& h = model->Header;
    leNumSurfaces->setText(QString::number(h.NumSurfaces));
    QStringList surfaceNames, shaderNames;
    for (const TSurface& s : h.Surfaces) {
        surfaceNames << FromLatin1(ArrayToName(s.Name));
        // An MD3 surface can carry several shader records, so this list can be longer than the
        // list of surfaces and its lines do not match surface indices.
        for (const TMD3Shader& sh : s.Shaders)
            shaderNames << FromLatin1(ArrayToName(sh.Name));
    }
    cbNamesSurfaces->addItems(surfaceNames);
    cbNamesShaders->addItems(shaderNames);
    SelectFirst(cbNamesSurfaces);
    SelectFirst(cbNamesShaders);
    // With no surfaces the index is -1, and ShowSurface then just empties the shader and texture
    // boxes.
    ShowSurface(cbNamesSurfaces->currentIndex());
}

// The counterpart of ShowMD3 for MDM models. It empties both name boxes itself, so null leaves
// them blank, and it adds exactly one shader name per surface because an MDM surface has a single
// shader field.
void TSurfacesPage::ShowMDM(const TMDM* model) {
    Model_ = nullptr;
    MDM_ = model;
    cbNamesSurfaces->clear();
    cbNamesShaders->clear();
    if (!model) return;
    leNumSurfaces->setText(QString::number(model->Surfaces.size()));
    QStringList surfaceNames, shaderNames;
    for (const TMDMSurface& s : model->Surfaces) {
        surfaceNames << FromLatin1(ArrayToName(s.Name));
        shaderNames << FromLatin1(ArrayToName(s.Shader));
    }
    cbNamesSurfaces->addItems(surfaceNames);
    cbNamesShaders->addItems(shaderNames);
    SelectFirst(cbNamesSurfaces);
    SelectFirst(cbNamesShaders);
    ShowSurface(cbNamesSurfaces->currentIndex());
}

// At most one of the two pointers is set, since ShowMD3 and ShowMDM each reset the other. The size
// comes from the list in memory and not from the header's number, so an index checked against it
// can be used on that list.
std::size_t TSurfacesPage::SurfaceCount() const {
    if (Model_) return Model_->Header.Surfaces.size();
    if (MDM_) return MDM_->Surfaces.size();
    return 0;
}

// Brings the result of a finished search onto the page. EngineAnswers has to be set before the
// call, because the colours in the surface list are taken from it. The selected surface stays
// selected, and its details are shown again from the new data.
void TSurfacesPage::ShowResolution() {
    const TResolveResult& r = Resources_.Result;
    // File paths are the system's text; shader names come from model and script files.
    auto fill = [](QComboBox* box, const std::vector<std::string>& lines, bool paths) {
        box->clear();
        for (const std::string& line : lines)
            box->addItem(paths ? FromUtf8(line) : FromLatin1(line));
        if (box->count() > 0) box->setCurrentIndex(0);
    };
    fill(cbShaderFile, r.ShaderFile, true);
    fill(cbShaderNameFound, r.ShaderNameFound, false);
    // The texture indicators tell the picture order of the game's engine.
    std::string order;
    // The separator is left out while the text is empty, so two extensions a and b give "a, b"
    // with no comma at either end.
    for (const std::string& ext : WindowImageExtensions(GameProfile(Resources_)))
        order += (order.empty() ? "" : ", ") + ext;
    const QString tried = QStringLiteral("\nTried as named, then as ") + FromUtf8(order);
    // Each hint is written anew from its full wording, so repeated calls do not pile up the order.
    // The wording is also given in the constructor; a change is needed in both places.
    shapeTextureFile->setToolTip(QStringLiteral("A plain texture file") + tried);
    shapeShaderTexture->setToolTip(QStringLiteral("The shader's texture") + tried);
    shapeSkinTexture->setToolTip(QStringLiteral("Skin names a texture file") + tried);
    shapeShaderlistTexture->setToolTip(QStringLiteral("A texture named in the ShaderList") + tried);
    // Surfaces the game draws differently are marked in the surface list.
    for (int i = 0; i < cbNamesSurfaces->count(); ++i) {
        // A surface with no entry in EngineAnswers counts as drawn the same, so an empty list
        // simply leaves every line unmarked.
        const bool differs = static_cast<std::size_t>(i) < EngineAnswers.size() &&
                             EngineAnswers[static_cast<std::size_t>(i)].Differs;
        // An empty QVariant takes the red colour, and below it the hint, away again if an earlier
        // result had marked this surface.
        cbNamesSurfaces->setItemData(i, differs ? QVariant(QColor(190, 0, 0)) : QVariant(),
                                     Qt::ForegroundRole);
        cbNamesSurfaces->setItemData(
            i, differs ? QVariant(EngineName + QStringLiteral(" draws it differently")) : QVariant(),
            Qt::ToolTipRole);
    }
    if (Model_ || MDM_) ShowSurface(cbNamesSurfaces->currentIndex());
    if (cbShaderTextures->count() > 0) cbShaderTextures->setCurrentIndex(0);
}

// Fills every per-surface field. The two boxes are emptied first, so an index outside the model
// leaves them blank and returns before anything else is touched. The index is in the order of the
// model's surface list, which is also the order of cbNamesSurfaces.
void TSurfacesPage::ShowSurface(int surface) {
    cbNamesShaders->clear();
    cbShaderTextures->clear();
    const std::size_t count = SurfaceCount();
    if (count == 0 || surface < 0 || static_cast<std::size_t>(surface) >= count) return;
    // The object the last resolution gave this surface: an index left over in the file names no object.
    const int object = SurfaceObject(surface);
    const bool haveDatabase = ShaderObjectCount() > 0;
    // With five objects in the database only 0 to 4 are valid; -1, which SurfaceObject gives for a
    // surface without an object, and 5 or more are not. Both this and haveDatabase guard the
    // indexing in addStages.
    const bool validObject = object >= 0 && object < ShaderObjectCount();
    auto addStages = [&] {
        if (haveDatabase && validObject)
            for (const TShaderTexture& stage : Database_.Shaders[static_cast<std::size_t>(object)].Stages)
                cbShaderTextures->addItem(FromLatin1(stage.Name));
    };

    std::string name;
    int shaders = 0, verts = 0, triangles = 0;
    if (Model_) {
        const TSurface& s = Model_->Header.Surfaces[static_cast<std::size_t>(surface)];
        leSurfaceFlags->setText(FlagsText(s.Flags));
        for (const TMD3Shader& sh : s.Shaders) {
            cbNamesShaders->addItem(FromLatin1(ArrayToName(sh.Name)));
            addStages();
        }
        name = ArrayToName(s.Name);
        // These numbers are the ones the surface record states, not the sizes of the lists that
        // were read.
        shaders = s.NumShaders;
        verts = s.NumVerts;
        triangles = s.NumTriangles;
    } else {
        // Model_ is null here and the count was not 0, so MDM_ is set.
        const TMDMSurface& s = MDM_->Surfaces[static_cast<std::size_t>(surface)];
        cbNamesShaders->addItem(FromLatin1(ArrayToName(s.Shader)));
        addStages();
        name = ArrayToName(s.Name);
        shaders = 1;
        // The unsigned count is capped before the cast: 4294967295 would otherwise come out as -1.
        verts = static_cast<int>(std::min<std::uint32_t>(s.NumVerts, INT32_MAX));
        triangles = static_cast<int>(std::min<std::uint32_t>(s.NumTriangles, INT32_MAX));
    }
    SelectFirst(cbNamesShaders);
    SelectFirst(cbShaderTextures);
    // Runs after both selections are made, as it reads them. With no stage the texture index is
    // -1, which ShowTexture takes as nothing to show. It only prepares the picture; whether the
    // picture is visible is decided by ShowResourceIndicators below.
    ShowTexture(cbNamesSurfaces->currentIndex(), cbShaderTextures->currentIndex());

    if (haveDatabase) {
        // SelectLine ignores a line beyond the end, so a result with fewer lines than the model
        // has surfaces leaves the selection where it was.
        SelectLine(cbShaderNameFound, surface);
        // A surface without a valid shader object shows no indicators.
        ShowResourceIndicators(validObject ? ShaderObjectFlags(object) : 0);
    }
    leNumShaders->setText(QString::number(shaders));
    leNumVerts->setText(QString::number(verts));
    leNumTriangles->setText(QString::number(triangles));
    SelectLine(cbShaderFile, cbNamesSurfaces->currentIndex());
    {
        // A surface the result has no record for gets an empty source field, so the source of the
        // surface shown before does not stay behind.
        const auto& recs = Resources_.Result.Surfaces;
        const auto* rec = static_cast<std::size_t>(surface) < recs.size()
                              ? &recs[static_cast<std::size_t>(surface)]
                              : nullptr;
        leShaderSource->setText(rec ? FromUtf8(rec->ShaderSource) : QString());
    }
    ShowEngineAnswer(surface);
    // Counts the lines of the box, so it must follow the filling above.
    lNumTextures->setText(QString::number(cbShaderTextures->count()));
    leNumSurfaces->setText(QString::number(cbNamesSurfaces->count()));
    // The skin is searched with the surface name in lower case: H_Head is looked up as h_head. A
    // surface the skin does not mention leaves the field empty.
    const TSkinRec* skin = Resources_.Skin.Find(LowerCase(name));
    leSkin->setText(skin ? FromLatin1(skin->ShaderName) : QString());
}

// Tells in one line whether the game's engine draws the surface as this window does, with both
// versions in the hint. Without an answer for the surface, text and hint are emptied so that those
// of another surface do not remain.
void TSurfacesPage::ShowEngineAnswer(int surface) {
    if (surface < 0 || static_cast<std::size_t>(surface) >= EngineAnswers.size()) {
        lEngineAnswer->clear();
        lEngineAnswer->setToolTip(QString());
        return;
    }
    const TSurfaceComparison& c = EngineAnswers[static_cast<std::size_t>(surface)];
    QPalette pal = lEngineAnswer->palette();
    // The page's own text colour is set explicitly when nothing differs, because the label may
    // still be red from the surface shown before.
    pal.setColor(QPalette::WindowText, c.Differs ? QColor(190, 0, 0) : palette().color(QPalette::WindowText));
    lEngineAnswer->setPalette(pal);
    lEngineAnswer->setText(c.Differs ? EngineName + QStringLiteral(" draws: ") + FromUtf8(c.Engine)
                                     : EngineName + QStringLiteral(" draws the same."));
    lEngineAnswer->setToolTip(QStringLiteral("Shown here: ") + FromUtf8(c.Window) + QStringLiteral("\n") +
                              EngineName + QStringLiteral(": ") + FromUtf8(c.Engine));
}

// Both indices are checked here, so callers may pass -1 or outdated values and test for null only.
// The pointer leads into the database's own list and is good only until that list changes; it is
// fetched anew for each use.
const TShaderTexture* TSurfacesPage::StageOf(int surface, int stage) const {
    const int object = SurfaceObject(surface);
    if (object < 0 || object >= ShaderObjectCount()) return nullptr;
    const auto& stages = Database_.Shaders[static_cast<std::size_t>(object)].Stages;
    if (stage < 0 || static_cast<std::size_t>(stage) >= stages.size()) return nullptr;
    return &stages[static_cast<std::size_t>(stage)];
}

// Shows one stage: its source, size, alpha, picture and shader properties. It accepts -1 for
// either index; StageOf then gives null, the source is emptied, and the alpha box and the property
// panel are hidden.
void TSurfacesPage::ShowTexture(int surface, int stage) {
    const int object = SurfaceObject(surface);
    const TShaderTexture* info = StageOf(surface, stage);
    const bool validStage = info != nullptr;
    {
        const auto& sources = Resources_.Result.StageSources;
        // The sources lie in a table by object and then stage, separate from the database, so both
        // steps are checked against its own sizes. Testing validStage first makes sure neither
        // index is negative when it is cast to an unsigned type.
        const TPictureSource* found =
            validStage && static_cast<std::size_t>(object) < sources.size() &&
                    static_cast<std::size_t>(stage) < sources[static_cast<std::size_t>(object)].size()
                ? &sources[static_cast<std::size_t>(object)][static_cast<std::size_t>(stage)]
                : nullptr;
        // Archive or folder and path are joined: the source pak0.pk3 with the path models/a.tga
        // reads "pak0.pk3: models/a.tga".
        leTextureSource->setText(found && !found->Source.empty()
                                     ? FromUtf8(found->Source + ": " + ToSlashes(found->Path))
                                     : QString());
    }
    if (validStage) {
        cbHasAlpha->setChecked(info->HasAlpha);
        leTextureDimensions->setText(QString::number(info->Width) + QStringLiteral("x") +
                                     QString::number(info->Height));
        ShowTexturePreview(surface, stage);
    }
    cbHasAlpha->setVisible(validStage);
    // A stage can also stand for a plain texture file, which has no script and so no properties to
    // report; the panel is for found shaders only. Testing validStage first also keeps info from
    // being read when it is null.
    if (validStage && (ShaderObjectFlags(object) & rfShaderFound) != 0) {
        cbAlphaFunc->setChecked(info->AlphaFunc != ShaderAlpha::None);
        cbEnvironmentMap->setChecked(info->EnvironmentMap);
        cbClamped->setChecked(info->Clamp);
        cbAnimMap->setChecked(info->AnimMap);
        cbVideoMap->setChecked(info->VideoMap);
        // Three ranges of the number: 0, 1 and 2 read "none", 3 reads "front", and 4 or more reads
        // "back".
        leCull->setText(info->Cull < 3    ? QStringLiteral("none")
                        : info->Cull == 3 ? QStringLiteral("front")
                                          : QStringLiteral("back"));
        pShaderProps->setVisible(true);
    } else {
        pShaderProps->setVisible(false);
    }
}

// Lights the labels that trace how the surface was resolved. Everything is hidden first, so
// nothing is left from the surface before, and flags of 0 leave the whole diagram dark. The list
// of labels depends on what was found, and within that on whether the skin, the ShaderList, both
// or neither took part.
void TSurfacesPage::ShowResourceIndicators(std::int32_t flags) {
    for (QLabel* shape : ResourceIndicators())
        shape->setVisible(false);
    img3DView->setVisible(false);
    // Set apart from the lists below because it does not depend on them: the surface name can be
    // lit beside any of the other ways.
    shapeSurfaceShader->setVisible((flags & rfSurfaceNameShader) != 0);

    const bool skin = (flags & rfFromSkin) != 0;
    const bool list = (flags & rfShaderList) != 0;
    std::vector<QWidget*> shown;
    // The shader is tested first, so when both found flags are set the shader's way is shown and
    // not that of a plain texture.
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
        // Shared by all four ways to a shader. With the skin flag alone, the lit labels are the
        // skin, its shader, the two arrows of the shader file and the texture, along with the
        // picture.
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
        // A plain texture has a picture too, but no steps through a shader file.
        shown.push_back(img3DView);
    } else {
        // Nothing was found, so only the steps tried are lit, without a target and without the
        // picture. With neither flag the list stays empty.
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

// Shows the selected stage again, which also reads the state of cbAlphaPreview anew. Without a
// selected surface and stage it does nothing and leaves the fields as they are.
void TSurfacesPage::RefreshTexturePreview() {
    const int surface = cbNamesSurfaces->currentIndex();
    const int stage = cbShaderTextures->currentIndex();
    if (surface >= 0 && stage >= 0) ShowTexture(surface, stage);
}

// Unlike RefreshTexturePreview, this also passes on an index of -1, so an empty selection clears
// the source and hides the property panel.
void TSurfacesPage::ShowSelectedTexture() {
    ShowTexture(cbNamesSurfaces->currentIndex(), cbShaderTextures->currentIndex());
}

void TSurfacesPage::cbNamesSurfacesChange() {
    ShowSurface(cbNamesSurfaces->currentIndex());
}

void TSurfacesPage::cbShaderTexturesChange() {
    RefreshTexturePreview();
}

void TSurfacesPage::ShowShaderList(const std::vector<std::string>& files) {
    cbShaderList->clear();
    for (const std::string& f : files)
        cbShaderList->addItem(FromUtf8(f));
    if (files.empty())
        cbShaderList->setCurrentText(QString());
    else
        cbShaderList->setCurrentIndex(cbShaderList->count() - 1);
}

// Only the file name is known at this point. The shader the skin gives to the selected surface is
// filled in by the next ShowSurface.
void TSurfacesPage::ShowSkinFile(const std::string& fileName) {
    leSkinFile->setText(FromUtf8(fileName));
    leSkin->clear();
}

// Empties the two texts only. The skin in Resources_ is not touched, and ShowSurface shows its
// names again for as long as it holds them.
void TSurfacesPage::ClearSkinFields() {
    leSkinFile->clear();
    leSkin->clear();
}

// Gives the shader object of a surface, or -1 for none. The index is checked against the model
// shown now, since the search result may come from a model with more surfaces.
std::int32_t TSurfacesPage::SurfaceObject(int surface) const {
    if (surface < 0 || static_cast<std::size_t>(surface) >= SurfaceCount()) return -1;
    // A surface without shader records has no object, whatever the resolution reported.
    if (Model_ && Model_->Header.Surfaces[static_cast<std::size_t>(surface)].Shaders.empty()) return -1;
    // The result is not checked against the database, so it may lie beyond its end; ShowSurface
    // and StageOf test for that before they use it as an index.
    return Resources_.Result.ObjectOf(surface);
}

// Converted to int so that it can be compared with object indices, which are signed because -1
// means none.
int TSurfacesPage::ShaderObjectCount() const {
    return static_cast<int>(Database_.Shaders.size());
}

// An invalid index gives 0, in which no flag is set, so a caller's test for a found shader simply
// fails.
std::int32_t TSurfacesPage::ShaderObjectFlags(int object) const {
    return Database_.ValidIndex(object) ? Database_.Shaders[static_cast<std::size_t>(object)].Flags : 0;
}

// Turns raw texture bytes into a picture, blended onto the preview background when alpha is set.
// The pixels must lie row after row without padding, 3 bytes each or 4 with alpha. A 4 x 2 texture
// with alpha needs 32 bytes; with fewer, or with a size of 0 or less, the result is a null image.
QImage TexturePreviewImage(const std::vector<std::uint8_t>& pixels, std::int32_t width, std::int32_t height,
                           bool alpha) {
    const std::size_t bpp = alpha ? 4 : 3;
    if (width <= 0 || height <= 0 ||
        pixels.size() < static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * bpp)
        return {};
    QImage image(width, height, QImage::Format_RGB32);
    // QImage gives a null image when it cannot get the memory; writing to its lines would then
    // fail, so it is returned as it is.
    if (image.isNull()) return image;
    const double background[3] = {static_cast<double>(qRed(PreviewBackground)),
                                  static_cast<double>(qGreen(PreviewBackground)),
                                  static_cast<double>(qBlue(PreviewBackground))};
    for (std::int32_t r = 0; r < height; ++r) {
        // Texture row 0 is the bottom of the picture: it goes to the last scan line.
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(height - 1 - r));
        // Row r starts r * width * bpp bytes in: at width 5 without alpha, row 2 starts at byte
        // 30. The size check above keeps the last row inside the buffer.
        const std::uint8_t* src =
            pixels.data() + static_cast<std::size_t>(r) * static_cast<std::size_t>(width) * bpp;
        for (std::int32_t x = 0; x < width; ++x, src += bpp) {
            if (!alpha) {
                line[x] = qRgb(src[0], src[1], src[2]);
                continue;
            }
            // Alpha 255 gives the texture's own colour and alpha 0 the plain background. In
            // between it is a weighted mean: background 100, colour 200 and alpha 51 make a = 0.2
            // and 100 * 0.8 + 200 * 0.2 = 120. Such a mean cannot leave 0 to 255, so no clamping
            // is needed.
            const double a = static_cast<double>(src[3]) / 255.0;
            int c[3];
            for (int k = 0; k < 3; ++k)
                c[k] = static_cast<int>(
                    std::nearbyint(background[k] * (1.0 - a) + static_cast<double>(src[k]) * a));
            line[x] = qRgb(c[0], c[1], c[2]);
        }
    }
    return image;
}

// Puts the picture of a stage into img3DView without changing whether it is visible. An invalid
// stage, a failed read or a null image leaves the picture as it was.
void TSurfacesPage::ShowTexturePreview(int surface, int stage) {
    const TShaderTexture* stageInfo = StageOf(surface, stage);
    if (!stageInfo) return;
    const TShaderTexture& info = *stageInfo;
    // Texture number 0 means no texture in OpenGL, so there is nothing to read; a plain area in
    // the colour used for blending is shown instead.
    if (info.GLTexture == 0) {
        QPixmap grey(img3DView->size());
        grey.fill(QColor::fromRgb(PreviewBackground));
        img3DView->setPixmap(grey);
        return;
    }
    // Alpha is asked for only when the texture has it and the switch is ticked. Otherwise three
    // bytes per pixel are read and the colours are shown unblended.
    const bool alpha = info.HasAlpha && cbAlphaPreview->isChecked();
    std::int32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;
    // ReadTexture may be unset, so it is tested before the call. It must deliver the layout that
    // alpha asks for, because the same value tells TexturePreviewImage how many bytes each pixel
    // takes.
    if (!ReadTexture || !ReadTexture(info.GLTexture, alpha, width, height, pixels)) return;
    const QImage image = TexturePreviewImage(pixels, width, height, alpha);
    if (!image.isNull()) img3DView->setPixmap(QPixmap::fromImage(image));
}

bool TSurfacesPage::eventFilter(QObject* watched, QEvent* event) {
    // Enter in the shader box confirms the typed name; the key goes no further.
    if (watched == cbNamesShaders->lineEdit() && event->type() == QEvent::KeyPress) {
        // The cast holds because the event type was tested to be a key press.
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Key_Return is the main key and Key_Enter the one on the number pad; both confirm.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The text is taken from the line edit, so a name that is not in the list is sent as
            // typed. The true tells this apart from the unconfirmed signals sent while typing or
            // choosing.
            emit ShaderNameEntered(cbNamesShaders->lineEdit()->text(), true);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvel
