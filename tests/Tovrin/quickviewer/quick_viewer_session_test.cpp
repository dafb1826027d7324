/*
 * Drives the viewer session mainly through replayed scripts: a JSON list of steps goes in and a
 * list of snapshots comes out, one per step, with the windows, request records, hosts, history and
 * presenter calls. The fixture fills a temporary folder with small files, and its helpers build
 * the four opening steps, so the assertions find later snapshots by their position. Loads and
 * downloads end when a script step says so, which makes late results repeatable. Two tests build a
 * session directly instead, and the last one runs the command line tool.
 */
#include "Tovrin/quickviewer/quick_viewer_replay.h"
#include "Tovrin/quickviewer/quick_viewer_session.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include "tests/support/event_wait.h"
#include "tests/support/qt_test_environment.h"
#include "tests/support/quick_viewer_fakes.h"
#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <QCoreApplication>
#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <string>

// The replayed sessions and QTest::qWaitFor depend on Qt's event handling, which needs an
// application object. QCoreApplication is enough, as the tests show no windows.
TOVRIN_QT_TEST_ENVIRONMENT(QCoreApplication, "tovrin_quickviewer_tests")

namespace tovrin {
namespace {

namespace fs = std::filesystem;

// Builds the same document for the same arguments. The creation time is fixed, so the one the
// fixture writes to disk can later be compared as a whole with one built afresh. Three segments
// start at 0, 1 and 2 seconds and give the full text "word0 word1 word2".
TranscriptDocument transcript(const fs::path& media, int segments) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = media.native();
    d.languageCode = "en-US";
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = 10;
    for (int i = 0; i < segments; ++i) {
        d.segments.push_back({i, double(i), 0.5, std::nullopt, "word" + std::to_string(i)});
        // The space goes before every word but the first, so the text has none at either end.
        d.fullText += (i ? " " : "") + d.segments.back().text;
    }
    return d;
}

class QuickViewerSessionTest : public ::testing::Test {
protected:
    // Only d.mov gets a valid sidecar and e.mov gets one that is not JSON; the other files have
    // none. The tests rely on this for the available, failed and unavailable transcript states.
    // m_folder is a member, so it exists before this body runs.
    QuickViewerSessionTest() {
        write("a.m4a", "audio");
        write("b.mov", "video");
        write("c.txt", "River notes");
        write("d.mov", "video");
        write("e.mov", "video");
        write("e.mov.transcript.json", "{not json");
        write("f.bin", "other");
        fs::create_directory(m_folder / "pkg");
        const auto written = TranscriptSidecar::write(transcript(path("d.mov"), 3), path("d.mov"));
        // A constructor cannot use the ASSERT macros, which return from the function, so a failed
        // write is recorded here and the test goes on.
        EXPECT_TRUE(written.ok()) << (written ? std::string() : written.failure().description());
    }
    void write(const std::string& name, const std::string& bytes) { std::ofstream(m_folder / name) << bytes; }
    std::string path(const std::string& name) const { return (m_folder / name).native(); }

    // A presenter, then a first window for the first file with its host registered.
    Json opened(const std::vector<std::string>& names) const {
        // Takes steps 0 to 3 of a script, or later ones if something is put in front. The
        // submitted request is claimed as r1, the name that the replay gives to the first one.
        // Registering the host comes last and is what lets w1 take in later requests.
        Json paths = Json::array();
        for (const std::string& name : names) paths.push_back(path(name));
        return Json::array({{{"do", "registerPresenter"}, {"owner", "bridge"}},
                            {{"do", "submit"}, {"paths", paths}},
                            {{"do", "claim"}, {"window", "w1"}, {"request", "r1"}},
                            {{"do", "registerHost"}, {"window", "w1"}}});
    }
    // Snapshot n describes the state after step n, so adding a step to a script moves the index of
    // those behind it.
    static Json run(Json steps) { return runQuickViewerReplay({{"steps", std::move(steps)}}).at("steps"); }
    // Takes the first list by value and adds the steps one by one, so the result is one flat list
    // and not a list within a list.
    static Json append(Json steps, const Json& more) {
        for (const Json& step : more) steps.push_back(step);
        return steps;
    }
    // Submits through the presenter and does not name a window. Whether the request is absorbed or
    // opens a new window depends on whether a host is registered at that moment.
    Json absorb(const std::string& name) const {
        return {{"do", "submit"}, {"paths", Json::array({path(name)})}};
    }

    test::TempFolder m_folder;
};

TEST_F(QuickViewerSessionTest, AWindowShowsTheWholeHistoryAndAbsorbsLaterRequests) {
    // After the opening steps come: 4 submits a.m4a, 5 tries to claim it, 6 closes w1, 7 submits
    // d.mov, 8 claims that for w3. The second request counts as r2 although it is absorbed, so the
    // third is r3.
    const Json steps = run(append(opened({"b.mov", "c.txt"}),
                                  Json::array({absorb("a.m4a"),
                                               {{"do", "claim"}, {"window", "w2"}, {"request", "r2"}},
                                               {{"do", "close"}, {"window", "w1"}},
                                               absorb("d.mov"),
                                               {{"do", "claim"}, {"window", "w3"}, {"request", "r3"}}})));
    const Json& afterClaim = steps[2];
    EXPECT_EQ(afterClaim["windows"]["w1"]["items"], Json::array({path("b.mov"), path("c.txt")}));
    EXPECT_EQ(afterClaim["windows"]["w1"]["viewers"]["video"], path("b.mov"));
    EXPECT_EQ(afterClaim["records"][0]["settlement"], "claimed");
    EXPECT_EQ(afterClaim["records"][0]["claimOwner"], "w1");

    // The new file is added behind the two known ones and selected, which gives index 2. The audio
    // viewer takes it and the video viewer is emptied, so two players never hold a file at the
    // same time here.
    const Json& absorbed = steps[4];
    EXPECT_EQ(absorbed["windows"]["w1"]["selectedIndex"], 2);
    EXPECT_EQ(absorbed["windows"]["w1"]["viewers"]["audio"], path("a.m4a"));
    EXPECT_EQ(absorbed["windows"]["w1"]["viewers"]["video"], nullptr);
    EXPECT_EQ(absorbed["records"].size(), 1u) << "the absorbed request is not kept";
    EXPECT_EQ(absorbed["presenterCalls"].back(), (Json{{"presenter", "bridge"}, {"windowValue", "r1"}}))
        << "the window is brought forward";
    EXPECT_EQ(steps[5]["windows"]["w2"]["claimed"], nullptr) << "an absorbed request cannot be claimed";

    // Closing removes the claimed record and the host and empties the viewers. The history
    // survives, which the next window shows.
    const Json& closed = steps[6];
    EXPECT_TRUE(closed["records"].empty());
    EXPECT_TRUE(closed["hosts"].empty());
    EXPECT_EQ(closed["windows"]["w1"]["viewers"]["audio"], nullptr);
    EXPECT_EQ(closed["windows"]["w1"]["viewers"]["find"], nullptr);

    // With no host the next request opens a window, which lists every file of the run.
    EXPECT_EQ(steps[7]["presenterCalls"].back()["windowValue"], "r3");
    const Json& third = steps[8]["windows"]["w3"];
    EXPECT_EQ(third["items"],
              Json::array({path("b.mov"), path("c.txt"), path("a.m4a"), path("d.mov")}));
    EXPECT_EQ(third["selectedIndex"], 3);
    EXPECT_EQ(steps[8]["history"]["currentIndex"], 3);
}

TEST_F(QuickViewerSessionTest, AudioResumesWhereItWasLeftWhenThatIsPastTheStart) {
    // Leaving the file is what stores its time: step 5 moves on and saves 42.5, step 6 returns and
    // resumes there. Steps 7 to 9 do the same with 0, which is stored as well but starts the audio
    // from the beginning.
    const Json steps = run(append(opened({"a.m4a", "b.mov"}),
                                  Json::array({{{"do", "audio"}, {"window", "w1"}, {"time", 42.5}, {"playing", true}},
                                               {{"do", "next"}, {"window", "w1"}},
                                               {{"do", "previous"}, {"window", "w1"}},
                                               {{"do", "audio"}, {"window", "w1"}, {"time", 0}},
                                               {{"do", "next"}, {"window", "w1"}},
                                               {{"do", "previous"}, {"window", "w1"}}})));
    EXPECT_EQ(steps[5]["history"]["audioTimes"][path("a.m4a")], 42.5);
    EXPECT_EQ(steps[5]["windows"]["w1"]["viewers"]["audio"], nullptr);
    EXPECT_EQ(steps[6]["windows"]["w1"]["viewers"]["audioTime"], 42.5);
    EXPECT_EQ(steps[8]["history"]["audioTimes"][path("a.m4a")], 0);
    EXPECT_EQ(steps[9]["windows"]["w1"]["viewers"]["audio"], path("a.m4a"));
    EXPECT_EQ(steps[9]["windows"]["w1"]["viewers"]["audioTime"], 0) << "a remembered 0 starts from the beginning";
}

TEST_F(QuickViewerSessionTest, AbsorbingKnownFilesAppendsNothingAndReloadsNothingWhenAlreadyShown) {
    // Both files are already listed, so the first absorb leaves two items and keeps d.mov
    // selected; its transcript stays available, where a reload would have gone back to loading.
    // The second absorb moves the selection to b.mov at index 1, which has no sidecar and so
    // becomes unavailable without a read.
    const Json steps = run(append(opened({"d.mov", "b.mov"}),
                                  Json::array({{{"do", "transcript"}, {"path", path("d.mov")}},
                                               {{"do", "absorb"}, {"window", "w1"}, {"paths", Json::array({path("d.mov"), path("b.mov")})}},
                                               {{"do", "absorb"}, {"window", "w1"}, {"paths", Json::array({path("b.mov")})}}})));
    EXPECT_EQ(steps[4]["windows"]["w1"]["transcript"], (Json{{"state", "available"}, {"segments", 3}}));
    EXPECT_EQ(steps[5]["windows"]["w1"]["transcript"]["state"], "available") << "the shown file was not reloaded";
    EXPECT_EQ(steps[5]["windows"]["w1"]["items"].size(), 2u);
    EXPECT_EQ(steps[6]["windows"]["w1"]["selectedIndex"], 1);
    EXPECT_EQ(steps[6]["windows"]["w1"]["transcript"]["state"], "unavailable");
}

TEST_F(QuickViewerSessionTest, CloudFilesAreFetchedBeforeTheyAreShown) {
    struct Case {
        const char* name;
        Json outcome;
        Json availability;
        Json video;
    };
    // A cancelled download is not an error to show: both cancelled rows stay at retrieving with
    // the provider kept. A failure with a known reason carries that reason, and any other error
    // becomes providerError. Only success gives the video viewer its file.
    const Case cases[] = {
        {"success", {{"outcome", "success"}}, {{"kind", "local"}}, path("b.mov")},
        {"failure", {{"outcome", "failure"}, {"reason", "offline"}}, {{"kind", "unavailable"}, {"reason", "offline"}}, nullptr},
        {"cancelled reason", {{"outcome", "failure"}, {"reason", "cancelled"}},
         {{"kind", "retrieving"}, {"provider", "Dropbox"}}, nullptr},
        {"caller cancelled", {{"outcome", "cancelled"}}, {{"kind", "retrieving"}, {"provider", "Dropbox"}}, nullptr},
        {"other error", {{"outcome", "other"}}, {{"kind", "unavailable"}, {"reason", "providerError"}}, nullptr},
    };
    for (const Case& c : cases) {
        Json ending = {{"do", "retrieval"}, {"path", path("b.mov")}};
        // Merges the row's outcome and optional reason into the step, so the failure row becomes a
        // retrieval of b.mov with outcome failure and reason offline.
        ending.update(c.outcome);
        Json script = Json::array({{{"do", "availability"}, {"path", path("b.mov")}, {"state", "cloudOnly"}, {"provider", "Dropbox"}}});
        // The availability has to be scripted before the file is opened, because the claim already
        // starts the fetch. This moves the opening steps on by one: the claim is step 3 and the
        // end of the download step 5.
        script = append(script, opened({"b.mov"}));
        script.push_back(ending);
        const Json steps = run(script);
        const Json& waiting = steps[3]["windows"]["w1"];
        EXPECT_EQ(waiting["availability"], (Json{{"kind", "retrieving"}, {"provider", "Dropbox"}})) << c.name;
        EXPECT_EQ(waiting["viewers"]["video"], nullptr) << c.name;
        EXPECT_FALSE(waiting["transcriptPresented"]) << c.name;
        EXPECT_EQ(steps[5]["windows"]["w1"]["availability"], c.availability) << c.name;
        EXPECT_EQ(steps[5]["windows"]["w1"]["viewers"]["video"], c.video) << c.name;
    }
}

TEST_F(QuickViewerSessionTest, ALateDownloadForAFileNoLongerShownChangesNothing) {
    // Step 5 moves to c.txt, and step 6 ends the download of b.mov successfully. Steps 7 and 8 go
    // back and away again, and step 9 ends another download as a failure. Both results arrive
    // while c.txt is shown, so the window must look the same before and after each.
    Json script = Json::array({{{"do", "availability"}, {"path", path("b.mov")}, {"state", "cloudOnly"}}});
    script = append(script, opened({"b.mov", "c.txt"}));
    script = append(script, Json::array({{{"do", "next"}, {"window", "w1"}},
                                         {{"do", "retrieval"}, {"path", path("b.mov")}, {"outcome", "success"}},
                                         {{"do", "previous"}, {"window", "w1"}},
                                         {{"do", "next"}, {"window", "w1"}},
                                         {{"do", "retrieval"}, {"path", path("b.mov")}, {"outcome", "failure"}, {"reason", "offline"}}}));
    const Json steps = run(script);
    EXPECT_EQ(steps[5]["windows"]["w1"], steps[6]["windows"]["w1"]);
    EXPECT_EQ(steps[6]["windows"]["w1"]["availability"], (Json{{"kind", "local"}}));
    EXPECT_EQ(steps[8]["windows"]["w1"], steps[9]["windows"]["w1"]);
}

TEST_F(QuickViewerSessionTest, FoldersAndOtherFilesAreNeverFetched) {
    // Both paths are scripted as cloudOnly, a state that makes a video start a download. The
    // folder nevertheless reports unknown, and f.bin keeps cloudOnly without moving to retrieving,
    // so neither waits for a fetch.
    Json script = Json::array({{{"do", "availability"}, {"path", path("pkg")}, {"state", "cloudOnly"}},
                               {{"do", "availability"}, {"path", path("f.bin")}, {"state", "cloudOnly"}}});
    script = append(script, opened({"pkg", "f.bin"}));
    script.push_back({{"do", "next"}, {"window", "w1"}});
    const Json steps = run(script);
    const Json& folder = steps[5]["windows"]["w1"];
    EXPECT_EQ(folder["availability"], (Json{{"kind", "unknown"}}));
    EXPECT_EQ(folder["viewers"], (Json{{"image", nullptr}, {"video", nullptr}, {"audio", nullptr}, {"audioTime", 0},
                                       {"find", path("pkg")}}));
    EXPECT_EQ(steps[6]["windows"]["w1"]["availability"], (Json{{"kind", "cloudOnly"}}))
        << "opened with whatever the coordinator says";
}

TEST_F(QuickViewerSessionTest, StaleTranscriptsAndDocumentsNeverChangeTheSession) {
    // The opening takes steps 0 to 3 with d.mov selected and its transcript loading. Then 4
    // selects c.txt, 6 selects e.mov, 9 returns to c.txt, 11 selects d.mov and 12 closes the
    // window; the steps between them and the last one end a read, some for a file that is no
    // longer selected.
    const Json steps = run(append(opened({"d.mov", "c.txt", "e.mov"}),
                                  Json::array({{{"do", "next"}, {"window", "w1"}},
                                               {{"do", "transcript"}, {"path", path("d.mov")}},
                                               {{"do", "next"}, {"window", "w1"}},
                                               {{"do", "document"}, {"path", path("c.txt")}},
                                               {{"do", "transcript"}, {"path", path("e.mov")}},
                                               {{"do", "previous"}, {"window", "w1"}},
                                               {{"do", "document"}, {"path", path("c.txt")}},
                                               {{"do", "select"}, {"window", "w1"}, {"index", 0}},
                                               {{"do", "close"}, {"window", "w1"}},
                                               {{"do", "transcript"}, {"path", path("d.mov")}}})));
    EXPECT_EQ(steps[3]["windows"]["w1"]["transcript"]["state"], "loading");
    const Json& document = steps[4]["windows"]["w1"];
    EXPECT_EQ(document["transcript"]["state"], "unavailable");
    EXPECT_EQ(document["document"]["state"], "loading");
    // Compares the whole window and not only the transcript, so a late result that changed any
    // other shown state would be noticed too.
    EXPECT_EQ(steps[5]["windows"]["w1"], document) << "the first file's transcript came late";
    EXPECT_EQ(steps[7]["windows"]["w1"], steps[6]["windows"]["w1"]) << "the document came late";
    // The sidecar of e.mov exists but cannot be parsed. That is a failure with a message, unlike
    // the unavailable state of a file without a sidecar.
    EXPECT_EQ(steps[8]["windows"]["w1"]["transcript"]["state"], "failed");
    EXPECT_FALSE(steps[8]["windows"]["w1"]["transcript"]["message"].get<std::string>().empty());
    // The earlier late read of the same file was dropped, not kept for later. Coming back in step
    // 9 needs its own read, and that one is applied because c.txt is selected when it ends.
    EXPECT_EQ(steps[10]["windows"]["w1"]["document"], (Json{{"state", "loaded"}, {"text", "River notes"}}));
    // Back on the first file, then closed before its read ended.
    EXPECT_EQ(steps[11]["windows"]["w1"]["transcript"]["state"], "loading");
    EXPECT_EQ(steps[12]["windows"]["w1"]["closed"], true);
    // A read that ends after the window was closed is late as well, even though d.mov was the last
    // selected file.
    EXPECT_EQ(steps[13]["windows"]["w1"], steps[12]["windows"]["w1"]);
}

TEST_F(QuickViewerSessionTest, AvailabilityIsWhatExistedWhenTheFileWasAdded) {
    // The reader and the loader are left null, as none of the files here has a sidecar or is a
    // text document. The session is never told to load its selection either.
    QuickViewerServices services{std::make_shared<test::LocalFileAccess>(), nullptr, nullptr,
                                 std::make_shared<test::SilentViewers>(), {}, {}};
    const auto request = [&](std::vector<fs::path> urls) {
        // Builds the request as already claimed, since the session is created directly and no
        // presenter hands it out.
        return ExternalOpenRequest{QUuid::createUuid(), std::move(urls), ExternalOpenSource::openPanel, {},
                                   ExternalOpenRequest::Settlement::claimed};
    };
    QuickViewerSession session(request({path("late.mov"), path("b.mov")}), nullptr, services);
    EXPECT_FALSE(session.isSelectedItemAvailable());
    write("late.mov", "now here");
    // The file exists by now, but absorbing a known file keeps its item, with the availability
    // noted when it was first added. A second look at the disk would make this true.
    session.absorb(request({path("late.mov")}));
    EXPECT_FALSE(session.isSelectedItemAvailable()) << "known when it was added, not now";
    session.selectNext();
    EXPECT_TRUE(session.isSelectedItemAvailable());
    // The path is normalised before it is stored, so x/../late2.mov becomes late2.mov although
    // there is no folder x. Without that, one file could be listed twice under two spellings.
    // Absorbing also selects it, which is why the next check is about late2.mov, a file that does
    // not exist.
    session.absorb(request({path("x/../late2.mov")}));
    EXPECT_EQ(session.items().back().url, fs::path(path("late2.mov")));
    EXPECT_FALSE(session.isSelectedItemAvailable());
}

TEST_F(QuickViewerSessionTest, MalformedScriptsAreRefused) {
    // The scripts fail at different levels: an array in place of the object, steps that are not a
    // list, an unknown action, a window that was never opened, paths that are not a list, an
    // unknown availability, and a request name that is not of the form r1. All must end in a
    // DecodingError, so a caller has one type to catch.
    const Json scripts[] = {
        Json::array(),
        Json{{"steps", "no"}},
        Json{{"steps", Json::array({{{"do", "fly"}}})}},
        Json{{"steps", Json::array({{{"do", "select"}, {"window", "nobody"}, {"index", 0}}})}},
        Json{{"steps", Json::array({{{"do", "submit"}, {"paths", "/a"}}})}},
        Json{{"steps", Json::array({{{"do", "availability"}, {"path", "/a"}, {"state", "sideways"}}})}},
        Json{{"steps", Json::array({{{"do", "claim"}, {"window", "w"}, {"request", "seven"}}})}},
    };
    for (const Json& script : scripts) EXPECT_THROW(runQuickViewerReplay(script), json::DecodingError) << script.dump();
}

// The application's own loaders: off the main thread, applied on it.
TEST_F(QuickViewerSessionTest, TheRealReadersFillTheSelectedFilesStates) {
    const auto access = std::make_shared<test::LocalFileAccess>();
    QuickViewerServices services{access, std::make_shared<SidecarTranscriptReader>(),
                                 std::make_shared<TextDocumentLoader>(), std::make_shared<test::SilentViewers>(), {}, {}};
    const ExternalOpenRequest request{QUuid::createUuid(), {path("d.mov"), path("c.txt")}, ExternalOpenSource::openPanel,
                                      QDateTime::currentDateTimeUtc(), ExternalOpenRequest::Settlement::claimed};
    QuickViewerSession session(request, nullptr, services);
    // Constructing the session does not load anything for the first file, so the test asks for it.
    // Later selections, such as selectNext below, start their own load.
    session.loadSelected();
    // qWaitFor keeps handling events while it waits. A plain sleep would block the main thread,
    // and the finished read could not be applied on it.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.transcriptState().kind == QuickViewerSession::TranscriptState::Kind::available; }, test::eventWaitMs()));
    // Compares against a document built anew, so the sidecar must keep every compared field
    // through writing and reading, the creation time included.
    EXPECT_EQ(session.transcriptState().document, transcript(path("d.mov"), 3));
    session.selectNext();
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return session.documentState().kind == QuickViewerSession::DocumentState::Kind::loaded; }, test::eventWaitMs()));
    EXPECT_EQ(session.documentState().document->text(), QStringLiteral("River notes"));
    EXPECT_EQ(access->fetches, 0) << "a local file is not fetched";
}

TEST_F(QuickViewerSessionTest, TheToolPreparesItemsAndReplaysScripts) {
    write("g.mov", "video");
    // Whether an item has a transcript is decided by the sidecar's name being there, not by
    // reading it. That is why the folder here and the empty object below both count as one.
    fs::create_directory(m_folder / "g.mov.transcript.json");  // a folder named like a sidecar
    write("gone.m4a.transcript.json", "{}");
    const fs::path trace = m_folder / "trace.json";
    // The four paths cover different situations: a file with a valid sidecar, a vanished file with
    // a sidecar, a folder, and a file whose sidecar is a folder. The trace variable makes the same
    // run write its events to a file.
    const test::ToolResult prepared = test::runTovrinDev(
        {"quickviewer", "prepare", path("d.mov"), path("gone.m4a"), path("pkg"), path("g.mov")},
        {{"TOVRIN_TRACE", trace.native()}}, m_folder.path());
    ASSERT_EQ(prepared.exitCode, 0) << prepared.err;
    const Json items = Json::parse(prepared.out);
    ASSERT_EQ(items.size(), 4u);
    EXPECT_EQ(items[0]["mediaKind"], "video");
    EXPECT_TRUE(items[0]["hasTranscript"]);
    EXPECT_EQ(items[1]["displayName"], "gone.m4a");
    EXPECT_EQ(items[1]["mediaKind"], "audio") << "a vanished file is classified by its name";
    // The size is null and not 0, so a vanished file can be told from an empty one.
    EXPECT_EQ(items[1]["fileSize"], nullptr);
    EXPECT_TRUE(items[1]["hasTranscript"]) << "the sidecar outlives its file";
    EXPECT_TRUE(items[2]["isDirectory"]);
    EXPECT_TRUE(items[3]["hasTranscript"]);
    std::ifstream in(trace);
    const Json events = Json::parse(in);
    int begins = 0;
    // Counts only the begin events, marked "b", because the matching end events carry the same
    // name and would double the number. One per path is expected, the vanished file included.
    for (const Json& event : events)
        if (event.value("name", "") == "ExternalItemPreparation" && event.value("ph", "") == "b") ++begins;
    EXPECT_EQ(begins, 4);

    std::ofstream(m_folder / "bad.json") << R"({"steps": [{"do": "teleport"}]})";
    const test::ToolResult bad = test::runTovrinDev({"quickviewer", "replay", "--script", path("bad.json")}, {}, m_folder.path());
    EXPECT_NE(bad.exitCode, 0);
    // The message has to repeat the unknown action, so that the author of a script can find the
    // wrong step.
    EXPECT_NE(bad.err.find("teleport"), std::string::npos) << bad.err;
}

}  // namespace
}  // namespace tovrin
