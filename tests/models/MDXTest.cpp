#include <gtest/gtest.h>

#include <cstring>

#include "io/FileIO.h"
#include "support/SkeletalTestModels.h"
#include "models/uMDX.h"
#include "models/uPose.h"
#include "support/LoadReasonCheck.h"
#include "support/TestSupport.h"

using namespace tarvel;

using namespace testsupport;

namespace {

bool SameBytes(const void* a, const void* b, std::size_t n) {
    return n == 0 || std::memcmp(a, b, n) == 0;
}

// Every field but the offsets, which the writer recomputes.
void ExpectSameAnimation(const TMDX& a, const TMDX& b) {
    EXPECT_TRUE(SameBytes(&a.Header, &b.Header, offsetof(TMDXHeader, OfsFrames)));
    EXPECT_EQ(a.Header.TorsoParent, b.Header.TorsoParent);
    ASSERT_EQ(a.Frames.size(), b.Frames.size());
    for (std::size_t f = 0; f < a.Frames.size(); ++f) {
        const TMDXFrameFields& fa = a.Frames[f];
        const TMDXFrameFields& fb = b.Frames[f];
        EXPECT_TRUE(SameBytes(&fa, &fb, sizeof fa));
        ASSERT_EQ(a.Frames[f].Bones.size(), b.Frames[f].Bones.size());
        EXPECT_TRUE(
            SameBytes(a.Frames[f].Bones.data(), b.Frames[f].Bones.data(), a.Frames[f].Bones.size() * 12));
    }
    ASSERT_EQ(a.Bones.size(), b.Bones.size());
    EXPECT_TRUE(SameBytes(a.Bones.data(), b.Bones.data(), a.Bones.size() * 80));
}

void ExpectEmpty(const TMDX& m) {
    EXPECT_TRUE(m.Frames.empty());
    EXPECT_TRUE(m.Bones.empty());
    EXPECT_EQ(m.Header.NumFrames, 0u);
    EXPECT_EQ(m.Header.NumBones, 0u);
}

template <typename T> void Put(std::vector<std::uint8_t>& bytes, std::size_t at, T value) {
    ASSERT_LE(at + sizeof value, bytes.size());
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

TEST(MDX, RoundTripRecomputesOffsets) {
    TMDX a = skeltest::MakeSkeleton(3);
    a.Header.TorsoParent = 1;
    a.Frames[2].ParentOffset = {1, 2, 3};
    const auto bytes = a.SaveToMemory();
    EXPECT_EQ(a.Header.OfsFrames, 96u);
    EXPECT_EQ(a.Header.OfsBones, 96u + 3 * (52 + 12 * 4));
    EXPECT_EQ(a.Header.OfsEnd, a.Header.OfsBones + 4 * 80);
    EXPECT_EQ(bytes.size(), a.Header.OfsEnd);

    TMDX b;
    ASSERT_TRUE(b.LoadFromMemory(bytes));
    ExpectSameAnimation(a, b);
    EXPECT_EQ(b.Frames[1].Bones[2].Angles[3], 2); // carried, although unused
    EXPECT_EQ(b.SaveToMemory(), bytes);

    TempDir dir;
    ASSERT_TRUE(a.SaveToFile(dir.File("a.mdx")));
    TMDX fresh, current = skeltest::MakeSkeleton(1);
    ASSERT_TRUE(fresh.LoadFromFile(dir.File("a.mdx")));
    current = std::move(fresh);
    ExpectSameAnimation(a, current);
}

TEST(MDX, NoFramesStillReadsTheBones) {
    TMDX a = skeltest::MakeSkeleton(0);
    const auto bytes = a.SaveToMemory();
    EXPECT_EQ(bytes.size(), 96u + 4 * 80);
    TMDX b;
    ASSERT_TRUE(b.LoadFromMemory(bytes));
    EXPECT_EQ(b.Bones.size(), 4u);
    EXPECT_TRUE(b.Frames.empty());
}

TEST(MDX, WrongIdentIsRefusedByAllThreeReaders) {
    TMDX source = skeltest::MakeSkeleton(2);
    auto bytes = source.SaveToMemory();
    bytes[0] = 'm';
    TMDX m = skeltest::MakeSkeleton(2);
    const std::string reason = R"(not an MDX file: ident "mDXW" at offset 0 (expected "MDXW"))";
    EXPECT_FALSE(m.LoadBonesFromMemory(bytes));
    EXPECT_EQ(m.LoadError(), reason);
    EXPECT_FALSE(m.LoadFramesFromMemory(bytes));
    EXPECT_EQ(m.LoadError(), reason);
    ExpectSameAnimation(source, m);
    EXPECT_FALSE(m.LoadFromMemory(bytes));
    EXPECT_EQ(m.LoadError(), reason);
    ExpectEmpty(m);
    TempDir dir;
    EXPECT_THROW(m.LoadFromFile(dir.File("none.mdx")), EFileError);
    EXPECT_THROW(m.LoadBonesFromFile(dir.File("none.mdx")), EFileError);
    EXPECT_THROW(m.LoadFramesFromFile(dir.File("none.mdx")), EFileError);
}

TEST(MDX, EveryShortReadFails) {
    TMDX source = skeltest::MakeSkeleton(2);
    const auto bytes = source.SaveToMemory();
    const TMDX held = skeltest::MakeSkeleton(1);
    for (std::size_t n = 0; n < bytes.size(); ++n) {
        const std::span<const std::uint8_t> cut(bytes.data(), n);
        TMDX m;
        ASSERT_FALSE(m.LoadFromMemory(cut)) << n;
        EXPECT_TRUE(IsLoadReason(m.LoadError(), "(" + std::to_string(n) + " bytes"));
        ExpectEmpty(m);
        // The partial readers need only their own section; each fails when it is cut and leaves the data
        // held.
        TMDX partial = held;
        if (n < source.Header.OfsEnd) {
            ASSERT_FALSE(partial.LoadBonesFromMemory(cut)) << n;
        }
        if (n < source.Header.OfsBones) {
            ASSERT_FALSE(partial.LoadFramesFromMemory(cut)) << n;
        }
        ExpectSameAnimation(held, partial);
    }
}

TEST(MDX, ContradictoryFilesAreRefused) {
    TMDX source = skeltest::MakeSkeleton(2);
    const auto good = source.SaveToMemory();
    const struct {
        const char* Name;
        std::size_t At;
        std::int32_t Value;
        const char* Reason; // part of the reason given
    } cases[] = {
        {"frame count beyond the file", 72, 0x7FFFFFFF,
         "frames: 2147483647 records of 100 bytes at offset 96 run"},
        {"bone count beyond the file", 76, 0x7FFFFFFF, "frames: 2 records of 25769803816 bytes"},
        {"frames beyond the end", 80, -256, "frames: 2 records of 100 bytes at offset 4294967040 run past"},
        {"bones beyond the end", 84, -256, "bones: 4 records of 80 bytes at offset 4294967040 run past"},
        {"parent not in the bone list", static_cast<std::size_t>(source.Header.OfsBones) + 2 * 80 + 64, 4,
         "bone 2 \"head\": parent 4 is not in the bone list (4 bones)"},
        {"parent below -1", static_cast<std::size_t>(source.Header.OfsBones) + 3 * 80 + 64, -2,
         "bone 3 \"arm\": parent -2 is not in the bone list"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        auto bytes = good;
        Put(bytes, c.At, c.Value);
        TMDX m;
        EXPECT_FALSE(m.LoadFromMemory(bytes));
        EXPECT_TRUE(IsLoadReason(m.LoadError(), c.Reason));
        ExpectEmpty(m);
    }
}

TEST(MDX, PartialReadersReplaceTheirSectionOnlyWhenTheBoneCountsAgree) {
    TMDX held = skeltest::MakeSkeleton(2);
    NameToArray("held", held.Header.Name);

    // Frames from an animation of the same skeleton: replaced, count taken over, header otherwise kept.
    TMDX longer = skeltest::MakeSkeleton(5);
    longer.Frames[4].Radius = 99;
    ASSERT_TRUE(held.LoadFramesFromMemory(longer.SaveToMemory()));
    EXPECT_EQ(held.Frames.size(), 5u);
    EXPECT_EQ(held.Header.NumFrames, 5u);
    EXPECT_EQ(held.Frames[4].Radius, 99.0f);
    EXPECT_EQ(ArrayToName(held.Header.Name), "held");

    // Bones of the same count: replaced.
    TMDX renamed = skeltest::MakeSkeleton(1);
    NameToArray("pelvis", renamed.Bones[0].Name);
    ASSERT_TRUE(held.LoadBonesFromMemory(renamed.SaveToMemory()));
    EXPECT_EQ(ArrayToName(held.Bones[0].Name), "pelvis");
    EXPECT_EQ(held.Frames.size(), 5u);

    // A different bone count in either direction is refused and nothing changes.
    const TMDX before = held;
    TMDX fewer = skeltest::MakeSkeleton(3);
    fewer.Bones.pop_back();
    fewer.Header.NumBones = 3;
    for (TMDXFrame& f : fewer.Frames)
        f.Bones.pop_back();
    const auto fewerBytes = fewer.SaveToMemory();
    EXPECT_FALSE(held.LoadBonesFromMemory(fewerBytes));
    EXPECT_EQ(held.LoadError(), "bones: the file's 3 bones do not match the 4 bones of each frame held");
    EXPECT_FALSE(held.LoadFramesFromMemory(fewerBytes));
    EXPECT_EQ(held.LoadError(), "frames: the file's frames carry 3 bones, the bone list held has 4");
    ExpectSameAnimation(before, held);

    // Without frames any bone list fits; frames must then match it.
    held.Frames.clear();
    held.Header.NumFrames = 0;
    ASSERT_TRUE(held.LoadBonesFromMemory(fewerBytes));
    EXPECT_EQ(held.Header.NumBones, 3u);
    EXPECT_FALSE(held.LoadFramesFromMemory(longer.SaveToMemory()));
    ASSERT_TRUE(held.LoadFramesFromMemory(fewerBytes));
    EXPECT_EQ(held.Frames.size(), 3u);
    EXPECT_EQ(held.Frames[0].Bones.size(), 3u);
}

TEST(MDX, ClearAndFailedSave) {
    TMDX m = skeltest::MakeSkeleton(2);
    m.Clear();
    ExpectEmpty(m);
    EXPECT_EQ(ArrayToName(m.Header.Name), "models/test/skeleton.mdx");

    TempDir dir;
    WriteBytes(dir.File("old.mdx"), {9, 9});
    TMDX bad = skeltest::MakeSkeleton(2);
    bad.Frames[1].Bones.pop_back(); // a frame that does not match the bone list
    EXPECT_FALSE(bad.SaveToFile(dir.File("old.mdx")));
    EXPECT_EQ(ReadBytes(dir.File("old.mdx")), (std::vector<std::uint8_t>{9, 9}));
    EXPECT_THROW(bad.SaveToFile(dir.File("no/folder/x.mdx")), EFileError);
}

TEST(MDX, RealAnimations) {
    const std::string dir = ExtraFixturesDir();
    if (dir.empty()) GTEST_SKIP() << "TARVEL_EXTRA_FIXTURES not set";
    const struct {
        const char* File;
        std::uint32_t Frames;
    } cases[] = {{"swim.mdx", 65},
                 {"akimbo.mdx", 61},
                 {"binocs.mdx", 21},
                 {"prone_pistol.mdx", 97},
                 {"mortar.mdx", 31}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.File);
        const std::string path = dir + "/mdm/human_anims/" + c.File;
        TMDX m;
        ASSERT_TRUE(m.LoadFromFile(path));
        EXPECT_EQ(m.Header.Version, 2);
        EXPECT_EQ(m.Frames.size(), c.Frames);
        ASSERT_EQ(m.Bones.size(), 53u);
        EXPECT_EQ(ArrayToName(m.Bones[0].Name), "Bip01 Pelvis");
        EXPECT_EQ(m.Bones[0].Parent, -1);
        EXPECT_EQ(m.Header.TorsoParent, 1);
        EXPECT_EQ(m.SaveToMemory(), ReadBytes(path));
    }
}

} // namespace

namespace {

// Damaged animations: read or refused; what is read poses a mesh without touching memory outside the arrays.
TEST(MDX, DamagedFilesAreReadOrRefusedSafely) {
    const auto good = ReadBytes(Fixture("mdm/skeleton.mdx"));
    const std::uint32_t values[] = {0, 1, 2, 4, 0xFFFF, 0x7FFF8000, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    std::uint32_t seed = 11;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    TMDM mesh = skeltest::MakeMesh();
    TPose posed;
    int loaded = 0;
    for (int k = 0; k < 400; ++k) {
        auto bytes = good;
        for (int w = 0; w < 2; ++w) {
            const std::size_t at = (next() % (bytes.size() / 4)) * 4;
            const std::uint32_t v = values[next() % std::size(values)];
            std::memcpy(bytes.data() + at, &v, 4);
        }
        TMDX m;
        if (!m.LoadFromMemory(bytes)) {
            EXPECT_TRUE(IsLoadReason(m.LoadError())) << k;
            continue;
        }
        ++loaded;
        for (std::uint32_t f = 0; f < m.Frames.size(); ++f)
            PoseFrame(mesh, m, f, 0, posed);
        TMDX again;
        ASSERT_TRUE(again.LoadFromMemory(m.SaveToMemory())) << k;
    }
    EXPECT_GT(loaded, 0);
}

// LoadFromFile reads the frames straight from the file; it must accept and refuse exactly what LoadFromMemory
// does, with the same result: cut files, contradictory counts and offsets, damaged words.
TEST(MDX, TheFileReaderAgreesWithTheMemoryReader) {
    TempDir dir;
    const std::string path = dir.File("a.mdx");
    const auto check = [&](const std::vector<std::uint8_t>& bytes, const std::string& what) {
        WriteBytes(path, bytes);
        TMDX fromMemory, fromFile = skeltest::MakeSkeleton(1);
        const bool memoryOk = fromMemory.LoadFromMemory(bytes);
        ASSERT_EQ(fromFile.LoadFromFile(path), memoryOk) << what;
        EXPECT_EQ(fromFile.LoadError(), fromMemory.LoadError()) << what;
        if (memoryOk)
            ExpectSameAnimation(fromMemory, fromFile);
        else
            ExpectEmpty(fromFile);
    };
    const auto good = skeltest::MakeSkeleton(2).SaveToMemory();
    for (std::size_t n = 0; n <= good.size(); ++n)
        check({good.begin(), good.begin() + static_cast<std::ptrdiff_t>(n)}, "cut at " + std::to_string(n));
    std::uint32_t seed = 5;
    const std::uint32_t values[] = {0, 1, 2, 96, 0xFFFF, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    for (int k = 0; k < 300; ++k) {
        auto bytes = good;
        seed = seed * 1664525u + 1013904223u;
        // Mostly the header's counts and offsets, sometimes anywhere.
        const std::size_t words = k % 3 ? 24 : bytes.size() / 4;
        const std::size_t at = ((seed >> 8) % words) * 4;
        std::memcpy(bytes.data() + at, &values[(seed >> 4) % std::size(values)], 4);
        check(bytes, "damaged " + std::to_string(k));
    }

    // Empty sections may point anywhere, even beyond the file.
    TMDX empty;
    auto bytes = empty.SaveToMemory();
    Put(bytes, offsetof(TMDXHeader, OfsFrames), 0x7FFFFFF0u);
    Put(bytes, offsetof(TMDXHeader, OfsBones), 0x40000000u);
    check(bytes, "empty sections beyond the file");
    ASSERT_TRUE(empty.LoadFromMemory(bytes));

    TMDX m = skeltest::MakeSkeleton(1);
    EXPECT_THROW(m.LoadFromFile(dir.File("missing.mdx")), EFileError);
    ExpectEmpty(m);
    EXPECT_THROW(m.LoadFromFile(dir.Path()), EFileError);
}

} // namespace
