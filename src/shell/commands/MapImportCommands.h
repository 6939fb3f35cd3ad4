// "Load .MAP From File...": a level map's brushes converted into a one-frame MD3 that becomes the current
// model.
#pragma once

#include <QObject>

#include <string>

namespace tarvel {

class TBusyCursor;
class TForm1;
class TMD3;
struct TMapConvertResult;

class TMapImportCommands : public QObject {
  public:
    explicit TMapImportCommands(TForm1& form);

    void actionFileImportMapAsMD3Execute();
    // Reads the map and converts its brushes into converted (a model of its own). False when the map cannot
    // be read or converted; a conversion that fails with a reason shows it.
    bool ReadMap(const std::string& fileName, TMD3& converted, TMapConvertResult& result);

  private:
    void ImportMap(TBusyCursor& busy);

    TForm1& Form;
};

} // namespace tarvel
