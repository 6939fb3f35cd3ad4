// Construction of the main window: menus, pages, controls and their connections; small shared helpers.
#include "shell/MainWindow.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <exception>

#include "render/uGLView.h"
#include "shell/Controls.h"
#include "shell/MainActions.h"
#include "shell/PK3Browser.h"

namespace tarvel {

namespace {

QString Q(const std::string& s) {
    return QString::fromStdString(s);
}

QLineEdit* ReadOnlyEdit(QWidget* parent) {
    auto* e = new QLineEdit(parent);
    e->setReadOnly(true);
    return e;
}

QComboBox* DropDownList(QWidget* parent) {
    auto* c = new QComboBox(parent);
    c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    c->setMinimumContentsLength(20);
    c->setMaxVisibleItems(20);
    return c;
}

// An indicator of the resource diagram: a small framed caption.
QLabel* Indicator(const QString& text, const QString& hint, const QColor& colour, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setAlignment(Qt::AlignCenter);
    l->setFrameShape(QFrame::Box);
    l->setToolTip(hint);
    l->setAutoFillBackground(true);
    QPalette pal = l->palette();
    pal.setColor(QPalette::Window, colour);
    pal.setColor(QPalette::WindowText, Qt::black);
    l->setPalette(pal);
    l->setMinimumHeight(20);
    QSizePolicy sp = l->sizePolicy();
    sp.setRetainSizeWhenHidden(true);
    l->setSizePolicy(sp);
    return l;
}

QPixmap Swatch(std::uint32_t colour, int side) {
    QPixmap pm(side, side);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(Qt::black);
    p.setBrush(QColor(static_cast<int>(colour & 0xFF), static_cast<int>((colour >> 8) & 0xFF),
                      static_cast<int>((colour >> 16) & 0xFF)));
    p.drawRect(0, 0, side - 1, side - 1);
    return pm;
}

const char* const HelpText =
    "Tarvel - help\n"
    "(Mouseclick here or there to hide this help)\n"
    "\n"
    "Textures\n"
    "A model's textures can come from the game archive (etmain/pak0.pk3), from a custom PK3 archive or from "
    "a "
    "folder on disk. As in the game, a shader of the same name takes the place of a texture.\n"
    "\n"
    "Where shaders are searched\n"
    "For every surface the shader is looked for in this order: the skin, the ShaderList, the PK3 the model "
    "was "
    "taken from, the model's own folder, and finally the game archive. A surface whose shader or texture "
    "cannot be "
    "found is drawn white; tick \"Lighting\" to see its shape.\n"
    "\n"
    "Overriding a model's shaders\n"
    "Add your own .shader files to the ShaderList (Surfaces page or Texturing menu): shaders found there win "
    "over "
    "the game's. A skin file assigns a shader or texture to each surface by its name and wins over both.\n"
    "\n"
    "Mouse\n"
    "Drag with the left or right button: the model turns about its own axes.\n"
    "Hold Ctrl while dragging: the camera turns around the model.\n"
    "Hold Shift while dragging: the model is moved.\n"
    "Double click: the view is reset.\n"
    "Mouse wheel: zoom in and out.\n"
    "\n"
    "In the view\n"
    "The model's origin is drawn as a small yellow point. Tags show their axes in red (X), green (Y) and "
    "blue (Z).\n"
    "\n"
    "Hints\n"
    "An MDX file alone shows nothing: load an MDM or MDS model first.\n"
    "The .map conversion expects rectangular brushes and takes every texture as 256 x 256 pixels.\n"
    "\n"
    "Shader keywords without effect here\n"
    "rgbGen, alphaGen, tcMod and deformVertexes are read over and not drawn.\n"
    "\n"
    "Known limitations\n"
    "The polygon reduction (LOD) can open gaps where surfaces share vertices.\n"
    "Tags can be placed wrongly after an MDS model was loaded.\n"
    "Map conversion uses 256 x 256 for every texture size.\n";

} // namespace

TForm1::TForm1(TRunLongObjects& objects, TDialogs& dialogs, const TForm1Options& options, QWidget* parent)
    : QMainWindow(parent), CurrentMD3(objects.CurrentMD3), GLContext(objects.GLContext),
      Resources(objects.Resources), Objects_(objects), Dialogs_(dialogs) {
    setWindowTitle(QStringLiteral("Tarvel v1.2.0"));
    resize(808, 665);
    setMinimumSize(808, 665);
    if (const QScreen* screen = QApplication::primaryScreen()) {
        const QRect r = screen->availableGeometry();
        move(r.center() - QPoint(808 / 2, 665 / 2));
    }

    TimerFPS = new QTimer(this);
    TimerFPS->setTimerType(Qt::PreciseTimer);

    dlgPK3 = new TdlgPK3(Dialogs_, this);
    Actions = new TMainActions(menuBar(), this);
    UpdateSwatches();
    CreatePages();
    StatusBar1 = new TStatusBar(this);
    setStatusBar(StatusBar1);

    // The file dialogs of the commands.
    OpenDialog.Title = "Select a model to load";
    OpenDialog.Filter = "Quake 3 model  (.MD3)|*.MD3";
    OpenDialog.DefaultExt = ".MD3";
    OpenDialogSequence.Title = "Select multiple models sequence";
    OpenDialogSequence.Filter = "Quake 3 models  (.MD3)|*.MD3";
    OpenDialogSequence.DefaultExt = ".MD3";
    OpenDialogSequence.MultiSelect = true;
    SaveDialog.OverwritePrompt = true;
    SaveDialog.FileMustExist = false;
    TagOpenDialog.Title = "Select model-tags to import";
    TagOpenDialog.Filter = "Model Tags  (*.tag)|*.tag";
    TagOpenDialog.DefaultExt = ".TAG";
    AnyOpenDialog.Filter =
        "All Supported Models|*.MD3;*.MDM;*.MDX;*.MDS;*.MAP;*.MS3D|Quake3 Model  (.MD3)|*.MD3|ET Player "
        "Model  "
        "(.MDM)|*.MDM|ET Player Animation  (.MDX)|*.MDX|ET Player Animation Bones  (.MDX)|*.MDX|ET Player "
        "Animation "
        "Frames  (.MDX)|*.MDX|ET Player Animation Tags  (.MDX)|*.MDX|ET Model  (.MDS)|*.MDS|Quake Map  "
        "(.MAP)|*.MAP|MilkShape Model  (.MS3D)|*.MS3D|Model Skin  (*.skin)|*.skin|Model Tags  "
        "(*.tag)|*.tag|Shader-file "
        " (.shader)|*.shader";
    MDMOpenDialog.Title = "Select a playermodel to load";
    MDMOpenDialog.Filter = "ET playermodel  (.MDM)|*.MDM";
    MDMOpenDialog.DefaultExt = ".MDM";
    MDXOpenDialog.Title = "Select a playermodel-animation to load";
    MDXOpenDialog.Filter = "ET playermodel  animation (.MDX)|*.MDX";
    MDXOpenDialog.DefaultExt = ".MDX";
    MDSOpenDialog.Title = "Select a model to load";
    MDSOpenDialog.Filter = "ET model  (.MDS)|*.MDS";
    MDSOpenDialog.DefaultExt = ".MDS";
    MS3DOpenDialog.Title = "Select a MilkShape model to load";
    MS3DOpenDialog.Filter = "MilkShape model  (.ms3d)|*.ms3d";
    MS3DOpenDialog.DefaultExt = ".MS3D";
    SkinOpenDialog.Title = "Select a skin to load";
    SkinOpenDialog.Filter = "Quake 3 model Skins  (*.skin)|*.skin";
    SkinOpenDialog.DefaultExt = ".skin";
    ShaderOpenDialog.Title = "Select a shader-file";
    ShaderOpenDialog.Filter = "Shader-file  (.shader)|*.shader";
    ShaderOpenDialog.DefaultExt = ".shader";
    MapOpenDialog.Title = "Select a map to load";
    MapOpenDialog.Filter = "Quake Map (.map)|*.map";
    MapOpenDialog.DefaultExt = ".MAP";

    NameControls();
    // The screenshot is not built yet.
    bPrtScr->setEnabled(false);
    ConnectControls();
    FormCreate(options);
}

TForm1::~TForm1() {
    // The view window goes first: it draws from the window's scene. The resource search outlives the window.
    DestroyGLView();
    Resources.Status = nullptr;
    // The window's destruction empties the shader-file indexes.
    ClearShaderIndexes();
}

// ---------------------------------------------------------------------------------------------------------------
// Menus

void TForm1::UpdateSwatches() {
    const int side = std::max(8, fontMetrics().height() - 4);
    Actions->actionSkyColorTop->setIcon(QIcon(Swatch(SkyColorTop, side)));
    Actions->actionSkyColorBottom->setIcon(QIcon(Swatch(SkyColorBottom, side)));
    Actions->actionToolsColorConvert->setIcon(QIcon(Swatch(ColorConvertColor, side)));
}

// ---------------------------------------------------------------------------------------------------------------
// Pages

void TForm1::CreatePages() {
    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(4, 4, 4, 0);
    gbModel = new QGroupBox(central);
    auto* modelLayout = new QVBoxLayout(gbModel);
    modelLayout->setContentsMargins(4, 4, 4, 4);
    PageControl = new QTabWidget(gbModel);
    modelLayout->addWidget(PageControl);
    layout->addWidget(gbModel);
    setCentralWidget(central);

    tabGeneral = CreateGeneralPage();
    tabAnimation = CreateAnimationPage();
    tabTags = CreateTagsPage();
    tabSurfaces = CreateSurfacesPage();
    tabBones = CreateBonesPage();
    tabView = CreateViewPage();
    tabHelp = CreateHelpPage();
    PageControl->addTab(tabGeneral, QStringLiteral("General"));
    PageControl->addTab(tabAnimation, QStringLiteral("Animation"));
    PageControl->addTab(tabTags, QStringLiteral("Tags"));
    PageControl->addTab(tabSurfaces, QStringLiteral("Surfaces"));
    PageControl->addTab(tabBones, QStringLiteral("Bones"));
    PageControl->addTab(tabView, QStringLiteral("View"));
    PageControl->addTab(tabHelp, QStringLiteral("Help"));
}

QWidget* TForm1::CreateGeneralPage() {
    auto* page = new QWidget;
    auto* form = new QFormLayout(page);
    leName = ReadOnlyEdit(page);
    leHeaderIdent = ReadOnlyEdit(page);
    leVersion = ReadOnlyEdit(page);
    leHeaderName = ReadOnlyEdit(page);
    leHeaderFlags = ReadOnlyEdit(page);
    form->addRow(QStringLiteral("FilePath"), leName);
    form->addRow(QStringLiteral("Ident"), leHeaderIdent);
    form->addRow(QStringLiteral("Version"), leVersion);
    form->addRow(QStringLiteral("Name"), leHeaderName);
    form->addRow(QStringLiteral("Flags"), leHeaderFlags);
    return page;
}

QWidget* TForm1::CreateAnimationPage() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    leNumFrames = ReadOnlyEdit(page);
    cbNamesFrames = DropDownList(page);
    cbBBMinFrames = DropDownList(page);
    cbBBMaxFrames = DropDownList(page);
    cbOriginFrames = DropDownList(page);
    cbRadiusFrames = DropDownList(page);
    form->addRow(QStringLiteral("# Frames"), leNumFrames);
    form->addRow(QStringLiteral("Frame"), cbNamesFrames);
    form->addRow(QStringLiteral("BoundingBox Min."), cbBBMinFrames);
    form->addRow(QStringLiteral("BoundingBox Max."), cbBBMaxFrames);
    form->addRow(QStringLiteral("Local Origin"), cbOriginFrames);
    form->addRow(QStringLiteral("BoundingSphere Radius"), cbRadiusFrames);
    outer->addLayout(form);
    gbCopyFrames = new QGroupBox(QStringLiteral("Copy Frames"), page);
    outer->addWidget(gbCopyFrames);
    outer->addStretch(1);
    return page;
}

QWidget* TForm1::CreateTagsPage() {
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    auto* form = new QFormLayout;
    leNumTags = ReadOnlyEdit(page);
    cbNamesTags = DropDownList(page);
    cbTagFrameNr = DropDownList(page);
    cbTagOrigins = DropDownList(page);
    cbTagAxis = DropDownList(page);
    cbTagAxis->setToolTip(QStringLiteral("Axis Vectors: (X,Y,Z)"));
    form->addRow(QStringLiteral("# Tags"), leNumTags);
    form->addRow(QStringLiteral("Tag"), cbNamesTags);
    form->addRow(QStringLiteral("Frame"), cbTagFrameNr);
    form->addRow(QStringLiteral("Origin"), cbTagOrigins);
    form->addRow(QStringLiteral("Axis"), cbTagAxis);
    outer->addLayout(form);

    gbAddTags = new QGroupBox(QStringLiteral("Adding Tags"), page);
    auto* addLayout = new QVBoxLayout(gbAddTags);
    auto* fileRow = new QHBoxLayout;
    bTagFilename = new QPushButton(QStringLiteral("Select .tag"), gbAddTags);
    leTagFilename = ReadOnlyEdit(gbAddTags);
    fileRow->addWidget(bTagFilename);
    fileRow->addWidget(new QLabel(QStringLiteral("From .tag Filename"), gbAddTags));
    fileRow->addWidget(leTagFilename, 1);
    addLayout->addLayout(fileRow);
    gbTagManually = new QGroupBox(QStringLiteral("Manually"), gbAddTags);
    auto* manual = new QFormLayout(gbTagManually);
    leTagName = new QLineEdit(QStringLiteral("tag_"), gbTagManually);
    leTagOriginX = new QLineEdit(gbTagManually);
    leTagOriginY = new QLineEdit(gbTagManually);
    leTagOriginZ = new QLineEdit(gbTagManually);
    bTagAddManually = new QPushButton(QStringLiteral("Add"), gbTagManually);
    manual->addRow(QStringLiteral("Tag name"), leTagName);
    manual->addRow(QStringLiteral("Origin X"), leTagOriginX);
    manual->addRow(QStringLiteral("Origin Y"), leTagOriginY);
    manual->addRow(QStringLiteral("Origin Z"), leTagOriginZ);
    manual->addRow(new QLabel(
        QStringLiteral("! The standard XYZ-axis will be used for the direction of the tag"), gbTagManually));
    manual->addRow(new QLabel(
        QStringLiteral("For animated MD3 model: Enter the origin position for frame[0]."), gbTagManually));
    manual->addRow(bTagAddManually);
    addLayout->addWidget(gbTagManually);
    outer->addWidget(gbAddTags);
    outer->addStretch(1);
    return page;
}

QWidget* TForm1::CreateSurfacesPage() {
    auto* page = new QWidget;
    auto* grid = new QGridLayout(page);

    // Left: the surface, its shaders and the selected stage.
    auto* left = new QVBoxLayout;
    auto* form = new QFormLayout;
    cbNamesSurfaces = DropDownList(page);
    leNumSurfaces = ReadOnlyEdit(page);
    cbNamesShaders = DropDownList(page);
    cbNamesShaders->setEditable(true);
    cbNamesShaders->setInsertPolicy(QComboBox::NoInsert);
    cbNamesShaders->setCompleter(nullptr); // typed names are taken as typed
    leNumShaders = ReadOnlyEdit(page);
    leNumVerts = ReadOnlyEdit(page);
    leNumTriangles = ReadOnlyEdit(page);
    leSurfaceFlags = ReadOnlyEdit(page);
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
    cbShaderFile = DropDownList(gbShaderFile);
    cbShaderNameFound = DropDownList(gbShaderFile);
    sfLayout->addWidget(cbShaderFile);
    sfLayout->addWidget(cbShaderNameFound);
    left->addWidget(gbShaderFile);

    auto* texForm = new QFormLayout;
    auto* texRow = new QHBoxLayout;
    cbShaderTextures = DropDownList(page);
    lNumTextures = new QLabel(QStringLiteral("0"), page);
    texRow->addWidget(cbShaderTextures, 1);
    texRow->addWidget(lNumTextures);
    texForm->addRow(QStringLiteral("Texture(s)"), texRow);
    auto* dimRow = new QHBoxLayout;
    leTextureDimensions = ReadOnlyEdit(page);
    cbHasAlpha = new QCheckBox(QStringLiteral("Alpha Channel"), page);
    cbHasAlpha->setAttribute(Qt::WA_TransparentForMouseEvents);
    cbHasAlpha->setFocusPolicy(Qt::NoFocus);
    cbHasAlpha->setVisible(false);
    dimRow->addWidget(leTextureDimensions, 1);
    dimRow->addWidget(cbHasAlpha);
    texForm->addRow(QStringLiteral("Dimensions"), dimRow);
    left->addLayout(texForm);

    pShaderProps = new QWidget(page);
    auto* props = new QGridLayout(pShaderProps);
    props->setContentsMargins(0, 0, 0, 0);
    leCull = ReadOnlyEdit(pShaderProps);
    cbAlphaFunc = new QCheckBox(QStringLiteral("AlphaFunc"), pShaderProps);
    cbEnvironmentMap = new QCheckBox(QStringLiteral("Environment"), pShaderProps);
    cbClamped = new QCheckBox(QStringLiteral("Clamped"), pShaderProps);
    cbAnimMap = new QCheckBox(QStringLiteral("animMap"), pShaderProps);
    cbVideoMap = new QCheckBox(QStringLiteral("videoMap"), pShaderProps);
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
    pShaderProps->setVisible(false);
    left->addWidget(pShaderProps);
    left->addStretch(1);

    // Right: skin, ShaderList, preview and where the resources were found.
    auto* right = new QVBoxLayout;
    auto* gbSkinFile = new QGroupBox(QStringLiteral("Skin File"), page);
    auto* skin = new QGridLayout(gbSkinFile);
    leSkinFile = ReadOnlyEdit(gbSkinFile);
    leSkin = ReadOnlyEdit(gbSkinFile);
    bSkinLoad = new QPushButton(QStringLiteral("Load..."), gbSkinFile);
    bSkinLoad->setToolTip(QStringLiteral("Load From File"));
    bSkinLoadFromGame = new QPushButton(QStringLiteral("Load..."), gbSkinFile);
    bSkinLoadFromGame->setToolTip(QStringLiteral("Load From Game"));
    bSkinClear = new QPushButton(QStringLiteral("Clear"), gbSkinFile);
    skin->addWidget(leSkinFile, 0, 0, 1, 3);
    skin->addWidget(new QLabel(QStringLiteral("Skin"), gbSkinFile), 1, 0);
    skin->addWidget(leSkin, 1, 1, 1, 2);
    skin->addWidget(bSkinLoad, 2, 0);
    skin->addWidget(bSkinLoadFromGame, 2, 1);
    skin->addWidget(bSkinClear, 2, 2);
    right->addWidget(gbSkinFile);

    auto* gbShaderList = new QGroupBox(QStringLiteral("ShaderList"), page);
    auto* sl = new QGridLayout(gbShaderList);
    cbShaderList = DropDownList(gbShaderList);
    bShaderListAdd = new QPushButton(QStringLiteral("Add..."), gbShaderList);
    bShaderListAdd->setToolTip(QStringLiteral("Add Shaderfile To List"));
    bShaderListClear = new QPushButton(QStringLiteral("Clear"), gbShaderList);
    bShaderListClear->setToolTip(QStringLiteral("Clear ShaderList"));
    sl->addWidget(cbShaderList, 0, 0, 1, 2);
    sl->addWidget(bShaderListAdd, 1, 0);
    sl->addWidget(bShaderListClear, 1, 1);
    right->addWidget(gbShaderList);

    auto* gbDiagram = new QGroupBox(QStringLiteral("Found In"), page);
    auto* d = new QGridLayout(gbDiagram);
    d->setHorizontalSpacing(2);
    d->setVerticalSpacing(2);
    const QColor source(255, 236, 160), list(190, 220, 255), file(200, 240, 200), tex(240, 200, 240);
    shapeSkinFile =
        Indicator(QStringLiteral("Skin"), QStringLiteral("Named by the skin file"), source, gbDiagram);
    shapeSkinShaderlist = Indicator(
        QStringLiteral("\u2193"), QStringLiteral("Skin name looked up in the ShaderList"), source, gbDiagram);
    shapeSkinShader =
        Indicator(QStringLiteral("\u2192 Shader"), QStringLiteral("Skin names a shader"), file, gbDiagram);
    shapeSkinTexture = Indicator(QStringLiteral("\u2192 Texture"),
                                 QStringLiteral("Skin names a texture file"), tex, gbDiagram);
    shapeShaderlistIn =
        Indicator(QStringLiteral("\u2192"), QStringLiteral("Into the ShaderList"), list, gbDiagram);
    shapeShaderlist = Indicator(QStringLiteral("ShaderList"), QStringLiteral("Found through the ShaderList"),
                                list, gbDiagram);
    shapeShaderlistOut =
        Indicator(QStringLiteral("\u2192"), QStringLiteral("Out of the ShaderList"), list, gbDiagram);
    shapeShaderlistShader =
        Indicator(QStringLiteral("Shader"), QStringLiteral("A shader of the ShaderList"), list, gbDiagram);
    shapeShaderlistTexture = Indicator(QStringLiteral("Texture"),
                                       QStringLiteral("A texture named in the ShaderList"), tex, gbDiagram);
    shapeShaderFileIn =
        Indicator(QStringLiteral("\u2192"), QStringLiteral("Into the shader file"), file, gbDiagram);
    shapeShaderFile =
        Indicator(QStringLiteral("Shader file"), QStringLiteral("Found in a shader file"), file, gbDiagram);
    shapeShaderFileOut =
        Indicator(QStringLiteral("\u2192"), QStringLiteral("Out of the shader file"), file, gbDiagram);
    shapeShaderTexture =
        Indicator(QStringLiteral("Texture"), QStringLiteral("The shader's texture"), tex, gbDiagram);
    shapeTextureFile =
        Indicator(QStringLiteral("Texture file"), QStringLiteral("A plain texture file"), tex, gbDiagram);
    shapeSurfaceShader =
        Indicator(QStringLiteral("Surface name"),
                  QStringLiteral("The model folder and the surface name name a shader"), source, gbDiagram);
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
    auto* pv = new QVBoxLayout(gbPreview);
    img3DView = new QLabel(gbPreview);
    img3DView->setFixedSize(128, 128);
    img3DView->setAlignment(Qt::AlignCenter);
    img3DView->setScaledContents(true);
    {
        QSizePolicy sp = img3DView->sizePolicy();
        sp.setRetainSizeWhenHidden(true);
        img3DView->setSizePolicy(sp);
    }
    cbAlphaPreview = new QCheckBox(QStringLiteral("Show Alpha in Preview"), gbPreview);
    cbAlphaPreview->setChecked(true);
    pv->addWidget(img3DView, 0, Qt::AlignHCenter);
    pv->addWidget(cbAlphaPreview);
    right->addWidget(gbPreview);
    right->addStretch(1);

    grid->addLayout(left, 0, 0);
    grid->addLayout(right, 0, 1);
    grid->setColumnStretch(0, 1);
    grid->setColumnStretch(1, 1);
    return page;
}

QWidget* TForm1::CreateBonesPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    tvBones = new QTreeWidget(page);
    tvBones->setHeaderHidden(true);
    tvBones->setColumnCount(1);
    layout->addWidget(tvBones);
    return page;
}

QWidget* TForm1::CreateAnimationControls() {
    gbAnimationControls = new QGroupBox(QStringLiteral("Animation"));
    auto* grid = new QGridLayout(gbAnimationControls);
    tbStartFrame = new TFrameTrackBar(gbAnimationControls);
    tbCurrentFrame = new TFrameTrackBar(gbAnimationControls);
    tbEndFrame = new TFrameTrackBar(gbAnimationControls);
    tbCurrentFrame->SetShowSelection(true);
    lStartFrame = new QLabel(QStringLiteral("0"), gbAnimationControls);
    lCurrentFrame = new QLabel(QStringLiteral("0"), gbAnimationControls);
    lEndFrame = new QLabel(QStringLiteral("0"), gbAnimationControls);
    for (QLabel* l : {lStartFrame, lCurrentFrame, lEndFrame})
        l->setMinimumWidth(40);
    grid->addWidget(new QLabel(QStringLiteral("Start"), gbAnimationControls), 0, 0);
    grid->addWidget(tbStartFrame, 0, 1);
    grid->addWidget(lStartFrame, 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("Frame"), gbAnimationControls), 1, 0);
    grid->addWidget(tbCurrentFrame, 1, 1);
    grid->addWidget(lCurrentFrame, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("End"), gbAnimationControls), 2, 0);
    grid->addWidget(tbEndFrame, 2, 1);
    grid->addWidget(lEndFrame, 2, 2);
    grid->setColumnStretch(1, 1);

    auto* side = new QGridLayout;
    cbAnimName = new QComboBox(gbAnimationControls);
    cbAnimName->setMinimumContentsLength(14);
    cbAnimName->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cbPlay = new QCheckBox(QStringLiteral("Play"), gbAnimationControls);
    cbPlay->setChecked(true);
    cbLoop = new QCheckBox(QStringLiteral("Loop"), gbAnimationControls);
    cbLoop->setChecked(true);
    eFPS = new QLineEdit(QStringLiteral("20"), gbAnimationControls);
    eFPS->setMaximumWidth(44);
    udFPS = new TUpDown(eFPS, 0, 125, 20, gbAnimationControls);
    side->addWidget(cbAnimName, 0, 0, 1, 4);
    side->addWidget(cbPlay, 1, 0);
    side->addWidget(cbLoop, 1, 1);
    side->addWidget(new QLabel(QStringLiteral("FPS"), gbAnimationControls), 2, 0);
    auto* fpsRow = new QHBoxLayout;
    fpsRow->setSpacing(0);
    fpsRow->addWidget(eFPS);
    fpsRow->addWidget(udFPS);
    fpsRow->addStretch(1);
    side->addLayout(fpsRow, 2, 1, 1, 3);
    grid->addLayout(side, 0, 3, 3, 1);
    return gbAnimationControls;
}

QWidget* TForm1::CreateViewPage() {
    auto* page = new QWidget;
    auto* outer = new QHBoxLayout(page);

    auto* left = new QVBoxLayout;
    auto* view = new QGroupBox(page);
    view->setObjectName(QStringLiteral("gbOGL"));
    view->setMinimumSize(200, 150);
    view->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    view->setAutoFillBackground(true);
    {
        QPalette pal = view->palette();
        pal.setColor(QPalette::Window, QColor(100, 139, 203));
        view->setPalette(pal);
    }
    auto* viewLayout = new QVBoxLayout(view);
    viewLayout->setContentsMargins(0, 0, 0, 0);
    gbOGL = view;
    CreateGLView(viewLayout);
    left->addWidget(gbOGL, 1);
    left->addWidget(CreateAnimationControls());
    outer->addLayout(left, 1);

    auto* right = new QVBoxLayout;
    auto* gbViewOptions = new QGroupBox(QStringLiteral("View"), page);
    auto* vo = new QVBoxLayout(gbViewOptions);
    cbTagPivots = DropDownList(gbViewOptions);
    cbTagPivots->setMinimumContentsLength(12);
    vo->addWidget(new QLabel(QStringLiteral("Pivot Point"), gbViewOptions));
    vo->addWidget(cbTagPivots);
    cbLightingEnabled = new QCheckBox(QStringLiteral("Lighting"), gbViewOptions);
    cbShowTags = new QCheckBox(QStringLiteral("Show Tags"), gbViewOptions);
    cbShowSkeleton = new QCheckBox(QStringLiteral("Show Skeleton"), gbViewOptions);
    cbLockView = new QCheckBox(QStringLiteral("Lock View"), gbViewOptions);
    for (QCheckBox* c : {cbLightingEnabled, cbShowTags, cbShowSkeleton})
        c->setChecked(true);
    for (QCheckBox* c : {cbLightingEnabled, cbShowTags, cbShowSkeleton, cbLockView})
        vo->addWidget(c);
    bPrtScr = new QPushButton(QStringLiteral("PrtScr"), gbViewOptions);
    vo->addWidget(bPrtScr);
    right->addWidget(gbViewOptions);

    gbLOD = new QGroupBox(QStringLiteral("LOD"), page);
    auto* lod = new QGridLayout(gbLOD);
    tLODpresence = new QLabel(QStringLiteral("info"), gbLOD);
    cbLODEnabled = new QCheckBox(QStringLiteral("Enabled"), gbLOD);
    seLODSurfaceNr = new QSpinBox(gbLOD);
    seLODSurfaceNr->setRange(-1, -1);
    seLODSurfaceNr->setValue(-1);
    if (QLineEdit* e = seLODSurfaceNr->findChild<QLineEdit*>()) e->setReadOnly(true);
    tLODSurfacename = new QLabel(QStringLiteral("Surfacename"), gbLOD);
    tbLODMinimum = new QSlider(Qt::Horizontal, gbLOD);
    tbLODMinimum->setRange(1, 100);
    tbLODMinimum->setValue(100);
    tbLODMinimum->setPageStep(1);
    tbLODMinimum->setTickInterval(25);
    tbLODMinimum->setTickPosition(QSlider::TicksBelow);
    lod->addWidget(tLODpresence, 0, 0);
    lod->addWidget(cbLODEnabled, 0, 1);
    lod->addWidget(new QLabel(QStringLiteral("Surface #"), gbLOD), 1, 0);
    lod->addWidget(seLODSurfaceNr, 1, 1);
    lod->addWidget(tLODSurfacename, 2, 0, 1, 2);
    lod->addWidget(new QLabel(QStringLiteral("Minimum"), gbLOD), 3, 0);
    lod->addWidget(tbLODMinimum, 3, 1);
    gbLOD->setEnabled(false);
    right->addWidget(gbLOD);

    auto* gbSettings = new QGroupBox(QStringLiteral("Settings"), page);
    auto* st = new QGridLayout(gbSettings);
    leGamePath = ReadOnlyEdit(gbSettings);
    bSelectGamePath = new QPushButton(QStringLiteral("Select..."), gbSettings);
    cbConfirmChanges = new QCheckBox(QStringLiteral("Confirm Changes"), gbSettings);
    cbCleanup = new QCheckBox(QStringLiteral("Clean-up"), gbSettings);
    cbConfirmChanges->setChecked(true);
    cbCleanup->setChecked(true);
    st->addWidget(new QLabel(QStringLiteral("Game Path"), gbSettings), 0, 0, 1, 2);
    st->addWidget(leGamePath, 1, 0);
    st->addWidget(bSelectGamePath, 1, 1);
    st->addWidget(cbConfirmChanges, 2, 0, 1, 2);
    st->addWidget(cbCleanup, 3, 0, 1, 2);
    right->addWidget(gbSettings);
    right->addStretch(1);

    auto* rightHost = new QWidget(page);
    rightHost->setLayout(right);
    rightHost->setFixedWidth(230);
    right->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(rightHost);
    return page;
}

QWidget* TForm1::CreateHelpPage() {
    auto* page = new QWidget;
    auto* layout = new QVBoxLayout(page);
    MemoHelp = new QPlainTextEdit(page);
    MemoHelp->setReadOnly(true);
    MemoHelp->setPlainText(QString::fromUtf8(HelpText));
    MemoHelp->viewport()->installEventFilter(this);
    layout->addWidget(MemoHelp);
    return page;
}

std::vector<QLabel*> TForm1::ResourceIndicators() const {
    return {shapeSkinFile,         shapeSkinShaderlist,    shapeShaderlistIn, shapeShaderlistOut,
            shapeShaderlistShader, shapeShaderlistTexture, shapeShaderlist,   shapeSkinShader,
            shapeSkinTexture,      shapeShaderFile,        shapeShaderFileIn, shapeShaderFileOut,
            shapeShaderTexture,    shapeTextureFile,       shapeSurfaceShader};
}

// Every control, action and menu carries its name as its object name (tests and tools find them by it).
void TForm1::NameControls() {
    const std::pair<QObject*, const char*> controls[] = {
        {leName, "leName"},
        {leHeaderIdent, "leHeaderIdent"},
        {leVersion, "leVersion"},
        {leHeaderName, "leHeaderName"},
        {leHeaderFlags, "leHeaderFlags"},
        {leNumFrames, "leNumFrames"},
        {cbNamesFrames, "cbNamesFrames"},
        {cbBBMinFrames, "cbBBMinFrames"},
        {cbBBMaxFrames, "cbBBMaxFrames"},
        {cbOriginFrames, "cbOriginFrames"},
        {cbRadiusFrames, "cbRadiusFrames"},
        {gbCopyFrames, "gbCopyFrames"},
        {leNumTags, "leNumTags"},
        {cbNamesTags, "cbNamesTags"},
        {cbTagFrameNr, "cbTagFrameNr"},
        {cbTagOrigins, "cbTagOrigins"},
        {cbTagAxis, "cbTagAxis"},
        {gbAddTags, "gbAddTags"},
        {bTagFilename, "bTagFilename"},
        {leTagFilename, "leTagFilename"},
        {gbTagManually, "gbTagManually"},
        {leTagName, "leTagName"},
        {leTagOriginX, "leTagOriginX"},
        {leTagOriginY, "leTagOriginY"},
        {leTagOriginZ, "leTagOriginZ"},
        {bTagAddManually, "bTagAddManually"},
        {cbNamesSurfaces, "cbNamesSurfaces"},
        {leNumSurfaces, "leNumSurfaces"},
        {cbNamesShaders, "cbNamesShaders"},
        {leNumShaders, "leNumShaders"},
        {leNumVerts, "leNumVerts"},
        {leNumTriangles, "leNumTriangles"},
        {leSurfaceFlags, "leSurfaceFlags"},
        {cbShaderFile, "cbShaderFile"},
        {cbShaderNameFound, "cbShaderNameFound"},
        {cbShaderTextures, "cbShaderTextures"},
        {lNumTextures, "lNumTextures"},
        {leTextureDimensions, "leTextureDimensions"},
        {cbHasAlpha, "cbHasAlpha"},
        {pShaderProps, "pShaderProps"},
        {leCull, "leCull"},
        {cbAlphaFunc, "cbAlphaFunc"},
        {cbEnvironmentMap, "cbEnvironmentMap"},
        {cbClamped, "cbClamped"},
        {cbAnimMap, "cbAnimMap"},
        {cbVideoMap, "cbVideoMap"},
        {leSkinFile, "leSkinFile"},
        {leSkin, "leSkin"},
        {bSkinLoad, "bSkinLoad"},
        {bSkinLoadFromGame, "bSkinLoadFromGame"},
        {bSkinClear, "bSkinClear"},
        {cbShaderList, "cbShaderList"},
        {bShaderListAdd, "bShaderListAdd"},
        {bShaderListClear, "bShaderListClear"},
        {img3DView, "img3DView"},
        {cbAlphaPreview, "cbAlphaPreview"},
        {shapeSkinFile, "shapeSkinFile"},
        {shapeSkinShaderlist, "shapeSkinShaderlist"},
        {shapeShaderlistIn, "shapeShaderlistIn"},
        {shapeShaderlistOut, "shapeShaderlistOut"},
        {shapeShaderlistShader, "shapeShaderlistShader"},
        {shapeShaderlistTexture, "shapeShaderlistTexture"},
        {shapeShaderlist, "shapeShaderlist"},
        {shapeSkinShader, "shapeSkinShader"},
        {shapeSkinTexture, "shapeSkinTexture"},
        {shapeShaderFile, "shapeShaderFile"},
        {shapeShaderFileIn, "shapeShaderFileIn"},
        {shapeShaderFileOut, "shapeShaderFileOut"},
        {shapeShaderTexture, "shapeShaderTexture"},
        {shapeTextureFile, "shapeTextureFile"},
        {shapeSurfaceShader, "shapeSurfaceShader"},
        {tvBones, "tvBones"},
        {gbOGL, "gbOGL"},
        {cbTagPivots, "cbTagPivots"},
        {cbLightingEnabled, "cbLightingEnabled"},
        {cbShowTags, "cbShowTags"},
        {cbShowSkeleton, "cbShowSkeleton"},
        {cbLockView, "cbLockView"},
        {bPrtScr, "bPrtScr"},
        {gbLOD, "gbLOD"},
        {tLODpresence, "tLODpresence"},
        {cbLODEnabled, "cbLODEnabled"},
        {seLODSurfaceNr, "seLODSurfaceNr"},
        {tLODSurfacename, "tLODSurfacename"},
        {tbLODMinimum, "tbLODMinimum"},
        {leGamePath, "leGamePath"},
        {bSelectGamePath, "bSelectGamePath"},
        {cbConfirmChanges, "cbConfirmChanges"},
        {cbCleanup, "cbCleanup"},
        {gbAnimationControls, "gbAnimationControls"},
        {tbStartFrame, "tbStartFrame"},
        {tbCurrentFrame, "tbCurrentFrame"},
        {tbEndFrame, "tbEndFrame"},
        {lStartFrame, "lStartFrame"},
        {lCurrentFrame, "lCurrentFrame"},
        {lEndFrame, "lEndFrame"},
        {cbAnimName, "cbAnimName"},
        {cbPlay, "cbPlay"},
        {cbLoop, "cbLoop"},
        {eFPS, "eFPS"},
        {udFPS, "udFPS"},
        {TimerFPS, "TimerFPS"},
        {MemoHelp, "MemoHelp"},
    };
    for (const auto& [control, name] : controls)
        control->setObjectName(QString::fromLatin1(name));
}

// ---------------------------------------------------------------------------------------------------------------
// Connections

void TForm1::ConnectControls() {
    auto command = [this](QAction* a, void (TForm1::*handler)()) {
        connect(a, &QAction::triggered, this,
                [this, handler] { RunCommand([this, handler] { (this->*handler)(); }); });
    };
    command(Actions->actionFileLoad, &TForm1::actionFileLoadExecute);
    command(Actions->actionFileLoadfrompk3, &TForm1::actionFileLoadfrompk3Execute);
    command(Actions->actionFileLoadfrommappk3, &TForm1::actionFileLoadfrommappk3Execute);
    command(Actions->actionFileImportMapAsMD3, &TForm1::actionFileImportMapAsMD3Execute);
    command(Actions->actionFileSelectSkin, &TForm1::actionFileSelectSkinExecute);
    command(Actions->actionFileSelectSkinfrompk3, &TForm1::actionFileSelectSkinfrompk3Execute);
    command(Actions->actionFileClearSkin, &TForm1::actionFileClearSkinExecute);
    command(Actions->actionModelSkinpermanent, &TForm1::actionModelSkinpermanentExecute);
    command(Actions->actionFileAddtoshaderlist, &TForm1::actionFileAddtoshaderlistExecute);
    command(Actions->actionFileClearshaderlist, &TForm1::actionFileClearshaderlistExecute);
    // The Surfaces page's buttons run the menu commands and follow their enabled state.
    auto button = [this](QPushButton* b, QAction* a) {
        connect(b, &QPushButton::clicked, a, &QAction::trigger);
        connect(a, &QAction::enabledChanged, b, &QPushButton::setEnabled);
        b->setEnabled(a->isEnabled());
    };
    button(bSkinLoad, Actions->actionFileSelectSkin);
    button(bSkinLoadFromGame, Actions->actionFileSelectSkinfrompk3);
    button(bSkinClear, Actions->actionFileClearSkin);
    button(bShaderListAdd, Actions->actionFileAddtoshaderlist);
    button(bShaderListClear, Actions->actionFileClearshaderlist);
    command(Actions->actionFileSaveAs, &TForm1::actionFileSaveAsExecute);
    command(Actions->actionModelClear, &TForm1::actionModelClearExecute);
    command(Actions->actionFileExit, &TForm1::actionFileExitExecute);
    command(Actions->actionHelp, &TForm1::actionHelpExecute);
    command(Actions->actionFileAddframe, &TForm1::actionFileAddframeExecute);
    command(Actions->actionFileAddframes, &TForm1::actionFileAddframesExecute);
    command(Actions->actionFileAddframesequence, &TForm1::actionFileAddframesequenceExecute);
    command(Actions->actionModelDeleteframe, &TForm1::actionModelDeleteframeExecute);
    command(Actions->actionModelMD3Scale, &TForm1::actionModelMD3ScaleExecute);
    command(Actions->actionSettingsGamedir, &TForm1::actionSettingsGamedirExecute);
    command(Actions->actionViewShowSkeleton, &TForm1::actionViewShowSkeletonExecute);
    command(Actions->actionViewShowSkyBox, &TForm1::actionViewShowSkyBoxExecute);
    command(Actions->actionToolsColorConvert, &TForm1::actionToolsColorConvertExecute);
    connect(Actions->actionSkyColorTop, &QAction::triggered, this,
            [this] { RunCommand([this] { actionSkyColorExecute(true); }); });
    connect(Actions->actionSkyColorBottom, &QAction::triggered, this,
            [this] { RunCommand([this] { actionSkyColorExecute(false); }); });
    for (std::size_t i = 0; i < Actions->GammaItems.size(); ++i)
        connect(Actions->GammaItems[i], &QAction::triggered, this,
                [this, i] { RunCommand([this, i] { GammaItemExecute(static_cast<int>(i)); }); });

    // Mirrored settings: the menu item (checkable, already inverted by the menu) or the check box.
    auto mirror = [this](QAction* a, QCheckBox* box, void (TForm1::*handler)(bool)) {
        connect(a, &QAction::triggered, this,
                [this, handler] { RunCommand([this, handler] { (this->*handler)(false); }); });
        connect(box, &QCheckBox::clicked, this,
                [this, handler] { RunCommand([this, handler] { (this->*handler)(true); }); });
    };
    mirror(Actions->actionSettingsConfirmchanges, cbConfirmChanges, &TForm1::actionSettingsConfirmchangesExecute);
    mirror(Actions->actionSettingsCleanup, cbCleanup, &TForm1::actionSettingsCleanupExecute);
    mirror(Actions->actionViewLighting, cbLightingEnabled, &TForm1::actionViewLightingExecute);
    mirror(Actions->actionViewShowTags, cbShowTags, &TForm1::actionViewShowTagsExecute);
    mirror(Actions->actionViewAlphaPreview, cbAlphaPreview, &TForm1::actionViewAlphaPreviewExecute);
    connect(bSelectGamePath, &QPushButton::clicked, Actions->actionSettingsGamedir, &QAction::trigger);

    // Pages.
    connect(PageControl, &QTabWidget::currentChanged, this,
            [this] { RunCommand([this] { PageControlChange(); }); });
    for (QComboBox* c : {cbNamesFrames, cbBBMinFrames, cbBBMaxFrames, cbOriginFrames, cbRadiusFrames})
        connect(c, &QComboBox::activated, this, [this, c] { RunCommand([this, c] { cbFramesChange(c); }); });
    for (QComboBox* c : {cbNamesTags, cbTagFrameNr})
        connect(c, &QComboBox::activated, this, [this] { RunCommand([this] { cbTagSelectorChange(); }); });
    for (QComboBox* c : {cbTagOrigins, cbTagAxis})
        connect(c, &QComboBox::activated, this,
                [this, c] { RunCommand([this, c] { cbTagLinesChange(c); }); });
    connect(cbNamesSurfaces, &QComboBox::activated, this,
            [this] { RunCommand([this] { cbNamesSurfacesChange(); }); });
    connect(cbShaderTextures, &QComboBox::activated, this,
            [this] { RunCommand([this] { cbShaderTexturesChange(); }); });
    connect(cbTagPivots, &QComboBox::activated, this,
            [this] { RunCommand([this] { cbTagPivotsChange(); }); });
    // The shader name: applied at once while "Confirm Changes" is off, on Enter while it is on.
    connect(cbNamesShaders->lineEdit(), &QLineEdit::textEdited, this, [this](const QString& text) {
        RunCommand([this, text] {
            if (!Actions->actionSettingsConfirmchanges->isChecked()) ApplyShaderName(text.toLatin1().toStdString());
        });
    });
    connect(cbNamesShaders, &QComboBox::activated, this, [this] {
        RunCommand([this] {
            if (!Actions->actionSettingsConfirmchanges->isChecked())
                ApplyShaderName(cbNamesShaders->currentText().toLatin1().toStdString());
        });
    });
    // Enter: see eventFilter.
    cbNamesShaders->lineEdit()->installEventFilter(this);

    // The tag controls of the (hidden) "Adding Tags" group.
    connect(bTagFilename, &QPushButton::clicked, this,
            [this] { RunCommand([this] { bTagFilenameClick(); }); });
    connect(bTagAddManually, &QPushButton::clicked, this,
            [this] { RunCommand([this] { bTagAddManuallyClick(); }); });

    // Animation controls.
    connect(TimerFPS, &QTimer::timeout, this, [this] { RunCommand([this] { TimerFPSTimer(); }); });
    connect(eFPS, &QLineEdit::textChanged, this, [this] { RunCommand([this] { eFPSChange(); }); });
    connect(cbPlay, &QCheckBox::toggled, this, [this] { RunCommand([this] { cbPlayClick(); }); });
    connect(tbCurrentFrame, &QSlider::valueChanged, this,
            [this] { RunCommand([this] { tbCurrentFrameChange(); }); });
    connect(tbStartFrame, &QSlider::valueChanged, this, [this] {
        if (!SuspendFrameBarEvents_) RunCommand([this] { tbStartFrameChange(); });
    });
    connect(tbEndFrame, &QSlider::valueChanged, this, [this] {
        if (!SuspendFrameBarEvents_) RunCommand([this] { tbEndFrameChange(); });
    });
    connect(cbAnimName, &QComboBox::activated, this, [this] { RunCommand([this] { cbAnimNameChange(); }); });
}

// ---------------------------------------------------------------------------------------------------------------
// Helpers

void TForm1::RunCommand(const std::function<void()>& command) {
    try {
        command();
    } catch (const std::exception& e) {
        Dialogs_.ShowError(e.what());
    }
}

QString TForm1::StatusText() const {
    return StatusBar1->Text();
}

void TForm1::SetStatus(const std::string& text) {
    StatusBar1->SetText(Q(text));
}

std::string TForm1::ModelCaption() const {
    return gbModel->title().toStdString();
}

void TForm1::SetModelCaption(const std::string& caption) {
    gbModel->setTitle(Q(caption));
}

void TForm1::MarkModelChanged() {
    gbModel->setTitle(gbModel->title() + QStringLiteral("*"));
}

bool TForm1::ViewPageShowing() const {
    return PageControl->currentWidget() == tabView;
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
    if (GLView_ && watched == GLView_) return GLViewEvent(event);
    if (MemoHelp && watched == MemoHelp->viewport() && event->type() == QEvent::MouseButtonPress) {
        RunCommand([this] { ShowModelPages(); });
        return true;
    }
    // Enter in the shader box confirms the typed name (while "Confirm Changes" asks for it); the key goes no
    // further.
    if (cbNamesShaders && watched == cbNamesShaders->lineEdit() && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            RunCommand([this] {
                if (Actions->actionSettingsConfirmchanges->isChecked())
                    ApplyShaderName(cbNamesShaders->lineEdit()->text().toLatin1().toStdString());
            });
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

} // namespace tarvel
