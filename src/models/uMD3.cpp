#include "models/uMD3.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <new>

#include "io/BinaryReader.h"
#include "io/FileIO.h"
#include "io/ModelSave.h"
#include "math/uCalc.h"
#include "models/LoadReason.h"

namespace tarvel {

namespace {

constexpr long double TwoPi = 2.0L * std::numbers::pi_v<long double>;

// Absolute position p + offset, or -1 when it would be negative.
std::int64_t At(std::int64_t p, std::int32_t offset) {
    const std::int64_t r = p + offset;
    return r < 0 ? -1 : r;
}

bool TrianglesValid(const TSurface& s) {
    for (const TMD3Triangle& t : s.Triangles)
        for (std::int32_t i : t.Indexes)
            if (i < 0 || i >= s.NumVerts) return false;
    return true;
}

// The first triangle corner of a surface that TrianglesValid refuses.
std::string TriangleReason(const std::string& section, const TSurface& s) {
    for (std::size_t t = 0; t < s.Triangles.size(); ++t)
        for (std::int32_t i : s.Triangles[t].Indexes)
            if (i < 0 || i >= s.NumVerts)
                return IndexReason(section, "triangle", t, "refers to", "vertex", i,
                                   static_cast<std::uint64_t>(s.NumVerts));
    return section + ": invalid triangles";
}

} // namespace

std::string ArrayToName(const char* name, std::size_t size) {
    const void* z = std::memchr(name, 0, size);
    return std::string(name, z ? static_cast<std::size_t>(static_cast<const char*>(z) - name) : size);
}

void NameToArray(const std::string& text, char* dest, std::size_t size) {
    const std::size_t n = std::min(text.size(), size);
    std::memcpy(dest, text.data(), n);
    std::memset(dest + n, 0, size - n);
}

std::int16_t PackVertexCoordinate(float v, std::int32_t& clamped) {
    const float scaled = std::nearbyint(v * 64.0f);
    if (scaled >= -32768.0f && scaled <= 32767.0f) return static_cast<std::int16_t>(scaled);
    ++clamped;
    if (std::isnan(scaled)) return 0;
    return scaled < 0.0f ? std::int16_t{-32768} : std::int16_t{32767};
}

TVector DecodeNormal(std::uint16_t n) {
    const long double lat = static_cast<long double>((n >> 8) & 0xFF) * TwoPi / 255.0L;
    const long double lng = static_cast<long double>(n & 0xFF) * TwoPi / 255.0L;
    return {static_cast<float>(std::cos(lat) * std::sin(lng)),
            static_cast<float>(std::sin(lat) * std::sin(lng)), static_cast<float>(std::cos(lng))};
}

std::uint16_t EncodeNormal(const TVector& v) {
    if (VectorEquals(v, UnitZ())) return 0;
    if (VectorEquals(v, NegUnitZ())) return 128;
    const long double a = std::atan2(static_cast<long double>(v.Y), static_cast<long double>(v.X));
    // Clamped so that a component a hair above 1 (or NaN) cannot make the angle undefined.
    long double z = static_cast<long double>(v.Z);
    if (!(z >= -1.0L)) z = -1.0L;
    if (z > 1.0L) z = 1.0L;
    const long double b = std::acos(z);
    const long long lat = std::llrint(a * 255.0L / TwoPi) & 0xFF; // ties to even (default rounding)
    const long long lng = std::llrint(b * 255.0L / TwoPi) & 0xFF;
    return static_cast<std::uint16_t>((lat << 8) | lng);
}

void TMD3::Recycle() {
    // The emptied surfaces keep their storage for the load that follows (see TakeSurfaces). Stacked last to
    // first, so that the next load's surface i gets the storage of surface i (the same file loaded again
    // allocates nothing).
    for (auto it = Header.Surfaces.rbegin(); it != Header.Surfaces.rend(); ++it) {
        it->Shaders.clear();
        it->Triangles.clear();
        it->TexCoords.clear();
        it->Vertices.clear();
        Spare_.push_back(std::move(*it));
    }
    Header.Frames.clear();
    Header.Tags.clear();
    Header.Surfaces.clear();
    Header.NumFrames = 0;
    Header.NumTags = 0;
    Header.NumSurfaces = 0;
    Header.NumSkins = 0;
}

void TMD3::Clear() {
    Recycle();
    // Nothing is kept for a later load: a cleared model holds no memory.
    std::vector<TSurface>().swap(Spare_);
    std::vector<TSurface>().swap(Header.Surfaces);
    std::vector<TMD3Frame>().swap(Header.Frames);
    std::vector<TMD3Tag>().swap(Header.Tags);
}

std::uint64_t TMD3::HeldBytes() const {
    auto bytes = [](const auto& v) { return static_cast<std::uint64_t>(v.capacity()) * sizeof(v[0]); };
    std::uint64_t total = bytes(Header.Frames) + bytes(Header.Tags) + bytes(Header.Surfaces) + bytes(Spare_);
    for (const std::vector<TSurface>* list : {&Header.Surfaces, &Spare_})
        for (const TSurface& s : *list)
            total += bytes(s.Shaders) + bytes(s.Triangles) + bytes(s.TexCoords) + bytes(s.Vertices);
    return total;
}

bool TMD3::IsMD3() const {
    return std::memcmp(Header.Ident, "IDP3", 4) == 0;
}

bool TMD3::LoadFromFile(const std::string& fileName) {
    Recycle();
    // One read buffer per thread, kept between loads: fresh memory for every file costs more than parsing it.
    thread_local std::vector<std::uint8_t> buffer;
    bool ok = ReadModelFile(fileName, buffer, "IDP3", LoadError_) && LoadFromMemory(buffer);
    if (buffer.capacity() > (64u << 20)) std::vector<std::uint8_t>().swap(buffer);
    return ok;
}

bool TMD3::LoadFromMemory(std::span<const std::uint8_t> data) {
    Recycle();
    LoadError_.clear();
    std::string& why = LoadError_;
    const std::uint64_t size = data.size();
    try {
        TBudgetReader r(data);
        THeaderFields& h = Header;
        if (!r.Read(h) || !IsMD3()) return Fail(why, HeaderReason("an MD3 file", data, "IDP3", HeaderSize()));
        if (h.NumFrames < 0) return Fail(why, NegativeCountReason("the header", "NumFrames", h.NumFrames));
        if (h.NumTags < 0) return Fail(why, NegativeCountReason("the header", "NumTags", h.NumTags));
        if (h.NumSurfaces < 0)
            return Fail(why, NegativeCountReason("the header", "NumSurfaces", h.NumSurfaces));
        const auto frames = static_cast<std::uint64_t>(h.NumFrames);

        if (!r.Seek(h.OfsFrames) || !r.ReadArray(Header.Frames, frames))
            return Fail(why, SectionReason("frames", h.OfsFrames, frames, sizeof(TMD3Frame), size));

        if (h.NumTags > 0) {
            const std::uint64_t count = frames * static_cast<std::uint64_t>(h.NumTags);
            // Frame after frame, back to back: one bounds check covers them all.
            if (!r.Seek(h.OfsTags) || !r.ReadArray(Header.Tags, count))
                return Fail(why, SectionReason("tags", h.OfsTags, count, sizeof(TMD3Tag), size));
        }

        // Every surface needs at least its header: refuse absurd counts before allocating.
        if (static_cast<std::uint64_t>(h.NumSurfaces) > r.Size() / 108)
            return Fail(why, CountReason("header", "NumSurfaces", static_cast<std::uint64_t>(h.NumSurfaces),
                                         SurfaceHeaderSize(), size));
        TakeSurfaces(static_cast<std::size_t>(h.NumSurfaces));
        std::int64_t p = h.OfsSurfaces;
        for (int i = 0; i < h.NumSurfaces; ++i) {
            TSurface& s = Header.Surfaces[static_cast<std::size_t>(i)];
            TSurfaceFields& sh = s;
            if (!r.Seek(p) || !r.Read(sh))
                return Fail(why, SectionReason(Numbered("surface", static_cast<std::uint64_t>(i)) + " header",
                                               p, 1, SurfaceHeaderSize(), size));
            // Named only when a check fails: a load that succeeds builds no text.
            const auto section = [&] { return Numbered("surface", static_cast<std::uint64_t>(i), s.Name); };
            if (s.NumShaders < 0)
                return Fail(why, NegativeCountReason(section(), "NumShaders", s.NumShaders));
            if (s.NumTriangles < 0)
                return Fail(why, NegativeCountReason(section(), "NumTriangles", s.NumTriangles));
            if (s.NumVerts < 0) return Fail(why, NegativeCountReason(section(), "NumVerts", s.NumVerts));
            const auto verts = static_cast<std::uint64_t>(s.NumVerts);
            if (!r.Seek(At(p, s.OfsShaders)) ||
                !r.ReadArray(s.Shaders, static_cast<std::uint64_t>(s.NumShaders)))
                return Fail(why, SectionReason(section() + ": shaders", p + s.OfsShaders,
                                               static_cast<std::uint64_t>(s.NumShaders), sizeof(TMD3Shader),
                                               size));
            if (!r.Seek(At(p, s.OfsTriangles)) ||
                !r.ReadArray(s.Triangles, static_cast<std::uint64_t>(s.NumTriangles)))
                return Fail(why, SectionReason(section() + ": triangles", p + s.OfsTriangles,
                                               static_cast<std::uint64_t>(s.NumTriangles),
                                               sizeof(TMD3Triangle), size));
            if (!r.Seek(At(p, s.OfsST)) || !r.ReadArray(s.TexCoords, verts))
                return Fail(why, SectionReason(section() + ": texture coordinates", p + s.OfsST, verts,
                                               sizeof(TMD3TexCoord), size));
            FlipTexCoords(i);
            if (!r.Seek(At(p, s.OfsXyzNormals)) || !r.ReadArray(s.Vertices, verts * frames))
                return Fail(why, SectionReason(section() + ": vertices", p + s.OfsXyzNormals, verts * frames,
                                               sizeof(TMD3Vertex), size));
            if (!TrianglesValid(s)) return Fail(why, TriangleReason(section(), s));
            p += s.OfsEnd;
        }
        return true;
    } catch (const std::bad_alloc&) {
        return Fail(why, OutOfMemoryReason);
    } catch (const std::length_error&) {
        return Fail(why, OutOfMemoryReason);
    }
}

void TMD3::TakeSurfaces(std::size_t count) {
    Header.Surfaces.clear();
    Header.Surfaces.reserve(count);
    while (Header.Surfaces.size() < count && !Spare_.empty()) {
        Header.Surfaces.push_back(std::move(Spare_.back()));
        Spare_.pop_back();
        static_cast<TSurfaceFields&>(Header.Surfaces.back()) = TSurfaceFields{};
    }
    Header.Surfaces.resize(count);
}

std::int64_t TMD3::FramesSize() const {
    return std::int64_t{Header.NumFrames} * 56;
}

std::int64_t TMD3::TagsSize() const {
    return std::int64_t{Header.NumFrames} * Header.NumTags * 112;
}

bool TMD3::ValidSurface(int surface) const {
    return surface >= 0 && surface < Header.NumSurfaces &&
           static_cast<std::size_t>(surface) < Header.Surfaces.size();
}

std::int64_t TMD3::ShadersSize(int surface) const {
    return ValidSurface(surface)
               ? std::int64_t{Header.Surfaces[static_cast<std::size_t>(surface)].NumShaders} * 68
               : 0;
}

std::int64_t TMD3::TrianglesSize(int surface) const {
    return ValidSurface(surface)
               ? std::int64_t{Header.Surfaces[static_cast<std::size_t>(surface)].NumTriangles} * 12
               : 0;
}

std::int64_t TMD3::TexCoordsSize(int surface) const {
    return ValidSurface(surface)
               ? std::int64_t{Header.Surfaces[static_cast<std::size_t>(surface)].NumVerts} * 8
               : 0;
}

std::int64_t TMD3::VerticesSize(int surface) const {
    return ValidSurface(surface) ? std::int64_t{Header.Surfaces[static_cast<std::size_t>(surface)].NumVerts} *
                                       Header.NumFrames * 8
                                 : 0;
}

std::int64_t TMD3::SurfaceSize(int surface) const {
    if (!ValidSurface(surface)) return 0;
    return 108 + ShadersSize(surface) + TrianglesSize(surface) + TexCoordsSize(surface) +
           VerticesSize(surface);
}

std::int64_t TMD3::SurfacesSize() const {
    std::int64_t total = 0;
    for (int i = 0; i < Header.NumSurfaces; ++i)
        total += SurfaceSize(i);
    return total;
}

void TMD3::FlipTexCoords(int surface) {
    if (surface < 0 || static_cast<std::size_t>(surface) >= Header.Surfaces.size()) return;
    for (TMD3TexCoord& t : Header.Surfaces[static_cast<std::size_t>(surface)].TexCoords)
        t.T = 1.0f - t.T;
}

void TMD3::SetShaderName(int surface, const std::string& text) {
    if (!ValidSurface(surface)) return;
    TSurface& s = Header.Surfaces[static_cast<std::size_t>(surface)];
    if (s.NumShaders < 1 || s.Shaders.empty()) return;
    NameToArray(text, s.Shaders[0].Name);
}

namespace {

// Writes the first count records of v; false when the array holds fewer (a model that contradicts its
// counts).
template <typename Sink, typename T>
bool WriteRecords(Sink& sink, const std::vector<T>& v, std::int64_t count) {
    if (count < 0 || static_cast<std::uint64_t>(count) > v.size()) return false;
    return sink.Write(v.data(), static_cast<std::uint64_t>(count) * sizeof(T));
}

} // namespace

template <typename Sink> bool TMD3::WriteTo(Sink& sink) {
    THeader& h = Header;
    if (h.NumSurfaces < 0 || static_cast<std::size_t>(h.NumSurfaces) > h.Surfaces.size()) return false;
    const std::int64_t ofsFrames = 108;
    const std::int64_t ofsTags = ofsFrames + FramesSize();
    const std::int64_t ofsSurfaces = ofsTags + TagsSize();
    const std::int64_t ofsEnd = ofsSurfaces + SurfacesSize();
    if (ofsEnd > INT32_MAX) return false; // offsets would not fit the format
    h.OfsFrames = static_cast<std::int32_t>(ofsFrames);
    h.OfsTags = static_cast<std::int32_t>(ofsTags);
    h.OfsSurfaces = static_cast<std::int32_t>(ofsSurfaces);
    h.OfsEnd = static_cast<std::int32_t>(ofsEnd);
    for (int i = 0; i < h.NumSurfaces; ++i) {
        TSurface& s = h.Surfaces[static_cast<std::size_t>(i)];
        s.OfsShaders = 108;
        s.OfsTriangles = static_cast<std::int32_t>(s.OfsShaders + ShadersSize(i));
        s.OfsST = static_cast<std::int32_t>(s.OfsTriangles + TrianglesSize(i));
        s.OfsXyzNormals = static_cast<std::int32_t>(s.OfsST + TexCoordsSize(i));
        s.OfsEnd = static_cast<std::int32_t>(s.OfsXyzNormals + VerticesSize(i));
    }
    const THeaderFields& hf = h;
    if (!sink.Write(&hf, sizeof hf)) return false;
    if (!WriteRecords(sink, h.Frames, h.NumFrames)) return false;
    if (!WriteRecords(sink, h.Tags, TagsSize() / 112)) return false;
    for (int i = 0; i < h.NumSurfaces; ++i) {
        TSurface& s = h.Surfaces[static_cast<std::size_t>(i)];
        const TSurfaceFields& sf = s;
        if (!sink.Write(&sf, sizeof sf)) return false;
        if (!WriteRecords(sink, s.Shaders, s.NumShaders)) return false;
        if (!WriteRecords(sink, s.Triangles, s.NumTriangles)) return false;
        // The file stores t as the game reads it; the model keeps it flipped, and stays untouched here.
        if (s.NumVerts < 0 || static_cast<std::size_t>(s.NumVerts) > s.TexCoords.size()) return false;
        std::vector<TMD3TexCoord> stored(s.TexCoords.begin(), s.TexCoords.begin() + s.NumVerts);
        for (TMD3TexCoord& t : stored)
            t.T = 1.0f - t.T;
        if (!WriteRecords(sink, stored, s.NumVerts)) return false;
        if (!WriteRecords(sink, s.Vertices, VerticesSize(i) / 8)) return false;
    }
    return true;
}

std::vector<std::uint8_t> TMD3::SaveToMemory() {
    return SaveToMemoryWith([this](auto& sink) { return WriteTo(sink); });
}

bool TMD3::SaveToFile(const std::string& fileName) {
    TSafeFileWriter file(fileName);
    try {
        std::vector<std::uint8_t> bytes;
        TMemorySink sink{bytes};
        if (!WriteTo(sink)) return false;
        if (!file.Write(bytes.data(), bytes.size())) return false;
    } catch (const std::bad_alloc&) {
        return false;
    }
    return file.Commit();
}

// ---------------------------------------------------------------------------------------------
// Structural edits

void TMD3::AddTag(const TMD3Tag& tag) {
    const int t = Header.NumTags;
    const int f = Header.NumFrames;
    Header.NumTags = t + 1;
    const auto T = static_cast<std::size_t>(t);
    const auto F = static_cast<std::size_t>(f < 0 ? 0 : f);
    std::vector<TMD3Tag>& tags = Header.Tags;
    tags.resize(F * (T + 1));
    // From the last frame to the first, and the last tag to the first: nothing is overwritten before it
    // moves.
    for (std::size_t fi = F; fi-- > 0;) {
        for (std::size_t ti = T; ti-- > 0;)
            tags[fi * (T + 1) + ti] = tags[fi * T + ti];
        tags[fi * (T + 1) + T] = tag;
    }
}

void TMD3::DeleteFrame(int index) {
    const int f = Header.NumFrames;
    if (f == 1 || index < 0 || index >= f) return;
    const auto F = static_cast<std::size_t>(f);
    const auto idx = static_cast<std::size_t>(index);
    Header.Frames.erase(Header.Frames.begin() + static_cast<std::ptrdiff_t>(idx));
    const auto T = static_cast<std::size_t>(Header.NumTags);
    if (T > 0 && Header.Tags.size() >= F * T) {
        auto first = Header.Tags.begin() + static_cast<std::ptrdiff_t>(idx * T);
        Header.Tags.erase(first, first + static_cast<std::ptrdiff_t>(T));
        Header.Tags.resize((F - 1) * T);
    }
    for (TSurface& s : Header.Surfaces) {
        s.NumFrames = f - 1;
        const auto V = static_cast<std::size_t>(s.NumVerts);
        if (V == 0 || s.Vertices.size() < F * V) continue;
        // The array keeps its length; the last frame's worth of entries is left over.
        std::copy(s.Vertices.begin() + static_cast<std::ptrdiff_t>((idx + 1) * V),
                  s.Vertices.begin() + static_cast<std::ptrdiff_t>(F * V),
                  s.Vertices.begin() + static_cast<std::ptrdiff_t>(idx * V));
    }
    Header.NumFrames = f - 1;
}

bool TMD3::AddFrameFromFile(const std::string& fileName, std::string& message) {
    return AppendFrames(fileName, false, message);
}

bool TMD3::AddFramesFromFile(const std::string& fileName, std::string& message) {
    return AppendFrames(fileName, true, message);
}

bool TMD3::AppendFrames(const std::string& fileName, bool allFrames, std::string& message) {
    message.clear();
    const std::string file = ExtractFileName(fileName);
    const char Q = '"';
    std::vector<std::uint8_t> data;
    ReadWholeFile(fileName, data, "IDP3"); // throws when the file cannot be opened
    try {
        TBudgetReader r(data);
        TMD3 other;
        THeader& oh = other.Header;
        THeaderFields& ohf = oh;
        if (!r.Read(ohf)) {
            message = "Could not read header: " + file;
            return false;
        }
        if (!other.IsMD3()) {
            message = "No MD3 format: " + file;
            return false;
        }
        if (oh.NumFrames == 0) {
            message = "No frame-data: " + file;
            return false;
        }
        if (oh.NumTags != Header.NumTags) {
            message = "Number of tags not equal: " + file;
            return false;
        }
        if (oh.NumFrames < 0 || !r.Seek(oh.OfsFrames) ||
            !r.ReadArray(oh.Frames, static_cast<std::uint64_t>(oh.NumFrames))) {
            message = "Error reading frame-data: " + file;
            return false;
        }
        const auto T = static_cast<std::size_t>(oh.NumTags < 0 ? 0 : oh.NumTags);
        const auto n = static_cast<std::size_t>(oh.NumFrames);
        if (T > 0) {
            if (!r.Seek(oh.OfsTags) || !r.ReadArray(oh.Tags, static_cast<std::uint64_t>(n) * T)) {
                message = "Error reading tag-data: " + file;
                return false;
            }
            const int F = Header.NumFrames;
            if (F > 0 && Header.Tags.size() >= static_cast<std::size_t>(F) * T) {
                for (std::size_t k = 0; k < n; ++k) {
                    const std::size_t mine = std::min(k, static_cast<std::size_t>(F - 1));
                    const std::string theirs = ArrayToName(oh.Tags[k * T].Name);
                    const std::string expected = ArrayToName(Header.Tags[mine * T].Name);
                    if (theirs != expected) {
                        message = "Tag " + std::string(1, Q) + theirs + Q + " found, expected " + Q +
                                  expected + Q + " in: " + file;
                        return false;
                    }
                }
            }
        }
        if (oh.NumSurfaces != Header.NumSurfaces) {
            message = "Number of surfaces not equal: " + file;
            return false;
        }
        const std::size_t needed = allFrames ? n : 1;
        const auto S = static_cast<std::size_t>(Header.NumSurfaces);
        oh.Surfaces.resize(S);
        std::int64_t p = oh.OfsSurfaces;
        for (std::size_t i = 0; i < S; ++i) {
            TSurface& os = oh.Surfaces[i];
            const TSurface& mine = Header.Surfaces[i];
            TSurfaceFields& osf = os;
            if (!r.Seek(p) || !r.Read(osf)) {
                message = "Error reading surface[" + std::to_string(i) + "]-header: " + file;
                return false;
            }
            const std::string name = Q + ArrayToName(os.Name) + Q;
            if (os.NumShaders != mine.NumShaders) {
                message = "Number of shaders not equal for surface[" + name + "]: " + file;
                return false;
            }
            if (os.NumTriangles != mine.NumTriangles) {
                message = "Number of triangles not equal for surface[" + name + "]: " + file;
                return false;
            }
            if (os.NumVerts != mine.NumVerts) {
                message = "Number of vertexes not equal for surface[" + name + "]: " + file;
                return false;
            }
            // Its own frame count must also cover every frame that is taken over.
            const std::int64_t ownFrames = os.NumFrames;
            if (ownFrames < 0 || static_cast<std::uint64_t>(ownFrames) < needed ||
                !r.Seek(At(p, os.OfsXyzNormals)) ||
                !r.ReadArray(os.Vertices, static_cast<std::uint64_t>(os.NumVerts) *
                                              static_cast<std::uint64_t>(ownFrames))) {
                message = "Error reading vertex-data for surface[" + name + "]: " + file;
                return false;
            }
            p += os.OfsEnd;
        }

        // Every check passed: the longer arrays are built first and take the place of the model's only when
        // all of them exist, so that a failure on the way leaves the model as it was.
        const auto F = static_cast<std::size_t>(Header.NumFrames);
        const std::size_t add = needed;
        std::vector<TMD3Frame> frames;
        frames.reserve(F + add);
        frames.assign(Header.Frames.begin(),
                      Header.Frames.begin() + static_cast<std::ptrdiff_t>(std::min(F, Header.Frames.size())));
        frames.resize(F);
        std::vector<TMD3Tag> tags((F + add) * T);
        std::copy(Header.Tags.begin(),
                  Header.Tags.begin() + static_cast<std::ptrdiff_t>(std::min(F * T, Header.Tags.size())),
                  tags.begin());
        for (std::size_t k = 0; k < add; ++k) {
            TMD3Frame fr = oh.Frames[k];
            NameToArray("Korb merged", fr.Name);
            frames.push_back(fr);
            for (std::size_t t = 0; t < T; ++t)
                tags[(F + k) * T + t] = oh.Tags[k * T + t];
        }
        std::vector<std::vector<TMD3Vertex>> vertices(S);
        for (std::size_t i = 0; i < S; ++i) {
            const TSurface& s = Header.Surfaces[i];
            const auto V = static_cast<std::size_t>(s.NumVerts);
            std::vector<TMD3Vertex>& v = vertices[i];
            v.resize(V * (F + add));
            std::copy(s.Vertices.begin(),
                      s.Vertices.begin() + static_cast<std::ptrdiff_t>(std::min(V * F, s.Vertices.size())),
                      v.begin());
            std::copy(oh.Surfaces[i].Vertices.begin(),
                      oh.Surfaces[i].Vertices.begin() + static_cast<std::ptrdiff_t>(V * add),
                      v.begin() + static_cast<std::ptrdiff_t>(V * F));
        }
        Header.Frames.swap(frames);
        Header.Tags.swap(tags);
        for (std::size_t i = 0; i < S; ++i) {
            TSurface& s = Header.Surfaces[i];
            s.Vertices.swap(vertices[i]);
            s.NumFrames = static_cast<std::int32_t>(F + add);
        }
        Header.NumFrames = static_cast<std::int32_t>(F + add);
        return true;
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

namespace {

// The nearest int16 (ties to even); values outside the range are clamped, and clamped tells so.
std::int16_t ScaledCoordinate(std::int16_t value, float factor, bool& clamped) {
    const double v = std::nearbyint(static_cast<double>(value) * static_cast<double>(factor));
    if (v > std::numeric_limits<std::int16_t>::max()) {
        clamped = true;
        return std::numeric_limits<std::int16_t>::max();
    }
    if (v < std::numeric_limits<std::int16_t>::min()) {
        clamped = true;
        return std::numeric_limits<std::int16_t>::min();
    }
    return static_cast<std::int16_t>(v);
}

} // namespace

bool TMD3::Scale(float factor) {
    for (TMD3Frame& frame : Header.Frames) {
        frame.BoundsMin = VectorScale(frame.BoundsMin, factor);
        frame.BoundsMax = VectorScale(frame.BoundsMax, factor);
        frame.LocalOrigin = VectorScale(frame.LocalOrigin, factor);
        frame.Radius *= factor;
    }
    for (TMD3Tag& tag : Header.Tags) {
        tag.Origin = VectorScale(tag.Origin, factor);
        for (TVector& row : tag.Axis.Rows)
            row = VectorScale(row, factor);
    }
    bool clamped = false;
    for (TSurface& s : Header.Surfaces)
        for (TMD3Vertex& v : s.Vertices) {
            v.X = ScaledCoordinate(v.X, factor, clamped);
            v.Y = ScaledCoordinate(v.Y, factor, clamped);
            v.Z = ScaledCoordinate(v.Z, factor, clamped);
        }
    return clamped;
}

} // namespace tarvel
