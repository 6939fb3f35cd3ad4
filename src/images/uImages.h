// Texture images decoded into memory: TGA (our own reader), JPEG (libjpeg) and BMP (QImage). The result is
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
enum class TImageKind { Unknown, TGA, BMP, JPG };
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
// Decodes a file by its extension (.tga, .jpg, .bmp). False for other extensions, unreadable files and
// decoding errors.
bool DecodeImageFile(const std::string& fileName, TImageData& image);
// The pixel size of a file by its extension (TGA: the header words; JPEG and BMP: the decoder's header read);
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
