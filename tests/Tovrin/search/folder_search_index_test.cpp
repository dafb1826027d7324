// The folder search index: one folder's entries, reused while an item's name
// and URL stay, path tokens made only once a search asks, and the counters of
// the folder search.
#include "Tovrin/search/folder_search_index.h"
#include "Tovrin/search/folder_search_measurement.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

struct Item {
    std::filesystem::path id;
    std::string displayName;
    std::filesystem::path url;
};

TEST(FolderSearchIndexTest, EntriesAreReusedWhileNameAndURLStay) {
    FolderSearchIndex index;
    index.reset("/m/Trip");
    std::vector<Item> items{{"/m/Trip/a.mov", "a.mov", "/m/Trip/a.mov"}, {"/m/Trip/b.mov", "b.mov", "/m/Trip/b.mov"}};
    const auto names = index.documents(items, false);
    ASSERT_EQ(names.size(), 2U);
    EXPECT_EQ(names[0].count(SearchQueryField::name), 1U);
    EXPECT_EQ(names[0].count(SearchQueryField::path), 0U);
    EXPECT_FALSE(index.entries.at("/m/Trip/a.mov").pathTokens.has_value());

    const auto paths = index.documents(items, true);
    EXPECT_EQ(paths[1].at(SearchQueryField::path), CanonicalSearchPreparedDocument::of("/m/Trip/b.mov"));
    EXPECT_TRUE(index.entries.at("/m/Trip/a.mov").pathTokens.has_value());

    // A renamed item is prepared again; the other keeps its path tokens.
    items[0].displayName = "beach.mov";
    const auto renamed = index.documents(items, false);
    EXPECT_EQ(renamed[0].at(SearchQueryField::name), CanonicalSearchPreparedDocument::of("beach.mov"));
    EXPECT_FALSE(index.entries.at("/m/Trip/a.mov").pathTokens.has_value());
    EXPECT_TRUE(index.entries.at("/m/Trip/b.mov").pathTokens.has_value());

    index.reset("/m/Trip");
    EXPECT_EQ(index.entries.size(), 2U);
    index.reset("/m/Other");
    EXPECT_TRUE(index.entries.empty());
    EXPECT_EQ(index.folderURL, std::filesystem::path("/m/Other"));
}

TEST(FolderSearchIndexTest, UnchangedItemsAreNotTokenisedAgainAndPathTokensStayInLaterDocuments) {
    FolderSearchIndex index;
    index.reset("/m/Trip");
    std::vector<Item> items{{"/m/Trip/a.mov", "a.mov", "/m/Trip/a.mov"},
                            {"/m/Trip/b.mov", "b.mov", "/m/Trip/b.mov"},
                            {"/m/Trip/c", "", "/m/Trip/c"}};
    const auto first = index.documents(items, false);
    EXPECT_EQ(index.tokenizations, 3);
    EXPECT_EQ(index.documents(items, false), first);
    EXPECT_EQ(index.tokenizations, 3);
    // An item without a name still has the name field, with no tokens.
    ASSERT_EQ(first[2].count(SearchQueryField::name), 1U);
    EXPECT_TRUE(first[2].at(SearchQueryField::name).tokens.empty());

    // Paths asked once: made once, then kept in every document of the entry.
    const auto withPaths = index.documents(items, true);
    EXPECT_EQ(index.tokenizations, 6);
    const auto afterwards = index.documents(items, false);
    EXPECT_EQ(afterwards, withPaths);
    for (const auto& document : afterwards) EXPECT_EQ(document.count(SearchQueryField::path), 1U);
    EXPECT_EQ(index.tokenizations, 6);

    // Another folder forgets every entry: its items are all tokenised anew.
    index.reset("/m/Other");
    index.documents(items, false);
    EXPECT_EQ(index.tokenizations, 9);
    index.reset(std::nullopt);
    EXPECT_TRUE(index.entries.empty());
    EXPECT_FALSE(index.folderURL.has_value());
    // A moved item (same id, another URL) is made again.
    index.documents(items, false);
    items[1].url = "/m/Elsewhere/b.mov";
    index.documents(items, false);
    EXPECT_EQ(index.tokenizations, 13);
}

TEST(FolderSearchMeasurementTest, RecordAddsOneEvaluationAndKeepsTheLast) {
    FolderSearchMeasurement measurement;
    const std::chrono::steady_clock::time_point start{};
    EXPECT_DOUBLE_EQ(measurement.record(5000, 12, start, start + std::chrono::microseconds(2500)), 2.5);
    measurement.record(40, 3, start, start + std::chrono::seconds(1));
    EXPECT_EQ(measurement, (FolderSearchMeasurement{2, 5040, 40, 3, 1000}));
}

}  // namespace
}  // namespace tovrin
