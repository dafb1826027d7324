/*
 * Checks how a file entry describes itself, takes in later metadata, is sorted for display and is
 * found again from requested paths. Helpers build an entry or a set of type facts in memory, and
 * the tests change single fields before asking for text, a merge or a comparison. Texts are
 * compared character by character, so they depend on the locale environment registered before the
 * tests run. The last two tests write real files and symbolic links, because matching resolves
 * paths on disk.
 */
#include "Tovrin/files/files.h"

#include "tests/Tovrin/files/catalog_fixtures.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <stop_token>
#include <string>
#include <vector>

using namespace tovrin;
using namespace std::chrono;

namespace {

// Registered while globals are initialised, before the tests run; GoogleTest owns the environment
// and deletes it, so nothing here may.
const auto* const kItemLocale = ::testing::AddGlobalTestEnvironment(new tovrin::testing::PinnedLocaleEnvironment);

FileItem::Time at(std::int64_t secondsSince1970) { return FileItem::Time(seconds(secondsSince1970)); }

FileItem file(const std::string& name) {
    return FileItem::placeholder("/media/" + name, name, false, MediaKind::video, false, std::nullopt);
}

// Leaves the other facts at their defaults; the extension serves as a marker that tells which side
// of a merge survived.
FileTypeFacts facts(FileTypeFreshness freshness, std::optional<FileRevision> revision, std::string extension) {
    FileTypeFacts f;
    f.freshness = freshness;
    f.revision = std::move(revision);
    f.declaredExtension = std::move(extension);
    return f;
}

}  // namespace

TEST(FileItemTest, DetailTextOfFoldersAndFilesWithoutMetadata) {
    FileItem folder = FileItem::placeholder("/media/Trips", "Trips", true, MediaKind::folder, false, std::nullopt);
    EXPECT_EQ(folder.detailText(), "Folder");
    folder.modifiedDate = at(1'700'000'000);  // 2023-11-14 22:13:20 UTC
    // A date takes the place of the word Folder. 22:13 in UTC reads as 10:13 PM, and the space
    // before PM is U+202F, a narrow no-break space, which an ordinary space would not match.
    EXPECT_EQ(folder.detailText(), "Nov 14, 2023, 10:13\u202fPM");

    EXPECT_EQ(file("clip.mov").detailText(), "MOV");
    EXPECT_EQ(file("README").detailText(), "");
    EXPECT_FALSE(file("clip.mov").metadataSummary());
}

TEST(FileItemTest, DurationTextAndSummary) {
    struct Case {
        double seconds;
        std::optional<std::string> text;
    };
    // Hours appear from 3600 seconds up, while minutes and seconds are shown even when zero: 3725
    // = 3600 + 2 * 60 + 5 gives "1h 2m 5s". Zero, negative, infinite and NaN durations have no
    // text at all.
    const Case cases[] = {
        {59.4, "0m 59s"},
        {3600, "1h 0m 0s"},
        {3725, "1h 2m 5s"},
        {0, std::nullopt},
        {-3, std::nullopt},
        {std::numeric_limits<double>::infinity(), std::nullopt},
        {std::nan(""), std::nullopt},
    };
    for (const auto& c : cases) {
        FileItem item = file("a.mp4");
        item.durationSeconds = c.seconds;
        EXPECT_EQ(item.durationText(), c.text) << c.seconds;
        item.fileSize = 1'500'000;
        // Without a usable duration the size stands alone, with no leading bullet. Sizes use
        // powers of ten, so 1,500,000 bytes read 1.5 MB.
        EXPECT_EQ(*item.metadataSummary(), c.text ? *c.text + " \u2022 1.5 MB" : "1.5 MB") << c.seconds;
    }

    FileItem sized = file("a.mp4");
    sized.fileSize = 12;
    EXPECT_EQ(sized.detailText(), "12 bytes");
    sized.modifiedDate = at(1'700'000'000);
    EXPECT_EQ(sized.detailText(), "Nov 14, 2023, 10:13\u202fPM \u2022 12 bytes");
}

// mergeMetadata() takes size, dimensions and load state from its argument, but the receiver keeps
// its own name, transcript flag and tag badge. The differing displayName would expose an
// overwritten name.
TEST(FileItemTest, MergeKeepsRetrievalAndIdentity) {
    FileItem shown = file("a.mov");
    shown.hasTranscript = true;
    shown.tagBadge = FileTagBadge{{"Travel"}, 1};
    FileItem enriched = file("a.mov");
    enriched.displayName = "renamed elsewhere";
    enriched.fileSize = 10;
    enriched.pixelSize = PixelSize{1920, 1080};
    enriched.durationSeconds = 4.5;
    enriched.metadataState = MetadataLoadState::enriched;
    enriched.availability = FileAvailabilityState::cloudOnly(CloudProviderIdentity::iCloudDrive());

    FileItem local = shown;
    local.availability = FileAvailabilityState::local();
    local.mergeMetadata(enriched);
    EXPECT_EQ(local.availability, enriched.availability);
    EXPECT_EQ(local.fileSize, 10);
    EXPECT_EQ(local.pixelSize, (PixelSize{1920, 1080}));
    EXPECT_EQ(local.metadataState, MetadataLoadState::enriched);
    EXPECT_EQ(local.displayName, "a.mov");
    EXPECT_TRUE(local.hasTranscript);
    EXPECT_EQ(local.tagBadge, shown.tagBadge);

    // A retrieval in progress outranks the incoming availability. Without that rule the merge
    // would turn retrieving into cloudOnly, just as local gives way to it above.
    FileItem retrieving = shown;
    retrieving.availability = FileAvailabilityState::retrieving(std::nullopt);
    retrieving.mergeMetadata(enriched);
    EXPECT_TRUE(retrieving.availability.isRetrieving());
}

TEST(FileItemTest, MergeOfTypeFactsByRevisionAndFreshness) {
    const FileRevision r1{1, 10, std::nullopt}, r2{1, 11, std::nullopt};
    using F = FileTypeFreshness;
    struct Case {
        std::optional<FileTypeFacts> mine, theirs;
        std::string expected;  // declaredExtension of the result
    };
    // The revision decides first: when the two differ, the incoming facts win even if less fresh,
    // and no revision against r1 counts as differing. With equal revisions, two absent ones
    // included, the fresher side stays and a tie goes to the incoming side. So contentInspected
    // beats metadataRead under r1, but loses to inferred under r2. A side without facts does not
    // displace the other.
    const Case cases[] = {
        {facts(F::contentInspected, r1, "mine"), facts(F::metadataRead, r1, "theirs"), "mine"},
        {facts(F::inferred, r1, "mine"), facts(F::inferred, r1, "theirs"), "theirs"},
        {facts(F::inferred, std::nullopt, "mine"), facts(F::inferred, std::nullopt, "theirs"), "theirs"},
        {facts(F::contentInspected, std::nullopt, "mine"), facts(F::inferred, std::nullopt, "theirs"), "mine"},
        {facts(F::contentInspected, r1, "mine"), facts(F::inferred, r2, "theirs"), "theirs"},
        {facts(F::contentInspected, r1, "mine"), facts(F::inferred, std::nullopt, "theirs"), "theirs"},
        {facts(F::contentInspected, r1, "mine"), std::nullopt, "mine"},
        {std::nullopt, facts(F::inferred, r1, "theirs"), "theirs"},
    };
    int row = 0;
    for (const auto& c : cases) {
        FileItem mine = file("a.mov"), theirs = file("a.mov");
        mine.typeFacts = c.mine;
        theirs.typeFacts = c.theirs;
        mine.mergeMetadata(theirs);
        ASSERT_TRUE(mine.typeFacts) << row;
        EXPECT_EQ(*mine.typeFacts->declaredExtension, c.expected) << row;
        ++row;
    }
}

TEST(FileItemTest, BadgeLabelAndHelpText) {
    struct Case {
        std::vector<std::string> tags;
        std::int64_t ranges;
        std::optional<std::string> label;
        std::string help;
    };
    // The label shows the first tag and counts the rest, so three tags give "Travel +2", while the
    // help text lists them all. Ranges reach only the help text, in the singular for 1 and left
    // out for 0; without tags there is no label.
    const Case cases[] = {
        {{}, 0, std::nullopt, ""},
        {{"Travel"}, 1, "Travel", "Tagged Travel; 1 tagged Moment"},
        {{"Travel", "Family"}, 3, "Travel +1", "Tagged Travel, Family; 3 tagged Moments"},
        {{"Travel", "Family", "Work"}, 0, "Travel +2", "Tagged Travel, Family, Work"},
        {{}, 2, std::nullopt, "2 tagged Moments"},
    };
    for (const auto& c : cases) {
        const FileTagBadge badge{c.tags, c.ranges};
        EXPECT_EQ(badge.label(), c.label);
        EXPECT_EQ(badge.helpText(), c.help);
    }
    EXPECT_NE((FileTagBadge{{"a"}, 1}), (FileTagBadge{{"a"}, 2}));
}

TEST(FileItemTest, EqualityAndHashCoverEveryField) {
    const FileItem item = file("a.mov");
    FileItem copy = item;
    EXPECT_EQ(item, copy);
    EXPECT_EQ(hashValue(item), hashValue(copy));
    copy.hasTranscript = true;
    EXPECT_NE(item, copy);
    FileItem nan = item;
    // NaN differs from itself in floating-point comparison, so an entry with such a duration is
    // unequal even to itself.
    nan.durationSeconds = std::nan("");
    EXPECT_NE(nan, nan) << "durations compare as floating-point values";
    EXPECT_TRUE(file("a.jpg").isMedia());
    EXPECT_EQ(FolderSnapshot::empty().folderURL, "/");
}

// The items are moved into place cycle by cycle: every arrangement of a
// scrambled list (long cycles, swaps, items already in place) must come out
// whole, each item once with its own fields, folders first, then names by
// value and case folded, names the collation finds equal by their bytes.
TEST(FileItemTest, DisplaySortMovesEveryItemIntoItsPlaceOnce) {
    // The expected result. file2 precedes file10 because digits compare by value; Same.mov
    // precedes same.mov because they are equal once case is folded, and 'S' (0x53) is below 's'
    // (0x73).
    const std::vector<std::string> ordered{"Archive", "b folder", "alpha.mov", "file2.mov", "file10.mov",
                                           "Same.mov", "same.mov", "Zeta.mov", "zz.mov"};
    const auto item = [](const std::string& name) {
        FileItem made = FileItem::placeholder("/media/" + name, name, name == "Archive" || name == "b folder",
                                              MediaKind::video, false, std::nullopt);
        made.fileSize = std::int64_t(name.size());  // travels with its item
        return made;
    };
    // Each row holds indexes into ordered: slot i starts out with ordered[row[i]]. In the last row
    // slots 0, 6, 7, 3 and 2 form a cycle of five, while 1 with 5 and 4 with 8 are swaps.
    const std::vector<std::vector<std::size_t>> arrangements{
        {0, 1, 2, 3, 4, 5, 6, 7, 8},  // already in order
        {8, 7, 6, 5, 4, 3, 2, 1, 0},  // reversed: swaps around a fixed middle
        {1, 2, 3, 4, 5, 6, 7, 8, 0},  // one long cycle
        {1, 0, 3, 2, 4, 8, 5, 6, 7},  // two swaps, a fixed point and a cycle of four
        {6, 5, 0, 2, 8, 1, 7, 3, 4},
    };
    for (const auto& arrangement : arrangements) {
        std::vector<FileItem> items;
        for (std::size_t index : arrangement) items.push_back(item(ordered[index]));
        sortFileItemsForDisplay(items);
        std::vector<std::string> names;
        for (const FileItem& sorted : items) {
            names.push_back(sorted.displayName);
            // Comparing path and size with the name catches an entry put together from parts of
            // two, which the list of names alone would not show.
            EXPECT_EQ(sorted.url, std::filesystem::path("/media/" + sorted.displayName));
            EXPECT_EQ(sorted.fileSize, std::int64_t(sorted.displayName.size()));
        }
        EXPECT_EQ(names, ordered) << "arrangement starting " << arrangement.front() << arrangement[1];
    }
    std::vector<FileItem> none;
    sortFileItemsForDisplay(none);
    EXPECT_TRUE(none.empty());
}

TEST(FileItemTest, ExternalMatchesResolveLinksAndFollowRequestOrder) {
    tovrin::test::TempFolder folder;
    tovrin::testing::writeBytes(folder / "a.mov", "a");
    tovrin::testing::writeBytes(folder / "b.mov", "b");
    std::filesystem::create_symlink(folder / "b.mov", folder / "link.mov");
    std::vector<FileItem> listed;
    // c.mov is listed but was not written to the folder, so matching has to cope with an entry
    // whose path does not exist.
    for (const char* name : {"a.mov", "b.mov", "c.mov"})
        listed.push_back(FileItem::placeholder(folder / name, name, false, MediaKind::video, false, {}));

    // Two orders are in play: items keeps the order of the listing, while firstRequestedItem
    // follows the request. The link resolves to b.mov and was asked for first, so b.mov is the
    // first requested item although a.mov leads items.
    const auto matches = ExternalItemMatches::match(listed, {folder / "link.mov", folder / "a.mov"});
    ASSERT_EQ(matches.items.size(), 2u);
    EXPECT_EQ(matches.items[0].displayName, "a.mov");
    EXPECT_EQ(matches.firstRequestedItem->displayName, "b.mov");
    EXPECT_FALSE(ExternalItemMatches::match(listed, {folder / "zzz.mov"}).firstRequestedItem);
}

TEST(FileItemTest, ExternalMatchesTable) {
    tovrin::test::TempFolder folder;
    for (const char* name : {"a.mov", "b.mov", "c.mov"}) tovrin::testing::writeBytes(folder / name, name);
    std::filesystem::create_symlink(folder / "b.mov", folder / "to-b.mov");
    // A listing in which a link and its target both appear, the link first.
    const auto item = [&](const char* name) {
        return FileItem::placeholder(folder / name, name, false, MediaKind::video, false, {});
    };
    const std::vector<FileItem> listed = {item("a.mov"), item("to-b.mov"), item("b.mov"), item("c.mov")};
    const auto names = [](const std::vector<FileItem>& items) {
        std::vector<std::string> out;
        for (const FileItem& i : items) out.push_back(i.displayName);
        return out;
    };
    struct Case {
        const char* what;
        std::vector<std::filesystem::path> requested;
        bool stopAtFirstMatch;
        std::vector<std::string> items;
        std::optional<std::string> first;
    };
    // In the last row the listing is walked in order: a.mov is passed over as not requested, then
    // to-b.mov resolves to the requested b.mov and ends the walk. c.mov, though asked for first,
    // is not reached, so first is to-b.mov as well.
    const std::vector<Case> cases = {
        {"a link and its target resolve to one key: both listed, the first in listing order first",
         {folder / "b.mov"}, false, {"to-b.mov", "b.mov"}, "to-b.mov"},
        {"request order b, a against listing order a, b", {folder / "c.mov", folder / "a.mov"}, false,
         {"a.mov", "c.mov"}, "c.mov"},
        {"repeated and dotted spellings of one path count once", {folder / "." / "a.mov", folder / "a.mov"}, false,
         {"a.mov"}, "a.mov"},
        {"a request through a link matches its target's entries", {folder / "to-b.mov"}, false,
         {"to-b.mov", "b.mov"}, "to-b.mov"},
        {"nothing requested is listed", {folder / "zzz.mov"}, false, {}, std::nullopt},
        {"stopping at the first match keeps one item, also the first requested", {folder / "c.mov", folder / "b.mov"},
         true, {"to-b.mov"}, "to-b.mov"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ExternalItemMatches matches = ExternalItemMatches::match(listed, c.requested, c.stopAtFirstMatch);
        EXPECT_EQ(names(matches.items), c.items);
        EXPECT_EQ(matches.firstRequestedItem ? std::optional<std::string>(matches.firstRequestedItem->displayName)
                                             : std::nullopt,
                  c.first);
    }

    // A stop asked before the walk ends it with CancellationError.
    std::stop_source stopped;
    // Stopping before the call keeps the outcome independent of timing; a.mov would otherwise
    // match and the call would return normally.
    stopped.request_stop();
    EXPECT_THROW(ExternalItemMatches::match(listed, {folder / "a.mov"}, false, stopped.get_token()), CancellationError);
}
