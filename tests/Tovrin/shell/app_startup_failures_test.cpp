// From a stage's real error to the failure the recovery view shows: library
// files that are not databases, cannot be opened or are locked, a lease held
// by another process or in a folder that cannot hold it, and the native error
// reference of each.
#include "Tovrin/shell/app_startup_failures.h"

#include "Tovrin/database/database.h"
#include "Tovrin/intelligenceruntime/tovrin_intelligence_runtime.h"
#include "Tovrin/library/library_store.h"
#include "Tovrin/shell/app_launch_configuration.h"

#include "tests/support/temp_folder.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <chrono>
#include <fstream>
#include <system_error>

namespace tovrin {
namespace {

// Runs the operation and keeps whatever it throws, with its real type, for handing on as a startup
// stage would. A null result means that it returned normally, so callers assert on it before they
// use it.
std::exception_ptr errorOf(const std::function<void()>& operation) {
    try {
        operation();
    } catch (...) {
        return std::current_exception();
    }
    return nullptr;
}

// A refused lease comes back as a value in the variant, not as an exception, so it is wrapped and
// thrown here for errorOf to catch. If the lease is granted, the result is null and the lease
// object lives only until the lambda returns.
std::exception_ptr leaseError(const std::filesystem::path& folder) {
    return errorOf([&] {
        auto attempt = IntelligenceOwnershipLease::take(folder, IntelligenceProcessOwner::gui,
                                                        static_cast<std::int32_t>(::getpid()),
                                                        std::chrono::system_clock::now());
        if (const auto* refused = std::get_if<IntelligenceOwnershipLeaseError>(&attempt))
            throw IntelligenceOwnershipLeaseFailure(*refused);
    });
}

// The stream is a temporary that is flushed and closed at the end of the statement, so the bytes
// can be read by other code as soon as this returns.
void write(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// Two real failures of opening a library, each followed from SQLite's code through the failure
// kind to the report. The kinds differ, but both must give the same report code.
TEST(AppStartupFailures, LibraryFilesGiveTheirKindAndSQLiteReference) {
    test::TempFolder folder;
    std::string noise(8192, '\0');
    // A fixed formula gives the same bytes in every run: byte 0 is 13 and byte 1 is (7919 + 13) %
    // 251 = 151. They do not match the text "SQLite format 3" that begins a database, so SQLite
    // answers SQLITE_NOTADB.
    for (std::size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<char>((i * 7919 + 13) % 251);
    write(folder / "random.sqlite", noise);
    std::filesystem::create_directories(folder / "folder.sqlite");  // a folder where the file should be

    struct Row {
        const char* name;
        std::filesystem::path file;
        AppStartupFailureKind kind;
        std::int64_t primaryCode;
    };
    for (const auto& row : {Row{"random bytes", folder / "random.sqlite", AppStartupFailureKind::corruptLibrary, SQLITE_NOTADB},
                            Row{"a folder", folder / "folder.sqlite", AppStartupFailureKind::unavailableStorage, SQLITE_CANTOPEN}}) {
        SCOPED_TRACE(row.name);
        const auto error = errorOf([&] { LibraryStore::open(row.file); });
        ASSERT_TRUE(error);
        const auto failure = makeAppStartupFailure(AppStartupStage::primaryLibrary, error, folder.path());
        EXPECT_EQ(failure.kind, row.kind);
        EXPECT_EQ(failure.title, AppStartupFailure::presentation(row.kind).title);
        EXPECT_EQ(failure.nativeErrorDomain, "SQLite");
        // The reference may hold an extended SQLite code, whose low byte is the primary one.
        // SQLITE_CANTOPEN_ISDIR, for example, is 526, and 526 & 0xff is 14, SQLITE_CANTOPEN.
        EXPECT_EQ(failure.nativeErrorCode & 0xff, row.primaryCode);
        EXPECT_EQ(appStartupFailureReport(failure).code, TovrinErrorCode::indexOpenFailed);
    }
}

// A lock held by another connection must not be taken for damage: the file is sound, only out of
// reach for now.
TEST(AppStartupFailures, ALockedLibraryIsUnavailableStorage) {
    test::TempFolder folder;
    const auto file = folder / "library.sqlite";
    auto holder = Connection::open(file, {.walJournal = false});
    holder.execute("PRAGMA locking_mode=EXCLUSIVE; CREATE TABLE t(x); INSERT INTO t VALUES (1);");
    const auto error = errorOf([&] { LibraryStore::open(file); });  // waits out the 5 s busy timeout
    ASSERT_TRUE(error);
    const auto failure = makeAppStartupFailure(AppStartupStage::primaryLibrary, error, std::nullopt);
    EXPECT_EQ(failure.kind, AppStartupFailureKind::unavailableStorage);
    EXPECT_EQ(failure.nativeErrorCode & 0xff, SQLITE_BUSY);
}

// The lease is held by a real second process, since the case under test is another running Tovrin.
// The order is fixed by the pipes: the child takes the lease and reports, the parent tries and is
// refused, then the parent lets the child go and tries again.
TEST(AppStartupFailures, ALeaseHeldByAChildIsOwnershipUnavailable) {
    test::TempFolder folder;
    // "ready" carries one byte from child to parent and "finish" one byte back. Both processes
    // keep all four ends open, so each wait ends with a byte written and not with an end of file.
    int ready[2];
    int finish[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(finish), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child leaves through _exit, so it neither runs the destructor of its copy of the folder,
    // which the parent still uses, nor goes on into the remaining tests.
    if (child == 0) {
        auto attempt = IntelligenceOwnershipLease::take(folder.path(), IntelligenceProcessOwner::agent, ::getpid(),
                                                        std::chrono::system_clock::now());
        const char held = std::holds_alternative<std::unique_ptr<IntelligenceOwnershipLease>>(attempt) ? 'y' : 'n';
        (void)!::write(ready[1], &held, 1);
        // Blocks until the parent has made its checks; meanwhile the lease stays alive in
        // "attempt".
        char done;
        (void)!::read(finish[0], &done, 1);
        ::_exit(0);
    }
    char held = 0;
    // Waiting for the byte ensures that the child's attempt is over before the parent makes its
    // own. An 'n' would mean that there is nothing to be refused by, so the test stops.
    ASSERT_EQ(::read(ready[0], &held, 1), 1);
    ASSERT_EQ(held, 'y');

    const auto failure = makeAppStartupFailure(AppStartupStage::ownershipLease, leaseError(folder.path()), folder.path());
    EXPECT_EQ(failure.kind, AppStartupFailureKind::ownershipUnavailable);
    EXPECT_EQ(failure.title, "Tovrin Is Already Using Its Library");
    EXPECT_EQ(failure.supportDirectoryURL, folder.path());

    (void)!::write(finish[1], "x", 1);
    // The wait must come before the next attempt: until the child has ended, its lease may still
    // be in force and the retry could be refused.
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_FALSE(leaseError(folder.path()));  // the child's exit freed it
    for (int fd : {ready[0], ready[1], finish[0], finish[1]}) ::close(fd);
}

// Kind and reference depend on the stage and the error together, so each row gives both. Except
// for the lease on a plain file, the errors are built by hand, which reaches codes that are hard
// to provoke on a real disk.
TEST(AppStartupFailures, StagesAndErrorsMapToKindsAndReferences) {
    test::TempFolder folder;
    write(folder / "plain-file", "x");
    struct Row {
        const char* name;
        AppStartupStage stage;
        // An exception_ptr lets one table hold errors of unrelated types without losing what they
        // are.
        std::exception_ptr error;
        AppStartupFailureKind kind;
        NativeErrorReference reference;
    };
    // The reference keeps the most exact code there is: the read-only row passes SQLITE_READONLY
    // (8) with the extended SQLITE_READONLY_DBMOVED, 8 | (4 << 8) = 1032, and expects 1032. An
    // error that brings no code of its own falls back to "Tovrin" and 0.
    const std::vector<Row> rows{
        {"a lease folder that is a file", AppStartupStage::ownershipLease, leaseError(folder / "plain-file"),
         AppStartupFailureKind::unavailableStorage, {"POSIX", ENOTDIR}},
        {"a lease error with errno 13", AppStartupStage::ownershipLease,
         std::make_exception_ptr(IntelligenceOwnershipLeaseFailure({IntelligenceOwnershipLeaseError::Kind::cannotOpen, EACCES})),
         AppStartupFailureKind::unavailableStorage, {"POSIX", 13}},
        {"a support folder error", AppStartupStage::supportDirectory,
         std::make_exception_ptr(std::system_error(ENOSPC, std::generic_category())),
         AppStartupFailureKind::unavailableStorage, {"POSIX", ENOSPC}},
        {"a configuration error", AppStartupStage::launchConfiguration,
         std::make_exception_ptr(AppLaunchConfigurationError(AppLaunchConfigurationError::Case::conflictingConfinedModes)),
         AppStartupFailureKind::invalidConfiguration, {"Tovrin.AppLaunchConfigurationError", 8}},
        {"a schema change", AppStartupStage::primaryLibrary,
         std::make_exception_ptr(DatabaseError(SQLITE_SCHEMA, SQLITE_SCHEMA, "schema")),
         AppStartupFailureKind::incompatibleLibrary, {"SQLite", SQLITE_SCHEMA}},
        {"a read-only file", AppStartupStage::primaryLibrary,
         std::make_exception_ptr(DatabaseError(SQLITE_READONLY, SQLITE_READONLY_DBMOVED, "read-only")),
         AppStartupFailureKind::unavailableStorage, {"SQLite", SQLITE_READONLY_DBMOVED}},
        {"a library error of no database", AppStartupStage::primaryLibrary,
         std::make_exception_ptr(std::runtime_error("other")), AppStartupFailureKind::unknown, {"Tovrin", 0}},
        {"required services", AppStartupStage::requiredServices, std::make_exception_ptr(std::runtime_error("x")),
         AppStartupFailureKind::unknown, {"Tovrin", 0}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const auto failure = makeAppStartupFailure(row.stage, row.error, std::nullopt);
        EXPECT_EQ(failure.kind, row.kind);
        EXPECT_EQ(failure.stage, row.stage);
        // The outer parentheses are needed: the preprocessor does not treat braces as grouping, so
        // the comma inside would otherwise split the macro's arguments.
        EXPECT_EQ((NativeErrorReference{failure.nativeErrorDomain, failure.nativeErrorCode}), row.reference);
        // For the read-only row this text is "Error reference: SQLite 1032".
        EXPECT_EQ(failure.errorReference(),
                  "Error reference: " + row.reference.domain + " " + std::to_string(row.reference.code));
        const auto report = appStartupFailureReport(failure);
        EXPECT_EQ(report.severity, TovrinFailureSeverity::fault);
        // Only the primary library's stage counts as opening the index; the other stages in the
        // table are reported as the launch of the application.
        EXPECT_EQ(report.operation, row.stage == AppStartupStage::primaryLibrary ? TovrinOperationID::indexOpen
                                                                                  : TovrinOperationID::appLaunch);
    }
}

// The match is on exact spelling: one capital letter too many gives nullopt and not a near match
// or a default kind.
TEST(AppStartupFailures, RawValuesConvertBothWaysAndExactly) {
    EXPECT_EQ(appStartupStageFromRaw("primaryLibrary"), AppStartupStage::primaryLibrary);
    EXPECT_EQ(appStartupStageFromRaw("PrimaryLibrary"), std::nullopt);
    EXPECT_EQ(appStartupFailureKindFromRaw("ownershipUnavailable"), AppStartupFailureKind::ownershipUnavailable);
    EXPECT_EQ(appStartupFailureKindFromRaw("Unknown"), std::nullopt);
    const auto unknown = AppStartupFailure::presentation(AppStartupFailureKind::unknown);
    const auto configuration = AppStartupFailure::presentation(AppStartupFailureKind::invalidConfiguration);
    EXPECT_EQ(unknown.title, configuration.title);  // two kinds share the title, not the message
    EXPECT_NE(unknown.message, configuration.message);
    EXPECT_EQ(AppStartupFailure::presentation(AppStartupFailureKind::corruptLibrary).title,
              "Tovrin\u2019s Library Needs Attention");
}

// 267 is an extended code, 11 | (1 << 8), over SQLITE_CORRUPT, and must arrive whole in the
// diagnostic context. The severity is error, where the startup failures tabled above are faults.
TEST(AppStartupFailures, VisualSearchNoticeKeepsOnlyASafeDomain) {
    const auto database = visualSearchUnavailableReport(std::make_exception_ptr(DatabaseError(SQLITE_CORRUPT, 267, "x")));
    EXPECT_EQ(database.presentation.title, "Visual Search Unavailable");
    EXPECT_EQ(database.diagnosticContext.nativeErrorDomain(), "SQLite");
    EXPECT_EQ(database.diagnosticContext.nativeErrorCode(), 267);
    EXPECT_EQ(database.diagnosticContext.resourceAvailable(), false);
    EXPECT_EQ(database.severity, TovrinFailureSeverity::error);
}

}  // namespace
}  // namespace tovrin
