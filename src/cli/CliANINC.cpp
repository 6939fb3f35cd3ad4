// tarvel-cli: summary of an ".aninc" animation list.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <iostream>

#include "cli/CliFormats.h"
#include "cli/Json.h"
#include "io/FileIO.h"
#include "models/uMDX.h"

namespace tarvel {

namespace {

// By name: a text file has no identifier. Files that start like a binary model are left to their formats.
bool DetectANINC(const std::string& path, const std::vector<std::uint8_t>& head) {
    std::string ext = ExtractFileExt(path);
    std::transform(ext.begin(), ext.end(), ext.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (ext != ".aninc") return false;
    for (const char* ident : {"IDP3", "MDMW", "MDXW", "MDSW"})
        if (head.size() >= 4 && std::memcmp(head.data(), ident, 4) == 0) return false;
    return true;
}

void PrintText(const TANINC& a) {
    std::cout << "ANINC animation list\n"
              << "  entries:     " << a.Frames.size() << '\n';
    for (std::size_t i = 0; i < a.Frames.size(); ++i) {
        const TANINCFrame& f = a.Frames[i];
        std::cout << "  entry " << i << " \"" << f.Name << "\": first frame " << f.FirstFrame << ", frames "
                  << f.NumFrames << ", looping " << f.LoopFrames << ", fps " << f.FPS << ", move speed "
                  << f.MoveSpeed << ", transition " << f.Transition << ", reversed " << f.Reversed << '\n';
    }
}

void PrintJson(const TANINC& a) {
    TJsonWriter j(std::cout);
    j.BeginObject();
    j.Value("format", "aninc");
    j.Value("numEntries", static_cast<std::int64_t>(a.Frames.size()));
    j.BeginArray("entries");
    for (const TANINCFrame& f : a.Frames) {
        j.BeginObject();
        j.Value("name", f.Name);
        j.Value("firstFrame", f.FirstFrame);
        j.Value("numFrames", f.NumFrames);
        j.Value("loopFrames", f.LoopFrames);
        j.Value("fps", f.FPS);
        j.Value("moveSpeed", f.MoveSpeed);
        j.Value("transition", f.Transition);
        j.Value("reversed", f.Reversed);
        j.EndObject();
    }
    j.EndArray();
    j.EndObject();
    j.Finish();
}

// A line with a column that is not an integer ends the reading: the entries before it are shown, then the
// error.
int InfoANINC(const std::string& path, bool json) {
    TANINC a;
    std::string error;
    try {
        if (!a.LoadFromFile(path)) {
            std::cerr << "tarvel-cli: cannot read " << path << '\n';
            return 1;
        }
    } catch (const EConvertError& e) {
        error = e.what();
    }
    if (json)
        PrintJson(a);
    else
        PrintText(a);
    if (error.empty()) return 0;
    std::cerr << "tarvel-cli: " << path << ": " << error << '\n';
    return 1;
}

const bool registered = RegisterCliFormat({"ANINC", DetectANINC, InfoANINC, nullptr});

} // namespace

} // namespace tarvel
