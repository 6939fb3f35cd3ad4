// The model file commands: "&Load MD3 From File...", "&Save As...", Edit › "Clear" and "E&xit".
//
// A load never loses the model the user has: the file is read into a fresh model object, and only when the
// read succeeded does its content move into the run-long object and the window switch to it. A cancelled
// dialog or a refused file leaves the model, its edits, the model kind, the pages, the menus and the panels
// as they were.
#pragma once

#include <QObject>

namespace tarvel {

class TForm1;

class TModelFileCommands : public QObject {
  public:
    explicit TModelFileCommands(TForm1& form);

    void actionFileLoadExecute();
    void actionFileSaveAsExecute();
    void actionModelClearExecute();
    void actionFileExitExecute();

  private:
    TForm1& Form;
};

} // namespace tarvel
