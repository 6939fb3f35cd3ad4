// "Load .MAP From File...": a level map's brushes converted into a one-frame MD3 that becomes the current
// model.
#pragma once

#include <QObject>

namespace tarvel {

class ICommandHost;

class TMapImportCommands : public QObject {
  public:
    explicit TMapImportCommands(ICommandHost& host);

    void actionFileImportMapAsMD3Execute();

  private:
    ICommandHost& Host;
};

} // namespace tarvel
