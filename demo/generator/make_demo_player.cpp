// Makes the demo player model at build time: a figure of boxes on the standard 53-bone skeleton (an MDM),
// three short animations of it (an MDX) with their ".aninc" list, and the two small textures its surfaces
// name.
//
//   tarvel_demo_player_gen <archive folder> <loose folder>
//
// Below the archive folder (the staged pak0): models/players/demo/body.mdm, body.tga and head.tga, and
// animations/human/base/demo.mdx and demo.aninc. Into the loose folder: demo_body.mdm, demo.mdx, demo.aninc,
// body.tga and head.tga. The bytes depend on nothing but this program: no time stamps, no randomness.
//
// The figure is modelled in the game's coordinates (x forward, y to the figure's left, z up; the pelvis at
// the origin, the soles 36 units below it, the top of the head 34.5 above), with every bone unrotated: a
// vertex's offset, its normal and a tag's offset are then stored just as they are modelled (the game turns
// them by their bone's rotation and adds the bone's position). Every frame puts the pelvis 36 units above the
// model's origin, so that the soles stand on it, as the game's own standing animations do. An animation frame
// turns joints relative to their parents; the rotation of each bone in model space becomes its three
// compressed angles, and the direction from its parent its two offset angles.
//
// PoseFrame shows a model turned half a turn about x: the game's (x, y, z) is its (x, -y, -z), so the game's
// own player models come out with the head at -z and their left side at -y, and so does this one; it leaves
// the pelvis at the origin. Before anything is written, every frame is posed with PoseFrame and compared with
// the positions computed here, turned the same way.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <numbers>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/uDefaultBones.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDX.h"
#include "models/uPose.h"

namespace tarvel {

namespace {

namespace fs = std::filesystem;

constexpr std::size_t BoneCount = DefaultBoneCount;

// ---------------------------------------------------------------------------------------------------------------
// Vectors and rotations in double precision. A rotation acts on column vectors: v' = R v.

struct TVec {
    double X = 0.0, Y = 0.0, Z = 0.0;
};

TVec operator+(const TVec& a, const TVec& b) {
    return {a.X + b.X, a.Y + b.Y, a.Z + b.Z};
}
TVec operator-(const TVec& a, const TVec& b) {
    return {a.X - b.X, a.Y - b.Y, a.Z - b.Z};
}
TVec operator*(double s, const TVec& v) {
    return {s * v.X, s * v.Y, s * v.Z};
}
double Dot(const TVec& a, const TVec& b) {
    return a.X * b.X + a.Y * b.Y + a.Z * b.Z;
}
TVec Cross(const TVec& a, const TVec& b) {
    return {a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
}
double Length(const TVec& v) {
    return std::sqrt(Dot(v, v));
}

struct TRot {
    double M[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
};

TRot operator*(const TRot& a, const TRot& b) {
    TRot r;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            r.M[i][j] = a.M[i][0] * b.M[0][j] + a.M[i][1] * b.M[1][j] + a.M[i][2] * b.M[2][j];
    return r;
}

TVec operator*(const TRot& r, const TVec& v) {
    return {r.M[0][0] * v.X + r.M[0][1] * v.Y + r.M[0][2] * v.Z,
            r.M[1][0] * v.X + r.M[1][1] * v.Y + r.M[1][2] * v.Z,
            r.M[2][0] * v.X + r.M[2][1] * v.Y + r.M[2][2] * v.Z};
}

double Radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}
double Degrees(double radians) {
    return radians * 180.0 / std::numbers::pi;
}

// Right-handed rotations by the given degrees about x, y and z.
TRot RotX(double degrees) {
    const double s = std::sin(Radians(degrees)), c = std::cos(Radians(degrees));
    TRot r;
    r.M[1][1] = c;
    r.M[1][2] = -s;
    r.M[2][1] = s;
    r.M[2][2] = c;
    return r;
}
TRot RotY(double degrees) {
    const double s = std::sin(Radians(degrees)), c = std::cos(Radians(degrees));
    TRot r;
    r.M[0][0] = c;
    r.M[0][2] = s;
    r.M[2][0] = -s;
    r.M[2][2] = c;
    return r;
}
TRot RotZ(double degrees) {
    const double s = std::sin(Radians(degrees)), c = std::cos(Radians(degrees));
    TRot r;
    r.M[0][0] = c;
    r.M[0][1] = -s;
    r.M[1][0] = s;
    r.M[1][1] = c;
    return r;
}

TVector Stored(const TVec& v) {
    return {static_cast<float>(v.X), static_cast<float>(v.Y), static_cast<float>(v.Z)};
}

// A point of the game's coordinates as PoseFrame shows it: turned half a turn about x.
TVec Shown(const TVec& v) {
    return {v.X, -v.Y, -v.Z};
}

// The pelvis's height above the model's origin in every frame: the soles stand on the origin.
constexpr double PelvisHeight = 36.0;

// ---------------------------------------------------------------------------------------------------------------
// The skeleton.

int Bone(const std::string& name) {
    for (std::size_t i = 0; i < BoneCount; ++i)
        if (name == DefaultBoneNames[i]) return static_cast<int>(i);
    throw std::runtime_error("no bone \"" + name + "\" in the standard skeleton");
}

std::size_t Index(int bone) {
    return static_cast<std::size_t>(bone);
}

// Left and right: the bone name's side letter and the sign of y.
struct TSide {
    const char* Letter;
    double Y;
};
constexpr TSide Sides[2] = {{"L", 1.0}, {"R", -1.0}};

std::string SideBone(const TSide& side, const std::string& rest) {
    return std::string("Bip01 ") + side.Letter + " " + rest;
}

// Where each joint stands with the figure at rest, arms hanging.
std::array<TVec, BoneCount> RestJoints() {
    std::array<TVec, BoneCount> j{};
    j[Index(Bone("Bip01 Pelvis"))] = {0, 0, 0};
    j[Index(Bone("Bip01 Spine"))] = {0, 0, 3};
    j[Index(Bone("Bip01 Spine1"))] = {0, 0, 8};
    j[Index(Bone("Bip01 Spine2"))] = {0, 0, 13};
    j[Index(Bone("Bip01 Spine3"))] = {0, 0, 18};
    j[Index(Bone("Bip01 Neck"))] = {0, 0, 24};
    j[Index(Bone("Bip01 Head"))] = {0, 0, 26.5};
    for (const TSide& side : Sides) {
        const double y = side.Y;
        j[Index(Bone(SideBone(side, "Clavicle")))] = {0, 2 * y, 23};
        j[Index(Bone(SideBone(side, "UpperArm")))] = {0, 8.5 * y, 22.5};
        j[Index(Bone(SideBone(side, "Forearm")))] = {0, 8.5 * y, 12};
        j[Index(Bone(SideBone(side, "Hand")))] = {0, 8.5 * y, 2};
        // The thumb points forward and in; the four fingers hang side by side.
        j[Index(Bone(SideBone(side, "Finger0")))] = {1.6, 8.2 * y, 1.0};
        j[Index(Bone(SideBone(side, "Finger01")))] = {2.2, 8.0 * y, -0.3};
        j[Index(Bone(SideBone(side, "Finger02")))] = {2.6, 7.9 * y, -1.4};
        const double fingerX[4] = {1.2, 0.4, -0.4, -1.2};
        for (int f = 1; f <= 4; ++f) {
            const std::string n = "Finger" + std::to_string(f);
            const double x = fingerX[f - 1];
            j[Index(Bone(SideBone(side, n)))] = {x, 8.5 * y, -0.5};
            j[Index(Bone(SideBone(side, n + "1")))] = {x, 8.5 * y, -2.0};
            j[Index(Bone(SideBone(side, n + "2")))] = {x, 8.5 * y, -3.2};
        }
        j[Index(Bone(SideBone(side, "Thigh")))] = {0, 4 * y, -3};
        j[Index(Bone(SideBone(side, "Calf")))] = {0, 4 * y, -19};
        j[Index(Bone(SideBone(side, "Foot")))] = {0, 4 * y, -32.5};
        j[Index(Bone(SideBone(side, "Toe0")))] = {5, 4 * y, -35};
    }
    return j;
}

// The bone and its ancestors, root first (ascending: a parent's index is below its child's).
std::vector<std::uint32_t> Chain(int bone) {
    std::vector<std::uint32_t> chain;
    for (int b = bone; b >= 0; b = DefaultBoneParents[Index(b)])
        chain.push_back(static_cast<std::uint32_t>(b));
    std::reverse(chain.begin(), chain.end());
    return chain;
}

// ---------------------------------------------------------------------------------------------------------------
// Textures: 64 x 64, 24 bits, rows from the top of the picture (t = 0 is the top row, as the game reads
// texture coordinates).

constexpr int TextureSize = 64;

struct TRGB {
    int R, G, B;
};

TRGB Shade(TRGB c, double f) {
    const auto s = [f](int v) { return std::clamp(static_cast<int>(std::lround(v * f)), 0, 255); };
    return {s(c.R), s(c.G), s(c.B)};
}

// A fixed small variation per pixel, so that surfaces read as cloth rather than flat paint.
TRGB Grain(TRGB c, int x, int y) {
    const int d = (x * 37 + y * 91) % 11 - 5;
    return {std::clamp(c.R + d, 0, 255), std::clamp(c.G + d, 0, 255), std::clamp(c.B + d, 0, 255)};
}

// body.tga: four bands of 16 rows (jacket, trousers, boots, skin), each framed by a darker line.
constexpr int BandJacket = 0, BandTrousers = 1, BandBoots = 2, BandSkin = 3;

TRGB BodyPixel(int x, int y) {
    static constexpr TRGB Bands[4] = {{92, 100, 62}, {72, 74, 64}, {48, 38, 30}, {212, 168, 134}};
    const int band = y / 16, row = y % 16;
    TRGB c = Grain(Bands[band], x, y);
    if (row == 0 || row == 15 || x == 0 || x == TextureSize - 1) c = Shade(c, 0.7);
    return c;
}

// head.tga: four 32 x 32 squares: the face (top left), side and back (top right), the crown (bottom left)
// and plain skin (bottom right).
constexpr TRGB Skin = {212, 168, 134};
constexpr TRGB Hair = {74, 50, 30};

TRGB HeadPixel(int x, int y) {
    const int qx = x / 32, qy = y / 32, lx = x % 32, ly = y % 32;
    if (qy == 1) return Grain(qx == 0 ? Hair : Skin, x, y);
    if (qx == 1) return Grain(ly < 12 ? Hair : Skin, x, y);
    if (ly < 5) return Grain(Hair, x, y);
    const bool leftEye = lx >= 8 && lx <= 11, rightEye = lx >= 20 && lx <= 23;
    if (ly == 9 && (leftEye || rightEye)) return Shade(Hair, 0.8); // brows
    if (ly >= 11 && ly <= 13 && (leftEye || rightEye)) {
        const bool pupil = (lx == 9 || lx == 10 || lx == 21 || lx == 22) && ly >= 12;
        return pupil ? TRGB{40, 50, 70} : TRGB{240, 240, 235};
    }
    if (ly >= 14 && ly <= 18 && (lx == 15 || lx == 16)) return Shade(Skin, 0.85); // nose
    if (ly >= 22 && ly <= 23 && lx >= 11 && lx <= 20) return TRGB{150, 72, 62};   // mouth
    return Grain(Skin, x, y);
}

std::vector<std::uint8_t> TGA(const std::function<TRGB(int, int)>& pixel) {
    std::vector<std::uint8_t> out(18, 0);
    out[2] = 2; // uncompressed true colour
    out[12] = static_cast<std::uint8_t>(TextureSize & 0xFF);
    out[13] = static_cast<std::uint8_t>(TextureSize >> 8);
    out[14] = static_cast<std::uint8_t>(TextureSize & 0xFF);
    out[15] = static_cast<std::uint8_t>(TextureSize >> 8);
    out[16] = 24;
    out[17] = 0x20; // the first row stored is the top row
    for (int y = 0; y < TextureSize; ++y)
        for (int x = 0; x < TextureSize; ++x) {
            const TRGB c = pixel(x, y);
            out.push_back(static_cast<std::uint8_t>(c.B));
            out.push_back(static_cast<std::uint8_t>(c.G));
            out.push_back(static_cast<std::uint8_t>(c.R));
        }
    return out;
}

// ---------------------------------------------------------------------------------------------------------------
// The mesh: boxes, each on one bone.

// A part of a texture in texture coordinates; t0 is the top edge.
struct TRect {
    double S0, T0, S1, T1;
};

// A band of body.tga, half a texel inside its edges.
TRect BodyBand(int band) {
    const double t = 16.0 * band;
    return {0.0, (t + 0.5) / TextureSize, 1.0, (t + 15.5) / TextureSize};
}

// A square of head.tga, half a texel inside its edges.
TRect HeadSquare(int qx, int qy) {
    const double s = 32.0 * qx, t = 32.0 * qy;
    return {(s + 0.5) / TextureSize, (t + 0.5) / TextureSize, (s + 31.5) / TextureSize,
            (t + 31.5) / TextureSize};
}

// Faces of a box in this order: front (+x), back, left (+y), right, top (+z), bottom.
constexpr int FaceCount = 6;
const TVec FaceNormals[FaceCount] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};

struct TBox {
    std::string BoneName;
    TVec Min, Max;
    std::array<TRect, FaceCount> Faces;
};

std::array<TRect, FaceCount> AllFaces(const TRect& r) {
    return {r, r, r, r, r, r};
}

// A vertex as modelled: its bone and where it is with the figure at rest.
struct TRestVertex {
    int Bone;
    TVec Position;
};

struct TSurfaceSource {
    const char* Name;
    const char* Shader;
    std::vector<TBox> Boxes;
};

std::vector<TSurfaceSource> Surfaces() {
    const TRect jacket = BodyBand(BandJacket), trousers = BodyBand(BandTrousers), boots = BodyBand(BandBoots),
                skin = BodyBand(BandSkin);
    TSurfaceSource body{"body", "models/players/demo/body.tga", {}};
    body.Boxes.push_back({"Bip01 Pelvis", {-3.5, -6.5, -5}, {3.5, 6.5, 3.5}, AllFaces(trousers)});
    body.Boxes.push_back({"Bip01 Spine1", {-3.2, -6, 2.5}, {3.5, 6, 12.5}, AllFaces(jacket)});
    body.Boxes.push_back({"Bip01 Spine3", {-3.8, -7.2, 12}, {4.2, 7.2, 23.5}, AllFaces(jacket)});
    for (const TSide& side : Sides) {
        // Boxes given for the left side; the right side mirrors them in y.
        const auto box = [&side, &body](const std::string& bone, TVec min, TVec max, const TRect& r) {
            if (side.Y < 0) {
                const double y0 = -max.Y, y1 = -min.Y;
                min.Y = y0;
                max.Y = y1;
            }
            body.Boxes.push_back({SideBone(side, bone), min, max, AllFaces(r)});
        };
        box("UpperArm", {-1.9, 6.6, 11.5}, {1.9, 10.4, 23.5}, jacket);
        box("Forearm", {-1.7, 6.8, 1.8}, {1.7, 10.2, 12.5}, jacket);
        box("Hand", {-1.5, 7.7, -3.8}, {1.9, 9.3, 2.2}, skin);
        box("Thigh", {-2.8, 1.4, -19.5}, {2.8, 6.6, -1}, trousers);
        box("Calf", {-2.3, 1.8, -33}, {2.3, 6.2, -18.5}, trousers);
        box("Foot", {-2.5, 2, -36}, {7, 6, -31.5}, boots);
    }
    TSurfaceSource head{"head", "models/players/demo/head.tga", {}};
    const TRect face = HeadSquare(0, 0), side = HeadSquare(1, 0), crown = HeadSquare(0, 1),
                plain = HeadSquare(1, 1);
    head.Boxes.push_back({"Bip01 Neck", {-1.8, -1.8, 22.5}, {1.8, 1.8, 27}, AllFaces(plain)});
    head.Boxes.push_back(
        {"Bip01 Head", {-4, -3.8, 25.5}, {4.5, 3.8, 34.5}, {face, side, side, side, crown, plain}});
    return {body, head};
}

// Adds the box's 24 vertices (four per face, so that each face has its own normal and texture coordinates)
// and 12 triangles.
void AddBox(const TBox& box, const std::array<TVec, BoneCount>& joints, TMDMSurface& s,
            std::vector<TRestVertex>& rest) {
    const int bone = Bone(box.BoneName);
    const TVec centre = 0.5 * (box.Min + box.Max), half = 0.5 * (box.Max - box.Min);
    const auto extent = [&half](const TVec& axis) {
        return std::fabs(axis.X) * half.X + std::fabs(axis.Y) * half.Y + std::fabs(axis.Z) * half.Z;
    };
    for (int f = 0; f < FaceCount; ++f) {
        const TVec n = FaceNormals[f];
        // Seen from outside: "up" is z on the sides and forward on the top and bottom; "right" follows.
        const TVec up = n.Z != 0.0 ? TVec{1, 0, 0} : TVec{0, 0, 1};
        const TVec right = Cross(-1.0 * n, up);
        const TRect& r = box.Faces[static_cast<std::size_t>(f)];
        // Top left, top right, bottom right, bottom left: clockwise seen from outside, as the game winds its
        // triangles.
        const double corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        const auto first = static_cast<std::uint32_t>(s.Vertices.size());
        for (const auto& c : corners) {
            const TVec p = centre + extent(n) * n + (c[0] * extent(right)) * right + (c[1] * extent(up)) * up;
            TMDMVertex v;
            v.Normal = Stored(n);
            v.TexCoords[0] = static_cast<float>(r.S0 + (c[0] + 1) / 2 * (r.S1 - r.S0));
            v.TexCoords[1] = static_cast<float>(r.T0 + (1 - c[1]) / 2 * (r.T1 - r.T0));
            v.Weights = {{bone, 1.0f, Stored(p - joints[Index(bone)])}};
            v.NumWeights = 1;
            s.Vertices.push_back(v);
            rest.push_back({bone, p});
        }
        s.Triangles.push_back({{first, first + 1, first + 2}});
        s.Triangles.push_back({{first, first + 2, first + 3}});
    }
}

struct TTagSource {
    const char* Name;
    const char* BoneName;
    TVec Offset; // from the bone, figure at rest
};

const TTagSource TagSources[] = {
    {"tag_head", "Bip01 Head", {0, 0, 0}},           {"tag_chest", "Bip01 Spine3", {4.5, 0, 0}},
    {"tag_back", "Bip01 Spine3", {-4.5, 0, 0}},      {"tag_weapon", "Bip01 R Hand", {0.2, 0, -2}},
    {"tag_weapon2", "Bip01 L Hand", {0.2, 0, -2}},   {"tag_footleft", "Bip01 L Foot", {0, 0, -3.5}},
    {"tag_footright", "Bip01 R Foot", {0, 0, -3.5}},
};

struct TMesh {
    TMDM Model;
    std::vector<std::vector<TRestVertex>> Rest; // per surface, per vertex
};

TMesh MakeMesh(const std::array<TVec, BoneCount>& joints) {
    TMesh m;
    NameToArray("models/players/demo/body.mdm", m.Model.Header.Name);
    for (const TSurfaceSource& src : Surfaces()) {
        TMDMSurface s;
        s.Ident = 9; // the game's surface type of an MDM surface
        NameToArray(src.Name, s.Name);
        NameToArray(src.Shader, s.Shader);
        std::vector<TRestVertex> rest;
        std::set<std::uint32_t> refs;
        for (const TBox& box : src.Boxes) {
            AddBox(box, joints, s, rest);
            // A bone is placed from its parent, so the whole chain up to the root is referenced.
            for (std::uint32_t b : Chain(Bone(box.BoneName)))
                refs.insert(b);
        }
        s.BoneRefs.assign(refs.begin(), refs.end());
        s.NumVerts = static_cast<std::uint32_t>(s.Vertices.size());
        s.NumTriangles = static_cast<std::uint32_t>(s.Triangles.size());
        s.NumBoneRefs = static_cast<std::uint32_t>(s.BoneRefs.size());
        // No reduced view: every vertex is kept, so the collapse map stays empty (all zero).
        s.CollapseMap.assign(s.Vertices.size(), 0);
        s.MinLOD = static_cast<std::int32_t>(s.NumVerts);
        m.Model.Surfaces.push_back(std::move(s));
        m.Rest.push_back(std::move(rest));
    }
    for (const TTagSource& src : TagSources) {
        TMDMTag t;
        NameToArray(src.Name, t.Name);
        t.BoneIndex = Bone(src.BoneName);
        t.Offset = Stored(src.Offset);
        t.Axis = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}; // the bone's own orientation
        t.BoneRefs = Chain(t.BoneIndex);
        t.NumBoneRefs = static_cast<std::uint32_t>(t.BoneRefs.size());
        t.OfsBoneRefs = sizeof(TMDMTagFields);
        t.OfsEnd = static_cast<std::uint32_t>(sizeof(TMDMTagFields) + 4 * t.BoneRefs.size());
        m.Model.Tags.push_back(std::move(t));
    }
    m.Model.Header.NumSurfaces = static_cast<std::uint32_t>(m.Model.Surfaces.size());
    m.Model.Header.NumTags = static_cast<std::uint32_t>(m.Model.Tags.size());
    return m;
}

// ---------------------------------------------------------------------------------------------------------------
// Animations: per frame, each joint's turn relative to its parent (identity for joints that keep still).

using TLocalPose = std::array<TRot, BoneCount>;

struct TAnimation {
    const char* Name;
    int Frames;
    int LoopFrames; // the whole animation loops, or none of it
    int FPS;
    std::function<void(int frame, TLocalPose& pose)> Pose;
};

void Turn(TLocalPose& pose, const std::string& bone, const TRot& r) {
    TRot& p = pose[Index(Bone(bone))];
    p = p * r;
}

// Breathing: the chest rises, the head nods and turns a little, the arms swing out and back. Frame 0 is the
// figure at rest.
void IdlePose(int frame, TLocalPose& pose) {
    const double a = 2 * std::numbers::pi * frame / 10;
    const double s = std::sin(a), s2 = std::sin(2 * a);
    Turn(pose, "Bip01 Spine3", RotY(-2.5 * s));
    Turn(pose, "Bip01 Head", RotY(4 * s) * RotZ(6 * s2));
    Turn(pose, "Bip01 L UpperArm", RotX(5 * s));
    Turn(pose, "Bip01 R UpperArm", RotX(-5 * s));
    Turn(pose, "Bip01 L Forearm", RotY(-6 * (1 - std::cos(a))));
    Turn(pose, "Bip01 R Forearm", RotY(-6 * (1 - std::cos(a))));
}

// One stride of each leg: the thighs swing 25 degrees either way, the knee bends while its leg swings
// forward, the feet stay level; the arms swing against the legs, the chest twists with the arms and the head
// keeps looking ahead. (A turn of +d about y tips a hanging limb backward and a standing one forward.)
void WalkPose(int frame, TLocalPose& pose) {
    const double a = 2 * std::numbers::pi * frame / 16;
    const double s = std::sin(a);
    for (std::size_t k = 0; k < 2; ++k) {
        const TSide& side = Sides[k];
        const double phase = k == 0 ? a : a + std::numbers::pi;
        const double thigh = -25 * std::sin(phase);
        const double knee = 8 + 40 * std::max(0.0, std::cos(phase));
        Turn(pose, SideBone(side, "Thigh"), RotY(thigh));
        Turn(pose, SideBone(side, "Calf"), RotY(knee));
        Turn(pose, SideBone(side, "Foot"), RotY(-(thigh + knee)));
        const double arm = -0.8 * thigh;
        Turn(pose, SideBone(side, "UpperArm"), RotY(arm));
        Turn(pose, SideBone(side, "Forearm"), RotY(-15 - 15 * std::max(0.0, -arm / 20)));
    }
    Turn(pose, "Bip01 Spine1", RotY(3));
    Turn(pose, "Bip01 Spine3", RotZ(6 * s));
    Turn(pose, "Bip01 Head", RotZ(-6 * s) * RotY(-3));
}

// The right arm rises to the side, the forearm waves three times, the arm comes down again; the head turns
// towards the hand and the body leans away from it.
void WavePose(int frame, TLocalPose& pose) {
    const double raise = std::min(1.0, 2 * std::sin(std::numbers::pi * frame / 11));
    const double wave = std::sin(2 * std::numbers::pi * frame / 4);
    Turn(pose, "Bip01 R UpperArm", RotX(-95 * raise));
    Turn(pose, "Bip01 R Forearm", RotX(raise * (-50 + 25 * wave)));
    Turn(pose, "Bip01 R Hand", RotX(raise * 12 * wave));
    Turn(pose, "Bip01 L UpperArm", RotX(4 * raise));
    Turn(pose, "Bip01 L Forearm", RotY(-10 * raise));
    Turn(pose, "Bip01 Spine3", RotX(-4 * raise));
    Turn(pose, "Bip01 Head", RotZ(-15 * raise) * RotY(-5 * raise));
}

const TAnimation Animations[] = {
    {"idle", 10, 10, 6, IdlePose},
    {"walk", 16, 16, 16, WalkPose},
    {"wave", 12, 0, 10, WavePose},
};

// Every bone's place and rotation in model space.
struct TWorldPose {
    std::array<TVec, BoneCount> Position{};
    std::array<TRot, BoneCount> Rotation{};

    TVec Place(int bone, const TVec& restPoint, const std::array<TVec, BoneCount>& joints) const {
        const std::size_t b = Index(bone);
        return Position[b] + Rotation[b] * (restPoint - joints[b]);
    }
};

TWorldPose Solve(const TLocalPose& local, const std::array<TVec, BoneCount>& joints) {
    TWorldPose w;
    for (std::size_t i = 0; i < BoneCount; ++i) {
        const std::int32_t parent = DefaultBoneParents[i];
        if (parent < 0) {
            w.Rotation[i] = local[i];
            continue;
        }
        const auto p = static_cast<std::size_t>(parent);
        w.Rotation[i] = w.Rotation[p] * local[i];
        w.Position[i] = w.Position[p] + w.Rotation[p] * (joints[i] - joints[p]);
    }
    return w;
}

std::int16_t Compress(double degrees) {
    long units = std::lround(degrees / (360.0 / 65536.0));
    units = ((units + 32768) % 65536 + 65536) % 65536 - 32768;
    return static_cast<std::int16_t>(units);
}

// The game reads a bone's three angles as pitch, yaw and roll, whose forward, left and up vectors are the
// rows of the matrix that turns the bone's offsets, and its two offset angles as the pitch p and yaw y of the
// direction from its parent, (cos p cos y, cos p sin y, -sin p).
TMDXCompressedBone Encode(const TRot& r, const TVec& fromParent) {
    TMDXCompressedBone c{};
    c.Angles[0] = Compress(Degrees(std::asin(std::clamp(-r.M[0][2], -1.0, 1.0))));
    c.Angles[1] = Compress(Degrees(std::atan2(r.M[0][1], r.M[0][0])));
    c.Angles[2] = Compress(Degrees(std::atan2(r.M[1][2], r.M[2][2])));
    c.Angles[3] = 0;
    const double length = Length(fromParent);
    if (length > 0) {
        c.OfsAngles[0] = Compress(Degrees(std::asin(std::clamp(-fromParent.Z / length, -1.0, 1.0))));
        c.OfsAngles[1] = Compress(Degrees(std::atan2(fromParent.Y, fromParent.X)));
    }
    return c;
}

struct TTake {
    TMDX Animation;
    std::vector<TWorldPose> Poses; // per frame
    std::vector<TANINCFrame> List;
};

TTake MakeAnimations(const std::array<TVec, BoneCount>& joints) {
    TTake take;
    TMDX& mdx = take.Animation;
    NameToArray("animations/human/base/demo.mdx", mdx.Header.Name);
    for (std::size_t i = 0; i < BoneCount; ++i) {
        TMDXBone b;
        NameToArray(DefaultBoneNames[i], b.Name);
        b.Parent = DefaultBoneParents[i];
        if (b.Parent >= 0)
            b.ParentDist = static_cast<float>(Length(joints[i] - joints[static_cast<std::size_t>(b.Parent)]));
        mdx.Bones.push_back(b);
    }
    for (const TAnimation& anim : Animations) {
        TANINCFrame entry;
        entry.Name = anim.Name;
        entry.FirstFrame = static_cast<std::int32_t>(mdx.Frames.size());
        entry.NumFrames = anim.Frames;
        entry.LoopFrames = anim.LoopFrames;
        entry.FPS = anim.FPS;
        take.List.push_back(entry);
        for (int f = 0; f < anim.Frames; ++f) {
            TLocalPose local;
            anim.Pose(f, local);
            const TWorldPose w = Solve(local, joints);
            TMDXFrame frame;
            frame.ParentOffset = {0, 0,
                                  static_cast<float>(PelvisHeight)}; // where the game puts the root bone
            for (std::size_t i = 0; i < BoneCount; ++i) {
                const std::int32_t parent = DefaultBoneParents[i];
                const TVec fromParent =
                    parent < 0 ? TVec{} : w.Position[i] - w.Position[static_cast<std::size_t>(parent)];
                frame.Bones.push_back(Encode(w.Rotation[i], fromParent));
            }
            mdx.Frames.push_back(std::move(frame));
            take.Poses.push_back(w);
        }
    }
    mdx.Header.NumFrames = static_cast<std::uint32_t>(mdx.Frames.size());
    mdx.Header.NumBones = static_cast<std::uint32_t>(mdx.Bones.size());
    return take;
}

// The walk's move speed: the distance a foot travels back and forth along x in one stride, twice per cycle
// (both feet), at the animation's frame rate.
std::int32_t WalkSpeed(const TTake& take) {
    for (const TANINCFrame& e : take.List) {
        if (e.Name != "walk") continue;
        const std::size_t foot = Index(Bone("Bip01 L Foot"));
        double lo = 0, hi = 0;
        for (int f = 0; f < e.NumFrames; ++f) {
            const double x = take.Poses[static_cast<std::size_t>(e.FirstFrame + f)].Position[foot].X;
            lo = f == 0 ? x : std::min(lo, x);
            hi = f == 0 ? x : std::max(hi, x);
        }
        return static_cast<std::int32_t>(std::lround(2 * (hi - lo) * e.FPS / e.NumFrames));
    }
    return 0;
}

// ---------------------------------------------------------------------------------------------------------------
// Checks against PoseFrame, frame bounds, output.

float Distance(const TVector& a, const TVec& b) {
    return static_cast<float>(Length(TVec{a.X, a.Y, a.Z} - b));
}

// Poses every frame, compares bones, vertices and tags with the positions computed here as PoseFrame shows
// them (a few hundredths of a unit apart at most: the compressed angles are rounded), and fills each frame's
// bounds, centre and radius in the game's coordinates, the pelvis raised to its height. False, with a
// message, when something is off.
bool CheckAndBound(TMesh& mesh, TTake& take, const std::array<TVec, BoneCount>& joints) {
    constexpr float Tolerance = 0.05f;
    TMDM& mdm = mesh.Model;
    TMDX& mdx = take.Animation;
    float worst = 0.0f;
    std::vector<TVec> points;
    TPose pose;
    for (std::uint32_t f = 0; f < mdx.Header.NumFrames; ++f) {
        const TWorldPose& w = take.Poses[f];
        TMDXFrame& frame = mdx.Frames[f];
        points.clear();
        for (std::size_t s = 0; s < mdm.Surfaces.size(); ++s) {
            PoseFrame(mdm, mdx, f, static_cast<int>(s), pose);
            if (s == 0) {
                for (std::size_t b = 0; b < BoneCount; ++b)
                    worst = std::max(worst, Distance(pose.BonePositions[b], Shown(w.Position[b])));
                for (std::size_t t = 0; t < mdm.Tags.size(); ++t) {
                    const TTagSource& src = TagSources[t];
                    const int bone = Bone(src.BoneName);
                    const TVec expected = w.Place(bone, joints[Index(bone)] + src.Offset, joints);
                    worst = std::max(worst, Distance(pose.TagOrigins[t], Shown(expected)));
                }
            }
            const std::vector<TRestVertex>& rest = mesh.Rest[s];
            for (std::size_t v = 0; v < rest.size(); ++v) {
                const TVector& p = pose.PosedVertices[v];
                const TVec expected = w.Place(rest[v].Bone, rest[v].Position, joints);
                worst = std::max(worst, Distance(p, Shown(expected)));
                if (!std::isfinite(p.X) || !std::isfinite(p.Y) || !std::isfinite(p.Z)) worst = 1e30f;
                points.push_back(Shown(TVec{p.X, p.Y, p.Z}) + TVec{0, 0, PelvisHeight});
            }
        }
        TVec lo{1e9, 1e9, 1e9}, hi{-1e9, -1e9, -1e9};
        for (const TVec& p : points) {
            lo = {std::min(lo.X, p.X), std::min(lo.Y, p.Y), std::min(lo.Z, p.Z)};
            hi = {std::max(hi.X, p.X), std::max(hi.Y, p.Y), std::max(hi.Z, p.Z)};
        }
        const TVec centre = 0.5 * (lo + hi);
        double radius = 0;
        for (const TVec& p : points)
            radius = std::max(radius, Length(p - centre));
        frame.BoundsMin = Stored(lo);
        frame.BoundsMax = Stored(hi);
        frame.LocalOrigin = Stored(centre);
        frame.Radius = static_cast<float>(radius);
    }
    if (!(worst <= Tolerance)) {
        std::cerr << "make_demo_player: posing differs from the modelled figure by " << worst << " units\n";
        return false;
    }
    return true;
}

// Every triangle winds clockwise seen from outside, as the game's own models do: its cross product points
// against its face's normal. (Turning the figure for PoseFrame keeps the sense of winding: it shows the
// game's models wound the same way.)
bool CheckWinding(const TMesh& mesh) {
    for (std::size_t s = 0; s < mesh.Model.Surfaces.size(); ++s) {
        const TMDMSurface& surface = mesh.Model.Surfaces[s];
        for (const TMDMTriangle& t : surface.Triangles) {
            const TVec a = mesh.Rest[s][t.Indexes[0]].Position, b = mesh.Rest[s][t.Indexes[1]].Position,
                       c = mesh.Rest[s][t.Indexes[2]].Position;
            const TVector& n = surface.Vertices[t.Indexes[0]].Normal;
            if (!(Dot(Cross(b - a, c - a), {double{n.X}, double{n.Y}, double{n.Z}}) < 0)) {
                std::cerr << "make_demo_player: a triangle of \"" << ArrayToName(surface.Name)
                          << "\" faces inwards\n";
                return false;
            }
        }
    }
    return true;
}

std::string AnincText(const TTake& take, std::int32_t walkSpeed) {
    std::string text = "// The demo player's animations (made at build time by tarvel_demo_player_gen).\r\n"
                       "// <animation name>\t<first frame>\t<length>\t<looping>\t<fps>\t<move speed>\t"
                       "<transition>\t<reversed>\r\n";
    for (const TANINCFrame& e : take.List) {
        const std::int32_t speed = e.Name == "walk" ? walkSpeed : 0;
        text += e.Name + "\t" + std::to_string(e.FirstFrame) + "\t" + std::to_string(e.NumFrames) + "\t" +
                std::to_string(e.LoopFrames) + "\t" + std::to_string(e.FPS) + "\t" + std::to_string(speed) +
                "\t0\t0\r\n";
    }
    return text;
}

void WriteBytes(const fs::path& path, const void* data, std::size_t size) {
    fs::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(static_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!out) throw std::runtime_error("cannot write " + path.string());
}

void WriteMDM(const fs::path& path, TMDM& mdm) {
    fs::create_directories(path.parent_path());
    if (!mdm.SaveToFile(path.string())) throw std::runtime_error("cannot write " + path.string());
}

void WriteMDX(const fs::path& path, TMDX& mdx) {
    fs::create_directories(path.parent_path());
    if (!mdx.SaveToFile(path.string())) throw std::runtime_error("cannot write " + path.string());
}

int Run(const fs::path& archive, const fs::path& loose) {
    const std::array<TVec, BoneCount> joints = RestJoints();
    for (std::size_t i = 0; i < BoneCount; ++i)
        if (DefaultBoneParents[i] >= static_cast<std::int32_t>(i))
            throw std::runtime_error("a bone's parent comes after it");
    TMesh mesh = MakeMesh(joints);
    TTake take = MakeAnimations(joints);
    if (!CheckWinding(mesh) || !CheckAndBound(mesh, take, joints)) return 1;

    const std::string aninc = AnincText(take, WalkSpeed(take));
    const std::vector<std::uint8_t> body = TGA(BodyPixel), head = TGA(HeadPixel);
    // The same files in the archive's folders and in the loose folder; the textures sit beside the model.
    struct TPlace {
        fs::path Model, AnimationFolder, TextureFolder;
    };
    const TPlace places[] = {
        {archive / "models/players/demo/body.mdm", archive / "animations/human/base",
         archive / "models/players/demo"},
        {loose / "demo_body.mdm", loose, loose},
    };
    for (const TPlace& p : places) {
        WriteMDM(p.Model, mesh.Model);
        WriteMDX(p.AnimationFolder / "demo.mdx", take.Animation);
        WriteBytes(p.AnimationFolder / "demo.aninc", aninc.data(), aninc.size());
        WriteBytes(p.TextureFolder / "body.tga", body.data(), body.size());
        WriteBytes(p.TextureFolder / "head.tga", head.data(), head.size());
    }
    return 0;
}

} // namespace

} // namespace tarvel

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "Usage: tarvel_demo_player_gen ARCHIVE-FOLDER LOOSE-FOLDER\n";
        return 2;
    }
    try {
        return tarvel::Run(argv[1], argv[2]);
    } catch (const std::exception& e) {
        std::cerr << "make_demo_player: " << e.what() << '\n';
        return 1;
    }
}
