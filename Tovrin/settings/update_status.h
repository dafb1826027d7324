#pragma once
// What the update service says: the five ways an update fails, the eleven
// statuses with their lines, the error a driver throws or ends a cycle with,
// its mapping onto a status, and the failure record of each failure.
//
//   UpdateStatus status = updateStatusForError(UpdateError::network(UpdateError::kNetworkCancelledCode));
//   status == UpdateStatus::cancelled;          // true
//   UpdateStatus::failed(UpdateFailure::network).message();
//
// Builds never update themselves here, so no driver reports most of these;
// the fixture driver replays them and the messages stay for a driver that may.
// Pure; any thread.

#include "Tovrin/core/tovrin_failure.h"

#include <iosfwd>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace tovrin {

enum class UpdateFailure { configuration = 1, network, verification, installation, unexpected };

// The case name.
const char* rawValue(UpdateFailure failure);
std::optional<UpdateFailure> updateFailureFromRaw(std::string_view raw);
const char* message(UpdateFailure failure);
// "Update Unavailable", operation app.update, the failure's message, no
// suggestion, an empty context, a new correlation identifier; the code is
// TVR-APP-0005 for verification, TVR-APP-0006 for installation and
// TVR-APP-0004 for the rest.
TovrinFailure updateFailureRecord(UpdateFailure failure);

class UpdateStatus {
public:
    enum class Case { failed = 1, idle, checking, available, downloading, readyToInstall, installing, relaunching,
                      noUpdate, cancelled, finished };

    static const UpdateStatus idle;
    static const UpdateStatus checking;
    static const UpdateStatus available;
    static const UpdateStatus downloading;
    static const UpdateStatus readyToInstall;
    static const UpdateStatus installing;
    static const UpdateStatus relaunching;
    static const UpdateStatus noUpdate;
    static const UpdateStatus cancelled;
    static const UpdateStatus finished;
    static constexpr UpdateStatus failed(UpdateFailure failure) { return UpdateStatus(Case::failed, failure); }

    constexpr Case kind() const { return m_case; }
    // Only for failed.
    constexpr std::optional<UpdateFailure> failure() const { return m_failure; }
    constexpr bool isFailed() const { return m_case == Case::failed; }
    // The status line; none for idle.
    std::optional<std::string> message() const;
    // The case name, with the failure after a colon: "noUpdate", "failed:network".
    std::string name() const;
    static std::optional<UpdateStatus> fromName(std::string_view name);

    friend constexpr bool operator==(const UpdateStatus&, const UpdateStatus&) = default;

private:
    constexpr explicit UpdateStatus(Case kind, std::optional<UpdateFailure> failure = std::nullopt)
        : m_case(kind), m_failure(failure) {}

    Case m_case;
    std::optional<UpdateFailure> m_failure;
};

inline constexpr UpdateStatus UpdateStatus::idle{Case::idle};
inline constexpr UpdateStatus UpdateStatus::checking{Case::checking};
inline constexpr UpdateStatus UpdateStatus::available{Case::available};
inline constexpr UpdateStatus UpdateStatus::downloading{Case::downloading};
inline constexpr UpdateStatus UpdateStatus::readyToInstall{Case::readyToInstall};
inline constexpr UpdateStatus UpdateStatus::installing{Case::installing};
inline constexpr UpdateStatus UpdateStatus::relaunching{Case::relaunching};
inline constexpr UpdateStatus UpdateStatus::noUpdate{Case::noUpdate};
inline constexpr UpdateStatus UpdateStatus::cancelled{Case::cancelled};
inline constexpr UpdateStatus UpdateStatus::finished{Case::finished};

// For test output.
void PrintTo(const UpdateStatus& status, std::ostream* out);

// An error from a driver: a domain, a code and a description. An
// UpdateFailure travels in its own domain with the failure's case as code.
class UpdateError : public std::runtime_error {
public:
    // The service's own domain; code 1 refuses a scheduled check without consent.
    static constexpr const char* kServiceDomain = "com.tovrin.mac.updates";
    static constexpr int kConsentRequiredCode = 1;
    static constexpr const char* kConsentRequiredDescription = "Scheduled checks require your update-check consent.";
    static constexpr const char* kFailureDomain = "tovrin.UpdateFailure";
    // Loading over the network; codes are QNetworkReply::NetworkError's, so a
    // driver on Qt Network passes its reply's error as it is.
    static constexpr const char* kNetworkDomain = "tovrin.network";
    static constexpr int kNetworkCancelledCode = 5;  // QNetworkReply::OperationCanceledError

    UpdateError(std::string domain, long long code, const std::string& description);
    static UpdateError of(UpdateFailure failure);
    static UpdateError network(long long code);
    static UpdateError consentRequired();

    const std::string& domain() const { return m_domain; }
    long long code() const { return m_code; }

private:
    std::string m_domain;
    long long m_code;
};

// An UpdateFailure maps to failed with it; the network domain's cancellation
// to cancelled and its other codes to failed(network); anything else
// (including a failure code out of range) to failed(unexpected).
UpdateStatus updateStatusForError(const UpdateError& error);

}  // namespace tovrin
