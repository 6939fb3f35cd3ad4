// SimpleIni is header-only in this form: its implementation is compiled here, and only here.
#define SI_IMPLEMENTATION
#include <SimpleIni.h>

#include "shell/IniFile.h"

#include <algorithm>

#include "io/FileIO.h"
#include "shell/NumberFormat.h"

namespace tarvel {

struct TIniFile::TImpl {
    CSimpleIniA Ini{false, true, false}; // not UTF-8 checked, duplicate keys kept, no multi-line values
};

TIniFile::TIniFile(std::string fileName) : FileName_(std::move(fileName)), Impl_(std::make_unique<TImpl>()) {
    Impl_->Ini.SetSpaces(false);
    std::vector<std::uint8_t> data;
    try {
        if (!ReadWholeFile(FileName_, data)) data.clear();
    } catch (const EFileError&) {
        data.clear(); // no settings file yet
    }
    if (!data.empty()) Impl_->Ini.LoadData(reinterpret_cast<const char*>(data.data()), data.size());
}

TIniFile::~TIniFile() = default;

bool TIniFile::ValueExists(const std::string& section, const std::string& key) const {
    return Impl_->Ini.GetValue(section.c_str(), key.c_str(), nullptr) != nullptr;
}

std::string TIniFile::ReadString(const std::string& section, const std::string& key,
                                 const std::string& def) const {
    const char* v = Impl_->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    return v ? std::string(v) : def;
}

bool TIniFile::ReadBool(const std::string& section, const std::string& key, bool def) const {
    return ReadInteger(section, key, def ? 1 : 0) != 0;
}

std::int32_t TIniFile::ReadInteger(const std::string& section, const std::string& key,
                                   std::int32_t def) const {
    const char* v = Impl_->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    std::int32_t result = def;
    if (!v || !TryStrToInt32(v, result)) return def;
    return result;
}

float TIniFile::ReadFloat(const std::string& section, const std::string& key, float def) const {
    const char* v = Impl_->Ini.GetValue(section.c_str(), key.c_str(), nullptr);
    double d = 0.0;
    if (!v || !TryStrToFloat(v, d)) return def;
    return static_cast<float>(d);
}

std::vector<std::pair<std::string, std::string>>
TIniFile::ReadSectionValues(const std::string& section) const {
    std::vector<std::pair<std::string, std::string>> out;
    const CSimpleIniA::TKeyVal* keys = Impl_->Ini.GetSection(section.c_str());
    if (!keys) return out;
    std::vector<std::pair<CSimpleIniA::Entry, const char*>> entries(keys->begin(), keys->end());
    std::stable_sort(entries.begin(), entries.end(),
                     [](const auto& a, const auto& b) { return a.first.nOrder < b.first.nOrder; });
    for (const auto& [entry, value] : entries)
        out.emplace_back(entry.pItem, value ? value : "");
    return out;
}

void TIniFile::WriteString(const std::string& section, const std::string& key, const std::string& value) {
    Impl_->Ini.SetValue(section.c_str(), key.c_str(), value.c_str(), nullptr, true);
}

void TIniFile::WriteBool(const std::string& section, const std::string& key, bool value) {
    WriteString(section, key, value ? "1" : "0");
}

void TIniFile::WriteInteger(const std::string& section, const std::string& key, std::int32_t value) {
    WriteString(section, key, std::to_string(value));
}

void TIniFile::WriteFloat(const std::string& section, const std::string& key, float value) {
    WriteString(section, key, FloatToShortStr(value));
}

void TIniFile::EraseSection(const std::string& section) {
    Impl_->Ini.Delete(section.c_str(), nullptr);
}

void TIniFile::EraseKey(const std::string& section, const std::string& key) {
    Impl_->Ini.Delete(section.c_str(), key.c_str(), false);
}

std::string TIniFile::Text() const {
    std::string text;
    Impl_->Ini.Save(text);
    return text;
}

bool TIniFile::UpdateFile() {
    const std::string text = Text();
    TSafeFileWriter writer(FileName_);
    if (!writer.Write(text.data(), text.size())) return false;
    return writer.Commit();
}

} // namespace tarvel
