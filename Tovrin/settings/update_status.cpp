/*
 * Turns update failures, statuses and driver errors into each other and into the text shown to the
 * user. Two name tables carry the text forms: rawValue and name write them, updateFailureFromRaw
 * and fromName read them back, so the two directions cannot drift apart. An error built by one of
 * the UpdateError factories carries its meaning as a domain and a code, and updateStatusForError
 * reads that pair back into a status. Nothing here keeps changing state, so the functions may be
 * called in any order.
 */
#include "Tovrin/settings/update_status.h"

#include <array>
#include <ostream>
#include <utility>

namespace tovrin {

namespace {

// Also the list of known failures for updateStatusForError: a failure without a row would get an
// empty name, could not be parsed back, and would come out of an error as unexpected.
constexpr std::array<std::pair<UpdateFailure, const char*>, 5> kFailureNames{{
    {UpdateFailure::configuration, "configuration"},
    {UpdateFailure::network, "network"},
    {UpdateFailure::verification, "verification"},
    {UpdateFailure::installation, "installation"},
    {UpdateFailure::unexpected, "unexpected"},
}};

constexpr std::array<std::pair<UpdateStatus::Case, const char*>, 11> kCaseNames{{
    {UpdateStatus::Case::failed, "failed"},
    {UpdateStatus::Case::idle, "idle"},
    {UpdateStatus::Case::checking, "checking"},
    {UpdateStatus::Case::available, "available"},
    {UpdateStatus::Case::downloading, "downloading"},
    {UpdateStatus::Case::readyToInstall, "readyToInstall"},
    {UpdateStatus::Case::installing, "installing"},
    {UpdateStatus::Case::relaunching, "relaunching"},
    {UpdateStatus::Case::noUpdate, "noUpdate"},
    {UpdateStatus::Case::cancelled, "cancelled"},
    {UpdateStatus::Case::finished, "finished"},
}};

}  // namespace

const char* rawValue(UpdateFailure failure) {
    for (const auto& [value, name] : kFailureNames)
        if (value == failure) return name;
    // Reached only for a value that has no row in the table.
    return "";
}

std::optional<UpdateFailure> updateFailureFromRaw(std::string_view raw) {
    // Compares characters, not pointers, and exactly: "Network" or "network " finds nothing.
    for (const auto& [value, name] : kFailureNames)
        if (raw == name) return value;
    return std::nullopt;
}

const char* message(UpdateFailure failure) {
    switch (failure) {
    case UpdateFailure::configuration:
        // Builds from the distribution or from source never update themselves.
        return "Updates are unavailable in this build. Install new versions of Tovrin through your system\u2019s "
               "package manager, or build the latest source.";
    case UpdateFailure::network: return "The update service could not be reached. Check your connection and try again.";
    case UpdateFailure::verification:
        return "This update could not be verified for Tovrin. It will not be installed. Contact support.";
    case UpdateFailure::installation:
        return "The update could not finish installing. Open Tovrin and try again, or contact support.";
    case UpdateFailure::unexpected: return "The update check could not finish. Try again or contact support.";
    }
    return "";
}

TovrinFailure updateFailureRecord(UpdateFailure failure) {
    // The check code stands for configuration, network and unexpected; the two lines below replace
    // it for the failures with a code of their own.
    TovrinErrorCode code = TovrinErrorCode::updateCheckFailed;
    if (failure == UpdateFailure::verification) code = TovrinErrorCode::updateVerificationFailed;
    if (failure == UpdateFailure::installation) code = TovrinErrorCode::updateInstallationFailed;
    return TovrinFailure(code, TovrinOperationID::appUpdate, {"Update Unavailable", message(failure), std::nullopt});
}

std::optional<std::string> UpdateStatus::message() const {
    switch (m_case) {
    // The fallback keeps a failed status without a reason from reading an empty optional.
    case Case::failed: return std::string(tovrin::message(m_failure.value_or(UpdateFailure::unexpected)));
    case Case::idle: return std::nullopt;
    case Case::checking: return "Checking for updates\u2026";
    case Case::available: return "An update is available. Review it in the update window.";
    case Case::downloading: return "Downloading the update\u2026";
    case Case::readyToInstall: return "The update is ready. Review the installation prompt to continue.";
    case Case::installing: return "Installing the update\u2026";
    case Case::relaunching: return "Tovrin is restarting to finish the update.";
    case Case::noUpdate: return "No compatible update is available.";
    case Case::cancelled: return "The update was cancelled. You can check again.";
    case Case::finished: return "The update check finished.";
    }
    return std::nullopt;
}

std::string UpdateStatus::name() const {
    std::string text;
    for (const auto& [value, caseName] : kCaseNames)
        if (value == m_case) text = caseName;
    // The colon form is what fromName splits on, so the separator here and its prefix there must
    // change together.
    if (m_failure) text += std::string(":") + rawValue(*m_failure);
    return text;
}

std::optional<UpdateStatus> UpdateStatus::fromName(std::string_view name) {
    // The colon belongs to the prefix: "failed:network" leaves "network" to look up, while
    // "failed:" leaves an empty text, which matches no failure.
    constexpr std::string_view failedPrefix = "failed:";
    if (name.starts_with(failedPrefix)) {
        const auto failure = updateFailureFromRaw(name.substr(failedPrefix.size()));
        if (!failure) return std::nullopt;
        return failed(*failure);
    }
    // A bare "failed" is refused, since a failed status needs its reason; skipping that row is
    // what makes the result none.
    for (const auto& [value, caseName] : kCaseNames)
        if (value != Case::failed && name == caseName) return UpdateStatus(value);
    return std::nullopt;
}

// GoogleTest finds this overload by its name and prints the status as text instead of raw bytes.
void PrintTo(const UpdateStatus& status, std::ostream* out) { *out << status.name(); }

UpdateError::UpdateError(std::string domain, long long code, const std::string& description)
    : std::runtime_error(description), m_domain(std::move(domain)), m_code(code) {}

UpdateError UpdateError::of(UpdateFailure failure) {
    // The enum's number travels as the code, so network goes out as 2 and updateStatusForError
    // finds it again by the same number.
    return UpdateError(kFailureDomain, static_cast<long long>(failure), message(failure));
}

UpdateError UpdateError::network(long long code) {
    return UpdateError(kNetworkDomain, code,
                       code == kNetworkCancelledCode ? "The request was cancelled." : "The request failed.");
}

UpdateError UpdateError::consentRequired() {
    return UpdateError(kServiceDomain, kConsentRequiredCode, kConsentRequiredDescription);
}

UpdateStatus updateStatusForError(const UpdateError& error) {
    // The domain is tested before the code because numbers repeat between domains: 5 is unexpected
    // here but a cancelled request in the network domain.
    if (error.domain() == UpdateError::kFailureDomain) {
        // Looks the code up rather than casting it, so a number such as 9 cannot become a failure
        // that does not exist.
        for (const auto& [failure, name] : kFailureNames)
            if (static_cast<long long>(failure) == error.code()) return UpdateStatus::failed(failure);
        return UpdateStatus::failed(UpdateFailure::unexpected);
    }
    if (error.domain() == UpdateError::kNetworkDomain)
        return error.code() == UpdateError::kNetworkCancelledCode ? UpdateStatus::cancelled
                                                                  : UpdateStatus::failed(UpdateFailure::network);
    // Errors from the service's own domain end here too, so consentRequired shows as
    // failed(unexpected).
    return UpdateStatus::failed(UpdateFailure::unexpected);
}

}  // namespace tovrin
