// The level of detail of the player model held: "Calculate LOD" (Edit menu) and what the "LOD" group of the
// View page changes (the surface chosen, how many of its vertices the reduced view keeps). The group shows
// the document's level-of-detail state; the window hands its controls' changes to the handlers here.
#pragma once

#include <QObject>

#include <chrono>
#include <cstdint>
#include <string>

namespace tarvel {

class ICommandHost;

class TLODCommands : public QObject {
  public:
    explicit TLODCommands(ICommandHost& host);

    // The frame "Calculate LOD" poses: 4274 for an MDM, 3812 for an MDS.
    static constexpr std::uint32_t MDMFrame = 4274;
    static constexpr std::uint32_t MDSFrame = 3812;
    // How long the calculation runs before it asks whether to go on, and again after each "Yes".
    std::chrono::milliseconds AskAfter{5000};

    // Orders the vertices of every surface, fills the collapse maps and sets each surface's kept count to
    // its border count, with the model posed at the fixed frame (frame 0 when the animation is shorter).
    void actionModelMDMMDXCalculateLODExecute();
    // A surface chosen: the LOD group shows its name and its kept count (without changing it).
    void seLODSurfaceNrChange(int surface);
    // The "Minimum" bar moved to kept: the chosen surface keeps that many vertices, in the view and in the
    // file. dragging: the bar is held down (a drag marks the model changed once, at its first value).
    void tbLODMinimumChange(int kept, bool dragging);
    // The bar was pressed or released: a new drag starts.
    void DragEnded() { DragMarked_ = false; }

  private:
    // The chosen surface, or -1 when none of a player model is chosen.
    int ChosenSurface() const;

    ICommandHost& Host;
    // Whether the drag of the "Minimum" bar under way has marked the model changed.
    bool DragMarked_ = false;
};

// The status text after "Calculate LOD" posed frame used for the fixed frame wanted.
std::string CalculateLODStatusText(std::uint32_t wanted, std::uint32_t used);

} // namespace tarvel
