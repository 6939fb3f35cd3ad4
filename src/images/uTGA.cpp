// Truevision TGA reader: 24- and 32-bit true colour, uncompressed or run-length encoded.
#include <algorithm>
#include <cstring>

#include "images/uImages.h"
#include "io/BinaryReader.h"

namespace tarvel {

namespace {

#pragma pack(push, 1)
struct TTGAHeader {
    std::uint8_t IdLength;
    std::uint8_t ColorMapType;
    std::uint8_t ImageType;
    std::uint16_t ColorMapFirst;
    std::uint16_t ColorMapLength;
    std::uint8_t ColorMapEntrySize;
    std::uint16_t XOrigin;
    std::uint16_t YOrigin;
    std::uint16_t Width;
    std::uint16_t Height;
    std::uint8_t PixelDepth;
    std::uint8_t Descriptor;
};
#pragma pack(pop)
static_assert(sizeof(TTGAHeader) == 18);

constexpr std::uint8_t TopLeftOrigin = 0x20;

// Pixel i of the file: bytes blue, green, red (, alpha) become red, green, blue, alpha.
void StorePixel(const std::uint8_t* src, std::size_t bpp, std::uint8_t* dst) {
    dst[0] = src[2];
    dst[1] = src[1];
    dst[2] = src[0];
    dst[3] = bpp == 4 ? src[3] : 255;
}

void FlipRows(std::vector<std::uint8_t>& pixels, std::size_t width, std::size_t height) {
    const std::size_t stride = width * 4;
    for (std::size_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom)
        std::swap_ranges(pixels.begin() + static_cast<std::ptrdiff_t>(top * stride),
                         pixels.begin() + static_cast<std::ptrdiff_t>((top + 1) * stride),
                         pixels.begin() + static_cast<std::ptrdiff_t>(bottom * stride));
}

} // namespace

std::array<std::uint8_t, 18> EncodeTGAHeader(std::int32_t width, std::int32_t height,
                                             std::uint8_t bitsPerPixel, std::uint8_t descriptor) {
    std::array<std::uint8_t, 18> h{};
    h[2] = 2;
    const auto w = static_cast<std::uint32_t>(width);
    const auto ht = static_cast<std::uint32_t>(height);
    h[12] = static_cast<std::uint8_t>(w & 0xFF);
    h[13] = static_cast<std::uint8_t>((w >> 8) & 0xFF);
    h[14] = static_cast<std::uint8_t>(ht & 0xFF);
    h[15] = static_cast<std::uint8_t>((ht >> 8) & 0xFF);
    h[16] = bitsPerPixel;
    h[17] = descriptor;
    return h;
}

bool TGASize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height) {
    TBinaryReader r(data);
    TTGAHeader h{};
    if (!r.Read(h)) return false;
    width = h.Width;
    height = h.Height;
    return true;
}

bool DecodeTGA(std::span<const std::uint8_t> data, TImageData& image) {
    image = TImageData{};
    TBinaryReader r(data);
    TTGAHeader h{};
    if (!r.Read(h)) return false;
    r.Skip(h.IdLength);
    if (h.ColorMapType == 1) r.Skip(std::uint64_t{h.ColorMapLength} * h.ColorMapEntrySize / 8);

    const std::size_t bpp = h.PixelDepth / 8u;
    // Grey, colour-mapped and 16-bit images are not read.
    if (bpp != 3 && bpp != 4) return false;
    const std::size_t width = h.Width;
    const std::size_t height = h.Height;
    const std::size_t count = width * height;
    if (count == 0 || count > MaxImagePixels) return false;

    const bool rle = h.ImageType >= 9;
    // Refuse before allocating when the file cannot hold that many pixels: uncompressed pixels take bpp bytes
    // each, a run-length packet of up to 128 pixels at least 1 + bpp bytes.
    if (rle) {
        const std::uint64_t packets = (r.Remaining() + bpp) / (1 + bpp);
        if (count > packets * 128) return false;
    } else if (!r.CanRead(count, bpp)) {
        return false;
    }

    std::vector<std::uint8_t> pixels(count * 4);
    std::uint8_t* out = pixels.data();
    if (!rle) {
        std::vector<std::uint8_t> raw;
        if (!r.ReadArray(raw, count * bpp)) return false;
        for (std::size_t i = 0; i < count; ++i)
            StorePixel(raw.data() + i * bpp, bpp, out + i * 4);
    } else {
        std::size_t stored = 0;
        std::uint8_t px[4] = {};
        while (stored < count) {
            std::uint8_t header = 0;
            if (!r.Read(header)) return false;
            const std::size_t n = (header & 127u) + 1u;
            if (header & 128u) {
                if (!r.ReadBytes(px, bpp)) return false;
                // Pixels of a packet beyond the image are dropped.
                for (std::size_t k = 0; k < n && stored < count; ++k, ++stored)
                    StorePixel(px, bpp, out + stored * 4);
            } else {
                for (std::size_t k = 0; k < n; ++k) {
                    if (!r.ReadBytes(px, bpp)) return false;
                    if (stored < count) StorePixel(px, bpp, out + stored++ * 4);
                }
            }
        }
    }
    if (h.Descriptor & TopLeftOrigin) FlipRows(pixels, width, height);

    image.Pixels = std::move(pixels);
    image.Width = static_cast<std::int32_t>(width);
    image.Height = static_cast<std::int32_t>(height);
    image.HasAlpha = bpp == 4;
    return true;
}

} // namespace tarvel
