// Text from model, skin and shader files: their names are bytes, Latin-1 more often than UTF-8; JSON and glTF
// need UTF-8.
#pragma once

#include <string>

namespace tarvel {

// Each byte as the character of that code (Latin-1) in UTF-8.
std::string Latin1ToUtf8(const std::string& bytes);
// True for well-formed UTF-8 (no overlong forms, no surrogates, nothing beyond U+10FFFF).
bool IsValidUtf8(const std::string& text);
// Valid UTF-8 as it is, anything else read as Latin-1.
std::string AsUtf8(const std::string& bytes);

} // namespace tarvel
