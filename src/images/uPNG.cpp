// PNG encoding through QImage (QtGui's built-in PNG writer; no application object needed).
#include <QBuffer>
#include <QByteArray>
#include <QImage>

#include "images/uImages.h"

namespace tarvel {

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
