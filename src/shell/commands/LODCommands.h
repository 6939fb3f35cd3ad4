// The level of detail of the player model held: "Calculate LOD" (Edit menu) and the "LOD" group of the View
// page (whether the mesh carries level-of-detail data, the surface chosen and how many of its vertices the
// reduced view keeps).
#pragma once

#include <QObject>

#include <chrono>

namespace tarvel {

class TForm1;

class TLODCommands : public QObject {
  public:
    explicit TLODCommands(TForm1& form);

    // The frame "Calculate LOD" poses: 4274 for an MDM, 3812 for an MDS.
    static constexpr std::uint32_t MDMFrame = 4274;
    static constexpr std::uint32_t MDSFrame = 3812;
    // How long the calculation runs before it asks whether to go on, and again after each "Yes".
    std::chrono::milliseconds AskAfter{5000};

    // After a player model was loaded: presence text, "Enabled" unticked, the first surface chosen, each
    // surface's kept count taken from the mesh when it carries level-of-detail data.
    void ShowModelLOD();
    // Orders the vertices of every surface, fills the collapse maps and sets each surface's kept count to
    // its border count, with the model posed at the fixed frame (frame 0 when the animation is shorter).
    void actionModelMDMMDXCalculateLODExecute();
    // A surface chosen: its name, and the "Minimum" bar showing its kept count (without changing it).
    void seLODSurfaceNrChange();
    // The "Minimum" bar moved: the chosen surface keeps that many vertices, in the view and in the file.
    void tbLODMinimumChange();

  private:
    // The chosen surface, or -1 when none of a player model is chosen.
    int ChosenSurface() const;

    TForm1& Form;
    // Whether the drag of the "Minimum" bar under way has marked the model changed.
    bool DragMarked_ = false;
};

// The status text after "Calculate LOD" posed frame used for the fixed frame wanted.
std::string CalculateLODStatusText(std::uint32_t wanted, std::uint32_t used);

} // namespace tarvel
