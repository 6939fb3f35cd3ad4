#include "cli/CliSkeleton.h"

#include <charconv>
#include <iostream>

#include "cli/CliFormats.h"
#include "models/uMD3.h"

namespace tarvel {

bool LoadMesh(TMDM& mesh, const std::string& path) {
    const auto warn = [](const std::string& question) {
        std::cerr << "tarvel-cli: warning: " << question.substr(0, question.find('\r')) << '\n';
        return true;
    };
    if (mesh.LoadFromFile(path, warn)) return true;
    std::cerr << "tarvel-cli: not a readable MDM model: " << path << ": " << mesh.LoadError() << '\n';
    return false;
}

bool LoadAnimation(TMDX& animation, const std::string& path) {
    if (animation.LoadFromFile(path)) return true;
    std::cerr << "tarvel-cli: not a readable MDX animation: " << path << ": " << animation.LoadError()
              << '\n';
    return false;
}

bool ParseFrameNumber(const std::string& text, std::uint32_t& frame) {
    const char* end = text.data() + text.size();
    return !text.empty() && std::from_chars(text.data(), end, frame).ptr == end;
}

void PrintBones(const std::vector<TMDXBone>& bones) {
    for (std::size_t b = 0; b < bones.size(); ++b) {
        const TMDXBone& bone = bones[b];
        std::cout << "  bone " << b << " \"" << ArrayToName(bone.Name) << "\": parent " << bone.Parent
                  << ", distance " << Num(static_cast<double>(bone.ParentDist)) << ", torso weight "
                  << Num(static_cast<double>(bone.TorsoWeight)) << ", flags " << bone.Flags << '\n';
    }
}

void WriteBones(TJsonWriter& j, const std::vector<TMDXBone>& bones) {
    j.BeginArray("bones");
    for (const TMDXBone& b : bones) {
        j.BeginObject();
        j.Value("name", ArrayToName(b.Name));
        j.Value("parent", b.Parent);
        j.Value("distance", b.ParentDist);
        j.Value("torsoWeight", b.TorsoWeight);
        j.Value("flags", b.Flags);
        j.EndObject();
    }
    j.EndArray();
}

void WriteFrames(TJsonWriter& j, const std::vector<TMDXFrame>& frames) {
    j.BeginArray("frames");
    for (const TMDXFrame& f : frames) {
        j.BeginObject();
        j.Value("boundsMin", f.BoundsMin);
        j.Value("boundsMax", f.BoundsMax);
        j.Value("localOrigin", f.LocalOrigin);
        j.Value("radius", f.Radius);
        j.EndObject();
    }
    j.EndArray();
}

} // namespace tarvel
