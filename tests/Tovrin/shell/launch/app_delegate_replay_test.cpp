// The delegate over scripted timelines: the initial open, deferred
// delivery, admission, the launch's window search, the command-line verbs
// and menu tracking, each a table of timelines on a virtual clock.
#include "Tovrin/shell/app_delegate_replay.h"

#include <gtest/gtest.h>

#include <sstream>

namespace tovrin {
namespace {

// "<at> <event> <detail>" per event, the detail the event's one telling member.
std::vector<std::string> lines(const Json& result) {
    // The output keeps the order of the events array, so comparing it with an expected list checks
    // sequence as well as content.
    std::vector<std::string> out;
    for (const Json& event : result.at("events")) {
        std::ostringstream line;
        // The stream's default format prints six significant digits: a time of 0.0 reads "0" and
        // 0.75 reads "0.75", and a tiny rounding residue from summed advances does not show. The
        // expected strings depend on this, so changing the precision would break them.
        line << event.at("at").get<double>() << " " << event.at("event").get<std::string>();
        // Members are appended in this fixed order, whatever order the event holds them in, so a
        // window's id comes before an answer, as in "admitted w1 true". An event with none of
        // these keys ends after its name, as in "0 activated".
        for (const char* key : {"window", "urls", "answer", "message", "refusal"}) {
            if (!event.contains(key)) continue;
            const Json& value = event.at(key);
            line << " ";
            // The separating space is already written here, so an empty list leaves a trailing
            // blank. That is why an empty hand-out is expected as "0 consumed " and not "0
            // consumed"; trimming either side would fail those rows.
            if (value.is_array()) {
                std::string joined;
                for (const Json& url : value) joined += (joined.empty() ? "" : ",") + url.get<std::string>();
                line << joined;
            } else if (value.is_string()) {
                // Strings need their own branch because dump() would put quotes around them.
                line << value.get<std::string>();
            } else {
                // Booleans and nulls land here as "true", "false" or "null". A key that is present
                // with a null value therefore still shows, as in "transcriptionAnswered null",
                // while an absent key adds nothing.
                line << value.dump();
            }
        }
        out.push_back(line.str());
    }
    return out;
}

// One table row. The script and the state are JSON text held as pointers to string literals, so
// the row owns neither and both are parsed when the row runs.
struct Timeline {
    const char* name;
    const char* script;
    // The complete list in the format of lines(): one extra, missing or reordered event fails the
    // row, and an empty list demands that the script produce no event.
    std::vector<std::string> events;
    // Members of the final state that must hold.
    const char* state;
};

// Mismatches are reported with EXPECT, so a failing row does not keep later rows from running. An
// exception does: it leaves this function and ends the whole test.
void runTimelines(const std::vector<Timeline>& timelines) {
    for (const Timeline& timeline : timelines) {
        SCOPED_TRACE(timeline.name);
        const Json result = runAppDelegateReplay(Json::parse(timeline.script));
        // The full result is printed on failure because lines() drops every member it does not
        // name.
        EXPECT_EQ(lines(result), timeline.events) << result.dump(1);
        const Json expected = Json::parse(timeline.state);
        // Only the members named by the row are compared, so {} checks nothing about the state. A
        // name that the replay does not report makes at() throw, so a misspelled member cannot
        // pass unnoticed.
        for (const auto& [key, value] : expected.items()) EXPECT_EQ(result.at("state").at(key), value) << key;
    }
}

// The answer expected when filtering leaves a batch empty. The row that uses it wraps its prefix
// in std::string, since two C strings cannot be joined with +.
const char* const kNothingLeft = "Tovrin received no audio or video file to transcribe.";

// The first consume divides two regimes. Before it, opens add up: /a.mov, /a.mov and /b come out
// together, and the fallback is used only if nothing was queued. After it, a second consume
// returns nothing, even with a fallback, and a later open goes to the restoring state or the main
// window. A batch that must wait there is replaced by the next one, not extended.
TEST(AppDelegateReplay, TheInitialOpenAndItsDeliveries) {
    // In the sheet row, /a waits and /b replaces it. The sheet closes at 0.6, nothing happens by
    // 0.7, and the next check at 0.75 delivers /b, after which the timer is gone. Under a modal
    // window the timer is still running after 2 s. In the row without a library window, /b causes
    // no second windowRequested, and "delivered" precedes "admitted" because delivery happens
    // within the admission itself.
    runTimelines({
        {"files before launch completion queue, repeats kept, and are handed out once",
         R"({"steps":[{"do":"open","urls":["/a.mov"]},{"do":"open","urls":["/a.mov"]},
                      {"do":"finishLaunching","urls":["/b"]},{"do":"consume","fallback":"/demo"},
                      {"do":"consume","fallback":"/demo"}]})",
         {"0 consumed /a.mov,/a.mov,/b", "0 consumed "},
         R"({"pendingOpenURLs":[],"didConsumeInitialOpenURLs":true,"hasInitialOpenSignal":true})"},
        {"nothing opened: the fallback alone",
         R"({"steps":[{"do":"finishLaunching"},{"do":"consume","fallback":"/demo"}]})",
         {"0 consumed /demo"},
         R"({"hasInitialOpenSignal":true})"},
        {"while the state restores it takes the request",
         R"({"steps":[{"do":"consume"},{"do":"installHandlers","restorationTakes":true},{"do":"open","urls":["/a"]}]})",
         {"0 consumed ", "0 restorationTook /a"},
         R"({"deferredMainWindowOpenURLs":[]})"},
        {"no library window: one window asked for, the newer batch replaces the older, the admitted window takes it",
         R"({"steps":[{"do":"consume"},{"do":"installHandlers"},{"do":"open","urls":["/a"]},{"do":"open","urls":["/b"]},
                      {"do":"window","id":"w1","key":true},{"do":"admit","id":"w1"}]})",
         {"0 consumed ", "0 windowRequested", "0 activated", "0 madeKey w1", "0 delivered /b", "0 admitted w1 true"},
         R"({"primaryWindow":"w1","hasEstablishedPrimaryWindow":true,"deferredMainWindowOpenURLs":[],
             "isRequestingExternalOpenHost":true})"},
        {"a sheet holds two requests back; the second goes on the first tick after it closes",
         R"({"steps":[{"do":"window","id":"w1"},{"do":"consume"},{"do":"installHandlers"},{"do":"admit","id":"w1"},
                      {"do":"sheet","id":"w1","open":true},{"do":"open","urls":["/a"]},{"do":"open","urls":["/b"]},
                      {"do":"advance","seconds":0.6},{"do":"sheet","id":"w1","open":false},
                      {"do":"advance","seconds":0.1},{"do":"advance","seconds":1}]})",
         {"0 consumed ", "0 admitted w1 true", "0.75 activated", "0.75 madeKey w1", "0.75 delivered /b"},
         R"({"deferredMainWindowOpenURLs":[],"deferredOpenTimer":false})"},
        {"a modal window holds delivery back too",
         R"({"steps":[{"do":"window","id":"w1"},{"do":"consume"},{"do":"installHandlers"},{"do":"admit","id":"w1"},
                      {"do":"modal","open":true},{"do":"open","urls":["/a"]},{"do":"advance","seconds":2}]})",
         {"0 consumed ", "0 admitted w1 true"},
         R"({"deferredMainWindowOpenURLs":["/a"],"deferredOpenTimer":true})"},
        {"a batch deferred before the handlers is delivered once they are installed",
         R"({"steps":[{"do":"window","id":"w1"},{"do":"admit","id":"w1"},{"do":"consume"},{"do":"open","urls":["/a"]},
                      {"do":"installHandlers"}]})",
         {"0 admitted w1 true", "0 consumed ", "0 activated", "0 madeKey w1", "0 delivered /a"},
         R"({"requestedInitialWindow":false,"isRequestingExternalOpenHost":false})"},
    });
}

// Whether a second window is refused depends on the current primary being visible or established.
// Being key establishes it: in the second row w1 became key, so it still wins after it is hidden.
// In the third row w1 was neither visible nor ever key, so w2 takes over. There
// hasEstablishedPrimaryWindow stays false even though delivery recorded "madeKey w2".
TEST(AppDelegateReplay, OnePrimaryWindow) {
    // A refused window is closed later, not within the admission, so the first row advances by 0
    // seconds before it compares the list of windows. Repeating a "window" step with a known id
    // changes that window: the last row uses this to show w1 again after w2 closed, and the open
    // then adopts w1 without a windowRequested event.
    runTimelines({
        {"a second library window while the first is visible is closed, the first kept",
         R"({"steps":[{"do":"window","id":"w1","key":true},{"do":"admit","id":"w1"},{"do":"window","id":"w2"},
                      {"do":"admit","id":"w2"},{"do":"advance","seconds":0}]})",
         {"0 admitted w1 true", "0 closedLater w2", "0 admitted w2 false"},
         R"({"primaryWindow":"w1","hasEstablishedPrimaryWindow":true,"windows":["w1"]})"},
        {"an established primary window refuses a second one even when hidden",
         R"({"steps":[{"do":"window","id":"w1"},{"do":"admit","id":"w1"},{"do":"becomeKey","id":"w1"},
                      {"do":"window","id":"w1","visible":false},{"do":"window","id":"w2"},{"do":"admit","id":"w2"}]})",
         {"0 admitted w1 true", "0 closedLater w2", "0 admitted w2 false"},
         R"({"primaryWindow":"w1"})"},
        {"an old primary neither visible nor established is taken over and the batch goes to the new one",
         R"({"steps":[{"do":"window","id":"w1","visible":false},{"do":"admit","id":"w1"},{"do":"consume"},
                      {"do":"installHandlers"},{"do":"window","id":"w2"},{"do":"admit","id":"w2"},
                      {"do":"open","urls":["/a"]}]})",
         {"0 admitted w1 true", "0 consumed ", "0 admitted w2 true", "0 activated", "0 madeKey w2", "0 delivered /a"},
         R"({"primaryWindow":"w2","hasEstablishedPrimaryWindow":false})"},
        {"after the primary window closes the next one asked is primary",
         R"({"steps":[{"do":"window","id":"w1","key":true},{"do":"admit","id":"w1"},{"do":"close","id":"w1"},
                      {"do":"window","id":"w2"},{"do":"admit","id":"w2"}]})",
         {"0 admitted w1 true", "0 primaryWindowClosed", "0 admitted w2 true"},
         R"({"primaryWindow":"w2"})"},
        {"a request finds a visible window that showed the scene before and adopts it",
         R"({"steps":[{"do":"window","id":"w1","visible":false},{"do":"admit","id":"w1"},{"do":"window","id":"w2"},
                      {"do":"admit","id":"w2"},{"do":"close","id":"w2"},{"do":"window","id":"w1","visible":true},
                      {"do":"consume"},{"do":"installHandlers"},{"do":"open","urls":["/a"]}]})",
         {"0 admitted w1 true", "0 admitted w2 true", "0 primaryWindowClosed", "0 consumed ", "0 activated", "0 madeKey w1",
          "0 delivered /a"},
         R"({"primaryWindow":"w1"})"},
    });
}

// Both kinds of launch search for a window, but a normal one starts after 0.5 s and activates
// after making the window key, while the automation modes activate at 0 and search at once. The
// window is requested once, on the first failed try, and requestedInitialWindow stays true even if
// a window is found afterwards.
TEST(AppDelegateReplay, TheLaunchBringsAWindowForward) {
    // The times fit 21 tries spaced 0.05 s apart. Without a window, the normal launch tries first
    // at 0.5 and last at 0.5 + 20 × 0.05 = 1.5, when the waiting work is released. In demoStudio
    // the tries at 0, 0.05 and 0.1 find nothing, w1 appears at 0.12, and the try at 0.15 brings it
    // forward. Events carry the time they were due, not the end of the advance that reached them.
    runTimelines({
        {"a normal launch looks 0.5 s later",
         R"({"steps":[{"do":"window","id":"w1"},{"do":"finishLaunching"},{"do":"advance","seconds":0.4},
                      {"do":"advance","seconds":0.2}]})",
         {"0.5 madeKey w1", "0.5 activated"},
         R"({"requestedInitialWindow":false})"},
        {"what waits for the bring-forward (Getting Started) comes after it; once it has, at once",
         R"({"steps":[{"do":"window","id":"w1"},{"do":"afterLaunchForward"},{"do":"finishLaunching"},
                      {"do":"afterLaunchForward"},{"do":"advance","seconds":0.6},{"do":"afterLaunchForward"}]})",
         {"0.5 madeKey w1", "0.5 activated", "0.5 afterLaunchForward", "0.5 afterLaunchForward", "0.6 afterLaunchForward"},
         R"({})"},
        {"with no window to bring forward, what waits comes after the last try",
         R"({"steps":[{"do":"afterLaunchForward"},{"do":"finishLaunching"},{"do":"advance","seconds":3}]})",
         {"0.5 windowRequested", "1.5 afterLaunchForward"},
         R"({"requestedInitialWindow":true})"},
        {"automation: at once; with no window one is asked for once in 21 tries; help, minimised and hidden windows do not count",
         R"({"mode":"uiTesting","steps":[{"do":"window","id":"help","identifier":"tovrin-help"},
                      {"do":"window","id":"m","minimised":true},{"do":"window","id":"h","visible":false},
                      {"do":"finishLaunching"},{"do":"advance","seconds":5}]})",
         {"0 activated", "0 windowRequested"},
         R"({"requestedInitialWindow":true})"},
        {"a window that appears during the retries is brought forward and the retries stop",
         R"({"mode":"demoStudio","steps":[{"do":"finishLaunching"},{"do":"advance","seconds":0.12},
                      {"do":"window","id":"w1"},{"do":"advance","seconds":3}]})",
         {"0 activated", "0 windowRequested", "0.15 madeKey w1", "0.15 activated"},
         R"({"requestedInitialWindow":true})"},
    });
}

// A request made before the handlers exist is answered null as soon as it is queued, so a failure
// found later can no longer be its answer and is reported as queuedTranscriptionFailed. With a
// handler installed, the failure message is the answer itself. Failed batches are not queued
// again, hence the count of 0 pending.
TEST(AppDelegateReplay, TheCommandLineVerbs) {
    // Filtering works per file: from /A.MOV, /p.png and /b.wav the image is dropped and the other
    // two stay one batch, apart from /c.m4a. The batch /p.jpg, /n.pdf, /d is answered with the
    // nothing-left message, so the path without an extension does not save it. In the last row a
    // second installHandlers step replaces the behaviour of the first.
    runTimelines({
        {"--open without paths is refused; with paths it routes like an open",
         R"({"steps":[{"do":"openFolders","urls":[]},{"do":"openFolders","urls":["/a"]},{"do":"consume"}]})",
         {"0 refused Tovrin received no folder to open.", "0 activated", "0 consumed /a"},
         R"({})"},
        {"only images and documents are refused; capitals count; before the scene the batches wait and run in order",
         R"({"steps":[{"do":"transcribeOnce","urls":["/p.jpg","/n.pdf","/d"]},
                      {"do":"transcribeOnce","urls":["/A.MOV","/p.png","/b.wav"]},
                      {"do":"transcribeOnce","urls":["/c.m4a"]},{"do":"installHandlers","transcription":"nothingToTranscribe"}]})",
         {std::string("0 transcriptionAnswered ") + kNothingLeft, "0 transcriptionAnswered null", "0 transcriptionAnswered null",
          "0 transcriptionStarted /A.MOV,/b.wav",
          "0 queuedTranscriptionFailed These files already have transcripts or are unavailable. To replace a transcript, use "
          "Re-transcribe in Tovrin.",
          "0 transcriptionStarted /c.m4a",
          "0 queuedTranscriptionFailed These files already have transcripts or are unavailable. To replace a transcript, use "
          "Re-transcribe in Tovrin."},
         R"({"pendingOneTimeTranscriptions":0})"},
        {"with the handler installed its failures are the answer",
         R"({"steps":[{"do":"installHandlers","transcription":"fails"},{"do":"transcribeOnce","urls":["/a.mp3"]},
                      {"do":"installHandlers","transcription":"starts"},{"do":"transcribeOnce","urls":["/a.mp3"]}]})",
         {"0 transcriptionStarted /a.mp3", "0 transcriptionAnswered Tovrin could not start transcription. Open Tovrin and try again.",
          "0 transcriptionStarted /a.mp3", "0 transcriptionAnswered null"},
         R"({})"},
    });
}

// The begin is reported only when the depth rises from 0, and an end whenever the depth is 0
// afterwards. A surplus end is thus reported too, but it leaves the depth at 0.
TEST(AppDelegateReplay, MenuTracking) {
    // First row: the depth goes 1 (began), 2, 1 (silent), 0 (ended), 0 (ended again). Second row:
    // the first begin passes unheard because no handler exists, the next raises the depth to 2,
    // and the end brings it to 1, so no event appears at all.
    runTimelines({
        {"begun twice and ended three times: one begin, two ends, depth 0",
         R"({"steps":[{"do":"installHandlers"},{"do":"menuBegin"},{"do":"menuBegin"},{"do":"menuEnd"},{"do":"menuEnd"},
                      {"do":"menuEnd"}]})",
         {"0 menuTrackingBegan", "0 menuTrackingEnded", "0 menuTrackingEnded"},
         R"({"menuTrackingDepth":0})"},
        {"a menu open before the handlers counts in the depth",
         R"({"steps":[{"do":"menuBegin"},{"do":"installHandlers"},{"do":"menuBegin"},{"do":"menuEnd"}]})",
         {},
         R"({"menuTrackingDepth":1})"},
    });
}

TEST(AppDelegateReplay, MalformedScriptsAreRefused) {
    // Each script breaks one rule: the shape of the document or of a step, an unknown verb, mode
    // or transcription behaviour, a missing or non-string URL, a window id never introduced, or a
    // negative advance.
    for (const char* script : {
             R"([])",
             R"({})",
             R"({"steps":{}})",
             R"({"steps":[{"do":"dance"}]})",
             R"({"steps":[{"do":"open"}]})",
             R"({"steps":[{"do":"open","urls":[1]}]})",
             R"({"steps":[{"do":"admit","id":"nobody"}]})",
             R"({"steps":[{"do":"advance","seconds":-1}]})",
             R"({"mode":"sideways","steps":[]})",
             R"({"steps":[{"do":"installHandlers","transcription":"maybe"}]})",
             R"({"steps":[7]})",
         }) {
        SCOPED_TRACE(script);
        // The scripts are all well-formed JSON, so parsing succeeds and the exception has to come
        // from the replay. Another exception type fails the check, but the loop still goes on to
        // the next script.
        EXPECT_THROW(runAppDelegateReplay(Json::parse(script)), json::DecodingError);
    }
}

}  // namespace
}  // namespace tovrin
