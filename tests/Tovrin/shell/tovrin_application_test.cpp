// The composition root with its stage bodies replaced: the order of the
// stages and their intervals, each fatal stage (intervals ended, the reports
// in order, the lease released, the placeholder state), the hosted launch,
// the lease wait after a failed hand-off, and the one-time copy of the former
// product's preferences.
#include "Tovrin/shell/tovrin_application.h"

#include "Tovrin/database/database.h"
#include "Tovrin/core/launch_performance.h"
#include "Tovrin/fileops/file_mutation_journal_folder.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
#include "TovrinIntelligenceCore/lease/intelligence_ownership_lease.h"

#include "tests/support/temp_folder.h"
#include "tests/support/wait_deadline.h"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <csignal>
#include <fstream>
#include <set>

namespace tovrin {
namespace {

// Probes by taking the lease: the variant holds a lease pointer only on success. The attempt is a
// local, so a lease won here is destroyed on return and not kept by the probe.
bool leaseIsFree(const std::filesystem::path& folder) {
    auto attempt = IntelligenceOwnershipLease::take(folder, IntelligenceProcessOwner::test, ::getpid(),
                                                    std::chrono::system_clock::now());
    return std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(attempt);
}

// Stage bodies that record their calls and fail where told.
struct Rig {
    // Declared before support, whose initializer reads it; members are initialized in declaration
    // order.
    test::TempFolder folder;
    std::filesystem::path support = folder / "support";
    // Each recording stub appends its name before it can throw, so after a fatal stage the last
    // entry names the stage that failed.
    std::vector<std::string> calls;
    std::vector<std::string> recoveryIssues;
    // Read by the stubs for the support folder, ownership, library and declarations stages. A
    // launch configuration failure has no stub and is provoked through the arguments instead.
    std::optional<AppStartupStage> failAt;
    bool failHandoff = false;
    bool failVisualSearch = false;
    int placeholders = 0;

    // Home, runtime folder and preferences all lie in the temporary folder, so a run does not
    // touch the user's own. The process ID is fixed because the hosted launch puts it in a folder
    // name, which a test then compares.
    TovrinApplication::Process process(std::vector<std::string> arguments = {"tovrin"}) {
        TovrinApplication::Process p;
        p.arguments = std::move(arguments);
        p.environment = {{"HOME", (folder / "home").string()}};
        p.privateRuntimeFolder = folder / "runtime";
        p.processID = 4242;
        p.defaults = std::make_shared<QSettings>(QString::fromStdString((folder / "defaults.conf").string()),
                                                 QSettings::IniFormat);
        return p;
    }

    // Throws a different exception type for each stage, since the failure kind is derived from it:
    // EACCES is expected to give unavailableStorage, SQLITE_NOTADB corruptLibrary, and the plain
    // runtime_error unknown.
    [[noreturn]] void fail(AppStartupStage stage) {
        switch (stage) {
        case AppStartupStage::supportDirectory: throw std::system_error(EACCES, std::generic_category());
        case AppStartupStage::ownershipLease:
            throw IntelligenceOwnershipLeaseFailure({IntelligenceOwnershipLeaseError::Kind::alreadyOwned, 0});
        case AppStartupStage::primaryLibrary: throw DatabaseError(SQLITE_NOTADB, SQLITE_NOTADB, "file is not a database");
        default: throw std::runtime_error("required service");
        }
    }

    // The lambdas capture this, so the rig must outlive the application that holds them. The tests
    // declare the rig first for that reason.
    TovrinApplication::Stages stages() {
        TovrinApplication::Stages s;
        s.makeAgentLifecycle = [this] {
            calls.push_back("lifecycle");
            IntelligenceAgentLifecycle lifecycle;
            lifecycle.isServiceEnabled = [] { return false; };
            return lifecycle;
        };
        s.supportDirectory = [this] {
            calls.push_back("support");
            if (failAt == AppStartupStage::supportDirectory) fail(*failAt);
            // The folder is really created, because the ownership stub takes a real lease in it.
            std::filesystem::create_directories(support);
            return support;
        };
        s.takeOwnership = [this](const IntelligenceAgentLifecycle*, const std::filesystem::path& S,
                                 const TovrinApplication::Process&, std::exception_ptr& handoffError) {
            calls.push_back("ownership");
            if (failAt == AppStartupStage::ownershipLease) fail(*failAt);
            // A failed hand-off is passed out through the reference and not thrown, so the stage
            // still goes on to return a lease. Throwing here would make it fatal.
            if (failHandoff) handoffError = std::make_exception_ptr(std::runtime_error("timedOut"));
            auto attempt = IntelligenceOwnershipLease::take(S, IntelligenceProcessOwner::gui, ::getpid(),
                                                            std::chrono::system_clock::now());
            // std::get throws if the lease was not obtained, so a refused lease cannot pass as a
            // null pointer.
            return std::shared_ptr<IntelligenceOwnershipLease>(
                std::move(std::get<std::unique_ptr<IntelligenceOwnershipLease>>(attempt)));
        };
        // Each returned string is expected to become one report, in the same order.
        s.recoverFileMutations = [this](const TovrinApplicationServices&) {
            calls.push_back("recovery");
            return recoveryIssues;
        };
        // A null store counts as opened; only an exception makes this stage fail.
        s.openLibraryStore = [this](const std::filesystem::path&) -> std::shared_ptr<LibraryStore> {
            calls.push_back("library");
            if (failAt == AppStartupStage::primaryLibrary) fail(*failAt);
            return nullptr;
        };
        s.declarations = [this] {
            calls.push_back("declarations");
            if (failAt == AppStartupStage::requiredServices) fail(*failAt);
            return IntelligenceCapabilityManifest::Table{};
        };
        s.makeCoreServices = [this](TovrinApplicationServices&) { calls.push_back("core"); };
        // This stub opens its interval itself, which is how ImageStoreOpen gets into the expected
        // list. The exception is thrown inside the interval, so the test also shows that the
        // interval ends while the exception passes through.
        s.buildVisualSearch = [this](TovrinApplicationServices&, TovrinApplication& root) {
            root.withLaunchInterval("ImageStoreOpen", [this] {
                calls.push_back("images");
                if (failVisualSearch) throw DatabaseError(SQLITE_CORRUPT, SQLITE_CORRUPT, "malformed");
            });
        };
        s.makeTranscription = [this](const TovrinApplicationServices&) {
            calls.push_back("transcription");
            return std::shared_ptr<TranscriptionCoordinator>();
        };
        s.makeApplicationState = [this](const TovrinApplicationServices&, const TovrinApplication::Process&) {
            calls.push_back("state");
            return std::unique_ptr<AppState>();
        };
        // Counted apart from calls, because an entry there would replace the failing stage as the
        // last call.
        s.makePlaceholderState = [this](const TovrinApplication::Process&) {
            ++placeholders;
            return std::unique_ptr<AppState>();
        };
        // Discards what it is given; the tests read root.reports() instead.
        s.report = [](const TovrinFailure&, TovrinErrorArea) {};
        return s;
    }
};

// Collects the names in order and checks on the way that each interval has ended, so an interval
// left open fails the calling test too.
std::vector<std::string> intervalNames(const TovrinApplication& root) {
    std::vector<std::string> names;
    for (const auto& interval : root.intervals()) {
        EXPECT_TRUE(interval.ended) << interval.name;
        names.push_back(interval.name);
    }
    return names;
}

std::vector<std::string> reportTitles(const TovrinApplication& root) {
    std::vector<std::string> titles;
    for (const auto& report : root.reports()) titles.push_back(report.failure.presentation.title);
    return titles;
}

// Turns on three problems that must not stop start-up: interrupted file moves, a failed hand-off
// and a failing Visual Search. All ten stages still run, and each problem only leaves its report.
TEST(TovrinApplication, StagesRunInOrderInsideTheirIntervals) {
    Rig rig;
    rig.recoveryIssues = {"first move", "second move"};
    rig.failHandoff = true;
    rig.failVisualSearch = true;
    TovrinApplication root(rig.process(), rig.stages());

    EXPECT_FALSE(root.startupFailure());
    EXPECT_EQ(rig.calls, (std::vector<std::string>{"lifecycle", "support", "ownership", "recovery", "library",
                                                   "declarations", "core", "images", "transcription", "state"}));
    EXPECT_EQ(intervalNames(root),
              (std::vector<std::string>{"ApplicationInitialization", "HelperIdentity", "HelperHandoff",
                                        "FileMutationRecovery", "LibraryStoreOpen", "ImageStoreOpen",
                                        "TranscriptionConstruction", "AppStateConstruction"}));
    // The file moves first, then the hand-off, then Visual Search.
    EXPECT_EQ(reportTitles(root), (std::vector<std::string>{"A File Move Needs Attention", "A File Move Needs Attention",
                                                            "Background Intelligence Unavailable",
                                                            "Visual Search Unavailable"}));
    // Two recovery issues give two reports with the same title, so the message is what shows that
    // their order was kept.
    EXPECT_EQ(root.reports()[1].failure.presentation.message, "second move");
    EXPECT_EQ(root.reports()[0].area, TovrinErrorArea::file);
    EXPECT_EQ(root.reports()[3].area, TovrinErrorArea::index);
    // The domain comes from the DatabaseError thrown by the image stub, so the native error has to
    // survive the conversion into a report.
    EXPECT_EQ(root.reports()[3].failure.diagnosticContext.nativeErrorDomain(), "SQLite");
    EXPECT_EQ(root.fileMutationRecoveryMessage(),
              "An interrupted file transfer needs attention. Tovrin preserved the original and any partial copy. "
              "Reconnect the drive, inspect or remove the partial copy in the file manager, then reopen Tovrin.");
    // The failed hand-off costs a report but not the lease, which must still be held once start-up
    // is done.
    EXPECT_TRUE(root.services().lease && root.services().lease->isHeld());
    EXPECT_TRUE(root.preparesIntelligenceForTermination());
    EXPECT_TRUE(root.automaticallyPresentsGettingStarted());
    EXPECT_EQ(rig.placeholders, 0);
}

// Every row starts a new rig and breaks one stage. The launch configuration rows fail on their
// arguments before any stub runs, which is why their last call is empty.
TEST(TovrinApplication, EachFatalStageEndsStartUpAndFreesTheLease) {
    struct Row {
        AppStartupStage stage;
        std::vector<std::string> arguments;
        AppStartupFailureKind kind;
        std::string lastCall;
        // True when the support folder stage had returned before the failure. The failure then
        // carries that folder; otherwise it falls back to the default location.
        bool knowsSupport;
    };
    const std::vector<Row> rows{
        {AppStartupStage::launchConfiguration, {"tovrin", "--ui-testing", "--demo-studio"},
         AppStartupFailureKind::invalidConfiguration, "", false},
        {AppStartupStage::launchConfiguration, {"tovrin", "--demo-studio"}, AppStartupFailureKind::invalidConfiguration, "",
         false},
        {AppStartupStage::supportDirectory, {"tovrin"}, AppStartupFailureKind::unavailableStorage, "support", false},
        {AppStartupStage::ownershipLease, {"tovrin"}, AppStartupFailureKind::ownershipUnavailable, "ownership", true},
        {AppStartupStage::primaryLibrary, {"tovrin"}, AppStartupFailureKind::corruptLibrary, "library", true},
        {AppStartupStage::requiredServices, {"tovrin"}, AppStartupFailureKind::unknown, "declarations", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(rawValue(row.stage)) + " " + row.arguments.back());
        Rig rig;
        // Gives the rows that get past recovery an earlier report, so the fatal one has something
        // to come after. The ownership row fails before recovery and has only the fatal report.
        rig.recoveryIssues = {"a move"};
        // A launch configuration failure has no stub to trigger it, so failAt stays empty and the
        // arguments alone cause it.
        if (row.stage != AppStartupStage::launchConfiguration) rig.failAt = row.stage;
        TovrinApplication root(rig.process(row.arguments), rig.stages());

        ASSERT_TRUE(root.startupFailure());
        const auto& failure = *root.startupFailure();
        EXPECT_EQ(failure.stage, row.stage);
        EXPECT_EQ(failure.kind, row.kind);
        EXPECT_EQ(rig.calls.empty() ? "" : rig.calls.back(), row.lastCall);  // no later stage ran
        EXPECT_EQ(failure.supportDirectoryURL,
                  row.knowsSupport ? std::optional(rig.support) : TovrinApplication::defaultSupportDirectoryURL());
        // An exception that leaves a stage must still close the intervals around it, including the
        // outermost one, ApplicationInitialization.
        for (const auto& interval : root.intervals()) EXPECT_TRUE(interval.ended) << interval.name;
        EXPECT_EQ(root.intervals().front().name, "ApplicationInitialization");
        // The fatal report comes last, after whatever the stages before it reported.
        ASSERT_FALSE(root.reports().empty());
        const auto& fatal = root.reports().back();
        EXPECT_EQ(fatal.failure.presentation.title, failure.title);
        EXPECT_EQ(fatal.failure.severity, TovrinFailureSeverity::fault);
        // Only the library stage has an error code of its own here; the other stages in the table
        // share launchConfigurationFailed.
        EXPECT_EQ(fatal.failure.code, row.stage == AppStartupStage::primaryLibrary ? TovrinErrorCode::indexOpenFailed
                                                                                  : TovrinErrorCode::launchConfigurationFailed);
        // A failed start still needs a state to show, so the placeholder is built exactly once.
        // The successful start above builds none.
        EXPECT_EQ(rig.placeholders, 1);
        EXPECT_FALSE(root.services().lease);
        // The application object is still alive at this point, so the lease must have been
        // released by the failed start and not by a destructor. Where the support folder was never
        // created there is no lease to probe.
        if (std::filesystem::exists(rig.support)) { EXPECT_TRUE(leaseIsFree(rig.support)); }
    }
}

TEST(TovrinApplication, AHostedLaunchKeepsItsDataApartAndLeavesTheAgentAlone) {
    Rig rig;
    // The application gets a copy of this struct, but defaults is a shared pointer. The test can
    // therefore read the migrated preference through its own copy at the end.
    auto process = rig.process();
    process.environment[TovrinApplication::kHostedTestsVariable] = "1";
    process.legacyDefaults = std::make_shared<QSettings>(QString::fromStdString((rig.folder / "legacy.conf").string()),
                                                         QSettings::IniFormat);
    // The key exists only in the legacy file, so finding it in defaults later proves that a hosted
    // launch copies the old preferences as well.
    process.legacyDefaults->setValue("preferences.kept", "legacy");
    TovrinApplication root(process, rig.stages());

    ASSERT_FALSE(root.startupFailure());
    // The folder is built from the private runtime folder and the process ID, here 4242, so hosted
    // runs with different IDs do not share data.
    const auto hosted = rig.folder / "runtime" / "TovrinAppHostedTests" / "4242";
    EXPECT_EQ(root.hostedTestsFolder(), hosted);
    EXPECT_EQ(root.services().supportDirectory, hosted);
    struct stat status {};
    ASSERT_EQ(::stat(hosted.c_str(), &status), 0);
    // The mask strips the file type bits from st_mode. What remains must be 0700, access for the
    // owner alone.
    EXPECT_EQ(status.st_mode & 0777, 0700u);
    EXPECT_FALSE(root.intelligenceAgentLifecycle());
    EXPECT_FALSE(root.automaticallyPresentsGettingStarted());
    // No lifecycle and no support-folder stage; the lease is taken directly.
    EXPECT_EQ(rig.calls.front(), "ownership");
    // The hand-off identity belongs to the agent lifecycle, which a hosted launch does not create,
    // so its interval must not appear either.
    for (const auto& name : intervalNames(root)) EXPECT_NE(name, "HelperIdentity");
    EXPECT_TRUE(root.services().journal);
    EXPECT_EQ(process.defaults->value("preferences.kept").toString(), "legacy");
}

// A second process holds the lease while the application starts. In the first pass it lets go
// after 150 ms and start-up succeeds; in the second it holds on past the 0.6 s wait and start-up
// fails.
TEST(TovrinApplication, AFailedHandoffWaitsForTheLeaseThenStartsOrFails) {
    for (const bool releasedInTime : {true, false}) {
        SCOPED_TRACE(releasedInTime ? "released during the wait" : "held past the wait");
        Rig rig;
        // Made before the fork, because the child takes its lease in this folder before the
        // application's support stage has run.
        std::filesystem::create_directories(rig.support);
        // One pipe tells the parent that the child has made its attempt on the lease; the other
        // keeps the child alive until the parent is finished.
        int pipeToChild[2];
        int pipeFromChild[2];
        ASSERT_EQ(::pipe(pipeToChild), 0);
        ASSERT_EQ(::pipe(pipeFromChild), 0);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        // The child leaves through _exit, so it never returns into the test runner and never runs
        // the destructor of its copy of the rig, which shares the temporary folder with the
        // parent.
        if (child == 0) {
            auto held = IntelligenceOwnershipLease::take(rig.support, IntelligenceProcessOwner::agent, ::getpid(),
                                                         std::chrono::system_clock::now());
            (void)!::write(pipeFromChild[1], "h", 1);
            // The sleep starts after the ready byte has been sent, so the application begins its
            // start-up against a lease that is still held.
            if (releasedInTime) {
                ::usleep(150'000);
                std::get<std::unique_ptr<IntelligenceOwnershipLease>>(held)->release();
            }
            // Blocks until the parent writes its byte. In the second pass this keeps the lease
            // held for the whole time the application is being constructed.
            char done;
            (void)!::read(pipeToChild[0], &done, 1);
            ::_exit(0);
        }
        char ready;
        // Without this wait the application could reach its ownership stage first and take the
        // lease uncontested.
        ASSERT_EQ(::read(pipeFromChild[0], &ready, 1), 1);

        auto stages = rig.stages();
        // The waiting is done by the production ownership stage, so it replaces the stub; the
        // remaining stages stay fake, apart from the lifecycle below.
        stages.takeOwnership = TovrinApplication::Stages::production().takeOwnership;
        // An enabled service whose agent does not quiesce in time makes the hand-off fail, which
        // is what sends the ownership stage into its wait for the lease.
        stages.makeAgentLifecycle = [] {
            IntelligenceAgentLifecycle lifecycle;
            lifecycle.isServiceEnabled = [] { return true; };
            lifecycle.quiesceAgent = [] {
                return IntelligenceAgentLifecycleResult<IntelligenceAgentStatusSnapshot>(
                    IntelligenceAgentLifecycleFailure(IntelligenceAgentLifecycleError::timedOut));
            };
            return lifecycle;
        };
        auto process = rig.process();
        // A lease released during the wait is waited for as long as any event;
        // one held past it, 0.6 s.
        process.ownershipTimings = {0.5, releasedInTime ? test::eventWaitMs() / 1000.0 : 0.6, 0.02};
        // The constructor runs the whole start-up, including the wait, so it returns only when the
        // lease has been won or given up.
        TovrinApplication root(process, stages);

        (void)!::write(pipeToChild[1], "x", 1);
        ::waitpid(child, nullptr, 0);
        for (int fd : {pipeToChild[0], pipeToChild[1], pipeFromChild[0], pipeFromChild[1]}) ::close(fd);

        // Checked only after the child has been reaped: a failing ASSERT returns from the test at
        // once and would leave the child blocked on its pipe.
        if (releasedInTime) {
            ASSERT_FALSE(root.startupFailure());
            EXPECT_TRUE(root.services().lease->isHeld());
            // Winning the lease late does not hide the failed hand-off, which is still reported.
            EXPECT_EQ(reportTitles(root), std::vector<std::string>{"Background Intelligence Unavailable"});
        } else {
            ASSERT_TRUE(root.startupFailure());
            EXPECT_EQ(root.startupFailure()->kind, AppStartupFailureKind::ownershipUnavailable);
            // When the wait runs out, the fatal report stands alone; the failed hand-off gets no
            // second one.
            EXPECT_EQ(reportTitles(root), std::vector<std::string>{"Tovrin Is Already Using Its Library"});
        }
    }
}

// The current value wins for kept, while copied and empty exist only in the legacy file and are
// taken over. A flag in the current settings then marks the copy as done.
TEST(LegacyDefaultsMigration, CopiesMissingKeysOnce) {
    test::TempFolder folder;
    const auto settings = [&](const char* name) {
        return std::make_unique<QSettings>(QString::fromStdString((folder / name).string()), QSettings::IniFormat);
    };
    auto current = settings("current.conf");
    // Kept in a separate file, so the check on its keys below can show that the migration wrote
    // nothing back.
    auto legacy = settings("legacy.conf");
    current->setValue("kept", false);
    legacy->setValue("kept", true);
    legacy->setValue("copied", "value");
    legacy->setValue("empty", "");
    LaunchPerformance::migrateLegacyDefaults(*current, legacy.get());
    EXPECT_EQ(current->value("kept").toBool(), false);  // a false value is a value
    EXPECT_EQ(current->value("copied").toString(), "value");
    // Checked with contains, because value() on a missing key also converts to an empty string and
    // would not tell the two cases apart.
    EXPECT_TRUE(current->contains("empty"));
    EXPECT_TRUE(current->value(LaunchPerformance::kLegacyDefaultsMigrationKey).toBool());
    // The three keys are kept, copied and empty; the migration flag must not be among them.
    EXPECT_EQ(legacy->allKeys().size(), 3);  // the former domain is left alone

    legacy->setValue("later", 1);  // the flag stops a second copy
    LaunchPerformance::migrateLegacyDefaults(*current, legacy.get());
    EXPECT_FALSE(current->contains("later"));

    auto fresh = settings("fresh.conf");
    // With no legacy settings there is nothing to copy, but the flag is set all the same, so it is
    // the only key in the new file.
    LaunchPerformance::migrateLegacyDefaults(*fresh, nullptr);
    EXPECT_EQ(fresh->allKeys(), QStringList{LaunchPerformance::kLegacyDefaultsMigrationKey});
}

// A child that journals its moves in its own folder and stops between the two
// moves of a batch; returned once it has stopped there.
pid_t childStoppedMidBatch(const std::filesystem::path& runtime, const std::filesystem::path& a,
                           const std::filesystem::path& b, const std::filesystem::path& into) {
    int ready[2];
    // A return of -1 covers a failed pipe, a failed fork and a child that gave no signal; the
    // caller asserts a positive ID before it sends any signal.
    if (::pipe(ready) != 0) return -1;
    const pid_t child = ::fork();
    // The runtime folder is set in the child alone and before the journal folder is looked up, so
    // the journal lands under the test's folder and the parent's environment stays as it was.
    if (child == 0) {
        ::setenv("XDG_RUNTIME_DIR", runtime.c_str(), 1);
        std::error_code error;
        DurableFileMutationExecutor executor;
        executor.journalDirectory = processFileMutationJournal(error);
        if (error) ::_exit(2);
        // Copied before the operation is replaced, since the wrapper below would otherwise call
        // itself without end.
        const auto move = executor.operations.moveItem;
        int moved = 0;
        executor.operations.moveItem = [&](const std::filesystem::path& from, const std::filesystem::path& to) {
            // The first call sees 0 and moves its file. The second sees 1, tells the parent and
            // pauses before moving anything, so a is at its destination, b is still at its source,
            // and the batch stays open in the journal.
            if (moved++ == 1) {
                (void)!::write(ready[1], "k", 1);
                ::pause();
            }
            move(from, to);
        };
        // An exception must not escape from the child into the test runner, so it is swallowed and
        // the child exits with its own code.
        try {
            executor.moveItems({FileMutationMove::make(a, into / a.filename()), FileMutationMove::make(b, into / b.filename())});
        } catch (...) {
        }
        ::_exit(3);
    }
    char signal = 0;
    // The order matters: child > 0 is tested first, so after a failed fork the read is not
    // attempted and cannot block.
    const bool stopped = child > 0 && ::read(ready[0], &signal, 1) == 1;
    ::close(ready[0]);
    ::close(ready[1]);
    return stopped ? child : -1;
}

// Journals that killed processes left are settled at launch: one batch rolls
// back cleanly and its folder goes; the other cannot (its first file was
// brought back by hand) and is reported, its record kept.
TEST(TovrinApplication, JournalsOfKilledProcessesAreSettledAndReportedAtLaunch) {
    Rig rig;
    const auto runtime = rig.folder / "xdg";
    std::filesystem::create_directories(runtime);
    ::chmod(runtime.c_str(), 0700);
    const auto media = rig.folder / "media";
    const auto moved = rig.folder / "moved";
    std::filesystem::create_directories(media);
    std::filesystem::create_directories(moved);
    // The stream is a temporary, so the file is flushed and closed before the next statement looks
    // at it.
    auto write = [](const std::filesystem::path& path, const char* text) {
        std::ofstream(path) << text;
    };
    // Each file holds its own name as content and belongs to one batch: a1 and b1 to the first
    // child, a2 and b2 to the second.
    for (const char* name : {"a1", "b1", "a2", "b2"}) write(media / name, name);

    // Both are alive while the other starts, so neither settles the other's journal.
    const pid_t first = childStoppedMidBatch(runtime, media / "a1", media / "b1", moved);
    const pid_t second = childStoppedMidBatch(runtime, media / "a2", media / "b2", moved);
    // SIGKILL leaves a child no chance to undo its batch or tidy its journal, and waitpid makes
    // sure that it is gone before the application starts.
    for (const pid_t child : {first, second}) {
        ASSERT_GT(child, 0);
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // Proves the starting point: the first move of the batch was done when the child died, so
    // there is something to roll back.
    ASSERT_TRUE(std::filesystem::exists(moved / "a1"));
    // Moving a2 back would now overwrite this new file, so its batch cannot be rolled back without
    // losing one of the copies.
    write(media / "a2", "a2 again");  // both copies of a2 now exist

    auto stages = rig.stages();
    // Removes the stub, which would only return prepared issues, so the journals on disk are what
    // gets recovered.
    stages.recoverFileMutations = {};
    auto process = rig.process();
    // The same runtime folder reaches the application through its process description, so it looks
    // where the children kept their journals.
    process.environment["XDG_RUNTIME_DIR"] = runtime.string();
    process.privateRuntimeFolder = runtime / "tovrin";
    TovrinApplication root(process, stages);

    ASSERT_FALSE(root.startupFailure());
    // The first batch is undone completely: a1 is back at its source and gone from the
    // destination, while b1 had never left.
    EXPECT_TRUE(std::filesystem::exists(media / "a1"));
    EXPECT_FALSE(std::filesystem::exists(moved / "a1"));
    EXPECT_TRUE(std::filesystem::exists(moved / "a2"));
    // Only the batch that could not be settled is reported; the clean rollback of the first one
    // stays silent.
    ASSERT_EQ(reportTitles(root), std::vector<std::string>{"A File Move Needs Attention"});
    EXPECT_EQ(root.reports()[0].failure.presentation.message,
              "Both source and destination exist; both copies were preserved.");
    EXPECT_TRUE(root.fileMutationRecoveryMessage());
    // The clean child's folder went; the other keeps its record for next time.
    std::vector<std::filesystem::path> left;
    for (const auto& entry : std::filesystem::directory_iterator(runtime / "tovrin" / kProcessFileMutationJournalFolderName))
        left.push_back(entry.path());
    // One folder per child was there before the launch, so a single one left means that exactly
    // one batch was settled.
    ASSERT_EQ(left.size(), 1u);
    int records = 0;
    // Names that begin with a dot are not counted as records, so such entries may lie beside the
    // one that must remain.
    for (const auto& entry : std::filesystem::directory_iterator(left[0]))
        records += entry.path().filename().string().starts_with(".") ? 0 : 1;
    EXPECT_EQ(records, 1);
}

}  // namespace
}  // namespace tovrin
