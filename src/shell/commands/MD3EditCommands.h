// The MD3 editing commands: frames appended from other files or deleted, scaling, tags read from a ".tag"
// file or typed in by hand (the Tags page's hidden group), and the shader name of a surface typed on the
// Surfaces page.
#pragma once

#include <QObject>

#include <string>

namespace tarvel {

class ICommandHost;

class TMD3EditCommands : public QObject {
  public:
    explicit TMD3EditCommands(ICommandHost& host);

    void actionFileAddframeExecute();
    void actionFileAddframesExecute();
    void actionFileAddframesequenceExecute();
    void actionModelDeleteframeExecute();
    void actionModelMD3ScaleExecute();
    void bTagFilenameClick();
    void bTagAddManuallyClick();
    // The shader name of the selected surface, typed (confirmed) or chosen.
    void ApplyShaderName(const std::string& text);

  private:
    // Both frame-append commands: the chosen file's frames (the first, or all) go to the end of the model.
    void AppendFramesFromFile(bool allFrames);

    ICommandHost& Host;
};

} // namespace tarvel
