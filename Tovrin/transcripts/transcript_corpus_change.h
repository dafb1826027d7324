#pragma once
// Announcements that the transcript corpus (every sidecar and the transcript
// index) changed: why, for which folders, and whether the change is still
// under way.
//
//   TranscriptCorpusChange change{7, TranscriptCorpusChangeReason::transcriptUpserted,
//                                 TranscriptCorpusAffectedScope::directories({"/Media"}),
//                                 TranscriptCorpusChangePhase::settled};
//   change.affects("/Media/a.mov");   // true
//
// Plain values, compared field by field.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>

namespace tovrin {

enum class TranscriptCorpusChangeReason {
    startupReconciled = 1,
    directoryEligibilityChanged,
    transcriptUpserted,
    sidecarAdopted,
    transcriptRemoved,
    indexRebuild,
};

// The raw string equals the case name; creating from a string is exact and case-sensitive.
const char* rawValue(TranscriptCorpusChangeReason reason);
std::optional<TranscriptCorpusChangeReason> transcriptCorpusChangeReasonFromRaw(std::string_view raw);

enum class TranscriptCorpusChangePhase { rebuilding = 1, settled };

// Either every folder or a set of folder paths, each standardised and without
// a trailing separator (they are compared with standardised parent paths).
class TranscriptCorpusAffectedScope {
public:
    static TranscriptCorpusAffectedScope allDirectories() { return TranscriptCorpusAffectedScope(std::monostate{}); }
    // The paths are standardised here, so "/Media/" and "/Media" name one folder.
    static TranscriptCorpusAffectedScope directories(const std::set<std::string>& paths);

    bool isAllDirectories() const { return std::holds_alternative<std::monostate>(m_value); }
    // The folder set of a directories scope; nothing for allDirectories.
    const std::set<std::string>* directoryPaths() const { return std::get_if<std::set<std::string>>(&m_value); }

    friend bool operator==(const TranscriptCorpusAffectedScope&, const TranscriptCorpusAffectedScope&) = default;

private:
    explicit TranscriptCorpusAffectedScope(std::variant<std::monostate, std::set<std::string>> value) : m_value(std::move(value)) {}
    std::variant<std::monostate, std::set<std::string>> m_value;
};

struct TranscriptCorpusChange {
    std::int64_t revision = 0;
    TranscriptCorpusChangeReason reason = TranscriptCorpusChangeReason::transcriptUpserted;
    TranscriptCorpusAffectedScope affectedScope = TranscriptCorpusAffectedScope::allDirectories();
    TranscriptCorpusChangePhase phase = TranscriptCorpusChangePhase::settled;

    friend bool operator==(const TranscriptCorpusChange&, const TranscriptCorpusChange&) = default;

    // True only for a settled change, a given media path, and a scope of every
    // folder or one holding the media's parent folder (standardised lexically;
    // links are not resolved). A rebuilding change affects nothing.
    bool affects(const std::optional<std::filesystem::path>& media) const;
};

}  // namespace tovrin
