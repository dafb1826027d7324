/*
 * Checks FileActionService from planning to finished moves, copies and trashing, using real files
 * below a temporary folder. A batch first passes the plan checks, which throw FileActionError
 * before anything changes, and then runs through the service's mutation executor, whose journal
 * SetUp places in that folder. Progress reports collect in the fixture through a handler, and a
 * shared token carries a cancellation into the transfer. The calls that return a handle deliver
 * their value or error from result(), while performMove, performCopy and performMoveCore return
 * directly. The conversion from bytes per item to batch totals is tested on its own, without
 * files.
 */
#include "Tovrin/fileops/fileops.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"
#include "tests/Tovrin/fileops/fileops_test_support.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tovrin {
namespace {

using namespace tovrin::test;
using Kind = FileActionError::Kind;

struct FileActionFixture : ::testing::Test {
    TempFolder temp;
    // media and dest are built from temp, so temp has to stay declared ahead of them: members are
    // initialised in the order of their declaration.
    fs::path media = temp / "media";
    fs::path dest = temp / "dest";
    FileActionService service;
    std::vector<FileTransferProgress> reports;
    // Appends through this, so the handler is valid only as long as the fixture lives.
    FileActionService::ProgressHandler record = [this](const FileTransferProgress& p) { reports.push_back(p); };
    // Once cancelled, the token stays so, and later transfers in the same test that receive it
    // stop too.
    std::shared_ptr<FileTransferCancellation> token = std::make_shared<FileTransferCancellation>();

    void SetUp() override {
        fs::create_directories(media);
        fs::create_directories(dest);
        service.mutationExecutor.journalDirectory = temp / "journal";
    }
    std::string p(const fs::path& path) const { return path.string(); }

    // Every file under the temp folder (journal aside) with its content.
    std::map<std::string, std::string> tree() const {
        std::map<std::string, std::string> found;
        for (const auto& entry : fs::recursive_directory_iterator(temp.path())) {
            const auto rel = fs::relative(entry.path(), temp.path()).string();
            // Records come and go with a batch and would spoil a before-and-after comparison. The
            // test is a plain prefix, so an ordinary file whose relative path starts with
            // "journal" would be left out as well.
            if (rel.starts_with("journal")) continue;
            // is_regular_file follows links, hence the extra check that keeps a link from being
            // read as its target. Folders and links appear as "<other>", so an added or lost empty
            // folder still shows up in a comparison.
            found[rel] = entry.is_regular_file() && !entry.is_symlink() ? readText(entry.path()) : "<other>";
        }
        return found;
    }

    // Returns the kind of the FileActionError that the body throws; other exceptions pass through.
    // Without an error it records a failure and returns rollbackFailed merely to have a value.
    Kind refusal(const std::function<void()>& body) const {
        try {
            body();
        } catch (const FileActionError& error) {
            return error.kind();
        }
        ADD_FAILURE() << "no FileActionError";
        return Kind::rollbackFailed;
    }
};

TEST_F(FileActionFixture, PlanRefusalsCarryTheirTexts) {
    writeText(media / "clip.mov", "video");
    writeText(media / "note.txt", "file");
    fs::create_directories(media / "album" / "inner");
    writeText(dest / "clip.mov", "taken");
    struct Case {
        std::string source, folder;
        Kind kind;
        std::string text;
    };
    // Some rows differ from a valid plan only in detail. The current folder is recognised despite
    // its trailing slash, and moving a folder into itself counts as moving it inside the source,
    // with the same kind and text as for a subfolder.
    const std::vector<Case> cases = {
        {"https://example.com/a.mov", p(dest), Kind::nonFileURL, "Only files and folders on this computer can be organized."},
        {p(media / "gone.mov"), p(dest), Kind::sourceMissing, "The item no longer exists."},
        {p(media / "note.txt"), p(temp / "nowhere"), Kind::destinationMissing, "The destination folder no longer exists."},
        {p(media / "note.txt"), p(media / "clip.mov"), Kind::destinationNotDirectory, "The drop destination is not a folder."},
        {p(media / "note.txt"), p(media) + "/", Kind::sameDirectory, "The destination is the current folder."},
        {p(media / "album"), p(media / "album"), Kind::destinationInsideSource,
         "A folder cannot be moved into itself or one of its subfolders."},
        {p(media / "album"), p(media / "album" / "inner"), Kind::destinationInsideSource,
         "A folder cannot be moved into itself or one of its subfolders."},
        {p(media / "clip.mov"), p(dest), Kind::destinationExists, "\u201cclip.mov\u201d already exists in the destination."},
    };
    for (const auto& c : cases) {
        try {
            FileActionService::makeMovePlan(c.source, c.folder, true);
            ADD_FAILURE() << c.source << " planned";
        } catch (const FileActionError& error) {
            EXPECT_EQ(error.kind(), c.kind) << c.source;
            EXPECT_STREQ(error.what(), c.text.c_str());
        }
    }
}

TEST_F(FileActionFixture, PlansStandardiseAndTakeTheSidecarOfMediaOnly) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{}");
    writeText(media / "lone.mov.transcript.json", "{}");
    fs::create_directories(media / "album");
    writeText(media / "album.transcript.json", "{}");

    // The file scheme, the "./" step and the doubled slash all disappear, so the plan holds plain
    // paths that can be compared as strings.
    const auto plan = FileActionService::makeMovePlan("file://" + p(media) + "/./clip.mov", p(dest) + "//", true);
    EXPECT_EQ(plan.source, p(media / "clip.mov"));
    EXPECT_EQ(plan.destination, p(dest / "clip.mov"));
    EXPECT_EQ(plan.companionSource, p(media / "clip.mov.transcript.json"));
    EXPECT_EQ(plan.companionDestination, p(dest / "clip.mov.transcript.json"));
    EXPECT_EQ(plan.mutationMoves().size(), 2u);

    // Three ways to get no companion: the caller does not want one, the item is a transcript file
    // itself, or the item is a folder, even with a matching transcript beside it.
    EXPECT_FALSE(FileActionService::makeMovePlan(p(media / "clip.mov"), p(dest), false).companionSource);
    EXPECT_FALSE(FileActionService::makeMovePlan(p(media / "lone.mov.transcript.json"), p(dest), true).companionSource);
    EXPECT_FALSE(FileActionService::makeMovePlan(p(media / "album"), p(dest), true).companionSource);
}

TEST_F(FileActionFixture, LinkToAFolderMayMoveIntoThatFolder) {
    fs::create_directories(media / "album");
    fs::create_directory_symlink(media / "album", dest / "shortcut");
    // Followed to its target, the link would be album moving into itself. The plan is accepted
    // because the link is the thing that moves, and is_symlink below confirms that it arrived as a
    // link.
    const auto moved = service.performMoveCore({p(dest / "shortcut")}, p(media / "album"));
    EXPECT_EQ(moved, std::vector<std::string>{p(media / "album" / "shortcut")});
    EXPECT_TRUE(fs::is_symlink(media / "album" / "shortcut"));
}

TEST_F(FileActionFixture, MoveCarriesSidecarsAndReportsBeforeAndAfter) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{\"t\":1}");
    writeText(media / "song.mp3", "audio");
    const auto moved = service.moveItems({p(media / "clip.mov"), p(media / "song.mp3")}, p(dest), record, token).result();
    EXPECT_EQ(moved, (std::vector<std::string>{p(dest / "clip.mov"), p(dest / "song.mp3")}));
    EXPECT_EQ(readText(dest / "clip.mov.transcript.json"), "{\"t\":1}");
    EXPECT_FALSE(present(media / "clip.mov.transcript.json"));
    // The total of 2 counts the dropped items; the sidecar travels along uncounted. A move leaves
    // both byte fields at 0, and the closing report names no current item.
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (FileTransferProgress{FileTransferOperation::move, p(dest), 2, 0, 0, 0, "clip.mov"}));
    EXPECT_EQ(reports[1], (FileTransferProgress{FileTransferOperation::move, p(dest), 2, 2, 0, 0, std::nullopt}));
}

TEST_F(FileActionFixture, MoveCarriesTheCheckpointFilesOfAnUnfinishedTranscription) {
    writeText(media / "talk.wav", "audio");
    writeText(media / "talk.wav.transcript.json", "{\"partial\":true}");
    writeText(media / ".talk.wav.transcript.journal", "line\n");
    writeText(media / ".talk.wav.transcript.replacement.json", "{}");
    // No sidecar: the journal is no one's and stays.
    writeText(media / "bare.wav", "audio");
    writeText(media / ".bare.wav.transcript.journal", "orphan\n");
    // Four moves are the audio file, its sidecar and the two hidden checkpoint files. Without
    // companions only the audio file is left.
    EXPECT_EQ(FileActionService::makeMovePlan(p(media / "talk.wav"), p(dest), true).mutationMoves().size(), 4u);
    EXPECT_EQ(FileActionService::makeMovePlan(p(media / "talk.wav"), p(dest), false).mutationMoves().size(), 1u);

    service.moveItems({p(media / "talk.wav"), p(media / "bare.wav")}, p(dest), record, token).result();
    EXPECT_EQ(readText(dest / ".talk.wav.transcript.journal"), "line\n");
    EXPECT_EQ(readText(dest / ".talk.wav.transcript.replacement.json"), "{}");
    EXPECT_FALSE(present(media / ".talk.wav.transcript.journal") || present(media / ".talk.wav.transcript.replacement.json"));
    EXPECT_EQ(readText(media / ".bare.wav.transcript.journal"), "orphan\n");
    EXPECT_FALSE(present(dest / ".bare.wav.transcript.journal"));
}

TEST_F(FileActionFixture, RefusedBatchesChangeNothing) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{}");
    writeText(media / "other" / "clip.mov", "second");
    writeText(media / "song.mp3", "audio");
    writeText(temp / "taken" / "clip.mov.transcript.json", "theirs");
    // Paths and contents before the refused calls. They are compared once at the end, so a change
    // made by any of them would show.
    const auto before = tree();

    // song.mp3 stands first and could move on its own. It stays where it is because every item is
    // checked before the first one moves, and the sidecar of the second finds its name taken.
    EXPECT_EQ(refusal([&] {
                  service.moveItems({p(media / "song.mp3"), p(media / "clip.mov")}, p(temp / "taken"), record, token).result();
              }),
              Kind::destinationExists);
    try {
        FileActionService::makeMovePlan(p(media / "clip.mov"), p(temp / "taken"), true);
    } catch (const FileActionError& error) {
        // clip.mov itself would fit into the folder; the taken name is that of its sidecar, and
        // the error has to name that file.
        EXPECT_EQ(error.name(), "clip.mov.transcript.json");
    }
    try {
        // Each of the two would fit into dest alone. Together both would become dest/clip.mov.
        service.moveItems({p(media / "clip.mov"), p(media / "other" / "clip.mov")}, p(dest), record, token).result();
        ADD_FAILURE();
    } catch (const FileActionError& error) {
        EXPECT_EQ(error, FileActionError(Kind::conflictingBatchPaths, "clip.mov"));
        EXPECT_STREQ(error.what(), "\u201cclip.mov\u201d overlaps another dropped item or transcript. Nothing changed.");
    }
    try {
        // The transcript would move twice, once as companion of clip.mov and once as an item of
        // its own.
        service.moveItems({p(media / "clip.mov"), p(media / "clip.mov.transcript.json")}, p(dest), record, token).result();
        ADD_FAILURE();
    } catch (const FileActionError& error) {
        EXPECT_EQ(error, FileActionError(Kind::conflictingBatchPaths, "clip.mov.transcript.json"));
    }
    EXPECT_EQ(tree(), before);
}

TEST_F(FileActionFixture, EmptyAndCancelledTransfers) {
    // An empty move still sends its opening and closing reports, equal to each other, whereas the
    // empty copy further down sends none.
    EXPECT_TRUE(service.moveItems({}, p(dest), record, token).result().empty());
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0], (FileTransferProgress{FileTransferOperation::move, p(dest), 0, 0, 0, 0, std::nullopt}));
    EXPECT_EQ(reports[1], reports[0]);
    reports.clear();
    EXPECT_TRUE(service.copyItems({}, p(dest), record, token).result().empty());
    EXPECT_TRUE(reports.empty());

    writeText(media / "clip.mov", "video");
    // With the token already cancelled, a move still sends its opening report before it throws, so
    // the size becomes 1. A copy throws before its first report, so the size stays at 1.
    token->cancel();
    EXPECT_THROW(service.moveItems({p(media / "clip.mov")}, p(dest), record, token).result(), CancellationError);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_THROW(service.copyItems({p(media / "clip.mov")}, p(dest), record, token).result(), CancellationError);
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_TRUE(present(media / "clip.mov"));
    EXPECT_FALSE(present(dest / "clip.mov"));
}

TEST_F(FileActionFixture, CopyReportsBytesAndLeavesSidecarsBehind) {
    // Three full chunks and 5 bytes, so this file ends with a short chunk.
    writeText(media / "clip.mov", std::string(3 * kFileCopyChunkBytes + 5, 'v'));
    writeText(media / "clip.mov.transcript.json", "{}");
    writeText(media / "album" / "a.jpg", "12345");
    writeText(media / "album" / "b.jpg", "");
    // The 10 is the 5 bytes at the end of clip.mov plus the 5 of a.jpg. b.jpg adds nothing, and
    // the sidecar's 2 bytes do not count because a copy leaves it behind.
    const std::int64_t total = 3 * kFileCopyChunkBytes + 10;
    const auto copies = service.copyItems({p(media / "clip.mov"), p(media / "album")}, p(dest), record, token).result();
    EXPECT_EQ(copies, (std::vector<std::string>{p(dest / "clip.mov"), p(dest / "album")}));
    EXPECT_FALSE(present(dest / "clip.mov.transcript.json"));
    EXPECT_TRUE(present(media / "clip.mov"));
    EXPECT_EQ(readText(dest / "album" / "a.jpg"), "12345");
    ASSERT_GE(reports.size(), 4u);
    EXPECT_EQ(reports.front(), (FileTransferProgress{FileTransferOperation::copy, p(dest), 2, 0, total, 0, "clip.mov"}));
    EXPECT_EQ(reports.back(), (FileTransferProgress{FileTransferOperation::copy, p(dest), 2, 2, total, total, std::nullopt}));
    // The exact number of reports in between is left open; what has to hold is that the byte count
    // never falls and never passes the total.
    for (std::size_t i = 1; i < reports.size(); ++i) {
        EXPECT_GE(reports[i].completedBytes, reports[i - 1].completedBytes);
        EXPECT_LE(reports[i].completedBytes, total);
    }
}

TEST_F(FileActionFixture, CopyCancelledMidFileStopsWithinAChunkAndRemovesPartialCopies) {
    writeText(media / "first.mov", "small");
    writeText(media / "big.mov", std::string(4 * kFileCopyChunkBytes, 'b'));
    std::int64_t lastBytes = 0;
    const auto cancelMidFile = [&](const FileTransferProgress& report) {
        reports.push_back(report);
        lastBytes = report.completedBytes;
        // first.mov accounts for 5 bytes, so a count above 5 means that bytes of big.mov have been
        // copied. A report at exactly 5 does not cancel yet.
        if (report.currentItemName == "big.mov" && report.completedBytes > 5) token->cancel();
    };
    EXPECT_THROW(service.copyItems({p(media / "first.mov"), p(media / "big.mov")}, p(dest), cancelMidFile, token).result(),
                 CancellationError);
    // The limit is the 5 bytes of first.mov plus one chunk. A copy that looked at the token only
    // between files would get through all four chunks and fail this check.
    EXPECT_LE(lastBytes, 5 + std::int64_t(kFileCopyChunkBytes));
    // first.mov was already complete, but a cancelled batch is undone as a whole.
    EXPECT_FALSE(present(dest / "first.mov"));
    EXPECT_FALSE(present(dest / "big.mov"));
    EXPECT_TRUE(records(temp / "journal").empty());
}

TEST_F(FileActionFixture, MoveFailingPartWayIsRolledBack) {
    writeText(media / "clip.mov", "video");
    writeText(media / "clip.mov.transcript.json", "{}");
    CountingOperations counting;
    service.mutationExecutor.operations = counting.wrap();
    // Find the second moveItem call by a dry count, then fail it on a fresh run.
    counting.failAt = 0;
    {
        // The dry batch must have the same shape as the real one, a media file with its sidecar,
        // or the call number found here would not fit the real run.
        TempFolder dry;
        writeText(dry / "m" / "clip.mov", "x");
        writeText(dry / "m" / "clip.mov.transcript.json", "{}");
        fs::create_directories(dry / "d");
        // The probe gets the counting operations along with the executor, so its calls land in the
        // same log. Only its journal folder is replaced.
        FileActionService probe{service.mutationExecutor};
        probe.mutationExecutor.journalDirectory = dry / "j";
        probe.performMoveCore({(dry / "m" / "clip.mov").string()}, (dry / "d").string());
    }
    int secondMove = 0, seen = 0;
    // Positions in the log start at 0 and failAt counts from 1, hence the added 1: a second
    // moveItem at index 3 gives 4. seen grows only on moveItem entries, because the left side of
    // the condition is tested first.
    for (std::size_t i = 0; i < counting.log.size(); ++i)
        if (counting.log[i] == "moveItem" && ++seen == 2) secondMove = int(i) + 1;
    // A value of 0 would inject no fault at all, as in the dry run, so the test stops here if no
    // second move was logged.
    ASSERT_GT(secondMove, 0);
    // The counter still holds the calls of the dry run; unless it starts again at 0, failAt would
    // not point at the second move of the real run.
    counting.calls = 0;
    counting.log.clear();
    counting.failAt = secondMove;
    const auto before = tree();
    EXPECT_THROW(service.performMoveCore({p(media / "clip.mov")}, p(dest)), std::system_error);
    EXPECT_EQ(tree(), before);
    EXPECT_TRUE(records(temp / "journal").empty());
}

TEST(FileCopyProgressMap, ClampsBytesAndCountsFinishedItems) {
    FileCopyProgressMap map;
    map.destinationDirectory = "/dest";
    map.sourcePaths = {"/a/empty", "/a/ten", "/a/twenty"};
    map.sizes = {0, 10, 20};
    // Each offset is the sum of the sizes ahead of the item: 0, then 0 + 0, then 0 + 10.
    map.offsets = {0, 0, 10};
    map.totalBytes = 30;
    struct Case {
        std::string path;
        std::int64_t bytes, completedItems, completedBytes;
    };
    // Completed bytes are the item's offset plus its own count, held between 0 and its size. For
    // /a/twenty, 19 gives 10 + 19 = 29 with two items done, while 500 is cut to 20 and gives 30
    // with three. A count of -5 becomes 0, an empty file is finished at 0 bytes, and "/a//ten"
    // finds the same item as "/a/ten".
    const std::vector<Case> cases = {
        {"/a/empty", 0, 1, 0}, {"/a/ten", -5, 1, 0},    {"/a/ten", 4, 1, 4},      {"/a//ten", 10, 2, 10},
        {"/a/ten", 99, 2, 10}, {"/a/twenty", 19, 2, 29}, {"/a/twenty", 500, 3, 30},
    };
    for (const auto& c : cases) {
        const auto report = map.report(c.path, c.bytes);
        ASSERT_TRUE(report) << c.path;
        EXPECT_EQ(report->completedItems, c.completedItems) << c.path << " " << c.bytes;
        EXPECT_EQ(report->completedBytes, c.completedBytes) << c.path << " " << c.bytes;
        EXPECT_EQ(report->totalItems, 3);
        EXPECT_EQ(report->totalBytes, 30);
    }
    EXPECT_EQ(map.report("/a/ten", 4)->currentItemName, "ten");
    // A path outside the batch yields an empty result, neither an exception nor a report with
    // made-up totals.
    EXPECT_FALSE(map.report("/elsewhere", 1));
}

// File actions take a path's bytes as they are: a name that is not UTF-8
// (which the catalogue lists) moves, copies and goes to the Trash.
TEST_F(FileActionFixture, NamesThatAreNotUtf8MoveCopyAndTrashByTheirBytes) {
    // Neither E9 before a space nor FF is valid UTF-8. Going through a Unicode string would
    // replace these bytes, and the resulting path would no longer name the file.
    const std::string name = "caf\xe9 \xff.mov";
    writeText(media / name, "video");
    writeText(media / (name + ".transcript.json"), "{}");
    const auto copied = service.performCopy({p(media / name)}, p(dest), record, token);
    EXPECT_EQ(copied, std::vector<std::string>{p(dest / name)});
    EXPECT_EQ(readText(dest / name), "video");
    // The copy has to go first, or the move below would be refused because the name is taken in
    // dest.
    fs::remove(dest / name);

    const auto moved = service.performMove({p(media / name)}, p(dest), record, token);
    EXPECT_EQ(moved, std::vector<std::string>{p(dest / name)});
    EXPECT_EQ(readText(dest / name), "video");
    EXPECT_EQ(readText(dest / (name + ".transcript.json")), "{}");
    EXPECT_FALSE(present(media / name));

    // The home trash lies below XDG_DATA_HOME, so the override keeps the test out of the real
    // trash of whoever runs it.
    const ScopedEnvironment trashHome("XDG_DATA_HOME", (temp / "data").string());
    const auto inTrash = service.moveToTrash(p(dest / name)).result();
    ASSERT_TRUE(inTrash);
    EXPECT_EQ(*inTrash, p(temp / "data" / "Trash" / "files" / name));
    EXPECT_EQ(readText(*inTrash), "video");
}

TEST(FileTrash, MovesIntoTheHomeTrashWithAnInfoRecord) {
    TempFolder temp;
    const fs::path dataHome = temp / "data";
    fs::create_directories(dataHome);
    FileActionService service;
    // Declared outside the block so that the result outlives the changed environment, which is
    // needed only while the item is being trashed.
    std::optional<std::string> inTrash;
    {
        const test::ScopedEnvironment trashHome("XDG_DATA_HOME", dataHome.string());
        writeText(temp / "old clip.mov", "video");
        inTrash = service.moveToTrash((temp / "old clip.mov").string()).result();
    }
    ASSERT_TRUE(inTrash);
    EXPECT_EQ(fs::path(*inTrash).parent_path(), dataHome / "Trash" / "files");
    EXPECT_EQ(readText(*inTrash), "video");
    EXPECT_FALSE(present(temp / "old clip.mov"));
    // The info file is looked up by the name the item has in the trash, not by its old one, since
    // a trash may store an item under a different name.
    const auto info = readText(dataHome / "Trash" / "info" / (fs::path(*inTrash).filename().string() + ".trashinfo"));
    EXPECT_NE(info.find("[Trash Info]"), std::string::npos);
    EXPECT_NE(info.find("Path="), std::string::npos);

    // A missing source comes out of result() as an exception, not as an empty optional.
    EXPECT_THROW(service.moveToTrash((temp / "missing.mov").string()).result(), FileTrashError);
}

}  // namespace
}  // namespace tovrin
