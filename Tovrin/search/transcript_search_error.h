#pragma once
// The error of transcript search and of the index maintenance that would
// disturb it: the index cannot be read, or a maintenance run already holds it.
//
//   throw TranscriptSearchError(TranscriptSearchError::Kind::maintenanceInProgress);
//   error.what();   // "Transcript index maintenance is already running. ..."

#include <stdexcept>
#include <string>

namespace tovrin {

class TranscriptSearchError : public std::runtime_error {
public:
    enum class Kind { indexUnavailable = 1, maintenanceInProgress };

    explicit TranscriptSearchError(Kind kind) : std::runtime_error(description(kind)), m_kind(kind) {}

    Kind kind() const { return m_kind; }

    static std::string description(Kind kind) {
        switch (kind) {
        case Kind::indexUnavailable:
            return "The transcript search index is unavailable. Try again, or rebuild it in Settings.";
        case Kind::maintenanceInProgress:
            return "Transcript index maintenance is already running. Open Jobs to review its progress.";
        }
        return {};
    }

    friend bool operator==(const TranscriptSearchError& a, const TranscriptSearchError& b) { return a.m_kind == b.m_kind; }

private:
    Kind m_kind;
};

}  // namespace tovrin
