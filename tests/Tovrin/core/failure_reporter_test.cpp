/*
 * Follows a failure from reportFailure to its two outlets: a log line and, when a journal is
 * attached to the router, a stored diagnostic event. The first tests work in process with a log
 * capture, which has to exist before the report is made, and with a journal that is drained before
 * its snapshot is read. The ToolTest cases run tovrin-dev against a temporary data folder and
 * check its exit code, its output and the files it leaves behind.
 */
#include "Tovrin/core/core.h"

#include "tests/support/tool_runner.h"
#include "tests/support/temp_folder.h"

#include "tests/support/log_capture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <set>
#include <sys/stat.h>

using namespace tovrin;

namespace {

// Collects log records for the duration of a test.
using LogCapture = test::LogCapture;

// Builds a failure with a fixed presentation whose message contains a file path. Tests that
// compare the whole log line would therefore fail if any of that text reached the log.
TovrinFailure failureWith(TovrinErrorCode code, TovrinOperationID operation, TovrinDiagnosticContext context = {},
                          TovrinFailureOverrides overrides = {}) {
    return TovrinFailure(code, operation, {"Title", "Message with /home/user/private.mov", "Suggestion"},
                         std::move(context), overrides);
}

}  // namespace

TEST(FailureReporter, WritesTheExactLineUnderTheGivenAreaAtTheSeverityLevel) {
    struct Case {
        TovrinFailureSeverity severity;
        LogLevel level;
        TovrinErrorArea area;
        const char* category;
    };
    // Four severities map to three log levels, as warning and error both log at LogLevel::error.
    // The category follows the area passed to reportFailure and not the failure code: the first
    // row logs renameFailed under Media.
    const Case cases[] = {
        {TovrinFailureSeverity::notice, LogLevel::notice, TovrinErrorArea::media, "Media"},
        {TovrinFailureSeverity::warning, LogLevel::error, TovrinErrorArea::file, "Files"},
        {TovrinFailureSeverity::error, LogLevel::error, TovrinErrorArea::watch, "MomentWatch"},
        {TovrinFailureSeverity::fault, LogLevel::fault, TovrinErrorArea::support, "Support"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.severity));
        // A new capture for each row keeps the expected count at one; records left from earlier
        // rows would break it.
        LogCapture capture;
        TovrinDiagnosticRouter router;
        // The severity override lets one code serve all rows. An itemCount of 4 is set as well,
        // yet the expected line has no field for it.
        const auto failure = failureWith(
            TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
            TovrinDiagnosticContext({.nativeErrorDomain = "POSIX", .nativeErrorCode = 13, .itemCount = 4}),
            {.severity = c.severity});
        reportFailure(failure, c.area, router);
        const auto records = capture.records();
        // Stops the test on a wrong count, because indexing an empty list below would be
        // undefined.
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].subsystem, "com.tovrin.mac");
        EXPECT_EQ(records[0].category, c.category);
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].line, "Failure code=TVR-FIL-0003 operation=filesystem.rename correlation=" +
                                       failure.correlationID.string() + " nativeDomain=POSIX nativeCode=13");
    }
}

TEST(FailureReporter, MissingNativeErrorLogsNoneAndZero) {
    const auto failure = failureWith(TovrinErrorCode::operationFailed, TovrinOperationID::fileManagerOpen);
    // Without a native error the two fields stay in the line as none and 0, so the line keeps its
    // shape. The SQLite case below shows that a negative code keeps its sign.
    EXPECT_EQ(failureLogLine(failure), "Failure code=TVR-APP-0001 operation=filesystem.finder-open correlation=" +
                                           failure.correlationID.string() + " nativeDomain=none nativeCode=0");
    const auto negative = failureWith(TovrinErrorCode::indexQueryFailed, TovrinOperationID::indexQuery,
                                      TovrinDiagnosticContext({.nativeErrorDomain = "SQLite", .nativeErrorCode = -1}));
    EXPECT_TRUE(failureLogLine(negative).ends_with(" nativeDomain=SQLite nativeCode=-1"));
}

TEST(FailureReporter, WithoutJournalItOnlyLogs) {
    LogCapture capture;
    TovrinDiagnosticRouter router;
    reportFailure(failureWith(TovrinErrorCode::searchFailed, TovrinOperationID::transcriptSearch), TovrinErrorArea::search,
                  router);
    EXPECT_EQ(capture.records().size(), 1u);
    // Reporting through a router that has no journal must not create one.
    EXPECT_EQ(router.journal(), nullptr);
}

TEST(FailureReporter, HandsWarningsAndWorseToTheAttachedJournalAndNeverNotices) {
    LogCapture capture;
    auto journal = std::make_shared<DiagnosticJournal>(std::nullopt);
    TovrinDiagnosticRouter router;
    router.attach(journal);
    // None of these failures overrides its severity, so the default of each code decides, and
    // noAudioTrack is the one expected to stay out of the journal.
    const auto warning = failureWith(TovrinErrorCode::embeddingFailed, TovrinOperationID::embedding);
    const auto notice = failureWith(TovrinErrorCode::noAudioTrack, TovrinOperationID::transcription);
    const auto fault = failureWith(TovrinErrorCode::companionMutationFailed, TovrinOperationID::companionMutation);
    reportFailure(warning, TovrinErrorArea::index, router);
    reportFailure(notice, TovrinErrorArea::transcription, router);
    reportFailure(fault, TovrinErrorArea::file, router);
    // Draining comes before the snapshot so that events still waiting to be taken in are counted.
    journal->drain();

    EXPECT_EQ(capture.records().size(), 3u);
    const auto events = journal->snapshot(std::chrono::system_clock::now()).events;
    ASSERT_EQ(events.size(), 2u);
    // Compared as sets because the order of the two events is not part of the rule. The size
    // assertion above guarantees that both indexes exist.
    std::set<Uuid> ids{events[0].correlationID, events[1].correlationID};
    EXPECT_EQ(ids, (std::set<Uuid>{warning.correlationID, fault.correlationID}));
    for (const auto& e : events) EXPECT_NE(e.severity, TovrinFailureSeverity::notice);
}

TEST(FailureReporter, MemberReportUsesTheSharedRouter) {
    LogCapture capture;
    auto journal = std::make_shared<DiagnosticJournal>(std::nullopt);
    TovrinDiagnosticRouter::shared().attach(journal);
    const auto failure = failureWith(TovrinErrorCode::clipExportFailed, TovrinOperationID::clipExport);
    failure.report(TovrinErrorArea::export_);
    journal->drain();
    // The shared router outlives this test, so the journal is detached before any assertion can
    // return early. Otherwise later reports through that router would still reach it.
    TovrinDiagnosticRouter::shared().attach(nullptr);

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "Export");
    const auto events = journal->snapshot(std::chrono::system_clock::now()).events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].correlationID, failure.correlationID);
}

// --- tovrin-dev, end to end -------------------------------------------------

namespace {

// Gives each test its own temporary folder and points XDG_DATA_HOME into it, so tests do not see
// each other's journals. Successive runs within one test share the folder, which is how an event
// reported by one run can be listed by the next.
class ToolTest : public ::testing::Test {
protected:
    test::ToolResult run(const std::vector<std::string>& args, bool logToStderr = false) {
        std::map<std::string, std::string> env{{"XDG_DATA_HOME", dataHome.string()}};
        if (logToStderr) env["TOVRIN_LOG_STDERR"] = "1";
        return test::runTovrinDev(args, env, temp.path());
    }
    unsigned modeOf(const std::filesystem::path& path) {
        struct stat info {};
        EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
        // The mask drops the file type and keeps the permission, set-id and sticky bits: 0100600
        // for a regular file becomes 0600. If stat fails, the zeroed struct gives 0 after the
        // expectation has recorded the failure.
        return info.st_mode & 07777;
    }
    std::string readAll(const std::filesystem::path& path) {
        // Binary mode keeps the bytes as stored, which the exact comparison of the journal needs.
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

    // Declaration order matters, since members are initialised from top to bottom: dataHome is
    // built from temp, and journalFile from dataHome.
    test::TempFolder temp;
    std::filesystem::path dataHome = temp.path() / "data";
    std::filesystem::path journalFile = dataHome / "Tovrin" / "Diagnostics" / "recent-issues.json";
};

}  // namespace

TEST_F(ToolTest, FailureReportWritesTheJournalFileAndTheLogLine) {
    // The code is given by name here and as a support code in other tests; the tool takes both.
    // The area FIL appears in the log under its category, Files.
    const auto result = run({"failure", "report", "--code", "renameFailed", "--operation", "filesystem.rename", "--area",
                             "FIL", "--native-domain", "POSIX", "--native-code", "13", "--stage", "persist", "--items",
                             "2500000", "--attempts", "-3", "--at", "800000000.5"},
                            true);
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const Json printed = json::parse(result.out);
    const auto failure = decodeFailure(printed);
    EXPECT_EQ(failure.code, TovrinErrorCode::renameFailed);
    // Counts outside the accepted range are moved to its ends: 2500000 items become 1000000, and
    // -3 attempts become 0.
    EXPECT_EQ(failure.diagnosticContext.itemCount(), 1'000'000);
    EXPECT_EQ(failure.diagnosticContext.attemptCount(), 0);

    // The owner alone has access to the folder and the file, and the exact comparison fails on any
    // extra bit.
    EXPECT_EQ(modeOf(journalFile.parent_path()), 0700u);
    EXPECT_EQ(modeOf(journalFile), 0600u);
    const auto bytes = readAll(journalFile);
    const Json document = json::parse(bytes);
    ASSERT_EQ(document.at("events").size(), 1u);
    // The test does not choose the event's id, so it is read from the file and placed in the
    // expected text.
    const std::string id = document["events"][0].at("id");
    // Comparing raw text also fixes what parsing would hide: keys in alphabetical order, no spaces
    // between tokens and no final newline.
    EXPECT_EQ(bytes,
              R"({"events":[{"code":"TVR-FIL-0003","context":{"attemptCount":0,"itemCount":1000000,"nativeErrorCode":13,)"
              R"("nativeErrorDomain":"POSIX","stage":"persist"},"correlationID":")" + failure.correlationID.string() +
                  R"(","id":")" + id +
                  R"(","operation":"filesystem.rename","recordedAt":800000000.5,"recovery":"retry","settlement":"failed",)"
                  R"("severity":"error"}],"schemaVersion":1})");

    // Searches for a fragment, so other text may stand before the category. The closing newline
    // makes sure that nothing follows the native code.
    EXPECT_NE(result.err.find("Files error Failure code=TVR-FIL-0003 operation=filesystem.rename correlation=" +
                              failure.correlationID.string() + " nativeDomain=POSIX nativeCode=13\n"),
              std::string::npos)
        << result.err;
}

TEST_F(ToolTest, JournalListShowsEventsAndACorruptFileIsKeptAside) {
    ASSERT_EQ(run({"failure", "report", "--code", "TVR-SEA-0001", "--operation", "search.transcript", "--area", "search"}).exitCode, 0);
    ASSERT_EQ(run({"failure", "report", "--code", "TVR-MED-0004", "--operation", "media.thumbnail", "--area", "media"}).exitCode, 0);
    auto listed = run({"journal", "list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    Json list = json::parse(listed.out);
    ASSERT_EQ(list.at("events").size(), 1u);  // the notice is logged, never journaled
    EXPECT_EQ(list["events"][0].at("code"), "TVR-SEA-0001");
    EXPECT_TRUE(list.at("loadFailure").is_null());

    {
        // The temporary stream closes at the end of the statement, so the text is on file before
        // the next run reads it. The JSON is well formed; its schemaVersion of 2, where the tool
        // writes 1, is enough to have it set aside.
        std::ofstream(journalFile, std::ios::trunc) << "{\"schemaVersion\":2,\"events\":[]}";
    }
    listed = run({"journal", "list"});
    // A journal that cannot be loaded does not fail the command. The failure is returned inside
    // the output next to an empty event list.
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    list = json::parse(listed.out);
    EXPECT_TRUE(list.at("events").empty());
    EXPECT_EQ(list.at("loadFailure").at("presentation").at("title"), "Diagnostic History Unavailable");
    int copies = 0;
    // Each matching name adds 1 to the count. Only the prefix is compared, because the test does
    // not fix the rest of the name.
    for (const auto& entry : std::filesystem::directory_iterator(journalFile.parent_path()))
        copies += entry.path().filename().string().starts_with("recent-issues.corrupt-");
    EXPECT_EQ(copies, 1);

    const auto cleared = run({"journal", "clear"});
    ASSERT_EQ(cleared.exitCode, 0) << cleared.err;
    EXPECT_EQ(json::parse(cleared.out).at("message"), "Diagnostic history cleared.");
    // Clearing has to remove the copy set aside as well as the journal, but not the folder, since
    // is_empty throws for a path that does not exist.
    EXPECT_TRUE(std::filesystem::is_empty(journalFile.parent_path()));
}

TEST_F(ToolTest, BadArgumentsFailWithOneLine) {
    // The rows cover an unknown code, an unknown area, a missing --code and an unknown name for
    // describe.
    const std::vector<std::vector<std::string>> cases = {
        {"failure", "report", "--code", "TVR-APP-9999", "--operation", "app.launch", "--area", "app"},
        {"failure", "report", "--code", "operationFailed", "--operation", "app.launch", "--area", "Nowhere"},
        {"failure", "report", "--operation", "app.launch", "--area", "app"},
        {"failure", "describe", "nothing"},
    };
    for (const auto& args : cases) {
        const auto result = run(args);
        EXPECT_NE(result.exitCode, 0);
        // Errors belong on standard error alone, so a caller that parses standard output never
        // finds half a result there. One newline means one line of explanation.
        EXPECT_TRUE(result.out.empty()) << result.out;
        EXPECT_EQ(std::count(result.err.begin(), result.err.end(), '\n'), 1) << result.err;
    }
    // Checked after all the runs, so none of the rejected reports may have left a journal behind.
    EXPECT_FALSE(std::filesystem::exists(journalFile));
}

TEST_F(ToolTest, DescribeAndSupportDirWithTheLegacyMove) {
    const auto described = run({"failure", "describe", "TVR-MED-0004"});
    ASSERT_EQ(described.exitCode, 0) << described.err;
    const Json d = json::parse(described.out);
    // Compares the whole object, so an added or missing key fails as well. The short area MED and
    // the log category Media are separate values.
    EXPECT_EQ(d.at("catalogEntry"), Json({{"name", "thumbnailFailed"}, {"supportCode", "TVR-MED-0004"}, {"area", "MED"},
                                          {"category", "Media"}, {"severity", "notice"}, {"settlement", "failed"}}));
    // A failure without a recovery leaves the key out instead of writing null.
    EXPECT_FALSE(d.at("failure").contains("recovery"));
    EXPECT_TRUE(d.at("errorDescription").get<std::string>().ends_with("\n\nCode: TVR-MED-0004"));

    std::filesystem::create_directories(dataHome / "Quillbay");
    // Putting a file in the old folder lets the last check tell a real move of the contents from
    // the creation of an empty new folder.
    std::ofstream(dataHome / "Quillbay" / "library.sqlite") << "x";
    const auto resolved = run({"support-dir", "--create"});
    ASSERT_EQ(resolved.exitCode, 0) << resolved.err;
    const Json r = json::parse(resolved.out);
    EXPECT_EQ(r.at("path"), (dataHome / "Tovrin").string());
    EXPECT_EQ(r.at("exists"), true);
    // The old folder must be gone afterwards, which a copy would not achieve.
    EXPECT_EQ(r.at("legacyExists"), false);
    EXPECT_TRUE(std::filesystem::exists(dataHome / "Tovrin" / "library.sqlite"));
}
