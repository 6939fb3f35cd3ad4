// PNG decoder (libpng behind our error handler) on arbitrary bytes: a picture decoded has the size its
// header read gives, and holds four bytes per pixel.
#include <cstdint>
#include <cstdlib>

#include "images/uImages.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TImageData image;
    const bool decoded = DecodePNG({data, size}, image);
    std::int32_t w = 0;
    std::int32_t h = 0;
    const bool sized = PNGSize({data, size}, w, h);
    if (decoded && (!sized || w != image.Width || h != image.Height ||
                    image.Pixels.size() != static_cast<std::size_t>(w) * static_cast<std::size_t>(h) * 4))
        std::abort();
    return 0;
}
