// Texture images decoded into memory: TGA and PCX (our own readers), JPEG (libjpeg), PNG (libpng) and BMP
// (QImage). The result is
// always 4 bytes per pixel in the order red, green, blue, alpha, with rows from the bottom of the picture
// upwards (row 0 is the lowest row, which becomes texture coordinate t = 0). Nothing here needs a GL context.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace tarvel {

struct TImageData {
    std::vector<std::uint8_t> Pixels; // Width * Height * 4 bytes
    std::int32_t Width = 0;
    std::int32_t Height = 0;
    bool HasAlpha = false;
};

// The largest picture a decoder will unpack (8192 x 8192, 256 MB as RGBA): far beyond any texture the game
// loads, and it keeps a few header bytes from asking for gigabytes.
constexpr std::uint64_t MaxImagePixels = std::uint64_t{8192} * 8192;

// Image file kinds by extension (compared without regard to case).
enum class TImageKind { Unknown, TGA, BMP, JPG, PNG, PCX };
TImageKind ImageKindOfExtension(const std::string& extension);

// Truevision TGA, uncompressed or run-length encoded, 24 or 32 bits per pixel; other depths, and pictures of
// more than MaxImagePixels, give false.
// Pixels are taken in file order, except that an image whose descriptor marks a top-left origin is turned
// into bottom-up rows. HasAlpha is true for 32-bit images, whatever their alpha values.
bool DecodeTGA(std::span<const std::uint8_t> data, TImageData& image);
// Width and height from the 18-byte header.
bool TGASize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height);

// The 18-byte header of an uncompressed true-colour TGA (image type 2, no image ID, no colour map, origin
// (0, 0)): width and height as their low 16 bits, little-endian, then the bits per pixel and the image
// descriptor byte as given.
std::array<std::uint8_t, 18> EncodeTGAHeader(std::int32_t width, std::int32_t height,
                                             std::uint8_t bitsPerPixel, std::uint8_t descriptor);

// Any JPEG libjpeg reads; alpha is 255 and HasAlpha false. A damaged file, or a picture of more than
// MaxImagePixels, gives false (the decoder never exits).
bool DecodeJPEG(std::span<const std::uint8_t> data, TImageData& image);
bool JPEGSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height);

// Any PNG libpng reads: palettes and grey expanded, 16-bit samples cut to their high byte (8 bits per
// channel), interlaced pictures joined. HasAlpha is true when the file has an alpha channel or a transparency
// (tRNS) chunk; otherwise alpha is 255. A damaged file, or a picture of more than MaxImagePixels (or more
// than its file can hold compressed), gives false before the picture is sized (the decoder never exits).
bool DecodePNG(std::span<const std::uint8_t> data, TImageData& image);
// Width and height from the header chunk, with the checks DecodePNG makes before sizing the picture.
bool PNGSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height);

// ZSoft PCX, version 5, run-length encoded, 8 bits per sample: one plane of indices into the 256-colour
// palette that ends the file (behind a 0x0C byte), or three planes of red, green, blue. Each plane of a scan
// line takes the header's bytes per line (at least the width; the rest is padding); a run may go on into the
// next scan line. Alpha is 255 and HasAlpha false. False for other layouts, a missing palette or marker,
// pixel data that runs into the palette or ends early, a run past the end of the picture, and pictures of
// more than MaxImagePixels or more than the file can hold.
bool DecodePCX(std::span<const std::uint8_t> data, TImageData& image);
// Width and height from the 128-byte header (xmax - xmin + 1, ymax - ymin + 1), with its checks.
bool PCXSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height);

// Windows bitmaps of any depth, through QImage; alpha is 255 and HasAlpha false.
bool DecodeBMP(std::span<const std::uint8_t> data, TImageData& image);
bool BMPSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height);

// Converts a picture given as top-down scan lines of blue, green, red bytes (stride bytes apart) into the
// RGBA layout above: output row r is scan line height - 1 - r, alpha is 255.
void BitmapRowsToRGBA(const std::uint8_t* bgrRows, std::size_t stride, std::int32_t width,
                      std::int32_t height, std::vector<std::uint8_t>& rgba);

// Software gamma over width * height pixels of bytesPerPixel (3 or 4; other layouts are left alone): red,
// green and blue are multiplied by gamma in single precision; when the largest product exceeds 255 all three
// are divided by largest / 255, so the hue stays and the brightest channel saturates; each is truncated into
// its byte. Alpha is not touched.
void ApplySoftwareGamma(std::uint8_t* pixels, std::int32_t width, std::int32_t height, int bytesPerPixel,
                        float gamma);

// A PNG file of the picture, top row first (row 0 above is the lowest); without HasAlpha it is stored
// opaque. False for an empty or inconsistent picture.
bool EncodePNG(const TImageData& image, std::vector<std::uint8_t>& png);
// Decodes a file by its extension (.tga, .jpg, .bmp, .png, .pcx). False for other extensions, unreadable
// files and decoding errors.
bool DecodeImageFile(const std::string& fileName, TImageData& image);
// The pixel size of a file by its extension (TGA and PCX: the header words; JPEG, PNG and BMP: the decoder's
// header read);
// extension receives the upper-cased extension. False for other extensions and read errors.
bool ImageFileSize(const std::string& fileName, std::string& extension, std::int32_t& width,
                   std::int32_t& height);

// Resolves an image name to an existing file. "\" separators become "/". A name that exists as given
// (relative names against the current folder) is kept; a name with an extension is tried in each search
// folder in order; a name without one is tried with ".TGA", then ".BMP", then ".JPG", each extension across
// all folders before the next. Files are found without regard to case when the exact name is missing, and
// name receives the path as it exists on disk. On failure name keeps its "/" form and the result is false.
bool FindImageFile(std::string& name, const std::vector<std::string>& searchFolders);

} // namespace tarvel
