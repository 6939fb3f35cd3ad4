#include "models/uMDX.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <new>
#include <optional>

#include "io/BinaryReader.h"
#include "io/FileExists.h"
#include "io/FileIO.h"
#include "io/ModelSave.h"
#include "models/LoadReason.h"

namespace tarvel {

namespace {

constexpr std::uint64_t HeaderSize = sizeof(TMDXHeader);
constexpr std::uint64_t FrameBlockSize = sizeof(TMDXFrameFields);
constexpr std::uint64_t CompressedBoneSize = sizeof(TMDXCompressedBone);
constexpr std::uint64_t BoneSize = sizeof(TMDXBone);

std::uint64_t FrameSize(std::uint64_t bones) {
    return FrameBlockSize + CompressedBoneSize * bones;
}

bool SeekTo(TBinaryReader& r, std::uint64_t pos) {
    return r.Seek(static_cast<std::int64_t>(pos));
}

bool ReadHeader(TBinaryReader& r, TMDXHeader& h, std::span<const std::uint8_t> data, std::string& why) {
    return (r.Read(h) && std::memcmp(h.Ident, "MDXW", 4) == 0) ||
           Fail(why, HeaderReason("an MDX file", data, "MDXW", HeaderSize));
}

std::string FramesReason(const TMDXHeader& h, std::uint64_t fileSize) {
    return SectionReason("frames", h.OfsFrames, h.NumFrames, FrameSize(h.NumBones), fileSize);
}

std::string BonesReason(const TMDXHeader& h, std::uint64_t fileSize) {
    return SectionReason("bones", h.OfsBones, h.NumBones, BoneSize, fileSize);
}

// Frames are consecutive from the current position: one bounds check covers them all before anything is
// sized.
bool ReadFrames(TBinaryReader& r, std::uint32_t count, std::uint32_t bones, std::vector<TMDXFrame>& frames) {
    if (!r.CanRead(count, FrameSize(bones))) return false;
    frames.clear();
    frames.resize(count);
    for (TMDXFrame& f : frames) {
        TMDXFrameFields& ff = f;
        if (!r.Read(ff) || !r.ReadArray(f.Bones, bones)) return false;
    }
    return true;
}

// Every parent must be -1 or a bone of the list.
bool ParentsInList(const std::vector<TMDXBone>& bones, std::string& why) {
    const auto count = bones.size();
    for (std::size_t b = 0; b < count; ++b) {
        const std::int32_t parent = bones[b].Parent;
        if (parent < -1 || (parent >= 0 && static_cast<std::size_t>(parent) >= count))
            return Fail(why, Numbered("bone", b, bones[b].Name) + ": parent " + std::to_string(parent) +
                                 " is not in the bone list (" + std::to_string(count) + " bones)");
    }
    return true;
}

template <typename F> bool Guarded(std::string& why, F&& body) {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return Fail(why, OutOfMemoryReason);
    } catch (const std::length_error&) {
        return Fail(why, OutOfMemoryReason);
    }
}

} // namespace

bool TMDX::IsMDX() const {
    return std::memcmp(Header.Ident, "MDXW", 4) == 0;
}

void TMDX::Clear() {
    Frames.clear();
    Frames.shrink_to_fit();
    Bones.clear();
    Bones.shrink_to_fit();
    Header.NumFrames = 0;
    Header.NumBones = 0;
}

bool TMDX::LoadFromFile(const std::string& fileName) {
    LoadError_.clear();
    std::string& why = LoadError_;
    std::optional<TFileReader> file;
    try {
        file.emplace(fileName);
    } catch (const EFileError& e) {
        Clear(); // the file cannot be opened
        why = e.what();
        throw;
    } catch (...) {
        Clear();
        throw;
    }
    // The frames are read straight into their places: one copy from the system, where reading the whole file
    // first would copy every byte twice. The checks and reasons are those of LoadFromMemory.
    const bool ok = Guarded(why, [&] {
        const std::uint64_t size = file->Size();
        TMDXHeader h;
        if (!file->ReadAt(0, &h, HeaderSize) || std::memcmp(h.Ident, "MDXW", 4) != 0) {
            std::uint8_t head[HeaderSize] = {};
            const std::int64_t got = file->ReadUpTo(0, head, HeaderSize);
            if (got < 0) return Fail(why, ReadErrorReason);
            return Fail(why, HeaderReason("an MDX file", std::span(head, static_cast<std::size_t>(got)),
                                          "MDXW", HeaderSize));
        }
        const std::uint64_t frameSize = FrameSize(h.NumBones);
        if (h.NumFrames > 0 && (h.OfsFrames > size || h.NumFrames > (size - h.OfsFrames) / frameSize))
            return Fail(why, FramesReason(h, size));
        if (h.NumBones > 0 && (h.OfsBones > size || h.NumBones > (size - h.OfsBones) / BoneSize))
            return Fail(why, BonesReason(h, size));

        std::vector<TMDXFrame> frames(h.NumFrames);
        std::vector<TFileReader::TPiece> pieces;
        pieces.reserve(2 * frames.size());
        for (TMDXFrame& f : frames) {
            f.Bones.resize(h.NumBones);
            pieces.push_back({static_cast<TMDXFrameFields*>(&f), FrameBlockSize});
            pieces.push_back({f.Bones.data(), CompressedBoneSize * h.NumBones});
        }
        // The sizes were checked above: a read that fails now met a file that shrank or a read error.
        if (!frames.empty() && !file->ReadAt(h.OfsFrames, pieces))
            return Fail(why, "frames: " + std::string(ReadErrorReason) + " at offset " +
                                 std::to_string(h.OfsFrames));
        std::vector<TMDXBone> bones(h.NumBones);
        if (!bones.empty() && !file->ReadAt(h.OfsBones, bones.data(), BoneSize * bones.size()))
            return Fail(why, "bones: " + std::string(ReadErrorReason) + " at offset " +
                                 std::to_string(h.OfsBones));
        if (!ParentsInList(bones, why)) return false;
        Clear();
        Header = h;
        Frames = std::move(frames);
        Bones = std::move(bones);
        return true;
    });
    if (!ok) Clear();
    return ok;
}

bool TMDX::LoadFromMemory(std::span<const std::uint8_t> data) {
    Clear();
    LoadError_.clear();
    std::string& why = LoadError_;
    const bool ok = Guarded(why, [&] {
        TBinaryReader r(data);
        TMDXHeader h;
        if (!ReadHeader(r, h, data, why)) return false;
        Header = h;
        Header.NumFrames = 0;
        Header.NumBones = 0;
        if (!SeekTo(r, h.OfsFrames) || !ReadFrames(r, h.NumFrames, h.NumBones, Frames))
            return Fail(why, FramesReason(h, data.size()));
        if (!SeekTo(r, h.OfsBones) || !r.ReadArray(Bones, h.NumBones))
            return Fail(why, BonesReason(h, data.size()));
        if (!ParentsInList(Bones, why)) return false;
        Header.NumFrames = h.NumFrames;
        Header.NumBones = h.NumBones;
        return true;
    });
    if (!ok) Clear();
    return ok;
}

bool TMDX::LoadBonesFromFile(const std::string& fileName) {
    std::vector<std::uint8_t> data;
    // Throws when the file cannot be opened.
    const bool read = ReadModelFile(fileName, data, "MDXW", LoadError_);
    return read && LoadBonesFromMemory(data);
}

bool TMDX::LoadBonesFromMemory(std::span<const std::uint8_t> data) {
    LoadError_.clear();
    std::string& why = LoadError_;
    return Guarded(why, [&] {
        TBinaryReader r(data);
        TMDXHeader h;
        if (!ReadHeader(r, h, data, why)) return false;
        // Posing needs every frame to carry one compressed bone per bone of the list.
        for (const TMDXFrame& f : Frames)
            if (f.Bones.size() != h.NumBones)
                return Fail(why, "bones: the file's " + std::to_string(h.NumBones) +
                                     " bones do not match the " + std::to_string(f.Bones.size()) +
                                     " bones of each frame held");
        std::vector<TMDXBone> bones;
        if (!SeekTo(r, h.OfsBones) || !r.ReadArray(bones, h.NumBones))
            return Fail(why, BonesReason(h, data.size()));
        if (!ParentsInList(bones, why)) return false;
        Bones = std::move(bones);
        Header.NumBones = h.NumBones;
        return true;
    });
}

bool TMDX::LoadFramesFromFile(const std::string& fileName) {
    std::vector<std::uint8_t> data;
    // Throws when the file cannot be opened.
    const bool read = ReadModelFile(fileName, data, "MDXW", LoadError_);
    return read && LoadFramesFromMemory(data);
}

bool TMDX::LoadFramesFromMemory(std::span<const std::uint8_t> data) {
    LoadError_.clear();
    std::string& why = LoadError_;
    return Guarded(why, [&] {
        TBinaryReader r(data);
        TMDXHeader h;
        if (!ReadHeader(r, h, data, why)) return false;
        if (h.NumFrames > 0 && h.NumBones != Bones.size())
            return Fail(why, "frames: the file's frames carry " + std::to_string(h.NumBones) +
                                 " bones, the bone list held has " + std::to_string(Bones.size()));
        std::vector<TMDXFrame> frames;
        if (!SeekTo(r, h.OfsFrames) || !ReadFrames(r, h.NumFrames, h.NumBones, frames))
            return Fail(why, FramesReason(h, data.size()));
        Frames = std::move(frames);
        Header.NumFrames = h.NumFrames;
        return true;
    });
}

namespace {} // namespace

template <typename Sink> bool TMDX::WriteTo(Sink& sink) {
    const std::uint32_t bones = Header.NumBones;
    if (Frames.size() != Header.NumFrames || Bones.size() != bones) return false;
    for (const TMDXFrame& f : Frames)
        if (f.Bones.size() != bones) return false;
    const std::uint64_t ofsBones = HeaderSize + std::uint64_t{Header.NumFrames} * FrameSize(bones);
    const std::uint64_t ofsEnd = ofsBones + BoneSize * bones;
    if (ofsEnd > UINT32_MAX) return false;
    Header.OfsFrames = static_cast<std::uint32_t>(HeaderSize);
    Header.OfsBones = static_cast<std::uint32_t>(ofsBones);
    Header.OfsEnd = static_cast<std::uint32_t>(ofsEnd);

    if (!sink.Write(&Header, HeaderSize)) return false;
    for (const TMDXFrame& f : Frames) {
        const TMDXFrameFields& ff = f;
        if (!sink.Write(&ff, FrameBlockSize)) return false;
        if (bones > 0 && !sink.Write(f.Bones.data(), CompressedBoneSize * bones)) return false;
    }
    return bones == 0 || sink.Write(Bones.data(), BoneSize * bones);
}

std::vector<std::uint8_t> TMDX::SaveToMemory() {
    return SaveToMemoryWith([this](auto& sink) { return WriteTo(sink); });
}

bool TMDX::SaveToFile(const std::string& fileName) {
    // Throws when the file cannot be created.
    return SaveToFileWith(fileName, [this](auto& file) { return WriteTo(file); });
}

// ---------------------------------------------------------------------------------------------
// ".aninc" animation lists

namespace {

bool IsBlankOrControl(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsBlankOrControl(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlankOrControl(s.back()))
        s.remove_suffix(1);
    return s;
}

std::int32_t ToInteger(std::string_view token) {
    std::string_view digits = token;
    if (!digits.empty() && digits.front() == '+') digits.remove_prefix(1);
    std::int32_t value = 0;
    const char* end = digits.data() + digits.size();
    const auto [ptr, ec] = std::from_chars(digits.data(), end, value);
    // A lone sign, a second sign ("+-1"), trailing characters or a value beyond 32 bits are not integers.
    if (digits.empty() || (token.size() > digits.size() && digits.front() == '-') || ec != std::errc() ||
        ptr != end)
        throw EConvertError("'" + std::string(token) + "' is not a valid integer value");
    return value;
}

} // namespace

bool TANINC::LoadFromFile(const std::string& fileName) {
    Frames.clear();
    // The caller names the list after its MDX ("BODY.MDX" gives "BODY.aninc"); the file may differ in case.
    const std::string found = ResolveExistingFile(fileName);
    if (found.empty()) return false;
    std::vector<std::uint8_t> data;
    ReadWholeFile(found, data); // a text file: no ident; throws when the file cannot be opened
    LoadFromText(std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
    return true;
}

void TANINC::LoadFromText(std::string_view text) {
    Frames.clear();
    while (!text.empty()) {
        // A line ends at CR, LF or CR LF.
        const std::size_t eol = text.find_first_of("\r\n");
        std::string_view line = text.substr(0, eol);
        if (eol == std::string_view::npos) {
            text = {};
        } else {
            const std::size_t next =
                (text[eol] == '\r' && eol + 1 < text.size() && text[eol + 1] == '\n') ? eol + 2 : eol + 1;
            text.remove_prefix(next);
        }

        line = Trim(line);
        if (const std::size_t comment = line.find("//"); comment != std::string_view::npos)
            line = Trim(line.substr(0, comment));
        if (line.empty()) continue;

        std::vector<std::string_view> tokens;
        std::size_t p = 0;
        while (p < line.size()) {
            while (p < line.size() && (line[p] == ' ' || line[p] == '\t'))
                ++p;
            const std::size_t start = p;
            while (p < line.size() && line[p] != ' ' && line[p] != '\t')
                ++p;
            if (p > start) tokens.push_back(line.substr(start, p - start));
        }
        if (tokens.size() != 8) continue;

        TANINCFrame f;
        f.Name = std::string(tokens[0]);
        f.FirstFrame = ToInteger(tokens[1]);
        f.NumFrames = ToInteger(tokens[2]);
        f.LoopFrames = ToInteger(tokens[3]);
        f.FPS = ToInteger(tokens[4]);
        f.MoveSpeed = ToInteger(tokens[5]);
        f.Transition = ToInteger(tokens[6]);
        f.Reversed = ToInteger(tokens[7]);
        Frames.push_back(std::move(f));
    }
}

} // namespace tarvel
