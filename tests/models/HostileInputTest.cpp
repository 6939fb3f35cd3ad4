// Readers stay near the file's size on files whose sections share bytes, refuse other kinds of files without
// reading them whole, and a step that runs out of memory part-way (a save, a frame append) leaves the model
// as it was; a cleared model holds no memory. A reader's reason for a refusal belongs to its last load.
#include <gtest/gtest.h>

#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "io/BinaryReader.h"
#include "io/FileIO.h"
#include "models/uMD3.h"
#include "models/uMDM.h"
#include "models/uMDS.h"
#include "models/uMDX.h"
#include "models/uMS3D.h"
#include "support/AllocationFailure.h"
#include "support/LoadReasonCheck.h"
#include "support/MD3TestModels.h"
#include "support/MDSTestModels.h"
#include "support/SkeletalTestModels.h"
#include "support/TestSupport.h"

using namespace tarvel;
using namespace testsupport;

namespace {

template <typename T> T Get(const std::vector<std::uint8_t>& bytes, std::size_t at) {
    T v;
    std::memcpy(&v, bytes.data() + at, sizeof v);
    return v;
}
template <typename T> void Put(std::vector<std::uint8_t>& bytes, std::size_t at, const T& v) {
    std::memcpy(bytes.data() + at, &v, sizeof v);
}

// A one-surface model whose header claims `surfaces` surfaces, each of them the same bytes (the surface's
// OfsEnd is 0, so every surface reads the first one again).
std::vector<std::uint8_t> SharedSurfacesMD3(int surfaces, int verts) {
    TMD3 m = md3test::MakeModel(1, 0, 1, verts, verts / 3);
    std::vector<std::uint8_t> bytes = m.SaveToMemory();
    auto h = Get<THeaderFields>(bytes, 0);
    h.NumSurfaces = surfaces;
    Put(bytes, 0, h);
    auto s = Get<TSurfaceFields>(bytes, static_cast<std::size_t>(h.OfsSurfaces));
    s.OfsEnd = 0;
    Put(bytes, static_cast<std::size_t>(h.OfsSurfaces), s);
    return bytes;
}

// The bytes the model would write: what "unchanged" means for a model.
std::vector<std::uint8_t> Snapshot(TMD3& m) {
    return m.SaveToMemory();
}

} // namespace

TEST(MD3Budget, SectionsSharingBytesStayNearTheFileSize) {
    // Two surfaces on the same bytes: about twice the file, allowed.
    TMD3 two;
    ASSERT_TRUE(two.LoadFromMemory(SharedSurfacesMD3(2, 600)));
    EXPECT_EQ(two.Header.NumSurfaces, 2);
    // As many surfaces as the file has room for headers, each rereading all the vertices: refused, and the
    // model holds little more than the file would.
    const std::vector<std::uint8_t> hostile = SharedSurfacesMD3(100, 600);
    ASSERT_GT(hostile.size() / 108, 100u);
    TMD3 many;
    EXPECT_FALSE(many.LoadFromMemory(hostile));
    EXPECT_LT(many.HeldBytes(), TBudgetReader::BudgetFactor * hostile.size() + 100 * sizeof(TSurface));
}

TEST(MD3Budget, AppendedFramesFromSharedSectionsAreRefused) {
    TMD3 m = md3test::MakeModel(1, 0, 1, 600, 200);
    const std::vector<std::uint8_t> before = Snapshot(m);
    // The same file with its one surface repeated: the surface counts differ, so build the model to match.
    TMD3 target = md3test::MakeModel(1, 0, 100, 600, 200);
    TempDir dir;
    const std::vector<std::uint8_t> hostile = SharedSurfacesMD3(100, 600);
    const std::string file = dir.File("shared.md3");
    WriteBytes(file, hostile);
    const std::vector<std::uint8_t> targetBefore = Snapshot(target);
    std::string message;
    EXPECT_FALSE(target.AddFramesFromFile(file, message));
    EXPECT_EQ(Snapshot(target), targetBefore);
    EXPECT_EQ(Snapshot(m), before);
}

TEST(MDMBudget, SharingIsASizeBudgetNotARule) {
    // Two surfaces reading the same bytes (the first surface's OfsEnd is 0): allowed now.
    TMDM source = skeltest::MakeShaped(1, 0, 400, 100);
    std::vector<std::uint8_t> bytes = source.SaveToMemory();
    auto h = Get<TMDMHeader>(bytes, 0);
    auto s = Get<TMDMSurfaceFields>(bytes, h.OfsSurfaces);
    s.OfsEnd = 0;
    Put(bytes, h.OfsSurfaces, s);
    h.NumSurfaces = 2;
    Put(bytes, 0, h);
    TMDM two;
    ASSERT_TRUE(two.LoadFromMemory(bytes));
    ASSERT_EQ(two.Surfaces.size(), 2u);
    EXPECT_EQ(two.Surfaces[1].Vertices.size(), 400u);
    // Thirty-two of them: many times the file, refused.
    h.NumSurfaces = 32;
    Put(bytes, 0, h);
    TMDM many;
    EXPECT_FALSE(many.LoadFromMemory(bytes));
}

TEST(WholeFileRead, AFileOfAnotherKindIsNotReadWhole) {
    TempDir dir;
    // A sparse file of 1 GiB that is no model: only its first bytes are read.
    const std::string big = dir.File("big.bin");
    const int fd = ::open(big.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, off_t{1} << 30), 0);
    ::close(fd);
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(ReadWholeFile(big, out, "IDP3"));
    EXPECT_EQ(out.size(), FilePrefixSize);
    TMD3 m;
    EXPECT_FALSE(m.LoadFromFile(big));
    std::string message;
    TMD3 target = md3test::MakeModel(1, 0, 1);
    EXPECT_FALSE(target.AddFrameFromFile(big, message));
    EXPECT_EQ(message, "No MD3 format: big.bin");

    // A file that starts with the ident is read whole; so is any file without an ident asked for.
    const std::vector<std::uint8_t> model = md3test::MakeModel(2, 1, 1).SaveToMemory();
    const std::string good = dir.File("good.md3");
    WriteBytes(good, model);
    ASSERT_TRUE(ReadWholeFile(good, out, "IDP3"));
    EXPECT_EQ(out, model);
    ASSERT_TRUE(ReadWholeFile(good, out, "MDMW"));
    EXPECT_EQ(out.size(), std::min(model.size(), FilePrefixSize));
    ASSERT_TRUE(ReadWholeFile(good, out));
    EXPECT_EQ(out, model);
}

TEST(MD3Transactions, SavingNeverTouchesTheModel) {
    TMD3 m = md3test::MakeModel(2, 1, 2, 40, 10);
    m.Header.Surfaces[1].TexCoords[3] = TMD3TexCoord{0.25f, 0.125f};
    const TMD3 copy = m;
    auto unchanged = [&](std::size_t n) {
        for (std::size_t s = 0; s < 2; ++s)
            for (std::size_t v = 0; v < 40; ++v) {
                ASSERT_EQ(m.Header.Surfaces[s].TexCoords[v].S, copy.Header.Surfaces[s].TexCoords[v].S) << n;
                ASSERT_EQ(m.Header.Surfaces[s].TexCoords[v].T, copy.Header.Surfaces[s].TexCoords[v].T) << n;
            }
    };
    const std::size_t failures = ForEachAllocationFailure([&] { (void)m.SaveToMemory(); }, unchanged);
    EXPECT_GT(failures, 2u);
    // The file holds t as the game reads it.
    const std::vector<std::uint8_t> bytes = m.SaveToMemory();
    TMD3 back;
    ASSERT_TRUE(back.LoadFromMemory(bytes));
    EXPECT_EQ(back.Header.Surfaces[1].TexCoords[3].T, 0.125f);
}

TEST(MD3Transactions, AnAppendThatRunsOutOfMemoryLeavesTheModel) {
    TempDir dir;
    const std::string other = dir.File("other.md3");
    WriteBytes(other, md3test::MakeModel(3, 2, 2, 30, 10, 7, 9.0f).SaveToMemory());
    TMD3 m = md3test::MakeModel(2, 2, 2, 30, 10);
    const std::vector<std::uint8_t> before = Snapshot(m);
    std::string message;
    const std::size_t failures = ForEachAllocationFailure([&] { (void)m.AddFramesFromFile(other, message); },
                                                          [&](std::size_t n) {
                                                              EXPECT_EQ(m.Header.NumFrames, 2) << n;
                                                              EXPECT_EQ(m.Header.Frames.size(), 2u) << n;
                                                              EXPECT_EQ(m.Header.Tags.size(), 4u) << n;
                                                              EXPECT_EQ(Snapshot(m), before) << n;
                                                          });
    EXPECT_GT(failures, 3u);
    EXPECT_EQ(m.Header.NumFrames, 5);
}

TEST(MD3Memory, AClearedModelHoldsNothing) {
    // As the window does it: each load into a fresh model, swapped in, then Edit › Clear.
    const std::vector<std::uint8_t> bytes = md3test::MakeModel(4, 2, 8, 500, 100).SaveToMemory();
    TMD3 current;
    for (int i = 0; i < 3; ++i) {
        TMD3 loaded;
        ASSERT_TRUE(loaded.LoadFromMemory(bytes));
        std::swap(current.Header, loaded.Header);
        EXPECT_GT(current.HeldBytes(), bytes.size());
        current.Clear();
        EXPECT_EQ(current.HeldBytes(), 0u);
    }
    // Loading into the same object again reuses its storage instead of adding to it.
    TMD3 reused;
    ASSERT_TRUE(reused.LoadFromMemory(bytes));
    const std::uint64_t held = reused.HeldBytes();
    for (int i = 0; i < 5; ++i)
        ASSERT_TRUE(reused.LoadFromMemory(bytes));
    EXPECT_LT(reused.HeldBytes(), held + held / 10);
}

TEST(LoadReasons, ASuccessLeavesNoReasonAfterARefusal) {
    const std::vector<std::uint8_t> junk(200, 'A');
    const auto check = [&](const char* what, auto& reader, auto load, const std::vector<std::uint8_t>& good) {
        SCOPED_TRACE(what);
        ASSERT_FALSE(load(reader, junk));
        EXPECT_TRUE(IsLoadReason(reader.LoadError(), R"(file: ident "AAAA)"));
        ASSERT_TRUE(load(reader, good));
        EXPECT_EQ(reader.LoadError(), "");
    };
    TMD3 md3;
    check(
        "MD3", md3, [&](TMD3& r, const auto& d) { return r.LoadFromMemory(d); },
        md3test::MakeModel(2, 1, 1).SaveToMemory());
    const std::vector<std::uint8_t> mesh = skeltest::MakeMesh().SaveToMemory();
    TMDM mdm = skeltest::MakeMesh();
    check(
        "MDM", mdm, [&](TMDM& r, const auto& d) { return r.LoadFromMemory(d); }, mesh);
    check(
        "MDM tags", mdm, [&](TMDM& r, const auto& d) { return r.LoadTagsFromMemory(d); }, mesh);
    const std::vector<std::uint8_t> skeleton = skeltest::MakeSkeleton(2).SaveToMemory();
    TMDX mdx = skeltest::MakeSkeleton(2);
    check(
        "MDX", mdx, [&](TMDX& r, const auto& d) { return r.LoadFromMemory(d); }, skeleton);
    check(
        "MDX bones", mdx, [&](TMDX& r, const auto& d) { return r.LoadBonesFromMemory(d); }, skeleton);
    check(
        "MDX frames", mdx, [&](TMDX& r, const auto& d) { return r.LoadFramesFromMemory(d); }, skeleton);
    TMDS mds;
    check(
        "MDS", mds, [&](TMDS& r, const auto& d) { return r.LoadFromMemory(d); },
        mdstest::MDSBytes(mdstest::MakeMDS()));
    TMS3D ms3d;
    check(
        "MS3D", ms3d, [&](TMS3D& r, const auto& d) { return r.LoadFromMemory(d); },
        ReadBytes(Fixture("ms3d/twospheres.ms3d")));

    // A file that cannot be opened: the exception as before, its text as the reason, gone with the next read.
    TempDir dir;
    EXPECT_THROW(md3.LoadFromFile(dir.File("missing.md3")), EFileError);
    EXPECT_TRUE(IsLoadReason(md3.LoadError(), "missing.md3"));
    WriteBytes(dir.File("good.md3"), md3test::MakeModel(1, 0, 1).SaveToMemory());
    ASSERT_TRUE(md3.LoadFromFile(dir.File("good.md3")));
    EXPECT_EQ(md3.LoadError(), "");
}
