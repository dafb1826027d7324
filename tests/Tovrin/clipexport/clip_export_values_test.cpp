// The clip export values: options read from and written to a real INI file,
// mode raw values, containers, the protected-source refusal and the
// clean-up order.
#include "Tovrin/clipexport/clipexport.h"

#include "tests/support/temp_folder.h"

#include <QSettings>
#include <QString>

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

// Each test works on an INI file in a temporary folder of its own. It writes raw text as the
// stored state, loads through QSettings and compares the resulting options, so the tests cover the
// stored format as well as the values.
class ClipExportOptionsStoreTest : public ::testing::Test {
protected:
    QString path() const { return QString::fromStdString((m_folder / "com.tovrin.mac.conf").string()); }
    // What another program (or an older release) left in the file.
    void writeFile(const std::string& text) { std::ofstream(m_folder / "com.tovrin.mac.conf") << text; }
    // Each load uses a QSettings object of its own, so the result does not come from one that a
    // test has kept and changed.
    ClipExportOptions loadFresh() const {
        QSettings settings(path(), QSettings::IniFormat);
        return ClipExportOptions::load(settings);
    }

    test::TempFolder m_folder;
};

TEST_F(ClipExportOptionsStoreTest, AbsentKeysGiveTheDefaultsAndPresentOnesAreKeptAsStored) {
    struct Case {
        const char* name;
        std::string file;
        ClipExportOptions expected;
    };
    // The expected fields are the mode, the padding, writesSidecar and stripsIdentifyingMetadata.
    // The defaults are webPlayback, 0.5, true and true, so a differing field shows what the file
    // changed. The keys have dots and no slash, which is why they stand under [General].
    const std::vector<Case> cases = {
        {"empty store", "", {ClipExportMode::webPlayback, 0.5, true, true}},
        {"fast reads as original", "[General]\npreferences.clipExport.mode=fast\n", {ClipExportMode::original, 0.5, true, true}},
        {"precise reads as webPlayback", "[General]\npreferences.clipExport.mode=precise\n", {ClipExportMode::webPlayback, 0.5, true, true}},
        {"the case name is no raw value", "[General]\npreferences.clipExport.mode=original\n",
         {ClipExportMode::webPlayback, 0.5, true, true}},
        {"zero padding and false stay", "[General]\npreferences.clipExport.paddingSeconds=0\npreferences.clipExport.writesSidecar=false\n"
                                        "preferences.clipExport.stripsIdentifyingMetadata=false\n",
         {ClipExportMode::webPlayback, 0, false, false}},
        {"a negative padding loads unchanged", "[General]\npreferences.clipExport.paddingSeconds=-2.25\n",
         {ClipExportMode::webPlayback, -2.25, true, true}},
        {"huge padding", "[General]\npreferences.clipExport.paddingSeconds=1e300\n", {ClipExportMode::webPlayback, 1e300, true, true}},
        // A present key never falls back to its default, even unreadable.
        {"unreadable values count as 0 and false", "[General]\npreferences.clipExport.paddingSeconds=lots\npreferences.clipExport.writesSidecar=maybe\n",
         {ClipExportMode::webPlayback, 0, false, true}},
    };
    for (const auto& c : cases) {
        // Opening the stream replaces the earlier text, so no key of one case is left for the
        // next.
        writeFile(c.file);
        EXPECT_EQ(loadFresh(), c.expected) << c.name;
    }
}

TEST_F(ClipExportOptionsStoreTest, SavingWritesAllFourKeysAndLoadsBackEqual) {
    // The file starts with the mode alone, so the other keys found later must come from the save.
    writeFile("[General]\npreferences.clipExport.mode=precise\n");
    ClipExportOptions options = loadFresh();
    options.paddingSeconds = 0.125;
    options.writesSidecar = false;
    {
        // The destructor at the end of this block writes pending changes to the file; the fresh
        // load after it depends on that.
        QSettings settings(path(), QSettings::IniFormat);
        options.save(settings);
    }
    EXPECT_EQ(loadFresh(), options);
    QSettings settings(path(), QSettings::IniFormat);
    // "precise" is rewritten as the raw value it reads as.
    EXPECT_EQ(settings.value(QString::fromLatin1(kClipExportModeKey)).toString().toStdString(), "webPlayback");
    // This option still has its default value, and its key is stored nevertheless.
    EXPECT_TRUE(settings.contains(QString::fromLatin1(kClipExportStripsIdentifyingMetadataKey)));

    ClipExportOptions original{ClipExportMode::original, 0, true, false};
    original.save(settings);
    // This settings object is still alive when the file is loaded again, so the change has to be
    // written out by hand.
    settings.sync();
    // The stored word for the original mode is "fast"; storing the case name would read back as
    // webPlayback.
    EXPECT_EQ(settings.value(QString::fromLatin1(kClipExportModeKey)).toString().toStdString(), "fast");
    EXPECT_EQ(loadFresh(), original);
}

// There are two readers. The strict one knows only the current raw values and gives std::nullopt
// for the rest; the one for stored text falls back to webPlayback. Raw values are matched by case,
// so "Fast" is unknown and falls back too.
TEST(ClipExportModeTest, RawValuesTitlesAndCases) {
    EXPECT_STREQ(clipExportModeRawValue(ClipExportMode::original), "fast");
    EXPECT_STREQ(clipExportModeRawValue(ClipExportMode::webPlayback), "webPlayback");
    EXPECT_EQ(clipExportModeFromRawValue("fast"), ClipExportMode::original);
    EXPECT_EQ(clipExportModeFromRawValue("original"), std::nullopt);
    EXPECT_EQ(clipExportModeFromRawValue("precise"), std::nullopt);
    EXPECT_EQ(clipExportModeFromStored("precise"), ClipExportMode::webPlayback);
    EXPECT_EQ(clipExportModeFromStored("Fast"), ClipExportMode::webPlayback);
    EXPECT_STREQ(clipExportModeTitle(ClipExportMode::original), "Original (lossless, for editing)");
    EXPECT_STREQ(clipExportModeTitle(ClipExportMode::webPlayback), "Web Playback");
    ASSERT_EQ(kAllClipExportModes.size(), 2u);
    // The order is part of the contract: webPlayback comes first in the list.
    EXPECT_EQ(kAllClipExportModes[0], ClipExportMode::webPlayback);
    // Each listed mode must survive the way to its raw value and back, so a mode added to the list
    // needs both directions.
    for (auto mode : kAllClipExportModes) EXPECT_EQ(clipExportModeFromRawValue(clipExportModeRawValue(mode)), mode);
}

// Each copy differs from the base in one field only, so a comparison that leaves out a field fails
// for the copy that changed it.
TEST(ClipExportOptionsTest, EveryFieldTakesPartInEquality) {
    const ClipExportOptions base{ClipExportMode::webPlayback, 0.5, true, true};
    auto strip = base;
    strip.stripsIdentifyingMetadata = false;
    auto sidecar = base;
    sidecar.writesSidecar = false;
    auto padding = base;
    padding.paddingSeconds = 0.25;
    auto mode = base;
    mode.mode = ClipExportMode::original;
    for (const auto& other : {strip, sidecar, padding, mode}) EXPECT_NE(base, other);
}

TEST(ClipExportOutputContainerTest, EqualOnlyWithTheSameTypeAndExtension) {
    // The first pair differs only in its extension and the next only in its type, so neither field
    // alone decides equality.
    EXPECT_NE((ClipExportOutputContainer{"mp4", "mp4"}), (ClipExportOutputContainer{"mp4", "m4v"}));
    EXPECT_NE((ClipExportOutputContainer{"mp4", "m4v"}), ClipExportOutputContainer::m4v());
    EXPECT_EQ(ClipExportOutputContainer::named("m4a"), ClipExportOutputContainer::m4a());
    // The name must be one of the known ones; a longer name for the same kind of format is not
    // resolved.
    EXPECT_EQ(ClipExportOutputContainer::named("mpeg4"), std::nullopt);
    for (auto c : {ClipExportOutputContainer::mov(), ClipExportOutputContainer::mp4(), ClipExportOutputContainer::m4v(),
                   ClipExportOutputContainer::m4a()})
        EXPECT_EQ(c.fileType, c.fileExtension);
}

// One failure type carries two kinds of content: the refusal of a protected source, with its file
// name, or a ClipExportError. isProtectedSource() tells which of them can be asked for.
TEST(ClipExportFailureTest, CarriesAnErrorOrTheProtectedSourceRefusal) {
    const ClipExportFailure refusal = ClipExportFailure::protectedSource("Talk.mov");
    EXPECT_TRUE(refusal.isProtectedSource());
    EXPECT_STREQ(refusal.what(), "Export refused: Talk.mov is a source file and cannot be an export output.");
    EXPECT_EQ(refusal.fileName(), "Talk.mov");

    const ClipExportFailure failure(ClipExportError::noAudio("a.mov"));
    EXPECT_FALSE(failure.isProtectedSource());
    EXPECT_EQ(failure.error(), ClipExportError::noAudio("a.mov"));
    // For an error, what() gives the same text as the error's own description, so a catcher needs
    // no special case to show it.
    EXPECT_STREQ(failure.what(), "a.mov has no audio to merge.");
}

TEST(ClipExportArtifactsTest, ProtectedPathsAreStandardizedSourcesAndTheirSidecars) {
    // Three inputs give four paths. "/m/./a/../talk.mov" becomes "/m/talk.mov" and the double
    // slash becomes one; each source adds its sidecar, named by appending ".transcript.json" to
    // the full file name. The empty path adds nothing, not even a bare sidecar name.
    EXPECT_EQ(clipExportProtectedPaths({"/m/./a/../talk.mov", "/m//b.m4a", ""}),
              (std::set<std::string>{"/m/talk.mov", "/m/talk.mov.transcript.json", "/m/b.m4a", "/m/b.m4a.transcript.json"}));
}

TEST(ClipExportArtifactsTest, LongestPathsFirstAndProtectedOnesRefused) {
    const auto kept = clipExportProtectedPaths({"/m/talk.mov"});
    // A path inside a folder is longer than the folder's own, so removing the longest first
    // empties "/o/f" before its turn comes. Here the lengths are 26, 10, 10 and 4.
    const auto partition = partitionClipExportArtifacts(
        {"/o/f", "/o/f/a.mov", "/m/./talk.mov", "/o/f/b.mov", "/m/talk.mov.transcript.json", "/o/f/a.mov.transcript.json"}, kept);
    EXPECT_EQ(partition.removable, (std::vector<std::string>{"/o/f/a.mov.transcript.json", "/o/f/a.mov", "/o/f/b.mov", "/o/f"}));
    // "/m/./talk.mov" is recognised by its standardized form but returned as it was given. The
    // refused list is ordered by length as well, with the sidecar's 27 characters before the 13 of
    // the source.
    EXPECT_EQ(partition.refused, (std::vector<std::string>{"/m/talk.mov.transcript.json", "/m/./talk.mov"}));
}

}  // namespace
}  // namespace tovrin
