// ZSoft PCX reader (ours): version 5, run-length encoded, 8 bits per sample, either one plane of palette
// indices with the 256-colour palette at the end of the file or three planes of red, green and blue.
//
// What the game engines accept was read from their loaders (ioquake3 code/renderercommon/tr_image_pcx.c
// R_LoadPCX, the RTCW and ET renderers' LoadPCX in tr_image.c): manufacturer 0x0A, version 5, encoding 1,
// 8 bits per pixel, the palette in the last 768 bytes behind a 0x0C byte (ioquake3 checks the marker and that
// the pixel data ends before it). The engines take xmin and ymin as 0 and, except ET, read the pixels without
// the scan-line padding; this reader follows the ZSoft layout the files are written in: the picture is
// xmax - xmin + 1 by ymax - ymin + 1 pixels and every plane of a scan line takes bytes_per_line bytes, the
// bytes beyond the width being padding.
#include <cstring>
#include <new>

#include "images/uImages.h"

namespace tarvel {

namespace {

#pragma pack(push, 1)
struct TPCXHeader {
    std::uint8_t Manufacturer;
    std::uint8_t Version;
    std::uint8_t Encoding;
    std::uint8_t BitsPerPixel;
    std::uint16_t XMin;
    std::uint16_t YMin;
    std::uint16_t XMax;
    std::uint16_t YMax;
    std::uint16_t HRes;
    std::uint16_t VRes;
    std::uint8_t EgaPalette[48];
    std::uint8_t Reserved;
    std::uint8_t Planes;
    std::uint16_t BytesPerLine;
    std::uint16_t PaletteType;
    std::uint16_t HScreenSize;
    std::uint16_t VScreenSize;
    std::uint8_t Filler[54];
};
#pragma pack(pop)
static_assert(sizeof(TPCXHeader) == 128);

// The 256-colour palette: a 0x0C byte, then 256 red, green, blue triples ending the file.
constexpr std::size_t PaletteBytes = 768;
constexpr std::uint8_t PaletteMarker = 0x0C;

// A run-length packet is a byte with the two high bits set (its low six bits the count) and the byte to
// repeat; any other byte stands for itself. Two bytes give at most 63.
constexpr std::uint8_t RunFlags = 0xC0;
constexpr std::uint64_t MaxRun = 63;

struct TPCXLayout {
    std::size_t Width = 0;
    std::size_t Height = 0;
    std::size_t Planes = 0;
    std::size_t BytesPerLine = 0;
    std::size_t DataEnd = 0; // the pixel data lies in [128, DataEnd)
};

// The header's checks, and where the pixel data may lie.
bool ReadLayout(std::span<const std::uint8_t> data, TPCXLayout& layout) {
    if (data.size() < sizeof(TPCXHeader)) return false;
    TPCXHeader h;
    std::memcpy(&h, data.data(), sizeof h);
    if (h.Manufacturer != 0x0A || h.Version != 5 || h.Encoding != 1 || h.BitsPerPixel != 8) return false;
    if (h.Planes != 1 && h.Planes != 3) return false;
    if (h.XMax < h.XMin || h.YMax < h.YMin) return false;
    layout.Width = std::size_t{h.XMax} - h.XMin + 1;
    layout.Height = std::size_t{h.YMax} - h.YMin + 1;
    if (std::uint64_t{layout.Width} * layout.Height > MaxImagePixels) return false;
    if (h.BytesPerLine < layout.Width) return false;
    layout.Planes = h.Planes;
    layout.BytesPerLine = h.BytesPerLine;
    if (h.Planes == 1) {
        if (data.size() < sizeof(TPCXHeader) + 1 + PaletteBytes) return false;
        layout.DataEnd = data.size() - PaletteBytes - 1;
        if (data[layout.DataEnd] != PaletteMarker) return false;
    } else {
        layout.DataEnd = data.size();
    }
    return true;
}

} // namespace

bool PCXSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height) {
    TPCXLayout layout;
    if (!ReadLayout(data, layout)) return false;
    width = static_cast<std::int32_t>(layout.Width);
    height = static_cast<std::int32_t>(layout.Height);
    return true;
}

namespace {

bool Decode(std::span<const std::uint8_t> data, TImageData& image) {
    TPCXLayout layout;
    if (!ReadLayout(data, layout)) return false;
    const std::size_t lineBytes = layout.Planes * layout.BytesPerLine;
    // Refused before anything is sized when the data cannot hold that many bytes, even in runs.
    const std::uint64_t available = layout.DataEnd - sizeof(TPCXHeader);
    if (std::uint64_t{lineBytes} * layout.Height > (available * MaxRun + 1) / 2) return false;

    std::vector<std::uint8_t> pixels(layout.Width * layout.Height * 4);
    std::vector<std::uint8_t> line(lineBytes);
    const std::uint8_t* palette = data.data() + data.size() - PaletteBytes;
    std::size_t pos = sizeof(TPCXHeader);
    std::uint8_t runValue = 0;
    std::uint64_t runLeft = 0;
    for (std::size_t y = 0; y < layout.Height; ++y) {
        // A run may go on into the next scan line, never beyond the last.
        for (std::size_t i = 0; i < lineBytes;) {
            if (runLeft == 0) {
                if (pos >= layout.DataEnd) return false;
                const std::uint8_t b = data[pos++];
                if ((b & RunFlags) == RunFlags) {
                    if (pos >= layout.DataEnd) return false;
                    runLeft = b & 0x3Fu;
                    runValue = data[pos++];
                    continue;
                }
                runLeft = 1;
                runValue = b;
            }
            line[i++] = runValue;
            --runLeft;
        }
        // Scan line y counts from the top; row 0 of the result is the lowest.
        std::uint8_t* out = pixels.data() + (layout.Height - 1 - y) * layout.Width * 4;
        for (std::size_t x = 0; x < layout.Width; ++x, out += 4) {
            if (layout.Planes == 1) {
                const std::uint8_t* c = palette + std::size_t{line[x]} * 3;
                out[0] = c[0];
                out[1] = c[1];
                out[2] = c[2];
            } else {
                out[0] = line[x];
                out[1] = line[layout.BytesPerLine + x];
                out[2] = line[2 * layout.BytesPerLine + x];
            }
            out[3] = 255;
        }
    }
    if (runLeft != 0) return false; // a run past the end of the picture
    image.Pixels = std::move(pixels);
    image.Width = static_cast<std::int32_t>(layout.Width);
    image.Height = static_cast<std::int32_t>(layout.Height);
    image.HasAlpha = false;
    return true;
}

} // namespace

bool DecodePCX(std::span<const std::uint8_t> data, TImageData& image) {
    image = TImageData{};
    try {
        return Decode(data, image);
    } catch (const std::bad_alloc&) {
        // A picture the machine cannot hold is refused like any other.
        image = TImageData{};
        return false;
    }
}

} // namespace tarvel
