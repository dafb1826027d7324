/*
 * Checks how a drop onto a library folder becomes a copy or a move, how a path maps to the key of
 * its volume, and how dropped MIME data becomes a list of local paths. The fixture builds two real
 * folders and describes them as separate volumes through injected facts, so one filesystem is
 * enough. The choice table and the volume key test share that fixture. The URL and action mask
 * checks touch no files.
 */
#include "Tovrin/browser/browser.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <QUrl>

#include <fstream>

using namespace tovrin;
namespace fs = std::filesystem;

namespace {

// Two "volumes" as folders of one temporary tree, told apart by injected facts.
class DropOperationTest : public ::testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_root / "diskA/Folder");
        fs::create_directories(m_root / "diskB");
        std::ofstream(m_root / "diskA/a.mov") << "a";
        std::ofstream(m_root / "diskB/b.mov") << "b";
        // The link lies in diskA but its target lies in diskB, so a lookup that stopped at the
        // link's own location would give the wrong volume.
        fs::create_symlink(m_root / "diskB/b.mov", m_root / "diskA/link.mov");
    }
    // Only the root is resolved. Expected keys therefore still match if the temporary folder is
    // reached through a symlink, while path("diskA/link.mov") keeps naming the link rather than
    // its target.
    fs::path path(const std::string& relative) const { return fs::canonical(m_root.path()) / relative; }
    InjectedVolumeFacts volumes() const {
        return InjectedVolumeFacts({{path("diskA").string(), std::nullopt, std::nullopt, false, ""},
                                    {path("diskB").string(), std::nullopt, std::nullopt, true, ""}});
    }
    test::TempFolder m_root;
};

}  // namespace

TEST_F(DropOperationTest, ChoiceTable) {
    const auto facts = volumes();
    const auto both = Qt::CopyAction | Qt::MoveAction;
    const auto dest = path("diskA/Folder");
    struct Case {
        const char* name;
        std::vector<fs::path> files;
        Qt::DropActions allowed;
        Qt::KeyboardModifiers modifiers;
        std::optional<LibraryDropOperation> expected;
    };
    // One file from another volume turns the whole drop into a copy, as the a.mov plus b.mov row
    // shows. The allowed actions then limit the result: a same-volume drop that permits only
    // copying gives copy, not move. A modifier counts only when its action is allowed, so Ctrl
    // with MoveAction alone still moves.
    const std::vector<Case> cases = {
        {"no files", {}, both, {}, std::nullopt},
        {"same volume moves", {path("diskA/a.mov")}, both, {}, LibraryDropOperation::move},
        {"same volume, copy only", {path("diskA/a.mov")}, Qt::CopyAction, {}, LibraryDropOperation::copy},
        {"other volume copies", {path("diskA/a.mov"), path("diskB/b.mov")}, both, {}, LibraryDropOperation::copy},
        {"other volume, move only", {path("diskB/b.mov")}, Qt::MoveAction, {}, LibraryDropOperation::move},
        {"link to other volume copies", {path("diskA/link.mov")}, both, {}, LibraryDropOperation::copy},
        {"ctrl copies", {path("diskA/a.mov")}, both, Qt::ControlModifier, LibraryDropOperation::copy},
        {"shift moves", {path("diskB/b.mov")}, both, Qt::ShiftModifier, LibraryDropOperation::move},
        {"ctrl without copy falls through", {path("diskA/a.mov")}, Qt::MoveAction, Qt::ControlModifier,
         LibraryDropOperation::move},
        {"nothing allowed", {path("diskA/a.mov")}, Qt::IgnoreAction, {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(chooseLibraryDropOperation(c.files, dest, c.allowed, c.modifiers, facts), c.expected);
    }
}

TEST_F(DropOperationTest, VolumeKeysAndFallbacks) {
    const auto facts = volumes();
    EXPECT_EQ(fileVolumeKey(path("diskA/./Folder/../a.mov"), facts), path("diskA"));
    EXPECT_EQ(fileVolumeKey(path("diskA/link.mov"), facts), path("diskB"));
    // Without facts the key comes from the shape of the path: two levels below /media or
    // /run/media, one below /mnt, and otherwise the root.
    const InjectedVolumeFacts none({});
    EXPECT_EQ(fileVolumeKey("/media/ann/USB/Clips/a.mov", none), "/media/ann/USB");
    EXPECT_EQ(fileVolumeKey("/run/media/ann/USB/a.mov", none), "/run/media/ann/USB");
    EXPECT_EQ(fileVolumeKey("/mnt/share/a.mov", none), "/mnt/share");
    EXPECT_EQ(fileVolumeKey("/srv/a.mov", none), "/");
}

TEST(DropFileURLs, KeepsLocalFilesStandardisedInOrder) {
    QMimeData data;
    // The web URL is dropped, and the ".." is folded so that /m/b/../a.mov becomes /m/a.mov.
    data.setUrls({QUrl::fromLocalFile("/m/b/../a.mov"), QUrl("https://example.com/x.mov"),
                  QUrl::fromLocalFile("/m/z.mov")});
    EXPECT_EQ(dropFileURLs(data), (std::vector<fs::path>{"/m/a.mov", "/m/z.mov"}));
    QMimeData text;
    text.setText("/m/a.mov");
    EXPECT_TRUE(dropFileURLs(text).empty());
    EXPECT_EQ(dropActionsMask(Qt::CopyAction | Qt::MoveAction), 3u);
    EXPECT_EQ(dropActionsMask(Qt::MoveAction), 2u);
    EXPECT_EQ(dropActionsMask(Qt::LinkAction | Qt::CopyAction), 5u);
    EXPECT_EQ(dropActionsMask(Qt::IgnoreAction), 0u);
    EXPECT_EQ(dropActionsMask(Qt::CopyAction | Qt::LinkAction | Qt::MoveAction), 7u);
    // Qt defines TargetMoveAction as 0x8002, so a result of 2 shows that the high bit is left out
    // of the mask.
    EXPECT_EQ(dropActionsMask(Qt::TargetMoveAction), 2u);
    EXPECT_EQ(libraryDropOperationFromRaw("move"), LibraryDropOperation::move);
    EXPECT_FALSE(libraryDropOperationFromRaw("Move"));
}
