/*
 * Builds PNG and PCX files in memory from a spec and, on top of that, the named sets of small seed
 * files. A PNG is put together chunk by chunk, its scan lines being given filter bytes and
 * compressed on the way; a PCX is a fixed header, run-length encoded lines and an optional
 * palette. Spec fields go into the file unchecked, so contradictory values produce a damaged file
 * instead of an error.
 */
#include "support/ImageTestFiles.h"

#include <cstring>
#include <stdexcept>

#include <zlib.h>

namespace testsupport {

namespace {

// PNG stores its integers with the high byte first: 13 becomes 00 00 00 0D.
void PutBig32(ImageBytes& out, std::uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(static_cast<std::uint8_t>(v >> shift));
}

// PCX stores its words with the low byte first: 300 becomes 2C 01.
void PutLittle16(ImageBytes& out, std::uint16_t v) {
    out.push_back(static_cast<std::uint8_t>(v & 0xFF));
    out.push_back(static_cast<std::uint8_t>(v >> 8));
}

ImageBytes Compressed(const ImageBytes& raw) {
    // compress2 takes the buffer's capacity in size and leaves the real length there.
    // compressBound is the worst case, so the buffer is large enough, and the resize below cuts
    // off the unused tail.
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    ImageBytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), 9) != Z_OK)
        throw std::runtime_error("zlib compress2 failed");
    out.resize(size);
    return out;
}

// A palette of 256 entries: entry i is (i, 255 - i, i * 7 mod 256).
ImageBytes RampPalette() {
    ImageBytes p;
    for (int i = 0; i < 256; ++i) {
        p.push_back(static_cast<std::uint8_t>(i));
        p.push_back(static_cast<std::uint8_t>(255 - i));
        // The product passes 255 from entry 37 on, hence the modulo: entry 40 is (40, 215, 24).
        p.push_back(static_cast<std::uint8_t>(i * 7 % 256));
    }
    return p;
}

} // namespace

ImageBytes PNGChunk(const char type[4], const ImageBytes& data) {
    ImageBytes out;
    PutBig32(out, static_cast<std::uint32_t>(data.size()));
    // The length field counts the data alone, but the CRC starts at the type, so the position
    // after the length is kept. An empty chunk such as IEND still takes 12 bytes.
    const std::size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    const uLong crc = crc32(0L, out.data() + typeAt, static_cast<uInt>(out.size() - typeAt));
    PutBig32(out, static_cast<std::uint32_t>(crc));
    return out;
}

ImageBytes PNGHeaderData(std::uint32_t width, std::uint32_t height, std::uint8_t depth,
                         std::uint8_t colourType, std::uint8_t interlace) {
    ImageBytes d;
    PutBig32(d, width);
    PutBig32(d, height);
    d.push_back(depth);
    d.push_back(colourType);
    d.push_back(0);
    d.push_back(0);
    d.push_back(interlace);
    return d;
}

PNGSpec PNGSpecOf(std::uint32_t width, std::uint32_t height, std::uint8_t depth, std::uint8_t colourType,
                  ImageBytes rows, ImageBytes palette, ImageBytes transparency) {
    PNGSpec s;
    s.Width = width;
    s.Height = height;
    s.Depth = depth;
    s.ColourType = colourType;
    s.Rows = std::move(rows);
    s.Palette = std::move(palette);
    s.Transparency = std::move(transparency);
    return s;
}

ImageBytes MakePNG(const PNGSpec& spec) {
    ImageBytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    auto append = [&out](const ImageBytes& b) { out.insert(out.end(), b.begin(), b.end()); };
    append(PNGChunk("IHDR",
                    PNGHeaderData(spec.Width, spec.Height, spec.Depth, spec.ColourType, spec.Interlace)));
    // PNG wants PLTE before tRNS and both before IDAT, so the order of these steps matters.
    if (!spec.Palette.empty()) append(PNGChunk("PLTE", spec.Palette));
    if (!spec.Transparency.empty()) append(PNGChunk("tRNS", spec.Transparency));
    ImageBytes stream = spec.Stream;
    // A height of 0 would divide by zero below; it leaves the stream empty, and IDAT then holds an
    // empty zlib stream.
    if (stream.empty() && spec.Height > 0) {
        // The row length comes from the data, not from width and depth: 12 bytes for 2 rows give 6
        // per row and a stream of 14 bytes with the filter bytes. Bytes left over by the division
        // are dropped.
        const std::size_t rowBytes = spec.Rows.size() / spec.Height;
        for (std::uint32_t y = 0; y < spec.Height; ++y) {
            stream.push_back(0);
            stream.insert(stream.end(), spec.Rows.begin() + static_cast<std::ptrdiff_t>(y * rowBytes),
                          spec.Rows.begin() + static_cast<std::ptrdiff_t>((y + 1) * rowBytes));
        }
    }
    append(PNGChunk("IDAT", Compressed(stream)));
    append(PNGChunk("IEND", {}));
    return out;
}

ImageBytes PCXRuns(const ImageBytes& bytes) {
    ImageBytes out;
    for (std::size_t i = 0; i < bytes.size();) {
        std::size_t n = 1;
        // The count shares its byte with the two marker bits and has six bits, hence the limit of
        // 63. A run of 100 bytes 0xC7 becomes FF C7 (63) and E5 C7 (37).
        while (i + n < bytes.size() && n < 63 && bytes[i + n] == bytes[i])
            ++n;
        // A single byte from 0xC0 up would be read as a count, so it gets a count of 1: C8 becomes
        // C1 C8.
        if (n > 1 || bytes[i] >= 0xC0) out.push_back(static_cast<std::uint8_t>(0xC0 | n));
        out.push_back(bytes[i]);
        i += n;
    }
    return out;
}

ImageBytes MakePCX(const PCXSpec& spec) {
    ImageBytes out = {0x0A, spec.Version, spec.Encoding, spec.BitsPerPixel};
    for (std::uint16_t v : {spec.XMin, spec.YMin, spec.XMax, spec.YMax, std::uint16_t{72}, std::uint16_t{72}})
        PutLittle16(out, v);
    // 16 bytes are written so far; these 49 bring the plane count to its fixed offset 65.
    out.resize(out.size() + 48 + 1, 0); // EGA palette, reserved
    out.push_back(spec.Planes);
    PutLittle16(out, spec.BytesPerLine);
    PutLittle16(out, 1); // palette type: colour
    out.resize(128, 0);
    const ImageBytes body = spec.Body.empty() ? PCXRuns(spec.Lines) : spec.Body;
    out.insert(out.end(), body.begin(), body.end());
    if (!spec.Palette.empty()) {
        out.push_back(0x0C);
        out.insert(out.end(), spec.Palette.begin(), spec.Palette.end());
    }
    return out;
}

std::vector<std::pair<std::string, ImageBytes>> PNGSeedFiles() {
    std::vector<std::pair<std::string, ImageBytes>> files;
    files.emplace_back("rgb8_2x2.png",
                       MakePNG(PNGSpecOf(2, 2, 8, 2, {255, 0, 0, 0, 255, 0, 0, 0, 255, 9, 9, 9})));
    files.emplace_back("rgba8_2x1.png", MakePNG(PNGSpecOf(2, 1, 8, 6, {1, 2, 3, 4, 5, 6, 7, 8})));
    // Two pixels share a byte: 01 20 holds the indexes 0, 1, 2 and a padding nibble. tRNS gives
    // index 0 alpha 0 and index 1 alpha 128; index 2 has no entry and stays opaque.
    files.emplace_back(
        "palette4_trns_3x1.png",
        MakePNG(PNGSpecOf(3, 1, 4, 3, {0x01, 0x20}, {10, 20, 30, 40, 50, 60, 70, 80, 90}, {0, 128})));
    files.emplace_back("grey16_2x1.png", MakePNG(PNGSpecOf(2, 1, 16, 0, {0x12, 0x34, 0xAB, 0xCD})));
    files.emplace_back("grey1_trns_9x1.png", MakePNG(PNGSpecOf(9, 1, 1, 0, {0xA5, 0x80}, {}, {0, 1})));
    // 2 x 2 RGB, Adam7: pass 1 holds (0, 0), pass 6 (1, 0), pass 7 the second row.
    PNGSpec interlaced = PNGSpecOf(2, 2, 8, 2, {});
    interlaced.Interlace = 1;
    // Each pass row starts with its own filter byte, which gives 4 + 4 + 7 bytes; the passes
    // without pixels add nothing.
    interlaced.Stream = {0, 1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 10, 11, 12};
    files.emplace_back("rgb8_interlaced_2x2.png", MakePNG(interlaced));
    return files;
}

std::vector<std::pair<std::string, ImageBytes>> PCXSeedFiles() {
    auto pcx = [](std::uint16_t w, std::uint16_t h, std::uint8_t planes, std::uint16_t bytesPerLine,
                  ImageBytes lines) {
        PCXSpec s;
        // The bounds in the header are inclusive, so a width of 3 is stored as XMax 2; w and h
        // must be at least 1.
        s.XMax = static_cast<std::uint16_t>(w - 1);
        s.YMax = static_cast<std::uint16_t>(h - 1);
        s.Planes = planes;
        s.BytesPerLine = bytesPerLine;
        s.Lines = std::move(lines);
        if (planes == 1) s.Palette = RampPalette();
        return s;
    };
    std::vector<std::pair<std::string, ImageBytes>> files;
    // Each line is 3 pixels and a padding byte; the three 200s are encoded as C3 C8.
    files.emplace_back("paletted_odd_3x2.pcx", MakePCX(pcx(3, 2, 1, 4, {0, 1, 2, 0, 200, 200, 200, 0})));
    files.emplace_back("rgb_2x2.pcx",
                       MakePCX(pcx(2, 2, 3, 2, {10, 11, 20, 21, 30, 31, 40, 41, 50, 51, 60, 61})));
    files.emplace_back("paletted_run_100x1.pcx", MakePCX(pcx(100, 1, 1, 100, ImageBytes(100, 0xC7))));
    return files;
}

} // namespace testsupport
