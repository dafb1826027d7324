/*
 * Runs the file service that the UI tests use against a real folder tree and checks that it keeps
 * to its root. Each test calls isAllowed, moveToTrash, moveItems or copyItems with paths inside
 * the root, outside it, or leading out through a link, then looks at the disk and at the recorded
 * progress. A separate volume folder stands for removable storage and is reachable when it is
 * passed to the service.
 */
#include "fileops_test_support.h"

#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

namespace tovrin {
namespace {

using namespace tovrin::test;

// Lays out root, outside and volume side by side in one temporary folder. temp is declared first
// because the paths after it are built from it.
class ConfinedFiles : public ::testing::Test {
protected:
    TempFolder temp;
    fs::path root = temp / "root";
    fs::path outside = temp / "outside";
    fs::path volume = temp / "volume";
    std::vector<FileTransferProgress> reports;
    // Collects the reports in order of arrival. The list is shared by the calls of a test, so it
    // is cleared before a step that counts its own reports.
    FileActioning::ProgressHandler record = [this](const FileTransferProgress& p) { reports.push_back(p); };

    void SetUp() override {
        fs::create_directories(root / "Trash");
        fs::create_directories(root / "Library" / "dest");
        fs::create_directories(outside);
        fs::create_directories(volume);
        // Its name begins with the root's name. A check that compared plain text prefixes would
        // take it for part of the root.
        fs::create_directories(temp / "root-old");
        writeText(root / "Library" / "clip.mov", "video");
        writeText(root / "Library" / "clip.mov.transcript.json", "{}");
        writeText(outside / "secret.mov", "keep");
        // The link lies inside the root but leads to outside, so paths through it look confined
        // until the link is resolved.
        fs::create_symlink(outside, root / "Library" / "escape");
    }
    ConfinedFileActionService service(std::optional<fs::path> external = std::nullopt, double delay = 0) const {
        return ConfinedFileActionService(root, root / "Trash", std::move(external),
                                         root / "Application Support" / "file-mutation-journal", delay);
    }
    static std::string p(const fs::path& path) { return path.string(); }
    // True when the body throws the confinement error with its exact text, and false when it
    // throws nothing. Other exceptions pass through. Bodies call result() inside, so an error
    // stored in the future is seen as well.
    static bool refusedAsOutside(const std::function<void()>& body) {
        try {
            body();
        } catch (const ConfinedFileActionError& error) {
            return error == ConfinedFileActionError() &&
                   std::string(error.what()) == "The requested file operation is outside the isolated UI-test root.";
        }
        return false;
    }
};

TEST_F(ConfinedFiles, ConfinementFollowsLinksAndWholePathComponents) {
    const auto files = service();
    const struct {
        fs::path path;
        bool allowed;
    } cases[] = {
        {root, true},
        {root / "Library" / "clip.mov", true},
        {root / "Library" / "new name.mov", true},  // not there yet
        {root / "Library" / ".." / ".." / "outside", false},
        {root / "Library" / "escape", false},
        {root / "Library" / "escape" / "secret.mov", false},
        {temp / "root-old", false},
        {volume, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.string());
        EXPECT_EQ(files.isAllowed(p(c.path)), c.allowed);
    }
    EXPECT_TRUE(files.isAllowed("file://" + p(root / "Library")));
    // The path part is the root itself, so it is the scheme that causes the refusal.
    EXPECT_FALSE(files.isAllowed("https://example.com" + p(root)));
    // The same volume is refused in the table above, where the service was made without it.
    EXPECT_TRUE(service(volume).isAllowed(p(volume / "stick.mov")));
}

TEST_F(ConfinedFiles, TrashMovesIntoTheRootsTrashWithFreeNames) {
    const auto files = service();
    // The rows run in order against one Trash folder, so each name depends on the rows before it.
    // The third clip.mov finds "clip.mov" and "clip 2.mov" taken and becomes "clip 3.mov". Without
    // an extension the number goes at the end.
    const struct {
        const char* name;
        const char* landsAs;
    } cases[] = {{"clip.mov", "clip.mov"}, {"clip.mov", "clip 2.mov"}, {"clip.mov", "clip 3.mov"},
                 {"notes", "notes"},       {"notes", "notes 2"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.landsAs);
        // The content is the name the file should land under, so reading it back shows that the
        // right file arrived.
        writeText(root / "Library" / "old" / c.name, c.landsAs);
        const auto inTrash = files.moveToTrash(p(root / "Library" / "old" / c.name)).result();
        EXPECT_EQ(inTrash, p(root / "Trash" / c.landsAs));
        EXPECT_EQ(readText(root / "Trash" / c.landsAs), c.landsAs);
        EXPECT_FALSE(present(root / "Library" / "old" / c.name));
    }
    // The path is inside the root, so it passes the confinement check and fails as an ordinary
    // missing file.
    EXPECT_THROW(files.moveToTrash(p(root / "Library" / "old" / "gone.mov")).result(), fs::filesystem_error);

    EXPECT_TRUE(refusedAsOutside([&] { files.moveToTrash(p(outside / "secret.mov")).result(); }));
    EXPECT_TRUE(refusedAsOutside([&] { files.moveToTrash(p(root / "Library" / "escape" / "secret.mov")).result(); }));
    // Here the source is allowed but the Trash folder itself lies outside the root, and the move
    // is still refused with the clip left in place.
    const ConfinedFileActionService leakyTrash(root, outside, std::nullopt, std::nullopt, 0);
    EXPECT_TRUE(refusedAsOutside([&] { leakyTrash.moveToTrash(p(root / "Library" / "clip.mov")).result(); }));
    EXPECT_EQ(readText(outside / "secret.mov"), "keep");
    EXPECT_TRUE(present(root / "Library" / "clip.mov"));
}

TEST_F(ConfinedFiles, MovesAreTheProductionMovesInsideTheRoots) {
    // One token serves the whole test and is cancelled in the last step, since a move made after
    // that would be cancelled too.
    auto token = std::make_shared<FileTransferCancellation>();
    const auto moved = service().moveItems({p(root / "Library" / "clip.mov")}, p(root / "Library" / "dest"), record, token).result();
    EXPECT_EQ(moved, std::vector<std::string>{p(root / "Library" / "dest" / "clip.mov")});
    // The transcript moves along with its video, yet the reports below count one item.
    EXPECT_TRUE(present(root / "Library" / "dest" / "clip.mov.transcript.json"));
    ASSERT_EQ(reports.size(), 2u);
    // The first report comes before the item, with 0 of 1 done and its name. The last has 1 of 1
    // done and no name.
    EXPECT_EQ(reports[0], (FileTransferProgress{FileTransferOperation::move, p(root / "Library" / "dest"), 1, 0, 0, 0,
                                                std::string("clip.mov")}));
    EXPECT_EQ(reports[1], (FileTransferProgress{FileTransferOperation::move, p(root / "Library" / "dest"), 1, 1, 0, 0,
                                                std::nullopt}));

    reports.clear();
    // An empty list is not an error: it still sends a start and an end report, both with nothing
    // to count.
    EXPECT_TRUE(service().moveItems({}, p(root / "Library"), record, token).result().empty());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].totalItems, 0);
    EXPECT_FALSE(reports[0].currentItemName.has_value());
    EXPECT_EQ(reports[1].completedItems, 0);

    // To the stand-in removable volume only when it is configured.
    reports.clear();
    EXPECT_TRUE(refusedAsOutside([&] {
        service().moveItems({p(root / "Library" / "dest" / "clip.mov")}, p(volume), record, token).result();
    }));
    // The refusal comes before the start report, so progress is not shown for a move that may not
    // begin.
    EXPECT_TRUE(reports.empty());
    service(volume).moveItems({p(root / "Library" / "dest" / "clip.mov")}, p(volume), record, token).result();
    EXPECT_TRUE(present(volume / "clip.mov"));

    // A destination reached through a link that leaves the root is outside.
    writeText(root / "Library" / "b.mov", "b");
    EXPECT_TRUE(refusedAsOutside([&] {
        service().moveItems({p(root / "Library" / "b.mov")}, p(root / "Library" / "escape"), record, token).result();
    }));
    EXPECT_TRUE(refusedAsOutside([&] { service().moveItems({p(outside / "secret.mov")}, p(root), record, token).result(); }));
    EXPECT_TRUE(present(root / "Library" / "b.mov"));
    EXPECT_EQ(readText(outside / "secret.mov"), "keep");

    // Already cancelled: the start report, then the cancellation, nothing moved.
    reports.clear();
    token->cancel();
    EXPECT_THROW(service().moveItems({p(root / "Library" / "b.mov")}, p(root / "Library" / "dest"), record, token).result(),
                 CancellationError);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(present(root / "Library" / "b.mov"));
}

TEST_F(ConfinedFiles, CopiesPauseAfterEachReportWhenAsked) {
    // The whole text must be a plain finite decimal number: spaces at either end, a plus sign, a
    // hexadecimal form or trailing letters give 0. An exponent is accepted, and -1 comes back
    // unchanged.
    const struct {
        const char* text;
        double seconds;
    } delays[] = {{"0.5", 0.5}, {"abc", 0}, {"", 0}, {"inf", 0}, {"nan", 0}, {"2x", 0}, {"-1", -1},
                    {" 0.5", 0}, {"0.5 ", 0}, {"+0.5", 0}, {"0x1p-1", 0}, {"1e-1", 0.1}};
    for (const auto& d : delays) EXPECT_EQ(ConfinedFileActionService::progressDelayFromText(d.text), d.seconds) << d.text;
    EXPECT_EQ(ConfinedFileActionService::progressDelayFromText(nullptr), 0);

    const double delay = 0.02;
    // A steady clock cannot be set back during the copy, which would make the measured time too
    // short.
    const auto started = std::chrono::steady_clock::now();
    const auto copies = service(std::nullopt, delay)
                            .copyItems({p(root / "Library" / "clip.mov")}, p(root / "Library" / "dest"), record,
                                       std::make_shared<FileTransferCancellation>())
                            .result();
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - started;
    EXPECT_EQ(copies, std::vector<std::string>{p(root / "Library" / "dest" / "clip.mov")});
    EXPECT_FALSE(present(root / "Library" / "dest" / "clip.mov.transcript.json"));  // a copy takes no sidecar
    ASSERT_GE(reports.size(), 2u);
    // The copied clip holds "video", which is 5 bytes.
    EXPECT_EQ(reports.back().completedBytes, 5);
    // One pause follows each report, so three reports at 0.02 seconds take at least 0.06. There is
    // no upper limit, as that would depend on the machine's speed.
    EXPECT_GE(took.count(), delay * double(reports.size()));
    EXPECT_TRUE(refusedAsOutside([&] {
        service().copyItems({p(outside / "secret.mov")}, p(root), record, std::make_shared<FileTransferCancellation>())
            .result();
    }));
}

}  // namespace
}  // namespace tovrin
