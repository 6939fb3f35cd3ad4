// Skins (".skin" files: surface name -> shader or texture name) and the ShaderList (user-chosen shader files
// that are searched before the map archive and the game).
#pragma once

#include <string>
#include <utility>
#include <vector>

namespace tarvel {

class IModelSurfaces;

struct TSkinRec {
    std::string SurfaceName;  // lower case, trimmed
    std::string ShaderName;   // lower case, trimmed, without double quotes; never empty
    std::string ResolvedName; // the name under which the resolution found the shader or texture
};

// The skin table: one record per accepted line, in file order. Lookups use the first record of a surface
// name.
class TSkin {
  public:
    std::vector<TSkinRec> Records;
    // The text the records were read from (for the engine's own reading of the same skin).
    std::string Text;

    void Clear() {
        Records.clear();
        Text.clear();
    }
    bool Empty() const { return Records.empty(); }

    // Empties the table, then reads the file when it exists (case-insensitive fallback on the name). Returns
    // false, with the table left empty, when the name is empty or the file does not exist; true otherwise
    // (the table may still be empty when no line was accepted). Throws EFileError when the file cannot be
    // opened.
    bool LoadSkin(const std::string& fileName);
    // Empties the table and reads the records from skin text.
    void LoadFromText(const std::string& text);

    // The first record of that surface name (exact comparison), or nullptr.
    const TSkinRec* Find(const std::string& surfaceName) const;
    TSkinRec* Find(const std::string& surfaceName);
    // ResolvedName of the first record of that surface name; empty when there is none.
    std::string GetResolvedName(const std::string& surfaceName) const;
    // Sets ResolvedName of the first record of that surface name; nothing when there is none.
    void SetResolvedName(const std::string& surfaceName, const std::string& name);
};

// One line of a skin file: false when the line gives no record.
bool ParseSkinLine(const std::string& line, TSkinRec& rec);

// Writes the resolved skin names into the model's surfaces ("Embed Skin Into Model"): for every surface with
// a shader record, the ResolvedName of the skin record named exactly like the surface (stored name, case
// kept); a surface whose resolved name is empty keeps a non-empty stored shader name. Returns the number of
// surfaces written. The skin table itself is unchanged.
int EmbedSkin(const TSkin& skin, IModelSurfaces& surfaces);

// The ShaderList: full paths of shader files in the order added (duplicates allowed). The window shows it in
// its list box and keeps it in the settings file, section "ShaderList".
class TShaderList {
  public:
    std::vector<std::string> Entries;

    void Add(const std::string& path) { Entries.push_back(path); }
    void Clear() { Entries.clear(); }
    // Replaces the list by the non-empty values of the section, in the order given (key names are ignored).
    void LoadFromSection(const std::vector<std::pair<std::string, std::string>>& keysAndValues);
    // The section to write: "ShaderList0" = first entry, "ShaderList1" = second, ...
    std::vector<std::pair<std::string, std::string>> SectionKeys() const;
};

} // namespace tarvel
