// tarvel-cli: MDX summary and resave.
#include <cstring>
#include <iostream>

#include "cli/CliFormats.h"
#include "cli/CliSkeleton.h"
#include "cli/Json.h"
#include "models/uMD3.h"
#include "models/uMDX.h"

namespace tarvel {

namespace {

bool DetectMDX(const std::string&, const std::vector<std::uint8_t>& head) {
    return HasIdentOf(head, TFileFormat::MDX);
}

void PrintText(const TMDX& m) {
    const TMDXHeader& h = m.Header;
    std::cout << "MDX animation\n"
              << "  name:         " << ArrayToName(h.Name) << '\n'
              << "  version:      " << h.Version << '\n'
              << "  frames:       " << h.NumFrames << '\n'
              << "  bones:        " << h.NumBones << '\n'
              << "  torso parent: " << h.TorsoParent << '\n';
    PrintBones(m.Bones);
    for (std::size_t f = 0; f < m.Frames.size(); ++f) {
        const TMDXFrame& fr = m.Frames[f];
        std::cout << "  frame " << f << ": min " << Vec(fr.BoundsMin.X, fr.BoundsMin.Y, fr.BoundsMin.Z)
                  << " max " << Vec(fr.BoundsMax.X, fr.BoundsMax.Y, fr.BoundsMax.Z) << " origin "
                  << Vec(fr.LocalOrigin.X, fr.LocalOrigin.Y, fr.LocalOrigin.Z) << " radius "
                  << Num(static_cast<double>(fr.Radius)) << '\n';
    }
}

void PrintJson(const TMDX& m) {
    const TMDXHeader& h = m.Header;
    TJsonWriter j(std::cout);
    j.BeginObject();
    j.Value("format", "mdx");
    j.Value("name", ArrayToName(h.Name));
    j.Value("version", h.Version);
    j.Value("numFrames", std::int64_t{h.NumFrames});
    j.Value("numBones", std::int64_t{h.NumBones});
    j.Value("torsoParent", h.TorsoParent);
    WriteBones(j, m.Bones);
    WriteFrames(j, m.Frames);
    j.EndObject();
    j.Finish();
}

int InfoMDX(const std::string& path, bool json) {
    TMDX mdx;
    if (!LoadAnimation(mdx, path)) return 1;
    if (json)
        PrintJson(mdx);
    else
        PrintText(mdx);
    return 0;
}

int ResaveMDX(const std::string& in, const std::string& out) {
    TMDX mdx;
    if (!LoadAnimation(mdx, in)) return 1;
    if (!mdx.SaveToFile(out)) {
        std::cerr << "tarvel-cli: could not write " << out << '\n';
        return 1;
    }
    return 0;
}

const bool registered = RegisterCliFormat({"MDX", DetectMDX, InfoMDX, ResaveMDX});

} // namespace

} // namespace tarvel
