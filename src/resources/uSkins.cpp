/*
 * Reads skin text into records, carries the names resolved for them back into a model, and
 * converts the ShaderList to and from settings pairs. Loading a file goes through LoadFromText,
 * which splits the text and keeps the lines ParseSkinLine accepts. ResolvedName starts empty and
 * is set later by SetResolvedName, so EmbedSkin has names to write only after that has happened.
 */
#include "resources/uSkins.h"

#include <algorithm>
#include <cstdint>

#include "io/FileExists.h"
#include "io/FileIO.h"
#include "resources/uModelSurfaces.h"

namespace tarvel {

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

// Lines split at CR LF, LF or a lone CR.
std::vector<std::string> TextLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string cur;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(cur);
            cur.clear();
            // Skips the LF of a CR LF pair, which would otherwise add an empty line.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            cur.push_back(c);
        }
    }
    // Keeps a last line that has no line end; text ending in a line end adds nothing more.
    if (!cur.empty()) lines.push_back(cur);
    return lines;
}

} // namespace

bool ParseSkinLine(const std::string& line, TSkinRec& rec) {
    if (line.empty()) return false;
    // Splits at the first comma: Body,"Models/A.tga" gives surface body and shader models/a.tga.
    const auto comma = line.find(',');
    if (comma == std::string::npos) return false;
    rec.SurfaceName = Trim(LowerCaseAscii(line.substr(0, comma)));
    std::string shader = LowerCaseAscii(line.substr(comma + 1));
    // Quotes go before the trim, so blanks just inside them are cut too.
    shader.erase(std::remove(shader.begin(), shader.end(), '"'), shader.end());
    rec.ShaderName = Trim(shader);
    rec.ResolvedName.clear();
    // A line such as "tag_head," is refused here, after rec has already been overwritten.
    return !rec.ShaderName.empty();
}

void TSkin::LoadFromText(const std::string& text) {
    Records.clear();
    Text = text;
    for (const std::string& line : TextLines(text)) {
        TSkinRec rec;
        if (ParseSkinLine(line, rec)) Records.push_back(std::move(rec));
    }
}

bool TSkin::LoadSkin(const std::string& fileName) {
    // Cleared before the checks, so a failed load leaves nothing of the previous skin.
    Clear();
    if (fileName.empty()) return false;
    const std::string real = ResolveExistingFile(fileName);
    if (real.empty()) return false;
    std::vector<std::uint8_t> bytes;
    ReadWholeFile(real, bytes);
    LoadFromText(std::string(bytes.begin(), bytes.end()));
    return true;
}

const TSkinRec* TSkin::Find(const std::string& surfaceName) const {
    for (const TSkinRec& r : Records)
        if (r.SurfaceName == surfaceName) return &r;
    return nullptr;
}

TSkinRec* TSkin::Find(const std::string& surfaceName) {
    for (TSkinRec& r : Records)
        if (r.SurfaceName == surfaceName) return &r;
    return nullptr;
}

std::string TSkin::GetResolvedName(const std::string& surfaceName) const {
    const TSkinRec* r = Find(surfaceName);
    return r ? r->ResolvedName : std::string();
}

void TSkin::SetResolvedName(const std::string& surfaceName, const std::string& name) {
    // With duplicate surface names, only the first record changes, the same one GetResolvedName
    // reads.
    if (TSkinRec* r = Find(surfaceName)) r->ResolvedName = name;
}

int EmbedSkin(const TSkin& skin, IModelSurfaces& surfaces) {
    if (skin.Empty()) return 0;
    int written = 0;
    for (int i = 0; i < surfaces.SurfaceCount(); ++i) {
        if (!surfaces.HasShaderRecord(i)) continue;
        const std::string resolved = skin.GetResolvedName(surfaces.SurfaceName(i));
        // When both names are empty the surface is still written, and counted.
        if (resolved.empty() && !surfaces.ShaderName(i).empty()) continue;
        surfaces.SetShaderName(i, resolved);
        ++written;
    }
    return written;
}

void TShaderList::LoadFromSection(const std::vector<std::pair<std::string, std::string>>& keysAndValues) {
    Entries.clear();
    // Dropping empty values closes gaps: a, "", b is written back by SectionKeys as ShaderList0=a,
    // ShaderList1=b.
    for (const auto& kv : keysAndValues)
        if (!kv.second.empty()) Entries.push_back(kv.second);
}

std::vector<std::pair<std::string, std::string>> TShaderList::SectionKeys() const {
    std::vector<std::pair<std::string, std::string>> out;
    out.reserve(Entries.size());
    for (std::size_t i = 0; i < Entries.size(); ++i)
        out.emplace_back("ShaderList" + std::to_string(i), Entries[i]);
    return out;
}

} // namespace tarvel
