#include "tools/SkyFaces.h"

#include <cmath>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "images/uImages.h"

namespace fs = std::filesystem;

namespace tarvel {

namespace {

struct TRGB {
    double R, G, B;
};

TRGB Mix(const TRGB& a, const TRGB& b, double f) {
    return {a.R + (b.R - a.R) * f, a.G + (b.G - a.G) * f, a.B + (b.B - a.B) * f};
}

TRGB Scale(const TRGB& a, double f) {
    return {a.R * f, a.G * f, a.B * f};
}

// Not-a-number counts as 0.
double Clamp01(double x) {
    return x > 0.0 ? (x < 1.0 ? x : 1.0) : 0.0;
}

// 0 below edge0, 1 above edge1, a smooth cubic between (edge1 may be below edge0 for a falling step).
double SmoothStep(double edge0, double edge1, double x) {
    const double t = Clamp01((x - edge0) / (edge1 - edge0));
    return t * t * (3.0 - 2.0 * t);
}

// The point of a face from a = 2s - 1 and b = 2t - 1. The texel grid computes a and b directly, so that the
// texels at s and 1 - s get exactly opposite values and shared edges meet bit for bit.
TSkyPoint FacePoint(TSkyFace face, double a, double b) {
    const double y = 0.5 * b;
    switch (face) {
    case sfLeft:
        return {-1.0, y, -a};
    case sfRight:
        return {1.0, y, a};
    case sfBottom:
        return {b, -0.5, a};
    case sfTop:
        return {-b, 0.5, a};
    case sfFront:
        return {-a, y, 1.0};
    case sfBack:
        return {a, y, -1.0};
    }
    return {};
}

// ---------------------------------------------------------------------------------------------------------------
// Value noise: random values on the integer lattice, blended with a quintic fade. The lattice values come
// from an integer hash of the cell, so the pattern is fixed for good.

std::uint32_t LatticeHash(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
    std::uint32_t h = seed;
    h += static_cast<std::uint32_t>(x) * 0x8F6B21C5u;
    h += static_cast<std::uint32_t>(y) * 0xC2D3A7E9u;
    h += static_cast<std::uint32_t>(z) * 0xA54F1B3Du;
    h ^= h >> 16;
    h *= 0x7A3B5C1Du;
    h ^= h >> 15;
    h *= 0x9E2F4D63u;
    h ^= h >> 16;
    return h;
}

double LatticeValue(std::int32_t x, std::int32_t y, std::int32_t z, std::uint32_t seed) {
    return static_cast<double>(LatticeHash(x, y, z, seed) >> 8) * (1.0 / 16777216.0);
}

double Fade(double t) {
    return t * t * t * (t * (t * 6.0 - 15.0) + 10.0);
}

double Lerp(double a, double b, double f) {
    return a + (b - a) * f;
}

// 0..1, continuous with continuous first and second derivatives.
double ValueNoise(const TSkyPoint& p, std::uint32_t seed) {
    const double fx = std::floor(p.X), fy = std::floor(p.Y), fz = std::floor(p.Z);
    const auto x = static_cast<std::int32_t>(fx);
    const auto y = static_cast<std::int32_t>(fy);
    const auto z = static_cast<std::int32_t>(fz);
    const double u = Fade(p.X - fx), v = Fade(p.Y - fy), w = Fade(p.Z - fz);
    const auto corner = [&](std::int32_t dx, std::int32_t dy, std::int32_t dz) {
        return LatticeValue(x + dx, y + dy, z + dz, seed);
    };
    const double x00 = Lerp(corner(0, 0, 0), corner(1, 0, 0), u);
    const double x10 = Lerp(corner(0, 1, 0), corner(1, 1, 0), u);
    const double x01 = Lerp(corner(0, 0, 1), corner(1, 0, 1), u);
    const double x11 = Lerp(corner(0, 1, 1), corner(1, 1, 1), u);
    return Lerp(Lerp(x00, x10, v), Lerp(x01, x11, v), w);
}

// A rotation (rows (2, -1, 2), (2, 2, -1), (-1, 2, 2) over 3) turns each octave against the last, so that the
// lattice's axes do not line up from one octave to the next.
TSkyPoint NextOctave(const TSkyPoint& p, double lacunarity) {
    constexpr double k = 1.0 / 3.0;
    return {lacunarity * k * (2.0 * p.X - p.Y + 2.0 * p.Z) + 17.31,
            lacunarity * k * (2.0 * p.X + 2.0 * p.Y - p.Z) - 5.87,
            lacunarity * k * (-p.X + 2.0 * p.Y + 2.0 * p.Z) + 9.13};
}

// Octaves of value noise, each of twice the frequency and half the weight of the one before; 0..1, about 0.5
// on average. footprint is the size of a texel in units of the first octave: an octave whose waves would come
// closer than a few texels gives way to its average, so that fine detail does not turn into speckle where the
// pattern is squeezed (near the horizon).
double Fbm(TSkyPoint p, int octaves, std::uint32_t seed, double footprint) {
    double sum = 0.0, weight = 1.0, total = 0.0, cycles = footprint;
    for (int i = 0; i < octaves; ++i) {
        const double keep = 1.0 - SmoothStep(0.15, 0.4, cycles);
        if (keep > 0.0)
            sum += weight * (keep * ValueNoise(p, seed + static_cast<std::uint32_t>(i)) + (1.0 - keep) * 0.5);
        else
            sum += weight * 0.5;
        total += weight;
        weight *= 0.5;
        cycles *= 2.0;
        p = NextOctave(p, 2.0);
    }
    return sum / total;
}

// ---------------------------------------------------------------------------------------------------------------
// The look.

constexpr TRGB Zenith{0.23, 0.46, 0.81};
constexpr TRGB Horizon{0.80, 0.86, 0.92};
constexpr TRGB HorizonGlow{0.91, 0.93, 0.95};
constexpr TRGB Haze{0.69, 0.74, 0.79};
constexpr TRGB Nadir{0.55, 0.60, 0.66};
constexpr TRGB CloudLit{0.99, 0.99, 1.0};
constexpr TRGB CloudShade{0.76, 0.79, 0.85};

// The angle a texel of the shipped pictures covers at most, in radians (near the middle of the top and
// bottom).
constexpr double TexelAngle = 0.008;

// Clouds float on a flat layer above the eye: a direction of elevation sine e meets it at (x, z) / (e +
// lift), which squeezes them together towards the horizon like a real cloud deck.
constexpr double CloudLift = 0.18;
constexpr double CloudScale = 1.6;
constexpr int CloudOctaves = 5;

// How much cloud covers a direction above the horizon (0..1), and how thick it is there (0..1).
void Clouds(const TSkyPoint& d, double& cover, double& thickness) {
    const double e = d.Y;
    const double fade = SmoothStep(0.03, 0.30, e);
    cover = 0.0;
    thickness = 0.0;
    if (fade <= 0.0) return;
    const double k = 1.0 / (e + CloudLift);
    // Along the elevation the layer's coordinates change about k^2 times as fast as the angle.
    const double footprint = CloudScale * TexelAngle * (1.0 + CloudLift * e) * k * k;
    const TSkyPoint p{CloudScale * d.X * k, CloudScale * d.Z * k, 0.5};
    const double n = Fbm(p, CloudOctaves, 0x5EEDC10Du, footprint);
    cover = fade * SmoothStep(0.48, 0.72, n);
    thickness = SmoothStep(0.58, 0.85, n);
}

TRGB SkyAbove(const TSkyPoint& d) {
    const double e = d.Y;
    const double up = 1.0 - (1.0 - e) * (1.0 - e) * (1.0 - e);
    TRGB c = Mix(Horizon, Zenith, up);
    double cover = 0.0, thickness = 0.0;
    Clouds(d, cover, thickness);
    const TRGB cloud = Mix(CloudLit, CloudShade, 0.6 * thickness);
    return Mix(c, cloud, 0.92 * cover);
}

TRGB HazeBelow(const TSkyPoint& d) {
    const double g = -d.Y;
    TRGB c = Mix(Horizon, Haze, SmoothStep(0.0, 0.35, g));
    c = Mix(c, Nadir, SmoothStep(0.3, 1.0, g));
    // A faint mottling, so that the haze does not look like a flat fill.
    constexpr double scale = 2.5;
    const double m = Fbm({scale * d.X, scale * d.Y, scale * d.Z}, 3, 0x4A2E7F11u, scale * TexelAngle);
    return Scale(c, 1.0 + 0.08 * (m - 0.5) * SmoothStep(0.02, 0.2, g));
}

std::uint8_t ToByte(double x) {
    return static_cast<std::uint8_t>(std::floor(Clamp01(x) * 255.0 + 0.5));
}

} // namespace

TSkyPoint SkyBoxPoint(TSkyFace face, double s, double t) {
    return FacePoint(face, 2.0 * s - 1.0, 2.0 * t - 1.0);
}

TSkyColour SkyColour(TSkyPoint direction) {
    const double length =
        std::sqrt(direction.X * direction.X + direction.Y * direction.Y + direction.Z * direction.Z);
    const TSkyPoint d{direction.X / length, direction.Y / length, direction.Z / length};
    // Both sides of the horizon start from the same colour; a soft bright band covers the meeting.
    TRGB c = d.Y >= 0.0 ? SkyAbove(d) : HazeBelow(d);
    const double band = d.Y / 0.05;
    c = Mix(c, HorizonGlow, 0.55 / (1.0 + band * band));
    return {ToByte(c.R), ToByte(c.G), ToByte(c.B)};
}

std::vector<std::uint8_t> MakeSkyBoxFace(TSkyFace face, std::int32_t size) {
    if (size < 2) return {};
    const auto n = static_cast<std::size_t>(size);
    std::vector<std::uint8_t> rgb(n * n * 3);
    const double last = static_cast<double>(size - 1);
    std::size_t o = 0;
    for (std::int32_t r = 0; r < size; ++r) {
        const double b = static_cast<double>(2 * r - (size - 1)) / last;
        for (std::int32_t i = 0; i < size; ++i) {
            const double a = static_cast<double>(2 * i - (size - 1)) / last;
            const TSkyColour c = SkyColour(FacePoint(face, a, b));
            rgb[o++] = c.R;
            rgb[o++] = c.G;
            rgb[o++] = c.B;
        }
    }
    return rgb;
}

std::vector<std::uint8_t> EncodeSkyBoxTGA(const std::vector<std::uint8_t>& rgb, std::int32_t size) {
    const auto header = EncodeTGAHeader(size, size, 24, 0);
    std::vector<std::uint8_t> file(header.begin(), header.end());
    file.reserve(header.size() + rgb.size());
    for (std::size_t i = 0; i + 2 < rgb.size(); i += 3) {
        file.push_back(rgb[i + 2]);
        file.push_back(rgb[i + 1]);
        file.push_back(rgb[i]);
    }
    return file;
}

bool WriteSkyBox(const std::string& folder, std::int32_t size, std::string& error) {
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) {
        error = "cannot create " + folder + ": " + ec.message();
        return false;
    }
    for (const TSkyFace face : SkyFaces) {
        const fs::path target = fs::path(folder) / (SkyFaceName(DefaultSkyName, face) + ".tga");
        fs::path temporary = target;
        temporary += ".tmp";
        const std::vector<std::uint8_t> file = EncodeSkyBoxTGA(MakeSkyBoxFace(face, size), size);
        {
            std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(file.data()), static_cast<std::streamsize>(file.size()));
            out.close();
            if (!out) {
                fs::remove(temporary, ec);
                error = "cannot write " + temporary.string();
                return false;
            }
        }
        fs::rename(temporary, target, ec);
        if (ec) {
            error = "cannot rename " + temporary.string() + " to " + target.string() + ": " + ec.message();
            fs::remove(temporary, ec);
            return false;
        }
    }
    return true;
}

} // namespace tarvel
