#include "Tovrin/core/core.h"

#include <gtest/gtest.h>

#include <mutex>

using namespace tovrin;

namespace {

// Collects log records for the duration of a test.
class LogCapture {
public:
    LogCapture() {
        LogSink::setCapture([this](const LogRecord& record) {
            std::lock_guard lock(m_mutex);
            m_records.push_back(record);
        });
    }
    ~LogCapture() { LogSink::setCapture(nullptr); }
    std::vector<LogRecord> records() const {
        std::lock_guard lock(m_mutex);
        return m_records;
    }

private:
    mutable std::mutex m_mutex;
    std::vector<LogRecord> m_records;
};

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
    const Case cases[] = {
        {TovrinFailureSeverity::notice, LogLevel::notice, TovrinErrorArea::media, "Media"},
        {TovrinFailureSeverity::warning, LogLevel::error, TovrinErrorArea::file, "Files"},
        {TovrinFailureSeverity::error, LogLevel::error, TovrinErrorArea::watch, "MomentWatch"},
        {TovrinFailureSeverity::fault, LogLevel::fault, TovrinErrorArea::support, "Support"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(rawValue(c.severity));
        LogCapture capture;
        TovrinDiagnosticRouter router;
        const auto failure = failureWith(
            TovrinErrorCode::renameFailed, TovrinOperationID::fileRename,
            TovrinDiagnosticContext({.nativeErrorDomain = "POSIX", .nativeErrorCode = 13, .itemCount = 4}),
            {.severity = c.severity});
        reportFailure(failure, c.area, router);
        const auto records = capture.records();
        ASSERT_EQ(records.size(), 1u);
        EXPECT_EQ(records[0].subsystem, "com.tovrin.mac");
        EXPECT_EQ(records[0].category, c.category);
        EXPECT_EQ(records[0].level, c.level);
        EXPECT_EQ(records[0].line, "Failure code=TVR-FIL-0003 operation=filesystem.rename correlation=" +
                                       failure.correlationID.string() + " nativeDomain=POSIX nativeCode=13");
    }
}

TEST(FailureReporter, MissingNativeErrorLogsNoneAndZero) {
    const auto failure = failureWith(TovrinErrorCode::operationFailed, TovrinOperationID::finderOpen);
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
    EXPECT_EQ(router.journal(), nullptr);
}

TEST(FailureReporter, HandsWarningsAndWorseToTheAttachedJournalAndNeverNotices) {
    LogCapture capture;
    auto journal = std::make_shared<DiagnosticJournal>(std::nullopt);
    TovrinDiagnosticRouter router;
    router.attach(journal);
    const auto warning = failureWith(TovrinErrorCode::embeddingFailed, TovrinOperationID::embedding);
    const auto notice = failureWith(TovrinErrorCode::noAudioTrack, TovrinOperationID::transcription);
    const auto fault = failureWith(TovrinErrorCode::companionMutationFailed, TovrinOperationID::companionMutation);
    reportFailure(warning, TovrinErrorArea::index, router);
    reportFailure(notice, TovrinErrorArea::transcription, router);
    reportFailure(fault, TovrinErrorArea::file, router);
    journal->drain();

    EXPECT_EQ(capture.records().size(), 3u);
    const auto events = journal->snapshot(std::chrono::system_clock::now()).events;
    ASSERT_EQ(events.size(), 2u);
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
    TovrinDiagnosticRouter::shared().attach(nullptr);

    const auto records = capture.records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].category, "Export");
    const auto events = journal->snapshot(std::chrono::system_clock::now()).events;
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].correlationID, failure.correlationID);
}
