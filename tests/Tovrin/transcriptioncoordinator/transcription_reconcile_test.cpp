// The per-folder status pass and its steps over real stores, sidecars, links
// and the freedesktop Trash in a temporary folder: opening the stores, the
// exclusion refresh, sidecar adoption, orphan clean-up, relinking of vanished
// media and the pass's decision table.
#include "Tovrin/transcriptioncoordinator/transcription_coordinator.h"
#include "Tovrin/transcriptioncoordinator/transcription_maintenance.h"

#include "Tovrin/fileops/file_action_service.h"
#include "Tovrin/transcription/speech_analyzer_engine.h"
#include "Tovrin/library/monitored_directory_registry.h"
#include "Tovrin/transcripts/transcripts.h"
#include "Tovrin/volumes/volumes.h"
#include "folder_test_support.h"
#include "stores_world.h"
#include "tests/support/log_capture.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/temp_folder.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QStandardPaths>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>
#include <fstream>

// The hand-off case at the end hangs a continuation on QCoreApplication::instance(), so an
// application object has to exist while the tests run.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_transcriptioncoordinator_reconcile_tests");

namespace tovrin {
namespace {

namespace fs = std::filesystem;
namespace tm = transcription_maintenance;
using Kind = TranscriptStatus::Kind;
using std::chrono::milliseconds;
using std::chrono::seconds;
using test::await;
using test::failuresLogged;
using test::setModified;
using test::trashFolder;
using test::writeBytes;

// A whole second, so a date recorded in whole seconds comes back equal, and the shifts of 1000 and
// 1001 ms in the tables below fall exactly on either side of the one-second tolerance.
const SystemTime kBase = SystemTime(seconds(1'700'000'000));

// Silent 16 kHz mono PCM of the given length.
void writeWav(const fs::path& path, double lengthSeconds) {
    // Two bytes per sample: 2 seconds give 16000 * 2 * 2 = 64000 data bytes.
    const std::uint32_t rate = 16000, dataBytes = static_cast<std::uint32_t>(lengthSeconds * rate) * 2;
    std::string h = "RIFF";
    // Writes the lowest byte first by shifting, as RIFF requires, whatever the byte order of the
    // host.
    const auto u32 = [&](std::uint32_t v) { for (int i = 0; i < 4; ++i) h.push_back(char((v >> (8 * i)) & 0xff)); };
    const auto u16 = [&](std::uint16_t v) { h.push_back(char(v & 0xff)); h.push_back(char(v >> 8)); };
    // The RIFF size leaves out its own first 8 bytes: 36 remaining header bytes plus the data,
    // 64036 for a 2 second file of 64044 bytes.
    u32(36 + dataBytes);
    h += "WAVEfmt ";
    // Chunk size, PCM format, one channel, sample rate, bytes per second, bytes per frame and bits
    // per sample. The comma operator evaluates left to right, which keeps the fields in order.
    u32(16), u16(1), u16(1), u32(rate), u32(rate * 2), u16(2), u16(16);
    h += "data";
    u32(dataBytes);
    writeBytes(path, h + std::string(dataBytes, '\0'));
}

// Sets no completion record, so the code under test has to derive one. Only the recorded duration
// varies; the text and the two segments stay the same, and the clean-up case relies on that
// segment count.
TranscriptDocument document(double duration = 2) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.languageCode = "en-US";
    d.createdAt = kBase;
    d.durationSeconds = duration;
    d.fullText = "hello there";
    d.segments.push_back({0, 0, 1, std::nullopt, "hello"});
    d.segments.push_back({1, 1, 1, std::nullopt, "there"});
    return d;
}

// Finalized through 1.5 of the 2 seconds, with a failure code. The revision ties the partial text
// to one state of the media; without a revision such a document is not adopted.
TranscriptDocument partialDocument(std::optional<TranscriptSourceRevision> revision) {
    TranscriptDocument d = document();
    TranscriptCompletion completion;
    completion.state = TranscriptCompletion::State::partial;
    completion.finalizedThroughSeconds = 1.5;
    completion.failureCode = "TVR-TRN-0003";
    completion.sourceRevision = revision;
    d.completion = completion;
    return d;
}

// The trashed copy of name with its .trashinfo, or nothing.
bool inTrash(const std::string& name) {
    // With an error code the iterator comes out empty when the Trash folder does not exist yet,
    // instead of throwing. Before anything was trashed the answer is therefore simply false.
    std::error_code error;
    for (const auto& entry : fs::directory_iterator(trashFolder() / "files", error))
        if (entry.path().filename().string().starts_with(name))
            return fs::exists(trashFolder() / "info" / (entry.path().filename().string() + ".trashinfo"));
    return false;
}

// Kept apart from the gtest fixture so that a case can create further worlds in its own body, each
// with its own folders, store and coordinator, and start every table row from a clean state.
struct World : test::StoresWorld {
    // Media at a date, optionally with a valid sidecar at another.
    std::string mediaFile(const fs::path& path, SystemTime date, std::optional<SystemTime> sidecarDate = std::nullopt) {
        // These bytes are no playable audio. That is enough wherever only name, date and size
        // count; the cases that compare lengths use writeWav instead.
        writeBytes(path, "RIFF-stand-in-media");
        setModified(path, date);
        if (sidecarDate) {
            // EXPECT rather than ASSERT, because the fatal form returns without a value and so
            // does not compile in a function that returns a string.
            EXPECT_TRUE(TranscriptSidecar::write(document(), path));
            // Must follow the write, which leaves the sidecar with the current time.
            setModified(TranscriptSidecar::url(path), *sidecarDate);
        }
        return path.string();
    }
    // Writes a row straight into the store with freely chosen dates and touches no file. A case
    // can thus make the index disagree with the disk, for example a row whose sidecar was deleted
    // or whose media is newer.
    void indexRow(const std::string& path, SystemTime mediaDate, SystemTime sidecarDate,
                  TranscriptCompletion::State state = TranscriptCompletion::State::complete) {
        TranscriptDocument d = document();
        TranscriptCompletion completion = d.effectiveCompletion();
        completion.state = state;
        store->indexTranscript(path, fs::path(path).parent_path().string(), d, mediaDate, sidecarDate, completion);
    }
    std::vector<FileItem> listing(const fs::path& folder) const { return FileCatalogService::listFolderNow(folder).items; }
    // Takes a fresh listing and waits for the pass to end. True means the pass ran through; false
    // means it refused to start or stopped on the way.
    bool reconcile(const fs::path& folder) { return await(coordinator->reconcileFolderStatuses(folder.string(), listing(folder))); }
};

struct Reconcile : ::testing::Test, World {};

// --- Opening the stores ---

TEST_F(Reconcile, RegistryOpensTheTranscriptStoreFirstAndLeavesTheLibraryAloneWithoutIt) {
    // Only one failure is set up, so a second call would succeed. The null result of the second
    // opening, with the count still at 1, therefore shows that no call was made.
    storeFailures = 1;
    EXPECT_EQ(coordinator->openMonitoredDirectoryRegistry(), nullptr);
    EXPECT_EQ(storeCalls, 1);
    EXPECT_EQ(libraryCalls, 0) << "the library store is not opened while the transcript store is unavailable";
    EXPECT_EQ(coordinator->openMonitoredDirectoryRegistry(), nullptr);
    EXPECT_EQ(storeCalls, 1) << "automatic callers never retry a failed store";
    EXPECT_EQ(coordinator->storeErrorMessage(), "The transcript index could not be opened.\n\nCode: TVR-IDX-0001");
}

TEST_F(Reconcile, RetryStoreOpeningGivesAFailedStoreOneMoreCall) {
    test::LogCapture log;
    // The steps share one coordinator and run in order, each starting from the state the one
    // before left. The calls and reports columns are running totals. The two failures are used up
    // by the first opening and the first retry, so the third call succeeds: 3 calls, 2 reports.
    struct Step {
        const char* name;
        std::function<std::shared_ptr<TranscriptStore>()> open;
        bool opens;
        int calls;
        std::int64_t reports;
    } steps[] = {
        {"a failing first opening", [&] { return coordinator->openStore(); }, false, 1, 1},
        {"sticky for every automatic caller", [&] { return coordinator->openStore(); }, false, 1, 1},
        {"the explicit retry fails again and says so", [&] { return coordinator->retryStoreOpening(); }, false, 2, 2},
        {"and stays sticky", [&] { return coordinator->openStore(); }, false, 2, 2},
        {"the next explicit retry succeeds", [&] { return coordinator->retryStoreOpening(); }, true, 3, 2},
        {"the store is kept", [&] { return coordinator->openStore(); }, true, 3, 2},
        {"a retry with the store open opens nothing", [&] { return coordinator->retryStoreOpening(); }, true, 3, 2},
    };
    storeFailures = 2;
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        const auto opened = step.open();
        // A successful opening hands back the world's own store, so comparing pointers also shows
        // that later openings return the same object and not a second one.
        EXPECT_EQ(opened, step.opens ? store : nullptr);
        EXPECT_EQ(coordinator->storeCreationFailed(), !step.opens);
        EXPECT_EQ(storeCalls, step.calls);
        EXPECT_EQ(failuresLogged(log, "TVR-IDX-0001"), step.reports);
    }
}

TEST_F(Reconcile, TheIndexRebuildRetriesAFailedStoreOpening) {
    storeFailures = 1;
    ASSERT_EQ(coordinator->openStore(), nullptr);
    const std::string kept = mediaFile(media / "kept.mov", kBase, kBase);
    // Nothing has indexed kept.mov so far; only its media and sidecar are on disk. The row
    // expected below can come only from the rebuild searching the enabled folder after its second,
    // successful store call.
    coordinator->setEnabledDirectories({media.string()});
    await(coordinator->rebuildTranscriptIndex());
    EXPECT_EQ(storeCalls, 2);
    EXPECT_EQ(coordinator->openStore(), store);
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", kept), 1);
}

// --- Exclusion refresh ---

TEST_F(Reconcile, ExclusionRefreshFollowsMovedFilesAndKeepsRowsOfMissingOnes) {
    fs::create_directory_symlink(media, root / "MediaLink");
    const std::string moved = mediaFile(media / "moved.mov", kBase);
    const std::string gone = mediaFile(media / "gone.mov", kBase);
    const std::string plain = mediaFile(media / "plain.mov", kBase);
    const std::string missingPlain = (media / "missing.mov").string();
    const std::string viaLink = mediaFile(media / "linked.mov", kBase);
    // A row with a bookmark can follow its file to a new name. A row without one has only its
    // path, so it can be confirmed or found missing but not followed.
    const auto exclude = [&](const std::string& path, bool withBookmark) {
        TranscriptionAutomationExclusion e;
        e.filePath = path;
        e.directoryPath = fs::path(path).parent_path().string();
        if (withBookmark) e.bookmark = makeFolderLocator(path);
        e.createdAt = kBase;
        store->saveExclusion(e);
    };
    exclude(moved, true);
    exclude(gone, true);
    exclude(plain, false);
    exclude(missingPlain, false);
    exclude((root / "MediaLink" / "linked.mov").string(), false);
    // The bookmarks were made while both files were in place. Renaming and removing afterwards
    // leaves the bookmark as the link between the old row and renamed.mov, while gone.mov's
    // bookmark leads nowhere.
    fs::rename(moved, media / "renamed.mov");
    fs::remove(gone);
    const std::string renamed = (media / "renamed.mov").string();

    await(coordinator->refreshAutomaticExclusions(store));
    // The published set names only files that exist now, in resolved form. gone.mov and
    // missing.mov are left out of it although their rows stay in the store, so the set and the
    // table are not expected to match.
    EXPECT_EQ(coordinator->automaticExclusionPaths(), (std::set<std::string>{plain, renamed, viaLink}));
    std::map<std::string, TranscriptionAutomationExclusion> rows;
    for (const auto& e : store->exclusions()) rows.emplace(e.filePath, e);
    ASSERT_TRUE(rows.contains(renamed)) << "the moved file's row carries its new path";
    EXPECT_EQ(rows.at(renamed).directoryPath, media.string());
    ASSERT_TRUE(rows.at(renamed).bookmark);
    EXPECT_EQ(resolveMediaLocator(*rows.at(renamed).bookmark), renamed) << "a fresh bookmark of the new place";
    EXPECT_TRUE(rows.contains(gone)) << "a missing file's row is neither deleted nor rewritten";
    EXPECT_TRUE(rows.contains(missingPlain));
    EXPECT_TRUE(rows.contains(viaLink)) << "a row reached through a link is rewritten to the resolved path";
    // Five rows went in and five remain: the renamed and the linked row replaced their old
    // entries. A sixth row would mean that an old path had been left beside the new one.
    EXPECT_EQ(rows.size(), 5u);

    // A failing read keeps the published set.
    sql("DROP TABLE transcription_exclusions");
    await(coordinator->refreshAutomaticExclusions(store));
    EXPECT_EQ(coordinator->automaticExclusionPaths(), (std::set<std::string>{plain, renamed, viaLink}));
}

// --- Sidecar adoption ---

TEST_F(Reconcile, AdoptionAcceptsCompleteAndMatchingPartialSidecarsOnly) {
    using Revision = TranscriptSourceRevision;
    // Shifts the recorded revision and leaves the file alone, so each partial row differs from the
    // media in one known respect. Dates have a tolerance of a second in both directions, while the
    // size must match exactly.
    const auto shifted = [](Revision r, milliseconds modified, milliseconds changed, std::int64_t size) {
        r.modifiedAt += modified;
        r.changedAt += changed;
        r.fileSize += size;
        return r;
    };
    enum class Sidecar { none, complete, partialWithoutRevision, partial, invalidJSON, symlink };
    struct Case {
        const char* name;
        Sidecar sidecar;
        milliseconds modified{0}, changed{0};
        std::int64_t size = 0;
        bool adopted;
    } cases[] = {
        {"no sidecar", Sidecar::none, {}, {}, 0, false},
        {"complete without a completion record", Sidecar::complete, {}, {}, 0, true},
        {"partial without a source revision", Sidecar::partialWithoutRevision, {}, {}, 0, false},
        {"partial of this exact revision", Sidecar::partial, {}, {}, 0, true},
        {"partial, size one byte off", Sidecar::partial, {}, {}, 1, false},
        // Sidecars record whole seconds; the media's modification date is a whole second here.
        {"partial, modification exactly 1.0 s later", Sidecar::partial, milliseconds(1000), {}, 0, true},
        {"partial, modification exactly 1.0 s earlier", Sidecar::partial, milliseconds(-1000), {}, 0, true},
        {"partial, modification 2 s off", Sidecar::partial, milliseconds(2000), {}, 0, false},
        {"partial, status change 2 s off", Sidecar::partial, {}, milliseconds(-2000), 0, false},
        {"not JSON", Sidecar::invalidJSON, {}, {}, 0, false},
        {"a link named like a sidecar", Sidecar::symlink, {}, {}, 0, false},
    };
    test::LogCapture log;
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new file for each row, so that neither a sidecar nor an index row of an earlier case
        // can influence a later one.
        const fs::path file = media / ("clip" + std::to_string(++n) + ".mov");
        mediaFile(file, kBase);
        // Read only after mediaFile has set the date, because setting a file's modification time
        // also updates its status-change time. A revision taken earlier would already differ from
        // the media.
        const Revision current = Revision::forFile(file).value();
        switch (c.sidecar) {
        case Sidecar::none: break;
        case Sidecar::complete: ASSERT_TRUE(TranscriptSidecar::write(document(), file)); break;
        case Sidecar::partialWithoutRevision:
            // Written as another writer might have, past the validating writer here.
            writeBytes(TranscriptSidecar::url(file), encodeTranscriptJson(partialDocument(std::nullopt)));
            break;
        case Sidecar::partial:
            ASSERT_TRUE(TranscriptSidecar::write(partialDocument(shifted(current, c.modified, c.changed, c.size)), file));
            break;
        case Sidecar::invalidJSON: writeBytes(TranscriptSidecar::url(file), "{ not json"); break;
        case Sidecar::symlink:
            // The link points to a valid, complete sidecar. Its content would be adopted, so the
            // refusal can only come from its being a link.
            ASSERT_TRUE(TranscriptSidecar::write(document(), other / "real.mov"));
            fs::create_symlink(TranscriptSidecar::url(other / "real.mov"), TranscriptSidecar::url(file));
            break;
        }
        changes.clear();
        const FileItem item = listing(media).front();  // placeholder for the file below
        FileItem mine = item;
        mine.url = file;
        // The sidecar's date is passed before the media's. The sidecar was written a moment ago,
        // so finding kBase + 5 s in the row shows that the date passed in was stored and not one
        // read again from disk.
        const auto adopted =
            await(coordinator->indexSidecar(mine, media.string(), kBase + seconds(5), kBase, store));
        EXPECT_EQ(adopted.has_value(), c.adopted);
        EXPECT_EQ(store->summary(file.string()).has_value(), c.adopted);
        EXPECT_EQ(changes.size(), c.adopted ? 1u : 0u);
        EXPECT_FALSE(coordinator->statusByPath().contains(file.string())) << "adoption sets no status";
        if (adopted) {
            EXPECT_EQ(adopted, store->summary(file.string()));
            EXPECT_EQ(adopted->sidecarModifiedAt, kBase + seconds(5));
            EXPECT_EQ(adopted->mediaModifiedAt, kBase);
            EXPECT_EQ(changes[0].reason, TranscriptCorpusChangeReason::sidecarAdopted);
            EXPECT_EQ(changes[0].affectedScope, TranscriptCorpusAffectedScope::directories({media.string()}));
            // Adoption also records a bookmark for the media. Relinking resolves such bookmarks
            // later, when the file has vanished from its path.
            EXPECT_TRUE(store->bookmarks(media.string()).contains(file.string()));
        }
        // The document has no completion record, so these values are derived: complete, without a
        // failure code, and finalized through its full duration of 2 seconds.
        if (c.sidecar == Sidecar::complete) {
            EXPECT_EQ(adopted->finalizedThroughSeconds, 2);
            EXPECT_EQ(adopted->completionState, TranscriptCompletion::State::complete);
            EXPECT_EQ(adopted->failureCode, std::nullopt);
        }
    }
    EXPECT_EQ(failuresLogged(log, "TVR-TRN-0005"), 0) << "a sidecar not adopted is no failure";
    EXPECT_EQ(coordinator->storeErrorMessage(), std::nullopt);
}

TEST_F(Reconcile, AdoptionKeysTheResolvedPathAndReportsOnlyAFailingIndexWrite) {
    const std::string real = mediaFile(other / "real.mov", kBase);
    fs::create_symlink(real, media / "link.mov");
    ASSERT_TRUE(TranscriptSidecar::write(document(), media / "link.mov"));
    // A complete transcript is adopted even when the media changed after it.
    setModified(real, kBase + seconds(100));
    FileItem item = FileItem::placeholder(media / "link.mov", "link.mov", false, MediaKind::video, false, std::nullopt);
    const auto adopted = await(coordinator->indexSidecar(item, media.string(), kBase, kBase, store));
    ASSERT_TRUE(adopted);
    // The row is keyed by the link's target but filed under the folder that was listed. Looking up
    // that folder's rows still finds it, although the media itself lies in another folder.
    EXPECT_EQ(adopted->filePath, real);
    EXPECT_EQ(adopted->directoryPath, media.string());

    test::LogCapture log;
    // Aborts each insert into transcripts while reads keep working. The sidecar passes all checks
    // and just the index write fails, which is the one outcome here that is logged and shown.
    sql("CREATE TEMP TRIGGER refuse BEFORE INSERT ON transcripts BEGIN SELECT RAISE(ABORT, 'refused'); END");
    const std::string refused = mediaFile(media / "refused.mov", kBase, kBase);
    // Drops the notice of the first adoption, so that the check for no changes below speaks of the
    // refused write alone.
    changes.clear();
    item.url = refused;
    EXPECT_EQ(await(coordinator->indexSidecar(item, media.string(), kBase, kBase, store)), std::nullopt);
    EXPECT_EQ(failuresLogged(log, "TVR-TRN-0005"), 1);
    EXPECT_EQ(coordinator->storeErrorMessage(),
              "A transcript sidecar was found but could not be added to the index.\n\nCode: TVR-TRN-0005");
    EXPECT_TRUE(changes.empty());
    EXPECT_TRUE(fs::exists(TranscriptSidecar::url(refused))) << "the sidecar stays untouched";
}

// --- Orphan clean-up ---

TEST_F(Reconcile, OrphanCleanUpTrashesSidecarsOfGoneMediaAndLeavesEverythingElse) {
    test::LogCapture log;
    // Only orphan and sidecarAlreadyGone lose their row. The other four each have one reason to be
    // left alone: a link in the sidecar's place, media still on disk, a path marked as kept, or a
    // place in the listing.
    enum class Setup { orphan, sidecarAlreadyGone, mediaStillThere, kept, sidecarIsLink, listed };
    struct Case {
        const char* name;
        Setup setup;
        bool rowRemains;
        bool trashed;
    } cases[] = {
        {"a", Setup::sidecarIsLink, true, false},  // first, so the ones after show the pass goes on
        {"b", Setup::orphan, false, true},
        {"c", Setup::sidecarAlreadyGone, false, false},
        {"d", Setup::mediaStillThere, true, false},
        {"e", Setup::kept, true, false},
        {"f", Setup::listed, true, false},
    };
    std::map<std::string, TranscriptSummary> rows;
    std::set<std::string> keptPaths;
    std::vector<FileItem> items;
    for (const auto& c : cases) {
        const fs::path file = media / (std::string(c.name) + "-orphan.mov");
        mediaFile(file, kBase, kBase);
        indexRow(file.string(), kBase, kBase);
        rows.emplace(file.string(), *store->summary(file.string()));
        // A status is set for every file first, so the check below can tell a status that was
        // removed together with its row from one that was never there.
        coordinator->setStatus(TranscriptStatus::transcribed(rows.at(file.string())), file.string());
        switch (c.setup) {
        case Setup::orphan: fs::remove(file); break;
        case Setup::sidecarAlreadyGone: fs::remove(file); fs::remove(TranscriptSidecar::url(file)); break;
        case Setup::mediaStillThere: break;
        case Setup::kept: fs::remove(file); keptPaths.insert(file.string()); break;
        case Setup::sidecarIsLink:
            fs::remove(file);
            // The real sidecar moves out of the folder and a link takes its name. Following that
            // link would carry off a file elsewhere, so the clean-up has to stop at the link,
            // warn, and go on with the next row.
            fs::rename(TranscriptSidecar::url(file), other / "target.json");
            fs::create_symlink(other / "target.json", TranscriptSidecar::url(file));
            break;
        // The file is listed and then removed. The listing counts here even though the disk
        // disagrees, so the row stays for this round.
        case Setup::listed: items.push_back(FileItem::placeholder(file, file.filename().string(), false, MediaKind::video, false, std::nullopt)); fs::remove(file); break;
        }
    }
    await(coordinator->cleanUpOrphanSidecars(rows, items, keptPaths));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = (media / (std::string(c.name) + "-orphan.mov")).string();
        EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", path), c.rowRemains ? 1 : 0);
        // Two segments per document: they must go together with their transcript row, or text of a
        // removed transcript would stay behind in the index.
        EXPECT_EQ(count("SELECT COUNT(*) FROM segments WHERE file_path = ?", path), c.rowRemains ? 2 : 0);
        EXPECT_EQ(coordinator->statusByPath().contains(path), c.rowRemains);
        EXPECT_EQ(inTrash(fs::path(path).filename().string() + ".transcript.json"), c.trashed);
    }
    EXPECT_TRUE(fs::is_symlink(TranscriptSidecar::url(media / "a-orphan.mov"))) << "a link is refused, not followed";
    EXPECT_TRUE(fs::exists(other / "target.json"));
    EXPECT_EQ(failuresLogged(log, "TVR-FIL-0005"), 1);
    EXPECT_EQ(coordinator->storeErrorMessage(), std::nullopt) << "the clean-up warning is not shown as a store error";
    // One change for each removed row, b and c. c counts although there was no sidecar left to put
    // in the Trash.
    EXPECT_EQ(changes.size(), 2u);
    for (const auto& change : changes) EXPECT_EQ(change.reason, TranscriptCorpusChangeReason::transcriptRemoved);

    // Without a transcript store nothing happens.
    World none;
    none.storeFailures = 1;
    const std::string gone = none.mediaFile(none.media / "gone.mov", kBase, kBase);
    none.indexRow(gone, kBase, kBase);
    fs::remove(gone);
    // The row is read directly from the store, past the coordinator, so the call does receive a
    // real orphan. That the sidecar and the row survive therefore comes from the failed opening
    // and not from an empty input.
    await(none.coordinator->cleanUpOrphanSidecars(none.store->summaries(none.media.string()), {}, {}));
    EXPECT_TRUE(fs::exists(TranscriptSidecar::url(gone)));
    EXPECT_EQ(none.count("SELECT COUNT(*) FROM transcripts"), 1);
}

// --- Relinking vanished media ---

TEST_F(Reconcile, RelinkByBookmarkInSortedOrderNeverOverAnotherSidecar) {
    // a and b both remember the same new file; c's new place already has a sidecar.
    const std::string a = mediaFile(media / "a.mov", kBase, kBase);
    const std::string b = mediaFile(media / "b.mov", kBase + seconds(50), kBase);
    const std::string c = mediaFile(media / "c.mov", kBase + seconds(70), kBase);
    for (const auto& path : {a, b, c}) indexRow(path, kBase, kBase);
    const auto bookmarkOf = [](const std::string& path) { return *makeFolderLocator(path); };
    // Taken before the renames below, while the files are still at the old paths.
    // makeFolderLocator is dereferenced unchecked, so it needs a file that exists.
    const auto bookmarkA = bookmarkOf(a), bookmarkC = bookmarkOf(c);
    fs::rename(a, media / "new.mov");
    fs::remove(b);
    fs::rename(c, media / "c-new.mov");
    writeBytes(TranscriptSidecar::url(media / "c-new.mov"), "its own");
    store->updateBookmark(bookmarkA, a);
    // Gives b's row the bookmark of a, so that both rows lead to new.mov. Rows are handled in
    // sorted order: a claims the file first and b finds it taken.
    store->updateBookmark(bookmarkA, b);
    store->updateBookmark(bookmarkC, c);
    coordinator->setStatus(TranscriptStatus::transcribed(*store->summary(a)), a);

    const auto result = await(coordinator->relinkVanishedTranscripts(store->summaries(media.string()), listing(media),
                                                                     media.string(), store));
    const std::string moved = (media / "new.mov").string();
    // Maps the old path to the new one. Only a is in it: b came second and c's target has its own
    // sidecar.
    EXPECT_EQ(result.relinkedPaths, (std::map<std::string, std::string>{{a, moved}}));
    EXPECT_TRUE(result.rows.contains(moved));
    EXPECT_FALSE(result.rows.contains(a));
    EXPECT_TRUE(result.rows.contains(b)) << "one new file never gets two transcripts";
    EXPECT_TRUE(fs::exists(TranscriptSidecar::url(moved)));
    EXPECT_FALSE(fs::exists(TranscriptSidecar::url(a)));
    EXPECT_TRUE(fs::exists(TranscriptSidecar::url(b)));
    EXPECT_TRUE(fs::exists(TranscriptSidecar::url(c))) << "no move over an existing sidecar";
    std::string own;
    std::getline(std::ifstream(TranscriptSidecar::url(media / "c-new.mov")), own);
    EXPECT_EQ(own, "its own");
    EXPECT_EQ(coordinator->transcriptStatus(moved).kind(), Kind::transcribed) << "the status follows the media";
    // b and c remain in the rows but are not marked as kept, so nothing here shields them from the
    // clean-up.
    EXPECT_TRUE(result.keptPaths.empty());
}

TEST_F(Reconcile, RelinkByMatchingNeedsOneCandidateAndAgreeingLength) {
    // Without a usable bookmark a vanished file is matched by its date and then its length. None
    // of these rows offers a bookmark to follow, so the outcome depends on what else is in the
    // folder.
    enum class Others { none, oneSameLength, oneOtherLength, twoSameLength };
    struct Case {
        const char* name;
        Others others;
        bool relinked;
        bool kept;
    } cases[] = {
        {"no candidate: left for the clean-up", Others::none, false, false},
        {"one candidate of the same length", Others::oneSameLength, true, false},
        {"one candidate of the same date but another length", Others::oneOtherLength, false, true},
        {"two equal candidates: ambiguous", Others::twoSameLength, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        // Real audio data, because the length of the candidates has to be readable for the
        // comparison with the transcript's 2 seconds.
        const fs::path gone = w.media / "A.wav";
        writeWav(gone, 2);
        setModified(gone, kBase);
        ASSERT_TRUE(TranscriptSidecar::write(document(2), gone));  // records no source revision
        w.indexRow(gone.string(), kBase, kBase);
        fs::remove(gone);
        if (c.others == Others::oneSameLength || c.others == Others::twoSameLength) writeWav(w.media / "B.wav", 2);
        if (c.others == Others::oneOtherLength) writeWav(w.media / "B.wav", 5);
        // Half a second longer than B.wav and still a rival: with both files present the choice
        // counts as ambiguous and neither receives the transcript.
        if (c.others == Others::twoSameLength) writeWav(w.media / "C.wav", 2.5);
        // The files were just written, so their dates are set afterwards to that of the vanished
        // one. Date alone then cannot rule any candidate out.
        for (const char* name : {"B.wav", "C.wav"})
            if (fs::exists(w.media / name)) setModified(w.media / name, kBase);
        const auto result = await(w.coordinator->relinkVanishedTranscripts(
            w.store->summaries(w.media.string()), w.listing(w.media), w.media.string(), w.store));
        const std::string b = (w.media / "B.wav").string();
        EXPECT_EQ(result.relinkedPaths.contains(gone.string()), c.relinked);
        // Kept means that there are candidates but no certain choice; the clean-up leaves such a
        // sidecar in place. With no candidate at all the row is neither relinked nor kept, and the
        // clean-up may take it.
        EXPECT_EQ(result.keptPaths.contains(gone.string()), c.kept);
        EXPECT_EQ(result.rows.contains(b), c.relinked);
        EXPECT_EQ(fs::exists(TranscriptSidecar::url(b)), c.relinked) << "another file's words are never moved onto it";
        EXPECT_EQ(fs::exists(TranscriptSidecar::url(gone)), !c.relinked);
    }
}

TEST_F(Reconcile, RelinkLeavesRowsWhoseMediaIsStillOnDisk) {
    const std::string here = mediaFile(media / "here.mov", kBase, kBase);
    indexRow(here, kBase, kBase);
    // An unindexed file that would match if here.mov had vanished.
    mediaFile(media / "twin.mov", kBase);
    const auto rows = store->summaries(media.string());
    // The listing misses here.mov, which is still on disk: not vanished.
    std::vector<FileItem> items;
    // Passes on only twin.mov, as if the listing were incomplete. Absence from the listing is not
    // enough to call media vanished; the disk is asked as well, or here.mov would lose its
    // transcript to twin.mov.
    for (const auto& item : listing(media))
        if (item.url.filename() == "twin.mov") items.push_back(item);
    const auto result = await(coordinator->relinkVanishedTranscripts(rows, items, media.string(), store));
    // The rows come back unchanged, and the empty sets below show that here.mov was not considered
    // vanished at all, rather than considered and kept.
    EXPECT_EQ(result.rows, rows);
    EXPECT_TRUE(result.keptPaths.empty());
    EXPECT_TRUE(result.relinkedPaths.empty());
    EXPECT_TRUE(fs::exists(TranscriptSidecar::url(here)));
    EXPECT_FALSE(fs::exists(TranscriptSidecar::url(media / "twin.mov")));
}

// --- The status pass ---

TEST_F(Reconcile, StatusPassDecisionTable) {
    const fs::path on = media;    // automatic transcription on
    const fs::path off = other;   // off
    // Only one of the two folders is enabled, so the same file state can be judged with and
    // without automatic transcription. What is queued in the first folder stays without a
    // transcript in the second.
    coordinator->setEnabledDirectories({on.string()});
    enum class Sidecar { none, valid, invalid, truncated, partialOfOtherMedia };
    // Each case describes the disk, the index and the coordinator's memory before one pass, then
    // what must be left after it. The rows below are filled by position, so a field inserted in
    // the middle would shift the values of all of them.
    struct Case {
        std::string name;
        bool enabled;
        milliseconds mediaShift{0};  // media date = kBase + shift
        Sidecar sidecar = Sidecar::none;
        // Compared with the sidecar date in the row. A difference of 1000 ms leaves the row as it
        // is; at 1001 ms the sidecar is read again, which turns the partial row of
        // sidecar-rewritten.wav into a complete one.
        milliseconds sidecarShift{0};
        std::optional<milliseconds> rowSidecarShift;  // a row; its media date is kBase, its sidecar date kBase + this
        TranscriptCompletion::State rowState = TranscriptCompletion::State::complete;
        std::optional<TranscriptionSettledOutcome::Kind> outcome;
        // The media date stored with the outcome. At 1000 ms either way it still belongs to this
        // media and decides the status; at 1001 ms it is deleted and the file is judged as new:
        // queued in the enabled folder, none in the other. An existing transcript goes before an
        // outcome, which then stays stored.
        milliseconds outcomeShift{0};
        std::optional<TranscriptStatus> status;
        // The media date at which a failed or no-audio status settled. With the media at +1000 ms
        // the failure and its message stay; at +1001 ms the file is judged again. A no-audio
        // status without such a date is not believed either.
        std::optional<milliseconds> settledShift;
        // Skipping for the session prevents a request but hides nothing: a file with a transcript
        // still shows it, and one without shows none instead of queued.
        bool skipped = false;
        // Expected
        std::optional<Kind> kind;  // nothing: no status entry
        // Newer media is transcribed again only in the enabled folder and only past the tolerance:
        // 1001 ms queues it, 1000 ms does not. The old row stays meanwhile. Older media, even by
        // 100 seconds, never counts as changed.
        bool enqueued = false;
        // A row without its sidecar is removed, since the sidecar is what the index is derived
        // from. The exception is transcribing.wav: while work is under way the pass leaves both
        // status and row alone.
        bool rowAfter = false;
        bool outcomeAfter = false;
        std::optional<std::string> message = std::nullopt;
    };
    using S = TranscriptionSettledOutcome::Kind;
    const auto ms = [](int v) { return milliseconds(v); };
    const auto complete = TranscriptCompletion::State::complete;
    const auto partial = TranscriptCompletion::State::partial;
    const std::vector<Case> cases = {
        {"noaudio-within.wav", false, ms(0), Sidecar::none, ms(0), {}, complete, S::noAudio, ms(1000), {}, {}, false, Kind::noAudio, false, false, true},
        {"failed-within.wav", true, ms(0), Sidecar::none, ms(0), {}, complete, S::failed, ms(-1000), {}, {}, false, Kind::failed, false, false, true, "Transcription failed."},
        {"stale-outcome.wav", false, ms(0), Sidecar::none, ms(0), {}, complete, S::noAudio, ms(1001), {}, {}, false, Kind::none, false, false, false},
        {"stale-outcome-before.wav", true, ms(0), Sidecar::none, ms(0), {}, complete, S::failed, ms(-1001), {}, {}, false, Kind::queued, true, false, false},
        {"outcome-partial-row.wav", true, ms(0), Sidecar::valid, ms(0), ms(0), partial, S::failed, ms(0), {}, {}, false, Kind::partial, false, true, true},
        {"outcome-with-sidecar.wav", false, ms(0), Sidecar::valid, ms(0), ms(0), complete, S::failed, ms(0), {}, {}, false, Kind::transcribed, false, true, true},
        {"queued.wav", true, ms(0), Sidecar::none, ms(0), {}, complete, {}, ms(0), TranscriptStatus::queued(), {}, false, Kind::queued, false, false, false},
        {"transcribing.wav", true, ms(0), Sidecar::none, ms(0), ms(0), complete, {}, ms(0), TranscriptStatus::transcribing(), {}, false, Kind::transcribing, false, true, false},
        {"failed-settled-within.wav", true, ms(1000), Sidecar::none, ms(0), {}, complete, {}, ms(0), TranscriptStatus::failed("boom"), ms(0), false, Kind::failed, false, false, false, "boom"},
        {"failed-settled-later.wav", false, ms(1001), Sidecar::none, ms(0), {}, complete, {}, ms(0), TranscriptStatus::failed("boom"), ms(0), false, Kind::none, false, false, false},
        {"noaudio-unsettled.wav", false, ms(0), Sidecar::none, ms(0), {}, complete, {}, ms(0), TranscriptStatus::noAudio(), {}, false, Kind::none, false, false, false},
        {"sidecar-deleted.wav", false, ms(0), Sidecar::none, ms(0), ms(0), complete, {}, ms(0), {}, {}, false, Kind::none, false, false, false},
        {"sidecar-deleted-on.wav", true, ms(0), Sidecar::none, ms(0), ms(0), complete, {}, ms(0), {}, {}, false, Kind::queued, true, false, false},
        {"row-within.wav", true, ms(0), Sidecar::valid, ms(1000), ms(0), complete, {}, ms(0), {}, {}, false, Kind::transcribed, false, true, false},
        {"row-within-partial.wav", true, ms(0), Sidecar::valid, ms(-1000), ms(0), partial, {}, ms(0), {}, {}, false, Kind::partial, false, true, false},
        {"sidecar-rewritten.wav", false, ms(0), Sidecar::valid, ms(1001), ms(0), partial, {}, ms(0), {}, {}, false, Kind::transcribed, false, true, false},
        {"media-newer.wav", true, ms(1001), Sidecar::valid, ms(0), ms(0), complete, {}, ms(0), {}, {}, false, Kind::queued, true, true, false},
        {"media-newer-off.wav", false, ms(1001), Sidecar::valid, ms(0), ms(0), complete, {}, ms(0), {}, {}, false, Kind::transcribed, false, true, false},
        {"media-newer-skipped.wav", true, ms(5000), Sidecar::valid, ms(0), ms(0), partial, {}, ms(0), {}, {}, true, Kind::partial, false, true, false},
        {"media-1s-newer.wav", true, ms(1000), Sidecar::valid, ms(0), ms(0), complete, {}, ms(0), {}, {}, false, Kind::transcribed, false, true, false},
        {"media-older.wav", true, ms(-100000), Sidecar::valid, ms(0), ms(0), complete, {}, ms(0), {}, {}, false, Kind::transcribed, false, true, false},
        {"new-file.wav", true, ms(0), Sidecar::none, ms(0), {}, complete, {}, ms(0), {}, {}, false, Kind::queued, true, false, false},
        {"new-file-off.wav", false, ms(0), Sidecar::none, ms(0), {}, complete, {}, ms(0), {}, {}, false, Kind::none, false, false, false},
        {"new-file-skipped.wav", true, ms(0), Sidecar::none, ms(0), {}, complete, {}, ms(0), {}, {}, true, Kind::none, false, false, false},
        {"adopted.wav", false, ms(0), Sidecar::valid, ms(0), {}, complete, {}, ms(0), {}, {}, false, Kind::transcribed, false, true, false},
        // A sidecar that cannot be read is told as such and never transcribed over unasked.
        {"unreadable-sidecar.wav", true, ms(0), Sidecar::invalid, ms(0), {}, complete, {}, ms(0), {}, {}, false, Kind::unreadable, false, false, false},
        {"truncated-sidecar.wav", true, ms(0), Sidecar::truncated, ms(0), {}, complete, {}, ms(0), {}, {}, false, Kind::unreadable, false, false, false},
        {"truncated-sidecar-off.wav", false, ms(0), Sidecar::truncated, ms(0), {}, complete, {}, ms(0), {}, {}, false, Kind::unreadable, false, false, false},
        // Cut short after it was indexed: the row goes, as for a deleted sidecar; the file stays.
        {"truncated-after-indexing.wav", true, ms(0), Sidecar::truncated, ms(5000), ms(0), complete, {}, ms(0), {}, {}, false, Kind::unreadable, false, false, false},
        // Readable but not adoptable: no transcript, so the folder transcribes it.
        {"foreign-partial.wav", true, ms(0), Sidecar::partialOfOtherMedia, ms(0), {}, complete, {}, ms(0), {}, {}, false, Kind::queued, true, false, false},
        {"caf\xe9-latin1.wav", false, ms(0), Sidecar::valid, ms(0), ms(0), complete, {}, ms(0), {}, {}, false, Kind::transcribed, false, true, false},
    };
    std::set<std::string> skipped;
    std::map<std::string, SystemTime> settled;  // as settlement records it
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // All files of a folder are judged by one pass, so names must be unique within the table,
        // and a case must not disturb its neighbours.
        const fs::path file = (c.enabled ? on : off) / c.name;
        mediaFile(file, kBase + c.mediaShift);
        if (c.sidecar == Sidecar::valid) {
            ASSERT_TRUE(TranscriptSidecar::write(document(), file));
        }
        if (c.sidecar == Sidecar::invalid) writeBytes(TranscriptSidecar::url(file), "{ not json");
        if (c.sidecar == Sidecar::truncated) {
            const std::string whole = encodeTranscriptJson(document());
            // The first half of a valid transcript: it begins like a proper sidecar and breaks off
            // before the JSON ends, so it must be reported as unreadable and not as missing.
            writeBytes(TranscriptSidecar::url(file), whole.substr(0, whole.size() / 2));
        }
        if (c.sidecar == Sidecar::partialOfOtherMedia) {
            // A valid partial transcript of a media revision one byte longer.
            TranscriptSourceRevision revision = TranscriptSourceRevision::forFile(file).value();
            revision.fileSize += 1;
            ASSERT_TRUE(TranscriptSidecar::write(partialDocument(revision), file));
        }
        // Comes after every way of writing the sidecar, because each of them sets the current time
        // and would undo the shift.
        if (c.sidecar != Sidecar::none) setModified(TranscriptSidecar::url(file), kBase + c.sidecarShift);
        if (c.rowSidecarShift) indexRow(file.string(), kBase, kBase + *c.rowSidecarShift, c.rowState);
        if (c.outcome) {
            TranscriptionSettledOutcome o;
            o.filePath = file.string();
            o.directoryPath = file.parent_path().string();
            o.kind = *c.outcome;
            o.mediaModifiedAt = kBase + c.outcomeShift;
            o.settledAt = kBase;
            store->saveSettledOutcome(o);
        }
        if (c.status) coordinator->setStatus(*c.status, file.string());
        if (c.skipped) skipped.insert(file.string());
        if (c.settledShift) settled.insert_or_assign(file.string(), kBase + *c.settledShift);
    }
    coordinator->setSessionSkippedPaths(skipped);
    // Set once, after the loop, since the map is passed as a whole. It is complete only when all
    // cases have added their entries.
    coordinator->setSettledMediaMtimeByPath(settled);
    // A folder with a media extension and a file of another type: neither may get a status, so the
    // name alone must not decide.
    fs::create_directory(on / "folder.wav");
    writeBytes(on / "picture.png", "png");

    ASSERT_TRUE(reconcile(on));
    ASSERT_TRUE(reconcile(off));
    EXPECT_FALSE(coordinator->statusByPath().contains((on / "folder.wav").string()));
    EXPECT_FALSE(coordinator->statusByPath().contains((on / "picture.png").string()));
    std::set<std::string> enqueued;
    for (const auto& [asset, context] : coordinator->pendingRequestContexts()) enqueued.insert(context.path);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // One name contains a byte that is not valid UTF-8. The path must stay byte for byte the
        // same as status key, request path and database value, or that file's transcript would not
        // be found.
        const std::string path = ((c.enabled ? on : off) / c.name).string();
        EXPECT_EQ(kind(path), c.kind);
        // A queued status alone is no proof of a request. queued.wav had its status before the
        // pass, which must not add a request of its own, whereas new-file.wav needs both.
        EXPECT_EQ(enqueued.contains(path), c.enqueued);
        EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts WHERE file_path = ?", path), c.rowAfter ? 1 : 0);
        EXPECT_EQ(count("SELECT COUNT(*) FROM transcription_settled_outcomes WHERE file_path = ?", path), c.outcomeAfter ? 1 : 0);
        if (c.message) {
            const auto* message = coordinator->statusByPath().at(path).message();
            ASSERT_TRUE(message);
            EXPECT_EQ(*message, *c.message);
        }
        if (c.kind == Kind::unreadable) {
            EXPECT_TRUE(TranscriptSidecar::exists(path)) << "the unreadable sidecar is kept";
            // The JSON coder's reason, without its tag.
            EXPECT_THAT(*coordinator->statusByPath().at(path).message(), ::testing::StartsWith("parse error at line 1"));
        }
    }
    const auto rewritten = store->summary((off / "sidecar-rewritten.wav").string());
    ASSERT_TRUE(rewritten);
    // indexRow stored the sidecar date kBase, so a value near kBase + 1001 ms can come only from
    // reading the new sidecar. The comparison allows less than a millisecond of difference instead
    // of asking for equality.
    EXPECT_LT(std::chrono::abs(rewritten->sidecarModifiedAt - (kBase + milliseconds(1001))), milliseconds(1))
        << "indexed again from the new sidecar";
    EXPECT_EQ(rewritten->completionState, TranscriptCompletion::State::complete);
    // The pass counts what it enqueues per folder while it runs. An entry left here would mean a
    // batch that was opened and not closed.
    EXPECT_EQ(coordinator->directoryEnqueueBatchCounts(), (std::map<std::string, std::int64_t>{}));
}

TEST_F(Reconcile, StatusPassRefusesWithoutStoreUnderBarriersAndWhenRowsCannotBeRead) {
    const std::string file = mediaFile(media / "a.wav", kBase);
    coordinator->setEnabledDirectories({media.string()});
    // Store trouble leaves a message for the user. A barrier or a companion move is a passing
    // state, so the pass refuses without one.
    struct Case {
        const char* name;
        std::function<void(World&)> setUp;
        std::optional<std::string> storeError;
    } cases[] = {
        {"no transcript store", [](World& w) { w.storeFailures = 1; },
         "The transcript index could not be opened.\n\nCode: TVR-IDX-0001"},
        {"a deletion barrier", [](World& w) { w.coordinator->setDeletionBarriers({w.media.string()}); }, std::nullopt},
        {"a companion move", [](World& w) { ASSERT_TRUE(w.coordinator->tryBeginCompanionMutation(w.media.string(), w.other.string())); },
         std::nullopt},
        {"unreadable rows", [](World& w) { w.sql("DROP TABLE transcription_settled_outcomes"); },
         "Transcript status could not be read from the derived index.\n\nCode: TVR-IDX-0002"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        World w;
        const std::string path = w.mediaFile(w.media / "a.wav", kBase);
        w.coordinator->setEnabledDirectories({w.media.string()});
        // Runs after the media is in place and the folder enabled, so without this step a.wav
        // would be queued. The step is the sole reason for the refusal.
        c.setUp(w);
        // A refused pass leaves nothing half done: no status, no request, no open batch. With only
        // the outcomes table gone the transcripts could still be read, yet the pass gives up
        // entirely rather than judge files on part of the facts.
        EXPECT_FALSE(w.reconcile(w.media));
        EXPECT_TRUE(w.coordinator->statusByPath().empty());
        EXPECT_TRUE(w.coordinator->pendingRequestContexts().empty());
        EXPECT_TRUE(w.coordinator->directoryEnqueueBatchCounts().empty()) << "the batch is closed again";
        EXPECT_EQ(w.coordinator->storeErrorMessage(), c.storeError);
    }
}

TEST_F(Reconcile, StatusPassSkipsMediaMovedAwayAfterTheListing) {
    // A rename moves the media and its sidecar, then the row: a pass that
    // reached the old path in between must leave that row for the rename.
    const std::string moved = mediaFile(media / "moved.wav", kBase, kBase);
    const std::string stays = mediaFile(media / "stays.wav", kBase, kBase);
    indexRow(moved, kBase, kBase);
    indexRow(stays, kBase, kBase);
    const std::vector<FileItem> items = listing(media);
    ASSERT_EQ(items.size(), 2U);
    ASSERT_FALSE(items[0].modifiedDate) << "a listing gives no dates; the pass reads the file's";
    // This hook runs inside the pass, after the relinking step and before the files are judged.
    // Moving the files here recreates the gap in which a rename has touched the disk but not yet
    // the index.
    coordinator->setFolderRelinkingDidFinish([&](const std::string&, const TranscriptionCoordinator::VanishedRelinking&) {
        fs::rename(moved, other / "moved.wav");
        fs::rename(TranscriptSidecar::url(fs::path(moved)), TranscriptSidecar::url(other / "moved.wav"));
    });
    ASSERT_TRUE(await(coordinator->reconcileFolderStatuses(media.string(), items)));
    // Without a fresh look at the disk the missing sidecar would count as deleted and the row
    // would be removed, leaving the rename nothing to relink.
    EXPECT_TRUE(store->summary(moved)) << "the row waits for the rename's relink";
    EXPECT_FALSE(coordinator->statusByPath().contains(moved));
    EXPECT_EQ(kind(stays), Kind::transcribed) << "the other files are judged as before";
}

TEST_F(Reconcile, StatusPassOverLinksOnlyFoldersAndASecondRun) {
    const std::string real = mediaFile(other / "real.mov", kBase);
    fs::create_symlink(real, media / "link.mov");
    ASSERT_TRUE(TranscriptSidecar::write(document(), media / "link.mov"));
    fs::create_directory(media / "sub");
    const std::string orphan = mediaFile(media / "gone.mov", kBase, kBase);
    // gone.mov has a row and a sidecar but no media, so one pass over this folder has to adopt the
    // linked file and clean up an orphan as well.
    indexRow(orphan, kBase, kBase);
    fs::remove(orphan);
    ASSERT_TRUE(reconcile(media));
    const auto summary = store->summary(real);
    ASSERT_TRUE(summary) << "looked up and indexed under the resolved path";
    EXPECT_EQ(summary->directoryPath, media.string());
    EXPECT_EQ(kind(real), Kind::transcribed);
    // The status is kept under the resolved path only. An entry for link.mov too would let two
    // names for one file drift apart.
    EXPECT_FALSE(coordinator->statusByPath().contains((media / "link.mov").string()));
    EXPECT_FALSE(store->summary(orphan));
    EXPECT_TRUE(inTrash("gone.mov.transcript.json"));

    // Taken after the first pass has settled everything. The second pass runs over the same
    // folder, so any difference from these values means that a pass does not recognise its own
    // results.
    const auto statuses = coordinator->statusByPath();
    const auto rows = count("SELECT COUNT(*) FROM transcripts");
    changes.clear();
    ASSERT_TRUE(reconcile(media));
    EXPECT_EQ(coordinator->statusByPath(), statuses) << "the adopted row and the row read again are the same";
    EXPECT_EQ(count("SELECT COUNT(*) FROM transcripts"), rows);
    EXPECT_TRUE(changes.empty()) << "a second pass changes nothing";

    // Only subfolders: nothing to judge, still true.
    World w;
    fs::create_directory(w.media / "only");
    EXPECT_TRUE(w.reconcile(w.media));
    EXPECT_TRUE(w.coordinator->statusByPath().empty());
}

// The quiesce before a hand-off (and before every quit) closes the transcript
// store as soon as the coordinator's quiesce has finished. A status pass under
// way when it begins ends first, at its next step, and one asked for later
// reads nothing: neither reads the closed index, so nothing is reported.
TEST_F(Reconcile, TheHandOffQuiesceEndsStatusPassesBeforeTheIndexCloses) {
    // The two moments bracket the early part of a pass: before it has read anything from the
    // store, and with its rows in hand but no file judged yet.
    enum class Begins { asThePassStarts, afterTheRowsWereRead };
    for (const Begins begins : {Begins::asThePassStarts, Begins::afterTheRowsWereRead}) {
        SCOPED_TRACE(begins == Begins::asThePassStarts ? "as the pass starts" : "after the rows were read");
        test::LogCapture log;
        World w;
        // A sidecar the index lacks: the pass's item step would adopt it.
        const std::string file = w.mediaFile(w.media / "a.wav", kBase, kBase);
        w.coordinator->setEnabledDirectories({w.media.string()});

        // Both are optional because the callback may run before either has a value: quiesce() can
        // be called from inside the pass, and its continuation looks at pass.
        std::optional<QFuture<bool>> pass;
        std::optional<QFuture<void>> closed;
        bool passEndedFirst = false;
        const auto quiesce = [&] {
            // As the quiesce sequence runs it: the store closes once the workers' quiesce finished.
            closed = continueOn(QCoreApplication::instance(), w.coordinator->quiesceForOwnershipHandoff(),
                                [&](QFuture<void>) {
                                    // Notes the state at the moment just before the store closes.
                                    // Looking later would prove nothing, since by then the pass
                                    // has ended in any case.
                                    passEndedFirst = pass && pass->isFinished();
                                    w.store->checkpointAndClose();
                                });
        };
        // The hook is called between relinking and the judging of files, so the rows are already
        // read when the quiesce begins.
        if (begins == Begins::afterTheRowsWereRead)
            w.coordinator->setFolderRelinkingDidFinish(
                [&](const std::string&, const TranscriptionCoordinator::VanishedRelinking&) { quiesce(); });
        pass = w.coordinator->reconcileFolderStatuses(w.media.string(), w.listing(w.media));
        // Called straight after the start, with no await between them, so the pass has not been
        // given time to finish.
        if (begins == Begins::asThePassStarts) quiesce();

        // False, as for a refusal, so a caller cannot take a pass that was cut short for a
        // finished one.
        EXPECT_FALSE(test::await(*pass)) << "the pass stopped at its next step";
        ASSERT_TRUE(closed);
        test::await(*closed);
        EXPECT_TRUE(passEndedFirst) << "the quiesce waited for the pass under way";
        // The valid sidecar would have made this file transcribed. No status at all shows that the
        // pass ended before it reached the file.
        EXPECT_FALSE(w.kind(file)) << "the sidecar was not adopted";
        EXPECT_TRUE(w.coordinator->directoryEnqueueBatchCounts().empty()) << "the batch is closed again";

        // By now the store is closed. The pass must turn back before its first read, or that read
        // would fail and leave the store error ruled out below.
        EXPECT_FALSE(test::await(w.coordinator->reconcileFolderStatuses(w.media.string(), w.listing(w.media))))
            << "a pass asked for once the quiesce began reads nothing";
        EXPECT_EQ(w.coordinator->storeErrorMessage(), std::nullopt);
        // Comes before the count, so that anything reported while the world winds down is included
        // in it.
        w.finish();
        EXPECT_EQ(failuresLogged(log, "TVR-"), 0) << "no failure, the closed index's TVR-IDX-0002 above all";
    }
}

}  // namespace
}  // namespace tovrin
