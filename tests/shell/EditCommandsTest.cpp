// The MD3 editing commands: frames appended and deleted, scaling, ".tag" files and tags typed by hand.
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>

#include "ShellTestSupport.h"
#include "io/FileIO.h"
#include "shell/Controls.h"
#include "shell/NumberFormat.h"

using namespace tarvel;

using namespace shelltest;
using TKind = TScriptedDialogs::TKind;

namespace {

// A copy of a real model whose frames carry the radius mark (appended frames keep their radius, not their
// name).
std::string CopyWithMark(const std::string& source, const std::string& target, float mark) {
    TMD3 m;
    // EXPECT rather than ASSERT, because a fatal assertion returns without a value and this
    // function returns a string. A failed load is reported and the code goes on.
    EXPECT_TRUE(m.LoadFromFile(source));
    // Each frame gets the same mark, so a mark tells which file an appended frame came from, not
    // which frame of that file it was.
    for (TMD3Frame& fr : m.Header.Frames)
        fr.Radius = mark;
    EXPECT_TRUE(m.SaveToFile(target));
    return target;
}

// The index is not checked: the frame must exist. The tests look at NumFrames before they read a
// mark.
float Mark(const TForm1& f, int frame) {
    return f.Document().MD3.Header.Frames[static_cast<std::size_t>(frame)].Radius;
}

std::string FrameName(const TForm1& f, int frame) {
    return ArrayToName(f.Document().MD3.Header.Frames[static_cast<std::size_t>(frame)].Name);
}

// A ".tag" file: the ident, 12 bytes, whole records and extra bytes.
std::string TagFile(const std::string& ident, const std::vector<TMD3Tag>& tags, std::size_t extra) {
    // The count constructor keeps the zero bytes, where a literal would end at the first one.
    // Ident and zeros make a header of 16 bytes.
    std::string data = ident + std::string(12, '\0');
    // Records are the bytes of TMD3Tag as they lie in memory, so the file follows the layout of
    // the struct, 112 bytes for each tag.
    for (const TMD3Tag& t : tags)
        data.append(reinterpret_cast<const char*>(&t), sizeof(TMD3Tag));
    // With fewer than 112 extra bytes the tail is no whole record. The filler is not zero, so a
    // tail read by mistake would not pass for an empty tag.
    data.append(extra, '\x55');
    return data;
}

// The three coordinates differ, so swapped components would show: x = 2 gives the origin (2, 4,
// 6). The axis is the identity.
TMD3Tag MakeTag(const std::string& name, float x) {
    TMD3Tag t;
    NameToArray(name, t.Name);
    t.Origin = TVector{x, 2.0f * x, 3.0f * x};
    t.Axis.Rows[0] = TVector{1, 0, 0};
    t.Axis.Rows[1] = TVector{0, 1, 0};
    t.Axis.Rows[2] = TVector{0, 0, 1};
    return t;
}

} // namespace

TEST(EditCommands, AddFrameAppendsFrameZeroOfAnotherFile) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string model = testsupport::Fixture("md3/watercan.md3");
    w.LoadMD3(model);
    // A copy of the loaded model has the same tags and surfaces and therefore fits. Only the
    // radius differs, and 77 identifies the appended frame.
    const std::string other = CopyWithMark(model, w.Dir.File("other.md3"), 77.0f);
    // The answer has to be given before the command is triggered, since the dialog is asked during
    // trigger().
    w.Dialogs.ChooseFile(other);
    Find<QAction>(f, "actionFileAddframe")->trigger();
    // Loading the model went through an open dialog as well, so the command's own call is the
    // second one, at index 1.
    const auto opens = w.Dialogs.CallsOf(TKind::Open);
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].Title, "Select a model to load");
    EXPECT_EQ(opens[1].Text, "");
    EXPECT_EQ(f.StatusText().toStdString(), "Frame[0] (of other.md3) was added to the current model");
    EXPECT_EQ(f.Document().MD3.Header.NumFrames, 2);
    EXPECT_EQ(Mark(f, 1), 77.0f);
    EXPECT_EQ(Find<QLineEdit>(f, "leNumFrames")->text().toStdString(), "2");
    EXPECT_EQ(f.ModelCaption(), "watercan.md3*");
    EXPECT_TRUE(Find<QGroupBox>(f, "gbAnimationControls")->isEnabled());
    // The end of the animation range follows the new last frame: two frames, last index 1.
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbEndFrame")->value(), 1);
    // The dialog names the loaded model's file again, and already did when the resources were resolved for
    // the longer model: its textures are looked for beside it, not beside the appended file.
    EXPECT_EQ(f.FileDialogs().OpenDialog.FileName, model);
    EXPECT_EQ(f.Objects().Resources.ModelFileFolder, ExtractFilePath(model));
    std::filesystem::create_directory(w.Dir.File("frames"));
    const std::string elsewhere = CopyWithMark(model, w.Dir.File("frames/elsewhere.md3"), 78.0f);
    w.Dialogs.ChooseFile(elsewhere);
    Find<QAction>(f, "actionFileAddframes")->trigger();
    // The chosen file has a single frame, so appending all its frames turns 2 into 3.
    EXPECT_EQ(f.Document().MD3.Header.NumFrames, 3);
    EXPECT_EQ(f.Objects().Resources.ModelFileFolder, ExtractFilePath(model));

    // All frames of a file.
    const std::string cone = testsupport::Fixture("md3/sphericalCone64.md3");
    w.LoadMD3(cone);
    w.Dialogs.ChooseFile(cone);
    // The cone is appended to itself, which fits by definition: 14 frames of its own and 14 from
    // the file make 28.
    Find<QAction>(f, "actionFileAddframes")->trigger();
    EXPECT_EQ(f.StatusText().toStdString(),
              "All frames (of sphericalCone64.md3) were added to the current model");
    EXPECT_EQ(f.Document().MD3.Header.NumFrames, 28);
    EXPECT_EQ(Find<QComboBox>(f, "cbNamesFrames")->count(), 28);
}

// Each case is refused with a message of its own. After each one the frame count, the caption
// without a star and the file name in the dialog must be those of the model loaded at the start,
// so no case depends on the one before it.
TEST(EditCommands, AFrameThatDoesNotFitShowsTheMessageAndChangesNothing) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string model = testsupport::Fixture("md3/v_mp34.md3");
    w.LoadMD3(model);
    // A copy of the loaded model with just its first tag renamed: the number of tags still
    // matches, so the comparison of the names is what refuses it.
    TMD3 renamed;
    ASSERT_TRUE(renamed.LoadFromFile(model));
    // Read before the tag is renamed, because the message quotes the name the loaded model
    // expects.
    const std::string firstTag = ArrayToName(renamed.Header.Tags[0].Name);
    NameToArray("tag_other", renamed.Header.Tags[0].Name);
    ASSERT_TRUE(renamed.SaveToFile(w.Dir.File("renamed.md3")));
    struct TCase {
        std::string File;
        std::string Status;
    };
    // The reason depends on the model held: bfg.md3 is refused here for its triangles, but for its
    // number of tags when watercan.md3 is held, as in the sequence test.
    const TCase cases[] = {
        {testsupport::Fixture("md3/watercan.md3"), "Number of tags not equal: watercan.md3"},
        {w.Dir.File("renamed.md3"), "Tag \"tag_other\" found, expected \"" + firstTag + "\" in: renamed.md3"},
        {testsupport::Fixture("md3/bfg.md3"),
         "Number of triangles not equal for surface[\"x_bfg\"]: bfg.md3"},
    };
    for (const TCase& c : cases) {
        w.Dialogs.ChooseFile(c.File);
        Find<QAction>(f, "actionFileAddframe")->trigger();
        EXPECT_EQ(f.StatusText().toStdString(), c.Status);
        EXPECT_EQ(f.Document().MD3.Header.NumFrames, 1);
        EXPECT_EQ(f.ModelCaption(), "v_mp34.md3");
        // The refused file was chosen in this same dialog, so its name must be replaced by the
        // loaded model's on failure too.
        EXPECT_EQ(f.FileDialogs().OpenDialog.FileName, testsupport::Fixture("md3/v_mp34.md3"));
    }
    // A cancelled dialog: nothing at all.
    w.Dialogs.CancelFile();
    Find<QAction>(f, "actionFileAddframes")->trigger();
    // The loop left an error message in the status, so the empty text shows that a cancelled
    // command clears it.
    EXPECT_EQ(f.StatusText().toStdString(), "");
    EXPECT_EQ(f.Document().MD3.Header.NumFrames, 1);
}

TEST(EditCommands, TheSequenceIsAppendedInCaseInsensitiveOrder) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string model = testsupport::Fixture("md3/watercan.md3");
    w.LoadMD3(model);
    // The marks number the files in the order expected after sorting. Appended as chosen (b, A,
    // c), the frames would read 2, 1, 3.
    const std::string b = CopyWithMark(model, w.Dir.File("b.md3"), 2.0f);
    const std::string a = CopyWithMark(model, w.Dir.File("A.md3"), 1.0f);
    const std::string c = CopyWithMark(model, w.Dir.File("c.md3"), 3.0f);
    w.Dialogs.ChooseFiles({b, a, c});
    Find<QAction>(f, "actionFileAddframesequence")->trigger();
    const auto opens = w.Dialogs.CallsOf(TKind::Open);
    // One dialog for the load and one for the whole selection, not one for each file.
    ASSERT_EQ(opens.size(), 2u);
    EXPECT_EQ(opens[1].Title, "Select multiple models sequence");
    EXPECT_EQ(opens[1].Filter, "Quake 3 models  (.MD3)|*.MD3");
    EXPECT_TRUE(opens[1].MultiSelect);
    EXPECT_EQ(f.StatusText().toStdString(), "Frame[0] (of 3 files) were added to the current model");
    // ASSERT, because the marks below are read by index and a missing frame would be read past the
    // end.
    ASSERT_EQ(f.Document().MD3.Header.NumFrames, 4);
    EXPECT_EQ(Mark(f, 1), 1.0f); // A
    EXPECT_EQ(Mark(f, 2), 2.0f); // b
    EXPECT_EQ(Mark(f, 3), 3.0f); // c
    EXPECT_EQ(f.ModelCaption(), "watercan.md3*");
    EXPECT_EQ(Find<QComboBox>(f, "cbNamesFrames")->count(), 4);

    // A failing file stops the sequence; the frames before it stay, shown and marked.
    w.LoadMD3(model);
    const std::string bad = w.Dir.File("b2.md3");
    std::filesystem::copy_file(testsupport::Fixture("md3/bfg.md3"), bad);
    // Sorted, the choice becomes A, b2, c. A is appended with mark 1, b2 fails and c is not
    // reached, which leaves 2 frames. In the order chosen, c would have come first and left mark
    // 3.
    w.Dialogs.ChooseFiles({c, bad, a});
    Find<QAction>(f, "actionFileAddframesequence")->trigger();
    EXPECT_EQ(f.StatusText().toStdString(), "Number of tags not equal: b2.md3");
    ASSERT_EQ(f.Document().MD3.Header.NumFrames, 2);
    EXPECT_EQ(Mark(f, 1), 1.0f);
    EXPECT_EQ(Find<QLineEdit>(f, "leNumFrames")->text().toStdString(), "2");
    EXPECT_EQ(f.ModelCaption(), "watercan.md3*");
}

TEST(EditCommands, DeleteCurrentFrameAsksAndKeepsTheCurrentFrameInRange) {
    TWindow w;
    TForm1& f = w.Create();
    // One frame: nothing happens, nothing is asked.
    w.LoadMD3(testsupport::Fixture("md3/watercan.md3"));
    // The check for a single frame comes before the question, so no answer is prepared here.
    Find<QAction>(f, "actionModelDeleteframe")->trigger();
    EXPECT_TRUE(w.Dialogs.CallsOf(TKind::Message).empty());
    EXPECT_EQ(f.Document().MD3.Header.NumFrames, 1);

    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3"));
    // Playing is switched off so that the frame set next stays the current one until the command
    // runs.
    Find<QCheckBox>(f, "cbPlay")->setChecked(false);
    // The last of 14 frames, the case in which the current index points past the end once the
    // frame is gone.
    Find<TFrameTrackBar>(f, "tbCurrentFrame")->setValue(13);
    ASSERT_EQ(f.CurrentFrame(), 13);
    for (const TMsgResult answer : {TMsgResult::No, TMsgResult::Cancel}) {
        w.Dialogs.Answer(answer);
        Find<QAction>(f, "actionModelDeleteframe")->trigger();
        EXPECT_EQ(f.Document().MD3.Header.NumFrames, 14);
        EXPECT_EQ(f.ModelCaption(), "sphericalCone64.md3");
    }
    // The calls add up over the whole test. Exactly two, for No and Cancel, also confirms that the
    // model with one frame asked nothing.
    const auto asked = w.Dialogs.CallsOf(TKind::Message);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_EQ(asked[0].Title, "Confirmation");
    EXPECT_EQ(asked[0].Text, "Are You sure You want to remove the current frame?.. Frame[13] ?");
    EXPECT_EQ(asked[0].Buttons, TMsgButtons::YesNoCancel);

    // Kept to show that the right frame went: after frame 13 is removed, frame 12 must still have
    // this name.
    const std::string frame12 = FrameName(f, 12);
    w.Dialogs.Answer(TMsgResult::Yes);
    Find<QAction>(f, "actionModelDeleteframe")->trigger();
    EXPECT_EQ(f.StatusText().toStdString(), "Frame[13] has been removed");
    EXPECT_EQ(f.Document().MD3.Header.NumFrames, 13);
    EXPECT_EQ(f.ModelCaption(), "sphericalCone64.md3*");
    EXPECT_EQ(Find<QComboBox>(f, "cbNamesFrames")->count(), 13);
    // The current frame names an existing frame again.
    EXPECT_EQ(f.CurrentFrame(), 12);
    // The highest position is the number of frames less one: 13 frames, 12.
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbCurrentFrame")->maximum(), 12);
    EXPECT_EQ(Find<TFrameTrackBar>(f, "tbEndFrame")->value(), 12);
    EXPECT_EQ(Find<QLabel>(f, "lCurrentFrame")->text().toStdString(), "12");
    EXPECT_EQ(FrameName(f, 12), frame12);
}

TEST(EditCommands, ScaleMultipliesFramesTagsAndVertices) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string path = testsupport::Fixture("md3/bfg.md3");
    w.LoadMD3(path);
    // A second copy read from the file, untouched by the commands, to compare the scaled values
    // with.
    TMD3 before;
    ASSERT_TRUE(before.LoadFromFile(path));

    // Nothing for "1", "1.0", text that is no number, or a cancelled box.
    for (const char* text : {"1", "1.0", "abc", "1,5", ""}) {
        w.Dialogs.Input(text);
        Find<QAction>(f, "actionModelMD3Scale")->trigger();
        // Loading sets a status text of its own, so an empty one here comes from the command,
        // which clears it even when it scales nothing.
        EXPECT_EQ(f.StatusText().toStdString(), "") << text;
    }
    w.Dialogs.CancelInput();
    Find<QAction>(f, "actionModelMD3Scale")->trigger();
    // Comparing the saved bytes covers the whole model at once, after all five texts and the
    // cancelled box.
    EXPECT_EQ(f.Document().MD3.SaveToMemory(), before.SaveToMemory());
    const auto inputs = w.Dialogs.CallsOf(TKind::Input);
    ASSERT_FALSE(inputs.empty());
    EXPECT_EQ(inputs[0].Title, "Enter the scaling factor");
    EXPECT_EQ(inputs[0].Text, "Scaling Factor");

    // Doubling a float is exact, so the results below can be compared with EXPECT_EQ and need no
    // tolerance.
    w.Dialogs.Input("2");
    Find<QAction>(f, "actionModelMD3Scale")->trigger();
    EXPECT_EQ(f.StatusText().toStdString(), "Model scaled by factor 2");
    EXPECT_EQ(f.ModelCaption(), "bfg.md3"); // scaling does not mark the caption
    const THeader& a = f.Document().MD3.Header;
    const THeader& b = before.Header;
    EXPECT_EQ(a.Frames[0].BoundsMin.X, 2 * b.Frames[0].BoundsMin.X);
    EXPECT_EQ(a.Frames[0].BoundsMax.Z, 2 * b.Frames[0].BoundsMax.Z);
    EXPECT_EQ(a.Frames[0].LocalOrigin.Y, 2 * b.Frames[0].LocalOrigin.Y);
    EXPECT_EQ(a.Frames[0].Radius, 2 * b.Frames[0].Radius);
    for (std::size_t t = 0; t < b.Tags.size(); ++t) {
        EXPECT_EQ(a.Tags[t].Origin.X, 2 * b.Tags[t].Origin.X);
        // The axis is scaled along with the origin, so its rows change their length and not just
        // the tag its position.
        EXPECT_EQ(a.Tags[t].Axis.Rows[1].Y, 2 * b.Tags[t].Axis.Rows[1].Y);
    }
    for (std::size_t s = 0; s < b.Surfaces.size(); ++s)
        for (std::size_t v = 0; v < b.Surfaces[s].Vertices.size(); ++v) {
            const int x = b.Surfaces[s].Vertices[v].X;
            // Vertices are 16-bit. The product is formed in int, where it cannot overflow, and
            // then held at the limits as the command does it. ASSERT stops at the first wrong
            // vertex instead of reporting each of them.
            const int expected = std::clamp(2 * x, -32768, 32767);
            ASSERT_EQ(a.Surfaces[s].Vertices[v].X, expected);
        }
    // The list on the page must show the new bounds, so it has to be refilled after scaling.
    EXPECT_EQ(Find<QComboBox>(f, "cbBBMinFrames")->itemText(0).toStdString(),
              VectorToStr(a.Frames[0].BoundsMin.X, a.Frames[0].BoundsMin.Y, a.Frames[0].BoundsMin.Z));
}

// With 0.5 the odd values land on halves: 3 gives 1.5 and then 2, 5 gives 2.5 and then 2, 7 gives
// 3.5 and then 4, while 1 and -1 give 0. Rounding halves away from zero would turn 5 into 3 and 1
// into 1.
TEST(EditCommands, ScaledVerticesRoundHalfToEvenAndClampAtTheInt16Limits) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/watercan.md3"));
    // A reference into the document itself: values are planted through it and the results read
    // back. It holds only while the vertices stay in place, so no other model may be loaded in
    // between.
    std::vector<TMD3Vertex>& v = f.Document().MD3.Header.Surfaces[0].Vertices;
    ASSERT_GE(v.size(), 2u);
    v[0].X = 3;
    v[0].Y = 5;
    v[0].Z = -3;
    v[1].X = 7;
    v[1].Y = -1;
    v[1].Z = 1;
    w.Dialogs.Input("0.5");
    Find<QAction>(f, "actionModelMD3Scale")->trigger();
    EXPECT_EQ(v[0].X, 2);
    EXPECT_EQ(v[0].Y, 2);
    EXPECT_EQ(v[0].Z, -2);
    EXPECT_EQ(v[1].X, 4);
    EXPECT_EQ(v[1].Y, 0);
    EXPECT_EQ(v[1].Z, 0);
    EXPECT_EQ(f.StatusText().toStdString(), "Model scaled by factor 0.5");

    // Doubled, these become 40000 and -40000, beyond both ends of the 16-bit range.
    v[0].X = 20000;
    v[0].Y = -20000;
    w.Dialogs.Input("2");
    Find<QAction>(f, "actionModelMD3Scale")->trigger();
    EXPECT_EQ(v[0].X, 32767);
    EXPECT_EQ(v[0].Y, -32768);
    EXPECT_NE(f.StatusText().toStdString().find("clamped"), std::string::npos);
    // rfind from position 0 tests how the text begins. The space at the end requires more text
    // after the factor, unlike the plain status of the scaling by 0.5.
    EXPECT_EQ(f.StatusText().toStdString().rfind("Model scaled by factor 2 ", 0), 0u);
}

TEST(EditCommands, TagFilesAddWholeRecords) {
    TWindow w;
    TForm1& f = w.Create();
    w.LoadMD3(testsupport::Fixture("md3/v_mp34.md3")); // one frame, three tags
    const std::string twoTags = w.Dir.File("two.tag");
    WriteText(twoTags, TagFile("TAG3", {MakeTag("tag_a", 1), MakeTag("tag_b", 2)}, 50));
    // Pins the file layout: 16 bytes of header, two records of 112 and a tail of 50, together 290
    // bytes. A padded TMD3Tag would fail here and not in the import.
    ASSERT_EQ(testsupport::ReadBytes(twoTags).size(), 16u + 2 * 112 + 50);
    w.Dialogs.ChooseFile(twoTags);
    f.MD3EditCommands().bTagFilenameClick(); // the group is hidden: no user reaches the button
    const auto opens = w.Dialogs.CallsOf(TKind::Open);
    // The load left an open call too; back() takes the latest, the one for the tags.
    EXPECT_EQ(opens.back().Title, "Select model-tags to import");
    EXPECT_EQ(opens.back().Filter, "Model Tags  (*.tag)|*.tag");
    EXPECT_EQ(opens.back().DefaultExt, ".TAG");
    EXPECT_EQ(Find<QLineEdit>(f, "leTagFilename")->text().toStdString(), "two.tag");
    ASSERT_EQ(f.Document().MD3.Header.NumTags, 5);
    ASSERT_EQ(f.Document().MD3.Header.Tags.size(), 5u);
    // New tags go behind the model's own three, at indices 3 and 4. The last is tag_b, made with x
    // = 2, so its Z is 3 * 2 = 6.
    EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Tags[3].Name), "tag_a");
    EXPECT_EQ(f.Document().MD3.Header.Tags[4].Origin.Z, 6.0f);
    EXPECT_EQ(f.ModelCaption(), "v_mp34.md3*");
    EXPECT_EQ(f.StatusText().toStdString(), "MD3 loaded"); // no status of its own

    // Too short for a record, or a wrong ident: nothing.
    const std::string shortFile = w.Dir.File("short.tag");
    // 15 bytes, one less than the header: the size must be checked before the records are counted.
    WriteText(shortFile, std::string("TAG3") + std::string(11, '\0'));
    const std::string wrong = w.Dir.File("wrong.tag");
    WriteText(wrong, TagFile("TAG4", {MakeTag("tag_x", 1)}, 0));
    // A file with more records than any tag table may hold is refused (a sparse file: no disk space is used).
    const std::string huge = w.Dir.File("huge.tag");
    WriteText(huge, "TAG3");
    // One record more than 2^22. The part added by resizing reads as zeros, so the ident is right
    // and the number of records is what refuses the file. The 64-bit constant keeps the whole sum
    // in 64 bits.
    std::filesystem::resize_file(huge, 16 + (std::uint64_t{1} << 22) * 112 + 112);
    for (const std::string& file : {shortFile, wrong, huge}) {
        w.Dialogs.ChooseFile(file);
        f.MD3EditCommands().bTagFilenameClick(); // the group is hidden: no user reaches the button
        EXPECT_EQ(f.Document().MD3.Header.NumTags, 5) << file;
        EXPECT_EQ(f.ModelCaption(), "v_mp34.md3*") << file;
    }
}

// Tags are stored frame after frame, so a new tag cannot just go at the end of the table: it has
// to be inserted behind the tags of each frame, which moves those of the later frames.
TEST(EditCommands, ATagFileGivesEveryFrameOfAnAnimatedModelTheNewTags) {
    TWindow w;
    TForm1& f = w.Create();
    const std::string path = testsupport::Fixture("md3/grenade_launcher.md3");
    w.LoadMD3(path);
    TMD3 before;
    ASSERT_TRUE(before.LoadFromFile(path));
    const int frames = before.Header.NumFrames;
    const std::string file = w.Dir.File("one.tag");
    WriteText(file, TagFile("TAG3", {MakeTag("tag_new", 4)}, 0));
    w.Dialogs.ChooseFile(file);
    f.MD3EditCommands().bTagFilenameClick(); // the group is hidden: no user reaches the button
    ASSERT_EQ(f.Document().MD3.Header.NumTags, 3);
    // ASSERT guards the indices used in the loop: the table must hold the number of frames times
    // the number of tags.
    ASSERT_EQ(f.Document().MD3.Header.Tags.size(), static_cast<std::size_t>(frames) * 3);
    for (int fr = 0; fr < frames; ++fr) {
        const auto k = static_cast<std::size_t>(fr);
        // Two tags for each frame before, three now. For frame 2, the tags 6 and 7 must equal the
        // old 4 and 5, and tag 8 is the new one.
        EXPECT_EQ(std::memcmp(&f.Document().MD3.Header.Tags[k * 3], &before.Header.Tags[k * 2],
                              2 * sizeof(TMD3Tag)),
                  0);
        EXPECT_EQ(ArrayToName(f.Document().MD3.Header.Tags[k * 3 + 2].Name), "tag_new");
    }
    // The model is still consistent: it saves and reads back.
    const std::string out = w.Dir.File("out.md3");
    ASSERT_TRUE(f.Document().MD3.SaveToFile(out));
    TMD3 reread;
    ASSERT_TRUE(reread.LoadFromFile(out));
    EXPECT_EQ(reread.Header.NumTags, 3);
}

TEST(EditCommands, ATagTypedByHandGoesIntoEveryFrame) {
    TWindow w;
    TForm1& f = w.Create();
    EXPECT_EQ(Find<QLineEdit>(f, "leTagName")->text().toStdString(), "tag_");
    EXPECT_TRUE(Find<QGroupBox>(f, "gbAddTags")->isHidden());
    EXPECT_FALSE(Find<QGroupBox>(f, "gbAddTags")->isEnabled());
    w.LoadMD3(testsupport::Fixture("md3/sphericalCone64.md3")); // 14 frames, no tags

    // A comma as decimal separator (or an empty field) is refused; nothing is added.
    for (const char* x : {"1,5", ""}) {
        // Name, Y and Z are valid in both passes, so the X field alone causes the refusal.
        Find<QLineEdit>(f, "leTagName")->setText(QStringLiteral("tag_bad"));
        Find<QLineEdit>(f, "leTagOriginX")->setText(QString::fromLatin1(x));
        Find<QLineEdit>(f, "leTagOriginY")->setText(QStringLiteral("0"));
        Find<QLineEdit>(f, "leTagOriginZ")->setText(QStringLiteral("0"));
        f.MD3EditCommands().bTagAddManuallyClick();
        EXPECT_EQ(f.StatusText().toStdString(), "Error converting user-input data") << x;
        EXPECT_EQ(f.Document().MD3.Header.NumTags, 0) << x;
        EXPECT_EQ(f.ModelCaption(), "sphericalCone64.md3") << x;
    }

    Find<QLineEdit>(f, "leTagName")->setText(QStringLiteral("tag_hand"));
    Find<QLineEdit>(f, "leTagOriginX")->setText(QStringLiteral("1.5"));
    Find<QLineEdit>(f, "leTagOriginY")->setText(QStringLiteral("-2"));
    // Exponents are accepted: 3e1 is read as 30.
    Find<QLineEdit>(f, "leTagOriginZ")->setText(QStringLiteral("3e1"));
    f.MD3EditCommands().bTagAddManuallyClick();
    EXPECT_EQ(f.StatusText().toStdString(), "New tag added");
    EXPECT_EQ(f.ModelCaption(), "sphericalCone64.md3*");
    // Success empties all four fields. The name does not go back to the "tag_" it starts with.
    for (QLineEdit* e : {Find<QLineEdit>(f, "leTagName"), Find<QLineEdit>(f, "leTagOriginX"),
                         Find<QLineEdit>(f, "leTagOriginY"), Find<QLineEdit>(f, "leTagOriginZ")})
        EXPECT_TRUE(e->text().isEmpty());
    const THeader& h = f.Document().MD3.Header;
    ASSERT_EQ(h.NumTags, 1);
    // One tag in each of the 14 frames, all with the same values.
    ASSERT_EQ(h.Tags.size(), 14u);
    for (const TMD3Tag& t : h.Tags) {
        EXPECT_EQ(ArrayToName(t.Name), "tag_hand");
        EXPECT_EQ(t.Origin.X, 1.5f);
        EXPECT_EQ(t.Origin.Y, -2.0f);
        EXPECT_EQ(t.Origin.Z, 30.0f);
        // No axis is typed in, so the new tag gets the identity and is not rotated.
        EXPECT_EQ(t.Axis.Rows[0].X, 1.0f);
        EXPECT_EQ(t.Axis.Rows[1].Y, 1.0f);
        EXPECT_EQ(t.Axis.Rows[2].Z, 1.0f);
        EXPECT_EQ(t.Axis.Rows[0].Y, 0.0f);
    }
    // The Tags page is not refilled.
    EXPECT_EQ(Find<QComboBox>(f, "cbTagOrigins")->count(), 0);
}
