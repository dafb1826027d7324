// The folder tag index built from small archives: names and counts per file
// and per tag, redirects, missing tags, files elsewhere, aliases through
// links, and cancellation.
#include "Tovrin/tags/folder_tag_index.h"

#include "Tovrin/files/standardized_path.h"
#include "TovrinIntelligenceCore/foundation/task_launcher.h"

#include "tests/Tovrin/tags/tags_test_support.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using test::range;

// The folder need not exist on disk: the tests that use it compare paths only.
const std::string kFolder = "/media/clips";

// Each call draws a new id, so two tags with one name remain two tags.
UserTag tag(const char* name) { return {Uuid::random(), UserTagName::make(name), 0, 0}; }

UserTagSource source(const std::string& path) {
    UserTagSource s;
    s.id = Uuid::random();
    s.path = path;
    return s;
}

// Links tag and source by their ids, so both must be the same objects that go into the archive.
// Without an extent the tag covers the whole file.
UserTagAssignment assign(const UserTag& t, const UserTagSource& s, UserTagExtent extent = UserTagExtent::wholeFile()) {
    return {t.id, {s.id, std::move(extent)}, 0};
}

// Finds every source where it was recorded.
std::optional<UserTagSource> atRecordedPath(const UserTagSource& s) { return s; }

TEST(FolderTagIndexTest, FilesAndSummariesFromSmallArchives) {
    const UserTag beach = tag("Beach"), take2 = tag("Take 2"), take10 = tag("Take 10"), gone = tag("Gone");
    const UserTag merged = tag("Merged"), final_ = tag("Final");
    const UserTagSource a = source(kFolder + "/a.mov"), b = source(kFolder + "/b.mov");
    const UserTagSource sub = source(kFolder + "/sub/c.mov"), other = source("/media/other/d.mov");
    const UserTagSource lost = source(kFolder + "/lost.mov"), moved = source("/media/old/e.mov");

    // Items are keyed by the file's path and hold the names of whole-file tags, the names found on
    // ranges only, the number of tagged ranges, and the tag ids. A summary holds the id, the name,
    // the number of files and the number of ranges.
    struct Case {
        const char* what;
        std::vector<UserTag> tags;
        std::vector<UserTagSource> sources;
        std::vector<UserTagAssignment> assignments;
        std::map<Uuid, Uuid> redirects;
        std::map<std::string, FolderItemTags> items;
        std::vector<FolderTagSummary> summaries;
    };
    // Two cases traced. Take 10 lies on all of a.mov and on one range of b.mov, so its summary
    // reads 2 files and 1 range, after Take 2 because 2 is less than 10. In the redirect case gone
    // leads to Merged and Merged to Final; the result stops at Merged, so one lookup is made and
    // the chain is not walked to its end.
    const Case cases[] = {
        {"no tagged file", {beach}, {a}, {}, {}, {}, {}},
        {"a whole-file tag and two ranges of it: listed once, two Moments",
         {beach},
         {a},
         {assign(beach, a), assign(beach, a, range(1, 2)), assign(beach, a, range(3, 4))},
         {},
         {{a.path, {{"Beach"}, {}, 2, {beach.id}}}},
         {{beach.id, "Beach", 1, 2}}},
        {"digit runs sort by value, in files and summaries",
         {take10, take2, beach},
         {a, b},
         {assign(take10, a), assign(take2, a), assign(take10, b, range(0, 1))},
         {},
         {{a.path, {{"Take 2", "Take 10"}, {}, 0, {take2.id, take10.id}}},
          {b.path, {{}, {"Take 10"}, 1, {take10.id}}}},
         {{take2.id, "Take 2", 1, 0}, {take10.id, "Take 10", 2, 1}}},
        {"a redirect is followed one step only",
         {merged, final_},
         {a},
         {assign(gone, a, range(0, 1))},
         {{gone.id, merged.id}, {merged.id, final_.id}},
         {{a.path, {{}, {"Merged"}, 1, {merged.id}}}},
         {{merged.id, "Merged", 1, 1}}},
        {"assignments of missing tags leave an empty entry",
         {beach},
         {a},
         {assign(gone, a), assign(gone, a, range(0, 1))},
         {},
         {{a.path, {{}, {}, 0, {}}}},
         {}},
        {"files in a subfolder or another folder do not count",
         {beach},
         {sub, other, a},
         {assign(beach, sub), assign(beach, other), assign(beach, a, range(0, 1))},
         {},
         {{a.path, {{}, {"Beach"}, 1, {beach.id}}}},
         {{beach.id, "Beach", 1, 1}}},
        {"a file the resolver cannot find counts nowhere; a moved one where it is now",
         {beach},
         {lost, moved},
         {assign(beach, lost), assign(beach, moved)},
         {},
         {{kFolder + "/e.mov", {{"Beach"}, {}, 0, {beach.id}}}},
         {{beach.id, "Beach", 1, 0}}},
    };
    // Picks sources by id, not by path. The moved one keeps its id and gets a path inside the
    // folder, so it is counted although it was recorded elsewhere: the resolved path decides which
    // folder a file belongs to. No value drops the source altogether, even though its recorded
    // path lies in the folder.
    const TagSourceResolver resolve = [&](const UserTagSource& s) -> std::optional<UserTagSource> {
        if (s.id == lost.id) return std::nullopt;
        if (s.id == moved.id) {
            UserTagSource now = s;
            now.path = kFolder + "/e.mov";
            return now;
        }
        return s;
    };
    for (const Case& c : cases) {
        UserTagArchive archive;
        archive.tags = c.tags;
        archive.sources = c.sources;
        archive.assignments = c.assignments;
        archive.redirects = c.redirects;
        // No listed files are passed, so the keys are the resolved paths alone.
        const FolderTagIndex index = buildFolderTagIndex(archive, kFolder, {}, resolve);
        // Expectations with the case's name, so one wrong case does not hide the ones after it.
        EXPECT_EQ(index.items, c.items) << c.what;
        EXPECT_EQ(index.summaries, c.summaries) << c.what;
    }
}

TEST(FolderTagIndexTest, EqualNamesKeepTheBuildOrderAndTheFirstTagNameLeads) {
    const UserTag first = tag("Beach"), second = tag("beach");
    const UserTagSource a = source(kFolder + "/a.mov"), b = source(kFolder + "/b.mov");
    UserTagArchive archive;
    // Put in the opposite order to the assignments on purpose: the summaries must follow the order
    // of counting, not the order of the archive's tags.
    archive.tags = {second, first};
    archive.sources = {a, b};
    archive.assignments = {assign(first, a), assign(second, b, range(0, 1))};
    const FolderTagIndex index = buildFolderTagIndex(archive, kFolder, {}, atRecordedPath);
    ASSERT_EQ(index.summaries.size(), 2u);
    // The collation finds the two names equal: the first counted comes first.
    EXPECT_EQ(index.summaries[0].id, first.id);
    EXPECT_EQ(index.summaries[1].id, second.id);
    EXPECT_EQ(index.items.at(a.path).firstTagName(), "Beach");
    // This file has no whole-file tag, so the name comes from the tags on its ranges.
    EXPECT_EQ(index.items.at(b.path).firstTagName(), "beach");
    // With no tags there is no first name, and the answer is no value, not an empty string.
    EXPECT_EQ(FolderItemTags{}.firstTagName(), std::nullopt);
}

TEST(FolderTagIndexTest, ListedFilesReachedThroughLinksAreFoundUnderTheirOwnPaths) {
    test::TempFolder root;
    const fs::path real = root / "real";
    fs::create_directories(real);
    std::ofstream(real / "a.mov") << "a";
    std::ofstream(real / "b.mov") << "b";
    fs::create_directory_symlink(real, root / "linked");
    fs::create_symlink(real / "b.mov", real / "b-link.mov");
    // The temporary folder may itself lie behind a link, so the expected keys start from the
    // resolved path; the unresolved one could differ from what the index produces.
    const std::string folder = resolvedPath(real);
    const UserTag beach = tag("Beach");
    // Recorded paths have their links resolved, as the store records them.
    const UserTagSource a = source(folder + "/a.mov"), b = source(folder + "/b.mov");
    UserTagArchive archive;
    archive.tags = {beach};
    archive.sources = {a, b};
    archive.assignments = {assign(beach, a), assign(beach, b, range(0, 1))};

    // The folder browsed through the link, and a file that is a link itself.
    const std::vector<fs::path> listed = {root / "linked" / "a.mov", root / "linked" / "b-link.mov",
                                          root / "linked" / "untagged.mov"};
    // The path linked/b-link.mov passes through two links, the folder's and its own, and ends at
    // real/b.mov, so it takes over that file's tags.
    const FolderTagIndex index = buildFolderTagIndex(archive, folder, listed, atRecordedPath);
    const FolderItemTags wholeFile{{"Beach"}, {}, 0, {beach.id}}, ranged{{}, {"Beach"}, 1, {beach.id}};
    // Tagged files appear under their own path and again under the listed one, so a view can look
    // them up by the path it shows. The listed untagged.mov, which was never created, gets no
    // entry and causes no error.
    const std::map<std::string, FolderItemTags> expected = {
        {a.path, wholeFile}, {b.path, ranged}, {listed[0].string(), wholeFile}, {listed[1].string(), ranged}};
    EXPECT_EQ(index.items, expected);
}

TEST(FolderTagIndexTest, CancellationStopsTheBuildWhereverItIsAsked) {
    const UserTag beach = tag("Beach");
    std::vector<UserTagSource> sources;
    UserTagArchive archive;
    archive.tags = {beach};
    for (int i = 0; i < 3; ++i) {
        sources.push_back(source(kFolder + "/" + std::to_string(i) + ".mov"));
        archive.assignments.push_back(assign(beach, sources.back()));
    }
    archive.sources = sources;
    const std::vector<fs::path> listed = {kFolder + "/0.mov"};

    // Stop asked before the build, or while the resolver looks up the n-th source.
    for (int stopAt : {-1, 0, 1, 2}) {
        // A new source for each round, because a stop once requested cannot be taken back.
        std::stop_source stop;
        if (stopAt < 0) stop.request_stop();
        int looked = 0;
        const TagSourceResolver resolve = [&](const UserTagSource& s) -> std::optional<UserTagSource> {
            // Compares before counting up. With stopAt 1 the second lookup finds looked at 1, asks
            // for the stop and leaves looked at 2, which is the stopAt + 1 expected below.
            if (looked++ == stopAt) stop.request_stop();
            return s;
        };
        // At stopAt 2 the stop comes during the last lookup and must still end the build, so
        // checking only before each lookup would not be enough.
        EXPECT_THROW(buildFolderTagIndex(archive, kFolder, listed, resolve, stop.get_token()), CancellationError)
            << "stop at " << stopAt;
        EXPECT_EQ(looked, stopAt < 0 ? 0 : stopAt + 1) << "no source looked up after the stop, at " << stopAt;
    }
    // The same archive without a stop builds fully, so the exceptions above come from the stop
    // alone. The listed 0.mov is already a key under its own path and adds no fourth entry.
    EXPECT_EQ(buildFolderTagIndex(archive, kFolder, listed, atRecordedPath).items.size(), 3u);
}

}  // namespace
}  // namespace tovrin
