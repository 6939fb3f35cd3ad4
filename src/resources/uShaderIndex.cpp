/*
 * Turns shader script text into the list of names it defines, picks an index by its kind bits and
 * tells whether an index already holds a file.
 */
#include "resources/uShaderIndex.h"

namespace tarvel {

namespace {

std::string Trim(const std::string& s) {
    std::size_t b = 0, e = s.size();
    // The cast keeps bytes from 0x80 up; as negative chars they would count as blanks and be cut.
    while (b < e && static_cast<unsigned char>(s[b]) <= 32)
        ++b;
    while (e > b && static_cast<unsigned char>(s[e - 1]) <= 32)
        --e;
    return s.substr(b, e - b);
}

} // namespace

TETShaders* TShaderIndexes::IndexOf(std::uint8_t kind) {
    if (kind & 0x20) return &ShaderListIndex;
    // Map is 0x40 and Game 0x41, so bit 0x40 alone cannot tell them apart.
    if ((kind & 0x40) && !(kind & 0x01)) return &MapIndex;
    if ((kind & 0x40) && (kind & 0x01)) return &GameIndex;
    return nullptr;
}

std::vector<std::string> ShaderNamesOfScript(const std::string& text) {
    std::vector<std::string> names;
    int depth = 0;
    std::size_t start = 0;
    const std::size_t n = text.size();
    while (start <= n) {
        // One line: up to CR, LF or CR LF.
        std::size_t end = start;
        while (end < n && text[end] != '\r' && text[end] != '\n')
            ++end;
        std::string line = text.substr(start, end - start);
        if (end < n && text[end] == '\r' && end + 1 < n && text[end + 1] == '\n') ++end;
        // At the end of the text this gives n + 1, which ends the loop.
        start = end + 1;

        // Cut before the brace tests, so a brace inside a comment leaves the depth alone.
        const auto comment = line.find("//");
        if (comment != std::string::npos) line.resize(comment);
        line = Trim(line);
        if (line.empty()) continue;
        if (line.find('{') != std::string::npos) {
            ++depth;
        } else if (line.find('}') != std::string::npos) {
            --depth;
        } else if (depth == 0) {
            names.push_back(std::move(line));
        }
    }
    return names;
}

bool IndexHasFile(const TETShaders& index, const std::string& fileName) {
    for (const TETShader& e : index)
        if (e.FileName == fileName) return true;
    return false;
}

} // namespace tarvel
