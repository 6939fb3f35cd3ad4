#include "models/uMS3D.h"

#include <cstring>
#include <new>
#include <stdexcept>
#include <string_view>

#include "io/BinaryReader.h"
#include "io/FileIO.h"

namespace tarvel {

namespace {

constexpr std::string_view Ident("MS3D000000", 10);

// The fewest bytes a record with arrays of its own takes in the file (all its arrays empty). Nothing is sized
// before the file is known to hold that many records.
constexpr std::uint64_t MinGroupSize = sizeof(TMS3DGroupFields) + sizeof(std::int8_t); // + material index
constexpr std::uint64_t MinJointSize = sizeof(TMS3DJointFields);
constexpr std::uint64_t MinCommentSize = 2 * sizeof(std::int32_t); // index and length

// A 16-bit count followed by that many fixed-size records.
template <typename T> bool ReadRecords(TBudgetReader& in, std::vector<T>& records) {
    std::uint16_t count = 0;
    return in.Read(count) && in.ReadArray(records, count);
}

bool ReadGroups(TBudgetReader& in, std::vector<TMS3DGroup>& groups) {
    std::uint16_t count = 0;
    if (!in.Read(count) || !in.Take(count, MinGroupSize)) return false;
    groups.resize(count);
    for (TMS3DGroup& g : groups) {
        TMS3DGroupFields& f = g;
        if (!in.R.Read(f) || !in.ReadArray(g.TriangleIndices, g.NumTriangles) || !in.R.Read(g.MaterialIndex))
            return false;
    }
    return true;
}

// Each joint is followed at once by its rotation keys, then its position keys.
bool ReadJoints(TBudgetReader& in, std::vector<TMS3DBone>& joints) {
    std::uint16_t count = 0;
    if (!in.Read(count) || !in.Take(count, MinJointSize)) return false;
    joints.resize(count);
    for (TMS3DBone& j : joints) {
        TMS3DJointFields& f = j;
        if (!in.R.Read(f) || !in.ReadArray(j.RotationKeys, j.NumRotationKeys) ||
            !in.ReadArray(j.PositionKeys, j.NumPositionKeys))
            return false;
    }
    return true;
}

// A 32-bit count, then per comment its index, its length and that many bytes of text.
bool ReadComments(TBudgetReader& in, std::vector<TMS3DComment>& comments) {
    std::int32_t count = 0;
    if (!in.Read(count) || count < 0 || !in.Take(static_cast<std::uint64_t>(count), MinCommentSize))
        return false;
    comments.resize(static_cast<std::size_t>(count));
    for (TMS3DComment& c : comments) {
        if (!in.R.Read(c.Index) || !in.R.Read(c.Length) || c.Length < 0) return false;
        const auto n = static_cast<std::uint64_t>(c.Length);
        if (!in.Take(n, 1)) return false;
        c.Text.resize(static_cast<std::size_t>(n));
        if (!in.R.ReadBytes(c.Text.data(), n)) return false;
    }
    return true;
}

bool ReadSections(TMS3D& m, TBudgetReader& in) {
    if (!in.Read(m.Header) || std::string_view(m.Header.Id, sizeof m.Header.Id) != Ident) return false;
    if (!ReadRecords(in, m.Vertices) || !ReadRecords(in, m.Triangles) || !ReadGroups(in, m.Groups) ||
        !ReadRecords(in, m.Materials))
        return false;
    if (!in.Read(m.AnimationFPS) || !in.Read(m.CurrentTime) || !in.Read(m.TotalFrames)) return false;
    if (!ReadJoints(in, m.Joints)) return false;

    if (!in.Read(m.CommentSubVersion)) return false;
    for (std::vector<TMS3DComment>* list :
         {&m.GroupComments, &m.MaterialComments, &m.JointComments, &m.ModelComments})
        if (!ReadComments(in, *list)) return false;

    // One extra record per vertex and per joint read above.
    if (!in.Read(m.VertexExtraSubVersion) || !in.ReadArray(m.VertexExtras, m.Vertices.size())) return false;
    if (!in.Read(m.JointExtraSubVersion) || !in.ReadArray(m.JointExtras, m.Joints.size())) return false;
    return in.Read(m.ModelExtraSubVersion) && in.Read(m.ModelExtra);
}

} // namespace

void TMS3D::Clear() {
    *this = TMS3D();
}

bool TMS3D::LoadFromFile(const std::string& fileName) {
    Clear();
    std::vector<std::uint8_t> data;
    const bool read = ReadWholeFile(fileName, data, Ident); // throws when the file cannot be opened
    return read && LoadFromMemory(data);
}

bool TMS3D::LoadFromMemory(std::span<const std::uint8_t> data) {
    Clear();
    try {
        TBudgetReader in(data);
        return ReadSections(*this, in);
    } catch (const std::bad_alloc&) {
        return false;
    } catch (const std::length_error&) {
        return false;
    }
}

} // namespace tarvel
