// Windows bitmaps through QImage (QtGui's built-in BMP decoder; no application object needed).
#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QImageReader>

#include "images/uImages.h"

namespace tarvel {

namespace {

QByteArray Bytes(std::span<const std::uint8_t> data) {
    return QByteArray::fromRawData(reinterpret_cast<const char*>(data.data()),
                                   static_cast<qsizetype>(data.size()));
}

} // namespace

bool BMPSize(std::span<const std::uint8_t> data, std::int32_t& width, std::int32_t& height) {
    QByteArray bytes = Bytes(data);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "bmp");
    const QSize size = reader.size();
    if (!size.isValid() || size.isEmpty()) return false;
    width = size.width();
    height = size.height();
    return true;
}

bool DecodeBMP(std::span<const std::uint8_t> data, TImageData& image) {
    image = TImageData{};
    QImage picture;
    if (!picture.loadFromData(Bytes(data), "BMP") || picture.isNull()) return false;
    // A 24-bit device-independent bitmap: blue, green, red per pixel, scan lines top-down.
    picture = picture.convertToFormat(QImage::Format_BGR888);
    if (picture.isNull()) return false;
    BitmapRowsToRGBA(picture.constBits(), static_cast<std::size_t>(picture.bytesPerLine()), picture.width(),
                     picture.height(), image.Pixels);
    image.Width = picture.width();
    image.Height = picture.height();
    image.HasAlpha = false;
    return true;
}

} // namespace tarvel
