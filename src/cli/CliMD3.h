// The MD3 summary of `info` (text and --json), shared by the formats that are read into a TMD3.
#pragma once

#include <cstdint>

#include "models/uMD3.h"
#include "models/uMDC.h"

namespace tarvel {

// What the summary says of the file beyond the model it holds.
struct TMD3SummaryHead {
    const char* Title;    // the text's first line, e.g. "MD3 model"
    const char* Format;   // the document's "format", e.g. "md3"
    std::int32_t Version; // the file's version
    // The frames an MDC file stored as base and as compressed frames, told beside the frame count; null for
    // a file that stores every frame whole.
    const TMDCOrigin* Compressed = nullptr;
};

// The model's header, frames, first-frame tags and surfaces as text, or as the JSON document (every frame's
// tags, each surface's first and last vertex per frame) when json is set.
void PrintMD3Summary(const TMD3& md3, const TMD3SummaryHead& head, bool json);

} // namespace tarvel
