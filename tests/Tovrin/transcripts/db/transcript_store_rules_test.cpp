/*
 * Saves, replaces, moves and deletes output rules, automation exclusions and settled outcomes
 * through the store, then reads them back. Output rules are kept per folder and kind, the other
 * two per file path, and a second save under the same key replaces the row. Raw SQL looks at the
 * stored form, and also plants rows that the store's own methods would not write, to show how
 * reading treats them. Deleting or moving something absent changes nothing.
 */
#include "store_fixture.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>

namespace tovrin {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::UnorderedElementsAre;
using test::unixTime;
using Kind = TranscriptionSettledOutcome::Kind;

class TranscriptStoreRulesTest : public test::TranscriptStoreFixture {};

TEST_F(TranscriptStoreRulesTest, OutputRulesReplaceDeleteAndKeepTheCallersTexts) {
    OutputRuleStoring& rules = store();
    rules.saveOutputRule("/m/a", "clip", "fixedFolder", "/out/clips");
    rules.saveOutputRule("/m/a", "snapshot", "nextToSource", std::nullopt);
    // The mode is plain text to the store: a word it has no use for is saved and comes back
    // unchanged.
    rules.saveOutputRule("/m/b", "clip", "someFutureMode", "/out/b");
    EXPECT_THAT(rules.outputRules("/m/a"),
                UnorderedElementsAre(OutputRuleRow{"clip", "fixedFolder", "/out/clips"},
                                     OutputRuleRow{"snapshot", "nextToSource", std::nullopt}));

    // The new rule replaces the row for this folder and kind entirely; the old "/out/clips" must
    // not survive beside the new mode.
    rules.saveOutputRule("/m/a", "clip", "nextToSource", std::nullopt);
    EXPECT_THAT(rules.outputRules("/m/a"), UnorderedElementsAre(OutputRuleRow{"clip", "nextToSource", std::nullopt},
                                                                OutputRuleRow{"snapshot", "nextToSource", std::nullopt}));
    // A missing destination is stored as SQL NULL, not as an empty string. Both rows left in the
    // folder have none.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM output_rules WHERE directory_path = '/m/a' AND destination_path IS NULL"), 2);

    rules.deleteOutputRule("/m/a", "snapshot");
    rules.deleteOutputRule("/m/a", "transcriptExport");
    EXPECT_THAT(rules.outputRules("/m/a"), ElementsAre(OutputRuleRow{"clip", "nextToSource", std::nullopt}));
    rules.deleteOutputRules("/m/a");
    EXPECT_THAT(rules.outputRules("/m/a"), IsEmpty());
    EXPECT_THAT(rules.outputRules("/m/b"), ElementsAre(OutputRuleRow{"clip", "someFutureMode", "/out/b"}));
}

TEST_F(TranscriptStoreRulesTest, ExclusionsSaveMoveDeleteAndRoundTrip) {
    // The bookmark has a zero byte in the middle, which text handling would cut short, and both
    // times have fractions of a second that must survive.
    const TranscriptionAutomationExclusion first{"/m/a/x.mov", "/m/a", TranscriptStore::Bookmark{1, 0, 2}, unixTime(1500.25),
                                                 SystemTime(std::chrono::milliseconds(1'700'000'000'125))};
    store().saveExclusion(first);
    store().saveExclusion({"/m/b/y.mov", "/m/b", std::nullopt, std::nullopt, unixTime(10)});
    EXPECT_THAT(store().exclusions(),
                ElementsAre(first, TranscriptionAutomationExclusion{"/m/b/y.mov", "/m/b", std::nullopt, std::nullopt, unixTime(10)}));
    // Creation times are stored as UTC text with three decimals: 1,700,000,000,125 ms becomes
    // 22:13:20.125.
    EXPECT_THAT(column("SELECT created_at FROM transcription_exclusions ORDER BY file_path"),
                ElementsAre("2023-11-14 22:13:20.125", "1970-01-01 00:00:10.000"));

    auto later = first;
    later.directoryPath = "/m/a2";
    later.bookmark.reset();
    later.createdAt = unixTime(20);
    // The same path again overwrites the whole row, so the folder changes and the bookmark is
    // cleared.
    store().saveExclusion(later);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM transcription_exclusions"), 2);
    EXPECT_EQ(store().exclusions().front(), later);

    // Puts the original row back, so that the move starts from one with a bookmark.
    store().saveExclusion(first);
    // The arguments are the new path, folder and bookmark, then the old path. The passed bookmark
    // replaces the stored one even when it is empty, while both times stay.
    store().moveExclusion("/m/c/x.mov", "/m/c", std::nullopt, "/m/a/x.mov");
    auto moved = store().exclusions().back();
    EXPECT_EQ(moved, (TranscriptionAutomationExclusion{"/m/c/x.mov", "/m/c", std::nullopt, first.mediaModifiedAt, first.createdAt}));
    // A move onto a path that already has an exclusion fails and leaves the moved row as it was.
    EXPECT_THROW(store().moveExclusion("/m/b/y.mov", "/m/b", std::nullopt, "/m/c/x.mov"), DatabaseError);
    EXPECT_EQ(store().exclusions().back(), moved);

    store().moveExclusion("/m/z.mov", "/m", std::nullopt, "/m/absent.mov");
    store().deleteExclusion("/m/c/x.mov");
    store().deleteExclusion("/m/absent.mov");
    EXPECT_EQ(store().exclusions().size(), 1u);
}

TEST_F(TranscriptStoreRulesTest, SettledOutcomesPerFolderSkipUnknownKinds) {
    const TranscriptionSettledOutcome quiet{"/m/a/q.mov", "/m/a", Kind::noAudio, std::nullopt, unixTime(100.5), unixTime(200)};
    const TranscriptionSettledOutcome broken{"/m/a/b.mov", "/m/a", Kind::failed, "Decoder gave up", unixTime(1), unixTime(2)};
    const TranscriptionSettledOutcome other{"/m/b/o.mov", "/m/b", Kind::failed, std::nullopt, unixTime(1), unixTime(2)};
    for (const auto& outcome : {quiet, broken, other}) store().saveSettledOutcome(outcome);
    EXPECT_THAT(column("SELECT kind FROM transcription_settled_outcomes ORDER BY file_path"),
                ElementsAre("failed", "noAudio", "failed"));
    // Written with raw SQL because the test needs a kind outside the enum. Reading the folder must
    // leave this row out and still return the others.
    store().writer()->write([](Connection& c) {
        c.execute("INSERT INTO transcription_settled_outcomes VALUES ('/m/a/f.mov', '/m/a', 'deferred', NULL, 1, "
                  "'2024-01-01 00:00:00.000')");
    });
    EXPECT_EQ(store().settledOutcomes("/m/a"),
              (std::map<std::string, TranscriptionSettledOutcome>{{"/m/a/q.mov", quiet}, {"/m/a/b.mov", broken}}));
    EXPECT_EQ(store().settledOutcomes("/m/b"), (std::map<std::string, TranscriptionSettledOutcome>{{"/m/b/o.mov", other}}));

    // The message is cleared together with the change of kind, so the second save must also remove
    // the old text.
    auto again = broken;
    again.kind = Kind::noAudio;
    again.message.reset();
    store().saveSettledOutcome(again);
    EXPECT_EQ(store().settledOutcomes("/m/a").at("/m/a/b.mov"), again);
    store().deleteSettledOutcome("/m/a/b.mov");
    store().deleteSettledOutcome("/m/a/absent.mov");
    EXPECT_EQ(store().settledOutcomes("/m/a").size(), 1u);
}

TEST_F(TranscriptStoreRulesTest, AnUnreadableCreationDateIsAnErrorNotADefault) {
    // Unlike an unknown kind, which costs only its own row, one date that cannot be parsed makes
    // the whole read fail.
    store().writer()->write([](Connection& c) {
        c.execute("INSERT INTO transcription_exclusions VALUES ('/m/x.mov', '/m', NULL, NULL, 'yesterday')");
    });
    EXPECT_THROW(store().exclusions(), DatabaseError);
}

}  // namespace
}  // namespace tovrin
