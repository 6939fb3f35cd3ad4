// Image files: kinds by extension, row conversion, software gamma, decoding and sizing by file, the search
// for image files in the texture folders.
#include <algorithm>
#include <cmath>
#include <fstream>

#include "images/uImages.h"
#include "io/FileExists.h"
#include "io/FileIO.h"

namespace tarvel {

namespace {

std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

std::uint8_t TruncateToByte(float v) {
    if (!(v >= 0.0f)) return 0;
    if (v >= 255.0f) return 255;
    return static_cast<std::uint8_t>(v);
}

bool ReadFileBytes(const std::string& fileName, std::vector<std::uint8_t>& bytes) {
    try {
        return ReadWholeFile(fileName, bytes);
    } catch (const EFileError&) {
        return false;
    }
}

} // namespace

TImageKind ImageKindOfExtension(const std::string& extension) {
    const std::string e = UpperAscii(extension);
    if (e == ".TGA") return TImageKind::TGA;
    if (e == ".BMP") return TImageKind::BMP;
    if (e == ".JPG") return TImageKind::JPG;
    if (e == ".PNG") return TImageKind::PNG;
    if (e == ".PCX") return TImageKind::PCX;
    return TImageKind::Unknown;
}

void BitmapRowsToRGBA(const std::uint8_t* bgrRows, std::size_t stride, std::int32_t width,
                      std::int32_t height, std::vector<std::uint8_t>& rgba) {
    const auto w = static_cast<std::size_t>(std::max(width, 0));
    const auto h = static_cast<std::size_t>(std::max(height, 0));
    rgba.resize(w * h * 4);
    for (std::size_t r = 0; r < h; ++r) {
        const std::uint8_t* src = bgrRows + (h - 1 - r) * stride;
        std::uint8_t* dst = rgba.data() + r * w * 4;
        for (std::size_t x = 0; x < w; ++x, src += 3, dst += 4) {
            dst[0] = src[2];
            dst[1] = src[1];
            dst[2] = src[0];
            dst[3] = 255;
        }
    }
}

void ApplySoftwareGamma(std::uint8_t* pixels, std::int32_t width, std::int32_t height, int bytesPerPixel,
                        float gamma) {
    if (bytesPerPixel != 3 && bytesPerPixel != 4) return;
    if (width <= 0 || height <= 0) return;
    const std::size_t count = static_cast<std::size_t>(width) * static_cast<std::size_t>(height);
    const auto step = static_cast<std::size_t>(bytesPerPixel);
    for (std::size_t i = 0; i < count; ++i) {
        std::uint8_t* p = pixels + i * step;
        float r = static_cast<float>(p[0]) * gamma;
        float g = static_cast<float>(p[1]) * gamma;
        float b = static_cast<float>(p[2]) * gamma;
        const float largest = std::max(r, std::max(g, b));
        if (largest > 255.0f) {
            const float d = largest / 255.0f;
            r /= d;
            g /= d;
            b /= d;
        }
        p[0] = TruncateToByte(r);
        p[1] = TruncateToByte(g);
        p[2] = TruncateToByte(b);
    }
}

bool DecodeImageFile(const std::string& fileName, TImageData& image) {
    image = TImageData{};
    const TImageKind kind = ImageKindOfExtension(ExtractFileExt(fileName));
    if (kind == TImageKind::Unknown) return false;
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(fileName, bytes)) return false;
    switch (kind) {
    case TImageKind::TGA:
        return DecodeTGA(bytes, image);
    case TImageKind::JPG:
        return DecodeJPEG(bytes, image);
    case TImageKind::BMP:
        return DecodeBMP(bytes, image);
    case TImageKind::PNG:
        return DecodePNG(bytes, image);
    case TImageKind::PCX:
        return DecodePCX(bytes, image);
    case TImageKind::Unknown:
        break;
    }
    return false;
}

bool ImageFileSize(const std::string& fileName, std::string& extension, std::int32_t& width,
                   std::int32_t& height) {
    extension = UpperAscii(ExtractFileExt(fileName));
    width = 0;
    height = 0;
    const TImageKind kind = ImageKindOfExtension(extension);
    if (kind == TImageKind::Unknown) return false;
    if (kind == TImageKind::TGA) {
        // Only the header is read.
        std::ifstream in(fileName, std::ios::binary);
        std::uint8_t header[18] = {};
        if (!in.read(reinterpret_cast<char*>(header), sizeof header)) return false;
        return TGASize(header, width, height);
    }
    std::vector<std::uint8_t> bytes;
    if (!ReadFileBytes(fileName, bytes)) return false;
    switch (kind) {
    case TImageKind::JPG:
        return JPEGSize(bytes, width, height);
    case TImageKind::BMP:
        return BMPSize(bytes, width, height);
    case TImageKind::PNG:
        return PNGSize(bytes, width, height);
    case TImageKind::PCX:
        // The palette's place is checked too: the whole file is needed.
        return PCXSize(bytes, width, height);
    case TImageKind::TGA:
    case TImageKind::Unknown:
        break;
    }
    return false;
}

bool FindImageFile(std::string& name, const std::vector<std::string>& searchFolders) {
    name = ToSlashes(name);
    if (name.empty()) return false;
    std::string found = ResolveExistingFile(name);
    if (!found.empty()) {
        name = found;
        return true;
    }
    if (!ExtractFileExt(name).empty()) {
        for (const std::string& folder : searchFolders) {
            found = ResolveExistingFile(JoinPath(ToSlashes(folder), name));
            if (!found.empty()) {
                name = found;
                return true;
            }
        }
        return false;
    }
    for (const char* ext : {".TGA", ".BMP", ".JPG"}) {
        for (const std::string& folder : searchFolders) {
            found = ResolveExistingFile(JoinPath(ToSlashes(folder), name + ext));
            if (!found.empty()) {
                name = found;
                return true;
            }
        }
    }
    return false;
}

} // namespace tarvel
