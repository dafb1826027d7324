// Transcript exports from the state over real sidecars in a temporary
// folder: the names as a table (partial, matches, taken names and sidecar
// paths, every name taken), the bytes, filtered JSON, sidecars that are not
// read, a file created between the choice and the commit, the save chooser,
// the failure rows and the Moment destination label.
#include "Tovrin/appstate/app_state.h"
#include "Tovrin/appstate/desktop/desktop_state.h"
#include "Tovrin/appstate/intelligence/intelligence_state.h"
#include "Tovrin/fileops/file_manager_action_service.h"
#include "Tovrin/outputs/destination/output_destination_service.h"
#include "Tovrin/outputs/destination/output_naming.h"
#include "Tovrin/transcripts/transcript_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include "tests/support/app_state_services.h"
#include "tests/support/event_wait.h"
#include "tests/support/recording_workspace.h"
#include "tests/support/temp_folder.h"

#include <QTest>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

namespace tovrin {
namespace transcript_export_test {

namespace fs = std::filesystem;

// Binary mode hands the bytes over as they are on disk, so the exact comparisons below hold. The
// stream is not checked: a file that cannot be opened gives an empty string, the same as an empty
// file.
std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream out;
    out << in.rdbuf();
    return out.str();
}

// The temporary stream is closed at the end of the statement, so the file is complete when the
// next step reads it. An existing file is cut to the new text, and a missing parent folder is not
// created.
void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

using test::RecordingWorkspace;

// Builds the transcript that the sidecars hold. "budget" occurs in the second and third segments
// and not in the first, so a query for it keeps exactly two of the three. With `partial` the media
// file must already exist, because its revision is read from disk.
TranscriptDocument document(const fs::path& media, bool partial) {
    TranscriptDocument doc;
    doc.engine = "test";
    doc.sourceURL = media.string();
    doc.languageCode = "en-US";
    doc.durationSeconds = 9;
    // The segments lie end to end, three seconds each from 0, 3 and 6, so the last one ends at
    // second 9, the duration set above. One segment has a confidence and two have none, so both
    // forms go through the sidecar.
    doc.segments = {{0, 0, 3, 0.9f, "Hello and welcome"}, {1, 3, 3, std::nullopt, "the budget review"},
                    {2, 6, 3, std::nullopt, "welcome back to the budget"}};
    // The segment texts joined by single spaces. The filtered export is expected to join the texts
    // it keeps in the same way.
    doc.fullText = "Hello and welcome the budget review welcome back to the budget";
    doc.assetID = "asset-1";
    if (partial) {
        // Finalized through the last segment, before the end of the media.
        doc.durationSeconds = 12;
        // The 9 matches the end of the last segment, while the duration is now 12: three seconds
        // of the media have no transcript. `value()` needs a revision, so it relies on the file at
        // `media` being there.
        doc.completion = TranscriptCompletion{TranscriptCompletion::State::partial, 9, "TVR-TRN-0003",
                                              TranscriptSourceRevision::forFile(media).value(), std::nullopt};
    }
    return doc;
}

class AppStateTranscriptExportTest : public ::testing::Test {
protected:
    // The folder is made before `canonical`, which fails on a path that does not exist. Resolving
    // it matters because the tests compare exported paths with paths built from `m_media`. The
    // recording workspace goes into the inputs before the state is made from them.
    AppStateTranscriptExportTest() : m_services(m_folder / "support", m_folder / "config") {
        fs::create_directories(m_media);
        m_media = fs::canonical(m_media);
        m_services.inputs.fileManagerActionService = std::make_shared<FileManagerActionService>(m_workspace);
        m_state = m_services.makeState();
    }

    // Puts a media file and its sidecar in the media folder and returns the media path. The media
    // is written first, since a partial document takes its revision from it. Its content is only
    // the word "media", as the exports here work from the sidecar.
    fs::path mediaWithSidecar(const std::string& name, bool partial = false) {
        const fs::path media = m_media / name;
        writeText(media, "media");
        const auto written = TranscriptSidecar::write(document(media, partial), media);
        EXPECT_TRUE(written) << name;
        return media;
    }

    // Runs the event loop until the export's future finishes. An export that was refused, failed
    // or cancelled comes back as no path, and so does one that timed out, though the expectation
    // has then already failed the test.
    std::optional<fs::path> exportNow(const fs::path& media, TranscriptExportFormat format,
                                      std::optional<std::string> query = std::nullopt) {
        auto future = m_state->intelligence().exportTranscript(media, format, query);
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        // `result()` must not be asked of a future that holds none, so the count is checked first.
        return future.resultCount() ? future.result() : std::nullopt;
    }

    // Waits in the same way as `exportNow`, with an absent label when the future has no result.
    std::optional<std::string> labelNow(const fs::path& source, bool merged) {
        auto future = m_state->intelligence().momentDestinationLabel(source, merged);
        EXPECT_TRUE(QTest::qWaitFor([&] { return future.isFinished(); }, test::eventWaitMs()));
        return future.resultCount() ? future.result() : std::nullopt;
    }

    // The order of the members matters. `m_media` is built from `m_folder`, and the state,
    // declared last, is destroyed first, while its services, the workspace and the folder are
    // still there.
    test::TempFolder m_folder;
    fs::path m_media = m_folder / "Media";
    std::shared_ptr<RecordingWorkspace> m_workspace = std::make_shared<RecordingWorkspace>();
    test::AppStateServices m_services;
    std::unique_ptr<AppState> m_state;
};

// The rows share one media folder and run in order, each leaving its file behind. "Interview
// 1.srt" in the fifth row is right only because the first row has already written "Interview.srt",
// so moving or removing a row can change the names expected of later ones.
TEST_F(AppStateTranscriptExportTest, ExportNamesFollowTheTranscriptAndTheFreeNames) {
    const fs::path whole = mediaWithSidecar("Interview.mov");
    const fs::path partial = mediaWithSidecar("Draft.m4a", true);
    const fs::path taken = mediaWithSidecar("Taken.mov");
    writeText(m_media / "Taken.srt", "mine");
    // "Taken 1.srt" itself is free, but a file at its sidecar path would then seem to be the
    // transcript of the export. The search therefore passes over "Taken.srt" and "Taken 1.srt" and
    // ends at "Taken 2.srt".
    writeText(m_media / "Taken 1.srt.transcript.json", "not a name to take");
    struct Case {
        const char* what;
        fs::path media;
        TranscriptExportFormat format;
        std::optional<std::string> query;
        std::string name;
    };
    const Case cases[] = {
        {"a whole transcript", whole, TranscriptExportFormat::srt, std::nullopt, "Interview.srt"},
        {"an empty query exports everything", whole, TranscriptExportFormat::webVTT, "", "Interview.vtt"},
        {"a partial transcript", partial, TranscriptExportFormat::webVTT, std::nullopt, "Draft (partial).vtt"},
        {"partial and reduced by a query", partial, TranscriptExportFormat::json, "budget",
         "Draft (partial) (matches).json"},
        {"the plain name taken", whole, TranscriptExportFormat::srt, std::nullopt, "Interview 1.srt"},
        {"a taken name and a taken sidecar path", taken, TranscriptExportFormat::srt, std::nullopt, "Taken 2.srt"},
    };
    std::vector<std::string> revealed;
    for (const Case& c : cases) {
        const auto written = exportNow(c.media, c.format, c.query);
        // An assertion rather than an expectation, because the path is dereferenced next. The
        // state's last error is printed to show why an export gave none.
        ASSERT_TRUE(written) << c.what << ": " << m_state->desktop().lastErrorMessage().value_or("");
        EXPECT_EQ(*written, m_media / c.name) << c.what;
        revealed.push_back(written->string());
    }
    EXPECT_EQ(m_workspace->revealed, revealed) << "every export is shown in the file manager";
    EXPECT_EQ(readAll(m_media / "Taken.srt"), "mine") << "nothing written over";
    // `rfind` with position 0 looks at the start of the name alone, so a result of 0 means that
    // the name begins with the prefix of unfinished output.
    for (const auto& entry : fs::directory_iterator(m_media))
        EXPECT_NE(entry.path().filename().string().rfind(kPartialOutputPrefix, 0), 0u) << "no partial file is left";

    // A fixed folder that cannot be made: next to the source, its notice not shown.
    writeText(m_folder / "plain", "");
    // "plain" is a regular file, so no folder can be made below it. The export then falls back to
    // the media's folder, where "Interview.json" is still free because the rows above wrote no
    // JSON for that media.
    m_state->outputDestinations().setAppRules(
        {{OutputType::transcriptExport, {OutputRuleMode::fixedFolder, (m_folder / "plain" / "Exports").string()}}});
    EXPECT_EQ(exportNow(whole, TranscriptExportFormat::json), std::optional<fs::path>(m_media / "Interview.json"));
    EXPECT_FALSE(m_state->desktop().lastErrorMessage());
}

TEST_F(AppStateTranscriptExportTest, TheBytesAreTheCaptionWritersAndFilteredJSONKeepsTheRest) {
    const fs::path media = mediaWithSidecar("Talk.mov", true);
    // The expected bytes are made from the document as loaded, not as built, so whatever the
    // sidecar's own encoding does to a value is the same on both sides.
    const auto loaded = TranscriptSidecar::load(media);
    ASSERT_TRUE(loaded);
    for (auto format : {TranscriptExportFormat::srt, TranscriptExportFormat::webVTT, TranscriptExportFormat::json}) {
        const auto written = exportNow(media, format);
        ASSERT_TRUE(written);
        EXPECT_EQ(readAll(*written), exportData(loaded.value(), format)) << fileExtension(format);
    }

    const auto filtered = exportNow(media, TranscriptExportFormat::json, "budget");
    ASSERT_TRUE(filtered);
    TranscriptDocument expected = loaded.value();
    // The initializer list copies both segments before the assignment replaces the vector they
    // come from. They keep the indexes 1 and 2 and are not numbered again from 0.
    expected.segments = {expected.segments[1], expected.segments[2]};
    expected.fullText = "the budget review welcome back to the budget";
    EXPECT_EQ(TranscriptDocument::decode(readAll(*filtered)), expected)
        << "indexes and times unchanged, the completion as read";

    // No segment holds "nowhere", so the query leaves nothing to write and the export ends with a
    // message, not with an empty caption file.
    EXPECT_FALSE(exportNow(media, TranscriptExportFormat::srt, "nowhere"));
    EXPECT_EQ(m_state->desktop().lastErrorMessage(),
              std::optional<std::string>(IntelligenceState::kNoMatchingSegmentsMessage));
}

TEST_F(AppStateTranscriptExportTest, SidecarsThatAreNotReadExportNothing) {
    const fs::path plain = m_media / "none.mov";
    writeText(plain, "media");
    const fs::path broken = m_media / "broken.mov";
    writeText(broken, "media");
    writeText(TranscriptSidecar::url(broken), "{not json");
    const fs::path large = m_media / "large.mov";
    writeText(large, "media");
    writeText(TranscriptSidecar::url(large), "{}");
    // Grows the two-byte file to 65 × 1024 × 1024 = 68,157,440 bytes, filled up with zeros,
    // without writing them out.
    fs::resize_file(TranscriptSidecar::url(large), 65 * 1024 * 1024);  // sparse
    const fs::path linked = m_media / "linked.mov";
    writeText(linked, "media");
    // The target of the link is a good transcript, so the link itself is the one reason for
    // refusing "linked.mov".
    const fs::path elsewhere = mediaWithSidecar("elsewhere.mov");
    fs::create_symlink(TranscriptSidecar::url(elsewhere), TranscriptSidecar::url(linked));
    for (const fs::path& media : {plain, broken, large, linked}) {
        EXPECT_FALSE(exportNow(media, TranscriptExportFormat::srt)) << media;
        // The message names the file of the current round, so one left over from the round before
        // cannot pass for it.
        EXPECT_EQ(m_state->desktop().lastErrorMessage(), "No transcript found for " + media.filename().string() + ".");
    }
    EXPECT_TRUE(m_workspace->revealed.empty());
}

TEST_F(AppStateTranscriptExportTest, EveryNameTakenOrTakenMeanwhile) {
    const fs::path media = mediaWithSidecar("Full.mov");
    writeText(m_media / "Full.srt", "0");
    // Takes each numbered name up to and including the maximum, on top of the plain one. A search
    // that went one number too far would find a free name and fail the expectation below.
    for (int n = 1; n <= kMaximumOutputNameSuffix; ++n) writeText(m_media / ("Full " + std::to_string(n) + ".srt"), "");
    EXPECT_FALSE(exportNow(media, TranscriptExportFormat::srt));
    EXPECT_EQ(m_state->desktop().lastErrorMessage(),
              std::optional<std::string>(IntelligenceState::kNoAvailableExportNameMessage));
    EXPECT_EQ(readAll(m_media / "Full.srt"), "0");

    // Another program takes the chosen name before the commit.
    const fs::path folder = m_folder / "Race";
    fs::create_directories(folder);
    // The callback gets the planned path just before the commit and puts a file there, so
    // "Talk.srt" is lost and the export moves on to "Talk 1.srt". The expectations also need the
    // callback to run once: called again for the second name, it would write "theirs" there too.
    const fs::path saved = IntelligenceState::commitTranscriptExport(
        folder, "Talk", "srt", "ours", [](const fs::path& planned) { writeText(planned, "theirs"); });
    EXPECT_EQ(saved, folder / "Talk 1.srt");
    EXPECT_EQ(readAll(folder / "Talk.srt"), "theirs");
    EXPECT_EQ(readAll(saved), "ours");
    // The two entries are the other program's "Talk.srt" and the export "Talk 1.srt".
    EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 2) << "no partial file is left";
}

TEST_F(AppStateTranscriptExportTest, AnAskingRuleGoesThroughTheSaveChooser) {
    const fs::path media = mediaWithSidecar("Asked.mov");
    m_state->outputDestinations().setAppRules({{OutputType::transcriptExport, {OutputRuleMode::askEveryTime, {}}}});

    EXPECT_FALSE(exportNow(media, TranscriptExportFormat::srt)) << "no chooser counts as cancelled";
    // A chooser without a path plays a dialog that the user cancels, and it records what it was
    // asked. The export before it had no chooser and so left no request here.
    auto cancelled = std::make_shared<FixedSaveLocationChooser>(std::nullopt);
    m_state->intelligence().setSaveLocationChooser(cancelled);
    EXPECT_FALSE(exportNow(media, TranscriptExportFormat::webVTT));
    EXPECT_EQ(cancelled->requests(),
              (std::vector<FixedSaveLocationChooser::Request>{{"Asked.vtt", m_media}}))
        << "the name preset, the media's folder to start in";
    EXPECT_FALSE(m_state->desktop().lastErrorMessage()) << "a cancelled dialog says nothing";

    // The dialog has confirmed the replacement of a file the user chose.
    const fs::path chosen = m_folder / "chosen.srt";
    writeText(chosen, "old");
    m_state->intelligence().setSaveLocationChooser(std::make_shared<FixedSaveLocationChooser>(chosen));
    // The chosen path is used exactly as given. Names picked by the state are numbered to avoid a
    // file that exists, but here "old" is replaced and no "chosen 1.srt" is made.
    EXPECT_EQ(exportNow(media, TranscriptExportFormat::srt), std::optional<fs::path>(chosen));
    EXPECT_EQ(readAll(chosen), exportData(TranscriptSidecar::load(media).value(), TranscriptExportFormat::srt));

    // The folder of this path does not exist, so writing fails after the choice, and the text of
    // the `written` row is shown.
    m_state->intelligence().setSaveLocationChooser(
        std::make_shared<FixedSaveLocationChooser>(m_folder / "missing" / "x.srt"));
    EXPECT_FALSE(exportNow(media, TranscriptExportFormat::srt));
    EXPECT_EQ(m_state->desktop().lastErrorMessage(), "The transcript copy could not be written.\n\nCode: TVR-EXP-0004");
}

// Checks how each row turns an error into a failure: code, operation and texts depend on the row,
// severity and recovery come from the catalog entry of the code, and the native error is kept as
// context.
TEST_F(AppStateTranscriptExportTest, TheFailureRows) {
    using Row = IntelligenceState::TranscriptExportFailureRow;
    struct Case {
        Row row;
        TovrinErrorCode code;
        TovrinOperationID operation;
        TovrinFailurePresentation presentation;
        std::string text;
    };
    const Case cases[] = {
        {Row::prepared, TovrinErrorCode::transcriptExportFailed, TovrinOperationID::transcriptExport,
         {"Transcript Export Failed", "The transcript copy could not be prepared.", "Try the export again."},
         "The transcript copy could not be prepared.\n\nCode: TVR-EXP-0004"},
        {Row::written, TovrinErrorCode::transcriptExportFailed, TovrinOperationID::transcriptExport,
         {"Transcript Export Failed", "The transcript copy could not be written.", "Choose another destination and try again."},
         "The transcript copy could not be written.\n\nCode: TVR-EXP-0004"},
        {Row::destination, TovrinErrorCode::destinationUnavailable, TovrinOperationID::transcriptExport,
         {"Transcript Destination Unavailable", "The transcript export destination could not be resolved.",
          "Review Output settings and try again."},
         "The transcript export destination could not be resolved.\n\nCode: TVR-EXP-0001"},
        {Row::momentDestination, TovrinErrorCode::destinationUnavailable, TovrinOperationID::clipExport,
         {"Moment Destination Unavailable", "The Moment destination could not be resolved.",
          "Review Output settings and try again."},
         "The Moment destination could not be resolved.\n\nCode: TVR-EXP-0001"},
    };
    // An error of the generic category, whose value is the errno number. It is expected to be
    // reported under the domain "POSIX" with ENOSPC.
    const auto error = std::make_exception_ptr(std::system_error(std::make_error_code(std::errc::no_space_on_device)));
    for (const Case& c : cases) {
        const TovrinFailure failure = IntelligenceState::transcriptExportFailure(c.row, error);
        EXPECT_EQ(failure.code, c.code);
        EXPECT_EQ(failure.operation, c.operation);
        EXPECT_EQ(failure.presentation, c.presentation);
        EXPECT_EQ(failure.severity, catalogEntry(c.code).severity);
        EXPECT_EQ(failure.recovery, catalogEntry(c.code).recovery);
        EXPECT_EQ(failure.diagnosticContext.nativeErrorDomain(), std::optional<std::string>("POSIX"));
        EXPECT_EQ(failure.diagnosticContext.nativeErrorCode(), std::optional<std::int64_t>(ENOSPC));
        EXPECT_FALSE(failure.diagnosticContext.stage());
        // The description is the message, a blank line and the code. The title and the advice of
        // the presentation are not part of it.
        EXPECT_EQ(failure.errorDescription(), c.text);
    }
    EXPECT_STREQ(rawValue(TovrinOperationID::transcriptExport), "export.transcript");
    EXPECT_STREQ(rawValue(TovrinOperationID::clipExport), "export.clip");
}

TEST_F(AppStateTranscriptExportTest, TheMomentDestinationLabel) {
    const fs::path source = mediaWithSidecar("Source.mov");
    // Without rules of its own the clip goes beside the source, and the label is the last part of
    // that folder's path, "Media".
    EXPECT_EQ(labelNow(source, false), std::optional<std::string>("Media")) << "next to the source";
    // The two output types get different rules, so a label that looked up the wrong one would
    // show. `merged` selects `mergedClip`, which asks each time, and otherwise `clip` applies,
    // with its fixed folder.
    m_state->outputDestinations().setAppRules({{OutputType::mergedClip, {OutputRuleMode::askEveryTime, {}}},
                                               {OutputType::clip, {OutputRuleMode::fixedFolder, (m_folder / "Clips").string()}}});
    EXPECT_EQ(labelNow(source, true), std::optional<std::string>(IntelligenceState::kAskOnExportLabel));
    EXPECT_EQ(labelNow(source, false), std::optional<std::string>("Clips"));
    EXPECT_FALSE(m_state->desktop().lastErrorMessage());
}

}  // namespace transcript_export_test
}  // namespace tovrin
