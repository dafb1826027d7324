// The panel's sections around its rows over replayed timelines: the
// partial-transcript banner per file, the selection summary and the spans
// published to the host, the Moment save's answers against a scripted tag
// controller, and malformed steps.
#include "Tovrin/tags/tag_controller/user_tag_controller.h"
#include "Tovrin/transcriptpanel/transcript_panel_replay.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovrin {
namespace {

// Alpha ends at 2 where Beta starts, and Beta ends at 3, seven seconds before Gamma. One list
// therefore gives both rows that merge into a span and rows that stay apart, and changing a time
// here changes the expected sums below.
const Json kStackRows = Json::parse(R"([
    {"index": 0, "startSeconds": 0, "durationSeconds": 2, "text": "Alpha"},
    {"index": 1, "startSeconds": 2, "durationSeconds": 1, "text": "Beta"},
    {"index": 2, "startSeconds": 10, "durationSeconds": 2, "text": "Gamma"}
])");

// Both steps and expected hold the text of a JSON array, paired by position. An empty object in
// expected checks nothing for its step but must still be there to keep the pairing.
struct StackTimeline {
    const char* name;
    const char* steps;
    const char* expected;  // one object per step, only the fields to check
};

// An expected object names only the fields it checks, at every depth.
void expectFields(const Json& actual, const Json& expected, const std::string& where) {
    // Only objects are matched loosely. Arrays, numbers, strings and null compare whole, so a list
    // of spans must agree in length and in each field of its entries.
    if (!expected.is_object() || !actual.is_object()) {
        EXPECT_EQ(actual, expected) << where;
        return;
    }
    for (const auto& [field, value] : expected.items()) {
        // A null in expected still needs the field to be present, so "banner":null does not pass
        // for a record without a banner field. The check also keeps at() from throwing, and the
        // other fields are still compared.
        if (!actual.contains(field)) {
            ADD_FAILURE() << where << " has no " << field;
            continue;
        }
        // The path grows with the depth, so a mismatch reads like "step 4.banner.retry".
        expectFields(actual.at(field), value, where + "." + field);
    }
}

void runStackTimelines(const std::vector<StackTimeline>& timelines) {
    // Both files carry the same rows, so a difference after opening the other one comes from the
    // panel's state and not from the transcript.
    const Json segments = {{"one.mov", kStackRows}, {"two.mov", kStackRows}};
    for (const StackTimeline& t : timelines) {
        SCOPED_TRACE(t.name);
        const Json steps = Json::parse(t.steps);
        const Json expected = Json::parse(t.expected);
        // The loop below indexes both arrays with one counter, so their sizes must agree first.
        // ASSERT leaves the whole function, which means a miscounted timeline also keeps the later
        // ones in the list from running.
        ASSERT_EQ(steps.size(), expected.size());
        const Json records = runTranscriptPanelReplay(segments, {{"steps", steps}});
        ASSERT_EQ(records.size(), steps.size());
        for (std::size_t i = 0; i < records.size(); ++i) expectFields(records[i], expected[i], "step " + std::to_string(i + 1));
    }
}

// Times drop their fraction and show hours only when there are some: 70.9 reads 01:10, 300 reads
// 05:00 and 3725 reads 01:02:05. A status without a failure code shows TVR-TRN-0003. The status
// sent for two.mov while one.mov is loaded stays hidden until two.mov is opened. Retry counts only
// after retryRemaining has switched it on: retried is 0 before and 1 after, and it still reads 1
// once the banner is gone.
TEST(TranscriptStackReplay, TheBannerShowsOnlyForThePartialStatusOfTheLoadedFile) {
    runStackTimelines({
        {"another file's partial status, the loaded file's, a code, no code, then complete",
         R"([{"open":"one.mov"},{"complete":true},
             {"transcriptStatus":{"file":"two.mov","kind":"partial","finalizedThrough":5,"duration":9}},
             {"transcriptStatus":{"file":"one.mov","kind":"partial","finalizedThrough":70.9,"duration":300,
                                  "failureCode":"TVR-TRN-0042"}},
             {"retry":true},{"retryRemaining":true},{"retry":true},
             {"transcriptStatus":{"file":"one.mov","kind":"partial","finalizedThrough":3725,"duration":4000}},
             {"transcriptStatus":{"file":"one.mov","kind":"transcribed"}},{"retry":true},
             {"open":"two.mov"},{"transcriptStatus":{"file":"two.mov","kind":null}},{"open":null}])",
         R"([{"banner":null},{"banner":null},{"banner":null},
             {"banner":{"progress":"Tovrin transcribed through 01:10 of 05:00. The remaining audio could not be completed.",
                        "errorCode":"Error code: TVR-TRN-0042","retry":false}},
             {"retried":0},{"banner":{"retry":true}},{"retried":1},
             {"banner":{"progress":"Tovrin transcribed through 01:02:05 of 01:06:40. The remaining audio could not be completed.",
                        "errorCode":"Error code: TVR-TRN-0003","retry":true}},
             {"banner":null},{"retried":1},
             {"banner":{"progress":"Tovrin transcribed through 00:05 of 00:09. The remaining audio could not be completed."}},
             {"banner":null},{"banner":null}])"},
    });
}

// For spans, null means the step published nothing and [] means it published an empty list. A
// single selected row has a summary but publishes [], while two touching rows publish one merged
// span. Padding is clamped to the media: with 0.5, Alpha's 0 to 2 becomes 0 to 2.5 and Gamma's 10
// to 12 becomes 9.5 to 12, together 00:05. Setting the same padding again publishes nothing.
TEST(TranscriptStackReplay, TheSummaryCountsRowsAndMomentsAndTheSpansFollowSelectionAndPadding) {
    // The clear timeline runs clearSelection first without clip export, where it leaves row 0 and
    // the anchor in place. The shift click on row 1 then extends from that anchor to [0,1], and
    // only the second clear, with the bar up, empties both.
    runStackTimelines({
        {"without clip export: no bar, and every selection change publishes no spans",
         R"([{"open":"one.mov"},{"complete":true},{"select":[0,1]},{"click":2},{"tick":1}])",
         R"([{"summary":null,"spans":null},{"spans":null},{"summary":null,"spans":[]},{"summary":null,"spans":[]},
             {"spans":null}])"},
        {"one row reads plural; touching rows merge; rows apart give a span each; padding republishes",
         R"([{"open":"one.mov"},{"complete":true},{"clipExports":true},{"mediaDuration":12},{"select":[0]},
             {"select":[0,1]},{"select":[0,2]},{"padding":0.5},{"padding":0.5},{"select":[0,1,2]}])",
         R"([{},{},{"summary":null},{},
             {"summary":{"title":"1 transcript segments selected","detail":"1 Moment \u00b7 00:02"},"spans":[]},
             {"summary":{"title":"2 transcript segments selected","detail":"1 Moment \u00b7 00:03"},
              "spans":[{"start":0.0,"end":3.0,"text":"Alpha Beta"}]},
             {"summary":{"detail":"2 Moments \u00b7 00:04"},
              "spans":[{"start":0.0,"end":2.0,"text":"Alpha"},{"start":10.0,"end":12.0,"text":"Gamma"}]},
             {"summary":{"detail":"2 Moments \u00b7 00:05"},
              "spans":[{"start":0.0,"end":2.5,"text":"Alpha"},{"start":9.5,"end":12.0,"text":"Gamma"}]},
             {"spans":null},
             {"summary":{"title":"3 transcript segments selected","detail":"2 Moments \u00b7 00:06"}}])"},
        {"Clear empties the selection and the anchor; it is on the bar only; appearing publishes none",
         R"([{"open":"one.mov"},{"complete":true},{"click":0},{"clearSelection":true},{"clipExports":true},
             {"click":1,"modifiers":["shift"]},{"clearSelection":true},{"appear":true}])",
         R"([{},{},{"selected":[0],"anchor":0},{"selected":[0],"anchor":0},{},
             {"selected":[0,1],"summary":{"title":"2 transcript segments selected"}},
             {"selected":[],"anchor":null,"summary":null,"spans":[]},{"spans":[]}])"},
        {"leaving the screen sends no spans and keeps the selection; without clip export too",
         R"([{"open":"one.mov"},{"complete":true},{"clipExports":true},{"mediaDuration":12},{"select":[0,2]},
             {"disappear":true},{"clipExports":false},{"disappear":true}])",
         R"([{},{},{},{},{"spans":[{"start":0.0,"end":2.0,"text":"Alpha"},{"start":10.0,"end":12.0,"text":"Gamma"}]},
             {"selected":[0,2],"spans":[]},{},{"selected":[0,2],"spans":[]}])"},
    });
}

TEST(TranscriptStackReplay, AMomentSaveAnswersWhatTheTagControllerDid) {
    // No step below names this tag. The replay supplies it when tagIDs is left out, so the
    // constant has to match that default.
    const std::string tag = "7D1A8B52-0C4E-4F0B-9A57-2F4C1F0E9B10";  // as the id reads back
    // The change as the controller should receive it: old is the step's range, new its start and
    // end, and the opened name one.mov arrives as a full path.
    const Json asked = {{"file", "/replay/one.mov"},
                        {"tagIDs", {tag}},
                        {"old", {10.0, 20.0}},
                        {"new", {11.0, 18.5}},
                        {"actionName", "Edit Moment"}};
    // Only "ok" answers true. An absent controller refuses without a message, while the other
    // refusals carry the controller's own constants, so rewording a message does not break the
    // test.
    const struct {
        const char* controller;
        Json answer;
        Json message;
    } cases[] = {
        {"ok", true, nullptr},
        {"absent", false, nullptr},
        {"busy", false, UserTagController::kBusyChangeMessage},
        {"verifyFails", false, UserTagController::kStorageUnreadableChangeMessage},
        {"noSource", false, UserTagController::kStaleChangeMessage},
        {"changeFails", false, UserTagController::kChangeFailedMessage},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.controller);
        const Json steps = {{{"open", "one.mov"}},
                            {{"saveMoment",
                              {{"controller", c.controller}, {"range", {10, 20}}, {"start", 11}, {"end", 18.5}}}},
                            {{"tick", 1}}};
        // Here the rows are passed as a bare array, where the timelines above pass an object keyed
        // by file name.
        const Json records = runTranscriptPanelReplay(kStackRows, {{"steps", steps}});
        ASSERT_EQ(records.size(), 3u);
        const Json& save = records[1].at("save");
        EXPECT_EQ(save.at("answer"), c.answer);
        EXPECT_EQ(save.at("message"), c.message);
        // The request is recorded even when the controller refuses it; only an absent controller
        // leaves it null. The std::string is needed because comparing two const char* would
        // compare addresses.
        EXPECT_EQ(save.at("change"), std::string(c.controller) == "absent" ? Json(nullptr) : asked);
        EXPECT_EQ(records[2].at("save"), nullptr) << "reported once";
    }

    // Refused before the controller is asked: no tags, a range that is none.
    for (const Json& save : {Json{{"range", {10, 20}}, {"start", 11}, {"end", 18}, {"tagIDs", Json::array()}},
                             Json{{"range", {10, 20}}, {"start", 11}, {"end", 18}, {"tagIDs", {"not-a-uuid"}}},
                             Json{{"range", {10, 20}}, {"start", 18}, {"end", 11}},
                             Json{{"range", {10, 20}}, {"start", -1}, {"end", 11}}}) {
        SCOPED_TRACE(save.dump());
        const Json records = runTranscriptPanelReplay(kStackRows, {{"steps", {{{"saveMoment", save}}}}});
        // The answer has the same shape as for an absent controller: false, with no message and no
        // recorded change. An id that is not a UUID is refused like an empty list, and an end
        // before the start or a negative start counts as no range.
        EXPECT_EQ(records[0].at("save"), (Json{{"answer", false}, {"message", nullptr}, {"change", nullptr}}));
    }
}

// These steps throw instead of giving a record. A reversed "range" such as [5,1] is malformed,
// whereas a reversed start and end is a valid step that the Moment test sees answered with false.
TEST(TranscriptStackReplay, AMalformedStackStepNamesItself) {
    for (const char* step : {
             R"({"padding":-1})",
             R"({"padding":"wide"})",
             R"({"clipExports":1})",
             R"({"select":[1.5]})",
             R"({"transcriptStatus":{"kind":"partial"}})",
             R"({"transcriptStatus":{"file":"one.mov","kind":"partial","duration":3}})",
             R"({"transcriptStatus":{"file":"one.mov","kind":"halfway"}})",
             R"({"saveMoment":{"controller":"sleepy","range":[1,2],"start":1,"end":2}})",
             R"({"saveMoment":{"range":[5],"start":1,"end":2}})",
             R"({"saveMoment":{"range":[5,1],"start":1,"end":2}})",
             R"({"saveMoment":{"range":[1,2],"start":1}})",
         }) {
        SCOPED_TRACE(step);
        // The valid open comes first, so the bad step is number 2 and the message has to count
        // from one.
        const Json steps = {{{"open", "one.mov"}}, Json::parse(step)};
        try {
            runTranscriptPanelReplay(kStackRows, {{"steps", steps}});
            ADD_FAILURE() << "accepted";
        } catch (const std::invalid_argument& error) {
            // Calling rfind with position 0 can match only at the very start, so this is a prefix
            // test. The rest of the message is left free, and an exception of another type is not
            // caught here and fails the test.
            EXPECT_EQ(std::string(error.what()).rfind("step 2: ", 0), 0u) << error.what();
        }
    }
}

}  // namespace
}  // namespace tovrin
