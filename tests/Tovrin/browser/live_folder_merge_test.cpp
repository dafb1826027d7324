/*
 * Checks the merge of a folder's shown items with a fresh listing, and the test that decides
 * whether a batch of file changes concerns that folder. The merge takes the shown items, the fresh
 * items, a map of revisions by path and a set of protected paths. It returns the new list along
 * with what was added, removed, changed, renamed, deferred or still needs enrichment. All items
 * are built in memory under /m, so no test here reads the disk.
 */
#include "Tovrin/browser/browser.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <chrono>

using namespace tovrin;
using Path = std::filesystem::path;

namespace {

// Fixed times keep the comparisons exact. kT2 is one minute later, which lets a row change the
// date and nothing else.
const FileItem::Time kT1 = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
const FileItem::Time kT2 = kT1 + std::chrono::seconds(60);

FileItem file(const std::string& name, MediaKind kind = MediaKind::video) {
    return FileItem::placeholder("/m/" + name, name, false, kind, false, {});
}
FileItem folder(const std::string& name) {
    return FileItem::placeholder("/m/" + name, name, true, MediaKind::folder, false, {});
}

// A shown item that finished loading: size, date, inode, dimensions, duration.
FileItem enriched(FileItem item, std::int64_t size, std::uint64_t inode) {
    // The size and inode come from the caller and the date is kT1. A revision with the same three
    // values therefore counts as unchanged, and any other difference is one the test chose.
    item.fileSize = size;
    item.modifiedDate = kT1;
    item.fileIdentifier = inode;
    item.pixelSize = PixelSize{1920, 1080};
    item.durationSeconds = 12.5;
    item.metadataState = MetadataLoadState::enriched;
    // An hour before the modification date, so a merge that confused the two times would be
    // noticed.
    item.firstObservedAt = kT1 - std::chrono::hours(1);
    item.hasTranscript = true;
    item.hasPartialTranscript = true;
    return item;
}

// The default date equals the one set by enriched(), so revision(7, 100) matches enriched(item,
// 100, 7) exactly.
FileRevision revision(std::optional<std::uint64_t> inode, std::int64_t size, FileItem::Time date = kT1) {
    return {inode, size, date};
}

std::vector<Path> ids(const std::vector<FileItem>& items) {
    std::vector<Path> out;
    for (const auto& item : items) out.push_back(item.id);
    return out;
}

}  // namespace

TEST(LiveFolderMerge, UnchangedFileKeepsLoadedMetadataAndReportsNothing) {
    const FileItem shown = enriched(file("a.mov"), 100, 7);
    // The fresh item is a bare placeholder. Getting the shown item back whole proves that the
    // loaded values were kept and not replaced by the listing's empty ones.
    const auto result = LiveFolderMerge::merge({shown}, {file("a.mov")}, {{"/m/a.mov", revision(7, 100)}}, {});
    ASSERT_EQ(result.items.size(), 1u);
    EXPECT_EQ(result.items[0], shown);
    EXPECT_TRUE(result.added.empty() && result.removed.empty() && result.changed.empty() && result.renamed.empty());
    EXPECT_TRUE(result.needsEnrichment.empty());
}

// Each row: the shown item, its fresh revision, whether it counts as changed.
TEST(LiveFolderMerge, ChangeDetectionTable) {
    struct Case {
        const char* name;
        FileItem shown;
        std::optional<FileRevision> fresh;
        bool changed;
        bool enrich;
    };
    // Both unfinished states meet a revision of size 200 while the item holds 100. The difference
    // must be ignored, because only an enriched item has loaded values to compare against.
    FileItem placeholderItem = enriched(file("a.mov"), 100, 7);
    placeholderItem.metadataState = MetadataLoadState::placeholder;
    FileItem enrichingItem = placeholderItem;
    enrichingItem.metadataState = MetadataLoadState::enriching;
    FileItem noInode = enriched(file("a.mov"), 100, 7);
    // A missing inode is treated differently on each side. If the revision lacks one, the inode is
    // not compared. If the shown item lacks one and the revision has 7, the item counts as
    // changed.
    noInode.fileIdentifier.reset();
    const std::vector<Case> cases = {
        {"size changed", enriched(file("a.mov"), 100, 7), revision(7, 200), true, true},
        {"date changed", enriched(file("a.mov"), 100, 7), revision(7, 100, kT2), true, true},
        {"inode changed", enriched(file("a.mov"), 100, 7), revision(8, 100), true, true},
        {"document size changed", enriched(file("a.mov", MediaKind::document), 100, 7), revision(7, 5), true, false},
        {"placeholder ignores revision", placeholderItem, revision(7, 200), false, false},
        {"enriching ignores revision", enrichingItem, revision(7, 200), false, false},
        {"revision without inode", enriched(file("a.mov"), 100, 7), revision(std::nullopt, 100), false, false},
        {"previous without inode", noInode, revision(7, 100), true, true},
        {"no revision", enriched(file("a.mov"), 100, 7), std::nullopt, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LiveFolderMerge::Revisions revisions;
        // The "no revision" row leaves the map empty, and the shown item must then survive
        // untouched.
        if (c.fresh) revisions.emplace("/m/a.mov", *c.fresh);
        // The fresh item takes the shown item's kind, so a change of kind can't be the cause of a
        // reported change.
        FileItem freshItem = file("a.mov", c.shown.mediaKind);
        const auto result = LiveFolderMerge::merge({c.shown}, {freshItem}, revisions, {});
        ASSERT_EQ(result.items.size(), 1u);
        if (!c.changed) {
            EXPECT_EQ(result.items[0], c.shown);
            EXPECT_TRUE(result.changed.empty());
            continue;
        }
        EXPECT_EQ(result.changed, std::vector<Path>{"/m/a.mov"});
        const FileItem& item = result.items[0];
        EXPECT_EQ(item.fileSize, c.fresh->size);
        EXPECT_EQ(item.modifiedDate, c.fresh->modifiedDate);
        EXPECT_EQ(item.fileIdentifier, c.fresh->identifier);
        // Dimensions and duration described the old content, so they are cleared until enrichment
        // loads them again.
        EXPECT_FALSE(item.pixelSize);
        EXPECT_FALSE(item.durationSeconds);
        EXPECT_TRUE(item.hasTranscript);  // only revision fields and geometry change
        // A changed video is queued for enrichment, but a changed document is not, although it is
        // still reported as changed.
        EXPECT_EQ(result.needsEnrichment.size(), c.enrich ? 1u : 0u);
    }
}

TEST(LiveFolderMerge, RenameInPlaceKeepsDurationFirstObservedAndTranscriptFlags) {
    const FileItem old = enriched(file("a.mov"), 100, 7);
    // The paths differ but inode 7 links them, so one removal and one addition become a single
    // rename. Size and date also match, which is why the loaded values can move to the new name
    // without another enrichment.
    const auto result =
        LiveFolderMerge::merge({old}, {file("b.mov")}, {{"/m/b.mov", revision(7, 100)}}, {});
    EXPECT_EQ(result.renamed, (std::map<Path, Path>{{"/m/a.mov", "/m/b.mov"}}));
    EXPECT_TRUE(result.added.empty());
    EXPECT_TRUE(result.removed.empty());
    EXPECT_TRUE(result.needsEnrichment.empty());
    ASSERT_EQ(result.items.size(), 1u);
    const FileItem& item = result.items[0];
    EXPECT_EQ(item.id, "/m/b.mov");
    EXPECT_EQ(item.displayName, "b.mov");
    EXPECT_EQ(item.durationSeconds, 12.5);
    EXPECT_EQ(item.pixelSize, (PixelSize{1920, 1080}));
    EXPECT_EQ(item.firstObservedAt, old.firstObservedAt);
    EXPECT_TRUE(item.hasTranscript);
    EXPECT_TRUE(item.hasPartialTranscript);
    EXPECT_EQ(item.metadataState, MetadataLoadState::enriched);
}

TEST(LiveFolderMerge, RenameThatChangesKindTakesRevisionValuesAndEnriches) {
    const FileItem old = enriched(file("a.mov"), 100, 7);
    // The inode still makes this a rename, but a video's duration and transcript flags can't be
    // carried over to an audio file. The item starts again as a placeholder with the revision's
    // date, kT2 instead of kT1.
    const auto result = LiveFolderMerge::merge({old}, {file("a.m4a", MediaKind::audio)},
                                               {{"/m/a.m4a", revision(7, 100, kT2)}}, {});
    EXPECT_EQ(result.renamed, (std::map<Path, Path>{{"/m/a.mov", "/m/a.m4a"}}));
    ASSERT_EQ(result.needsEnrichment.size(), 1u);
    const FileItem& item = result.items.at(0);
    EXPECT_EQ(item.modifiedDate, kT2);
    EXPECT_FALSE(item.durationSeconds);
    EXPECT_FALSE(item.hasTranscript);
    EXPECT_EQ(item.metadataState, MetadataLoadState::placeholder);
}

TEST(LiveFolderMerge, FileReplacedByFolderOfSameNameIsChanged) {
    // The path is the identity, so a file giving way to a folder at /m/x is one change and not a
    // removal plus an addition. The folder is already enriched, as it has no media values to load.
    const auto result = LiveFolderMerge::merge({enriched(file("x"), 1, 7)}, {folder("x")},
                                               {{"/m/x", revision(9, 4096)}}, {});
    EXPECT_EQ(result.changed, std::vector<Path>{"/m/x"});
    EXPECT_TRUE(result.added.empty());
    EXPECT_TRUE(result.removed.empty());
    EXPECT_TRUE(result.items.at(0).isDirectory);
    EXPECT_EQ(result.items.at(0).metadataState, MetadataLoadState::enriched);
}

TEST(LiveFolderMerge, FileTurnedFolderUnderNewNameIsNoRename) {
    // Inode 7 matches, yet a file and a folder are never paired as a rename, so both sides are
    // reported separately.
    const auto result = LiveFolderMerge::merge({enriched(file("a.mov"), 1, 7)}, {folder("b")},
                                               {{"/m/b", revision(7, 4096)}}, {});
    EXPECT_TRUE(result.renamed.empty());
    EXPECT_EQ(result.added, std::vector<Path>{"/m/b"});
    EXPECT_EQ(result.removed, std::vector<Path>{"/m/a.mov"});
}

TEST(LiveFolderMerge, SharedIdentifierOnlyFirstRemovedFileIsRenameSource) {
    const FileItem first = enriched(file("a.mov"), 1, 7);
    FileItem second = enriched(file("b.mov"), 2, 7);
    // A duration unlike the 12.5 of a.mov reveals which of the two items supplied the metadata for
    // c.mov.
    second.durationSeconds = 99;
    // Two names can share an inode, as hard links do. The first in shown order becomes the rename
    // source, and the other is reported as removed.
    const auto result = LiveFolderMerge::merge({first, second}, {file("c.mov")},
                                               {{"/m/c.mov", revision(7, 1)}}, {});
    EXPECT_EQ(result.renamed, (std::map<Path, Path>{{"/m/a.mov", "/m/c.mov"}}));
    EXPECT_EQ(result.removed, std::vector<Path>{"/m/b.mov"});
    EXPECT_EQ(result.items.at(0).durationSeconds, 12.5);
}

TEST(LiveFolderMerge, DeletingProtectedFileDefersRemovalAndSortsFoldersFirst) {
    // The same order under the C locale (LC_ALL=C.UTF-8) as under English.
    for (const QLocale& locale : {QLocale(QLocale::English, QLocale::UnitedStates), QLocale::c()}) {
        SCOPED_TRACE(locale.name().toStdString());
        // The merge takes no locale argument, so the process default is changed to show that the
        // order does not depend on it.
        QLocale::setDefault(locale);
        const FileItem open = enriched(file("clip 10.mov"), 1, 7);
        const std::vector<FileItem> shown = {folder("Zed"), open, enriched(file("gone.mov"), 2, 8)};
        const std::vector<FileItem> fresh = {file("clip 9.mov"), folder("Zed"), file("Clip 2.mov")};
        // "clip 10.mov" is missing from the fresh listing but protected, so it stays in the items
        // and is reported as deferred. The unprotected "gone.mov" is removed at once.
        const auto result = LiveFolderMerge::merge(shown, fresh, {}, {"/m/clip 10.mov"});
        EXPECT_EQ(result.deferredRemovals, std::vector<Path>{"/m/clip 10.mov"});
        EXPECT_EQ(result.removed, std::vector<Path>{"/m/gone.mov"});
        // Folders come first, then names without regard to case and with numbers compared by
        // value: 2, 9, 10. A plain character comparison would put "clip 10" before "clip 9".
        EXPECT_EQ(ids(result.items),
                  (std::vector<Path>{"/m/Zed", "/m/Clip 2.mov", "/m/clip 9.mov", "/m/clip 10.mov"}));
        EXPECT_EQ(result.items.back(), open);
    }
}

TEST(LiveFolderMerge, WithoutProtectedItemsFreshOrderIsKept) {
    const std::vector<FileItem> fresh = {file("b.mov"), folder("Zed"), file("a.mov")};
    // The protected b.mov is still in the fresh listing, so nothing is deferred. The listing's
    // order then stays as it is, even with a folder between two files.
    const auto result = LiveFolderMerge::merge({enriched(file("gone.mov"), 2, 8)}, fresh, {}, {"/m/b.mov"});
    EXPECT_EQ(ids(result.items), ids(fresh));
    EXPECT_EQ(result.added, ids(fresh));
    EXPECT_TRUE(result.deferredRemovals.empty());
}

TEST(LiveFolderMerge, NewItemsTakeRevisionAndOnlyMediaNeedEnrichment) {
    const std::vector<FileItem> fresh = {folder("F"), file("d.pdf", MediaKind::document), file("v.mov"),
                                         file("i.jpg", MediaKind::image), file("o.bin", MediaKind::other)};
    const auto result = LiveFolderMerge::merge({}, fresh, {{"/m/v.mov", revision(3, 30)}}, {});
    // Only the video and the image have metadata to load. The folder, the document and the other
    // file count as enriched from the start.
    EXPECT_EQ(ids(result.needsEnrichment), (std::vector<Path>{"/m/v.mov", "/m/i.jpg"}));
    EXPECT_EQ(result.items[0].metadataState, MetadataLoadState::enriched);
    EXPECT_EQ(result.items[1].metadataState, MetadataLoadState::enriched);
    EXPECT_EQ(result.items[2].metadataState, MetadataLoadState::placeholder);
    EXPECT_EQ(result.items[2].fileSize, 30);
    EXPECT_EQ(result.items[2].fileIdentifier, 3u);
    // The image had no entry in the revisions, so its size stays empty instead of becoming zero.
    EXPECT_FALSE(result.items[3].fileSize);
    EXPECT_EQ(result.items[4].metadataState, MetadataLoadState::enriched);
}

TEST(LiveFolderMerge, DuplicateCurrentIdentityFirstItemWins) {
    FileItem first = enriched(file("a.mov"), 1, 7);
    FileItem second = enriched(file("a.mov"), 2, 8);
    // The revision matches only the first of the two items. Had the second won, its size 2 and
    // inode 8 would have differed from 1 and 7, and the file would have been marked as changed.
    const auto kept = LiveFolderMerge::merge({first, second}, {file("a.mov")}, {{"/m/a.mov", revision(7, 1)}}, {});
    EXPECT_EQ(kept.items, std::vector<FileItem>{first});
    // Two shown items with one path still give a single removal.
    const auto gone = LiveFolderMerge::merge({first, second}, {}, {}, {});
    EXPECT_EQ(gone.removed, std::vector<Path>{"/m/a.mov"});
}

TEST(LiveFolderMerge, BatchAffectsFolderTable) {
    struct Case {
        const char* name;
        AssetChangeBatch batch;
        bool affects;
    };
    // These batches name /m as a dirty root, yet the row with hidden, deeper and sidecar paths
    // expects false. Roots decide only when no paths are listed; otherwise the paths do.
    auto paths = [](std::set<std::string> changed) { return AssetChangeBatch{{"/m"}, 1, {}, std::move(changed)}; };
    // A recovery reason settles the matter before any path is looked at: its row lists only a
    // deeper path, which alone would not count. In the direct child row, one relevant path is
    // enough even beside a hidden one.
    const std::vector<Case> cases = {
        {"recovery reason", {{}, 1, {AssetChangeRecoveryReason::kernelDropped}, {"/m/Sub/x"}}, true},
        {"no paths, dirty roots", {{"/m"}, 1, {}, {}}, true},
        {"no paths, no roots", {{}, 1, {}, {}}, false},
        {"hidden, deeper, sidecar", paths({"/m/.DS", "/m/Sub/a.mov", "/m/a.mov.transcript.json"}), false},
        {"the folder itself", paths({"/m"}), true},
        {"the parent", paths({"/"}), true},
        {"a sibling sharing the prefix", paths({"/mx/a.mov"}), true},
        {"a direct child", paths({"/m/.h", "/m/a.mov"}), true},
        {"trailing slash is not normalised", paths({"/m/"}), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LiveFolderMerge::batchAffectsFolder(c.batch, "/m"), c.affects);
    }
}
