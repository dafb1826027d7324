// The outside actions' bodies over fakes of the planner, the coordinator and
// the dispatcher, and Get Transcript over real sidecars: every failure case
// with its text, what reaches the application (and what never does), the
// plan's count with replacing, plain text of two segments and of none, a
// partial transcript, the exports byte for byte, and nothing changed on disk.
#include "Tovrin/externalopen/intent_actions.h"

#include "Tovrin/transcripts/transcript_export.h"
#include "Tovrin/transcripts/transcript_sidecar.h"

#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using Case = TovrinIntentError::Case;

// One object plays the planner, the starter and the dispatcher, which is why tests pass the same
// app for two parameters. It records what it was given, so a test can also show that a call was
// not made.
class FakeApplication final : public OneTimeTranscriptionPlanner,
                              public OneTimeTranscriptionStarter,
                              public ExternalOpenDispatcher {
public:
    // The arguments are recorded before the throw, so a refused plan still shows that the planner
    // was asked. Two files with one transcribed give a count of 1; with both transcribed the count
    // is 0 and it throws, unless replacing, which skips the subtraction and gives 2.
    TranscribeOnceIntentPlan planTranscribeOnce(const std::vector<fs::path>& urls, bool replaceExisting) override {
        plannedURLs = urls;
        plannedReplacing = replaceExisting;
        const std::int64_t count = static_cast<std::int64_t>(urls.size()) - (replaceExisting ? 0 : transcribed);
        if (count <= 0) throw TovrinIntentError(Case::nothingToTranscribe);
        TranscribeOnceIntentPlan plan;
        plan.fileCount = count;
        return plan;
    }
    // The start is counted even when it is set to fail. The failure travels inside the returned
    // future instead of being thrown from the call.
    QFuture<void> transcribeOnce(const TranscriptionSelectionPreflight&, bool replaceExisting) override {
        ++starts;
        startedReplacing = replaceExisting;
        if (startFails) return QtFuture::makeExceptionalFuture(std::make_exception_ptr(std::runtime_error("stores unavailable")));
        return QtFuture::makeReadyFuture();
    }
    QFuture<void> dispatchExternalOpen(std::vector<fs::path> urls, std::optional<fs::path> item) override {
        dispatched.push_back(urls);
        dispatchedItem = item;
        return QtFuture::makeReadyFuture();
    }

    // A plain number is enough because the fake does not care which of the files have transcripts.
    std::int64_t transcribed = 0;  // of the files given, how many have transcripts
    bool startFails = false;
    // Empty until the planner is called, which keeps "not asked" apart from "asked with an empty
    // list".
    std::optional<std::vector<fs::path>> plannedURLs;
    bool plannedReplacing = false;
    int starts = 0;
    bool startedReplacing = false;
    std::vector<std::vector<fs::path>> dispatched;
    std::optional<fs::path> dispatchedItem;
};

// The error an action's future or call ended with.
template <typename Call>
std::optional<TovrinIntentError> intentError(Call&& call) {
    // TovrinIntentError is the one type caught. An exception of another type leaves this helper
    // and fails the test instead of passing for an expected error.
    try {
        call();
    } catch (const TovrinIntentError& error) {
        return error;
    }
    return std::nullopt;
}

TEST(TovrinIntentError, TextsAndEquality) {
    EXPECT_STREQ(TovrinIntentError(Case::fileUnavailable).what(), "The file is not available on this computer.");
    EXPECT_STREQ(TovrinIntentError(Case::nothingToTranscribe).what(),
                 "None of the files can be transcribed. Choose audio or video files, or allow replacing existing "
                 "transcripts.");
    EXPECT_STREQ(TovrinIntentError::noTranscript("Talk.m4a").what(), "Talk.m4a has no transcript yet. Transcribe it first.");
    EXPECT_EQ(TovrinIntentError::noTranscript("a.wav"), TovrinIntentError::noTranscript("a.wav"));
    // The file name takes part in equality, so two errors of the same case about different files
    // are not equal.
    EXPECT_FALSE(TovrinIntentError::noTranscript("a.wav") == TovrinIntentError::noTranscript("b.wav"));
    EXPECT_FALSE(TovrinIntentError(Case::fileUnavailable) == TovrinIntentError(Case::nothingToTranscribe));
}

TEST(TranscribeOnceIntent, FailuresQueueNothingAndTheCountIsThePlans) {
    // A row with a failure expects that case and its count is not read. A row without one expects
    // success with the given count.
    struct Row {
        const char* name;
        std::vector<IntentFile> files;
        bool replace;
        std::int64_t transcribed;
        std::optional<Case> failure;
        std::int64_t count;
    };
    const std::vector<Row> rows{
        {"no file has a path", {std::nullopt, std::nullopt}, false, 0, Case::fileUnavailable, 0},
        {"no file at all", {}, true, 0, Case::fileUnavailable, 0},
        {"all transcribed, not replacing", {fs::path("/m/a.wav"), fs::path("/m/b.wav")}, false, 2, Case::nothingToTranscribe, 0},
        {"replacing counts the transcribed too", {fs::path("/m/a.wav"), fs::path("/m/b.wav")}, true, 2, std::nullopt, 2},
        {"files without a path are left out", {std::nullopt, fs::path("/m/a.wav"), std::nullopt, fs::path("/m/b.wav")},
         false, 1, std::nullopt, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        FakeApplication app;
        app.transcribed = row.transcribed;
        auto performed = performTranscribeOnce(row.files, row.replace, app, app);
        // QFuture rethrows a stored exception from waitForFinished, so the wait has to happen
        // inside the callable for the error to be caught.
        const auto failure = intentError([&] { performed.waitForFinished(); });
        if (row.failure) {
            ASSERT_TRUE(failure);
            EXPECT_EQ(failure->kind(), *row.failure);
            EXPECT_EQ(app.starts, 0) << "a failed action has queued nothing";
            // The two failures arise at different stages. With no usable path the planner is not
            // reached, while nothingToTranscribe comes from the planner itself and so leaves
            // plannedURLs set.
            EXPECT_EQ(app.plannedURLs.has_value(), *row.failure != Case::fileUnavailable);
            continue;
        }
        ASSERT_FALSE(failure);
        // In the last row, four entries shrink to two with paths, one of those is already
        // transcribed, and the result and its dialog text report 1.
        EXPECT_EQ(performed.result(), (TranscribeOnceIntentResult{row.count, transcribeOnceDialog(row.count)}));
        EXPECT_EQ(app.starts, 1);
        // The fake kept the list exactly as it arrived, so this shows that entries without a path
        // were removed before planning and that the rest kept their order.
        EXPECT_EQ(app.plannedURLs, intentFileURLs(row.files)) << "in their order";
        EXPECT_EQ(app.plannedReplacing, row.replace);
        EXPECT_EQ(app.startedReplacing, row.replace) << "the coordinator gets the same flag";
    }
    EXPECT_EQ(transcribeOnceDialog(12), "Tovrin queued 12 file(s) for transcription. Follow progress in Jobs.");
}

TEST(TranscribeOnceIntent, AFailedStartPassesThrough) {
    FakeApplication app;
    app.startFails = true;
    auto performed = performTranscribeOnce({fs::path("/m/a.wav")}, false, app, app);
    // The starter's own runtime_error comes out of the action's future, so a caller must be ready
    // for errors other than TovrinIntentError.
    EXPECT_THROW(performed.waitForFinished(), std::runtime_error);
}

TEST(OpenInTovrinIntent, DispatchesTheOneURLWithoutAnItem) {
    FakeApplication app;
    const auto failure = intentError([&] { performOpenInTovrin(std::nullopt, app).waitForFinished(); });
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), Case::fileUnavailable);
    EXPECT_TRUE(app.dispatched.empty()) << "nothing dispatched";

    test::TempFolder folder;
    // The same app is used again, so the single dispatch counted below also confirms that the
    // failed call above added nothing.
    performOpenInTovrin(folder.path(), app).waitForFinished();
    ASSERT_EQ(app.dispatched.size(), 1U);
    EXPECT_EQ(app.dispatched.front(), std::vector<fs::path>{folder.path()}) << "a folder like any file";
    EXPECT_FALSE(app.dispatchedItem);
}

// Builds a document whose fullText joins the segment texts with single spaces. Plain text output
// uses line feeds instead, so the tests can tell which source it was made from.
TranscriptDocument documentWith(std::vector<TranscriptSegment> segments, std::optional<TranscriptCompletion> completion = {}) {
    TranscriptDocument d;
    d.engine = "pocketsphinx";
    d.sourceURL = "/m/clip.m4a";
    d.languageCode = "en-US";
    // A fixed time instead of the clock, so every document built here carries the same date.
    d.createdAt = SystemTime(std::chrono::seconds(1'740'837'909));
    d.durationSeconds = 10;
    d.segments = std::move(segments);
    // Reads d.segments because the parameter has just been moved from. The separator is left out
    // while fullText is still empty, so there is no leading space.
    for (const auto& s : d.segments) d.fullText += (d.fullText.empty() ? "" : " ") + s.text;
    d.completion = std::move(completion);
    return d;
}

// Binary mode keeps the bytes as given, and the stream closes on return, so the file is complete
// before the caller goes on.
void writeFile(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary);
    out << bytes;
}

// Maps each file name to its last write time. A file added, removed or rewritten with a new time
// makes two snapshots differ; the contents are not read. The map sorts the names, as directory
// iteration promises no order.
std::map<std::string, fs::file_time_type> snapshot(const fs::path& folder) {
    std::map<std::string, fs::file_time_type> out;
    for (const auto& entry : fs::directory_iterator(folder)) out[entry.path().filename().string()] = entry.last_write_time();
    return out;
}

// Gives each test its own folder, with helpers for a media file and the sidecar that belongs to
// it.
class GetTranscriptIntent : public ::testing::Test {
protected:
    // The bytes are not audio. They only make the file exist, which is enough for the transcript
    // to be read from its sidecar.
    fs::path media(const std::string& name = "clip.m4a") {
        const fs::path path = m_folder / name;
        writeFile(path, "not really audio");
        return path;
    }
    void sidecar(const fs::path& media, const TranscriptDocument& document) {
        // A fatal assertion in a helper leaves the helper and not the test that called it, so a
        // failed write is reported and the test still runs on.
        ASSERT_TRUE(TranscriptSidecar::write(document, media).ok());
    }

    test::TempFolder m_folder;
};

TEST_F(GetTranscriptIntent, PlainTextJoinsTheSegmentsWithSingleLineFeeds) {
    const auto two = media("two.m4a");
    // The first text ends with a space and the second begins with one, so trimming either side
    // would change the result.
    sidecar(two, documentWith({{0, 0, 1.5, std::nullopt, "first line "}, {1, 1.5, 2, std::nullopt, " second"}}));
    EXPECT_EQ(performGetTranscript(two, TranscriptIntentFormat::plainText), "first line \n second") << "no trimming, no end";

    const auto none = media("none.m4a");
    sidecar(none, documentWith({}));
    // A transcript without segments is a success with empty text, unlike a missing transcript,
    // which is an error.
    EXPECT_EQ(performGetTranscript(none, TranscriptIntentFormat::plainText), "");

    const auto partial = media("partial.m4a");
    // Marks the transcript as finished through 4 of its 10 seconds. The one segment ends at 2,
    // inside the finished part.
    TranscriptCompletion halfway;
    halfway.state = TranscriptCompletion::State::partial;
    halfway.finalizedThroughSeconds = 4;
    halfway.failureCode = "TVR-TRN-0001";
    halfway.sourceRevision = TranscriptSourceRevision{16, SystemTime(std::chrono::seconds(1'740'837'000)),
                                                      SystemTime(std::chrono::seconds(1'740'837'000))};
    sidecar(partial, documentWith({{0, 0, 2, std::nullopt, "so far"}}, halfway));
    EXPECT_EQ(performGetTranscript(partial, TranscriptIntentFormat::plainText), "so far") << "a partial one that validates";
}

TEST_F(GetTranscriptIntent, TheOtherFormatsAreTheExportsBytes) {
    const auto clip = media();
    // The text holds a two-byte character, an ampersand and angle brackets, which the formats may
    // need to encode or escape. The second segment leaves the optional value unset, so both forms
    // are covered.
    const TranscriptDocument document =
        documentWith({{0, 0.25, 1.5, 0.5f, "caf\xC3\xA9 & <tags>"}, {1, 2, 3, std::nullopt, "later"}});
    sidecar(clip, document);
    const std::map<TranscriptIntentFormat, TranscriptExportFormat> formats{
        {TranscriptIntentFormat::srt, TranscriptExportFormat::srt},
        {TranscriptIntentFormat::webVTT, TranscriptExportFormat::webVTT},
        {TranscriptIntentFormat::json, TranscriptExportFormat::json},
    };
    // The expected bytes come from the document in memory and the actual ones from its sidecar, so
    // whatever the exports use must also survive being written and read back.
    for (const auto& [format, exported] : formats) {
        SCOPED_TRACE(rawValue(format));
        EXPECT_EQ(performGetTranscript(clip, format), exportData(document, exported));
    }
}

TEST_F(GetTranscriptIntent, EveryFailureHasItsCaseAndChangesNothing) {
    const auto good = media("good.m4a");
    sidecar(good, documentWith({{0, 0, 1, std::nullopt, "kept"}}));
    const auto bare = media("bare.m4a");
    const auto damaged = media("damaged.m4a");
    // The text stops in the middle of a key, so it cannot be parsed as JSON.
    writeFile(TranscriptSidecar::url(damaged), "{\"schemaVersion\": 4, \"segm");
    const auto invalid = media("invalid.m4a");
    // The JSON is well formed but the timeline is not: the first segment starts at 5 and ends at
    // 1, and the second starts at 1, before the first. It is written directly, not through the
    // sidecar helper, which asserts that the write succeeds.
    writeFile(TranscriptSidecar::url(invalid),
              json::encodePretty([&] {
                  Json out = documentWith({{0, 5, 1, std::nullopt, "late"}, {1, 1, 1, std::nullopt, "early"}}).toJson();
                  return out;
              }()));
    const auto linked = media("linked.m4a");
    // The link points to a sidecar that is valid for good.m4a, so the refusal comes from its being
    // a link and not from its content.
    fs::create_symlink(TranscriptSidecar::url(good), TranscriptSidecar::url(linked));
    // A sidecar left beside a file that has gone.
    const auto vanished = media("vanished.m4a");
    // The sidecar is written while the media still exists, and only the media is removed
    // afterwards.
    sidecar(vanished, documentWith({{0, 0, 1, std::nullopt, "orphan"}}));
    fs::remove(vanished);

    struct Row {
        const char* name;
        IntentFile file;
        TovrinIntentError expected;
    };
    const std::vector<Row> rows{
        {"no path", std::nullopt, TovrinIntentError(Case::fileUnavailable)},
        {"nothing at the path", m_folder / "missing.m4a", TovrinIntentError(Case::fileUnavailable)},
        {"the media gone, its sidecar left", vanished, TovrinIntentError(Case::fileUnavailable)},
        {"no sidecar", bare, TovrinIntentError::noTranscript("bare.m4a")},
        {"a damaged sidecar", damaged, TovrinIntentError::noTranscript("damaged.m4a")},
        {"an invalid timeline", invalid, TovrinIntentError::noTranscript("invalid.m4a")},
        {"a sidecar that is a link", linked, TovrinIntentError::noTranscript("linked.m4a")},
    };
    // Taken once the set-up is finished, so that a difference at the end can only come from the
    // calls in the loop.
    const auto before = snapshot(m_folder.path());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Each format is tried because a failure must not depend on the output asked for.
        for (const auto format : allCases<TranscriptIntentFormat>()) {
            const auto failure = intentError([&] { performGetTranscript(row.file, format); });
            ASSERT_TRUE(failure);
            EXPECT_EQ(*failure, row.expected);
            EXPECT_EQ(std::string(failure->what()), std::string(row.expected.what()));
        }
    }
    EXPECT_EQ(snapshot(m_folder.path()), before);
}

TEST(IntentText, InvalidUTF8IsReplaced) {
    // The byte FF cannot occur in UTF-8 and becomes U+FFFD, which is EF BF BD when encoded. The
    // text on either side stays as it was.
    EXPECT_EQ(utf8TextReplacingInvalid("ok \xFF end"), "ok \xEF\xBF\xBD end");
    EXPECT_EQ(utf8TextReplacingInvalid("caf\xC3\xA9"), "caf\xC3\xA9");
    // The length is given because a plain C string would end at the NUL and pass on just the first
    // letter.
    EXPECT_EQ(utf8TextReplacingInvalid(std::string_view("a\0b", 3)), std::string("a\0b", 3)) << "a NUL is text";
}

}  // namespace
}  // namespace tovrin
