// ".tag" files: the ident "TAG3", 12 bytes not interpreted, then whole 112-byte tag records (name char[64],
// origin, axis) up to the end of the file; bytes after the last whole record are ignored.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace tarvel {

class TMD3;

// Appends the file's tag records to the model's tags. A one-frame model receives them after its own tags; in
// a model with several frames every frame receives them, with the same origin and axis (as AddTag does), so
// that the tag table keeps NumFrames x NumTags entries. Returns true when at least one tag was added; a wrong
// ident or a file too short for a record changes nothing. Throws EFileError when the file cannot be opened.
bool LoadTagFile(TMD3& model, const std::string& fileName);
// The same for the bytes of a ".tag" file.
bool LoadTagFileFromMemory(TMD3& model, std::span<const std::uint8_t> data);
// The same two, with reason set to why nothing was added, in one line (see models/LoadReason.h), and emptied
// when tags were added; after EFileError it holds the exception's text.
bool LoadTagFile(TMD3& model, const std::string& fileName, std::string& reason);
bool LoadTagFileFromMemory(TMD3& model, std::span<const std::uint8_t> data, std::string& reason);

} // namespace tarvel
