// PNG and PCX files written byte by byte for the image tests and the fuzz seeds: every field is the caller's,
// so a test can make any layout the formats allow and any damage a reader must refuse.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

using ImageBytes = std::vector<std::uint8_t>;

// One chunk: length, type, data, CRC over type and data.
ImageBytes PNGChunk(const char type[4], const ImageBytes& data);
// The IHDR chunk's 13 bytes (compression and filter method 0).
ImageBytes PNGHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                         std::uint8_t colourType, std::uint8_t interlace = 0);

struct PNGSpec {
    std::uint32_t Width = 0;
    std::uint32_t Height = 0;
    std::uint8_t Depth = 8;
    std::uint8_t ColourType = 2; // 0 grey, 2 RGB, 3 palette, 4 grey + alpha, 6 RGBA
    std::uint8_t Interlace = 0;
    // Packed scan lines, top row first, each without its filter byte (filter 0 is written).
    ImageBytes Rows;
    // When not empty, the whole stream to compress instead of Rows (filter bytes included; interlaced
    // passes).
    ImageBytes Stream;
    ImageBytes Palette;      // PLTE data, when not empty
    ImageBytes Transparency; // tRNS data, when not empty
};
// A spec of plain rows (no interlacing, no stream of the caller's), with a palette and tRNS data when given.
PNGSpec PNGSpecOf(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType,
                  ImageBytes rows, ImageBytes palette = {}, ImageBytes transparency = {});
// Signature, IHDR, PLTE, tRNS, one zlib-compressed IDAT, IEND.
ImageBytes MakePNG(const PNGSpec& spec);

struct PCXSpec {
    std::uint16_t XMin = 0, YMin = 0, XMax = 0, YMax = 0;
    std::uint8_t Planes = 1;
    std::uint16_t BytesPerLine = 0;
    std::uint8_t Version = 5;
    std::uint8_t Encoding = 1;
    std::uint8_t BitsPerPixel = 8;
    // Scan lines top first, each plane bytes-per-line long (padding included), run-length encoded by MakePCX.
    ImageBytes Lines;
    // When not empty, written instead of the encoded lines.
    ImageBytes Body;
    // 768 bytes written after a 0x0C byte when not empty.
    ImageBytes Palette;
};
// The 128-byte header, the encoded lines, then the palette.
ImageBytes MakePCX(const PCXSpec& spec);
// Run-length encoding as PCX writers do: runs of up to 63 equal bytes as two bytes, single bytes below 0xC0
// as themselves.
ImageBytes PCXRuns(const ImageBytes& bytes);

// Small files of each layout the decoders read, by file name: the seeds of the png and pcx fuzz targets.
std::vector<std::pair<std::string, ImageBytes>> PNGSeedFiles();
std::vector<std::pair<std::string, ImageBytes>> PCXSeedFiles();

} // namespace testsupport
