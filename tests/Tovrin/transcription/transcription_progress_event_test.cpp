/*
 * Checks how a new progress event is merged into the previous one so that what is shown does not
 * move back, and how events are written to and read from JSON. The merge compares stages first,
 * then keeps the larger fraction and processed time. The list of stages has to run in ascending
 * order and each name has to lead back to its stage.
 */
#include "Tovrin/transcription/transcription.h"

#include <gtest/gtest.h>

using namespace tovrin;
using Stage = TranscriptionWorkStage;
using Event = TranscriptionProgressEvent;

namespace {

struct MergeCase {
    const char* name;
    // Absent for the first event of a file, where the merge has nothing to compare with and just
    // brings the values into range.
    std::optional<Event> previous;
    Event next;
    Event expected;
};

TEST(TranscriptionProgressEventTest, MergeNeverGoesBackwards) {
    // In the row with an absent total, the previous event holds 150 processed of 120 and the next
    // 90 with no total. The larger processed time is 150, the kept total is 120, and the result is
    // capped at 120. A later stage is taken over even when its fraction is smaller: 0.2 after 0.5
    // stays at 0.5.
    const std::vector<MergeCase> cases = {
        {"first fraction above one", std::nullopt, {Stage::recognizing, 1.7, {}, {}}, {Stage::recognizing, 1, {}, {}}},
        {"first fraction below zero", std::nullopt, {Stage::recognizing, -0.2, {}, {}}, {Stage::recognizing, 0, {}, {}}},
        {"first negative processed stays present", std::nullopt, {Stage::preparing, 0.1, -3.0, {}}, {Stage::preparing, 0.1, 0.0, {}}},
        {"earlier stage is ignored", Event{Stage::recognizing, 0.3, 10.0, 100.0}, {Stage::extractingAudio, 0.9, 90.0, 100.0},
         {Stage::recognizing, 0.3, 10.0, 100.0}},
        {"smaller fraction keeps the larger", Event{Stage::recognizing, 0.5, 50.0, 100.0}, {Stage::savingSidecar, 0.2, 20.0, 100.0},
         {Stage::savingSidecar, 0.5, 50.0, 100.0}},
        {"absent total keeps the kept total, processed capped", Event{Stage::recognizing, 0.5, 150.0, 120.0},
         {Stage::recognizing, 0.6, 90.0, {}}, {Stage::recognizing, 0.6, 120.0, 120.0}},
        {"both processed at most zero become absent", Event{Stage::preparing, 0, 0.0, {}}, {Stage::preparing, 0, -1.0, {}},
         {Stage::preparing, 0, {}, {}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Event::merged(c.previous, c.next), c.expected) << c.name;
    }
}

TEST(TranscriptionProgressEventTest, JsonRoundTripAndStrictReading) {
    const Event event{Stage::updatingIndex, 0.25, 12.5, std::nullopt};
    const Json j = event.toJson();
    // Keys come out sorted, and the absent total is left out instead of being written as null.
    EXPECT_EQ(j.dump(), R"({"fileFraction":0.25,"processedMediaSeconds":12.5,"stage":"updatingIndex"})");
    EXPECT_EQ(Event::fromJson(j), event);
    // Reading is more lenient than writing: a null total counts as absent, and a whole number is
    // accepted as the fraction.
    EXPECT_EQ(Event::fromJson(Json::parse(R"({"stage":"settling","fileFraction":1,"totalMediaSeconds":null})")),
              (Event{Stage::settling, 1, {}, {}}));
    EXPECT_THROW(Event::fromJson(Json::parse(R"({"stage":"done","fileFraction":1})")), json::DecodingError);
    EXPECT_THROW(Event::fromJson(Json::parse(R"({"stage":"settling"})")), json::DecodingError);
    // Stage names are matched with their case, so a capital letter makes the name unknown.
    EXPECT_EQ(transcriptionWorkStageFromRaw("Recognizing"), std::nullopt);
    for (std::size_t i = 1; i < kAllTranscriptionWorkStages.size(); ++i) {
        // Starts at 1 because each stage is compared with the one before it in the list.
        EXPECT_LT(static_cast<int>(kAllTranscriptionWorkStages[i - 1]), static_cast<int>(kAllTranscriptionWorkStages[i]));
        EXPECT_EQ(transcriptionWorkStageFromRaw(rawValue(kAllTranscriptionWorkStages[i])), kAllTranscriptionWorkStages[i]);
    }
}

}  // namespace
