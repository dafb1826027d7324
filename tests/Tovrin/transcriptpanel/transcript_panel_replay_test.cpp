/*
 * These tests run scripted timelines through runTranscriptPanelReplay, which takes the transcript
 * rows per file and a list of steps and returns one JSON record per step. Steps stand for what
 * happens to the panel: files opening, loads completing, keys, clicks, typing, time passing and
 * playback ticks. State carries over from step to step, so the order within a script is part of
 * the case, and a load finishes only at a complete step. Expected records name just the fields of
 * interest, and the comparison ignores the rest. The last test checks that malformed input raises
 * std::invalid_argument.
 */
#include "Tovrin/transcriptpanel/transcript_panel_replay.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace tovrin {
namespace {

const Json kRows = Json::parse(R"([
    {"index": 0, "startSeconds": 0, "durationSeconds": 2, "text": "hello budget"},
    {"index": 1, "startSeconds": 3, "durationSeconds": 2, "text": "the plan"},
    {"index": 2, "startSeconds": 6, "durationSeconds": 2, "text": "budget again"},
    {"index": 3, "startSeconds": 9, "durationSeconds": 2, "text": "thanks"}
])");

// Each timeline is a list of steps with the fields expected after each.
struct Timeline {
    const char* name;
    // A JSON array held as text and parsed inside the test, so a script can be read as a sequence
    // of events.
    const char* steps;
    const char* expected;  // one object per step, only the fields to check
};

// In the find timeline, typing settles only after a pause: 0.1 leaves the settled text unchanged,
// and a further 0.05 makes it "budget". The matches are rows 0 and 2, and activeMatch is a
// position among them, so stepping +1, +1, -1 from 0 gives 1, then 0, then 1 by wrapping at both
// ends. Select All then takes the matching rows {0, 2}, not all four.
TEST(TranscriptPanelReplay, TimelinesOfKeysClicksLoadsAndFind) {
    // Loads complete in the order they were opened: with b.mov opened while a.mov loads, the first
    // complete leaves the list empty and still loading, and the second shows row 7. A corpus
    // change for /replay keeps rows and selection until its complete step, which clears the
    // selection. The page size is one less than the number of visible rows but at least 1: three
    // rows give 2, four give 3, one gives 1.
    const Timeline timelines[] = {
        {"keys move the focus and Return plays",
         R"([{"open":"a.mov"},{"complete":true},{"focus":true},{"key":"Down"},{"key":"Down"},{"key":"Return"},
             {"key":"Ctrl+Down"},{"key":"End"},{"key":"Space"}])",
         R"([{"isLoading":true,"rows":[]},{"isLoading":false,"rows":[0,1,2,3]},{"focus":null},
             {"focus":0,"time":null},{"focus":1,"time":null},{"focus":1,"lastActivated":1,"time":3.0},
             {"focus":1,"time":null},{"focus":3},{"lastActivated":3,"time":9.0}])"},
        {"keys without list focus do nothing",
         R"([{"open":"a.mov"},{"complete":true},{"key":"Down"}])", R"([{},{},{"focus":null}])"},
        {"clicks select, the time column plays, a double click plays with modifiers",
         R"([{"open":"a.mov"},{"complete":true},{"timeColumn":30},{"click":1},{"click":3,"modifiers":["shift"]},
             {"click":2,"modifiers":["ctrl"]},{"click":0,"x":20},{"click":2,"x":20,"modifiers":["shift"]},
             {"click":3,"double":true,"modifiers":["ctrl"]}])",
         R"([{},{},{},{"selected":[1],"anchor":1,"focus":1,"tagAction":true},{"selected":[1,2,3],"anchor":1,"focus":3},
             {"selected":[1,3],"focus":2},{"selected":[1,3],"focus":0,"lastActivated":0,"time":0.0},
             {"selected":[2],"anchor":2,"focus":2,"time":null},
             {"selected":[2],"focus":3,"lastActivated":3,"time":9.0}])"},
        {"several selected: arrows step through the selection and play",
         R"([{"open":"a.mov"},{"complete":true},{"click":0,"modifiers":["ctrl"]},{"click":2,"modifiers":["ctrl"]},
             {"key":"Up"},{"key":"Up"},{"key":"Down"}])",
         R"([{},{},{},{"selected":[0,2],"focus":2},{"focus":0,"time":0.0},{"focus":0,"time":0.0},
             {"focus":2,"lastActivated":2,"time":6.0}])"},
        {"find settles after the pause; matches step and wrap; Select All takes the matches",
         R"([{"open":"a.mov"},{"complete":true},{"type":"b"},{"type":"budget"},{"advance":0.1},{"advance":0.05},
             {"stepMatch":1},{"stepMatch":1},{"stepMatch":-1},{"selectAll":true}])",
         R"([{"findActions":null},{"findActions":{"canStep":false}},{"settledText":""},{"settledText":""},
             {"settledText":""},{"settledText":"budget","activeMatch":0,"findActions":{"canStep":true}},
             {"activeMatch":1},{"activeMatch":0},{"activeMatch":1},
             {"selected":[0,2],"anchor":2,"focus":2,"tagAction":true}])"},
        {"a corpus change reloads keeping the rows, then resets the selection",
         R"([{"open":"a.mov"},{"complete":true},{"selectAll":true},{"corpusChange":{"folders":["/elsewhere"]}},
             {"corpusChange":{"phase":"rebuilding"}},{"corpusChange":{"folders":["/replay"]}},{"complete":true}])",
         R"([{},{},{"selected":[0,1,2,3]},{"selected":[0,1,2,3],"isLoading":false},{"selected":[0,1,2,3]},
             {"selected":[0,1,2,3],"isLoading":false,"rows":[0,1,2,3]},{"selected":[],"focus":null}])"},
        {"another file while loading never shows the first file's rows",
         R"([{"open":"a.mov"},{"type":"plan"},{"open":"b.mov"},{"complete":true},{"complete":true}])",
         R"([{},{"searchText":"plan"},{"searchText":"","isLoading":true},{"isLoading":true,"rows":[]},
             {"isLoading":false,"rows":[7]}])"},
        {"each host: not focused its own keys run; focused every command is consumed and Return plays",
         R"([{"open":"a.mov"},{"complete":true},{"key":"Down","host":"video"},{"focus":true},
             {"key":"Down","host":"audio"},{"key":"Return","host":"video"},{"key":"Down","host":"gallery"},
             {"key":"Return","host":"gallery"},{"key":"Return","host":"gallery","player":false},
             {"key":"Ctrl+Down","host":"audio"},{"key":"Tab","host":"gallery"},{"key":"Shift+Return","host":"audio"}])",
         R"([{"host":null},{},{"focus":null,"host":{"consumed":false,"seek":null,"play":false,"ownKeys":true}},{},
             {"focus":0,"host":{"consumed":true,"seek":null,"play":false,"ownKeys":false}},
             {"host":{"consumed":true,"seek":0.0,"play":true,"ownKeys":false}},
             {"focus":1,"host":{"consumed":true,"seek":null,"play":false,"ownKeys":false}},
             {"host":{"consumed":true,"seek":3.0,"play":true,"ownKeys":false}},
             {"lastActivated":1,"host":{"consumed":true,"seek":null,"play":false,"ownKeys":false}},
             {"focus":1,"host":{"consumed":false,"seek":null,"play":false,"ownKeys":true}},
             {"host":{"consumed":false,"seek":null,"play":false,"ownKeys":true}},
             {"host":{"consumed":true,"seek":3.0,"play":true,"ownKeys":false}}])"},
        {"the gallery pane seeks in whole milliseconds, the viewers to the row's start",
         R"([{"open":"c.mov"},{"complete":true},{"focus":true},{"key":"Home"},{"key":"Return","host":"video"},
             {"key":"Return","host":"gallery"}])",
         R"([{},{},{},{"focus":4},{"host":{"consumed":true,"seek":1.23456,"play":true,"ownKeys":false}},
             {"host":{"consumed":true,"seek":1.235,"play":true,"ownKeys":false}}])"},
        {"visibility reports set the tracker and the page size; a second user scroll changes nothing",
         R"([{"open":"a.mov"},{"complete":true},{"visible":[0,1,2]},{"visible":[3]},{"visible":[0,1,2,3]},
             {"userScroll":4},{"userScroll":-2},{"timeColumn":30},{"timeColumn":20}])",
         R"([{"pageSize":10},{"isFollowSuspended":false},{"visibleIDs":[0,1,2],"pageSize":2},
             {"visibleIDs":[3],"pageSize":1},{"visibleIDs":[0,1,2,3],"pageSize":3},
             {"isFollowSuspended":true,"follow":"suspended"},{"isFollowSuspended":true},
             {"timeColumnWidth":30.0},{"timeColumnWidth":30.0}])"},
        {"no media clears the rows and keeps the find text",
         R"([{"open":"a.mov"},{"complete":true},{"type":"plan"},{"open":null}])",
         R"([{},{},{},{"rows":[],"searchText":"plan","isLoading":false,"findActions":null}])"},
    };
    // Rows keyed by the path used in the open steps. The index of b.mov, 7, doesn't occur in
    // a.mov, so rows from the wrong file would be noticed. The start in c.mov has more than three
    // decimals to show the rounding: the gallery host seeks to 1.235, the video host to 1.23456.
    // Both of these rows also leave out the duration, which a row may do.
    const Json segments = {{"a.mov", kRows},
                           {"b.mov", Json::parse(R"([{"index":7,"startSeconds":1,"text":"other file"}])")},
                           {"c.mov", Json::parse(R"([{"index":4,"startSeconds":1.23456,"text":"late start"}])")}};
    for (const Timeline& t : timelines) {
        SCOPED_TRACE(t.name);
        const Json steps = Json::parse(t.steps);
        const Json expected = Json::parse(t.expected);
        // Steps and expectations are paired by position, so an empty {} holds the place of a step
        // with nothing to check. A difference in length would shift the pairs or index past the
        // end of expected.
        ASSERT_EQ(steps.size(), expected.size());
        const Json records = runTranscriptPanelReplay(segments, {{"steps", steps}});
        // Guards the loop below, which uses the number of records to index expected.
        ASSERT_EQ(records.size(), steps.size());
        // Looking a field up with at throws if the record lacks it, so an expected null means the
        // field is present and null, not absent. The step number in the message counts from one.
        for (std::size_t i = 0; i < records.size(); ++i)
            for (const auto& [field, value] : expected[i].items())
                EXPECT_EQ(records[i].at(field), value) << "step " << i + 1 << " " << field;
    }
}

// A tick always updates the current row, but a reveal follows only if following is on and the row
// is hidden. With rows 0 and 1 visible, tick 1 reveals nothing and tick 6.5 reveals row 2; after a
// user scroll, tick 9 moves current to 3 without a reveal. Jump to Current, switching following
// back on and an external scroll all resume it with a centred reveal. Moving the focus pauses
// following unless the target is the current or last activated row.
TEST(TranscriptPanelReplay, TimelinesOfPlaybackFollowingAndEmptyStates) {
    // The external scroll to 9.5 reveals row 3 while the header still reports interval 2, because
    // the playback position stays where tick 6 put it. Reduce motion drops "animated" from the
    // reveal and changes nothing else about it. In the message timeline, the folder setting takes
    // precedence over the file's status, and having no media takes precedence over both.
    const Timeline timelines[] = {
        {"ticks reveal only hidden rows; a user scroll pauses; Jump to Current centres",
         R"([{"open":"a.mov"},{"complete":true},{"visible":[0,1]},{"tick":1},{"tick":6.5},{"userScroll":true},
             {"tick":9},{"jumpToCurrent":true}])",
         R"([{},{"follow":"following"},{},{"current":0,"reveal":null,"signposts":[]},
             {"current":2,"reveal":"follow 2 animated","signposts":["Follow reveal"]},
             {"follow":"suspended","header":"Paused, current interval 2, activated -1"},
             {"current":3,"reveal":null,"signposts":[]},
             {"follow":"following","reveal":"center 3 animated","signposts":["Requested reveal"]}])"},
        {"reduce motion; off and on again; an external request resumes",
         R"([{"open":"a.mov"},{"complete":true},{"visible":[0]},{"reduceMotion":true},{"tick":3.5},
             {"toggleFollow":true},{"tick":6},{"toggleFollow":true},{"userScroll":true},{"externalScroll":9.5}])",
         R"([{},{},{},{},{"reveal":"follow 1"},{"follow":"off","reveal":null},{"reveal":null},
             {"follow":"following","reveal":"center 2"},{"follow":"suspended"},
             {"follow":"following","reveal":"center 3","header":"Following, current interval 2, activated -1"}])"},
        {"focus on the current or activated row keeps following; elsewhere pauses",
         R"([{"open":"a.mov"},{"complete":true},{"visible":[0,1,2]},{"tick":3},{"moveFocus":1},{"activate":2},
             {"moveFocus":2},{"moveFocus":3},{"activate":3}])",
         R"([{},{},{},{},{"follow":"following","reveal":null},{},{"follow":"following"},
             {"follow":"suspended","reveal":"least 3"},
             {"follow":"following","reveal":null,"header":"Following, current interval 1, activated 3"}])"},
        {"the message follows the status, the folder setting and the media",
         R"([{"open":"c.mov"},{"complete":true},{"status":{"kind":"queued"}},{"status":{"kind":"transcribing"}},
             {"status":{"kind":"failed","reason":"no decoder"}},{"status":{"kind":"noAudio"}},
             {"status":{"kind":"transcribed"}},{"folderTranscription":false},{"open":null}])",
         R"([{"emptyMessage":null},{"emptyMessage":"This file hasn\u2019t been transcribed yet."},
             {"emptyMessage":"This file is queued for transcription."},
             {"emptyMessage":"Transcribing now. Segments appear when it finishes."},
             {"emptyMessage":"Transcription failed: no decoder"},
             {"emptyMessage":"This file has no audio track to transcribe."},
             {"emptyMessage":"This file hasn\u2019t been transcribed yet."},
             {"emptyMessage":"Turn on Transcription in Folder Intelligence to index this folder\u2019s audio."},
             {"emptyMessage":"No media file is loaded."}])"},
    };
    for (const Timeline& t : timelines) {
        SCOPED_TRACE(t.name);
        const Json steps = Json::parse(t.steps);
        const Json expected = Json::parse(t.expected);
        ASSERT_EQ(steps.size(), expected.size());
        // Only a.mov has rows here. The message timeline opens c.mov, whose load therefore
        // completes with an empty list, and that is what brings up the empty message; while the
        // load is pending the message is null.
        const Json records = runTranscriptPanelReplay({{"a.mov", kRows}}, {{"steps", steps}});
        // Has to stop the test on a mismatch, since the loop below reads expected by record
        // position.
        ASSERT_EQ(records.size(), steps.size());
        for (std::size_t i = 0; i < records.size(); ++i)
            for (const auto& [field, value] : expected[i].items())
                EXPECT_EQ(records[i].at(field), value) << "step " << i + 1 << " " << field;
    }
}

TEST(TranscriptPanelReplay, MalformedScriptsAreRefusedWithTheStep) {
    // Each script has one defect: no steps, an unknown step, a complete with no file opened, an
    // unknown key modifier, host, phase or status, a value of the wrong type, or a negative time.
    // They are all valid JSON, so the refusal has to come from the replay and not from the parser.
    const char* scripts[] = {
        R"({})",
        R"({"steps":[{"dance":true}]})",
        R"({"steps":[{"complete":true}]})",
        R"({"steps":[{"key":"Hyper+Q"}]})",
        R"({"steps":[{"click":"two"}]})",
        R"({"steps":[{"advance":-1}]})",
        R"({"steps":[{"corpusChange":{"phase":"later"}}]})",
        R"({"steps":[{"click":1,"modifiers":["cmd"]}]})",
        R"({"steps":[{"tick":"soon"}]})",
        R"({"steps":[{"visible":[1,"two"]}]})",
        R"({"steps":[{"status":{"kind":"later"}}]})",
        R"({"steps":[{"status":{"kind":"failed","reason":3}}]})",
        R"({"steps":[{"moveFocus":null}]})",
        R"({"steps":[{"key":"Down","host":"tv"}]})",
        R"({"steps":[{"key":"Down","host":"gallery","player":"yes"}]})",
    };
    for (const char* script : scripts) {
        SCOPED_TRACE(script);
        // A JSON syntax error has a different exception type, so a typo in a script above would
        // fail this check instead of satisfying it.
        EXPECT_THROW(runTranscriptPanelReplay(kRows, Json::parse(script)), std::invalid_argument);
    }
    // The step list is empty, which leaves the row with a text index as the only thing to refuse.
    EXPECT_THROW(runTranscriptPanelReplay(Json::parse(R"([{"index":"x"}])"), Json{{"steps", Json::array()}}),
                 std::invalid_argument);
}

}  // namespace
}  // namespace tovrin
