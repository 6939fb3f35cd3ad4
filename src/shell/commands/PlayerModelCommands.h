// The player-model commands: "Load MDM/MDX From Game...", "Load MDM/MDX From File...", the partial loads
// (animation, bones, frames, tags), "Load MDS From File..." (an MDS converted to MDM and MDX), "Load MS3D
// From File...", Edit › Bones › "Default Bone-names" and "Scale Weights...".
//
// A load never loses the model the user has: the files are read into objects of their own and replace the
// model held only when every file the command needs was read. A partial load changes the model only when its
// reader succeeded.
#pragma once

#include <QObject>

#include <string>

namespace tarvel {

class TANINC;
class TMDM;
class TMDS;
class TMDX;
class TBusyCursor;
class TForm1;

class TPlayerModelCommands : public QObject {
  public:
    explicit TPlayerModelCommands(TForm1& form);

    void actionFileLoadfromgameMDMMDXExecute();
    void actionFileLoadMDMMDXExecute();
    void actionFileLoadMDXExecute();
    void actionFileLoadMDXbonesExecute();
    void actionFileLoadMDXframesExecute();
    void actionFileLoadMDMtagsExecute();
    void actionFileLoadMDSExecute();
    void actionFileLoadMS3DExecute();
    void actionModelMDMMDXRenameBonesExecute();
    void actionModelMDMMDXScaleBonesExecute();

    // The ".aninc" list beside an MDX file (same name, extension ".aninc"): empty when there is none. Throws
    // EConvertError for an animation line whose columns are not all integers.
    static void ReadAnimationList(const std::string& mdxFile, TANINC& list);
    // An MDX file and the list beside it, into objects of their own; false when the MDX is refused (the list
    // is then not read).
    static bool ReadAnimation(const std::string& mdxFile, TMDX& animation, TANINC& list);

    // The status after an MDS was loaded and converted.
    static constexpr const char* MDSLoadedText = "MDS loaded and converted to MDM/MDX";
    // An MDS file into model, converted into mesh and animation; false when the reader refuses it (mesh and
    // animation are then not touched).
    static bool ReadMDS(const std::string& file, TMDS& model, TMDM& mesh, TMDX& animation);
    // After an MDS was read and converted: the model kept as the last MDS read, and the player model held
    // replaced by the conversion (pages, menus, kind MDS, source disk, folder).
    void TakeOverMDS(const std::string& file, TMDS& model, TMDM& mesh, TMDX& animation);

    // The parts of the player model held that a file can replace on its own.
    enum class TPart { Bones, Frames, Tags };
    // Replaces that part from the file; false (the model unchanged) when the reader refuses it. status: what
    // the status bar tells after a success.
    bool ReadPart(TPart part, const std::string& file, std::string& status);

  private:
    void LoadPart(TPart part);
    void LoadFromGame(TBusyCursor& busy, bool& replaced);

    TForm1& Form;
};

} // namespace tarvel
