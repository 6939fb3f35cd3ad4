// JPEG through libjpeg. libjpeg's default error handler ends the process; ours jumps back and reports false.
#include <csetjmp>
#include <cstdio>

#include <jpeglib.h>

#include "images/uImages.h"

namespace tarvel {

namespace {

struct TJPEGError {
    jpeg_error_mgr Base; // first member: libjpeg hands us a pointer to it
    std::jmp_buf Jump;
};

[[noreturn]] void OnJPEGError(j_common_ptr info) {
    auto* err = reinterpret_cast<TJPEGError*>(info->err);
    std::longjmp(err->Jump, 1);
}

void OnJPEGMessage(j_common_ptr, int) {} // warnings are not shown

// Decodes the header, and with pixels the whole picture as top-down RGB rows. Kept free of objects with
// destructors between setjmp and the decoding calls, so that the jump skips nothing.
bool Decode(std::span<const std::uint8_t> data, bool pixels, std::int32_t& width, std::int32_t& height,
            std::vector<std::uint8_t>& rgb) {
    if (data.empty()) return false;
    jpeg_decompress_struct info{};
    TJPEGError err{};
    info.err = jpeg_std_error(&err.Base);
    err.Base.error_exit = OnJPEGError;
    err.Base.emit_message = OnJPEGMessage;
    if (setjmp(err.Jump)) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    jpeg_create_decompress(&info);
    // Progressive and multi-scan pictures keep whole-image buffers; beyond this libjpeg gives up with an
    // error.
    info.mem->max_memory_to_use = 512L * 1024 * 1024;
    jpeg_mem_src(&info, data.data(), static_cast<unsigned long>(data.size()));
    jpeg_read_header(&info, TRUE);
    if (info.image_width == 0 || info.image_height == 0 ||
        std::uint64_t{info.image_width} * info.image_height > MaxImagePixels) {
        jpeg_destroy_decompress(&info);
        return false;
    }
    width = static_cast<std::int32_t>(info.image_width);
    height = static_cast<std::int32_t>(info.image_height);
    if (pixels) {
        info.out_color_space = JCS_RGB;
        jpeg_start_decompress(&info);
        if (info.output_components != 3) {
            jpeg_destroy_decompress(&info);
            return false;
        }
        const std::size_t stride = std::size_t{info.output_width} * 3;
        rgb.resize(stride * info.output_height);
        while (info.output_scanline < info.output_height) {
            JSAMPROW row = rgb.data() + std::size_t{info.output_scanline} * stride;
            jpeg_read_scanlines(&info, &row, 1);
        }
        jpeg_finish_decompress(&info);
    }
    jpeg_destroy_decompress(&info);
    return true;
}

} // namespace

bool JPEGSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height) {
    std::vector<std::uint8_t> unused;
    return Decode(data, false, width, height, unused);
}

bool DecodeJPEG(std::span<const std::uint8_t> data, TImageData& image) {
    image = TImageData{};
    std::int32_t w = 0;
    std::int32_t h = 0;
    std::vector<std::uint8_t> rgb;
    if (!Decode(data, true, w, h, rgb)) return false;
    // The decoder gives red, green, blue; the bitmap conversion takes blue, green, red.
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3)
        std::swap(rgb[i], rgb[i + 2]);
    BitmapRowsToRGBA(rgb.data(), static_cast<std::size_t>(w) * 3, w, h, image.Pixels);
    image.Width = w;
    image.Height = h;
    image.HasAlpha = false;
    return true;
}

} // namespace tarvel
