#pragma once
// The diagnostic report: one stored ZIP with the application's identity, the
// recent issues of the journal and a sanitised list of jobs, exported on the
// user's request. The records written into it have no fields for media,
// transcripts, queries, paths, file names or free error text.
//
//   DiagnosticReportInput input{now, SupportSystemSummary::current(currentBuildInfo()), snapshot.events, jobs};
//   std::filesystem::path written;
//   if (auto error = DiagnosticReportExporter::exportReport(input, chosen, &written)) ...

#include "Tovrin/core/diagnostic_journal.h"
#include "Tovrin/core/stored_zip_archive.h"
#include "Tovrin/diagnosticreport/os_release.h"
#include "Tovrin/jobs/background_activity.h"

#include "TovrinIntelligenceCore/foundation/build_info.h"
#include "TovrinIntelligenceCore/foundation/json_coding.h"

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace tovrin {

struct SupportSystemSummary {
    std::string appVersion;    // build-info "version", else "Development"
    std::string build;         // build-info "build", else "Unversioned"
    std::string macOSVersion;  // the operating system's version, major.minor.patch
    std::string architecture;  // the machine, as uname(2) reports it
    std::optional<std::string> sourceCommit;
    OperatingSystemIdentity operatingSystem;  // os-release's ID and VERSION_ID

    // From the build info and the running system (uname(2), os-release).
    static SupportSystemSummary current(const std::optional<BuildInfo>& buildInfo);
    // The same rule over given system facts.
    static SupportSystemSummary make(const std::optional<BuildInfo>& buildInfo, std::string osVersion,
                                     std::string architecture, OperatingSystemIdentity operatingSystem = {});

    friend bool operator==(const SupportSystemSummary&, const SupportSystemSummary&) = default;
};

// major.minor.patch from os-release's VERSION_ID when it is all numbers
// ("12" -> "12.0.0", "24.04" -> "24.4.0"), else from the kernel release's
// leading numbers ("6.8.0-45-generic" -> "6.8.0"); "0.0.0" when neither has any.
std::string operatingSystemVersion(std::string_view osReleaseText, std::string_view kernelRelease);
std::string operatingSystemVersion(const OSRelease& osRelease, std::string_view kernelRelease);
// The distribution's name to show (os-release PRETTY_NAME), never written
// into a report; nothing when missing or empty.
std::optional<std::string> operatingSystemPrettyName(std::string_view osReleaseText);
std::optional<std::string> currentOperatingSystemPrettyName();  // from OSRelease::current()

struct SanitizedDiagnosticJob {
    Uuid id;
    BackgroundActivityKind kind;
    BackgroundActivityState state;
    SystemTime startedAt;
    std::optional<SystemTime> endedAt;
    std::optional<double> progress;
    std::optional<BackgroundActivityFailure> failure;  // with its context sanitised again

    static SanitizedDiagnosticJob from(const BackgroundActivityRecord& record);
    friend bool operator==(const SanitizedDiagnosticJob&, const SanitizedDiagnosticJob&) = default;
};

struct DiagnosticReportInput {
    SystemTime createdAt;  // also every entry's modification time
    SupportSystemSummary system;
    std::vector<DiagnosticEvent> issues;  // oldest first
    std::vector<SanitizedDiagnosticJob> jobs;
};

class DiagnosticReportExporter {
public:
    static constexpr std::array<const char*, 6> kEntryNames{"README.txt",         "manifest.json",
                                                           "system.json",        "recent-issues.json",
                                                           "jobs-sanitized.json", "session-events.jsonl"};
    static constexpr const char* kPrivacy =
        "Local export. Excludes media, transcripts, queries, paths, filenames, output destinations, account data, "
        "and arbitrary native error text.";
    static const std::string& readme();

    // "Tovrin-Diagnostics-yyyyMMdd-HHmm.zip" in the local time zone.
    static std::string defaultFileName(SystemTime date);

    // The report's JSON: pretty, keys sorted, "/" unescaped, dates as ISO 8601
    // UTC strings to whole seconds, invalid UTF-8 as U+FFFD.
    static Json encodeSystem(const SupportSystemSummary& system);
    // An issue's context is sanitised again, whatever the journal file held.
    static Json encodeIssue(const DiagnosticEvent& event);
    static Json encodeJob(const SanitizedDiagnosticJob& job);

    // The six entries, in archive order. Cannot fail: the JSON writer
    // replaces what it cannot encode.
    static std::vector<ZipEntry> makeEntries(const DiagnosticReportInput& input);

    // A destination whose extension is not "zip" in any case gets ".zip" added.
    static std::filesystem::path finalDestination(const std::filesystem::path& destination);

    // Builds the archive and writes it atomically, replacing any file there.
    // Returns the archive's or the write's error; nothing partial is left.
    // finalPath, when given, receives where it went.
    static std::error_code exportReport(const DiagnosticReportInput& input, const std::filesystem::path& destination,
                                        std::filesystem::path* finalPath = nullptr);
};

}  // namespace tovrin
