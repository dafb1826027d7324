// Folder rows from the library's summaries, the transcript counts and the
// vector counts, and when a row asks for its folder to be reconnected.
#include "Tovrin/transcriptionsettings/intelligence_directory_admin_row.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using Availability = LibraryDirectoryAvailability;

// With both capabilities off a row does not ask for reconnection. Otherwise an available folder
// does not ask, an offline one does even with a stable identity, and a missing, denied or unknown
// one asks only if it has no stable identity.
TEST(IntelligenceDirectoryAdminRowTest, NeedsReconnectionFollowsCapabilitiesAvailabilityAndIdentity) {
    struct Case {
        const char* name;
        bool transcription;
        bool visualSearch;
        // No value means that the availability is unknown, which is treated like missing or denied
        // and not like available.
        std::optional<Availability> availability;
        bool stableIdentity;
        bool expected;
    };
    const Case cases[] = {
        {"visual search only, offline", false, true, Availability::offline, true, true},
        {"visual search only, available", false, true, Availability::available, false, false},
        {"missing with a volume identifier", true, false, Availability::missing, true, false},
        {"missing without one", true, false, Availability::missing, false, true},
        {"denied without one", true, true, Availability::denied, false, true},
        {"denied with one", true, true, Availability::denied, true, false},
        {"unknown availability without identity", true, false, std::nullopt, false, true},
        {"unknown availability with identity", false, true, std::nullopt, true, false},
        {"both off, offline", false, false, Availability::offline, false, false},
        {"both off, missing without identity", false, false, Availability::missing, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The other fields keep their defaults, so the answer can depend on these four alone.
        IntelligenceDirectoryAdminRow row;
        row.transcriptionEnabled = c.transcription;
        row.visualSearchEnabled = c.visualSearch;
        row.availability = c.availability;
        row.hasStableFilesystemIdentity = c.stableIdentity;
        EXPECT_EQ(row.needsReconnection(), c.expected);
    }
}

TEST(IntelligenceDirectoryAdminRowTest, DeriveKeepsTheSummaryOrderAndLooksUpCountsByPathAndIdentifier) {
    LibraryRetainedDirectorySummary a;
    a.directory.directoryID = "id-a";
    a.directory.canonicalPath = "/media/a";
    // A volume identifier is what makes derive() set the stable identity. The second summary has
    // none and must come out false.
    a.directory.volumeIdentifier = LibraryBytes{1, 2};
    a.directory.availability = Availability::missing;
    a.directory.lastObservedAt = SystemTime{} + std::chrono::seconds(90);
    a.transcriptionEnabled = true;
    a.assetCount = 7;
    a.workItemCount = 3;
    LibraryRetainedDirectorySummary b;
    b.directory.directoryID = "id-b";
    b.directory.canonicalPath = "/media/b";
    b.directory.availability = Availability::offline;
    // Both capabilities off: still a row.
    const std::map<std::string, TranscriptStore::RetainedDirectoryCounts> counts{
        {"/media/a", {4, 40, 10}}, {"/media/a/sub", {9, 90, 0}}, {"/elsewhere", {1, 1, 1}}};
    // Vector counts are keyed by directory identifier, transcript counts by path. The entry under
    // "/media/a" is a decoy: if it were looked up by path, the first row would show 99 instead of
    // 0.
    const std::map<std::string, std::int64_t> vectors{{"id-b", 5}, {"/media/a", 99}};

    const auto rows = IntelligenceDirectoryAdminRow::derive({a, b}, counts, vectors);
    ASSERT_EQ(rows.size(), 2u);
    // The 4 comes from the exact path's entry; the 9 of "/media/a/sub" is not added to it. The 7
    // and 3 are the summary's asset and work item counts.
    IntelligenceDirectoryAdminRow expectedA{"id-a", "/media/a", true, false, 4, 7, 0, 3,
                                            SystemTime{} + std::chrono::seconds(90), Availability::missing, true};
    IntelligenceDirectoryAdminRow expectedB{"id-b", "/media/b", false, false, 0, 0, 5, 0,
                                            std::nullopt, Availability::offline, false};
    EXPECT_EQ(rows[0], expectedA);
    EXPECT_EQ(rows[1], expectedB);
    // The first folder is missing but has a stable identity; the second is offline but has both
    // capabilities off.
    EXPECT_FALSE(rows[0].needsReconnection());
    EXPECT_FALSE(rows[1].needsReconnection());
}

}  // namespace
}  // namespace tovrin
