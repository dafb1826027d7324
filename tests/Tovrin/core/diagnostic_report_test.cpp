/*
 * Checks the diagnostic report from its parts up to the finished archive. Events, jobs and a
 * system summary go into one input, makeEntries turns that into named texts, and exportReport
 * stores these as a ZIP file. Most tests stop at the entries and parse their JSON, while the last
 * ones write to a temporary folder. A rule that runs through them is that free text, such as
 * paths, names and titles, must not reach the output. The os-release parser is tested here as
 * well, because it supplies the system's identity and version.
 */
#include "Tovrin/core/core.h"
#include "Tovrin/diagnosticreport/diagnosticreport.h"

#include "core_test_support.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace tovrin {
namespace {

using namespace std::chrono;

using test::utc;

BuildInfo buildInfo(Json values) { return BuildInfo{std::move(values)}; }

// n serves both as the second of the time and as the index of the error code, so events with
// different n differ in both. It must stay below 60 and below the number of codes.
DiagnosticEvent event(int n) {
    DiagnosticEvent e;
    e.id = Uuid::random();
    e.recordedAt = utc(2026, 12, 14, 10, 0, n);
    e.code = allCases<TovrinErrorCode>()[std::size_t(n)];
    e.operation = allCases<TovrinOperationID>()[0];
    e.severity = TovrinFailureSeverity::error;
    e.settlement = TovrinFailureSettlement::failed;
    e.recovery = TovrinRecoveryAction::retry;
    e.context = TovrinDiagnosticContext({.nativeErrorDomain = "POSIX", .nativeErrorCode = 2, .itemCount = 3});
    e.correlationID = Uuid::random();
    return e;
}

// The creation time is fixed, and without issues or jobs nothing here is random, so two calls give
// equal inputs. The export test relies on that when it compares whole archives.
DiagnosticReportInput input(std::vector<DiagnosticEvent> issues = {}, std::vector<SanitizedDiagnosticJob> jobs = {}) {
    return {utc(2026, 12, 14, 22, 38, 52),
            SupportSystemSummary::make(buildInfo({{"version", "0.1.0"}, {"build", "7"}}), "24.4.0", "x86_64"),
            std::move(issues), std::move(jobs)};
}

// Returns a pointer into the given vector, or null if no entry has that name. The vector must
// outlive the pointer; callers that pass a temporary copy or parse the text within the same
// expression.
const std::string* entry(const std::vector<ZipEntry>& entries, const std::string& name) {
    for (const auto& e : entries)
        if (e.name == name) return &e.bytes;
    return nullptr;
}

TEST(DiagnosticReport, EntriesInOrderWithTheFixedTexts) {
    const auto entries = DiagnosticReportExporter::makeEntries(input());
    ASSERT_EQ(entries.size(), 6u);
    // This order is also the one that the manifest lists, so the array serves both checks.
    const char* order[] = {"README.txt",         "manifest.json",      "system.json",
                           "recent-issues.json", "jobs-sanitized.json", "session-events.jsonl"};
    for (std::size_t i = 0; i < 6; ++i) EXPECT_EQ(entries[i].name, order[i]);

    // The escaped bytes are the UTF-8 form of a typographic apostrophe. The text ends without a
    // newline.
    EXPECT_EQ(entries[0].bytes,
              "Tovrin Diagnostic Report\n\nThis report was created only at the user\xE2\x80\x99s request and was not "
              "uploaded.\nIt contains app/system identity, bounded registered issue events, and\nsanitized Jobs state. "
              "It excludes media, transcripts, searches, paths,\nfilenames, output destinations, preferences, "
              "databases.");

    // Comparing parsed values leaves the order of the keys open. The files list includes
    // manifest.json itself.
    const Json manifest = json::parse(entries[1].bytes);
    EXPECT_EQ(manifest, (Json{{"formatVersion", 1},
                              {"createdAt", "2026-12-14T22:38:52Z"},
                              {"files", Json(std::vector<std::string>(std::begin(order), std::end(order)))},
                              {"privacy",
                               "Local export. Excludes media, transcripts, queries, paths, filenames, output "
                               "destinations, account data, and arbitrary native error text."}}));
    EXPECT_NE(entries[1].bytes.find("\n"), std::string::npos);  // pretty-printed

    // An empty journal still gives every entry.
    EXPECT_EQ(json::parse(entries[3].bytes), Json::array());
    EXPECT_EQ(json::parse(entries[4].bytes), Json::array());
    // This file has one line per event, so no events means no bytes, not an empty JSON array.
    EXPECT_EQ(entries[5].bytes, "");
}

// What system.json says of a system whose os-release could not be read.
const std::pair<const char*, Json> kLinux{"operatingSystem", {{"id", "linux"}}};

TEST(DiagnosticReport, SystemSummaryFromBuildInfo) {
    // A missing or non-string version or build falls back to "Development" or "Unversioned". The
    // commit has no fallback: it is trimmed, and its key is left out if nothing remains, if it is
    // not a string, or if it is still an unexpanded "$(...)" placeholder.
    const struct {
        const char* what;
        std::optional<BuildInfo> info;
        Json expected;
    } cases[] = {
        {"no build info", std::nullopt,
         {{"appVersion", "Development"}, {"build", "Unversioned"}, {"macOSVersion", "6.1.0"}, {"architecture", "arm"}, kLinux}},
        {"non-string values", buildInfo({{"version", 1}, {"build", false}, {"sourceCommit", 5}}),
         {{"appVersion", "Development"}, {"build", "Unversioned"}, {"macOSVersion", "6.1.0"}, {"architecture", "arm"}, kLinux}},
        {"full", buildInfo({{"version", "1.2"}, {"build", "40"}, {"sourceCommit", "  abc123/def\n"}}),
         {{"appVersion", "1.2"},
          {"build", "40"},
          {"macOSVersion", "6.1.0"},
          {"architecture", "arm"},
          {"sourceCommit", "abc123/def"},
          kLinux}},
        {"empty commit", buildInfo({{"version", "1"}, {"build", "2"}, {"sourceCommit", ""}}),
         {{"appVersion", "1"}, {"build", "2"}, {"macOSVersion", "6.1.0"}, {"architecture", "arm"}, kLinux}},
        {"blank commit", buildInfo({{"version", "1"}, {"build", "2"}, {"sourceCommit", " \t\n"}}),
         {{"appVersion", "1"}, {"build", "2"}, {"macOSVersion", "6.1.0"}, {"architecture", "arm"}, kLinux}},
        {"unexpanded commit", buildInfo({{"version", "1"}, {"build", "2"}, {"sourceCommit", " $(TOVRIN_COMMIT)"}}),
         {{"appVersion", "1"}, {"build", "2"}, {"macOSVersion", "6.1.0"}, {"architecture", "arm"}, kLinux}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto report = input();
        // No identity is passed, so the summary takes the default one, which is the kLinux pair in
        // the expected values.
        report.system = SupportSystemSummary::make(c.info, "6.1.0", "arm");
        // The vector of entries is a temporary that lives until the end of this statement, so the
        // text has to be copied here and not held by reference.
        const std::string bytes = *entry(DiagnosticReportExporter::makeEntries(report), "system.json");
        EXPECT_EQ(json::parse(bytes), c.expected);
        if (c.expected.contains("sourceCommit")) {
            // Parsing would hide an escaped slash, so the raw bytes are searched.
            EXPECT_NE(bytes.find("abc123/def"), std::string::npos);  // "/" unescaped
        }
    }
    // The values of the running machine are unknown, so just their form is checked: some
    // architecture, and a version of three parts, which means two dots.
    const auto current = SupportSystemSummary::current(std::nullopt);
    EXPECT_FALSE(current.architecture.empty());
    EXPECT_EQ(std::count(current.macOSVersion.begin(), current.macOSVersion.end(), '.'), 2);
}

TEST(DiagnosticReport, SystemJsonNamesTheSystemAsOsReleaseDoes) {
    auto report = input();
    // The names and VERSION hold "bookworm", while ID and VERSION_ID hold plain tokens. The search
    // further down can thus tell whether free text got through.
    const auto debian = OSRelease::parse("PRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nNAME=\"Debian GNU/Linux\"\n"
                                         "VERSION_ID=\"12\"\nVERSION=\"12 (bookworm)\"\nID=debian\n");
    report.system = SupportSystemSummary::make(std::nullopt, operatingSystemVersion(debian, "6.1.0-18-amd64"), "x86_64",
                                               debian.identity());
    const Json system = json::parse(*entry(DiagnosticReportExporter::makeEntries(report), "system.json"));
    // versionID repeats the file's own "12", while the older key carries the same number padded to
    // three parts. The kernel's 6.1.0 is not used, because VERSION_ID could be read.
    EXPECT_EQ(system["operatingSystem"], (Json{{"id", "debian"}, {"versionID", "12"}}));
    // Readers that take the version from the older key still find it.
    EXPECT_EQ(system["macOSVersion"], "12.0.0");
    // Free text of the file (the names) never reaches the report.
    EXPECT_EQ(json::encodeCompact(system).find("bookworm"), std::string::npos);

    const auto current = SupportSystemSummary::current(std::nullopt);
    EXPECT_FALSE(current.operatingSystem.id.empty());
}

TEST(DiagnosticReport, OsReleaseReadsOnlyWellFormedAssignments) {
    // A nullopt means that the line was rejected and the key stays unknown, which differs from an
    // empty value. In double quotes a backslash escapes the quote, the backslash, the dollar sign
    // and the backtick; before any other character, such as n, it stays. A malformed line is
    // skipped, so a later good line for the same key counts.
    const struct {
        const char* what;
        const char* text;
        std::optional<std::string> value;  // of KEY
    } cases[] = {
        {"bare", "KEY=debian\n", "debian"},
        {"double quotes", "KEY=\"Debian GNU/Linux\"\n", "Debian GNU/Linux"},
        {"single quotes", "KEY='Fedora Linux 40'\n", "Fedora Linux 40"},
        {"shell escapes in double quotes", "KEY=\"a \\\"b\\\" \\\\ \\$ \\` \\n\"\n", "a \"b\" \\ $ ` \\n"},
        {"no escapes in single quotes", "KEY='a\\b'\n", "a\\b"},
        {"empty", "KEY=\n", ""},
        {"empty quotes", "KEY=\"\"\n", ""},
        {"CRLF line", "KEY=\"x\"\r\n", "x"},
        {"blanks around", "  KEY=x  \n", "x"},
        {"comment after a quoted value", "KEY=\"x\" # set by the image\n", "x"},
        {"the first line of a key wins", "KEY=first\nKEY=second\n", "first"},
        {"a malformed first line leaves the next", "KEY=\"open\nKEY=next\n", "next"},
        {"no final newline", "A=1\nKEY=last", "last"},
        {"comment line", "# KEY=commented\n", std::nullopt},
        {"no equals sign", "KEY debian\n", std::nullopt},
        {"lower-case key", "key=debian\n", std::nullopt},
        {"key starting with a digit", "1KEY=x\nKEY=y\n", "y"},
        {"blank before the equals sign", "KEY =x\n", std::nullopt},
        {"open double quote", "KEY=\"open\n", std::nullopt},
        {"open single quote", "KEY='open\n", std::nullopt},
        {"text after the closing quote", "KEY=\"a\"b\n", std::nullopt},
        {"a quote inside a bare value", "KEY=Tom's\n", std::nullopt},
        {"a backslash in a bare value", "KEY=a\\b\n", std::nullopt},
        {"a control character", "KEY=\"a\x1b[31mb\"\n", std::nullopt},
        {"invalid UTF-8", "KEY=\"caf\xe9\"\n", std::nullopt},
        {"valid UTF-8", "KEY=\"caf\xc3\xa9\"\n", "caf\xc3\xa9"},
        {"over the value limit", nullptr, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A null text marks the case whose value is one byte over the limit. It is built here
        // because its length depends on a constant.
        const std::string text = c.text ? std::string(c.text) : "KEY=" + std::string(OSRelease::kValueLimitBytes + 1, 'x');
        EXPECT_EQ(OSRelease::parse(text).value("KEY"), c.value);
    }
    // A NUL byte spoils only its own line.
    EXPECT_EQ(OSRelease::parse(std::string("KEY=a\0b\nOTHER=c\n", 16)).value("KEY"), std::nullopt);
    // The explicit length of 16 is needed: a string built from the literal alone would stop at the
    // NUL and never contain the second line.
    EXPECT_EQ(OSRelease::parse(std::string("KEY=a\0b\nOTHER=c\n", 16)).value("OTHER"), "c");
    // A value of exactly the limit is still accepted, so the limit is inclusive.
    EXPECT_EQ(OSRelease::parse("KEY=" + std::string(OSRelease::kValueLimitBytes, 'x')).value("KEY")->size(),
              OSRelease::kValueLimitBytes);
}

TEST(DiagnosticReport, OperatingSystemIdentityKeepsOnlyTheCharactersTheFormatAllows) {
    // The two fields are judged separately: "Debian" is refused for its capital letter and becomes
    // "linux", while 1.0~rc1 beside it is kept. A refused version is left out, since it has no
    // neutral replacement. Bad characters reject the whole value and are not stripped from it.
    const struct {
        const char* text;
        OperatingSystemIdentity identity;
    } cases[] = {
        {"ID=debian\nVERSION_ID=12\n", {"debian", "12"}},
        {"ID=opensuse-tumbleweed\nVERSION_ID=\"20240601\"\n", {"opensuse-tumbleweed", "20240601"}},
        {"ID=ubuntu\nVERSION_ID=\"24.04\"\n", {"ubuntu", "24.04"}},
        {"ID=arch\n", {"arch", std::nullopt}},
        {"", {"linux", std::nullopt}},
        {"ID=\"Debian GNU\"\nVERSION_ID=\"12 (bookworm)\"\n", {"linux", std::nullopt}},
        {"ID=Debian\nVERSION_ID=1.0~rc1\n", {"linux", "1.0~rc1"}},
        {"ID=\nVERSION_ID=\n", {"linux", std::nullopt}},
        {"ID=../etc\nVERSION_ID=a/b\n", {"linux", std::nullopt}},
    };
    for (const auto& c : cases) EXPECT_EQ(OSRelease::parse(c.text).identity(), c.identity) << c.text;
}

TEST(DiagnosticReport, OperatingSystemVersion) {
    // Each part is read as a number and missing parts become 0, so "24.04" gives 24.4.0. If
    // VERSION_ID is absent or not numeric, the leading numbers of the kernel release are used:
    // 6.12.4-arch1-1 gives 6.12.4. With neither, the result is 0.0.0.
    const struct {
        const char* osRelease;
        const char* kernel;
        const char* version;
    } cases[] = {
        {"NAME=\"Ubuntu\"\nVERSION_ID=\"24.04\"\n", "6.8.0-45-generic", "24.4.0"},
        {"VERSION_ID=12\n", "6.1.0-18-amd64", "12.0.0"},
        {"VERSION_ID='3.19.1'\n", "6.6.1", "3.19.1"},
        {"VERSION_ID=\"rolling\"\n", "6.12.4-arch1-1", "6.12.4"},
        {"NAME=Debian\n", "6.1.0-18-amd64", "6.1.0"},
        {"", "5.15", "5.15.0"},
        {"", "", "0.0.0"},
    };
    for (const auto& c : cases) EXPECT_EQ(operatingSystemVersion(c.osRelease, c.kernel), c.version) << c.osRelease;
}

TEST(DiagnosticReport, SessionEventsAreOneLinePerEvent) {
    const auto events = std::vector<DiagnosticEvent>{event(0), event(1)};
    const auto entries = DiagnosticReportExporter::makeEntries(input(events));
    const std::string& session = *entry(entries, "session-events.jsonl");
    // The newline separates events and does not end them, so two events have one. A reader must
    // not expect a final newline.
    EXPECT_EQ(std::count(session.begin(), session.end(), '\n'), 1);
    const Json issues = json::parse(*entry(entries, "recent-issues.json"));
    // Stops here on a wrong count, because the loop and the checks after it index into the array.
    ASSERT_EQ(issues.size(), 2u);
    std::istringstream lines(session);
    std::string line;
    for (std::size_t i = 0; std::getline(lines, line); ++i) {
        // Each line has to be a complete JSON value equal to the same event in recent-issues.json;
        // the two files hold the same events in the same order.
        EXPECT_EQ(json::parse(line), issues[i]);
        EXPECT_EQ(line.find("\n"), std::string::npos);
        // A line is thus the indented form with its line breaks taken out, not the compact
        // encoding.
        EXPECT_NE(line.find("  "), std::string::npos);  // the pretty indentation stays
    }
    EXPECT_EQ(issues[0]["recordedAt"], "2026-12-14T10:00:00Z");
    EXPECT_EQ(issues[1]["recordedAt"], "2026-12-14T10:00:01Z");
    EXPECT_EQ(issues[0]["id"], events[0].id.string());
    EXPECT_EQ(issues[0]["code"], rawValue(events[0].code));
}

TEST(DiagnosticReport, IssuesAreSanitisedAgainWhateverTheJournalHeld) {
    // As a journal file read back gives them: the stored values, unchecked.
    DiagnosticEvent stored = event(0);
    // fromStored takes the values as they are, whereas the ordinary constructor checks them. That
    // makes it possible to plant a path and out-of-range counts here.
    stored.context = TovrinDiagnosticContext::fromStored({.nativeErrorDomain = "/home/user/Film.mov",
                                                         .nativeErrorCode = -5,
                                                         .itemCount = 5'000'000,
                                                         .attemptCount = -1});
    const auto entries = DiagnosticReportExporter::makeEntries(input({stored}));
    // The path in the error domain disappears with its key. Counts are brought into range, so
    // 5,000,000 becomes 1,000,000 and -1 becomes 0, while the native code may be negative and
    // stays.
    const Json expected = {{"nativeErrorCode", -5}, {"itemCount", 1'000'000}, {"attemptCount", 0}};
    EXPECT_EQ(json::parse(*entry(entries, "recent-issues.json"))[0]["context"], expected);
    EXPECT_EQ(json::parse(*entry(entries, "session-events.jsonl"))["context"], expected);
    // Sanitising has to give the same result as passing the stored values through the checking
    // constructor, so the two cannot drift apart.
    EXPECT_EQ(sanitizedDiagnosticEvent(stored).context, TovrinDiagnosticContext(stored.context.values()));
}

TEST(DiagnosticReport, JobsLeaveFreeTextBehind) {
    BackgroundActivityRecord record;
    record.id = Uuid::random();
    record.kind = BackgroundActivityKind::clipExport;
    record.state = BackgroundActivityState::failed;
    // The path is planted in four places: the title, the message, the partial output and the error
    // domain of the failure. One search of the finished text covers them together.
    record.title = "Export /home/user/Private Clip.mov";
    record.message = "Could not write /home/user/out";
    record.partialOutputPaths = std::vector<std::string>{"/home/user/out/partial.mov"};
    record.startedAt = utc(2026, 1, 2, 3, 4, 5);
    record.endedAt = utc(2026, 1, 2, 3, 5, 6);
    record.progress = 0.25;
    record.failure = BackgroundActivityFailure{allCases<TovrinErrorCode>()[0],
                                               allCases<TovrinOperationID>()[0],
                                               TovrinFailureSeverity::error,
                                               TovrinFailureSettlement::partial,
                                               std::nullopt,
                                               TovrinDiagnosticContext::fromStored(
                                                   {.nativeErrorDomain = "/home/user", .itemCount = 5'000'000}),
                                               Uuid::random()};
    // A second job without the optional fields, otherwise equal, to show that absent values leave
    // their keys out and are not written as null.
    BackgroundActivityRecord bare = record;
    bare.endedAt.reset();
    bare.progress.reset();
    bare.failure.reset();

    const auto entries = DiagnosticReportExporter::makeEntries(
        input({}, {SanitizedDiagnosticJob::from(record), SanitizedDiagnosticJob::from(bare)}));
    const std::string& bytes = *entry(entries, "jobs-sanitized.json");
    EXPECT_EQ(bytes.find("/home/user"), std::string::npos);
    const Json jobs = json::parse(bytes);
    ASSERT_EQ(jobs.size(), 2u);
    // The whole object is compared, so an additional key in the export fails the test. This guards
    // against a new field of the record slipping into the report. The recovery is unset, so its
    // key is absent too.
    EXPECT_EQ(jobs[0], (Json{{"id", record.id.string()},
                             {"kind", "clipExport"},
                             {"state", "failed"},
                             {"startedAt", "2026-01-02T03:04:05Z"},
                             {"endedAt", "2026-01-02T03:05:06Z"},
                             {"progress", 0.25},
                             {"failure",
                              {{"code", rawValue(allCases<TovrinErrorCode>()[0])},
                               {"operation", rawValue(allCases<TovrinOperationID>()[0])},
                               {"severity", "error"},
                               {"settlement", "partial"},
                               {"diagnosticContext", {{"itemCount", 1'000'000}}},
                               {"correlationID", record.failure->correlationID.string()}}}}));
    EXPECT_EQ(jobs[1], (Json{{"id", record.id.string()},
                             {"kind", "clipExport"},
                             {"state", "failed"},
                             {"startedAt", "2026-01-02T03:04:05Z"}}));
}

TEST(DiagnosticReport, DefaultFileNameUsesTheLocalZone) {
    const char* saved = std::getenv("TZ");
    // The value is copied because the pointer from getenv may no longer be valid after setenv
    // changes the variable.
    const std::string restore = saved ? saved : "";
    // In POSIX zone strings the sign is the reverse of the usual one: "JST-9" is nine hours ahead
    // of UTC. 22:38 on the 14th becomes 07:38 on the 15th there, and 17:38 on the 14th under
    // "EST5".
    const struct {
        const char* zone;
        const char* name;
    } cases[] = {
        {"UTC0", "Tovrin-Diagnostics-20261214-2238.zip"},
        {"JST-9", "Tovrin-Diagnostics-20261215-0738.zip"},
        {"EST5", "Tovrin-Diagnostics-20261214-1738.zip"},
    };
    // The DOS stamp checked in each round packs the date as (2026 - 1980) * 512 + 12 * 32 + 14 =
    // 23950, and the time as 22 * 2048 + 38 * 32 + 52 / 2 = 46298. Seconds are stored in steps of
    // two.
    for (const auto& c : cases) {
        ::setenv("TZ", c.zone, 1);
        ::tzset();
        EXPECT_EQ(DiagnosticReportExporter::defaultFileName(utc(2026, 12, 14, 22, 38, 52)), c.name);
        // The archive's own times stay in UTC whatever the zone.
        EXPECT_EQ(StoredZIPArchive::dosDateTime(utc(2026, 12, 14, 22, 38, 52)), (23950u << 16) | 46298u);
    }
    // An empty TZ means UTC, not the system's zone, so a variable that was not set before must be
    // removed again. Without this, later tests in the process would run in the last zone.
    if (saved)
        ::setenv("TZ", restore.c_str(), 1);
    else
        ::unsetenv("TZ");
    ::tzset();
}

class DiagnosticReportExport : public ::testing::Test {
protected:
    // A fatal assertion returns from its function, which a constructor does not allow, so the
    // folder is made in SetUp. mkdtemp writes into the array, hence no string literal.
    void SetUp() override {
        char pattern[] = "/tmp/tovrin-report-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
    }
    void TearDown() override { std::filesystem::remove_all(m_dir); }
    std::filesystem::path m_dir;
};

TEST_F(DiagnosticReportExport, WritesTheArchiveUnderAZipName) {
    // The suffix is appended and does not replace another one, so "report.txt" becomes
    // "report.txt.zip". An existing ".zip" in any of the cases shown, upper or lower, is left as
    // it is.
    const struct {
        const char* given;
        const char* written;
    } cases[] = {{"report", "report.zip"}, {"report.txt", "report.txt.zip"}, {"report.ZIP", "report.ZIP"},
                 {"a.zip", "a.zip"}};
    for (const auto& c : cases) {
        std::filesystem::path written;
        // The returned error code is false on success. The third argument receives the path really
        // used, which a caller needs because it can differ from the one given.
        ASSERT_FALSE(DiagnosticReportExporter::exportReport(input({event(0)}), m_dir / c.given, &written));
        EXPECT_EQ(written, m_dir / c.written);
        EXPECT_TRUE(std::filesystem::exists(m_dir / c.written)) << c.written;
        if (std::string(c.given) != c.written) {
            EXPECT_FALSE(std::filesystem::exists(m_dir / c.given));
        }
    }
    // The bytes are the stored archive of the entries, replacing the old file.
    std::ofstream(m_dir / "old.zip") << "old";
    ASSERT_FALSE(DiagnosticReportExporter::exportReport(input(), m_dir / "old.zip"));
    std::ostringstream bytes;
    bytes << std::ifstream(m_dir / "old.zip", std::ios::binary).rdbuf();
    // The archive's time comes from the input and not from the clock, so the same input gives the
    // same bytes and the files can be compared whole.
    const auto expected = StoredZIPArchive::archive(DiagnosticReportExporter::makeEntries(input()),
                                                    utc(2026, 12, 14, 22, 38, 52));
    EXPECT_EQ(bytes.str(), expected.bytes);
    // An independent reader checks the structure and the checksums of the archive. The unzip
    // program has to be installed; otherwise the shell's exit status makes this check fail.
    const std::string command = "unzip -tqq '" + (m_dir / "old.zip").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
}

TEST_F(DiagnosticReportExport, AFailedWriteLeavesNothing) {
    // The exporter does not create a missing parent folder, unlike the journal with its own
    // folder; it returns the system's error.
    const auto error = DiagnosticReportExporter::exportReport(input(), m_dir / "missing/report.zip");
    EXPECT_EQ(error, std::errc::no_such_file_or_directory);
    EXPECT_FALSE(std::filesystem::exists(m_dir / "missing"));
    // The folder is still empty, so no temporary file was left behind either.
    EXPECT_TRUE(std::filesystem::is_empty(m_dir));
}

}  // namespace
}  // namespace tovrin
