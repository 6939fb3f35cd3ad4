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
#include <vector>

namespace tarvel {

class TBusyCursor;
class TForm1;

class TModelFileCommands : public QObject {
  public:
    explicit TModelFileCommands(TForm1& form);

    void actionFileLoadAnyFromFileExecute();
    void actionFileLoadExecute();
    void actionFileSaveAsExecute();
    void actionModelClearExecute();
    void actionFileExitExecute();
    // Files given to the program (command line, drop): see TForm1::OpenFiles.
    void OpenFiles(const std::vector<std::string>& files);

  private:
    // Reads a file with the row of its filter and completes the load as "Load From File..." does; true when
    // it was read.
    bool LoadAnyFile(int filter, const std::string& fileName, TBusyCursor& busy);
    // A file given to the program: its extension picks the row (as under "All Supported Models"; a skin and
    // a PK3 archive too).
    void OpenFile(const std::string& fileName);
    // The filter a file chosen under "All Supported Models" is read with, from its extension.
    static int FilterOfExtension(const std::string& fileName);
    // Reads the chosen file with the row of its filter; message: the row's status text.
    bool LoadAnyRow(int filter, const std::string& fileName, std::string& message);

    TForm1& Form;
};

} // namespace tarvel
