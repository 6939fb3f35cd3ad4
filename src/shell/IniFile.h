// The settings file: an INI file read and written through SimpleIni. Keys and sections keep their file order,
// lines have no length limit, and an update replaces the file in one rename, so that a failed write never
// loses the previous settings. Numbers use "." as the decimal separator; booleans are written as 1 or 0.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace tarvel {

class TIniFile {
  public:
    // Reads the file when it exists; a missing or unreadable file gives an empty settings set.
    explicit TIniFile(std::string fileName);
    ~TIniFile();
    TIniFile(const TIniFile&) = delete;
    TIniFile& operator=(const TIniFile&) = delete;

    const std::string& FileName() const { return FileName_; }

    bool ValueExists(const std::string& section, const std::string& key) const;
    std::string ReadString(const std::string& section, const std::string& key, const std::string& def) const;
    // Any integer other than 0 is true; a value that is not an integer gives def.
    bool ReadBool(const std::string& section, const std::string& key, bool def) const;
    std::int32_t ReadInteger(const std::string& section, const std::string& key, std::int32_t def) const;
    float ReadFloat(const std::string& section, const std::string& key, float def) const;
    // Every key=value line of the section, in file order.
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(const std::string& section) const;

    void WriteString(const std::string& section, const std::string& key, const std::string& value);
    void WriteBool(const std::string& section, const std::string& key, bool value);
    void WriteInteger(const std::string& section, const std::string& key, std::int32_t value);
    void WriteFloat(const std::string& section, const std::string& key, float value);
    void EraseSection(const std::string& section);
    // Removes one key (a section left empty stays); harmless when it is missing.
    void EraseKey(const std::string& section, const std::string& key);

    // Writes everything to the file (temporary file, then rename). Throws EFileError when the temporary file
    // cannot be created; false when writing failed (the previous file stays).
    bool UpdateFile();
    // The text UpdateFile writes.
    std::string Text() const;

  private:
    struct TImpl;
    std::string FileName_;
    std::unique_ptr<TImpl> Impl_;
};

} // namespace tarvel
