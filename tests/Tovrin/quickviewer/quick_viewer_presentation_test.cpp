/*
 * Checks the decisions behind the quick viewer's display as plain functions from inputs to a
 * result: which content, document case, transcript body, header and transport to show, and what a
 * clicked link does. Most tests run a table of rows where several conditions hold at once, so the
 * expected value fixes which one wins. The functions need no window or running session, and the
 * items are placeholders under /media. The last test sends the same choices through the command
 * line tool, from a JSON session file to the printed JSON.
 */
#include "Tovrin/quickviewer/quick_viewer_presentation.h"

#include "tests/support/temp_folder.h"
#include "tests/support/tool_runner.h"

#include <gtest/gtest.h>

#include <fstream>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Content = QuickViewerContentState;

// Builds an item from its name and stated kind without creating a file. The kind is passed in and
// not worked out from the extension, so a row can pair a name with a package flag or a renderer
// freely.
FileItem item(const std::string& name, MediaKind kind, bool package = false,
              std::optional<DocumentRenderer> renderer = std::nullopt) {
    return FileItem::placeholder("/media/" + name, name, false, kind, package, renderer);
}

TEST(QuickViewerContentChoice, TakesTheFirstRowThatApplies) {
    const auto local = FileAvailabilityState::local();
    const auto retrieving = FileAvailabilityState::retrieving(std::nullopt);
    const auto failed = FileAvailabilityState::unavailable(
        FileAvailabilityFailureReason::of(FileAvailabilityFailureReason::Kind::offline));
    struct Case {
        const char* what;
        QuickViewerContentInputs inputs;
        Content expected;
    };
    // The inputs read closed, item, whether the file existed at intake, availability. The rows
    // rise through the precedence: closed, no item, missing at intake, retrieval state, package,
    // then kind. The missing a.pdf is also marked as retrieving, and still counts as unavailable.
    // Of the availability states, retrieving and unavailable replace the viewer; the video row is
    // cloudOnly and the audio row unknown, yet both get their viewers.
    const std::vector<Case> cases = {
        {"closed beats everything", {true, item("a.png", MediaKind::image), false, retrieving}, Content::closed},
        {"no item", {false, std::nullopt, false, local}, Content::nothingToView},
        {"missing at intake, whatever its kind", {false, item("a.pdf", MediaKind::document), false, retrieving},
         Content::fileUnavailable},
        {"retrieving", {false, item("a.m4a", MediaKind::audio), true, retrieving}, Content::retrieving},
        {"failed retrieval", {false, item("a.m4a", MediaKind::audio), true, failed}, Content::retrievalFailed},
        {"package before kind", {false, item("a.pages", MediaKind::document, true), true, local}, Content::package},
        {"folder", {false, item("Clips", MediaKind::folder), true, local}, Content::folder},
        {"image", {false, item("a.png", MediaKind::image), true, local}, Content::image},
        {"video", {false, item("a.mp4", MediaKind::video), true, FileAvailabilityState::cloudOnly(std::nullopt)},
         Content::video},
        {"audio", {false, item("a.m4a", MediaKind::audio), true, FileAvailabilityState::unknown()}, Content::audio},
        {"document", {false, item("a.txt", MediaKind::document), true, local}, Content::document},
        {"other", {false, item("a.bin", MediaKind::other), true, local}, Content::other},
    };
    for (const Case& c : cases) EXPECT_EQ(chooseQuickViewerContent(c.inputs), c.expected) << c.what;
}

TEST(QuickViewerContentChoice, MessagesCarryTheirTextsAndOnlyMessageStatesHaveOne) {
    // The result is an optional and is dereferenced at once, which holds only for states that have
    // a message. A state that loses its message would make this access undefined instead of
    // failing the expectation.
    EXPECT_EQ(quickViewerContentMessage(Content::fileUnavailable)->title, "File Unavailable");
    EXPECT_EQ(quickViewerContentMessage(Content::fileUnavailable)->symbol, "questionmark.folder");
    EXPECT_EQ(quickViewerContentMessage(Content::other)->description,
              "Tovrin does not have a safe viewer for this file type.");
    EXPECT_EQ(quickViewerContentMessage(Content::nothingToView)->description,
              "The external open request did not contain a file.");
    EXPECT_NE(quickViewerContentMessage(Content::package)->description.find("file manager"), std::string::npos);
    // These states get no message from this function, since they have a view of their own or
    // nothing to show. Callers must test the optional before using it.
    for (Content state : {Content::closed, Content::retrieving, Content::retrievalFailed, Content::image, Content::video,
                          Content::audio, Content::document})
        EXPECT_FALSE(quickViewerContentMessage(state)) << quickViewerContentStateName(state);
}

TEST(QuickViewerTransportRouting, AudioGoesToAudioAndEverythingElseToVideo) {
    struct Case {
        std::optional<FileItem> item;
        QuickViewerTransportRoute route;
        double skip;
        bool shown;
    };
    // Audio skips by 10 seconds and the rest by 5. The route is defined even where no transport is
    // shown: an image or no item at all routes to video, and shown alone says whether the strip
    // appears.
    const std::vector<Case> cases = {
        {item("a.m4a", MediaKind::audio), QuickViewerTransportRoute::audio, 10, true},
        {item("a.mp4", MediaKind::video), QuickViewerTransportRoute::video, 5, true},
        {item("a.png", MediaKind::image), QuickViewerTransportRoute::video, 5, false},
        {std::nullopt, QuickViewerTransportRoute::video, 5, false},
    };
    for (const Case& c : cases) {
        const auto route = routeQuickViewerTransport(c.item);
        EXPECT_EQ(route, c.route);
        EXPECT_EQ(quickViewerSkipSeconds(route), c.skip);
        EXPECT_EQ(quickViewerShowsTransport(c.item), c.shown);
    }
    // The slider needs a range above zero even before a duration is known, so 0 and NaN both give
    // 0.1. A known duration of 4500 seconds passes through unchanged.
    EXPECT_DOUBLE_EQ(quickViewerSliderUpperBound(0), 0.1);
    EXPECT_DOUBLE_EQ(quickViewerSliderUpperBound(std::nan("")), 0.1);
    EXPECT_DOUBLE_EQ(quickViewerSliderUpperBound(4500), 4500);
}

TEST(QuickViewerDocumentCaseChoice, CheckBeatsLockedBeatsFailureAndARendererlessDocumentIsNotLoadingForEver) {
    using Case = QuickViewerDocumentCase;
    using Kind = QuickViewerSession::DocumentState::Kind;
    const fs::path pdf = "/media/a.pdf", other = "/media/b.pdf";
    struct Row {
        const char* what;
        QuickViewerDocumentInputs inputs;
        Case expected;
    };
    // The inputs read file, renderer, text state, file checked, file found locked, failure flag.
    // The check and lock results name the file they belong to, so a result for b.pdf does not
    // count for a.pdf and the case stays checkingPDF. In the first row the lock and the failure
    // are already set, but without a check for this file neither is used.
    const std::vector<Row> rows = {
        {"web, not checked yet", {pdf, DocumentRenderer::isolatedWeb, Kind::idle, std::nullopt, pdf, true}, Case::checkingPDF},
        {"web, checked for another file", {pdf, DocumentRenderer::isolatedWeb, Kind::idle, other, std::nullopt, false},
         Case::checkingPDF},
        {"locked before failure", {pdf, DocumentRenderer::isolatedWeb, Kind::idle, pdf, pdf, true}, Case::lockedPDF},
        {"damaged", {pdf, DocumentRenderer::isolatedWeb, Kind::idle, pdf, std::nullopt, true}, Case::webFailed},
        {"ready", {pdf, DocumentRenderer::isolatedWeb, Kind::idle, pdf, std::nullopt, false}, Case::webPreview},
        {"text loaded", {"/m/a.txt", DocumentRenderer::nativeText, Kind::loaded, {}, {}, false}, Case::textPreview},
        {"text failed", {"/m/a.txt", DocumentRenderer::nativeMarkdown, Kind::failed, {}, {}, false}, Case::textFailed},
        {"text idle", {"/m/a.txt", DocumentRenderer::nativeJSON, Kind::idle, {}, {}, false}, Case::textLoading},
        {"text loading", {"/m/a.txt", DocumentRenderer::nativeRTF, Kind::loading, {}, {}, false}, Case::textLoading},
        {"no renderer: never loads", {"/m/a.doc", std::nullopt, Kind::idle, {}, {}, false}, Case::noRenderer},
    };
    // Text renderers follow the loading state, with idle shown as loading because a load is
    // expected. Without a renderer no load will come, so idle has to give noRenderer or the view
    // would wait without end.
    for (const Row& row : rows) EXPECT_EQ(chooseQuickViewerDocumentCase(row.inputs), row.expected) << row.what;
}

TEST(QuickViewerLinks, OnlyWebLinksLeaveAndLocalTargetsAreRevealed) {
    const fs::path document = "/home/me/Notes/page.md";
    struct Row {
        const char* link;
        QuickViewerLinkStep step;
        QString target;
    };
    // Relative links resolve against the document's folder: other.md in /home/me/Notes/page.md
    // becomes /home/me/Notes/other.md. Local targets are revealed, never opened. A bare fragment
    // and schemes other than http, https and file lead to nothing, so a new scheme has to be
    // allowed on purpose.
    const std::vector<Row> rows = {
        {"https://example.org/a", QuickViewerLinkStep::openExternally, "https://example.org/a"},
        {"http://example.org", QuickViewerLinkStep::openExternally, "http://example.org"},
        {"other.md", QuickViewerLinkStep::reveal, "file:///home/me/Notes/other.md"},
        {"file:///home/me/b.txt", QuickViewerLinkStep::reveal, "file:///home/me/b.txt"},
        {"#intro", QuickViewerLinkStep::nothing, ""},
        {"ftp://example.org/x", QuickViewerLinkStep::nothing, ""},
        {"mailto:me@example.org", QuickViewerLinkStep::nothing, ""},
        {"x-scheme-handler:run", QuickViewerLinkStep::nothing, ""},
        {"javascript:alert(1)", QuickViewerLinkStep::nothing, ""},
    };
    for (const Row& row : rows) {
        const QuickViewerLinkDecision decision = quickViewerLinkDecision(QUrl(QString::fromUtf8(row.link)), document);
        EXPECT_EQ(decision.step, row.step) << row.link;
        // The target has meaning only when there is a step to take, so the rows that do nothing
        // leave it unchecked.
        if (row.step != QuickViewerLinkStep::nothing) { EXPECT_EQ(decision.target.toString(), row.target) << row.link; }
    }
}

TEST(QuickViewerHeaderChoice, ElementsFollowTheItemCountAndPosition) {
    const auto one = item("a.png", MediaKind::image);
    // A single item has nowhere to go, so the navigation and the position text both disappear
    // instead of reading "1 of 1".
    QuickViewerHeader single = quickViewerHeader(one, 0, 1, false);
    EXPECT_FALSE(single.showsNavigation);
    EXPECT_EQ(single.position, "");
    EXPECT_EQ(single.title, "a.png");
    EXPECT_EQ(single.symbol, "photo");
    EXPECT_EQ(single.transcriptHelp, "Show Transcript");
    struct Row {
        std::size_t index;
        bool previous, next;
        const char* position;
    };
    // The index counts from 0 and the text from 1: index 1 of 3 gives "2 of 3" with both
    // directions enabled. The ends do not wrap around, so index 0 has no previous and index 2 no
    // next.
    for (const Row& row : {Row{0, false, true, "1 of 3"}, Row{1, true, true, "2 of 3"}, Row{2, true, false, "3 of 3"}}) {
        const QuickViewerHeader h = quickViewerHeader(one, row.index, 3, true);
        EXPECT_TRUE(h.showsNavigation);
        EXPECT_EQ(h.previousEnabled, row.previous) << row.position;
        EXPECT_EQ(h.nextEnabled, row.next) << row.position;
        EXPECT_EQ(h.position, row.position);
        EXPECT_EQ(h.transcriptHelp, "Hide Transcript");
    }
    // With no item the header still needs a title, symbol and colour, so it takes neutral ones and
    // turns off the actions that need a file.
    const QuickViewerHeader none = quickViewerHeader(std::nullopt, 0, 0, false);
    EXPECT_EQ(none.title, "Quick Viewer");
    EXPECT_EQ(none.symbol, "doc.questionmark");
    EXPECT_EQ(none.colorRole, "mediaOther");
    EXPECT_FALSE(none.transcriptEnabled);
    EXPECT_FALSE(none.revealEnabled);
    auto transcribed = item("a.m4a", MediaKind::audio);
    // The transcript button follows this flag on the item, not its kind.
    transcribed.hasTranscript = true;
    EXPECT_TRUE(quickViewerHeader(transcribed, 0, 1, false).transcriptEnabled);
    EXPECT_EQ(quickViewerHeader(transcribed, 0, 1, false).colorRole, "mediaAudio");
}

TEST(QuickViewerTranscriptChoice, BodiesAndThePartialNotice) {
    using Kind = QuickViewerSession::TranscriptState::Kind;
    EXPECT_EQ(chooseQuickViewerTranscriptBody({Kind::loading, {}, {}}), QuickViewerTranscriptBody::loading);
    EXPECT_EQ(chooseQuickViewerTranscriptBody({Kind::unavailable, {}, {}}), QuickViewerTranscriptBody::noTranscript);
    EXPECT_EQ(chooseQuickViewerTranscriptBody({Kind::failed, {}, "bad"}), QuickViewerTranscriptBody::failed);
    // An empty document that was read successfully still gives rows; noTranscript is kept for a
    // transcript that is unavailable.
    EXPECT_EQ(chooseQuickViewerTranscriptBody({Kind::available, TranscriptDocument{}, {}}), QuickViewerTranscriptBody::rows);

    TranscriptDocument document;
    document.durationSeconds = 600;
    EXPECT_FALSE(quickViewerPartialNotice(document)) << "no completion record: complete";
    TranscriptCompletion partial;
    partial.state = TranscriptCompletion::State::partial;
    // Seconds are shown as minutes and seconds with two digits each: 390 becomes 06:30 and the
    // duration of 600 becomes 10:00.
    partial.finalizedThroughSeconds = 390;
    document.completion = partial;
    auto notice = quickViewerPartialNotice(document);
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->sentence,
              "Tovrin transcribed through 06:30 of 10:00. The remaining audio could not be completed.");
    EXPECT_EQ(notice->errorCode, "Error code: TVR-TRN-0003");
    // The record had no failure code until now, so the notice used TVR-TRN-0003 as its default. A
    // code in the record replaces it. The completion has to be assigned again because the document
    // holds its own copy.
    partial.failureCode = "TVR-TRN-0007";
    document.completion = partial;
    EXPECT_EQ(quickViewerPartialNotice(document)->errorCode, "Error code: TVR-TRN-0007");
}

TEST(QuickViewerContentTool, PrintsTheChoicesAndRefusesBadInput) {
    test::TempFolder folder;
    // The temporary stream is destroyed at the end of its statement, which closes the file, so the
    // content is on disk before the path reaches the tool. Writing to a name again replaces the
    // old content.
    const auto write = [&](const std::string& name, const std::string& text) {
        std::ofstream(folder.path() / name) << text;
        return (folder.path() / name).native();
    };
    // selectedIndex 1 picks Notes.pdf, so the expected output is about the document: checked and
    // locked gives lockedPDF, the position is 2 of 2, and the route is video with no strip shown.
    const auto good = write("session.json", R"({"items": [{"name": "Talk.m4a", "kind": "audio", "hasTranscript": true},
        {"name": "Notes.pdf", "kind": "document", "renderer": "isolatedWeb"}], "selectedIndex": 1,
        "pdfChecked": true, "pdfLocked": true, "transcriptState": "loading"})");
    const test::ToolResult ran = test::runTovrinDev({"quickviewer", "content", "--session", good}, {}, folder.path());
    ASSERT_EQ(ran.exitCode, 0) << ran.err;
    const auto out = nlohmann::json::parse(ran.out);
    EXPECT_EQ(out["content"], "document");
    EXPECT_EQ(out["documentCase"], "lockedPDF");
    EXPECT_EQ(out["transport"]["shown"], false);
    EXPECT_EQ(out["transport"]["route"], "video");
    EXPECT_EQ(out["header"]["position"], "2 of 2");
    EXPECT_EQ(out["transcriptBody"], "loading");

    // While the file is being retrieved the content changes to retrieving, but the transport still
    // follows the item's kind, so the audio strip and its 10 second skip remain.
    const auto audio = write("audio.json", R"({"items": [{"name": "Talk.m4a", "kind": "audio"}],
        "availability": "retrieving"})");
    const auto retrieved = test::runTovrinDev({"quickviewer", "content", "--session", audio}, {}, folder.path());
    ASSERT_EQ(retrieved.exitCode, 0) << retrieved.err;
    const auto shown = nlohmann::json::parse(retrieved.out);
    EXPECT_EQ(shown["content"], "retrieving");
    EXPECT_EQ(shown["transport"]["shown"], true) << "the strip stays while the file is retrieved";
    EXPECT_EQ(shown["transport"]["skipSeconds"], 10);

    // The four inputs fail at different depths: an unknown kind, items that are not a list, JSON
    // cut off in the middle, and an unknown renderer. The tool must exit with an error and say
    // something, not fall back to a default.
    for (const std::string& bad : {std::string(R"({"items": [{"name": "x", "kind": "hologram"}]})"),
                                   std::string(R"({"items": 3})"), std::string("[1, 2"),
                                   std::string(R"({"items": [{"name": "a.txt", "kind": "document", "renderer": "word"}]})")}) {
        const auto file = write("bad.json", bad);
        const auto refused = test::runTovrinDev({"quickviewer", "content", "--session", file}, {}, folder.path());
        EXPECT_NE(refused.exitCode, 0) << bad;
        EXPECT_FALSE(refused.err.empty()) << bad;
    }
}

}  // namespace
}  // namespace tovrin
