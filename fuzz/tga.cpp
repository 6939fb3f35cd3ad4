// TGA decoder (ours), and the JPEG and BMP decoders behind it, on arbitrary bytes.
#include <cstdint>

#include "images/uImages.h"

using namespace tarvel;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    TImageData image;
    DecodeTGA({data, size}, image);
    TImageData jpeg;
    DecodeJPEG({data, size}, jpeg);
    TImageData bmp;
    DecodeBMP({data, size}, bmp);
    return 0;
}
