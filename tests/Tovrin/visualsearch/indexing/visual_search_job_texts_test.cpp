/*
 * Pins the exact user-visible wording of Visual Search job texts, from queueing and preparing
 * through pauses to the final result. Most tests run a table of inputs against complete strings,
 * so any change in punctuation, plural or folder naming fails. Folders are given as paths, and the
 * texts show only the last path component.
 */
#include "Tovrin/visualsearch/indexing/visual_search_job_texts.h"

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using R = IntelligenceDeferralReason;
using Folders = std::vector<std::string>;

TEST(VisualSearchJobTexts, Summaries) {
    // Only a count of 1 is singular; 0 takes the plural. Without folders the “ · ” part
    // disappears. Repeated folders count once: Trips, Pets, Trips are two distinct folders, hence
    // “Trips” + 1 other folder.
    const struct {
        std::int64_t count;
        Folders folders;
        const char* summary;
    } cases[] = {
        {1, {}, "1 visual asset"},
        {0, {}, "0 visual assets"},
        {2, {"/Media/Trips"}, "2 visual assets · “Trips”"},
        {3, {"/Media/Trips", "/Media/Pets", "/Media/Trips"}, "3 visual assets · “Trips” + 1 other folder"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(visualAssetSummary(c.count, c.folders), c.summary);
        // The queueing phase must wrap the very same summary, so one expected string checks both
        // functions.
        EXPECT_EQ(visualQueueingPhase(c.count, c.folders), std::string("Queueing ") + c.summary + "…");
    }
    EXPECT_EQ(visualPausedPhase(4), "Paused · 4 remaining");
}

TEST(VisualSearchJobTexts, ItemDetailAndPhases) {
    // Position and total are printed as given, with no clamping, so 3 of 2 stays as it is.
    EXPECT_EQ(itemPhaseDetail("/Media/Trips/beach.jpg", 3, 2), "beach.jpg · Trips · 3 of 2");
    // The byte 0xff is not valid UTF-8 and must pass through unchanged. The folder shown is the
    // direct parent, “a b”, spaces included.
    EXPECT_EQ(visualPreparingPhase(itemPhaseDetail("/m/a b/\xff.mov", 1, 1)), "Preparing \xff.mov · a b · 1 of 1");
}

TEST(VisualSearchJobTexts, DeferralMessages) {
    // The doubled and trailing slashes must still give “Trips”. Although two folders are passed,
    // these messages name just the first and add no “other folder” count.
    const Folders trips = {"/Media//Trips/", "/Media/Pets"};
    // The cloud message is the same with or without folders. An unavailable volume has its own
    // sentence when a folder can be named, and otherwise falls back to the general “paused
    // automatically because” form.
    const struct {
        R reason;
        Folders folders;
        std::string message;
    } cases[] = {
        {R::cloudInputUnavailable, trips,
         "A source file is not downloaded to this computer. Download it in the file manager to resume Visual Search."},
        {R::cloudInputUnavailable, {},
         "A source file is not downloaded to this computer. Download it in the file manager to resume Visual Search."},
        {R::volumeUnavailable, trips,
         "The source folder “Trips” is unavailable. Visual Search will resume when the folder is available."},
        {R::capacity, trips, "Visual Search for “Trips” is waiting for another intelligence job. It will resume automatically."},
        {R::queueOrder, trips, "Visual Search for “Trips” is waiting for earlier intelligence work. It will resume automatically."},
        {R::thermalPressure, trips,
         "Visual Search for “Trips” paused automatically because thermal pressure is elevated. It will resume when the "
         "computer is ready."},
        {R::volumeUnavailable, {},
         "Visual Search paused automatically because the source volume is unavailable. It will resume when the computer "
         "is ready."},
        {R::lowPowerMode, {},
         "Visual Search paused automatically because Low Power Mode is enabled. It will resume when the computer is ready."},
    };
    // The reason is printed on failure, since the rows share one assertion.
    for (const auto& c : cases) EXPECT_EQ(deferralMessage(c.reason, c.folders), c.message) << rawValue(c.reason);
}

TEST(VisualSearchJobTexts, FinalMessages) {
    const Folders one = {"/Media/Trips"};
    // With no failures the sentence simply ends; otherwise the failed count follows after a
    // semicolon. The folder part is left out when the list is empty.
    const struct {
        std::int64_t ready, failed;
        Folders folders;
        const char* message;
    } cases[] = {
        {1, 0, one, "1 visual embedding is ready for “Trips”."},
        {0, 0, {}, "0 visual embeddings are ready."},
        {5, 0, {"/a/X", "/a/Y"}, "5 visual embeddings are ready for “X” + 1 other folder."},
        {1, 2, one, "1 visual embeddings are ready for “Trips”; 2 could not be processed."},
        {0, 1, {}, "0 visual embeddings are ready; 1 could not be processed."},
    };
    for (const auto& c : cases) EXPECT_EQ(visualReadyMessage(c.ready, c.failed, c.folders), c.message);
    // Uses the same reason phrase as the deferral message, here in parentheses, and takes no
    // folders.
    EXPECT_EQ(visualYieldedMessage(R::thermalPressure),
              "Visual Search indexing yielded automatically (thermal pressure is elevated). Completed visual embeddings "
              "were kept.");
}

}  // namespace
}  // namespace tovrin
