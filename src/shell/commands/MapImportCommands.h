// "Load .MAP From File...": a level map's brushes converted into a one-frame MD3 that becomes the current
// model.
#pragma once

#include <QObject>

namespace tarvel {

class TForm1;

class TMapImportCommands : public QObject {
  public:
    explicit TMapImportCommands(TForm1& form);

    void actionFileImportMapAsMD3Execute();

  private:
    TForm1& Form;
};

} // namespace tarvel
