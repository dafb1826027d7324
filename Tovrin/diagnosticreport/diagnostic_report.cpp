/*
 * Gathers system facts, issues and jobs into a ZIP of JSON and text entries and writes it to a
 * chosen place. The caller fills a DiagnosticReportInput, using SupportSystemSummary for the
 * system and SanitizedDiagnosticJob::from for jobs; exportReport then settles the file name, has
 * makeEntries encode the contents, archives them and writes the bytes. Sanitising happens at two
 * points: a job's failure context when the job is converted, an issue when it is encoded. The
 * exporter holds no state beyond constants and the fixed readme text.
 */
#include "Tovrin/diagnosticreport/diagnostic_report.h"

#include "Tovrin/core/bundle_source_commit.h"
#include "Tovrin/files/document_kind.h"

#include "TovrinIntelligenceCore/foundation/atomic_file.h"

#include <sys/utsname.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <ctime>

namespace tovrin {
namespace {

// Leading dot-separated numbers of text, up to three.
std::vector<long> leadingNumbers(std::string_view text, bool requireAll) {
    std::vector<long> numbers;
    std::size_t i = 0;
    while (i < text.size() && numbers.size() < 3) {
        std::size_t start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start) break;
        // Nine digits at most reach stol, so the value stays below 1000000000 and fits even a
        // 32-bit long; stol would throw on a longer run. Further digits of the run are dropped.
        numbers.push_back(std::stol(std::string(text.substr(start, std::min<std::size_t>(i - start, 9)))));
        if (i < text.size() && text[i] == '.') {
            ++i;
            continue;
        }
        break;
    }
    if (requireAll && i != text.size()) return {};
    return numbers;
}

std::string joinVersion(std::vector<long> numbers) {
    // Pads with zeros, so "6.8" becomes "6.8.0".
    numbers.resize(3, 0);
    return std::to_string(numbers[0]) + "." + std::to_string(numbers[1]) + "." + std::to_string(numbers[2]);
}

Json isoDate(SystemTime time) { return json::formatISO8601(time); }

}  // namespace

std::optional<std::string> operatingSystemPrettyName(std::string_view osReleaseText) {
    auto name = OSRelease::parse(osReleaseText).value("PRETTY_NAME");
    // PRETTY_NAME="" parses as a present but empty value; callers get the same answer as for a
    // missing key.
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::optional<std::string> currentOperatingSystemPrettyName() {
    auto name = OSRelease::current().value("PRETTY_NAME");
    if (!name || name->empty()) return std::nullopt;
    return name;
}

std::string operatingSystemVersion(const OSRelease& osRelease, std::string_view kernelRelease) {
    if (auto value = osRelease.value("VERSION_ID"))
        if (auto numbers = leadingNumbers(*value, true); !numbers.empty()) return joinVersion(numbers);
    if (auto numbers = leadingNumbers(kernelRelease, false); !numbers.empty()) return joinVersion(numbers);
    return "0.0.0";
}

std::string operatingSystemVersion(std::string_view osReleaseText, std::string_view kernelRelease) {
    return operatingSystemVersion(OSRelease::parse(osReleaseText), kernelRelease);
}

SupportSystemSummary SupportSystemSummary::make(const std::optional<BuildInfo>& buildInfo, std::string osVersion,
                                                std::string architecture, OperatingSystemIdentity operatingSystem) {
    SupportSystemSummary summary;
    // Missing build info and build info without a version end in the same fallback.
    summary.appVersion = (buildInfo ? buildInfo->version() : std::nullopt).value_or("Development");
    summary.build = (buildInfo ? buildInfo->build() : std::nullopt).value_or("Unversioned");
    summary.macOSVersion = std::move(osVersion);
    summary.architecture = std::move(architecture);
    summary.operatingSystem = std::move(operatingSystem);
    summary.sourceCommit = bundleSourceCommit(buildInfo);
    return summary;
}

SupportSystemSummary SupportSystemSummary::current(const std::optional<BuildInfo>& buildInfo) {
    struct utsname names {};
    std::string release;
    std::string machine = "unknown";
    // If uname fails, the machine stays "unknown" and the empty release adds no numbers, leaving
    // the version to os-release or "0.0.0".
    if (::uname(&names) == 0) {
        release = names.release;
        machine = names.machine;
    }
    // Read once and used for both the version and the identity, so the two cannot come from
    // different states of the file.
    const OSRelease osRelease = OSRelease::current();
    return make(buildInfo, operatingSystemVersion(osRelease, release), machine, osRelease.identity());
}

SanitizedDiagnosticJob SanitizedDiagnosticJob::from(const BackgroundActivityRecord& record) {
    // Filled by position, so the order must follow the struct's members. Only these fields are
    // taken over; a field added to the record stays out of the report until it is named here.
    SanitizedDiagnosticJob job{record.id,      record.kind,     record.state,  record.startedAt,
                               record.endedAt, record.progress, record.failure};
    // A record read from outside may carry an unsanitised context.
    if (job.failure) job.failure->diagnosticContext = job.failure->diagnosticContext.sanitized();
    return job;
}

const std::string& DiagnosticReportExporter::readme() {
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::string text =
        "Tovrin Diagnostic Report\n"
        "\n"
        "This report was created only at the user\u2019s request and was not uploaded.\n"
        "It contains app/system identity, bounded registered issue events, and\n"
        "sanitized Jobs state. It excludes media, transcripts, searches, paths,\n"
        "filenames, output destinations, preferences, databases.";
    return text;
}

std::string DiagnosticReportExporter::defaultFileName(SystemTime date) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(date);
    std::tm local {};
    ::localtime_r(&seconds, &local);
    char stamp[32];
    // The stamp stops at minutes: two reports made within the same minute get the same name, and
    // exporting both to one folder leaves the later one.
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M", &local);
    return std::string("Tovrin-Diagnostics-") + stamp + ".zip";
}

Json DiagnosticReportExporter::encodeSystem(const SupportSystemSummary& system) {
    Json object{{"appVersion", system.appVersion},
                {"build", system.build},
                {"macOSVersion", system.macOSVersion},
                {"architecture", system.architecture}};
    json::setOptional(object, "sourceCommit", system.sourceCommit);
    // "macOSVersion" stays for the readers that take the version from it;
    // this is the system as os-release names it.
    Json operatingSystem{{"id", system.operatingSystem.id}};
    json::setOptional(operatingSystem, "versionID", system.operatingSystem.versionID);
    object["operatingSystem"] = std::move(operatingSystem);
    return object;
}

Json DiagnosticReportExporter::encodeIssue(const DiagnosticEvent& event) {
    // The journal file is outside our control: a hand-edited event must not
    // carry a path or an unclamped count into the report.
    Json object = encodeDiagnosticEvent(sanitizedDiagnosticEvent(event));
    // Must follow the encoding, since it replaces the value stored under the same key.
    object["recordedAt"] = isoDate(event.recordedAt);  // the journal file keeps numbers; the report dates
    return object;
}

Json DiagnosticReportExporter::encodeJob(const SanitizedDiagnosticJob& job) {
    Json object{{"id", job.id.string()},
                {"kind", backgroundActivityKindRaw(job.kind)},
                {"state", backgroundActivityStateRaw(job.state)},
                {"startedAt", isoDate(job.startedAt)}};
    // A job without an end time gets no key at all, not a null.
    if (job.endedAt) object["endedAt"] = isoDate(*job.endedAt);
    json::setOptional(object, "progress", job.progress);
    if (job.failure) object["failure"] = encodeBackgroundActivityFailure(*job.failure);
    return object;
}

std::vector<ZipEntry> DiagnosticReportExporter::makeEntries(const DiagnosticReportInput& input) {
    Json files = Json::array();
    // The manifest lists each entry of the archive, itself and the readme included.
    for (const char* name : kEntryNames) files.push_back(name);
    const Json manifest{
        {"formatVersion", 1}, {"createdAt", isoDate(input.createdAt)}, {"files", files}, {"privacy", kPrivacy}};

    Json issues = Json::array();
    std::string sessionEvents;
    for (std::size_t i = 0; i < input.issues.size(); ++i) {
        Json issue = encodeIssue(input.issues[i]);
        std::string line = json::encodePretty(issue);
        // JSON escapes line breaks inside strings, so the raw ones are layout only and removing
        // them leaves the same value on one line, as the .jsonl entry needs. The indentation
        // blanks stay.
        std::erase(line, '\n');
        // The break goes between events, so the text has no final newline and is empty when there
        // are no issues.
        if (i > 0) sessionEvents += '\n';
        sessionEvents += line;
        // Moved only after its line has been encoded; the same issue goes into both entries.
        issues.push_back(std::move(issue));
    }
    Json jobs = Json::array();
    for (const auto& job : input.jobs) jobs.push_back(encodeJob(job));

    // Names and contents are paired by index alone. Reordering kEntryNames without this list would
    // put contents under the wrong names.
    return {
        {kEntryNames[0], readme()},
        {kEntryNames[1], json::encodePretty(manifest)},
        {kEntryNames[2], json::encodePretty(encodeSystem(input.system))},
        {kEntryNames[3], json::encodePretty(issues)},
        {kEntryNames[4], json::encodePretty(jobs)},
        {kEntryNames[5], std::move(sessionEvents)},
    };
}

std::filesystem::path DiagnosticReportExporter::finalDestination(const std::filesystem::path& destination) {
    const std::string text = destination.string();
    std::string extension(pathExtension(text));
    // Works on a lower-cased copy, so "Report.ZIP" is recognised and returned with its own
    // spelling. The unsigned char parameter matters because tolower is undefined for negative
    // values.
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    if (extension == "zip") return destination;
    // Without dropping the slashes, "reports/today/" would become "reports/today/.zip", a hidden
    // file inside the folder, instead of "reports/today.zip". A lone "/" is kept.
    std::string trimmed = text;
    while (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return trimmed + ".zip";
}

std::error_code DiagnosticReportExporter::exportReport(const DiagnosticReportInput& input,
                                                       const std::filesystem::path& destination,
                                                       std::filesystem::path* finalPath) {
    const std::filesystem::path target = finalDestination(destination);
    // Set before any work is done, so the caller has the path even when an error is returned.
    if (finalPath) *finalPath = target;
    const ZipArchiveResult archive = StoredZIPArchive::archive(makeEntries(input), input.createdAt);
    // Leaving here means the destination has not been touched, and an existing report there
    // survives.
    if (archive.error) return archive.error;
    return writeFileAtomically(target, archive.bytes);
}

}  // namespace tovrin
