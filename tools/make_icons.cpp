// tarvel-make-icons SVG ICONDIR SIZE...: renders the program's icon, drawn as SVG, into square PNG pictures
// of the given sizes, each written as ICONDIR/<size>x<size>/apps/<name>.png where <name> is the SVG file's
// name without its extension (the layout of an icon theme such as share/icons/hicolor). The build runs it so
// that only the SVG is kept in the repository.
#include <charconv>
#include <filesystem>
#include <iostream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <QImage>
#include <QPainter>
#include <QString>
#include <QSvgRenderer>

namespace fs = std::filesystem;

namespace {

constexpr int MaxSize = 1024;

// A size argument: a whole number of pixels from 1 to MaxSize, nothing else.
bool ParseSize(std::string_view text, int& size) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, size);
    return ec == std::errc() && ptr == end && size >= 1 && size <= MaxSize;
}

QImage Render(QSvgRenderer& svg, int size) {
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    svg.render(&painter, QRectF(0, 0, size, size));
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        std::cerr << "Usage: tarvel-make-icons SVG ICONDIR SIZE...\n";
        return 2;
    }
    const fs::path svgPath = argv[1];
    const fs::path iconDir = argv[2];
    std::vector<int> sizes;
    for (int i = 3; i < argc; ++i) {
        int size = 0;
        if (!ParseSize(argv[i], size)) {
            std::cerr << "tarvel-make-icons: not a size from 1 to " << MaxSize << ": " << argv[i] << '\n';
            return 2;
        }
        sizes.push_back(size);
    }

    QSvgRenderer svg(QString::fromStdString(svgPath.string()));
    if (!svg.isValid()) {
        std::cerr << "tarvel-make-icons: cannot read the SVG picture " << svgPath.string() << '\n';
        return 1;
    }
    const std::string name = svgPath.stem().string() + ".png";
    for (const int size : sizes) {
        const std::string edge = std::to_string(size);
        const fs::path folder = iconDir / (edge + "x" + edge) / "apps";
        std::error_code ec;
        fs::create_directories(folder, ec);
        if (ec) {
            std::cerr << "tarvel-make-icons: cannot create " << folder.string() << ": " << ec.message()
                      << '\n';
            return 1;
        }
        const fs::path out = folder / name;
        if (!Render(svg, size).save(QString::fromStdString(out.string()), "PNG")) {
            std::cerr << "tarvel-make-icons: cannot write " << out.string() << '\n';
            return 1;
        }
    }
    return 0;
}
