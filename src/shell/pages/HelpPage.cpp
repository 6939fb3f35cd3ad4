/*
 * Shows a fixed text in a read-only editor and turns a mouse press on it into the Dismissed
 * signal, leaving it to the receiver to change the page.
 */
#include "shell/pages/HelpPage.h"

#include <QEvent>
#include <QPlainTextEdit>
#include <QVBoxLayout>

#include "shell/pages/PageSupport.h"

namespace tarvel {

namespace {

// clang-format off
const char* const HelpText =
    "Tarvel - help\n"
    "(Mouseclick here or there to hide this help)\n"
    "\n"
    "Textures\n"
    "A model's textures can come from the game archive (etmain/pak0.pk3), from a custom PK3 archive or from a folder on disk. "
    "As in the game, a shader of the same name takes the place of a texture.\n"
    "\n"
    "Where shaders are searched\n"
    "For every surface the shader is looked for in this order: the skin, the ShaderList, the PK3 the model was taken from, "
    "the model's own folder, and finally the game archive. "
    "A surface whose shader or texture cannot be found is drawn white; tick \"Lighting\" to see its shape.\n"
    "\n"
    "Overriding a model's shaders\n"
    "Add your own .shader files to the ShaderList (Surfaces page or Texturing menu): shaders found there win over the game's. "
    "A skin file assigns a shader or texture to each surface by its name and wins over both.\n"
    "\n"
    "Mouse\n"
    "Drag with the left or right button: the model turns about its own axes.\n"
    "Hold Ctrl while dragging: the camera turns around the model.\n"
    "Hold Shift while dragging: the model is moved.\n"
    "Double click: the view is reset.\n"
    "Mouse wheel: zoom in and out.\n"
    "\n"
    "In the view\n"
    "The model's origin is drawn as a small yellow point. Tags show their axes in red (X), green (Y) and blue (Z).\n"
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
    "Tags can be placed wrongly after an MDS model was loaded: load the tags of one of the game's MDM files afterwards "
    "(File, \"Load MDM Tags From File...\").\n"
    "Map conversion uses 256 x 256 for every texture size.\n";
// clang-format on

} // namespace

THelpPage::THelpPage(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("tabHelp"));
    auto* layout = new QVBoxLayout(this);
    MemoHelp = Named<QPlainTextEdit>("MemoHelp", this);
    MemoHelp->setReadOnly(true);
    // Decoded as UTF-8, so HelpText may hold characters beyond ASCII as long as the literal is
    // stored in that encoding.
    MemoHelp->setPlainText(QString::fromUtf8(HelpText));
    // Mouse events go to the viewport, the child widget the editor draws its text in, so the
    // filter is set there and not on MemoHelp itself.
    MemoHelp->viewport()->installEventFilter(this);
    layout->addWidget(MemoHelp);
}

bool THelpPage::eventFilter(QObject* watched, QEvent* event) {
    // Any mouse button counts. The scroll bars lie outside the viewport and the wheel sends
    // another event type, so the text can be scrolled without leaving the page.
    if (watched == MemoHelp->viewport() && event->type() == QEvent::MouseButtonPress) {
        emit Dismissed();
        // The press ends here: the editor does not see it and starts no text selection while the
        // page is being left.
        return true;
    }
    // Everything else, such as painting, wheel and key events, must pass on unhandled, or the
    // editor would stop working.
    return QWidget::eventFilter(watched, event);
}

} // namespace tarvel
