// The model file commands: "Load From File..." (any supported file, by the chosen filter or the file's
// extension), "&Load MD3 From File...", "&Save As..." (MD3, or a player model's MDM and MDX), Edit › "Clear"
// and "E&xit".
//
// A load never loses the model the user has: the file is read into a fresh model object, and only when the
// read succeeded does its content move into the run-long object and the window switch to it. A cancelled
// dialog or a refused file leaves the model, its edits, the model kind, the pages, the menus and the panels
// as they were.
#pragma once

#include <QObject>

#include <string>

namespace tarvel {

class TForm1;

class TModelFileCommands : public QObject {
  public:
    explicit TModelFileCommands(TForm1& form);

    void actionFileLoadAnyFromFileExecute();
    void actionFileLoadExecute();
    void actionFileSaveAsExecute();
    void actionModelClearExecute();
    void actionFileExitExecute();

  private:
    // The filter a file chosen under "All Supported Models" is read with, from its extension.
    static int FilterOfExtension(const std::string& fileName);
    // Reads the chosen file with the row of its filter; message: the row's status text.
    bool LoadAnyRow(int filter, const std::string& fileName, std::string& message);

    TForm1& Form;
};

} // namespace tarvel
