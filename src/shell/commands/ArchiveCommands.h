// The commands that take models and skins out of archives, the skin commands and the ShaderList:
// "Load MD3 From &Game...", "Load MD3 From &PK3...", Texturing › Skin and Texturing › Shaderlist, with the
// Surfaces page's skin and ShaderList buttons.
#pragma once

#include <QObject>

namespace tarvel {

class TBusyCursor;
class ICommandHost;

class TArchiveCommands : public QObject {
  public:
    explicit TArchiveCommands(ICommandHost& host);

    void actionFileLoadfrompk3Execute();
    void actionFileLoadfrommappk3Execute();
    void actionFileSelectSkinExecute();
    void actionFileSelectSkinfrompk3Execute();
    void actionFileClearSkinExecute();
    void actionModelSkinpermanentExecute();
    void actionFileAddtoshaderlistExecute();
    void actionFileClearshaderlistExecute();
    // "Load MD3 From PK3..." with the archive given instead of chosen (a PK3 opened from the command line or
    // dropped onto the window).
    void LoadMD3FromGivenArchive(const std::string& archive);

  private:
    void LoadMD3FromArchive(bool mapArchive);
    void LoadMD3FromArchive(bool mapArchive, TBusyCursor& busy);

    ICommandHost& Host;
};

} // namespace tarvel
