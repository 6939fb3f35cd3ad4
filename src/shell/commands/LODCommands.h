// The LOD group of the View page for a player model: whether the mesh carries level-of-detail data, the
// surface chosen and how many of its vertices the reduced view keeps.
#pragma once

#include <QObject>

namespace tarvel {

class TForm1;

class TLODCommands : public QObject {
  public:
    explicit TLODCommands(TForm1& form);

    // After a player model was loaded: presence text, "Enabled" unticked, the first surface chosen, each
    // surface's kept count taken from the mesh when it carries level-of-detail data.
    void ShowModelLOD();
    // A surface chosen: its name, and the "Minimum" bar showing its kept count (without changing it).
    void seLODSurfaceNrChange();
    // The "Minimum" bar moved: the chosen surface keeps that many vertices, in the view and in the file.
    void tbLODMinimumChange();

  private:
    // The chosen surface, or -1 when none of a player model is chosen.
    int ChosenSurface() const;

    TForm1& Form;
    bool SuspendMinimum_ = false;
};

} // namespace tarvel
