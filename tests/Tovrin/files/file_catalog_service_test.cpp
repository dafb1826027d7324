/*
 * Tests the folder catalogue on real files in temporary folders, following the two steps a caller
 * takes. Listing gives placeholder items, and enrichMetadata then fills in one item at a time with
 * its size, date, type facts and, for media, pixel size or duration. Both hand back futures, so
 * the tests meet results and errors at get(). The media loader can be replaced, which the later
 * tests use to count loads or to hold one back. Audio and video samples are made with ffmpeg
 * during the run.
 */
#include "Tovrin/files/cloud_placeholder.h"
#include "Tovrin/files/files.h"

#include "tests/Tovrin/files/catalog_fixtures.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <latch>
#include <mutex>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

using namespace tovrin;
using namespace tovrin::testing;
namespace fs = std::filesystem;

namespace {

// Registered while globals are initialised, before the tests run. GoogleTest owns the object and
// deletes it, so nothing here may do so.
const auto* const kLocale = ::testing::AddGlobalTestEnvironment(new PinnedLocaleEnvironment);

std::vector<std::string> names(const std::vector<FileItem>& items) {
    std::vector<std::string> out;
    for (const auto& item : items) out.push_back(item.displayName);
    return out;
}

// Returns a reference into the given vector, which must outlive its use. A name that isn't there
// throws, so the test fails with that name in the message.
const FileItem& named(const std::vector<FileItem>& items, const std::string& name) {
    for (const auto& item : items)
        if (item.displayName == name) return item;
    throw std::runtime_error("no item " + name);
}

// Gives the error code of a failed listing, or 0 when it succeeds. get() rethrows what the listing
// threw; exceptions other than system_error pass through and fail the test.
int errorOf(FileCatalogService& catalogue, const fs::path& folder) {
    try {
        catalogue.listFolder(folder).get();
    } catch (const std::system_error& error) {
        return error.code().value();
    }
    return 0;
}

}  // namespace

TEST(FileCatalogServiceTest, ListsFoldersFirstInNaturalOrderWithoutSidecarsOrHiddenFiles) {
    TempDir dir;
    // The sidecar suffix is matched in its exact case, so clip.mp4.TRANSCRIPT.JSON stays in the
    // list. It applies to folders too, so the folder old.transcript.json is left out.
    for (const char* name : {"file10.mp4", "file9.mp4", "b.txt", "clip.mp4", "clip.mp4.transcript.json",
                             "clip.mp4.TRANSCRIPT.JSON", ".hidden", "Apple.jpg"})
        writeBytes(dir / name, "x");
    fs::create_directory(dir / "zeta");
    fs::create_directory(dir / "Alpha");
    fs::create_directory(dir / "old.transcript.json");

    FileCatalogService catalogue;
    // The same order under the C locale (LC_ALL=C.UTF-8, Debian's default).
    for (const QLocale& locale : {QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates)}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The default locale holds for the whole process, so the one set last is still in force
        // for the listing after the loop.
        QLocale::setDefault(locale);
        const FolderSnapshot listed = catalogue.listFolder(dir.path()).get();
        EXPECT_EQ(names(listed.items), (std::vector<std::string>{"Alpha", "zeta", "Apple.jpg", "b.txt", "clip.mp4",
                                                                 "clip.mp4.TRANSCRIPT.JSON", "file9.mp4",
                                                                 "file10.mp4"}));
    }
    const FolderSnapshot snapshot = catalogue.listFolder(dir.path()).get();
    EXPECT_EQ(snapshot.folderURL, dir.path());
    const FileItem& clip = named(snapshot.items, "clip.mp4");
    // Equality with a fresh placeholder shows that listing adds nothing beyond it; sizes and dates
    // wait for enrichment.
    EXPECT_EQ(clip, FileItem::placeholder(dir / "clip.mp4", "clip.mp4", false, MediaKind::video, false, std::nullopt));
    EXPECT_EQ(clip.availability, FileAvailabilityState::unknown());
    EXPECT_EQ(named(snapshot.items, "b.txt").documentRenderer, DocumentRenderer::nativeText);
    EXPECT_EQ(named(snapshot.items, "Alpha").mediaKind, MediaKind::folder);
}

TEST(FileCatalogServiceTest, LinksPackagesAndRawNames) {
    TempDir dir;
    fs::create_directory(dir / "Target");
    writeBytes(dir / "song.mp3", "x");
    // A link keeps its own path as url, while its target decides whether it is a folder and, for
    // tune, which has no extension, its media kind. The dangling link has no target to ask, so it
    // counts as a file and still gets its kind from .mov.
    fs::create_symlink(dir / "Target", dir / "to-folder");
    fs::create_symlink(dir / "song.mp3", dir / "tune");
    fs::create_symlink(dir / "gone.mov", dir / "dangling.mov");
    fs::create_directory(dir / "Tool.app");
    fs::create_directory(dir / "Notes.RTFD");
    const std::string latin1Name("caf\xe9.txt");  // not UTF-8
    writeBytes(dir.path() / latin1Name, "x");

    const auto items = FileCatalogService::listFolderNow(dir.path());
    const FileItem& toFolder = named(items.items, "to-folder");
    EXPECT_TRUE(toFolder.isDirectory);
    EXPECT_EQ(toFolder.mediaKind, MediaKind::folder);
    EXPECT_EQ(toFolder.url, dir / "to-folder");
    const FileItem& tune = named(items.items, "tune");
    EXPECT_EQ(tune.mediaKind, MediaKind::audio) << "a link's kind comes from its target's name";
    EXPECT_EQ(tune.url, dir / "tune");
    const FileItem& dangling = named(items.items, "dangling.mov");
    EXPECT_FALSE(dangling.isDirectory);
    EXPECT_EQ(dangling.mediaKind, MediaKind::video);
    // The upper-case RTFD ending counts as well. A package is flagged as directory and package at
    // once, while its media kind stays folder.
    for (const char* package : {"Tool.app", "Notes.RTFD"}) {
        const FileItem& item = named(items.items, package);
        EXPECT_TRUE(item.isDirectory && item.isFilePackage) << package;
        EXPECT_EQ(item.mediaKind, MediaKind::folder);
    }
    EXPECT_FALSE(named(items.items, "Target").isFilePackage);
    bool foundRaw = false;
    // Searched by path, because bytes that aren't UTF-8 need not survive in the display name.
    for (const auto& item : items.items)
        if (item.url == dir.path() / latin1Name) {
            foundRaw = true;
            EXPECT_TRUE(fs::exists(item.url));
            EXPECT_FALSE(item.displayName.empty());
        }
    EXPECT_TRUE(foundRaw) << "the location keeps the name's bytes";
}

TEST(FileCatalogServiceTest, EmptyMissingAndUnreadableFolders) {
    TempDir dir;
    FileCatalogService catalogue;
    EXPECT_TRUE(catalogue.listFolder(dir.path()).get().items.empty());
    writeBytes(dir / ".only-hidden", "x");
    EXPECT_TRUE(catalogue.listFolder(dir.path()).get().items.empty());
    EXPECT_EQ(errorOf(catalogue, dir / "missing"), ENOENT);
    // Root is not held back by permission bits, so the locked folder would open and the check
    // would fail.
    if (::geteuid() != 0) {
        fs::create_directory(dir / "locked");
        fs::permissions(dir / "locked", fs::perms::none);
        EXPECT_EQ(errorOf(catalogue, dir / "locked"), EACCES);
        // Access is given back because deleting the tree has to open this folder.
        fs::permissions(dir / "locked", fs::perms::owner_all);
    }
}

TEST(FileCatalogServiceTest, LiveSnapshotCarriesRevisionsOfReadableItems) {
    TempDir dir;
    writeBytes(dir / "a.mov", "12345");
    fs::create_directory(dir / "sub");
    FileCatalogService catalogue;
    const LiveFolderSnapshot live = catalogue.folderSnapshot(dir.path()).get();
    ASSERT_EQ(live.items.size(), 2u);
    const FileRevision a = live.revisions.at(dir / "a.mov");
    EXPECT_EQ(a.size, 5);
    struct stat st {};
    ASSERT_EQ(::stat((dir / "a.mov").c_str(), &st), 0);
    EXPECT_EQ(a.identifier, st.st_ino);
    EXPECT_TRUE(a.modifiedDate);
    EXPECT_TRUE(live.revisions.contains(dir / "sub"));
    EXPECT_EQ(live.items[0].metadataState, MetadataLoadState::placeholder);
}

TEST(FileCatalogServiceTest, EnrichesEachKind) {
    TempDir dir;
    ffmpeg(std::string(kVideoSource) + " -t 1 -c:v mpeg4", dir / "plain.mp4");
    // A square picture can't show a rotation in its size, so turned.mp4 is checked for duration
    // and type facts. The 32x16 clip below shows the turn by becoming 16x32.
    ffmpeg("-i " + quoted((dir / "plain.mp4").string()) + " -c copy -metadata:s:v:0 rotate=90", dir / "turned.mp4");
    ffmpeg(std::string(kAudioSource) + " -t 2", dir / "tone.wav");
    // Orientation 6 means a quarter turn for display, so 40x20 must be reported as 20x40;
    // orientation 1 changes nothing.
    writeOrientedJpeg(dir / "portrait.jpg", 40, 20, 6);
    writeOrientedJpeg(dir / "upright.jpg", 40, 20, 1);
    writeBytes(dir / "notes.md", "# hi");
    writeBytes(dir / "broken.png", "not a picture");
    fs::create_directory(dir / "sub");
    ffmpeg(std::string(kVideoSource) + " -t 1 -vf scale=32:16 -c:v mpeg4", dir / "wide.mp4");
    ffmpeg("-i " + quoted((dir / "wide.mp4").string()) + " -c copy -metadata:s:v:0 rotate=90", dir / "wide-turned.mp4");

    FileCatalogService catalogue;
    const FolderSnapshot snapshot = catalogue.listFolder(dir.path()).get();
    std::map<std::string, FileItem> enriched;
    for (FileItem item : snapshot.items) {
        // Seeds a size to see whether enrichment keeps it: tone.wav is audio and broken.png can't
        // be decoded, so both must come back with 7x7. The loop works on copies and leaves the
        // snapshot as it was.
        if (item.displayName == "tone.wav" || item.displayName == "broken.png") item.pixelSize = PixelSize{7, 7};
        enriched[item.displayName] = catalogue.enrichMetadata(item).get();
    }
    for (const auto& [name, item] : enriched) {
        EXPECT_EQ(item.metadataState, MetadataLoadState::enriched) << name;
        ASSERT_TRUE(item.typeFacts) << name;
        EXPECT_TRUE(item.fileSize && item.modifiedDate && item.fileIdentifier) << name;
        EXPECT_EQ(item.typeFacts->revision, (FileRevision{item.fileIdentifier, item.fileSize, item.modifiedDate}));
    }
    EXPECT_EQ(enriched["sub"].availability, FileAvailabilityState::unknown());
    EXPECT_EQ(enriched["sub"].typeFacts->freshness, FileTypeFreshness::inferred);
    EXPECT_EQ(enriched["notes.md"].availability, FileAvailabilityState::local());
    EXPECT_EQ(enriched["notes.md"].typeFacts->freshness, FileTypeFreshness::inferred);

    EXPECT_EQ(enriched["plain.mp4"].pixelSize, (PixelSize{32, 32}));
    EXPECT_EQ(enriched["wide.mp4"].pixelSize, (PixelSize{32, 16}));
    EXPECT_EQ(enriched["wide-turned.mp4"].pixelSize, (PixelSize{16, 32}));
    EXPECT_NEAR(*enriched["turned.mp4"].durationSeconds, 1.0, 0.3);
    EXPECT_EQ(enriched["turned.mp4"].typeFacts->freshness, FileTypeFreshness::contentInspected);

    EXPECT_NEAR(*enriched["tone.wav"].durationSeconds, 2.0, 0.1);
    EXPECT_EQ(enriched["tone.wav"].pixelSize, (PixelSize{7, 7})) << "audio keeps its pixel size";

    EXPECT_EQ(enriched["portrait.jpg"].pixelSize, (PixelSize{20, 40}));
    EXPECT_EQ(enriched["upright.jpg"].pixelSize, (PixelSize{40, 20}));
    EXPECT_EQ(enriched["upright.jpg"].typeFacts->freshness, FileTypeFreshness::contentInspected);
    EXPECT_EQ(enriched["broken.png"].pixelSize, (PixelSize{7, 7})) << "no image source: previous size kept";
    EXPECT_EQ(enriched["broken.png"].typeFacts->freshness, FileTypeFreshness::inferred);
}

// The file holds only sound but is passed in as video. Its old 5x5 size is cleared, unlike the
// size of an audio file or an unreadable picture, while the duration is still found.
TEST(FileCatalogServiceTest, VideoWithoutPictureLosesItsSize) {
    TempDir dir;
    ffmpeg(std::string(kAudioSource) + " -t 1 -c:a aac", dir / "voice.mp4");
    FileCatalogService catalogue;
    FileItem item = FileItem::placeholder(dir / "voice.mp4", "voice.mp4", false, MediaKind::video, false, {});
    item.pixelSize = PixelSize{5, 5};
    const FileItem done = catalogue.enrichMetadata(item).get();
    EXPECT_FALSE(done.pixelSize);
    EXPECT_TRUE(done.durationSeconds);
}

TEST(FileCatalogServiceTest, CancelledAndPlaceholderItemsAreNeverOpened) {
    TempDir dir;
    const fs::path cloud = dir / "Library" / "Mobile Documents" / "clip.mov";
    fs::create_directories(cloud.parent_path());
    writeBytes(cloud, "not really a movie");
    std::atomic<int> loads{0};
    // Counts each call and passes it on to the real loader, so a count of 0 shows that no load was
    // started. The counter is atomic because the loader may run on another thread.
    FileCatalogService catalogue([&](const fs::path& p, MediaKind k, std::optional<FileRevision> r, std::stop_token s) {
        ++loads;
        return FileCatalogService::mediaMetadata(p, k, r, s);
    });
    const FileItem item = FileItem::placeholder(cloud, "clip.mov", false, MediaKind::video, false, {});

    std::stop_source cancelled;
    cancelled.request_stop();
    // With a stopped token the item comes back exactly as given, still a placeholder.
    EXPECT_EQ(catalogue.enrichMetadata(item, cancelled.get_token()).get(), item);

    // While this object lives, every path counts as not downloaded. The item still ends up
    // enriched, with its 18 bytes as size and a provider taken from its path, but without pixel
    // size or duration, which would need the contents.
    CloudPlaceholder::ScopedOverride everythingInCloud([](const fs::path&) { return true; });
    const FileItem done = catalogue.enrichMetadata(item).get();
    EXPECT_EQ(loads.load(), 0);
    EXPECT_EQ(done.availability, FileAvailabilityState::cloudOnly(CloudProviderIdentity::iCloudDrive()));
    EXPECT_EQ(done.metadataState, MetadataLoadState::enriched);
    EXPECT_FALSE(done.pixelSize || done.durationSeconds);
    EXPECT_EQ(done.typeFacts->freshness, FileTypeFreshness::inferred);
    EXPECT_EQ(done.fileSize, 18);
}

TEST(FileCatalogServiceTest, VanishedFileIsReportedMissingWithItsPreviousMetadata) {
    TempDir dir;
    FileItem item = FileItem::placeholder(dir / "gone.mov", "gone.mov", false, MediaKind::other, false, {});
    // A value to recognise: the file doesn't exist, so no size can be read and 99 must survive.
    // The loss shows in the availability, not in the metadata state.
    item.fileSize = 99;
    FileCatalogService catalogue;
    const FileItem done = catalogue.enrichMetadata(item).get();
    EXPECT_EQ(done.fileSize, 99);
    EXPECT_EQ(done.availability,
              FileAvailabilityState::unavailable(FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::missing)));
    EXPECT_EQ(done.metadataState, MetadataLoadState::enriched);
}

TEST(FileCatalogServiceTest, SlowMediaLoadDoesNotHoldUpListingOrOtherItems) {
    TempDir dir;
    writeBytes(dir / "slow.mov", "x");
    writeBytes(dir / "b.txt", "x");
    // The started latch tells the test that the load is running, and release holds it there. Both
    // are declared before the catalogue and so outlive it. The started latch allows one count, so
    // the loader may run only once: b.txt has to be enriched without it.
    std::latch release(1);
    std::latch started(1);
    FileCatalogService catalogue([&](const fs::path& p, MediaKind k, std::optional<FileRevision> r, std::stop_token) {
        started.count_down();
        release.wait();
        return MediaMetadata{PixelSize{2, 2}, 3.0, FileTypeFacts::inferred(p, k, r, {})};
    });
    const auto items = catalogue.listFolder(dir.path()).get().items;
    auto slow = catalogue.enrichMetadata(named(items, "slow.mov"));
    started.wait();
    // The executor is free while the load waits.
    EXPECT_EQ(catalogue.listFolder(dir.path()).get().items.size(), 2u);
    EXPECT_EQ(catalogue.enrichMetadata(named(items, "b.txt")).get().metadataState, MetadataLoadState::enriched);
    // A zero wait reports a timeout only while the load is unfinished. The latch must be released
    // before get(), or the test would wait for ever. The checks above use EXPECT and not ASSERT,
    // whose early return would leave the loader waiting.
    EXPECT_EQ(slow.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    release.count_down();
    const FileItem done = slow.get();
    EXPECT_EQ(done.pixelSize, (PixelSize{2, 2}));
    EXPECT_EQ(done.durationSeconds, 3.0);
}
