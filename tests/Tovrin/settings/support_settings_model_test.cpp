// The Support panel's model over a real journal in a temporary folder, on an
// injected clock: the range and area filters, the journal's messages, clear,
// the report export, and the texts a row and a support request show.
#include "Tovrin/settings/support_settings_model.h"

#include "Tovrin/core/diagnostic_router.h"
#include "Tovrin/core/stored_zip_archive.h"

#include "tests/support/event_wait.h"

#include <QFuture>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace tovrin {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// The instant the fixture's clock starts at. Events are recorded at offsets from it, so an age is
// exact to the second and no range check depends on the machine's clock.
const SystemTime kNow = SystemTime(std::chrono::seconds(1'800'000'000));

// Writes and lists as the system does unless told to fail.
class RefusingFiles final : public FileOperations {
public:
    // The flag is read at each call, so a test can refuse and allow writes again on a journal that
    // already holds this object. A refusal returns before the base class is reached, so whatever
    // file was there stays as it was.
    std::error_code writeAtomically(const fs::path& path, std::string_view bytes, unsigned mode) const override {
        if (refuseWrites) return std::make_error_code(std::errc::read_only_file_system);
        return FileOperations::writeAtomically(path, bytes, mode);
    }
    // Refusing to list is how a test makes clearing the history fail while ordinary writes still
    // work.
    std::error_code listDirectory(const fs::path& path, std::vector<std::string>& names) const override {
        if (refuseListing) return std::make_error_code(std::errc::permission_denied);
        return FileOperations::listDirectory(path, names);
    }
    bool refuseWrites = false;
    bool refuseListing = false;
};

// Builds a failure with fixed texts, so that tests differ only in code and operation. The code
// decides the area an event is filtered under.
TovrinFailure failure(TovrinErrorCode code, TovrinOperationID operation,
                      TovrinFailureSeverity severity = TovrinFailureSeverity::warning) {
    return TovrinFailure(code, operation, {"Title", "Message", std::nullopt}, {}, {.severity = severity});
}

// Journal and model are made on first use, not in the constructor. A test can therefore put a
// broken file in place, or record events, before the model exists. Tests go through journal() and
// model() unless they know that the pointer is already set.
class SupportSettingsModelTest : public ::testing::Test {
protected:
    SupportSettingsModelTest() {
        // mkdtemp replaces the X characters in place, so it needs a writable string of our own.
        // The path is copied into m_dir before that string goes away.
        std::string pattern = (fs::temp_directory_path() / "tovrin-support-XXXXXX").string();
        m_dir = ::mkdtemp(pattern.data());
        m_files = std::make_shared<RefusingFiles>();
    }
    ~SupportSettingsModelTest() override {
        // The router is shared by the whole process, so it has to let go of this test's journal,
        // or failures from later tests could still be sent to it. The model goes before the
        // journal it was given, and the folder goes last, when the fixture has dropped both.
        TovrinDiagnosticRouter::shared().attach(nullptr);
        m_model.reset();
        m_journal.reset();
        fs::remove_all(m_dir);
    }

    // The "support" folder is not made by the fixture. A test that writes this file by hand has to
    // create the parent first.
    fs::path journalFile() const { return DiagnosticJournal::fileIn(m_dir / "support"); }

    // The journal gets m_files, so flags set on that object later also govern a journal made
    // earlier.
    DiagnosticJournal& journal() {
        if (!m_journal) m_journal = std::make_shared<DiagnosticJournal>(journalFile(), DiagnosticJournalLimits{}, m_files);
        return *m_journal;
    }
    // Records a failure that must succeed: the journal's record returns something truthy when it
    // fails, hence the EXPECT_FALSE. The stored event is then found by its correlation ID, and a
    // copy is returned so that tests can compare the event's own id. Tests that expect a refused
    // write call journal().record directly instead.
    DiagnosticEvent record(const TovrinFailure& failure, SystemTime at) {
        EXPECT_FALSE(journal().record(failure, at));
        for (const auto& event : journal().snapshot(at).events)
            if (event.correlationID == failure.correlationID) return event;
        // ADD_FAILURE marks the test as failed but does not stop it, so a default event is
        // returned for the caller to go on with.
        ADD_FAILURE() << "not recorded";
        return {};
    }
    // journal() has to run first, because m_journal is handed to the model's constructor and would
    // otherwise be null. The clock lambda reads m_now whenever it is called, so a test that
    // changes m_now moves the time of an existing model.
    SupportSettingsModel& model() {
        journal();
        if (!m_model) {
            SupportSystemSummary system{"1.2", "45", "12.0.0", "x86_64", std::string("abc1234"), {"debian", "12"}};
            m_model = std::make_unique<SupportSettingsModel>(m_journal, system, [this] { return m_now; });
        }
        return *m_model;
    }
    // Runs the event loop until the future ends, rather than blocking the thread. ASSERT_TRUE
    // returns from this helper only: after a timeout the test is marked failed, yet its next lines
    // still run.
    void await(const QFuture<void>& future) {
        ASSERT_TRUE(test::runEventsUntil([&] { return future.isFinished(); }));
    }
    // Keeps the order of visibleEvents, so comparing with a vector checks the sorting as well as
    // the filtering.
    std::vector<Uuid> visibleIds() {
        std::vector<Uuid> ids;
        for (const auto& event : model().visibleEvents()) ids.push_back(event.id);
        return ids;
    }

    fs::path m_dir;
    std::shared_ptr<RefusingFiles> m_files;
    std::shared_ptr<DiagnosticJournal> m_journal;
    std::unique_ptr<SupportSettingsModel> m_model;
    SystemTime m_now = kNow;
};

TEST_F(SupportSettingsModelTest, StartsLoadingWithNoEventsAndTheRecentRangeOfAllAreas) {
    // The event is in the journal before the model is made, so the empty list below shows that the
    // model reads nothing until reload, and that loading is its state from the start.
    record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow);
    EXPECT_TRUE(model().isLoading());
    EXPECT_TRUE(model().events().empty());
    EXPECT_EQ(model().range(), SupportIssueRange::recent);
    EXPECT_FALSE(model().area());
    EXPECT_FALSE(model().journalMessage());
    EXPECT_FALSE(model().operationMessage());
    await(model().reload());
    EXPECT_FALSE(model().isLoading());
    EXPECT_EQ(model().events().size(), 1u);
}

TEST_F(SupportSettingsModelTest, TheRecentRangeKeepsAnEventExactlySevenDaysOldAndDropsOneASecondOlder) {
    // 604,800 seconds are 7 × 86,400, exactly seven days. The cutoff is inclusive: this event
    // stays, and the next one, a second older, is dropped.
    const auto atBoundary = record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow - 604'800s);
    const auto beyond = record(failure(TovrinErrorCode::moveFailed, TovrinOperationID::fileMove), kNow - 604'801s);
    await(model().reload());
    EXPECT_EQ(visibleIds(), std::vector<Uuid>{atBoundary.id});
    model().setRange(SupportIssueRange::all);
    EXPECT_EQ(visibleIds(), (std::vector<Uuid>{atBoundary.id, beyond.id}));
    // The cutoff follows the clock without a reload.
    model().setRange(SupportIssueRange::recent);
    // The event at the boundary is now 604,801 seconds old. It disappears without a reload because
    // the cutoff is worked out from the clock when the visible events are asked for.
    m_now += 1s;
    EXPECT_TRUE(visibleIds().empty());
}

TEST_F(SupportSettingsModelTest, NewestFirstWithEqualTimesInJournalOrderAndTheAreaOfTheSupportCode) {
    // Three events share one time and a fourth is 59 seconds newer. The equal ones were recorded
    // in this order, but the journal may list them in another.
    const auto first = record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow - 60s);
    const auto second = record(failure(TovrinErrorCode::reportExportFailed, TovrinOperationID::diagnosticReport),
                               kNow - 60s);
    const auto third = record(failure(TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash), kNow - 60s);
    const auto newest = record(failure(TovrinErrorCode::playbackFailed, TovrinOperationID::mediaPlayback), kNow - 1s);
    await(model().reload());
    // The journal's own order of equal times (it orders them by id) is kept.
    std::vector<Uuid> expected{newest.id}, files;
    // The expected order is taken from the loaded events, since the order of the three equal times
    // cannot be known beforehand. The newest is skipped because it already leads the list, and the
    // report failure is left out of the file list because its code belongs to the support area.
    for (const auto& event : model().events()) {
        if (event.id == newest.id) continue;
        expected.push_back(event.id);
        if (event.id != second.id) files.push_back(event.id);
    }
    EXPECT_EQ(visibleIds(), expected);
    EXPECT_EQ(model().events().back().id, newest.id);  // journal order is oldest first

    model().setArea(TovrinErrorArea::file);
    EXPECT_EQ(visibleIds(), files);
    EXPECT_EQ(files.size(), 2u);
    // Only membership is checked for these two, because either may come first.
    EXPECT_TRUE(std::find(files.begin(), files.end(), first.id) != files.end());
    EXPECT_TRUE(std::find(files.begin(), files.end(), third.id) != files.end());
    model().setArea(TovrinErrorArea::support);
    EXPECT_EQ(visibleIds(), std::vector<Uuid>{second.id});
    model().setArea(TovrinErrorArea::watch);  // no issues there: an empty list, no message
    EXPECT_TRUE(visibleIds().empty());
    EXPECT_FALSE(model().journalMessage());
    EXPECT_EQ(model().events().size(), 4u);  // filters never touch the loaded events
}

TEST(SupportVisibleEvents, AStableSortKeepsTheGivenOrderOfEqualTimes) {
    std::vector<DiagnosticEvent> events;
    // Odd indices are 10 seconds old and even ones 20, so the result must be 1, 3, … 39 and then
    // 0, 2, … 38. Forty events matter: a sort that is not stable may still keep equal elements in
    // order on a very short list, and the test would then prove little.
    for (int i = 0; i < 40; ++i) {
        DiagnosticEvent event;
        event.id = Uuid::random();
        event.code = TovrinErrorCode::renameFailed;
        event.recordedAt = kNow - std::chrono::seconds(i % 2 ? 10 : 20);
        events.push_back(event);
    }
    // The filter is a static function of its arguments, so it is tested here without a journal, a
    // model or an event loop.
    const auto visible = SupportSettingsModel::visibleEvents(events, SupportIssueRange::recent, std::nullopt, kNow);
    std::vector<Uuid> expected;
    for (int pass : {1, 0})
        for (int i = 0; i < 40; ++i)
            if (i % 2 == pass) expected.push_back(events[i].id);
    std::vector<Uuid> ids;
    for (const auto& event : visible) ids.push_back(event.id);
    EXPECT_EQ(ids, expected);
}

TEST_F(SupportSettingsModelTest, EqualFilterValuesNotifyNobody) {
    int changes = 0;
    QObject::connect(&model(), &ObservableObject::changed, [&](PropertyId) { ++changes; });
    // Both values equal the ones the model starts with, so neither call may emit. The media area
    // below is a real change and must emit exactly once.
    model().setRange(SupportIssueRange::recent);
    model().setArea(std::nullopt);
    EXPECT_EQ(changes, 0);
    model().setArea(TovrinErrorArea::media);
    EXPECT_EQ(changes, 1);
}

TEST_F(SupportSettingsModelTest, AnUnreadableJournalShowsItsLoadFailureBeforeAWriteFailureUntilCleared) {
    // The broken file has to be there before the first call of model(), which makes the journal.
    // The temporary stream closes at the end of its statement, so the text is on disk before the
    // reload.
    fs::create_directories(journalFile().parent_path());
    std::ofstream(journalFile()) << "{ not json";
    await(model().reload());
    EXPECT_TRUE(model().events().empty());
    const std::string loadMessage = "Tovrin could not access its local diagnostic history.\n\nCode: TVR-SUP-0001";
    EXPECT_EQ(model().journalMessage(), loadMessage);

    m_files->refuseWrites = true;
    // Now both failures stand: the file could not be loaded and the new event could not be
    // written. The message must still be the load failure, code 0001, not 0002.
    EXPECT_TRUE(journal().record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow));
    await(model().reload());
    EXPECT_EQ(model().events().size(), 1u);  // what the journal retained is still listed
    EXPECT_EQ(model().journalMessage(), loadMessage);

    m_files->refuseWrites = false;
    // Clearing removes the load failure, so the write failure provoked next can show under its own
    // code, 0002.
    await(model().clearHistory());
    EXPECT_FALSE(model().journalMessage());
    record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow);
    m_files->refuseWrites = true;
    EXPECT_TRUE(journal().record(failure(TovrinErrorCode::moveFailed, TovrinOperationID::fileMove), kNow));
    await(model().reload());
    EXPECT_EQ(model().journalMessage(),
              "Tovrin could not access its local diagnostic history.\n\nCode: TVR-SUP-0002");
    m_files->refuseWrites = false;
    // A write that succeeds ends the write failure. The three events at the end include the move,
    // whose own write was refused, so the journal kept it in the meantime.
    record(failure(TovrinErrorCode::trashFailed, TovrinOperationID::moveToTrash), kNow);
    await(model().reload());
    EXPECT_FALSE(model().journalMessage());
    EXPECT_EQ(model().events().size(), 3u);
}

TEST_F(SupportSettingsModelTest, ClearEmptiesTheHistoryAndAFailedClearKeepsListAndOperationMessage) {
    record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow);
    await(model().reload());
    model().setOperationMessage("Issue details copied.");

    // A failed clear reports code 0002, the same as a refused write, and changes neither the list
    // nor the earlier operation message. Only the clear that succeeds replaces that message.
    m_files->refuseListing = true;
    await(model().clearHistory());
    EXPECT_EQ(model().journalMessage(),
              "Tovrin could not access its local diagnostic history.\n\nCode: TVR-SUP-0002");
    EXPECT_EQ(model().events().size(), 1u);
    EXPECT_EQ(model().operationMessage(), "Issue details copied.");

    m_files->refuseListing = false;
    await(model().clearHistory());
    EXPECT_TRUE(model().events().empty());
    EXPECT_FALSE(model().journalMessage());
    EXPECT_EQ(model().operationMessage(), "Diagnostic history cleared.");
    // The file itself is gone, not merely emptied. The reload after it shows that the events do
    // not come back from the journal.
    EXPECT_FALSE(fs::exists(journalFile()));
    await(model().reload());
    EXPECT_TRUE(model().events().empty());
}

TEST_F(SupportSettingsModelTest, AnEmptyJournalWithNoJobsStillExportsAndZipIsAdded) {
    await(model().reload());
    // The name has no extension, so the report is written as report.zip. lastExportedPath holds
    // the path really written, not the one asked for.
    await(model().exportReport(m_dir / "report", {}, kNow));
    EXPECT_EQ(model().operationMessage(), "Diagnostic report exported.");
    ASSERT_TRUE(model().lastExportedPath());
    EXPECT_EQ(*model().lastExportedPath(), m_dir / "report.zip");
    EXPECT_TRUE(fs::is_regular_file(m_dir / "report.zip"));
    EXPECT_FALSE(fs::exists(m_dir / "report"));
}

TEST_F(SupportSettingsModelTest, TheReportHoldsEveryIssueWhateverTheFiltersAndNoJobText) {
    // Nine and ten days are both outside the recent range, and the area set below excludes them as
    // well. The assertion that nothing is visible makes sure the filters really hide what the
    // report must contain.
    record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow - 9 * 86'400s);
    const auto old = record(failure(TovrinErrorCode::moveFailed, TovrinOperationID::fileMove), kNow - 10 * 86'400s);
    await(model().reload());
    model().setArea(TovrinErrorArea::media);
    ASSERT_TRUE(model().visibleEvents().empty());

    // The title, message, phase and output path carry marked texts that must not reach the report.
    // The id carries none and is expected there.
    BackgroundActivityRecord job;
    job.id = Uuid::random();
    job.kind = BackgroundActivityKind::indexing;
    job.title = "Secret Title";
    job.message = "secret message";
    job.phase = "secret phase";
    job.state = BackgroundActivityState::failed;
    job.startedAt = kNow - 60s;
    job.partialOutputPaths = {"/home/someone/secret-partial.mov"};
    // An extension in capitals counts as one: the report is read back under exactly this name,
    // with no second extension added.
    await(model().exportReport(m_dir / "report.ZIP", {job}, kNow));
    EXPECT_EQ(model().operationMessage(), "Diagnostic report exported.");
    std::ifstream in(m_dir / "report.ZIP", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Finding the two ids in the raw bytes also shows that the archive's text is not compressed.
    // Without that, the searches for the marked texts would find nothing whatever the report held.
    EXPECT_NE(bytes.find(old.id.string()), std::string::npos);
    EXPECT_NE(bytes.find(job.id.string()), std::string::npos);
    for (const char* secret : {"Secret Title", "secret message", "secret phase", "secret-partial"})
        EXPECT_EQ(bytes.find(secret), std::string::npos) << secret;
}

TEST_F(SupportSettingsModelTest, AFailedExportReportsTheFailureListedOnlyAfterALaterReload) {
    // m_journal is still null here, so the comma expression first calls journal() to fill it and
    // then passes it on. With the router attached, the failure of the export below can reach this
    // journal.
    TovrinDiagnosticRouter::shared().attach(m_journal ? m_journal : (journal(), m_journal));
    record(failure(TovrinErrorCode::renameFailed, TovrinOperationID::fileRename), kNow);
    await(model().reload());
    std::ofstream(m_dir / "plain-file") << "x";
    const auto before = model().journalMessage();

    // The parent of the target is a regular file, so no report can be created beneath it. The
    // export tells the user through the operation message alone: the journal message and the
    // loaded list stay as they were.
    await(model().exportReport(m_dir / "plain-file" / "report.zip", {}, kNow));
    EXPECT_EQ(model().operationMessage(), "Tovrin could not write the diagnostic report.\n\nCode: TVR-SUP-0003");
    EXPECT_EQ(model().journalMessage(), before);
    EXPECT_EQ(model().events().size(), 1u);

    // The export's failure arrives in the journal by way of the router, not through record()
    // above, so the journal is drained before the reload that must list it.
    m_journal->drain();
    m_now = SystemTime::clock::now();
    model().setRange(SupportIssueRange::all);
    await(model().reload());
    // An ASSERT, because the search below is dereferenced at once and needs the second event to
    // exist. The test does not know that event's id, so it picks the one whose code is not the
    // rename.
    ASSERT_EQ(model().events().size(), 2u);
    const auto reported = *std::find_if(model().events().begin(), model().events().end(),
                                        [](const DiagnosticEvent& e) { return e.code != TovrinErrorCode::renameFailed; });
    EXPECT_EQ(reported.code, TovrinErrorCode::reportExportFailed);
    EXPECT_EQ(reported.operation, TovrinOperationID::diagnosticReport);
    EXPECT_EQ(reported.severity, TovrinFailureSeverity::error);
    EXPECT_EQ(reported.settlement, TovrinFailureSettlement::failed);
    EXPECT_EQ(reported.recovery, TovrinRecoveryAction::reselect);
    EXPECT_EQ(reported.context.stage(), TovrinDiagnosticStage::export_);
    EXPECT_EQ(reported.context.nativeErrorDomain(), "POSIX");
    EXPECT_EQ(supportIssueCodeLine(reported), "TVR-SUP-0003 \u00B7 Failed");
}

TEST(SupportIssueDetails, EightFixedLinesThenThePresentOptionalOnesInOrder) {
    DiagnosticEvent event;
    event.id = Uuid::random();
    event.recordedAt = kNow;
    event.code = TovrinErrorCode::renameFailed;
    event.operation = TovrinOperationID::fileRename;
    event.severity = TovrinFailureSeverity::warning;
    event.settlement = TovrinFailureSettlement::partial;
    event.correlationID = *Uuid::parse("0a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c4d");
    // The time line is built with the function under test's own helper, so its place is checked
    // here but not its format. The correlation ID was parsed from small letters and is expected in
    // capitals.
    const std::string fixed = "Tovrin Issue\nTime: " + supportIssueTimeText(kNow) +
                              "\nCode: TVR-FIL-0003\nArea: Files\nOperation: filesystem.rename\nSeverity: warning\n"
                              "Settlement: partial\nCorrelation: 0A1B2C3D-4E5F-4A6B-8C7D-9E0F1A2B3C4D";
    EXPECT_EQ(SupportSettingsModel::issueDetails(event), fixed);

    struct Case {
        TovrinDiagnosticContext::Values context;
        std::optional<TovrinRecoveryAction> recovery;
        std::string tail;
    };
    // Each tail is what follows the eight fixed lines. Recovery comes before the context values, a
    // negative native code keeps its sign, and resourceAvailable adds no line whether it is false
    // or true.
    const Case cases[] = {
        {{}, TovrinRecoveryAction::openJobs, "\nRecovery: openJobs"},
        {{.resourceAvailable = false}, std::nullopt, ""},
        {{.nativeErrorDomain = "POSIX", .nativeErrorCode = -13}, std::nullopt, "\nNative domain: POSIX\nNative code: -13"},
        {{.stage = TovrinDiagnosticStage::writeSidecar, .itemCount = 3, .attemptCount = 2, .resourceAvailable = true},
         TovrinRecoveryAction::retry, "\nRecovery: retry\nStage: writeSidecar\nItem count: 3\nAttempt count: 2"},
    };
    for (const auto& c : cases) {
        // Context and recovery are both replaced on each pass, so nothing of one case shows in the
        // next.
        event.context = TovrinDiagnosticContext::fromStored(c.context);
        event.recovery = c.recovery;
        EXPECT_EQ(SupportSettingsModel::issueDetails(event), fixed + c.tail);
    }
}

TEST(SupportTexts, TitlesOfOperationsAreasRangesAndHints) {
    // The title comes from the last part between dots that is not empty, with hyphens as spaces
    // and each word capitalised: "a..b." gives "B", and NEW becomes New. With no such part, as in
    // "...", the identifier is returned unchanged.
    const std::pair<const char*, const char*> titles[] = {
        {"filesystem.folder-load", "Folder Load"}, {"support.report", "Report"}, {"app.launch", "Launch"},
        {"export.clip-to-NEW-file", "Clip To New File"}, {"a..b.", "B"}, {"...", "..."}, {"", ""}, {"single", "Single"},
    };
    for (const auto& [identifier, expected] : titles) EXPECT_EQ(supportIssueTitle(identifier), expected) << identifier;

    std::vector<std::string> areas;
    // The loop runs over all values of the enum, so a new area makes the lists differ until its
    // title is added here. The hints and severity symbols below are checked the same way.
    for (auto area : allCases<TovrinErrorArea>()) areas.push_back(supportTitle(area));
    EXPECT_EQ(areas, (std::vector<std::string>{"App", "Files", "Media", "Transcription", "Search Index", "Search",
                                               "Moment Watch", "Export", "Jobs", "Support"}));
    ASSERT_EQ(supportIssueRanges().size(), 2u);
    // These titles are C strings, so EXPECT_STREQ compares the text where EXPECT_EQ would compare
    // pointers.
    EXPECT_STREQ(title(supportIssueRanges()[0]), "Last 7 Days");
    EXPECT_STREQ(title(supportIssueRanges()[1]), "All History");
    EXPECT_EQ(supportIssueRangeFromRaw("all"), SupportIssueRange::all);
    EXPECT_FALSE(supportIssueRangeFromRaw("week"));

    std::vector<std::string> hints;
    for (auto action : allCases<TovrinRecoveryAction>()) hints.push_back(supportRecoveryHint(action));
    EXPECT_EQ(hints, (std::vector<std::string>{"Try again", "Choose the item or destination again",
                                               "Reconnect the source", "Rebuild derived data", "Review Settings",
                                               "Review Jobs", "Show the output", "Report the problem"}));

    std::vector<std::pair<std::string, bool>> symbols;
    for (auto severity : allCases<TovrinFailureSeverity>())
        symbols.emplace_back(supportSeveritySymbol(severity), supportSeverityUsesErrorRole(severity));
    EXPECT_EQ(symbols, (std::vector<std::pair<std::string, bool>>{{"info.circle", false},
                                                                  {"exclamationmark.triangle", false},
                                                                  {"xmark.octagon", false},
                                                                  {"bolt.trianglebadge.exclamationmark", true}}));

    // Without a commit the brackets hold the build alone; with one, it follows the build after a
    // middle dot.
    SupportSystemSummary system{"1.2", "45", "12.0.0", "x86_64", std::nullopt, {}};
    EXPECT_EQ(supportProductValue(system), "1.2 (45)");
    system.sourceCommit = "abc1234";
    EXPECT_EQ(supportProductValue(system), "1.2 (45 \u00B7 abc1234)");
}

TEST(SupportTexts, TheDistributionNameIsPrettyNameUnquotedOrNothing) {
    // Double and single quotes are both removed. An empty value counts as no name, and NAME is not
    // used in place of a missing PRETTY_NAME.
    const std::pair<const char*, std::optional<std::string>> cases[] = {
        {"NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n",
         "Debian GNU/Linux 12 (bookworm)"},
        {"PRETTY_NAME='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"PRETTY_NAME=Arch\n", "Arch"},
        {"PRETTY_NAME=\"\"\n", std::nullopt},
        {"NAME=Debian\nVERSION_ID=12\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(operatingSystemPrettyName(text), expected) << text;
    // The parts are read as numbers and filled up to three, so "24.04" loses its leading zero and
    // gains a final 0.
    EXPECT_EQ(operatingSystemVersion("VERSION_ID=\"24.04\"\n", ""), "24.4.0");
}

TEST(SupportTexts, CodeLinesCapitaliseTheSettlementAndTheRecoveryLineIsOptional) {
    DiagnosticEvent event;
    event.code = TovrinErrorCode::journalWriteFailed;
    std::vector<std::string> lines;
    // The code stays the same throughout, so only the word after the dot changes from line to
    // line.
    for (auto settlement : allCases<TovrinFailureSettlement>()) {
        event.settlement = settlement;
        lines.push_back(supportIssueCodeLine(event));
    }
    EXPECT_EQ(lines, (std::vector<std::string>{
                         "TVR-SUP-0002 \u00B7 Failed", "TVR-SUP-0002 \u00B7 Partial", "TVR-SUP-0002 \u00B7 Unsupported",
                         "TVR-SUP-0002 \u00B7 Unavailable", "TVR-SUP-0002 \u00B7 Interrupted",
                         "TVR-SUP-0002 \u00B7 Cancelled", "TVR-SUP-0002 \u00B7 Skipped"}));
    // No recovery has been set on the event yet, so there is no line at all rather than one with
    // an empty hint.
    EXPECT_FALSE(supportRecoveryLine(event));
    event.recovery = TovrinRecoveryAction::rebuild;
    EXPECT_EQ(supportRecoveryLine(event), "Suggested recovery: Rebuild derived data");
}

}  // namespace
}  // namespace tovrin
