// MDC models (Return to Castle Wolfenstein, Enemy Territory): the compressed MD3. A file keeps whole vertex
// frames only as base frames; every other frame stores each vertex as an 8-bit offset per axis from the last
// base frame plus an index into a fixed table of 256 normals, and tags as a short origin and three short
// angles. Reading decompresses a file into a TMD3, so that everything that works on an MD3 works on it;
// writing compresses a TMD3, starting a new base frame wherever a vertex moves out of the offsets' reach.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <type_traits>
#include <vector>

#include "math/u3DTypes.h"
#include "models/uMD3.h"

namespace tarvel {

// Format constants. The file's records: RTCW's src/qcommon/qfiles.h (MDC_IDENT, MDC_VERSION,
// MDC_TAG_ANGLE_SCALE); the offsets' scale and reach and the encoder's error bound: RTCW's
// src/renderer/tr_local.h (MDC_DIST_SCALE, MDC_MAX_OFS, MDC_MAX_DIST, MDC_MAX_ERROR, MDC_BITS_PER_AXIS).
inline constexpr std::int32_t MDCVersion = 2;
inline constexpr double MDCDistScale = 0.05;                          // model units per offset step
inline constexpr double MDCMaxOffset = 127.0;                         // the stored byte of a zero offset
inline constexpr double MDCMaxDistance = MDCMaxOffset * MDCDistScale; // an offset must stay below this
inline constexpr double MDCMaxError = 0.1;                            // decoded position against the true one
inline constexpr double MDCTagAngleScale = 360.0 / 32700.0;           // degrees per stored angle step
// Surface ident the game's converter leaves in the files it writes (SF_MDC of RTCW's surfaceType_t in
// tr_local.h; the released .mdc files carry 7 there). The game never reads it.
inline constexpr std::int32_t MDCSurfaceIdent = 7;

// The 112 bytes of the file header (mdcHeader_t).
struct TMDCHeaderFields {
    char Ident[4] = {'I', 'D', 'P', 'C'};
    std::int32_t Version = MDCVersion;
    char Name[64] = {};
    std::int32_t Flags = 0;
    std::int32_t NumFrames = 0;
    std::int32_t NumTags = 0;
    std::int32_t NumSurfaces = 0;
    std::int32_t NumSkins = 0;
    std::int32_t OfsFrames = 0;
    std::int32_t OfsTagNames = 0;
    std::int32_t OfsTags = 0; // NumFrames x NumTags compressed tags, frame after frame
    std::int32_t OfsSurfaces = 0;
    std::int32_t OfsEnd = 0;
};

// The 124 bytes of a surface header (mdcSurface_t); offsets count from the surface header's start.
struct TMDCSurfaceFields {
    std::int32_t Ident = MDCSurfaceIdent;
    char Name[64] = {};
    std::int32_t Flags = 0;
    std::int32_t NumCompFrames = 0;
    std::int32_t NumBaseFrames = 0;
    std::int32_t NumShaders = 0;
    std::int32_t NumVerts = 0;
    std::int32_t NumTriangles = 0;
    std::int32_t OfsTriangles = 0;
    std::int32_t OfsShaders = 0;
    std::int32_t OfsST = 0;
    std::int32_t OfsXyzNormals = 0;      // NumVerts x NumBaseFrames MD3 vertices
    std::int32_t OfsXyzCompressed = 0;   // NumVerts x NumCompFrames packed offsets
    std::int32_t OfsFrameBaseFrames = 0; // one int16 per model frame: its base frame
    std::int32_t OfsFrameCompFrames = 0; // one int16 per model frame: its compressed frame, -1 for none
    std::int32_t OfsEnd = 0;
};

// A compressed tag (mdcTag_t): origin x 64 and pitch, yaw, roll in steps of MDCTagAngleScale degrees.
struct TMDCTag {
    std::int16_t Xyz[3];
    std::int16_t Angles[3];
};

struct TMDCTagName {
    char Name[64];
};

static_assert(sizeof(TMDCHeaderFields) == 112);
static_assert(sizeof(TMDCSurfaceFields) == 124);
static_assert(sizeof(TMDCTag) == 12);
static_assert(sizeof(TMDCTagName) == 64);
static_assert(std::is_trivial_v<TMDCTag> && std::is_trivial_v<TMDCTagName>);

// One surface as the file stores it. The texture coordinates are as stored (not flipped like TMD3's).
struct TMDCSurface : TMDCSurfaceFields {
    std::vector<TMD3Shader> Shaders;
    std::vector<TMD3Triangle> Triangles;
    std::vector<TMD3TexCoord> TexCoords;
    std::vector<TMD3Vertex> BaseVertices;          // base frame b's vertex v at b * NumVerts + v
    std::vector<std::uint32_t> CompressedVertices; // compressed frame c's vertex v at c * NumVerts + v
    std::vector<std::int16_t> FrameBaseFrames;
    std::vector<std::int16_t> FrameCompFrames;
};

// A whole MDC file as it is stored.
struct TMDCFile : TMDCHeaderFields {
    std::vector<TMD3Frame> Frames;
    std::vector<TMDCTagName> TagNames;
    std::vector<TMDCTag> Tags; // tag t of frame f at f * NumTags + t
    std::vector<TMDCSurface> Surfaces;
};

// A compressed vertex, 32 bits: bits 0-7, 8-15 and 16-23 hold x, y and z as offset / MDCDistScale +
// MDCMaxOffset, bits 24-31 the index of its normal in MDCNormals() (R_MDC_DecodeXyzCompressed in RTCW's
// src/renderer/tr_local.h and tr_model.c).
TVector DecodeMDCOffset(std::uint32_t packed);
inline std::uint8_t MDCNormalIndex(std::uint32_t packed) {
    return static_cast<std::uint8_t>(packed >> 24);
}
// The packed offset of a move, without the normal byte; false when an axis moves MDCMaxDistance or more.
// Each axis is rounded to the nearest step, halves away from the low end, as RTCW's
// R_MDC_EncodeXyzCompressed.
bool EncodeMDCOffset(const TVector& offset, std::uint32_t& packed);
// The 256 normals of compressed vertices (r_anormals, RTCW's src/renderer/anorms256.h).
const std::array<TVector, 256>& MDCNormals();
// The index of the table's normal closest in direction to n (the largest dot product; the lowest index on a
// tie).
std::uint8_t NearestMDCNormal(const TVector& n);
// A compressed tag's axis (AnglesToAxis of RTCW's src/game/q_math.c on the stored angles) and the stored
// angles of an axis, each rounded to the nearest step.
TAxis MDCTagAxis(const TMDCTag& tag);
void MDCTagAngles(const TAxis& axis, std::int16_t (&angles)[3]);

// Where a model read from an MDC file came from: the window offers MDC again on Save As for such a model.
struct TMDCOrigin {
    bool FromMDC = false;
    std::int32_t BaseFrames = 0;       // the most base frames a surface of the file stored
    std::int32_t CompressedFrames = 0; // the most compressed frames a surface of the file stored
};

// Reads the bytes of an MDC file into file, every count, offset and index checked. False with a one-line
// reason (models/LoadReason.h) in why.
bool ReadMDCFile(std::span<const std::uint8_t> data, TMDCFile& file, std::string& why);
// The model a read file holds, decompressed as the game draws its frames (LerpCMeshVertexes in RTCW's
// src/renderer/tr_surface.c): a base frame's vertices as they are, a compressed frame's as its base frame's
// plus the decoded offsets (rounded to the MD3's 1/64 units) with the table's normal.
void DecompressMDC(const TMDCFile& file, TMD3& md3);
// The model compressed as RTCW's R_MDC_ConvertMD3 does (src/renderer/tr_model.c): frame 0 is a base frame,
// and a later frame becomes one when any vertex of any surface cannot be stored as an offset from the last
// base frame (beyond MDCMaxDistance, or decoded farther than MDCMaxError from its position); every other
// frame is compressed. False with a reason in why when the model contradicts its counts or the format
// cannot hold it (no frames, more frames than the 16-bit frame tables index, more than 2 GB).
bool CompressMD3(const TMD3& md3, TMDCFile& file, std::string& why);
// The bytes of a file, its offsets computed afresh; empty when its arrays contradict its counts.
std::vector<std::uint8_t> WriteMDCFile(TMDCFile& file);

class TMDC {
  public:
    // The model as an MD3 (decompressed after a load; compressed by the saves).
    TMD3 Model;
    TMDCOrigin Origin;

    // Empties the model, then reads it. Throws EFileError when the file cannot be opened.
    bool LoadFromFile(const std::string& fileName);
    bool LoadFromMemory(std::span<const std::uint8_t> data);
    // Why the last load was refused, in one line; empty after a successful load.
    const std::string& LoadError() const { return LoadError_; }
    // Model compressed and written to a temporary file that replaces the target only when everything was
    // written. Throws EFileError when the file cannot be created.
    bool SaveToFile(const std::string& fileName) const;
    // The bytes SaveToFile writes; empty when the model cannot be compressed.
    std::vector<std::uint8_t> SaveToMemory() const;

  private:
    std::string LoadError_;
};

// An MD3 written as an MDC file through the replace-after-success save. False (with a reason in why, when
// given) when the model cannot be compressed or written; throws EFileError when the file cannot be created.
bool SaveMD3AsMDC(const TMD3& md3, const std::string& fileName, std::string* why = nullptr);
std::vector<std::uint8_t> MD3ToMDCBytes(const TMD3& md3, std::string* why = nullptr);

} // namespace tarvel
