// A texture manager without OpenGL for the resolution tests: every existing file "loads" as a new texture
// number, files ending in ".tga" have alpha, every image is 64 x 32.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "resources/TextureLoader.h"

using namespace tarvel;

class TFakeTextureLoader : public ITextureLoader {
  public:
    std::vector<std::string> Loaded; // files in load order
    std::vector<float> Gammas;
    std::map<std::uint32_t, std::string> Files;

    bool FindImageFile(std::string& name) override { return std::filesystem::is_regular_file(name); }
    bool ImageSize(const std::string& name, std::string& extension, std::int32_t& width,
                   std::int32_t& height) override {
        if (!std::filesystem::is_regular_file(name)) return false;
        extension = std::filesystem::path(name).extension().string();
        width = 64;
        height = 32;
        return true;
    }
    std::uint32_t LoadTextureWithGamma(const std::string& name, float gamma) override {
        if (!std::filesystem::is_regular_file(name)) return 0;
        Loaded.push_back(name);
        Gammas.push_back(gamma);
        const auto id = static_cast<std::uint32_t>(100 + Loaded.size());
        Files[id] = name;
        return id;
    }
    bool TextureHasAlpha(std::uint32_t texture) override {
        const auto it = Files.find(texture);
        return it != Files.end() && it->second.size() > 4 &&
               it->second.substr(it->second.size() - 4) == ".tga";
    }
    void DeleteTexture(std::uint32_t) override {}
};
