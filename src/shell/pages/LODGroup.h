// The "LOD" group of the View page: whether the player model held carries level-of-detail data, whether the
// view draws it reduced, the surface chosen and how many of its vertices the reduced view keeps.
#pragma once

#include <QGroupBox>

#include <cstdint>

class QCheckBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace tarvel {

class TLODGroup : public QGroupBox {
  public:
    explicit TLODGroup(QWidget* parent = nullptr);

    // At rest: "Enabled" unticked, no surface chosen.
    void Reset();
    // The surfaces 0 .. count - 1 to choose from with surface chosen, or none to choose from when surface is
    // -1 or beyond them (without the change behaviour).
    void ChooseSurface(int surface, std::size_t count);
    // The chosen surface's name and kept count on the "Minimum" bar, moved without its change behaviour
    // (showing a surface does not change its kept count), and the hint "kept of all vertices".
    void ShowSurface(const QString& name, std::uint32_t kept, std::uint32_t vertexCount);
    // The hint after the bar was moved.
    void ShowKept(std::uint32_t kept, std::uint32_t vertexCount);
    // True while the bar is moved by the program.
    bool Showing() const { return Showing_; }

    QLabel* tLODpresence = nullptr;
    QCheckBox* cbLODEnabled = nullptr;
    QSpinBox* seLODSurfaceNr = nullptr;
    QLabel* tLODSurfacename = nullptr;
    QSlider* tbLODMinimum = nullptr;

  private:
    bool Showing_ = false;
};

} // namespace tarvel
