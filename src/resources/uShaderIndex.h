// The three shader-file indexes: which shader names each known shader file defines. GameIndex covers the
// game's base scripts folder (etmain/scripts) and the scripts of the game's archives, MapIndex the scripts of
// a map archive, ShaderListIndex the user's ShaderList. Shader names are kept as written and compared
// exactly.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tarvel {

struct TETShader {
    // GameIndex: 0 = in the base folder's scripts folder (GameDir/etmain/scripts), 1 = extracted from the
    // game (an archive, a pk3dir or the mod's folder) into TempDir/scripts. MapIndex: always 1.
    // ShaderListIndex: always 0.
    std::uint8_t Source = 0;
    // GameIndex and MapIndex: the bare file name as found on disk; ShaderListIndex: the full path as listed.
    std::string FileName;
    // Names of the shaders defined in the file, in file order, trimmed, case kept.
    std::vector<std::string> ShaderNames;
    // GameIndex: where the file came from in the game ("etmain/pak1.pk3", "etmain" for a loose file).
    std::string Origin;
};

using TETShaders = std::vector<TETShader>;

// Kind bits of IndexShaderFile (the same values as the resolution flags rfShaderList, rfArchive, rfGame).
namespace IndexKind {
constexpr std::uint8_t ShaderList = 0x20;
constexpr std::uint8_t Map = 0x40;
constexpr std::uint8_t Game = 0x41;
} // namespace IndexKind

struct TShaderIndexes {
    TETShaders GameIndex;
    TETShaders MapIndex;
    TETShaders ShaderListIndex;
    // Entries and shader names added to GameIndex.
    std::int32_t ShaderFileCount = 0;
    std::int32_t ShaderCount = 0;

    void ClearGameIndex() {
        GameIndex.clear();
        ShaderFileCount = 0;
        ShaderCount = 0;
    }
    void ClearMapIndex() { MapIndex.clear(); }
    void ClearShaderListIndex() { ShaderListIndex.clear(); }

    // The index selected by kind bits: 0x20 -> ShaderListIndex, else 0x40 without 0x01 -> MapIndex, else 0x40
    // with 0x01 -> GameIndex; nullptr for anything else.
    TETShaders* IndexOf(std::uint8_t kind);
};

// The names a shader script defines: every non-empty line at brace depth 0, after cutting it at "//" and
// trimming (case kept). A line containing "{" opens a level, else one containing "}" closes one.
std::vector<std::string> ShaderNamesOfScript(const std::string& text);

// Position of a file entry in an index: true when name (exact) is one of the entries' FileName.
bool IndexHasFile(const TETShaders& index, const std::string& fileName);

} // namespace tarvel
