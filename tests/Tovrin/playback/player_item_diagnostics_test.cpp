// Playback failure diagnostics: the failure record of a diagnostic, the
// contexts' raw values, and the observer that reports each item once
// whatever order its signals come in (an item failed before it is observed
// included), over items the test fails and over the least Qt Multimedia
// player on a broken file; and tovrin-dev playback diagnose.
#include "Tovrin/playback/media_file_player.h"
#include "Tovrin/playback/player_item_diagnostics.h"

#include "tests/Tovrin/playback/now_playing_test_support.h"
#include "tests/support/log_capture.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

namespace tovrin {
namespace {

using Context = PlaybackFailureDiagnostic::Context;

// Lets a test decide when and how an item fails. The using declarations make the base class's
// state changes callable from the tests, so no media or player is needed.
class ScriptedItem final : public PlayerItem {
public:
    using PlayerItem::markFailed;
    using PlayerItem::markReady;
    // Emits the signal alone and sets no status here, so a failure to reach the end can be sent
    // before, after or without a failed status.
    void failToEnd(const QString& domain, qint64 code) { emit playbackFailed(domain, code); }
};

TEST(PlaybackFailureDiagnostic, TheFailureHasTheCatalogueEntryTheTextsAndThePrepareStage) {
    const PlaybackFailureDiagnostic diagnostic{Context::videoViewer, "QtMultimedia", 1};
    const TovrinFailure failure = diagnostic.failure();
    EXPECT_EQ(std::string(rawValue(failure.code)), "TVR-MED-0001");
    EXPECT_EQ(std::string(rawValue(failure.operation)), "media.playback");
    EXPECT_EQ(failure.presentation.title, "Video Unavailable");
    EXPECT_EQ(failure.presentation.message, "This video could not be played.");
    EXPECT_EQ(failure.presentation.recoverySuggestion, "Confirm the file is available and try again.");
    EXPECT_EQ(failure.diagnosticContext.stage(), TovrinDiagnosticStage::prepare);
    EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), "QtMultimedia");
    EXPECT_EQ(failure.diagnosticContext.nativeErrorCode(), 1);
    EXPECT_EQ(failure.diagnosticContext.itemCount(), std::nullopt);
    EXPECT_EQ(failure.diagnosticContext.attemptCount(), std::nullopt);

    // Domains that are not identifiers stay in the diagnostic, not in the record.
    for (const std::string& domain : {std::string(129, 'a'), std::string("Qt Multimedia"), std::string()}) {
        // An unusable domain is dropped from the record and does not make failure() fail. The
        // three cases are one character over the 128 limit, a space inside, and empty; errorDomain
        // still holds the text as given.
        const PlaybackFailureDiagnostic odd{Context::mergeReview, domain, 7};
        EXPECT_EQ(odd.failure().diagnosticContext.nativeErrorDomain(), std::nullopt) << domain;
        EXPECT_EQ(odd.errorDomain, domain);
    }
    // The other side of the length limit: 128 characters are still carried into the record.
    EXPECT_EQ(PlaybackFailureDiagnostic({Context::mergeReview, std::string(128, 'a'), 7})
                  .failure()
                  .diagnosticContext.nativeErrorDomain(),
              std::string(128, 'a'));
}

TEST(PlaybackFailureDiagnostic, ContextsReadFromTheirRawValuesOnly) {
    // The raw values are spelled out because they cannot be derived from the enumerator names:
    // browserGallery reads and writes as "finder-gallery". A renamed enumerator must leave these
    // strings alone.
    const std::pair<Context, const char*> table[] = {
        {Context::mergeReview, "merge-review"},
        {Context::videoViewer, "video-viewer"},
        {Context::browserGallery, "finder-gallery"},
        {Context::transcriptSearchGallery, "transcript-search-gallery"},
        {Context::momentWatchGallery, "moment-watch-gallery"},
        {Context::audioViewer, "audio-viewer"},
    };
    for (const auto& [context, raw] : table) {
        EXPECT_EQ(std::string(rawValue(context)), raw);
        EXPECT_EQ(playbackFailureContext(raw), context);
    }
    // Matching is exact. An enumerator name, other capitals, a trailing space or an empty string
    // gives no context rather than the nearest one.
    for (const char* unknown : {"", "videoViewer", "Video-Viewer", "video-viewer ", "quick-viewer"})
        EXPECT_EQ(playbackFailureContext(unknown), std::nullopt) << unknown;
}

class PlayerItemDiagnosticsTest : public ::testing::Test {
protected:
    // The callback captures this and reaches reports only when a diagnostic arrives. Because
    // diagnostics is declared first, it is also constructed first, so nothing may be reported
    // during its construction.
    PlayerItemDiagnostics diagnostics{Context::browserGallery,
                                      [this](const PlaybackFailureDiagnostic& d) { reports.push_back(d); }};
    std::vector<PlaybackFailureDiagnostic> reports;
    test::LogCapture log;

    // Counts the lines over the whole life of the capture, not since the last call, so a test that
    // loops must take the difference between two counts. The comparison adds 1 for a matching
    // record and 0 otherwise.
    int failureLines() const {
        int lines = 0;
        for (const LogRecord& record : log.records())
            lines += record.category == "Media" && record.line.find("Failure code=TVR-MED-0001") != std::string::npos;
        return lines;
    }
};

TEST_F(PlayerItemDiagnosticsTest, EachItemIsReportedOnceWhateverOrderItsSignalsComeIn) {
    struct Case {
        const char* name;
        std::function<void(ScriptedItem&)> beforeObserve;
        std::function<void(ScriptedItem&)> afterObserve;
        PlaybackFailureDiagnostic expected;
    };
    const auto failStatus = [](ScriptedItem& item) { item.markFailed(PlayerItem::Error{"QtMultimedia", 1}); };
    const auto failToEnd = [](ScriptedItem& item) { item.failToEnd("FFmpeg", -5); };
    const auto nothing = [](ScriptedItem&) {};
    // The first signal to arrive decides the report: status then end gives QtMultimedia 1, end
    // then status gives FFmpeg -5. With no error to take, neither from the item nor from the
    // signal, the report falls back to the domain QtMultimedia and code 0.
    const Case cases[] = {
        {"status, then failed to the end", nothing,
         [&](ScriptedItem& item) {
             failStatus(item);
             failToEnd(item);
         },
         {Context::browserGallery, "QtMultimedia", 1}},
        {"failed to the end, then status", nothing,
         [&](ScriptedItem& item) {
             failToEnd(item);
             failStatus(item);
         },
         {Context::browserGallery, "FFmpeg", -5}},
        {"failed before observe", failStatus, nothing, {Context::browserGallery, "QtMultimedia", 1}},
        {"failed before observe, then to the end", failStatus, failToEnd, {Context::browserGallery, "QtMultimedia", 1}},
        {"no error of its own", [](ScriptedItem& item) { item.markFailed(std::nullopt); }, nothing,
         {Context::browserGallery, "QtMultimedia", 0}},
        {"failed to the end without an error, the item's error kept",
         [](ScriptedItem& item) { item.markReady(); },
         [](ScriptedItem& item) { item.failToEnd("", 0); },
         {Context::browserGallery, "QtMultimedia", 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        reports.clear();
        // The log capture is shared by all rows, so the count before this row is taken off later.
        const int linesBefore = failureLines();
        ScriptedItem item;
        c.beforeObserve(item);
        diagnostics.observe(&item);
        // The status as observed comes first; the item's own signals after it.
        test::runPostedEvents();
        // Running the posted events first lets a failure that was there at observe come through.
        // It is 1 for the rows that fail before observe and 0 for the others.
        const std::size_t early = reports.size();
        c.afterObserve(item);
        // Where nothing was reported yet, the signals have just been sent but their events have
        // not run. An observer that reported inside the signal would break this expectation.
        if (early == 0) {
            EXPECT_TRUE(reports.empty());  // reported on a later turn
        }
        test::runPostedEvents();
        // Stops here on a wrong count, because the next line reads the first element.
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(reports[0], c.expected);
        EXPECT_EQ(failureLines() - linesBefore, 1);
        EXPECT_TRUE(diagnostics.didReportCurrentItem());
        // The item dies at the end of this iteration while the observer lives on to the next row,
        // so observation ends first.
        diagnostics.stopObserving();
    }
}

TEST_F(PlayerItemDiagnosticsTest, ANewItemIsReportedAgainAndAReplacedItemIsIgnored) {
    ScriptedItem first;
    ScriptedItem second;
    diagnostics.observe(&first);
    first.markFailed(PlayerItem::Error{"QtMultimedia", 2});
    test::runPostedEvents();
    ASSERT_EQ(reports.size(), 1u);

    // A failure of the first after the switch arrives too late.
    diagnostics.observe(&second);
    // Only the observed item counts. The failure comes from the first item after the switch, so
    // the total stays at 1, and the flag that a report was made is down again for the second item.
    first.failToEnd("FFmpeg", -1);
    test::runPostedEvents();
    EXPECT_EQ(reports.size(), 1u);
    EXPECT_FALSE(diagnostics.didReportCurrentItem());

    // Shows that the ignored signal did not use up the second item's one report.
    second.failToEnd("FFmpeg", -2);
    test::runPostedEvents();
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[1].errorCode, -2);

    // A signal posted before stopObserving runs after it, and is ignored.
    ScriptedItem third;
    diagnostics.observe(&third);
    // The failure is queued while the third item is still observed; only the later stopObserving
    // makes the queued event void when it runs.
    third.markFailed(std::nullopt);
    diagnostics.stopObserving();
    test::runPostedEvents();
    EXPECT_EQ(reports.size(), 2u);
    EXPECT_EQ(diagnostics.observedItem(), nullptr);

    // An item that goes away with its signal still queued.
    auto fourth = std::make_unique<ScriptedItem>();
    // Destroying the item after its signal was posted and before the events run means the queued
    // work must not touch the item any more. It is dropped without a report.
    diagnostics.observe(fourth.get());
    fourth->markFailed(std::nullopt);
    fourth.reset();
    test::runPostedEvents();
    EXPECT_EQ(reports.size(), 2u);
}

class BrokenMediaTest : public ::testing::Test {
protected:
    void SetUp() override {
        // 4096 bytes of 'x' under a video name: the file exists and can be opened, so the failure
        // has to come from its content and not from a missing path.
        std::ofstream(folder.path() / "broken.mp4") << std::string(4096, 'x');
    }
    test::TempFolder folder;
};

TEST_F(BrokenMediaTest, TheLeastPlayersItemFailsOnABrokenFileAndIsReportedOnce) {
    std::vector<PlaybackFailureDiagnostic> reports;
    PlayerItemDiagnostics diagnostics(Context::videoViewer, [&](const PlaybackFailureDiagnostic& d) { reports.push_back(d); });
    MediaFilePlayer player({true, 5});
    player.load(folder.path() / "broken.mp4");
    // Observing comes after load, which sets the item to observe, and before play, so that the
    // failure meets an observer whichever of the two steps brings it out.
    diagnostics.observe(player.currentItem());
    player.play();
    // The failure comes from the media backend at a time of its own, so the test waits for the
    // first report. The posted events are then run once more, so that a second report, if one were
    // queued, would show in the count.
    ASSERT_TRUE(test::runEventsUntil([&] { return !reports.empty(); }));
    test::runPostedEvents();
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].context, Context::videoViewer);
    EXPECT_EQ(reports[0].errorDomain, "QtMultimedia");
    // The code itself depends on the backend, so the test asks only that there is one; 0 is what
    // an item without an error reports.
    EXPECT_NE(reports[0].errorCode, 0);
    EXPECT_EQ(player.currentItem()->status(), PlayerItem::Status::failed);
}

TEST_F(BrokenMediaTest, TovrinDevDiagnosesABrokenFileAndRefusesBadInput) {
    // XDG_DATA_HOME moves the user data directory into the temporary folder, so the run writes
    // there and not to the real one. The offscreen platform lets Qt start without a display.
    const std::map<std::string, std::string> env{{"XDG_DATA_HOME", (folder.path() / "data").string()},
                                                 {"QT_QPA_PLATFORM", "offscreen"}};
    const auto broken = (folder.path() / "broken.mp4").string();
    const test::ToolResult result =
        test::runTovrinDev({"playback", "diagnose", "--media", broken, "--context", "video-viewer"}, env, folder.path());
    // A failed run may print no JSON, and parse would then throw and hide the tool's own message,
    // so the exit code is asserted first.
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const nlohmann::json out = nlohmann::json::parse(result.out);
    EXPECT_EQ(out["context"], "video-viewer");
    EXPECT_EQ(out["diagnostic"]["errorDomain"], "QtMultimedia");
    EXPECT_EQ(out["failure"]["code"], "TVR-MED-0001");
    EXPECT_EQ(out["failure"]["diagnosticContext"]["stage"], "prepare");
    EXPECT_EQ(out["reports"], 1);
    EXPECT_NE(out["logLine"].get<std::string>().find("Failure code=TVR-MED-0001 operation=media.playback"), std::string::npos);
    EXPECT_EQ(out["journal"]["code"], "TVR-MED-0001");
    EXPECT_EQ(out["journal"]["context"]["stage"], "prepare");

    struct Bad {
        std::vector<std::string> args;
        const char* message;
    };
    // Three refusals with different causes: a context name outside the known ones, a media path
    // that does not exist, and a missing option. The expected text names the cause, so a refusal
    // for another reason does not pass.
    const Bad bad[] = {
        {{"playback", "diagnose", "--media", broken, "--context", "quick-viewer"}, "unknown context"},
        {{"playback", "diagnose", "--media", (folder.path() / "missing.mp4").string(), "--context", "video-viewer"},
         "no file"},
        {{"playback", "diagnose", "--context", "video-viewer"}, "--media"},
    };
    for (const Bad& b : bad) {
        const test::ToolResult refused = test::runTovrinDev(b.args, env, folder.path());
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_NE(refused.err.find(b.message), std::string::npos) << refused.err;
    }
}

}  // namespace
}  // namespace tovrin
