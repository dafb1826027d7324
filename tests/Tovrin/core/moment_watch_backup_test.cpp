/*
 * Checks how a backup of Moment Watches is planned back into a library: which entries count as
 * present, what names the others get, which tags are missing and how the outcome is worded.
 * Definitions come from watch(); planRestore takes the backup, the existing definitions and the
 * current tag names, and the tests compare the plan it returns. That plan's counts and tag names
 * are what restoreSummary turns into a sentence. The tests open no database, so everything here
 * rests on values in memory.
 */
#include "Tovrin/backups/backups.h"
#include "Tovrin/core/core.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace tovrin {
namespace {

// Each call draws a new id and a new binding, so two watches made alike still differ in identity
// and can match only by content. The definition's own checks run here, so a bad name or path list
// throws out of this helper.
MomentWatchDefinition watch(std::string name, std::string query, std::vector<std::string> paths = {"/media"},
                            std::optional<bool> followsTags = std::nullopt) {
    std::vector<MomentWatchScope> scopes;
    for (const auto& p : paths) scopes.emplace_back(p);
    // The leading 2 and 1 come back as the rule's schemaVersion and grammarVersion.
    TranscriptMomentRule rule(2, 1, query);
    // Bound on purpose: the fingerprint must ignore the binding and a restore must drop it.
    rule.setTagBindings(TranscriptMomentRule::TagBindings{{"k", Uuid::random()}});
    rule.setFollowsTags(followsTags);
    // The policy takes seconds before, seconds after and the merge gap, seen as 2.0, 4.0 and 1.5
    // in the fingerprint's JSON. The second date lies 500 seconds after the first, since an update
    // earlier than the creation is refused.
    return MomentWatchDefinition(Uuid::random(), name, std::move(scopes), std::move(rule), MomentResultPolicy(2, 4, 1.5),
                                 json::fromSecondsSince2001(700'000'000), json::fromSecondsSince2001(700'000'500));
}

// Keeps the plan's order, so comparing the list also checks the order of the restored entries.
std::vector<std::string> names(const MomentWatchRestorePlan& plan) {
    std::vector<std::string> out;
    for (const auto& d : plan.definitions) out.push_back(d.name());
    return out;
}

TEST(MomentWatchBackup, FingerprintFields) {
    // The paths are given as /b, /a to show that the fingerprint sorts them.
    const MomentWatchDefinition w = watch("Talks", "keynote", {"/b", "/a"}, true);
    // Fields end in 0x1E and paths are parted by 0x1F. The literal must break before "follows": a
    // hex escape takes every hex digit after it, so the f would become part of \x1E.
    EXPECT_EQ(MomentWatchBackup::fingerprint(w),
              "Talks\x1E" "keynote\x1E" "follows\x1E/a\x1F/b\x1E"
              R"({"contextAfterSeconds":4.0,"contextBeforeSeconds":2.0,"mergeGapSeconds":1.5,"schemaVersion":1})");

    // Identity, bindings and dates are not part of it; the flag and the name's case are.
    const auto other = [&w](std::string_view name, std::optional<bool> followsTags, SystemTime created, SystemTime updated) {
        TranscriptMomentRule unbound(2, 1, w.rule().query());
        unbound.setFollowsTags(followsTags);
        return MomentWatchDefinition(Uuid::random(), name, w.scopes(), unbound, w.resultPolicy(), created, updated);
    };
    // The id, the binding and both dates differ here, yet the fingerprints agree; the two checks
    // below can therefore blame the flag and the name alone.
    EXPECT_EQ(MomentWatchBackup::fingerprint(other("Talks", true, SystemTime{}, SystemTime{})),
              MomentWatchBackup::fingerprint(w));
    EXPECT_NE(MomentWatchBackup::fingerprint(other("Talks", false, w.createdAt(), w.updatedAt())),
              MomentWatchBackup::fingerprint(w));
    EXPECT_NE(MomentWatchBackup::fingerprint(other("talks", true, w.createdAt(), w.updatedAt())),
              MomentWatchBackup::fingerprint(w));
}

TEST(MomentWatchBackup, RestoringIntoTheSourceLibraryRestoresNothing) {
    const std::vector<MomentWatchDefinition> library = {watch("A", "a"), watch("B", "b"), watch("C", "c")};
    const auto plan = MomentWatchBackup::planRestore(library, library, {});
    EXPECT_TRUE(plan.definitions.empty());
    EXPECT_EQ(plan.alreadyPresentCount, 3);
    EXPECT_EQ(MomentWatchBackup::restoreSummary(plan.definitions.size(), plan.alreadyPresentCount, plan.missingTagNames),
              "Restored 0 Moment Watches. 3 were already here.");
}

// The library is empty, so the count of 1 comes from the second copy matching the one already
// planned: present entries include repeats within the backup.
TEST(MomentWatchBackup, DuplicatesInsideOneBackupCountOnce) {
    const auto w = watch("Same", "q");
    const auto plan = MomentWatchBackup::planRestore({w, w}, {}, {});
    EXPECT_EQ(names(plan), std::vector<std::string>{"Same"});
    EXPECT_EQ(MomentWatchBackup::restoreSummary(plan.definitions.size(), plan.alreadyPresentCount, plan.missingTagNames),
              "Restored 1 Moment Watch. 1 was already here.");
}

TEST(MomentWatchBackup, NameClashesGetRestoredSuffixes) {
    // Names are compared trimmed and without regard to case, but keep their own case when
    // restored. With X in the library, x becomes "x (Restored)"; that name is now taken, so X
    // becomes "X (Restored 2)" and the last x "x (Restored 3)".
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
        // The numbered queries keep the fingerprints apart. With equal queries the second x would
        // count as already present and never reach the naming step.
        for (const auto& n : c.backup) backup.push_back(watch(n, "query " + std::to_string(i++)));
        EXPECT_EQ(names(MomentWatchBackup::planRestore(backup, existing, {})), c.restored);
    }
}

TEST(MomentWatchBackup, EveryEntryHoldsItsNameAndTags) {
    // A broken entry cannot reach the plan: the records refuse it when they are made.
    EXPECT_THROW(watch("None", "tag:first", {}), MomentWatchModelError);
    // The two paths differ only by a trailing space and are refused, while /m with /n passes
    // below.
    EXPECT_THROW(watch("Two", "tag:second", {"/m", "/m "}), MomentWatchModelError);
    EXPECT_THROW(watch("  \n", "tag:third"), MomentWatchModelError);
    const auto w = watch("Back", "tag:fourth");
    EXPECT_THROW(MomentWatchDefinition(w.id(), w.name(), w.scopes(), w.rule(), w.resultPolicy(), w.createdAt(),
                                       w.createdAt() - std::chrono::seconds(1)),
                 MomentWatchModelError);

    // "dup" is renamed although the library is empty, because "Dup" was planned before it. Their
    // queries differ, so neither counts as a copy of the other.
    const auto plan = MomentWatchBackup::planRestore(
        {watch("Dup", "tag:first"), watch("Two", "tag:second", {"/m", "/n"}), w, watch("dup", "tag:fifth")}, {}, {});
    EXPECT_EQ(names(plan), (std::vector<std::string>{"Dup", "Two", "Back", "dup (Restored)"}));
    EXPECT_EQ(plan.alreadyPresentCount, 0);
    EXPECT_EQ(plan.missingTagNames, (std::vector<std::string>{"first", "second", "fourth", "fifth"}));
}

TEST(MomentWatchBackup, MissingTagsAreCollectedOnceInOrder) {
    // Tag names are reported in lower case with inner spaces kept, in order of first use across
    // the whole backup. A tag under NOT counts as well, but a query that does not compile adds
    // none, even when it holds a tag clause.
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
    const auto original = watch("Keep", "q", {"/x", "/y"}, true);
    const auto plan = MomentWatchBackup::planRestore({original}, {}, {});
    ASSERT_EQ(plan.definitions.size(), 1u);
    const auto& restored = plan.definitions[0];
    EXPECT_NE(restored.id(), original.id());
    EXPECT_EQ(restored.schemaVersion(), 1);
    EXPECT_EQ(restored.scopes(), original.scopes());
    EXPECT_EQ(restored.rule().schemaVersion(), 2);
    EXPECT_EQ(restored.rule().grammarVersion(), 1);
    EXPECT_EQ(restored.rule().query(), "q");
    EXPECT_EQ(restored.rule().followsTags(), true);
    // Shows that the source had bindings, so their absence below is the plan's doing.
    EXPECT_TRUE(original.rule().tagBindings());
    EXPECT_FALSE(restored.rule().tagBindings());
    EXPECT_EQ(restored.resultPolicy(), original.resultPolicy());
    EXPECT_EQ(restored.createdAt(), original.createdAt());
    EXPECT_EQ(restored.updatedAt(), original.updatedAt());
    // The key itself must be absent from the encoded rule, not present with a null value.
    EXPECT_FALSE(encodeMomentWatchDefinition(restored)["rule"].contains("tagBindings"));
}

TEST(MomentWatchBackup, Summaries) {
    // Only a count of exactly 1 takes the singular, so 0 reads "Watches". The sentence about
    // present entries is left out at 0, and "it" or "them" follows the number of missing tags.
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
