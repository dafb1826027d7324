/*
 * Runs the transcription maintenance functions and the media locators on real temporary files and
 * a SQLite transcript store. It covers which files may take over the transcript of one that is
 * gone, volume comparison, sidecar listing, bookmark back-fill, rescan wording and failure
 * records. Helpers build documents, sized files and exact file times; many tests are tables run in
 * a loop, with a trace that names the failing row. Files and rows are laid down before the call
 * under test, as its answer depends on them. Bookmarks travel from makeFolderLocator through the
 * store to resolveMediaLocator.
 */
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/volumes/volumes.h"
#include "tests/support/temp_folder.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

namespace tovrin {
namespace {

namespace tm = transcription_maintenance;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;

// Rounds to the nearest clock tick; a plain cast would cut the rest off.
SystemTime at(double seconds) {
    return SystemTime(std::chrono::round<SystemTime::duration>(std::chrono::duration<double>(seconds)));
}

// The temporary stream is closed at the end of the statement, so the file has its full size on
// return. An existing file is replaced.
void writeBytes(const std::filesystem::path& path, std::size_t size) {
    std::ofstream(path, std::ios::binary) << std::string(size, 'x');
}

// Whole seconds plus an offset in exact nanoseconds, so tolerance edges are exact.
SystemTime atOffset(std::int64_t seconds, double offsetSeconds) {
    // A double near 1.7 billion seconds has steps of about 0.24 microseconds, too coarse for an
    // edge such as 0.01 s. Here the double holds just the small offset: 0.25 + 0.005 becomes
    // 255,000,000 ns, which is added to the whole seconds as an integer.
    return SystemTime(std::chrono::seconds(seconds)) + std::chrono::nanoseconds(std::llround(offsetSeconds * 1e9));
}

// Sets access and modification time alike, and on a symlink the link's own times. The time must
// not lie before the epoch, as the remainder would then give a negative tv_nsec. A failed ASSERT
// leaves this helper alone; the calling test goes on, marked as failed.
void setModified(const std::filesystem::path& path, SystemTime time) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time.time_since_epoch()).count();
    struct timespec times[2];
    times[0].tv_sec = times[1].tv_sec = ns / 1'000'000'000;
    times[0].tv_nsec = times[1].tv_nsec = ns % 1'000'000'000;
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Builds a two-second transcript that is final through its whole length. An empty recordedSize
// gives a completion without a source revision; withCompletion = false leaves the completion out,
// and recordedSize then has no effect.
TranscriptDocument document(std::optional<std::int64_t> recordedSize, bool withCompletion = true) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.languageCode = "en-US";
    d.sourceURL = "/m/gone.mov";
    d.durationSeconds = 2;
    d.fullText = "hello";
    d.segments.push_back({0, 0, 2, std::nullopt, "hello"});
    if (withCompletion) {
        TranscriptCompletion completion;
        completion.finalizedThroughSeconds = 2;
        if (recordedSize) completion.sourceRevision = TranscriptSourceRevision{*recordedSize, at(1000), at(1000)};
        d.completion = completion;
    }
    return d;
}

// --- Relink candidates ---

enum class OldSidecar { recordsSize1000, missing, unreadable, tooLarge, noRevision, noCompletion };

// One row of the rules table. The defaults describe an accepted file, so a row that expects a
// match can stop early. The fields are filled by position, so a row that expects a refusal has to
// spell out all the flags before the last one.
struct CandidateCase {
    const char* name;
    // State of the sidecar next to the file that is gone, which is where the recorded size comes
    // from.
    OldSidecar sidecar;
    double dateOffsetSeconds;       // of the listed file against the summary's media date
    std::size_t bytesOnDisk;
    bool dateInListing = true;      // else read from the file
    bool sizeInListing = true;
    // The moved file already has its own row in the index, so it has a transcript and needs none
    // from elsewhere.
    bool hasIndexRow = false;
    // The moved file's path is in the set of paths the caller wants skipped.
    bool leftOut = false;
    // A sidecar already lies next to the moved file.
    bool ownSidecar = false;
    bool expected = true;
};

TEST(RelinkCandidatesTest, Rules) {
    // The date rows close in on the tolerance from both sides: 0.01 s off still matches, 0.02 s
    // off does not. The size test needs a recorded size; without one, a file of 999 bytes passes,
    // but the dates must still agree.
    const CandidateCase cases[] = {
        {"same date and recorded size", OldSidecar::recordsSize1000, 0, 1000},
        {"0.005 s later", OldSidecar::recordsSize1000, 0.005, 1000},
        {"0.005 s earlier", OldSidecar::recordsSize1000, -0.005, 1000},
        {"0.01 s later is inside", OldSidecar::recordsSize1000, 0.01, 1000},
        {"0.01 s earlier is inside", OldSidecar::recordsSize1000, -0.01, 1000},
        {"0.02 s later", OldSidecar::recordsSize1000, 0.02, 1000, true, true, false, false, false, false},
        {"0.02 s earlier", OldSidecar::recordsSize1000, -0.02, 1000, true, true, false, false, false, false},
        {"one byte short of the recorded size", OldSidecar::recordsSize1000, 0, 999, true, true, false, false, false, false},
        {"size read from the file", OldSidecar::recordsSize1000, 0, 1000, true, false},
        {"short size read from the file", OldSidecar::recordsSize1000, 0, 999, true, false, false, false, false, false},
        {"date read from the file", OldSidecar::recordsSize1000, 0.004, 1000, false, true},
        {"late date read from the file", OldSidecar::recordsSize1000, 0.5, 1000, false, true, false, false, false, false},
        {"missing old sidecar drops the size test", OldSidecar::missing, 0, 999},
        {"unreadable old sidecar drops the size test", OldSidecar::unreadable, 0, 999},
        {"too large old sidecar drops the size test", OldSidecar::tooLarge, 0, 999},
        {"no source revision drops the size test", OldSidecar::noRevision, 0, 999},
        {"no completion counts as complete without revision", OldSidecar::noCompletion, 0, 999},
        {"without a size test dates still count", OldSidecar::missing, 0.02, 999, true, true, false, false, false, false},
        {"own index row", OldSidecar::recordsSize1000, 0, 1000, true, true, true, false, false, false},
        {"left out", OldSidecar::recordsSize1000, 0, 1000, true, true, false, true, false, false},
        {"own sidecar", OldSidecar::recordsSize1000, 0, 1000, true, true, false, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempFolder folder;
        const auto gone = folder / "gone.mov";
        const auto sidecar = TranscriptSidecar::url(gone);
        // Prepares the old sidecar. In the cases without a usable recorded size, the file has to
        // be judged by its date alone.
        switch (c.sidecar) {
        case OldSidecar::recordsSize1000: ASSERT_TRUE(TranscriptSidecar::write(document(1000), gone)); break;
        case OldSidecar::missing: break;
        case OldSidecar::unreadable: std::ofstream(sidecar) << "{not json"; break;
        case OldSidecar::tooLarge:
            ASSERT_TRUE(TranscriptSidecar::write(document(1000), gone));
            // One byte more than 64 MiB (67,108,864). The sidecar starts out valid and is then
            // extended with zero bytes.
            std::filesystem::resize_file(sidecar, 67'108'865);
            break;
        case OldSidecar::noRevision: ASSERT_TRUE(TranscriptSidecar::write(document(std::nullopt), gone)); break;
        case OldSidecar::noCompletion: ASSERT_TRUE(TranscriptSidecar::write(document(std::nullopt, false), gone)); break;
        }
        const std::int64_t mediaSeconds = 1'700'000'000;
        TranscriptSummary summary;
        summary.filePath = gone.string();
        // The quarter second matters where the date is read from the file: with an offset of 0.004
        // s the file is at .254 and the summary at .25, so they match. Reading whole seconds alone
        // would put them 0.25 s apart and fail that row.
        summary.mediaModifiedAt = atOffset(mediaSeconds, 0.25);

        const auto moved = folder / "moved.mov";
        writeBytes(moved, c.bytesOnDisk);
        // Has to follow the write, which sets the modification time itself.
        setModified(moved, atOffset(mediaSeconds, 0.25 + c.dateOffsetSeconds));
        if (c.ownSidecar) {
            ASSERT_TRUE(TranscriptSidecar::write(document(1000), moved));
        }
        FileItem item = FileItem::placeholder(moved, "moved.mov", false, MediaKind::video, false, std::nullopt);
        // The file on disk has the same date and size as the listing would give. Leaving one out
        // of the item therefore tests the reading from disk without changing the expected answer.
        if (c.dateInListing) item.modifiedDate = atOffset(mediaSeconds, 0.25 + c.dateOffsetSeconds);
        if (c.sizeInListing) item.fileSize = std::int64_t(c.bytesOnDisk);

        std::map<std::string, TranscriptSummary> rows{{gone.string(), summary}};
        // The row's content does not matter here; it is the path as key that marks the file as
        // indexed.
        if (c.hasIndexRow) rows[moved.string()] = summary;
        std::set<std::string> leaveOut;
        if (c.leftOut) leaveOut.insert(moved.string());

        const auto candidates = tm::relinkCandidates(summary, gone, {{moved.string(), item}}, rows, leaveOut);
        // The listing holds a single file, so the count alone tells whether it was accepted.
        EXPECT_EQ(candidates.size(), c.expected ? 1u : 0u);
    }
}

TEST(RelinkCandidatesTest, TwoEqualFilesAreBothCandidatesAndFoldersOrMissingDatesAreNot) {
    test::TempFolder folder;
    const auto gone = folder / "gone.mov";
    // The recorded size of 10 equals the listed size below. Neither a.mov nor b.mov is created on
    // disk, so the listing's date and size have to be enough.
    ASSERT_TRUE(TranscriptSidecar::write(document(10), gone));
    TranscriptSummary summary;
    summary.mediaModifiedAt = at(5000);
    std::map<std::string, FileItem> listing;
    for (const char* name : {"a.mov", "b.mov"}) {
        auto item = FileItem::placeholder(folder / name, name, false, MediaKind::video, false, std::nullopt);
        item.modifiedDate = at(5000);
        item.fileSize = 10;
        listing[(folder / name).string()] = item;
    }
    // Neither a listed date nor a file to read one from.
    listing[(folder / "ghost.mov").string()] =
        FileItem::placeholder(folder / "ghost.mov", "ghost.mov", false, MediaKind::video, false, std::nullopt);
    std::vector<std::string> names;
    // Two equal matches are both returned, leaving the choice to the caller. Their order is not
    // part of the check.
    for (const auto& item : tm::relinkCandidates(summary, gone, listing, {}, {})) names.push_back(item.displayName);
    EXPECT_THAT(names, UnorderedElementsAre("a.mov", "b.mov"));
}

TEST(RelinkCandidatesTest, RecordedSizeComesOnlyFromAValidSidecarWithARevision) {
    test::TempFolder folder;
    const auto media = folder / "m.mov";
    // No sidecar has been written yet, so there is no size to report.
    EXPECT_EQ(tm::recordedMediaSize(media), std::nullopt);
    ASSERT_TRUE(TranscriptSidecar::write(document(4321), media));
    // m.mov itself is never created: 4321 comes from the sidecar's source revision, not from a
    // file on disk.
    EXPECT_EQ(tm::recordedMediaSize(media), 4321);
    // Replaces the sidecar with one that is valid but has no revision, and the size is gone again.
    ASSERT_TRUE(TranscriptSidecar::write(document(std::nullopt), media));
    EXPECT_EQ(tm::recordedMediaSize(media), std::nullopt);
}

// --- Volumes ---

TEST(SameVolumeTest, Answers) {
    test::TempFolder folder;
    writeBytes(folder / "a.mov", 1);
    writeBytes(folder / "b.mov", 1);
    std::filesystem::create_directory(folder / "sub");
    std::filesystem::create_symlink(folder / "a.mov", folder / "link.mov");
    // A link whose target does not exist, in contrast to link.mov, which leads to a real file.
    std::filesystem::create_symlink(folder / "nowhere", folder / "dangling.mov");
    struct Case {
        std::filesystem::path a, b;
        bool expected;
    } cases[] = {
        {folder / "a.mov", folder / "b.mov", true},
        {folder / "a.mov", folder / "sub", true},
        {folder / "link.mov", folder / "b.mov", true},
        {folder / "a.mov", folder / "missing.mov", false},
        {folder / "missing.mov", folder / "a.mov", false},
        {folder / "dangling.mov", folder / "a.mov", false},
        {folder / "a.mov", "/proc/self/status", false},
    };
    // Links are followed, so a dangling one counts as missing. A missing path gives false on
    // either side, even though its folder is on the same volume. /proc is a file system of its
    // own, which makes the last row false for two files that both exist.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a.string() + " | " + c.b.string());
        EXPECT_EQ(tm::isOnSameVolume(c.a, c.b), c.expected);
    }
}

// --- Sidecar listing ---

TEST(SidecarListingTest, OnlyRegularSidecarFilesInByteOrder) {
    test::TempFolder folder;
    // The names test order and suffix. By bytes, Z (0x5A) comes before a (0x61), and é starts with
    // 0xC3 in UTF-8, so it comes last; an order that ignores case or follows a locale would
    // differ. The .bak name contains the suffix but does not end in it.
    for (const char* name : {"a.mov.transcript.json", "Z.mov.transcript.json", "é.mov.transcript.json", "notes.txt",
                             "a.mov.transcript.json.bak"})
        writeBytes(folder / name, 2);
    // The folder, the link and the FIFO have a fitting name and must be dropped for their type.
    // The link leads to a regular sidecar, so the type has to be taken from the link itself.
    std::filesystem::create_directory(folder / "b.mov.transcript.json");
    std::filesystem::create_symlink(folder / "a.mov.transcript.json", folder / "c.mov.transcript.json");
    ASSERT_EQ(::mkfifo((folder / "f.mov.transcript.json").c_str(), 0600), 0);
    std::vector<std::string> names;
    for (const auto& path : tm::listSidecarFiles(folder.path())) names.push_back(path.filename().string());
    EXPECT_THAT(names, ElementsAre("Z.mov.transcript.json", "a.mov.transcript.json", "é.mov.transcript.json"));
    // A folder that cannot be listed is an error, so a caller can tell it from a folder without
    // sidecars.
    EXPECT_THROW(tm::listSidecarFiles(folder / "missing"), std::filesystem::filesystem_error);
}

// --- Bookmarks ---

struct BookmarkFixture : ::testing::Test {
    // Declared first because media and store depend on it. Members are destroyed in reverse order,
    // so the store is closed before the temporary folder goes.
    test::TempFolder folder;
    std::filesystem::path media = folder / "Media";
    std::unique_ptr<TranscriptStore> store;

    // The database lies beside Media and not in it, so it is no part of the folder under test.
    BookmarkFixture() {
        std::filesystem::create_directories(media);
        store = std::make_unique<TranscriptStore>(folder / "transcripts.sqlite");
    }
    // Indexes a transcript for the name and returns its row. The media file need not exist;
    // dereferencing the summary relies on the row just written.
    TranscriptSummary indexFile(const std::string& name) {
        const auto path = media / name;
        const auto d = document(std::nullopt);
        store->indexTranscript(path.string(), media.string(), d, at(1), at(2), d.effectiveCompletion());
        return *store->summary(path.string());
    }
    // A listing entry as the back-fill receives it. isDirectory is whatever the caller says and is
    // not taken from the disk.
    FileItem listed(const std::string& name, bool isDirectory = false) {
        return FileItem::placeholder(media / name, name, isDirectory, MediaKind::video, false, std::nullopt);
    }
    // Runs on the store's own writer connection, so that the TEMP trigger set through it applies
    // to the store's updates.
    void sql(const std::string& text) {
        store->writer()->write([&](Connection& c) { c.execute(text); });
    }
};

TEST_F(BookmarkFixture, BackfillSkipsWhatTheRulesSkipAndTheResolverFindsEveryWrittenFile) {
    for (const char* name : {"a.mov", "b.mov", "c.mov", "not-indexed.mov"}) writeBytes(media / name, 3);
    // Has an index row below as well, so being a folder is the one thing that keeps it from
    // getting a bookmark.
    std::filesystem::create_directory(media / "Folder.mov");
    std::filesystem::create_symlink(media / "c.mov", media / "link.mov");
    std::map<std::string, TranscriptSummary> rows;
    for (const char* name : {"a.mov", "b.mov", "c.mov", "Folder.mov"}) rows[(media / name).string()] = indexFile(name);
    // A bookmark that is already there must be neither replaced nor made again. The two bytes are
    // no real locator, so an overwrite would show.
    store->updateBookmark({9, 9}, (media / "b.mov").string());

    // Records the paths the maker is asked for, which shows that skipped files do not even get
    // that far.
    std::vector<std::string> madeFor;
    const tm::MakeBookmark make = [&](const std::filesystem::path& url) {
        madeFor.push_back(url.filename().string());
        return makeFolderLocator(url);
    };
    // c.mov is not listed itself; just the link to it is. Of the five entries, Folder.mov is a
    // folder, b.mov has a bookmark and not-indexed.mov has no row, which leaves a.mov and
    // link.mov.
    const auto written = tm::backfillMediaBookmarks(
        rows, {listed("Folder.mov", true), listed("a.mov"), listed("b.mov"), listed("link.mov"), listed("not-indexed.mov")},
        media.string(), *store, make);

    // The link is looked up and stored under its resolved path, its bookmark made for the link itself.
    EXPECT_THAT(written, ElementsAre((media / "a.mov").string(), (media / "c.mov").string()));
    EXPECT_THAT(madeFor, ElementsAre("a.mov", "link.mov"));
    const auto stored = store->bookmarks(media.string());
    EXPECT_EQ(stored.at((media / "b.mov").string()), (TranscriptStore::Bookmark{9, 9}));
    EXPECT_FALSE(stored.contains((media / "Folder.mov").string()));
    EXPECT_EQ(resolveMediaLocator(stored.at((media / "a.mov").string())), (media / "a.mov").string());
    // The key is the resolved c.mov, while the locator stored under it still names the link it was
    // made from.
    EXPECT_EQ(FolderLocator::decode(stored.at((media / "c.mov").string()))->path, (media / "link.mov").string());
}

TEST_F(BookmarkFixture, BackfillFailures) {
    writeBytes(media / "a.mov", 1);
    writeBytes(media / "b.mov", 1);
    std::map<std::string, TranscriptSummary> rows{{(media / "a.mov").string(), indexFile("a.mov")},
                                                  {(media / "b.mov").string(), indexFile("b.mov")}};
    int calls = 0;
    const tm::MakeBookmark counting = [&](const std::filesystem::path& url) {
        // Counts the calls, so that an empty result can be told apart from work done and then
        // thrown away.
        ++calls;
        return makeFolderLocator(url);
    };
    // Empty summaries: nothing is made or written.
    EXPECT_THAT(tm::backfillMediaBookmarks({}, {listed("a.mov")}, media.string(), *store, counting), IsEmpty());
    EXPECT_EQ(calls, 0);

    // A bookmark that cannot be made skips only that file.
    const tm::MakeBookmark failingForA = [&](const std::filesystem::path& url) -> std::optional<tm::Bookmark> {
        // An empty optional is how a maker says that it could not make a bookmark.
        if (url.filename() == "a.mov") return std::nullopt;
        return makeFolderLocator(url);
    };
    EXPECT_THAT(tm::backfillMediaBookmarks(rows, {listed("a.mov"), listed("b.mov")}, media.string(), *store, failingForA),
                ElementsAre((media / "b.mov").string()));

    // A refused write skips that file and goes on.
    sql("UPDATE transcripts SET bookmark = NULL");
    // Created after the bookmarks were cleared, as it would have refused that update for a.mov as
    // well. The clearing is needed because b.mov got its bookmark in the step before and would now
    // be skipped.
    sql("CREATE TEMP TRIGGER refuse_a BEFORE UPDATE OF bookmark ON transcripts WHEN OLD.file_path LIKE '%/a.mov'"
        " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THAT(tm::backfillMediaBookmarks(rows, {listed("a.mov"), listed("b.mov")}, media.string(), *store),
                ElementsAre((media / "b.mov").string()));

    // A failed read ends the back-fill before any bookmark is made.
    sql("DROP TRIGGER refuse_a");
    // The trigger has to be dropped before this, since the update touches a.mov's row too.
    sql("UPDATE transcripts SET bookmark = NULL");
    // With the column renamed, a statement that asks for bookmark fails, while the rest of the
    // table stays intact.
    sql("ALTER TABLE transcripts RENAME COLUMN bookmark TO bookmark_gone");
    calls = 0;
    EXPECT_THAT(tm::backfillMediaBookmarks(rows, {listed("a.mov"), listed("b.mov")}, media.string(), *store, counting),
                IsEmpty());
    // Both files lack a bookmark and would qualify, so zero calls shows that the stored bookmarks
    // are read before the maker is used.
    EXPECT_EQ(calls, 0);
}

TEST(MediaLocatorTest, ResolvesInPlaceMovedNearbyOrStale) {
    test::TempFolder folder;
    const auto media = folder / "Media";
    std::filesystem::create_directories(media / "Sub" / "Deeper");
    struct Case {
        const char* name;
        // Runs after the locator has been made, so the change it makes is what the locator has to
        // cope with.
        std::function<std::filesystem::path()> move;  // returns where the file is expected to be found
        // Empty braces take the default limits.
        MediaLocatorSearchLimits limits;
    };
    const auto original = media / "clip.mov";
    const Case cases[] = {
        {"in place", [&] { return original; }, {}},
        {"renamed in its folder",
         [&] {
             // A rename within a file system keeps the file's identity, so the file can be
             // recognised under its new name.
             std::filesystem::rename(original, media / "renamed.mov");
             return media / "renamed.mov";
         },
         {}},
        {"moved two folders down",
         [&] {
             std::filesystem::rename(original, media / "Sub" / "Deeper" / "clip.mov");
             return media / "Sub" / "Deeper" / "clip.mov";
         },
         {}},
        {"beyond the depth limit the stale path is given",
         [&] {
             // The same move as in the row before, but a depth limit of 1 does not reach
             // Sub/Deeper. The old path is returned although nothing lies there any more.
             std::filesystem::rename(original, media / "Sub" / "Deeper" / "clip.mov");
             return original;
         },
         {1, 20'000}},
        {"moved out of the parent folder: stale path",
         [&] {
             // The new place is outside Media, the folder that held the file, and the search does
             // not go there.
             std::filesystem::rename(original, folder / "elsewhere.mov");
             return original;
         },
         {}},
        {"another file took the name; the moved one is found",
         [&] {
             // A file at the old path is not enough: the new clip.mov is a different file, so the
             // search has to go on to the moved one in Sub.
             std::filesystem::rename(original, media / "Sub" / "clip.mov");
             writeBytes(original, 5);
             return media / "Sub" / "clip.mov";
         },
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from the same tree. elsewhere.mov lies outside Media and has to be
        // removed separately.
        std::filesystem::remove_all(media);
        std::filesystem::create_directories(media / "Sub" / "Deeper");
        std::filesystem::remove(folder / "elsewhere.mov");
        writeBytes(original, 4);
        // Made while the file is still in its first place; it must come before c.move().
        const auto bytes = makeFolderLocator(original);
        ASSERT_TRUE(bytes);
        const auto expected = c.move();
        EXPECT_EQ(resolveMediaLocator(*bytes, c.limits), expected.string());
    }
    // Bytes that do not decode give no path at all, unlike a stale locator, which still gives its
    // old one.
    EXPECT_EQ(resolveMediaLocator({'n', 'o'}), std::nullopt);
}

// --- Rescan texts ---

TEST(RescanTextsTest, MagnitudesPhasesAndMessages) {
    // The singular is used for exactly 1; 0 takes the plural like 3.
    EXPECT_EQ(tm::rescanMagnitude(1), "1 enabled folder");
    EXPECT_EQ(tm::rescanMagnitude(3), "3 enabled folders");
    EXPECT_EQ(tm::rescanMagnitude(0), "0 enabled folders");
    EXPECT_EQ(tm::singleFolderRescanTitle("/Volumes/Media/Interviews"), "Rescan Interviews");
    // The index counts from zero and the text from one: index 1 of 3 reads "2 of 3".
    const auto phase = tm::rescanScanningPhase(1, 3, "Interviews");
    EXPECT_EQ(phase, "Scanning 2 of 3: Interviews");
    // The file count is added to the phase text after a middle dot, with the same rule for
    // singular and plural.
    EXPECT_EQ(tm::rescanListedPhase(phase, 1), "Scanning 2 of 3: Interviews \u00B7 1 file");
    EXPECT_EQ(tm::rescanListedPhase(phase, 0), "Scanning 2 of 3: Interviews \u00B7 0 files");
    EXPECT_EQ(tm::rescanListedPhase(phase, 12), "Scanning 2 of 3: Interviews \u00B7 12 files");
    EXPECT_EQ(tm::rescanSucceededMessage(tm::rescanMagnitude(3)),
              "Reconciled 3 enabled folders. Newly queued transcriptions continue as separate Jobs.");
    struct Case {
        std::int64_t unreconciled, count;
        const char* message;
    } cases[] = {
        {1, 3, "Rescan could not reconcile 1 folder. Reconciled 2 other folders."},
        {2, 3, "Rescan could not reconcile 2 folders. Reconciled 1 other folder."},
        {1, 1, "Rescan could not reconcile 1 folder. No enabled folders were reconciled."},
        {3, 3, "Rescan could not reconcile 3 folders. No enabled folders were reconciled."},
    };
    // The second number is the total, so the folders that did work are the difference: 3 - 1 = 2
    // and 3 - 2 = 1. When the difference is 0, as for 1 of 1 and 3 of 3, a sentence of its own
    // replaces "0 other folders".
    for (const auto& c : cases) EXPECT_EQ(tm::rescanIncompleteMessage(c.unreconciled, c.count), c.message);

    const auto failure = tm::rescanIncompleteFailure(2, 3);
    EXPECT_EQ(failure.code, TovrinErrorCode::folderLoadFailed);
    EXPECT_EQ(failure.operation, TovrinOperationID::folderLoad);
    // Severity and recovery follow the catalog entry of the code, while the title, message and
    // suggestion are specific to a rescan.
    EXPECT_EQ(failure.severity, catalogEntry(TovrinErrorCode::folderLoadFailed).severity);
    EXPECT_EQ(failure.recovery, catalogEntry(TovrinErrorCode::folderLoadFailed).recovery);
    EXPECT_EQ(failure.presentation.title, "Transcription Rescan Incomplete");
    EXPECT_EQ(failure.presentation.message, "Rescan could not reconcile 2 folders. Reconciled 1 other folder.");
    EXPECT_EQ(failure.presentation.recoverySuggestion, "Reconnect or unlock unavailable folders, then choose Retry.");
    // Counts the folders that failed, 2, and not the total of 3.
    EXPECT_EQ(failure.diagnosticContext.itemCount(), 2);
    EXPECT_EQ(failure.diagnosticContext.stage(), std::nullopt);
    EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), std::nullopt);
    // The count in the diagnostic context is capped: 2,000,000 is recorded as 1,000,000.
    EXPECT_EQ(tm::rescanIncompleteFailure(2'000'000, 2'000'000).diagnosticContext.itemCount(), 1'000'000);
    // Two failures built from equal arguments still get different ids, so separate occurrences can
    // be told apart.
    EXPECT_NE(failure.correlationID, tm::rescanIncompleteFailure(2, 3).correlationID);
}

// --- Failure records ---

TEST(MaintenanceFailuresTest, Records) {
    // 19 is SQLite's primary code for a constraint error and 2067 its extended code for a unique
    // constraint (19 + 8 * 256).
    const auto databaseError =
        std::make_exception_ptr(DatabaseError(19, 2067, "UNIQUE constraint failed: transcripts.file_path"));
    // The trash and index cleanup rows state their severity and a partial settlement outright, as
    // the media has been moved by then. The relink and exclusion rows expect whatever the catalog
    // says for their code.
    struct Case {
        TovrinFailure failure;
        TovrinErrorCode code;
        TovrinOperationID operation;
        TovrinFailureSeverity severity;
        TovrinFailureSettlement settlement;
        TovrinDiagnosticStage stage;
        const char* title;
        const char* description;
    } cases[] = {
        {tm::trashFailure(std::make_exception_ptr(std::system_error(EACCES, std::generic_category()))),
         TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash, TovrinFailureSeverity::error,
         TovrinFailureSettlement::partial, TovrinDiagnosticStage::cleanup, "Transcript Cleanup Needs Attention",
         "The media was moved to Trash, but its transcript sidecar could not be moved.\n\nCode: TVR-FIL-0005"},
        {tm::indexCleanupFailure(databaseError), TovrinErrorCode::indexOpenFailed, TovrinOperationID::indexMaintenance,
         TovrinFailureSeverity::warning, TovrinFailureSettlement::partial, TovrinDiagnosticStage::cleanup,
         "Transcript Index Cleanup Needs Attention",
         "The media and sidecar were moved to Trash, but Tovrin could not update its derived transcript index."
         "\n\nCode: TVR-IDX-0001"},
        {tm::relinkFailure(databaseError), TovrinErrorCode::transcriptCommitFailed, TovrinOperationID::transcriptCommit,
         catalogEntry(TovrinErrorCode::transcriptCommitFailed).severity,
         catalogEntry(TovrinErrorCode::transcriptCommitFailed).settlement, TovrinDiagnosticStage::updateIndex,
         "Transcript Relink Failed",
         "The moved transcript could not be relinked in the derived index.\n\nCode: TVR-TRN-0005"},
        {tm::exclusionFailure(databaseError), TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
         catalogEntry(TovrinErrorCode::indexQueryFailed).severity,
         catalogEntry(TovrinErrorCode::indexQueryFailed).settlement, TovrinDiagnosticStage::persist,
         "Transcription Exclusion Not Saved",
         "The automatic transcription exclusion could not be updated.\n\nCode: TVR-IDX-0002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.title);
        EXPECT_EQ(c.failure.code, c.code);
        EXPECT_EQ(c.failure.operation, c.operation);
        EXPECT_EQ(c.failure.severity, c.severity);
        EXPECT_EQ(c.failure.settlement, c.settlement);
        EXPECT_EQ(c.failure.diagnosticContext.stage(), c.stage);
        EXPECT_EQ(c.failure.presentation.title, c.title);
        // The description is the message, an empty line and the public code, so the title is not
        // part of it.
        EXPECT_EQ(c.failure.errorDescription(), c.description);
        // Both kinds of error used above, a system error and a database error, leave a native
        // domain in the record.
        EXPECT_TRUE(c.failure.diagnosticContext.nativeErrorDomain());
    }
    // A null exception pointer is accepted: the failure is still built, just without a native
    // domain.
    EXPECT_EQ(tm::trashFailure(nullptr).diagnosticContext.nativeErrorDomain(), std::nullopt);
    EXPECT_EQ(tm::trashFailure(nullptr).recovery, TovrinRecoveryAction::retry);
    EXPECT_EQ(tm::exclusionFailure(nullptr).presentation.recoverySuggestion, "Try the action again.");
}

}  // namespace
}  // namespace tovrin
