#pragma once
// The records of "Turn Off and Delete Transcripts" for one monitored folder:
// what would be deleted, what the clean-up did, what went wrong, and why it
// refused to start or to touch a path.
//
//   TranscriptDeletionFailure f{TranscriptDeletionFailure::Stage::trash, path, message};
//   f.id();                                           // "trash|<path>|<message>"
//   TranscriptDeletionError::databaseUnavailable().description();
//
// Plain values, compared field by field.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace tovrin {

struct TranscriptDeletionInventory {
    std::string directoryPath;
    std::map<std::string, std::filesystem::path> sidecarsByMediaPath;
    std::set<std::string> indexedMediaPaths;
    std::int64_t queuedCount = 0;
    bool hasActiveTranscription = false;

    friend bool operator==(const TranscriptDeletionInventory&, const TranscriptDeletionInventory&) = default;
};

struct TranscriptDeletionFailure {
    enum class Stage { configuration = 1, discovery, trash, index, verification, cancellation };

    Stage stage = Stage::configuration;
    std::string path;
    std::string message;

    // Stage raw string, "|", path, "|", message; nothing is escaped.
    std::string id() const;

    friend bool operator==(const TranscriptDeletionFailure&, const TranscriptDeletionFailure&) = default;
};

// The raw string equals the case name; creating from a string is exact and case-sensitive.
const char* rawValue(TranscriptDeletionFailure::Stage stage);
std::optional<TranscriptDeletionFailure::Stage> transcriptDeletionStageFromRaw(std::string_view raw);

struct TranscriptDirectoryDeletionResult {
    std::string directoryPath;
    std::int64_t discoveredSidecars = 0;
    std::int64_t discoveredIndexRows = 0;
    std::int64_t trashedSidecars = 0;
    std::int64_t alreadyMissingSidecars = 0;
    std::int64_t removedIndexRows = 0;
    std::vector<TranscriptDeletionFailure> failures;

    friend bool operator==(const TranscriptDirectoryDeletionResult&, const TranscriptDirectoryDeletionResult&) = default;
};

class TranscriptDeletionError {
public:
    enum class Kind { invalidSidecarPath = 1, databaseUnavailable };

    static TranscriptDeletionError invalidSidecarPath(std::string path) { return {Kind::invalidSidecarPath, std::move(path)}; }
    static TranscriptDeletionError databaseUnavailable() { return {Kind::databaseUnavailable, {}}; }

    Kind kind() const { return m_kind; }
    // The refused path of invalidSidecarPath; empty otherwise.
    const std::string& path() const { return m_path; }
    std::string description() const;

    friend bool operator==(const TranscriptDeletionError&, const TranscriptDeletionError&) = default;

private:
    TranscriptDeletionError(Kind kind, std::string path) : m_kind(kind), m_path(std::move(path)) {}
    Kind m_kind;
    std::string m_path;
};

}  // namespace tovrin
