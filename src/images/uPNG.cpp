// PNG through libpng: decoding (libpng's default error handler ends the process; ours jumps back and reports
// false) and encoding through QImage (QtGui's built-in PNG writer; no application object needed).
#include <csetjmp>
#include <cstring>
#include <new>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <png.h>

#include "images/uImages.h"

namespace tarvel {

namespace {

// The bytes libpng reads from, and how far it has come.
struct TPNGSource {
    std::span<const std::uint8_t> Data;
    std::size_t Pos = 0;
};

void ReadFromSource(png_structp png, png_bytep out, png_size_t count) {
    auto* src = static_cast<TPNGSource*>(png_get_io_ptr(png));
    if (count > src->Data.size() - src->Pos) png_error(png, "read past the end of the data");
    std::memcpy(out, src->Data.data() + src->Pos, count);
    src->Pos += count;
}

[[noreturn]] void OnPNGError(png_structp png, png_const_charp) {
    png_longjmp(png, 1);
}

void OnPNGWarning(png_structp, png_const_charp) {} // warnings are not shown

// Ancillary chunks (text, profiles) libpng may keep in memory: far more than a texture ever carries.
constexpr png_alloc_size_t MaxChunkBytes = 8u * 1024 * 1024;

// Deflate expands at most 1032 times (a 258-byte match in two bits); a picture whose rows need more than
// that from the whole file cannot be in it, and is refused before anything is sized for it.
constexpr std::uint64_t MaxDeflateRatio = 1032;

// libpng's read state, released on every path.
struct TPNGDecode {
    png_structp Png = nullptr;
    png_infop Info = nullptr;
    ~TPNGDecode() { png_destroy_read_struct(&Png, &Info, nullptr); }
};

// Reads the header, and with pixels the whole picture into bottom-up RGBA rows. Kept free of objects with
// destructors between setjmp and the decoding calls (the rows and their pointers are sized before), so that
// the jump skips nothing.
bool Decode(std::span<const std::uint8_t> data, TPNGDecode& d, bool pixels, TImageData& image,
            std::vector<png_bytep>& rows) {
    if (data.size() < 8 || png_sig_cmp(data.data(), 0, 8) != 0) return false;
    d.Png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, OnPNGError, OnPNGWarning);
    if (!d.Png) return false;
    d.Info = png_create_info_struct(d.Png);
    if (!d.Info) return false;
    TPNGSource source{data, 0};
    if (setjmp(png_jmpbuf(d.Png))) return false;
    png_set_read_fn(d.Png, &source, ReadFromSource);
    png_set_chunk_malloc_max(d.Png, MaxChunkBytes);
    png_read_info(d.Png, d.Info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int depth = 0;
    int colourType = 0;
    int interlace = 0;
    png_get_IHDR(d.Png, d.Info, &width, &height, &depth, &colourType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0 || std::uint64_t{width} * height > MaxImagePixels) return false;
    const std::uint64_t rowBytes = png_get_rowbytes(d.Png, d.Info);
    if (std::uint64_t{height} * (rowBytes + 1) > data.size() * MaxDeflateRatio) return false;
    image.Width = static_cast<std::int32_t>(width);
    image.Height = static_cast<std::int32_t>(height);
    image.HasAlpha = (colourType & PNG_COLOR_MASK_ALPHA) != 0 || png_get_valid(d.Png, d.Info, PNG_INFO_tRNS);
    if (!pixels) return true;

    // Everything becomes 8-bit red, green, blue, alpha: palettes and grey expanded, tRNS into alpha, 16-bit
    // samples cut to their high byte, opaque pictures given alpha 255.
    png_set_expand(d.Png);
    png_set_strip_16(d.Png);
    png_set_gray_to_rgb(d.Png);
    png_set_add_alpha(d.Png, 0xFF, PNG_FILLER_AFTER);
    png_set_interlace_handling(d.Png);
    png_read_update_info(d.Png, d.Info);
    if (png_get_rowbytes(d.Png, d.Info) != std::size_t{width} * 4) return false;
    // Row 0 of the result is the lowest row; the file starts at the top.
    const std::size_t stride = std::size_t{width} * 4;
    for (png_uint_32 y = 0; y < height; ++y)
        rows[y] = image.Pixels.data() + std::size_t{height - 1 - y} * stride;
    png_read_image(d.Png, rows.data());
    png_read_end(d.Png, nullptr);
    return true;
}

} // namespace

bool PNGSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height) {
    TImageData image;
    std::vector<png_bytep> rows;
    TPNGDecode d;
    if (!Decode(data, d, false, image, rows)) return false;
    width = image.Width;
    height = image.Height;
    return true;
}

bool DecodePNG(std::span<const std::uint8_t> data, TImageData& image) {
    image = TImageData{};
    TImageData header;
    std::vector<png_bytep> rows;
    {
        TPNGDecode d;
        if (!Decode(data, d, false, header, rows)) return false;
    }
    // The header was checked: the picture is sized before the decoder's jump buffer is set.
    try {
        image.Pixels.assign(
            static_cast<std::size_t>(header.Width) * static_cast<std::size_t>(header.Height) * 4, 0);
        rows.assign(static_cast<std::size_t>(header.Height), nullptr);
    } catch (const std::bad_alloc&) {
        // A picture the machine cannot hold is refused like any other.
        image = TImageData{};
        return false;
    }
    TPNGDecode d;
    if (!Decode(data, d, true, image, rows)) {
        image = TImageData{};
        return false;
    }
    return true;
}

bool EncodePNG(const TImageData& image, std::vector<std::uint8_t>& png) {
    png.clear();
    if (image.Width <= 0 || image.Height <= 0 ||
        image.Pixels.size() !=
            static_cast<std::size_t>(image.Width) * static_cast<std::size_t>(image.Height) * 4)
        return false;
    QImage picture(image.Width, image.Height,
                   image.HasAlpha ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888);
    if (picture.isNull()) return false;
    const std::size_t rowBytes = static_cast<std::size_t>(image.Width) * 4;
    for (std::int32_t y = 0; y < image.Height; ++y) {
        // Row 0 of the decoded picture is its lowest row; a PNG starts at the top.
        const std::uint8_t* src =
            image.Pixels.data() + static_cast<std::size_t>(image.Height - 1 - y) * rowBytes;
        std::uint8_t* dst = picture.scanLine(y);
        for (std::size_t i = 0; i < rowBytes; ++i)
            dst[i] = (!image.HasAlpha && i % 4 == 3) ? std::uint8_t{255} : src[i];
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    if (!buffer.open(QIODevice::WriteOnly) || !picture.save(&buffer, "PNG")) return false;
    png.assign(bytes.begin(), bytes.end());
    return !png.empty();
}

} // namespace tarvel
