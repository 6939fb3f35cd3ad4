// What kind of model the window holds and where it came from. The window, the resource search and the view
// share these types: a switch over TModelKind makes the compiler list every place a new kind must be handled.
#pragma once

#include <cstdint>

namespace tarvel {

// ModelKind: the numbers are those of the settings and of the original program's model kinds.
enum class TModelKind : std::uint8_t {
    mkNone = 0,
    mkMD3 = 1,
    mkMDM = 2, // an MDM mesh with its MDX animation
    mkMDS = 3, // an MDS converted to MDM and MDX, then handled like mkMDM
};
using enum TModelKind;

// ModelSource: where the current model was read from.
enum class TModelSource : std::uint8_t {
    msNone = 0,
    msGameArchive = 1, // taken from the game archive
    msMapArchive = 2,  // taken from another PK3 archive
    msDisk = 3,
};
using enum TModelSource;

// MDM and MDS models are both shown as a posed MDM with its MDX.
constexpr bool IsSkeletal(TModelKind kind) {
    return kind == mkMDM || kind == mkMDS;
}

} // namespace tarvel
