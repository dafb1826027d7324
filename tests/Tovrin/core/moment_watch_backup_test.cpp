#include "Tovrin/backups/backups.h"
#include "Tovrin/core/core.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace tovrin {
namespace {

MomentWatchDefinition watch(std::string name, std::string query, std::vector<std::string> paths = {"/media"}) {
    MomentWatchDefinition w;
    w.id = Uuid::random();
    w.name = std::move(name);
    for (auto& p : paths) w.scopes.push_back({std::move(p)});
    w.rule = {1, 3, std::move(query), Json{{"k", "v"}}, std::nullopt};
    w.resultPolicy = {1, 2, 4, 1.5};
    w.createdAt = json::fromSecondsSince2001(700'000'000);
    w.updatedAt = json::fromSecondsSince2001(700'000'500);
    return w;
}

std::vector<std::string> names(const MomentWatchRestorePlan& plan) {
    std::vector<std::string> out;
    for (const auto& d : plan.definitions) out.push_back(d.name);
    return out;
}

TEST(MomentWatchBackup, FingerprintFields) {
    MomentWatchDefinition w = watch("Talks", "keynote", {"/b", "/a"});
    w.rule.followsTags = true;
    EXPECT_EQ(MomentWatchBackup::fingerprint(w),
              "Talks\x1E" "keynote\x1E" "follows\x1E/a\x1F/b\x1E"
              R"({"contextAfterSeconds":4.0,"contextBeforeSeconds":2.0,"mergeGapSeconds":1.5,"schemaVersion":1})");

    // Identity, versions, bindings and dates are not part of it; the flag and the name's case are.
    MomentWatchDefinition other = w;
    other.id = Uuid::random();
    other.schemaVersion = 7;
    other.rule.grammarVersion = 9;
    other.rule.tagBindings.reset();
    other.createdAt = other.updatedAt = SystemTime{};
    EXPECT_EQ(MomentWatchBackup::fingerprint(other), MomentWatchBackup::fingerprint(w));
    other.rule.followsTags = false;
    EXPECT_NE(MomentWatchBackup::fingerprint(other), MomentWatchBackup::fingerprint(w));
    other = w;
    other.name = "talks";
    EXPECT_NE(MomentWatchBackup::fingerprint(other), MomentWatchBackup::fingerprint(w));
}

TEST(MomentWatchBackup, RestoringIntoTheSourceLibraryRestoresNothing) {
    const std::vector<MomentWatchDefinition> library = {watch("A", "a"), watch("B", "b"), watch("C", "c")};
    const auto plan = MomentWatchBackup::planRestore(library, library, {});
    EXPECT_TRUE(plan.definitions.empty());
    EXPECT_EQ(plan.alreadyPresentCount, 3);
    EXPECT_EQ(MomentWatchBackup::restoreSummary(plan.definitions.size(), plan.alreadyPresentCount, plan.missingTagNames),
              "Restored 0 Moment Watches. 3 were already here.");
}

TEST(MomentWatchBackup, DuplicatesInsideOneBackupCountOnce) {
    const auto w = watch("Same", "q");
    const auto plan = MomentWatchBackup::planRestore({w, w}, {}, {});
    EXPECT_EQ(names(plan), std::vector<std::string>{"Same"});
    EXPECT_EQ(MomentWatchBackup::restoreSummary(plan.definitions.size(), plan.alreadyPresentCount, plan.missingTagNames),
              "Restored 1 Moment Watch. 1 was already here.");
}

TEST(MomentWatchBackup, NameClashesGetRestoredSuffixes) {
    const struct {
        const char* what;
        std::vector<std::string> existing;
        std::vector<std::string> backup;
        std::vector<std::string> restored;
    } cases[] = {
        {"no clash", {"Interviews"}, {"Talks"}, {"Talks"}},
        {"case-insensitive clash", {"Interviews"}, {"interviews"}, {"interviews (Restored)"}},
        {"second suffix", {"Interviews", "INTERVIEWS (restored)"}, {"interviews"}, {"interviews (Restored 2)"}},
        {"suffixes within one backup", {"X"}, {"x", "X", "x"}, {"x (Restored)", "X (Restored 2)", "x (Restored 3)"}},
        {"padded name clashes after trimming", {"Interviews"}, {" Interviews "}, {"Interviews (Restored)"}},
        {"padded existing name", {" Talks\n"}, {"talks"}, {"talks (Restored)"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MomentWatchDefinition> existing, backup;
        for (const auto& n : c.existing) existing.push_back(watch(n, "existing query"));
        int i = 0;
        for (const auto& n : c.backup) backup.push_back(watch(n, "query " + std::to_string(i++)));
        EXPECT_EQ(names(MomentWatchBackup::planRestore(backup, existing, {})), c.restored);
    }
}

TEST(MomentWatchBackup, InvalidEntriesAreDroppedButHoldTheirNameAndTags) {
    auto noScopes = watch("Dup", "tag:first", {});
    auto twoEqualScopes = watch("Two", "tag:second", {"/m", "/m"});
    auto blank = watch("   ", "tag:third");
    auto backwards = watch("Back", "tag:fourth");
    backwards.updatedAt = backwards.createdAt - std::chrono::seconds(1);
    const auto valid = watch("dup", "tag:fifth");

    const auto plan = MomentWatchBackup::planRestore({noScopes, twoEqualScopes, blank, backwards, valid}, {}, {});
    EXPECT_EQ(names(plan), std::vector<std::string>{"dup (Restored)"});
    EXPECT_EQ(plan.alreadyPresentCount, 0);
    EXPECT_EQ(plan.missingTagNames, (std::vector<std::string>{"first", "second", "third", "fourth", "fifth"}));
}

TEST(MomentWatchBackup, MissingTagsAreCollectedOnceInOrder) {
    const struct {
        const char* what;
        std::vector<std::string> queries;
        std::set<std::string> current;
        std::vector<std::string> missing;
    } cases[] = {
        {"two missing", {"tag:Travel OR tag:\"Road  Trip\""}, {"beach"}, {"travel", "road  trip"}},
        {"one present", {"tag:travel interview", "tag:BEACH tag:travel"}, {"beach"}, {"travel"}},
        {"empty current set makes all missing", {"tag:a", "tag:b NOT tag:c"}, {}, {"a", "b", "c"}},
        {"no tag clause", {"interview name:report path:/x"}, {}, {}},
        {"query that does not compile", {"tag:(a)", "text:foo tag:x", "NOT tag:y", "\"open"}, {}, {}},
        {"aliases count as present", {"tag:roadtrip"}, {"roadtrip"}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<MomentWatchDefinition> backup;
        int i = 0;
        for (const auto& q : c.queries) backup.push_back(watch("W" + std::to_string(i++), q));
        EXPECT_EQ(MomentWatchBackup::planRestore(backup, {}, c.current).missingTagNames, c.missing);
    }
}

TEST(MomentWatchBackup, RestoredDefinitionsAreFresh) {
    auto original = watch("Keep", "q", {"/x", "/y"});
    original.schemaVersion = 1;
    original.rule.followsTags = true;
    const auto plan = MomentWatchBackup::planRestore({original}, {}, {});
    ASSERT_EQ(plan.definitions.size(), 1u);
    const auto& restored = plan.definitions[0];
    EXPECT_NE(restored.id, original.id);
    EXPECT_EQ(restored.schemaVersion, 1);
    EXPECT_EQ(restored.scopes, original.scopes);
    EXPECT_EQ(restored.rule.grammarVersion, 3);
    EXPECT_EQ(restored.rule.query, "q");
    EXPECT_EQ(restored.rule.followsTags, true);
    EXPECT_FALSE(restored.rule.tagBindings);
    EXPECT_EQ(restored.resultPolicy, original.resultPolicy);
    EXPECT_EQ(restored.createdAt, original.createdAt);
    EXPECT_EQ(restored.updatedAt, original.updatedAt);
    EXPECT_FALSE(encodeMomentWatchDefinition(restored)["rule"].contains("tagBindings"));
}

TEST(MomentWatchBackup, Summaries) {
    const struct {
        std::size_t restored;
        int present;
        std::vector<std::string> missing;
        const char* sentence;
    } cases[] = {
        {0, 0, {}, "Restored 0 Moment Watches."},
        {1, 0, {}, "Restored 1 Moment Watch."},
        {2, 1, {}, "Restored 2 Moment Watches. 1 was already here."},
        {1, 0, {"travel"},
         "Restored 1 Moment Watch. No current tag is named \u201Ctravel\u201D; restore your tags backup to bring it back."},
        {3, 2, {"travel", "road trip"},
         "Restored 3 Moment Watches. 2 were already here. No current tag is named \u201Ctravel\u201D, \u201Croad "
         "trip\u201D; restore your tags backup to bring them back."},
    };
    for (const auto& c : cases) EXPECT_EQ(MomentWatchBackup::restoreSummary(c.restored, c.present, c.missing), c.sentence);
}

}  // namespace
}  // namespace tovrin
