// The texts Related Search shows: job details and endings, phases and their
// progress, deferral messages for every reason, Run Now, and folder order.
#include "Tovrin/transcriptembedding/related_search_texts.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace tovrin {
namespace {

using R = IntelligenceDeferralReason;

// The first folder given is the one named, and the rest are just counted. "/m/Talks" and
// "/m/Talks/" are the same folder, so the row with both reads “Talks” with no "other folder" after
// it.
TEST(RelatedSearchTexts, SegmentSummariesAndReadyMessages) {
    struct Case {
        std::int64_t count;
        std::vector<std::string> folders;
        const char* summary;
        const char* ready;
    };
    // The rows cover the grammar as well as the numbers: 1 takes "segment is" while 0 and 2 take
    // "segments are", and one further folder gives "1 other folder" where two give "2 other
    // folders". An empty folder list drops the folder part altogether, separator included.
    const Case cases[] = {
        {0, {}, "0 segments", "0 segments are ready for Related Search."},
        {1, {"/m/Talks"}, "1 segment · “Talks”", "1 segment is ready for Related Search in “Talks”."},
        {2, {"/m/Talks", "/m/Talks/"}, "2 segments · “Talks”", "2 segments are ready for Related Search in “Talks”."},
        {3, {"/m/Talks", "/m/Notes"}, "3 segments · “Talks” + 1 other folder",
         "3 segments are ready for Related Search in “Talks” + 1 other folder."},
        {7, {"/a", "/b", "/c"}, "7 segments · “a” + 2 other folders",
         "7 segments are ready for Related Search in “a” + 2 other folders."},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(relatedSearchSegmentSummary(c.count, c.folders), c.summary) << c.count;
        EXPECT_EQ(relatedSearchReadyMessage(c.count, c.folders), c.ready) << c.count;
    }
}

// Callers may pass a position beyond the total, so the phase texts cap it: 14 of 10 is shown as
// "10 of 10". The total itself is printed as given.
TEST(RelatedSearchTexts, PhasesNeverShowMoreThanTheTotal) {
    // The counting phase takes just the total and starts from segment 0, before anything has been
    // prepared.
    EXPECT_EQ(relatedSearchRebuildCountPhase(12), "Preparing segment 0 of 12…");
    EXPECT_EQ(relatedSearchClaimPhase("Talks", 3, 10), "Preparing Talks · 3 of 10 segments…");
    EXPECT_EQ(relatedSearchClaimPhase("Talks", 14, 10), "Preparing Talks · 10 of 10 segments…");
    EXPECT_EQ(relatedSearchEmbeddedPhase(11, 10), "Embedded 10 of 10 segments…");
    // The two numbers are treated differently: 4 is the segment's own number and is printed
    // unchanged, while the position 12 is capped to the total of 10.
    EXPECT_EQ(relatedSearchSegmentPhase("a.m4a", "Talks", 4, 12, 10), "Preparing a.m4a · Talks · segment 4 · 10 of 10");

    struct Case {
        std::int64_t done;
        std::int64_t total;
        double fraction;
    };
    // The fraction stays between 0 and 1 whatever comes in. A total of 0 gives 0 and not the
    // result of a division by zero, 5 of 1 and 9 of 4 are capped to 1, and a done count of -1 is
    // raised to 0. In between it is plain division, so 1 of 4 is 0.25.
    const Case cases[] = {{0, 0, 0}, {1, 1, 1}, {5, 1, 1}, {0, 4, 0}, {1, 4, 0.25}, {9, 4, 1}, {-1, 4, 0}};
    for (const auto& c : cases)
        EXPECT_DOUBLE_EQ(relatedSearchProgress(c.done, c.total), c.fraction) << c.done << " of " << c.total;
}

// Each row is checked twice, once with a folder and once without. The media flag changes the text
// for volumeUnavailable when a folder is known, so that reason has two rows; without a folder both
// rows expect the same sentence.
TEST(RelatedSearchTexts, DeferralMessagesForEveryReasonWithAndWithoutAFolder) {
    struct Case {
        R reason;
        bool mediaMissing;
        const char* withFolder;
        const char* withoutFolder;
    };
    // The capacity row has to stay second, because the check after the loop reads it as cases[1].
    const Case cases[] = {
        {R::queueOrder, false, "Related Search for “Week 1” is waiting for earlier intelligence work. It will resume automatically.",
         "Related Search paused automatically because earlier intelligence work is waiting. It will resume when the computer is ready."},
        {R::capacity, false, "Related Search for “Week 1” is waiting for another intelligence job. It will resume automatically.",
         "Related Search paused automatically because another intelligence task is using the available capacity. It will resume when the computer is ready."},
        {R::volumeUnavailable, true, "Source media in “Week 1” is unavailable. Related Search will resume when the media is available.",
         "Related Search paused automatically because the source volume is unavailable. It will resume when the computer is ready."},
        {R::volumeUnavailable, false, "The source folder “Week 1” is unavailable. Related Search will resume when the folder is available.",
         "Related Search paused automatically because the source volume is unavailable. It will resume when the computer is ready."},
        {R::thermalPressure, false, "Related Search for “Week 1” paused automatically because thermal pressure is elevated. It will resume when the computer is ready.",
         "Related Search paused automatically because thermal pressure is elevated. It will resume when the computer is ready."},
        {R::sleeping, false, "Related Search for “Week 1” paused automatically because the computer is sleeping. It will resume when the computer is ready.",
         "Related Search paused automatically because the computer is sleeping. It will resume when the computer is ready."},
        {R::batteryPower, false, "Related Search for “Week 1” paused automatically because the computer is using battery power. It will resume when the computer is ready.",
         "Related Search paused automatically because the computer is using battery power. It will resume when the computer is ready."},
    };
    for (const auto& c : cases) {
        // The whole path goes in but the message shows its last part: "/Volumes/Talks/Week 1"
        // becomes “Week 1”.
        EXPECT_EQ(AutomaticDeferral::message(c.reason, "/Volumes/Talks/Week 1", c.mediaMissing), c.withFolder) << rawValue(c.reason);
        EXPECT_EQ(AutomaticDeferral::message(c.reason, std::nullopt, c.mediaMissing), c.withoutFolder) << rawValue(c.reason);
    }
    // A stored deferral must word its message just as the static function does. The slash at the
    // end of this path also shows that it does not leave the folder's name empty.
    const AutomaticDeferral deferral(R::capacity, "/Volumes/Talks/Week 1/", false);
    EXPECT_EQ(deferral.message(), cases[1].withFolder);
    // This text is built apart from the messages above: it puts the reason in brackets and tells
    // the user that finished work was kept.
    EXPECT_EQ(relatedSearchPausedMessage(R::playbackActive),
              "Related Search preparation paused automatically (media playback is active). Completed work was kept.");
}

// The reasons are listed by hand, so a new one has to be added to this loop before the test looks
// at it.
TEST(RelatedSearchTexts, WhichDeferralsKeepRunNowAndWhichAreStored) {
    for (const R reason : {R::sleeping, R::volumeUnavailable, R::cloudInputUnavailable, R::insufficientDisk, R::memoryPressure,
                           R::thermalPressure, R::lowPowerMode, R::playbackActive, R::batteryPower, R::capacity,
                           R::queueOrder, R::ownershipHandoff}) {
        // Five of the twelve reasons keep Run Now, and the other seven must answer false. The
        // expected set is spelled out here, so changing relatedSearchKeepsRunNow means changing
        // this line as well.
        const bool keeps = reason == R::memoryPressure || reason == R::thermalPressure || reason == R::lowPowerMode ||
                           reason == R::batteryPower || reason == R::queueOrder;
        EXPECT_EQ(relatedSearchKeepsRunNow(reason), keeps) << rawValue(reason);
    }
}

TEST(RelatedSearchTexts, MissingFoldersComeFirstThenTheFileManagersOrder) {
    test::TempFolder root;
    // The names are picked so that plain byte order gives the wrong answer. It would yield "Talk
    // 10", "Talk 2", "alpha", while the expected order ignores case and compares the digits as
    // numbers: "alpha", "Talk 2", "Talk 10".
    for (const char* name : {"Talk 10", "Talk 2", "alpha"}) std::filesystem::create_directories(root / name);
    const auto path = [&](const char* name) { return (root / name).string(); };
    // Two of these paths are not created, and "alpha" is given twice. The missing ones move to the
    // front and are sorted among themselves, and the duplicate is kept, so six paths in means six
    // paths out.
    const std::vector<std::string> given{path("Talk 10"), path("gone b"), path("alpha"), path("Talk 2"), path("Gone a"),
                                         path("alpha")};
    EXPECT_EQ(relatedSearchFolderOrder(given),
              (std::vector<std::string>{path("Gone a"), path("gone b"), path("alpha"), path("alpha"), path("Talk 2"),
                                        path("Talk 10")}));
    // A file is no folder.
    std::ofstream(root / "file.m4a") << "x";
    // By name "alpha" would come before "file.m4a". The file leads because a path that exists but
    // is not a directory is grouped with the missing folders.
    EXPECT_EQ(relatedSearchFolderOrder({path("alpha"), path("file.m4a")}),
              (std::vector<std::string>{path("file.m4a"), path("alpha")}));
    // The root has no last part to show, so its name is the path itself and not an empty text.
    EXPECT_EQ(relatedSearchFolderName("/"), "/");
    EXPECT_EQ(relatedSearchFolderName("/Volumes/Talks/Week 1/"), "Week 1");
}

// Both failures are made from the same exception, so whatever differs between them comes from the
// function that was called. The exception's own text, "boom", does not appear in either
// description.
TEST(RelatedSearchTexts, FailuresCarryTheIndexCodeAndTheirTexts) {
    const auto error = std::make_exception_ptr(std::runtime_error("boom"));
    const auto update = relatedSearchUpdateFailure(error);
    // The description joins the message and the code with a blank line, so the code is part of the
    // text compared here.
    EXPECT_EQ(update.errorDescription(), "Related Search could not finish updating. Keyword search still works.\n\nCode: TVR-IDX-0004");
    EXPECT_EQ(update.presentation.title, "Related Search Update Failed");
    EXPECT_EQ(update.recoverySuggestion(), "Check available storage and model availability, then choose Retry.");
    EXPECT_EQ(update.operation, TovrinOperationID::embedding);
    EXPECT_EQ(update.diagnosticContext.stage(), TovrinDiagnosticStage::updateIndex);
    const auto runNow = relatedSearchRunNowFailure(error);
    EXPECT_EQ(runNow.presentation.title, "Could Not Prioritize Related Search");
    EXPECT_EQ(runNow.errorDescription(), "Related Search preparation was not changed.\n\nCode: TVR-IDX-0004");
    // The id is made for each failure and not derived from the error: two failures from one
    // exception must still be told apart.
    EXPECT_NE(update.correlationID, runNow.correlationID);
    // Unlike the correlation id, this one is fixed. Comparing it with a literal makes a change to
    // how it is derived show up here.
    EXPECT_EQ(prepareRelatedSearchActivityID().lowercase(), "8c0d6d3c-09a2-5423-9a86-72bed31df46d");
}

}  // namespace
}  // namespace tovrin
