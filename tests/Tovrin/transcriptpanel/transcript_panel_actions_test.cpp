/*
 * Tests the actions on selected or matching transcript rows: playing, exporting, merging, copying,
 * quoting and tagging. ActionsFixture supplies a model with seven rows, a settings file and a host
 * whose callbacks record what they receive, so a test sets the selection, triggers an action and
 * reads the recorded calls. The panel's actions reach the outside through the host alone, which is
 * why tests change behaviour by altering a host and setting it again. The last tests drive the
 * same actions through scripted replay steps and compare the JSON records.
 */
#include "Tovrin/transcriptpanel/transcript_panel_actions.h"
#include "Tovrin/transcriptpanel/transcript_panel_replay.h"

#include "Tovrin/core/continuous_clock.h"

#include "tests/support/event_wait.h"

#include <QPromise>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace tovrin {
namespace {

using namespace std::chrono_literals;

// Stands in for the export service. It starts nothing and never changes its state by itself, so
// tests can count the requests and cancels that reached it.
class FakeClipExports final : public TranscriptClipExporting {
public:
    TranscriptExportServiceState state;
    std::vector<ClipExportRequest> requests;
    int cancels = 0;
    TranscriptExportServiceState exportState() const override { return state; }
    void exportRequest(const ClipExportRequest& request) override { requests.push_back(request); }
    void cancel() override { ++cancels; }
    void revealLastOutputs() override {}
};

// A panel over rows 0–6 of "talk.mov", with options stored in a file of its own.
struct ActionsFixture {
    // The order of the members matters: the settings live in the directory and the model uses the
    // interaction and the clock. Destruction runs in reverse, so the settings are closed before
    // their directory is removed.
    QTemporaryDir dir;
    QSettings defaults{dir.filePath("defaults.ini"), QSettings::IniFormat};
    VirtualContinuousClock clock;
    TranscriptPanelInteraction interaction;
    TranscriptSidebarModel model{interaction, nullptr, clock.timer()};
    FakeClipExports exports;
    std::vector<std::vector<ClipRange>> played;
    int stops = 0;
    std::vector<ClipExportRequest> merges;
    std::vector<std::string> clipboard;

    ActionsFixture() {
        // Rows 1 and 2 touch at 12 and rows 4 and 5 at 85, while the other neighbours have gaps.
        // Row 0 starts close enough to 0 for padding to cross it, and the spaces around "budget"
        // show whether copying trims.
        model.setMediaURL(std::filesystem::path("/media/talk.mov"));
        model.showSegments({{0, 0.2, 1.8, std::nullopt, "Intro"},
                            {1, 10, 2, std::nullopt, " budget "},
                            {2, 12, 2, std::nullopt, "plan"},
                            {3, 20, 2, std::nullopt, "Hello"},
                            {4, 83, 2, std::nullopt, "Hello"},
                            {5, 85, 2, std::nullopt, "world"},
                            {6, 90, 2, std::nullopt, "budget end"}});
    }
    // The callbacks capture the fixture, so it must outlive the actions object that is given this
    // host; the tests declare it first. The duration of 60 puts rows 4 to 6 past the media's end
    // unless a test changes it.
    TranscriptPanelActionHost host(bool withExports = true) {
        TranscriptPanelActionHost h;
        h.onPlayMoments = [this](const std::vector<ClipRange>& r) { played.push_back(r); };
        h.onStopMoments = [this] { ++stops; };
        h.exporter = withExports ? &exports : nullptr;
        h.onRequestMerge = [this](const ClipExportRequest& r) { merges.push_back(r); };
        h.setClipboardText = [this](const std::string& text) { clipboard.push_back(text); };
        h.mediaDuration = 60;
        return h;
    }
    // Moves the virtual clock past the search delay, then waits for both the rebuild and the
    // query, since match ranges read before either is done could still belong to the previous
    // search.
    void search(const std::string& text) {
        model.setSearchText(text);
        clock.advance(150ms);
        ASSERT_TRUE(test::runEventsUntil([&] { return !model.isRebuildPending() && !model.isQueryPending(); }));
    }
};

TEST(TranscriptPanelActions, ExportRangesArePaddedClampedAndMerged) {
    struct Case {
        const char* name;
        std::set<std::int64_t> selected;
        double padding;
        double duration;
        std::vector<ClipRange> expected;
    };
    // Padding is applied before joining. Rows 2 and 3 end and start at 14 and 20: padding 3 brings
    // both edges to 17 and gives one range, so meeting exactly is enough, while padding 1 leaves
    // 15 and 19 apart. Clipping follows the media: row 3 would end at 22.5 but stops at 21. A
    // duration of 0 means unknown and clips nothing at the end.
    const std::vector<Case> cases{
        {"one row padded", {1}, 0.5, 60, {{9.5, 12.5}}},
        {"touching rows join without padding", {1, 2}, 0, 60, {{10, 14}}},
        {"overlapping padded rows join", {2, 3}, 3, 60, {{9, 25}}},
        {"a gap beyond twice the padding keeps two", {2, 3}, 1, 60, {{11, 15}, {19, 23}}},
        {"start clipped at 0", {0}, 0.5, 60, {{0, 2.5}}},
        {"end clipped at a known duration", {3}, 0.5, 21, {{19.5, 21}}},
        {"no clamp with an unknown duration", {6}, 0.5, 0, {{89.5, 92.5}}},
        {"rows past the media end give none", {4, 5}, 0, 60, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ActionsFixture f;
        TranscriptPanelActions actions(&f.model, f.defaults);
        ClipExportOptions options = actions.exportOptions();
        options.paddingSeconds = c.padding;
        actions.setExportOptions(options, f.defaults);
        auto host = f.host();
        host.mediaDuration = c.duration;
        actions.setHost(host);
        f.interaction.setSelectedSegmentIDs(c.selected);
        EXPECT_EQ(actions.selectedRanges(), c.expected);
        EXPECT_EQ(actions.playButton().ranges, c.expected);
        EXPECT_EQ(actions.playButton().enabled, !c.expected.empty());
        // An empty range list yields no request, sends nothing to the service and shows no result
        // line, so the three checks below turn on the same condition.
        const auto request = actions.exportSelection(false, false);
        EXPECT_EQ(request.has_value(), !c.expected.empty());
        EXPECT_EQ(f.exports.requests.size(), c.expected.empty() ? 0u : 1u);
        EXPECT_EQ(actions.showsExportResult(), !c.expected.empty());
        EXPECT_EQ(transcriptExportTitle(c.expected.size(), false),
                  "Export " + std::to_string(c.expected.size()) + (c.expected.size() == 1 ? " Moment" : " Moments"));
    }
}

TEST(TranscriptPanelActions, PlayButtonFollowsSelectionMatchesAndPlayback) {
    ActionsFixture f;
    TranscriptPanelActions actions(&f.model, f.defaults);
    auto longer = f.host();
    // With 100 seconds the row at 90 lies inside the media, so "budget" can give two ranges, from
    // rows 1 and 6.
    longer.mediaDuration = 100;
    actions.setHost(longer);
    // Nothing selected and no search: no action row at all.
    EXPECT_FALSE(actions.showsActionRow());
    f.search("budget");
    EXPECT_TRUE(actions.showsActionRow());
    TranscriptPlayButton button = actions.playButton();
    EXPECT_EQ(button.title, "Play Moments");
    EXPECT_EQ(button.help, "Play all matching transcript search hits in order");
    EXPECT_EQ(button.ranges, f.model.matchRanges());
    ASSERT_EQ(button.ranges.size(), 2u);
    // A selection during the search plays the selection.
    f.interaction.setSelectedSegmentIDs({3});
    button = actions.playButton();
    EXPECT_EQ(button.help, "Play the selected transcript rows in order");
    EXPECT_EQ(button.ranges, (std::vector<ClipRange>{{19.5, 22.5}}));
    actions.togglePlayMoments(button.ranges);
    EXPECT_TRUE(f.interaction.isKeyboardFocused());
    ASSERT_EQ(f.played.size(), 1u);
    EXPECT_EQ(f.played[0], button.ranges);

    // Playing, with the selection and the search cleared: the row and an enabled Stop stay.
    actions.setPlayingMoments(true);
    f.interaction.setSelectedSegmentIDs({});
    f.search("");
    EXPECT_TRUE(actions.showsActionRow());
    button = actions.playButton();
    EXPECT_EQ(button.title, "Stop");
    EXPECT_EQ(button.symbol, "stop.fill");
    EXPECT_EQ(button.help, "Stop playing matching transcript search hits");
    EXPECT_TRUE(button.enabled);
    actions.togglePlayMoments(button.ranges);
    EXPECT_EQ(f.stops, 1);
    EXPECT_EQ(f.played.size(), 1u);

    // Without the host's play there is no button.
    auto host = f.host();
    host.onPlayMoments = nullptr;
    actions.setHost(host);
    EXPECT_FALSE(actions.playButton().shown);
}

TEST(TranscriptPanelActions, ExportAndMergeRequestsCarryTheOptionsAndGoTheirWays) {
    ActionsFixture f;
    TranscriptPanelActions actions(&f.model, f.defaults);
    actions.setHost(f.host());
    f.interaction.setSelectedSegmentIDs({1});
    ClipExportOptions options = actions.exportOptions();
    options.mode = ClipExportMode::original;
    options.writesSidecar = false;
    actions.setExportOptions(options, f.defaults);
    ASSERT_TRUE(actions.exportSelection(false, true));
    ASSERT_EQ(f.exports.requests.size(), 1u);
    // This reference points into the service's list and stays valid until its last use below,
    // because the merge in between goes to another list and adds nothing here.
    const ClipExportRequest& clip = f.exports.requests[0];
    EXPECT_EQ(clip.mediaURL, "/media/talk.mov");
    EXPECT_FALSE(clip.merged);
    EXPECT_TRUE(clip.forceAsk);
    EXPECT_EQ(clip.options, options);
    EXPECT_FALSE(clip.query.has_value());

    // Merge… goes to the host's review only, forceAsk kept.
    ASSERT_TRUE(actions.exportSelection(true, true));
    EXPECT_EQ(f.exports.requests.size(), 1u);
    ASSERT_EQ(f.merges.size(), 1u);
    EXPECT_TRUE(f.merges[0].merged);
    EXPECT_TRUE(f.merges[0].forceAsk);
    EXPECT_EQ(f.merges[0].ranges, clip.ranges);

    // Without a merge host only the result line may show.
    auto host = f.host();
    host.onRequestMerge = nullptr;
    actions.setHost(host);
    // Clears the result line left by the earlier export, so that its return after the next call
    // can be put down to that call alone.
    actions.selectionChanged();
    EXPECT_FALSE(actions.showsExportResult());
    // A merge without a merge callback still returns its request and turns the result line on, but
    // no further merge is recorded.
    EXPECT_TRUE(actions.exportSelection(true, false));
    EXPECT_TRUE(actions.showsExportResult());
    EXPECT_EQ(f.merges.size(), 1u);

    // No service or no file: nothing at all.
    actions.setHost(f.host(false));
    actions.selectionChanged();
    EXPECT_FALSE(actions.exportSelection(false, false));
    EXPECT_FALSE(actions.showsExportResult());
    // Restores the exporter first, so the missing media file alone explains the refusal that
    // follows.
    actions.setHost(f.host());
    f.model.setMediaURL(std::nullopt);
    EXPECT_FALSE(actions.exportSelection(false, false));
}

TEST(TranscriptPanelActions, OptionsReadTheDefaultsOnceAndWriteAllFourKeys) {
    ActionsFixture f;
    {
        TranscriptPanelActions actions(&f.model, f.defaults);
        // Nothing is stored yet, so these are the built-in defaults, and reading them must not
        // write any key. The reference follows the object's own options, which is why the change
        // is made on a copy.
        const ClipExportOptions& read = actions.exportOptions();
        EXPECT_EQ(read.mode, ClipExportMode::webPlayback);
        EXPECT_EQ(read.paddingSeconds, 0.5);
        EXPECT_TRUE(read.writesSidecar);
        EXPECT_TRUE(read.stripsIdentifyingMetadata);
        EXPECT_TRUE(f.defaults.allKeys().isEmpty());
        ClipExportOptions changed = read;
        changed.paddingSeconds = 2.5;
        EXPECT_TRUE(actions.setExportOptions(changed, f.defaults));
        // Setting equal options again returns false, so a caller can tell a real change from a
        // repeat.
        EXPECT_FALSE(actions.setExportOptions(changed, f.defaults));
    }
    // Flushes pending values to the file before a second settings object opens it. Only the
    // padding was changed, yet all four keys must be there.
    f.defaults.sync();
    QSettings fresh(f.dir.filePath("defaults.ini"), QSettings::IniFormat);
    EXPECT_EQ(fresh.value(kClipExportModeKey).toString(), "webPlayback");
    EXPECT_EQ(fresh.value(kClipExportPaddingSecondsKey).toDouble(), 2.5);
    EXPECT_TRUE(fresh.value(kClipExportWritesSidecarKey).toBool());
    EXPECT_TRUE(fresh.value(kClipExportStripsIdentifyingMetadataKey).toBool());
    // The next panel starts from what was stored; its padding moves the match ranges.
    TranscriptPanelActions next(&f.model, fresh);
    EXPECT_EQ(next.exportOptions().paddingSeconds, 2.5);
    next.setHost(f.host());
    // Row 2 runs from 12 to 14, and the stored padding of 2.5 widens it to 9.5 and 16.5.
    f.search("plan");
    EXPECT_EQ(f.model.matchRanges(), (std::vector<ClipRange>{{9.5, 16.5}}));
}

TEST(TranscriptPanelActions, CopiesTextAndQuotesAndTagsRunsOfRows) {
    ActionsFixture f;
    TranscriptPanelActions actions(&f.model, f.defaults);
    std::vector<std::vector<MomentInterval>> tagged;
    auto host = f.host();
    host.onTagRanges = [&](const std::vector<MomentInterval>& r) { tagged.push_back(r); };
    actions.setHost(host);

    EXPECT_EQ(actions.copyText(), "");  // an empty selection still sets the empty text
    f.interaction.setSelectedSegmentIDs({1, 2});
    // Rows are joined by a line break with their text untouched, so the spaces around "budget"
    // survive.
    EXPECT_EQ(actions.copyText(), " budget \nplan");
    EXPECT_EQ(f.clipboard, (std::vector<std::string>{"", " budget \nplan"}));

    struct QuoteCase {
        std::set<std::int64_t> rows;
        const char* expected;
    };
    // Neighbouring rows become one quote, stamped with the start of the first: row 4 starts at 83
    // seconds, which prints as 01:23. Rows 4 and 6 have row 5 between them and so give two quotes,
    // each on a line with its own time.
    for (const QuoteCase& c : std::vector<QuoteCase>{
             {{4, 5}, "\u201cHello world\u201d \u2014 talk.mov @ 01:23"},
             {{4, 6}, "\u201cHello\u201d \u2014 talk.mov @ 01:23\n\u201cbudget end\u201d \u2014 talk.mov @ 01:30"}}) {
        f.interaction.setSelectedSegmentIDs(c.rows);
        EXPECT_EQ(actions.copyQuote(actions.selectedRows()), std::optional<std::string>(c.expected));
        EXPECT_EQ(f.clipboard.back(), c.expected);
    }
    // Rows 3, 4 and 6: rows 3–4 one range, row 6 alone, unpadded.
    f.interaction.setSelectedSegmentIDs({3, 4, 6});
    // Runs are formed by row number, not by time: rows 3 and 4 make one range from 20 to 85
    // although a minute of silence lies between them. Unlike export ranges, these are not cut at
    // the media's 60 seconds either.
    actions.tagSelection();
    ASSERT_EQ(tagged.size(), 1u);
    ASSERT_EQ(tagged[0].size(), 2u);
    EXPECT_EQ(tagged[0][0].startSeconds(), 20);
    EXPECT_EQ(tagged[0][0].endSeconds(), 85);
    EXPECT_EQ(tagged[0][1].startSeconds(), 90);
    EXPECT_EQ(tagged[0][1].endSeconds(), 92);

    // Without a media file Copy Quote leaves the clipboard alone.
    const std::size_t copies = f.clipboard.size();
    // The quote names the media file, so without one there is nothing to attribute it to and the
    // call returns empty.
    f.model.setMediaURL(std::nullopt);
    EXPECT_FALSE(actions.copyQuote(actions.selectedRows()));
    EXPECT_EQ(f.clipboard.size(), copies);
}

TEST(TranscriptPanelActions, StatusAreaFollowsTheService) {
    struct Case {
        const char* name;
        TranscriptExportServiceState state;
        bool showsResult;
        TranscriptExportStatus expected;
    };
    const auto exportingStatus = [](std::string text, const char* cancel, bool enabled) {
        TranscriptExportStatus s;
        s.showsBar = false;
        s.showsStatusRow = true;
        s.progressText = std::move(text);
        s.cancelTitle = cancel;
        s.cancelEnabled = enabled;
        return s;
    };
    const auto resultStatus = [](std::size_t saved, std::optional<std::string> note, bool error) {
        TranscriptExportStatus s;
        s.showsResult = true;
        s.savedFileCount = saved;
        s.note = std::move(note);
        s.noteIsError = error;
        return s;
    };
    // A running export is shown whether or not this panel expects a result, as the first two cases
    // differ in that flag but both show the status row. Once idle, the flag decides: without it
    // even saved files and a note give the default status. A note starting with "Export failed"
    // counts as an error, one with "Merge failed" does not.
    const std::vector<Case> cases{
        {"exporting without progress", {true, false, {}, {}, {}}, true, exportingStatus("Exporting\u2026", "Cancel Export", true)},
        {"exporting with progress", {true, false, "2 of 3", {}, {}}, false, exportingStatus("2 of 3", "Cancel Export", true)},
        {"cancelling", {true, true, {}, {}, {}}, true, exportingStatus("Exporting\u2026", "Cancelling\u2026", false)},
        {"saved files", {false, false, {}, {"/out/a.mp4", "/out/b.mp4"}, {}}, true, resultStatus(2, std::nullopt, false)},
        {"failed export", {false, false, {}, {}, "Export failed: disk full"}, true,
         resultStatus(0, "Export failed: disk full", true)},
        {"failed merge is secondary", {false, false, {}, {}, "Merge failed: gone"}, true,
         resultStatus(0, "Merge failed: gone", false)},
        {"not this panel's export", {false, false, {}, {"/out/a.mp4"}, "done"}, false, TranscriptExportStatus{}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(transcriptExportStatus(c.state, c.showsResult), c.expected);
    }
    EXPECT_EQ(transcriptExportStatus(std::nullopt, true), TranscriptExportStatus{});
}

TEST(TranscriptPanelActions, DestinationLabelLoadsForASelectionAndTheNewestLoadWins) {
    ActionsFixture f;
    TranscriptPanelActions actions(&f.model, f.defaults);
    std::vector<bool> asked;
    // The promises are kept so that the test can answer the loads in an order of its choosing,
    // here the second before the first.
    std::vector<std::unique_ptr<QPromise<std::optional<std::string>>>> pending;
    auto host = f.host();
    host.clipDestinationName = [&](bool merged) {
        asked.push_back(merged);
        pending.push_back(std::make_unique<QPromise<std::optional<std::string>>>());
        pending.back()->start();
        return pending.back()->future();
    };
    actions.setHost(host);
    actions.loadClipDestinationLabel();  // no selection: not asked
    EXPECT_TRUE(asked.empty());
    f.interaction.setSelectedSegmentIDs({1});
    actions.loadClipDestinationLabel();
    actions.loadClipDestinationLabel();
    // Exactly two calls shows that selecting a row does not ask by itself, and makes the indexing
    // below valid.
    ASSERT_EQ(asked, (std::vector<bool>{false, false}));
    pending[1]->addResult(std::optional<std::string>("Movies"));
    pending[1]->finish();
    pending[0]->addResult(std::optional<std::string>("Stale"));
    pending[0]->finish();
    ASSERT_TRUE(test::runEventsUntil([&] { return actions.clipDestinationLabel().has_value(); }));
    // That something does not happen cannot be awaited, so the event loop runs for a while with a
    // condition that never holds, giving the late answer time to arrive.
    test::runEventsUntil([] { return false; }, 50);  // a short period: the stale answer replaces nothing
    EXPECT_EQ(actions.clipDestinationLabel(), std::optional<std::string>("Movies"));
    // Without the host's namer the label goes.
    host.clipDestinationName = nullptr;
    actions.setHost(host);
    actions.loadClipDestinationLabel();
    EXPECT_FALSE(actions.clipDestinationLabel().has_value());
}

TEST(TranscriptPanelActions, RowCountHelpNamesWhatACopyHolds) {
    EXPECT_EQ(transcriptRowCountHelp(12, 3), "Exporting 3 matching of 12 transcript rows");
    EXPECT_EQ(transcriptRowCountHelp(1, std::nullopt), "1 transcript rows");
}

}  // namespace
}  // namespace tovrin

namespace tovrin {
namespace {

const Json kActionRows = Json::parse(R"([
    {"index": 0, "startSeconds": 10, "durationSeconds": 2, "text": "Hello"},
    {"index": 1, "startSeconds": 12, "durationSeconds": 2, "text": "world"},
    {"index": 2, "startSeconds": 30, "durationSeconds": 2, "text": "budget"}
])");

// Puts two steps in front that open the media and complete the load, then drops their records.
// Index n of the result therefore belongs to step n of the caller's script, counted from 0.
Json replayActions(const char* steps) {
    Json script = Json::parse(R"([{"open":"talk.mov"},{"complete":true}])");
    for (const Json& step : Json::parse(steps)) script.push_back(step);
    const Json records = runTranscriptPanelReplay(kActionRows, {{"steps", script}});
    Json actions = Json::array();
    for (std::size_t i = 2; i < records.size(); ++i) actions.push_back(records[i]["actions"]);
    return actions;
}

TEST(TranscriptActionsReplay, PrintsThePlayListRequestsCopiesAndStatus) {
    // The steps share one panel, so earlier ones still count later: the padding of 0 set in step 1
    // gives the unpadded ranges in step 10, although step 9 sets other options in between. The
    // calls are listed per step, so step 6 shows the stop alone and not the play from step 3.
    const Json a = replayActions(R"([
        {"mediaDuration": 60}, {"padding": 0}, {"select": [0, 1]}, {"press": "play"},
        {"playingMoments": true}, {"select": []}, {"press": "play"},
        {"exporter": {}}, {"select": [0, 2]}, {"exportOptions": {"mode": "original", "writesSidecar": false}},
        {"press": "export", "alt": true}, {"press": "merge"}, {"press": "copyQuote"},
        {"exporter": {"isExporting": true}}, {"press": "export"}, {"press": "cancel"},
        {"exporter": {"isExporting": true, "isCancelling": true}},
        {"exporter": {"outputs": ["/out/a.mp4"], "note": "Export failed: disk full"}}
    ])");
    // Rows 0 and 1 touch: one Moment; the press plays it and the row takes the keyboard.
    EXPECT_EQ(a[3]["play"]["ranges"], Json::parse("[[10, 14]]"));
    EXPECT_EQ(a[3]["calls"], Json::parse(R"([{"playMoments": [[10, 14]]}])"));
    // Playing with nothing selected: the row and an enabled Stop stay, and Stop stops.
    EXPECT_TRUE(a[5]["actionRow"].get<bool>());
    EXPECT_EQ(a[5]["play"]["title"], "Stop");
    EXPECT_TRUE(a[5]["play"]["enabled"].get<bool>());
    EXPECT_EQ(a[6]["calls"], Json::parse(R"([{"stopMoments": true}])"));
    EXPECT_EQ(a[9]["exportTitle"], "Export 2 Moments");
    const Json exported = a[10]["calls"][0]["export"];
    // Rows 0 and 2 are 18 seconds apart and stay two ranges. The "alt" on the press arrives as
    // forceAsk.
    EXPECT_EQ(exported["ranges"], Json::parse("[[10, 12], [30, 32]]"));
    EXPECT_TRUE(exported["forceAsk"].get<bool>());
    EXPECT_EQ(exported["options"]["mode"], "original");
    EXPECT_FALSE(exported["options"]["writesSidecar"].get<bool>());
    EXPECT_TRUE(a[11]["calls"][0]["requestMerge"]["merged"].get<bool>());
    EXPECT_EQ(a[12]["clipboard"], "\u201cHello\u201d \u2014 talk.mov @ 00:10\n\u201cbudget\u201d \u2014 talk.mov @ 00:30");
    // While exporting the bar is gone: Export does nothing; Cancel cancels once.
    EXPECT_FALSE(a[13]["status"]["bar"].get<bool>());
    EXPECT_EQ(a[13]["status"]["progress"], "Exporting\u2026");
    EXPECT_EQ(a[14]["calls"], Json::array());
    EXPECT_EQ(a[15]["calls"], Json::parse(R"([{"cancel": true}])"));
    EXPECT_EQ(a[16]["status"]["cancel"], "Cancelling\u2026");
    EXPECT_FALSE(a[16]["status"]["cancelEnabled"].get<bool>());
    // The result line appears because an export was started in step 10 and the selection has not
    // changed since. A saved file and an error note can show together.
    EXPECT_TRUE(a[17]["status"]["result"].get<bool>());
    EXPECT_EQ(a[17]["status"]["saved"], 1);
    EXPECT_TRUE(a[17]["status"]["noteIsError"].get<bool>());
}

// Covers an unknown word, a wrong type and a number out of range. Each must throw instead of being
// skipped, or a mistyped script would seem to pass while doing nothing.
TEST(TranscriptActionsReplay, MalformedActionStepsAreRefused) {
    for (const char* step : {R"({"press": "dance"})", R"({"press": 3})", R"({"playingMoments": "yes"})",
                             R"({"exporter": 5})", R"({"exportOptions": {"mode": "fast"}})",
                             R"({"exportOptions": {"padding": 6}})", R"({"exporter": {"outputs": "a"}})"}) {
        SCOPED_TRACE(step);
        EXPECT_THROW(replayActions((std::string("[") + step + "]").c_str()), std::invalid_argument);
    }
}

}  // namespace
}  // namespace tovrin
